// filedragsource: a window of another process that drags files, as a file manager's does, for the
// tests of dropping on the program over the desktop's drag protocol. A press in it and a move of
// the drag distance drag the files as "text/uri-list" (copy). It prints, one line each:
//   ready <left> <top> <right> <bottom>   the window on the screen, once shown
//   done <1 when the drop was taken>      when the drag has ended
//   filedragsource <left> <top> FILE...

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void Say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

class CSourceWindow : public QWidget
{
public:
    explicit CSourceWindow(QStringList files) : m_files(std::move(files)) { setWindowFlags(Qt::FramelessWindowHint); }

protected:
    void mousePressEvent(QMouseEvent* event) override { m_press = event->position().toPoint(); }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!(event->buttons() & Qt::LeftButton) ||
            (event->position().toPoint() - m_press).manhattanLength() < QApplication::startDragDistance())
            return;
        QList<QUrl> urls;
        for (const QString& file : m_files)
            urls.append(QUrl::fromLocalFile(file));
        auto* data = new QMimeData;
        data->setUrls(urls);
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        Say(std::string("done ") + (drag->exec(Qt::CopyAction) == Qt::CopyAction ? "1" : "0"));
    }

private:
    QStringList m_files;
    QPoint m_press;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 4)
        return 2;
    CSourceWindow window(app.arguments().mid(3));
    window.setGeometry(std::atoi(argv[1]), std::atoi(argv[2]), 200, 150);
    window.show();
    // Ready once the window is on the screen where it says it is.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!window.windowHandle() || !window.windowHandle()->isExposed())
            return;
        poll.stop();
        const QRect r(window.mapToGlobal(QPoint(0, 0)), window.size());
        Say("ready " + std::to_string(r.left()) + " " + std::to_string(r.top()) + " " +
            std::to_string(r.left() + r.width()) + " " + std::to_string(r.top() + r.height()));
    });
    poll.start(10);
    return QApplication::exec();
}

// droptarget: a window of another process that takes drops as the program's windows do, for the
// drag-and-drop tests on a real display. It prints what it hears, one line each:
//   ready <left> <top> <right> <bottom>   the window's client area on the screen, once shown
//   enter <1 when a file list is offered> <1 when the album format is offered>
//   drop <effect>, then file <path> for each file, album <bytes as text>, and done
// With "files" it takes file lists through WM_DROPFILES instead, printing file <path> and done.
// With "uris" it is a plain desktop window, as a file manager's is: it prints uri <line> for each
// line of the "text/uri-list" it is given, format <name> for every MIME type offered, and done.
// With "clicks" it takes no drops and prints press <button> for each mouse button pressed on it
// (1 left, 2 middle, 3 right) and move <x> <y> for each move of the pointer over it (screen).
//   droptarget [ole|files|uris|clicks] [left top]

#include "Platform/ui/windows/DragDrop.h"
#include "Platform/ui/windows/UiApplication.h"

#include <QApplication>
#include <QDropEvent>
#include <QMouseEvent>
#include <QMimeData>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const UINT g_album = RegisterClipboardFormat("TavelorAlbum");

void Say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void SayFiles(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths)
        Say("file " + path);
}

class CTarget : public COleDropTarget
{
public:
    DROPEFFECT OnDragEnter(CWnd*, COleDataObject* data, DWORD, POINT) override
    {
        Say("enter " + std::to_string(data->IsDataAvailable(CF_HDROP)) + " " + std::to_string(data->IsDataAvailable(g_album)));
        return data->IsDataAvailable(CF_HDROP) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    }
    DROPEFFECT OnDragOver(CWnd*, COleDataObject* data, DWORD, POINT) override
    {
        return data->IsDataAvailable(CF_HDROP) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    }
    BOOL OnDrop(CWnd*, COleDataObject* data, DROPEFFECT effect, POINT) override
    {
        Say("drop " + std::to_string(effect));
        std::string block, album;
        std::vector<std::string> paths;
        if (data->GetData(CF_HDROP, &block) && ReadDropFilesBlock(block, &paths))
            SayFiles(paths);
        if (data->GetData(g_album, &album))
            Say("album " + album);
        Say("done");
        QTimer::singleShot(0, qApp, &QApplication::quit);
        return TRUE;
    }
};

class CFilesWindow : public CWnd
{
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message != WM_DROPFILES)
            return CWnd::WindowProc(message, wParam, lParam);
        auto drop = reinterpret_cast<HDROP>(wParam);
        const UINT count = DragQueryFile(drop, 0xFFFFFFFFu, nullptr, 0);
        for (UINT i = 0; i < count; ++i) {
            char path[260];
            DragQueryFile(drop, i, path, sizeof path);
            Say(std::string("file ") + path);
        }
        DragFinish(drop);
        Say("done");
        QTimer::singleShot(0, qApp, &QApplication::quit);
        return 0;
    }
};

// A desktop window that knows nothing of the program's formats.
class CPlainWindow : public QWidget
{
public:
    CPlainWindow() { setAcceptDrops(true); }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override { event->acceptProposedAction(); }
    void dragMoveEvent(QDragMoveEvent* event) override { event->acceptProposedAction(); }
    void dropEvent(QDropEvent* event) override
    {
        for (const QString& format : event->mimeData()->formats())
            Say("format " + format.toStdString());
        for (const QByteArray& line : event->mimeData()->data(QStringLiteral("text/uri-list")).split('\n'))
            if (!line.trimmed().isEmpty())
                Say("uri " + line.trimmed().toStdString());
        Say("done");
        event->acceptProposedAction();
        QTimer::singleShot(0, qApp, &QApplication::quit);
    }
};

// A window that takes no drops and says which buttons were pressed on it.
class CClickWindow : public QWidget
{
public:
    CClickWindow() { setMouseTracking(true); }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        const Qt::MouseButton button = event->button();
        Say(std::string("press ") + (button == Qt::LeftButton ? "1" : button == Qt::MiddleButton ? "2" : "3"));
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        const QPoint at = event->globalPosition().toPoint();
        Say("move " + std::to_string(at.x()) + " " + std::to_string(at.y()));
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (!EnsureUiApplication())
        return 1;
    const std::string mode = argc > 1 ? argv[1] : "ole";
    const int left = argc > 3 ? std::atoi(argv[2]) : 600, top = argc > 3 ? std::atoi(argv[3]) : 300;
    CFilesWindow window;
    CTarget target;
    CPlainWindow plain;
    CClickWindow clicks;
    QWidget* shown = &plain;
    if (mode == "clicks") {
        clicks.setGeometry(left, top, 200, 150);
        clicks.show();
        shown = &clicks;
    } else if (mode == "uris") {
        plain.setGeometry(left, top, 200, 150);
        plain.show();
    } else {
        if (!window.Create("drop here", WS_VISIBLE, RECT{left, top, left + 200, top + 150}, nullptr))
            return 1;
        if (mode == "files")
            DragAcceptFiles(&window, TRUE);
        else
            target.Register(&window);
        shown = window.Widget();
    }
    // Ready once the window is on the screen where it says it is.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!shown->windowHandle() || !shown->windowHandle()->isExposed())
            return;
        poll.stop();
        const QRect r(shown->mapToGlobal(QPoint(0, 0)), shown->size());
        Say("ready " + std::to_string(r.left()) + " " + std::to_string(r.top()) + " " +
            std::to_string(r.left() + r.width()) + " " + std::to_string(r.top() + r.height()));
    });
    poll.start(10);
    return QApplication::exec();
}

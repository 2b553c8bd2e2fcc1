// Drag and drop on a real display: these tests need an X server and run on an Xvfb of their own
// (run-under-xvfb.sh). Drags go from a window of this process to a second window of it, or to a
// window of another process over the desktop's drag protocol. The mouse and the keys are driven
// from inside the drag's own loops, each step waiting for the state the previous one leads to,
// never for a length of time.

#include "Main/ui/controls/DragSource.h"
#include "Platform/ui/windows/UiApplication.h"

#include <QApplication>
#include <QDrag>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

const UINT g_album = RegisterClipboardFormat("TavelorAlbum");
const std::vector<std::string> kFiles = {"/tmp/tavelor drag/beach 01.jpg", "/tmp/tavelor drag/Müsik.mp3"};
constexpr int kDeadlineMs = 30000; // only a broken drag takes this long

// The program's drag source, telling when the drag first asked it and what the target offered.
class CWatchedDragSource : public CDragSource
{
public:
    int asked = 0;
    DROPEFFECT offered = DROPEFFECT_NONE;
    SCODE QueryContinueDrag(BOOL escapePressed, DWORD keyState) override
    {
        ++asked;
        return CDragSource::QueryContinueDrag(escapePressed, keyState);
    }
    SCODE GiveFeedback(DROPEFFECT effect) override
    {
        offered = effect;
        return CDragSource::GiveFeedback(effect);
    }
};

// A view that drags two files and an album entry from a press, as the browse views and albums do.
class CSourceWindow : public CWnd
{
public:
    CWatchedDragSource source;
    std::vector<DROPEFFECT> results;

protected:
    void OnLButtonDown(UINT, POINT point) override
    {
        COleDataSource data;
        data.CacheGlobalData(CF_HDROP, MakeDropFilesBlock(kFiles));
        data.CacheGlobalData(g_album, "transition 7");
        ClientToScreen(&point);
        const RECT start{point.x - 5, point.y - 5, point.x + 5, point.y + 5};
        results.push_back(DoDragDrop(data, DROPEFFECT_COPY, &start, &source));
    }
};

// A window of this process that takes file lists.
class CRecordingTarget : public COleDropTarget
{
public:
    int entered = 0, left = 0;
    bool offeredFiles = false;
    std::vector<std::string> droppedFiles;
    std::string album;
    DROPEFFECT dropEffect = DROPEFFECT_NONE;
    POINT dropPoint{};

    DROPEFFECT OnDragEnter(CWnd*, COleDataObject* data, DWORD, POINT) override
    {
        ++entered;
        offeredFiles = data->IsDataAvailable(CF_HDROP);
        return offeredFiles ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    }
    DROPEFFECT OnDragOver(CWnd*, COleDataObject* data, DWORD, POINT) override
    {
        return data->IsDataAvailable(CF_HDROP) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    }
    void OnDragLeave(CWnd*) override { ++left; }
    BOOL OnDrop(CWnd*, COleDataObject* data, DROPEFFECT effect, POINT point) override
    {
        std::string block;
        if (!data->GetData(CF_HDROP, &block) || !ReadDropFilesBlock(block, &droppedFiles))
            return FALSE;
        data->GetData(g_album, &album);
        dropEffect = effect;
        dropPoint = point;
        return TRUE;
    }
};

// Runs steps from a timer that also fires inside the drag's nested loops; each step answers true
// once it has done its part, and the next one waits for its turn.
class CDriver
{
public:
    explicit CDriver(std::vector<std::function<bool()>> steps) : m_steps(std::move(steps))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
        m_clock.start();
        m_timer.start(5);
    }
    bool Finished() const { return m_next == m_steps.size(); }
    bool TimedOut() const { return m_timedOut; }

private:
    void Tick()
    {
        if (Finished())
            return m_timer.stop();
        if (m_clock.elapsed() > kDeadlineMs) {
            m_timedOut = true;
            m_timer.stop();
            QDrag::cancel();
            return;
        }
        if (m_steps[m_next]())
            ++m_next;
    }

    std::vector<std::function<bool()>> m_steps;
    std::size_t m_next = 0;
    QTimer m_timer;
    QElapsedTimer m_clock;
    bool m_timedOut = false;
};

struct DesktopDragFixture : ::testing::Test
{
    CSourceWindow source;
    CWnd targetWindow;
    CRecordingTarget target;
    const QPoint pressAt{40, 40};

    void SetUp() override
    {
        ASSERT_TRUE(source.Create("drag from", WS_VISIBLE, RECT{40, 40, 240, 200}, nullptr));
        ASSERT_TRUE(targetWindow.Create("drop on", WS_VISIBLE, RECT{320, 40, 520, 200}, nullptr));
        ASSERT_TRUE(target.Register(&targetWindow));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(source.Widget()));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(targetWindow.Widget()));
    }
    void TearDown() override
    {
        target.Revoke();
        targetWindow.DestroyWindow();
        source.DestroyWindow();
    }
    QWindow* Desktop() const { return source.Widget()->windowHandle(); }
    // A point of the screen, as the source window's desktop window sees it.
    QPoint FromScreen(QPoint screen) const { return Desktop()->mapFromGlobal(screen); }
    QPoint TargetPoint() const { return targetWindow.Widget()->mapToGlobal(QPoint(60, 50)); }

    // The steps up to the target's acceptance: leave the start rectangle, then move over `where`.
    std::vector<std::function<bool()>> Approach(QPoint where)
    {
        return {
            [this] {
                if (CWnd::GetCapture() != &source)
                    return false; // the wait for the drag to begin holds the capture
                QTest::mouseMove(Desktop(), pressAt + QPoint(6, 0));
                return true;
            },
            [this, where] {
                if (!source.source.asked)
                    return false; // the drag runs and asks its drop source
                QTest::mouseMove(Desktop(), FromScreen(where));
                return true;
            },
            [this] { return source.source.offered == DROPEFFECT_COPY; },
        };
    }
};

std::vector<std::string> Lines(QProcess& process, std::vector<std::string>& into)
{
    while (process.canReadLine())
        into.push_back(process.readLine().trimmed().toStdString());
    return into;
}

} // namespace

// Two files and an album entry dragged onto a window of the program arrive as a file list and as
// the album format; the drop answers the copy it made.
TEST_F(DesktopDragFixture, DropOnAWindowOfTheProgram)
{
    auto steps = Approach(TargetPoint());
    steps.push_back([this] {
        QTest::mouseRelease(Desktop(), Qt::LeftButton, {}, FromScreen(TargetPoint()));
        return true;
    });
    CDriver driver(steps);
    QTest::mousePress(Desktop(), Qt::LeftButton, {}, pressAt);
    ASSERT_FALSE(driver.TimedOut());
    ASSERT_TRUE(driver.Finished());
    EXPECT_EQ(source.results, std::vector<DROPEFFECT>{DROPEFFECT_COPY});
    EXPECT_EQ(target.entered, 1);
    EXPECT_TRUE(target.offeredFiles);
    EXPECT_EQ(target.droppedFiles, kFiles);
    EXPECT_EQ(target.album, "transition 7");
    EXPECT_EQ(target.dropEffect, DROPEFFECT_COPY);
    EXPECT_EQ(target.dropPoint.x, 60);
    EXPECT_EQ(target.dropPoint.y, 50);
}

// Escape during the drag cancels it: the target hears the drag leave and nothing is dropped.
TEST_F(DesktopDragFixture, EscapeCancels)
{
    auto steps = Approach(TargetPoint());
    steps.push_back([this] {
        QTest::keyClick(Desktop(), Qt::Key_Escape);
        return true;
    });
    CDriver driver(steps);
    QTest::mousePress(Desktop(), Qt::LeftButton, {}, pressAt);
    QTest::mouseRelease(Desktop(), Qt::LeftButton, {}, FromScreen(TargetPoint()));
    ASSERT_FALSE(driver.TimedOut());
    ASSERT_TRUE(driver.Finished());
    EXPECT_EQ(source.results, std::vector<DROPEFFECT>{DROPEFFECT_NONE});
    EXPECT_EQ(target.entered, 1);
    EXPECT_GE(target.left, 1);
    EXPECT_TRUE(target.droppedFiles.empty());
}

// The other mouse button during the drag cancels it too.
TEST_F(DesktopDragFixture, TheOtherButtonCancels)
{
    auto steps = Approach(TargetPoint());
    steps.push_back([this] {
        QTest::mousePress(Desktop(), Qt::RightButton, {}, FromScreen(TargetPoint()));
        return true;
    });
    CDriver driver(steps);
    QTest::mousePress(Desktop(), Qt::LeftButton, {}, pressAt);
    QTest::mouseRelease(Desktop(), Qt::RightButton, {}, FromScreen(TargetPoint()));
    QTest::mouseRelease(Desktop(), Qt::LeftButton, {}, FromScreen(TargetPoint()));
    ASSERT_FALSE(driver.TimedOut());
    EXPECT_EQ(source.results, std::vector<DROPEFFECT>{DROPEFFECT_NONE});
    EXPECT_TRUE(target.droppedFiles.empty());
}

// Into another program: a window of another process taking drops as the program does gets the files
// and the album format; a plain desktop window (as a file manager's is) gets the file URIs; a
// window taking WM_DROPFILES gets the paths.
TEST_F(DesktopDragFixture, DropIntoAnotherProcess)
{
    struct Case
    {
        const char* mode;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"ole", {"drop 1", "file " + kFiles[0], "file " + kFiles[1], "album transition 7", "done"}},
        {"files", {"file " + kFiles[0], "file " + kFiles[1], "done"}},
        {"uris",
         {"uri " + QUrl::fromLocalFile(QString::fromStdString(kFiles[0])).toEncoded().toStdString(),
          "uri " + QUrl::fromLocalFile(QString::fromStdString(kFiles[1])).toEncoded().toStdString(), "done"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        source.results.clear();
        source.source.asked = 0;
        source.source.offered = DROPEFFECT_NONE;
        QProcess other;
        other.start(TAVELOR_DROP_TARGET, {c.mode, "600", "300"});
        ASSERT_TRUE(other.waitForStarted(kDeadlineMs));
        std::vector<std::string> lines;
        QPoint where;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                for (const std::string& line : Lines(other, lines))
                    if (line.rfind("ready ", 0) == 0) {
                        int l, t, r, b;
                        if (std::sscanf(line.c_str(), "ready %d %d %d %d", &l, &t, &r, &b) == 4)
                            where = QPoint((l + r) / 2, (t + b) / 2);
                    }
                return !where.isNull();
            },
            kDeadlineMs));
        lines.clear();
        auto steps = Approach(where);
        steps.push_back([this, where] {
            QTest::mouseRelease(Desktop(), Qt::LeftButton, {}, FromScreen(where));
            return true;
        });
        CDriver driver(steps);
        QTest::mousePress(Desktop(), Qt::LeftButton, {}, pressAt);
        ASSERT_FALSE(driver.TimedOut());
        EXPECT_EQ(source.results, std::vector<DROPEFFECT>{DROPEFFECT_COPY});
        // The other process reads the data after the drag has ended here: this side answers it
        // from its event loop.
        ASSERT_TRUE(QTest::qWaitFor([&] { return other.state() == QProcess::NotRunning; }, kDeadlineMs));
        Lines(other, lines);
        std::vector<std::string> relevant;
        for (const std::string& line : lines)
            if (line.rfind("enter", 0) != 0 && line.rfind("format", 0) != 0)
                relevant.push_back(line);
        EXPECT_EQ(relevant, c.expected);
        if (std::string(c.mode) == "uris") {
            EXPECT_NE(std::find(lines.begin(), lines.end(), "format text/uri-list"), lines.end());
            EXPECT_NE(std::find(lines.begin(), lines.end(), "format application/x-TavelorAlbum"), lines.end());
        }
    }
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (!InitUiApplication(argc, argv))
        return 1;
    if (QGuiApplication::platformName() != "xcb") {
        std::fprintf(stderr, "these tests need an X server (run them under tests/support/run-under-xvfb.sh)\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}

// The main window's place on a real X display with a window manager framing it: every start shows
// the title bar on the screen, and a window closed maximized comes back maximized, also when the
// left pane starts with its calendar (the calendar then shows the window). The frame and the
// state are read from the X server with xwininfo and xprop, as the window manager set them.

#include "Main/shell/app/MediaApp.h"
#include "Main/shell/frame/MainFrame.h"
#include "Main/core/io/IniFunctions.h"
#include "Platform/ui/windows/Screen.h"
#include "tests/shell/start/StartedProgram.h"
#include "tests/support/Command.h"
#include "tests/support/ProgramProcess.h"

#include <QWidget>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

constexpr int kWaitMs = 60000;

// Where the window manager put the frame (its outer top left corner) and whether it maximized it.
struct SFramePlace
{
    bool framed = false;
    int left = 0, top = 0;
    bool maximized = false;
};

SFramePlace ReadFramePlace(QWidget* window)
{
    SFramePlace place;
    const std::string id = std::to_string(static_cast<unsigned long>(window->winId()));
    const std::string info = RunCommand("xwininfo -id " + id);
    const std::string extents = RunCommand("xprop -id " + id + " _NET_FRAME_EXTENTS _NET_WM_STATE");
    int clientX = 0, clientY = 0, left = 0, right = 0, top = 0, bottom = 0;
    const std::size_t x = info.find("Absolute upper-left X:"), y = info.find("Absolute upper-left Y:");
    const std::size_t e = extents.find("_NET_FRAME_EXTENTS(CARDINAL) =");
    // Until the manager shows its frame the window is unmapped, and what the program set on it
    // itself (the maximized state, the extents the manager answered in advance) reads as framed.
    if (x == std::string::npos || y == std::string::npos || e == std::string::npos ||
        info.find("Map State: IsViewable") == std::string::npos)
        return place;
    std::sscanf(info.c_str() + x, "Absolute upper-left X: %d", &clientX);
    std::sscanf(info.c_str() + y, "Absolute upper-left Y: %d", &clientY);
    if (std::sscanf(extents.c_str() + e, "_NET_FRAME_EXTENTS(CARDINAL) = %d, %d, %d, %d", &left, &right, &top, &bottom) != 4)
        return place;
    place.framed = true;
    place.left = clientX - left;
    place.top = clientY - top;
    place.maximized = extents.find("_NET_WM_STATE_MAXIMIZED_VERT") != std::string::npos &&
                      extents.find("_NET_WM_STATE_MAXIMIZED_HORZ") != std::string::npos;
    return place;
}

class WindowPlaceOnX : public CStartedProgram
{
protected:
    void SetUp() override
    {
        const char* platform = std::getenv("QT_QPA_PLATFORM");
        if (!platform || std::string(platform) != "xcb" || !std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs an X display: run it through run-under-xvfb.sh (is Xvfb installed?)";
        if (std::system("command -v openbox >/dev/null 2>&1 && command -v xwininfo >/dev/null 2>&1 && "
                        "command -v xprop >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "openbox, xwininfo or xprop is not installed: no window manager to frame the window";
        m_manager = SpawnProcess({"openbox"}, {}, {});
        ASSERT_GT(m_manager, 0);
        // The manager is up once it names itself on the root window.
        ASSERT_TRUE(PumpMessagesUntil(
            [] { return RunCommand("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos; },
            kWaitMs));
        CStartedProgram::SetUp();
    }

    void TearDown() override
    {
        if (!IsSkipped())
            CStartedProgram::TearDown();
        if (m_manager > 0) {
            ::kill(m_manager, SIGTERM);
            WaitForExit(m_manager, kWaitMs);
        }
    }

    void StoreWindow(int calendarType, int width, int height)
    {
        const std::string path = theApp.MainCfgPath();
        WriteIniInt(path.c_str(), "UIConfig", "FirstLaunch", 0);
        WriteIniInt(path.c_str(), "UIConfig", "CalendarType", calendarType);
        WriteIniInt(path.c_str(), "UIConfig", "MainWndWidth", width);
        WriteIniInt(path.c_str(), "UIConfig", "MainWndHeight", height);
    }

    // The frame once the manager has framed the shown window (and maximized it when asked).
    SFramePlace ShownPlace(bool maximized)
    {
        CMainFrame* frame = GetMainFrame();
        if (!frame)
            return {};
        SFramePlace place;
        PumpMessagesUntil(
            [&] {
                if (!frame->IsWindowVisible())
                    return false;
                place = ReadFramePlace(frame->Widget());
                return place.framed && place.maximized == maximized;
            },
            kWaitMs);
        return place;
    }

    pid_t m_manager = -1;
};

} // namespace

// Three starts in a row of each kind: the stored size of the screen (the maximized window) and a
// smaller one near the screen's size, each with the media tree and with the month calendar at the
// start. The frame's top left corner is on the screen every time; the maximized window stays
// maximized and is stored as the screen's size at each close.
TEST_F(WindowPlaceOnX, TheTitleBarIsOnTheScreenAndMaximizedStaysMaximized)
{
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
    ASSERT_GT(screenWidth, 900);
    const struct
    {
        int calendar, width, height;
        bool maximized;
    } cases[] = {
        {0, screenWidth, screenHeight, true},
        {2, screenWidth, screenHeight, true},
        {0, screenWidth - 10, screenHeight - 10, false},
        {2, screenWidth - 10, screenHeight - 10, false},
        {1, 900, 700, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("calendar " + std::to_string(c.calendar) + ", " + std::to_string(c.width) + "x" +
                     std::to_string(c.height));
        StoreWindow(c.calendar, c.width, c.height);
        for (int start = 0; start < 3; ++start) {
            SCOPED_TRACE("start " + std::to_string(start + 1));
            ASSERT_TRUE(Start());
            const SFramePlace place = ShownPlace(c.maximized);
            EXPECT_TRUE(place.framed);
            EXPECT_EQ(place.maximized, c.maximized);
            EXPECT_GE(place.top, 0);
            EXPECT_GE(place.left, 0);
            EXPECT_LT(place.top, screenHeight / 2);
            Close();
            theApp.ExitInstance();
            const std::string path = theApp.MainCfgPath();
            EXPECT_EQ(ReadIniInt(path.c_str(), "UIConfig", "CalendarType", -1), c.calendar);
            EXPECT_EQ(ReadIniInt(path.c_str(), "UIConfig", "MainWndWidth", 0), c.width);
            EXPECT_EQ(ReadIniInt(path.c_str(), "UIConfig", "MainWndHeight", 0), c.height);
        }
    }
}

// The slideshow's bar on a real X display with a window manager (openbox): where the X server has
// the bar's window during a show, read with xwininfo, not where Qt believes it is. The bar's timers
// run on the manual clock, so that the time a start takes is the test's to choose.

#include "Main/core/codecs/JpegCodec.h"
#include "Main/core/image/RasterImage.h"
#include "Main/sequence/slideshow/EnjoyWnd.h"
#include "Main/ui/skin/SkinLayoutFile.h"
#include "Platform/ui/windows/Screen.h"
#include "Platform/ui/windows/UiApplication.h"
#include "tests/support/Command.h"
#include "tests/support/ProgramProcess.h"
#include "tests/support/TempFolder.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int kWaitMs = 20000;

struct SXPlace
{
    bool mapped = false;
    int x = 0, y = 0, width = 0, height = 0;
};

// The window's place on the root window and whether it is viewable, as the X server has it.
SXPlace ReadXPlace(QWidget* window)
{
    SXPlace place;
    const std::string info = RunCommand("xwininfo -id " + std::to_string(static_cast<unsigned long>(window->winId())));
    const auto field = [&](const char* name, int* value) {
        const std::size_t at = info.find(name);
        return at != std::string::npos && std::sscanf(info.c_str() + at + std::string(name).size(), " %d", value) == 1;
    };
    if (!field("Absolute upper-left X:", &place.x) || !field("Absolute upper-left Y:", &place.y) ||
        !field("Width:", &place.width) || !field("Height:", &place.height))
        return {};
    place.mapped = info.find("Map State: IsViewable") != std::string::npos;
    return place;
}

class EnjoyBarOnX : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* platform = std::getenv("QT_QPA_PLATFORM");
        if (!platform || std::string(platform) != "xcb" || !std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs an X display: run it through run-under-xvfb.sh (is Xvfb installed?)";
        if (std::system("command -v openbox >/dev/null 2>&1 && command -v xwininfo >/dev/null 2>&1 && "
                        "command -v xprop >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "openbox, xwininfo or xprop is not installed: no window manager to place the bar";
        ASSERT_TRUE(EnsureUiApplication());
        UseManualTimerClock(true);
        m_manager = SpawnProcess({"openbox"}, {}, {});
        ASSERT_GT(m_manager, 0);
        ASSERT_TRUE(PumpMessagesUntil(
            [] { return RunCommand("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos; },
            kWaitMs));
        SetSkinLayoutFolder(TAVELOR_PROGRAM_SKIN);
        for (int i = 0; i < 3; ++i) {
            const SRgbColor colour{static_cast<std::uint8_t>(60 * i), 90, 160};
            auto picture = CRasterImage::CreateFilled(64, 48, 24, &colour);
            const std::string path = m_folder.Path("p" + std::to_string(i) + ".jpg");
            SaveJpeg(picture.get(), path.c_str(), 90);
            m_media.push_back(SSlideSource{i, path, eMediaPicture, false});
        }
    }

    void TearDown() override
    {
        UseManualTimerClock(false);
        SetSkinLayoutFolder(nullptr);
        if (m_manager > 0) {
            ::kill(m_manager, SIGTERM);
            WaitForExit(m_manager, kWaitMs);
        }
    }

    CTempFolder m_folder;
    std::vector<SSlideSource> m_media;
    pid_t m_manager = -1;
};

// A show whose start takes longer than the bar stays up (big pictures, thumbnails read on a busy
// machine): the time passes on the manual clock once the bar's window is made, while the show
// draws its first slide and the strip.
class CSlowStartEnjoyWnd : public CEnjoyWnd
{
public:
    UINT startMs = 0;
    int hides = 0; // the bar's window hidden, by the slide's end or otherwise

protected:
    int OnCreate() override
    {
        const int result = CEnjoyWnd::OnCreate();
        AdvanceTimerClock(startMs);
        return result;
    }
    void OnShowWindow(BOOL shown) override
    {
        hides += shown ? 0 : 1;
        CEnjoyWnd::OnShowWindow(shown);
    }
};

} // namespace

// The bar stands on the screen's bottom edge for two seconds from when the show is on the screen,
// whether its start was quick or took longer than those two seconds; it then slides away (the
// window manager leaves an unmapped bar where it stopped the slide), and a move brings it back
// to the bottom edge.
TEST_F(EnjoyBarOnX, TheBarStandsOnTheBottomEdgeForItsTwoSecondsFromTheShowsStart)
{
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    CWnd frame;
    ASSERT_TRUE(frame.Create("Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{40, 40, 640, 440}, nullptr));
    for (const UINT startMs : {0u, 2500u}) {
        SCOPED_TRACE("start taking " + std::to_string(startMs) + " ms");
        CSlowStartEnjoyWnd show;
        show.screenSaverBus = "unix:path=/nonexistent/bus";
        show.startMs = startMs;
        ASSERT_TRUE(show.StartShow(&frame, m_media, 0, 1));
        const auto onBottomEdge = [&](SXPlace* place) {
            *place = ReadXPlace(show.Widget());
            return place->mapped && place->x == 0 && place->width == width && place->y + place->height == height;
        };
        SXPlace place;
        UINT shown = 0;
        for (const UINT ms : {0u, 1000u, 990u}) {
            AdvanceTimerClock(ms);
            shown += ms;
            EXPECT_TRUE(PumpMessagesUntil([&] { return onBottomEdge(&place); }, kWaitMs))
                << "at " << shown << " ms: " << place.x << "," << place.y << " " << place.width << "x" << place.height
                << (place.mapped ? " mapped" : " unmapped");
            EXPECT_TRUE(show.IsBarVisible());
        }
        // Not hidden in between either (a resting pointer crossing into the show would bring an
        // early hidden bar back).
        EXPECT_EQ(show.hides, 0);
        // Two seconds and the slide's steps later the bar is gone.
        AdvanceTimerClock(1000);
        EXPECT_FALSE(show.IsWindowVisible());
        EXPECT_EQ(show.hides, 1);
        EXPECT_TRUE(PumpMessagesUntil([&] { return !ReadXPlace(show.Widget()).mapped; }, kWaitMs));
        show.ShowControlPane();
        EXPECT_TRUE(PumpMessagesUntil([&] { return onBottomEdge(&place); }, kWaitMs))
            << "shown again: " << place.x << "," << place.y << (place.mapped ? " mapped" : " unmapped");
        show.DestroyWindow();
    }
    frame.DestroyWindow();
}

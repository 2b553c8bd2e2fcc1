#include "Main/sequence/slideshow/EnjoyShow.h"
#include "tests/sequence/slideshow/PrivateBus.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

class CKeys : public CWnd
{
public:
    std::vector<UINT> keys;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_KEYDOWN)
            keys.push_back(static_cast<UINT>(wParam));
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

class COwner : public IEnjoyShowOwner
{
public:
    CKeys keyWindow;
    int active = 0, shown = 0, commands = 0;
    bool barVisible = false, ignoreFirst = false;
    HWND GetKeyWindow() const override { return keyWindow.m_hWnd; }
    void SetUserActive() override { ++active; }
    bool IsBarVisible() const override { return barVisible; }
    void ShowControlPane() override { ++shown; }
    bool TakeFirstMoveIgnored() override { return std::exchange(ignoreFirst, false); }
    void SetAutoHide(bool) override {}
    bool IsPlaying() const override { return true; }
    int CurrentSourceKind() const override { return 4; }
    int GetDisplaySize() const override { return 1; }
    bool IsImportShow() const override { return false; }
    void OnShowCommand(UINT) override { ++commands; }
    bool RedrawFrame() override { return false; }
};

LPARAM Point(int x, int y) { return static_cast<LPARAM>((y << 16) | (x & 0xFFFF)); }

} // namespace

// Which items of the right-click menu are greyed: a picture slide offers rotation and durations,
// a video slide the display-size switch.
TEST(EnjoyShow, MenuGreysBySlide)
{
    struct SCase
    {
        bool playing;
        int kind, displaySize;
        bool import;
        std::vector<UINT> greyed;
    } cases[] = {
        {true, 4, 1, false, {kShowPause, kShowFitSize, kShowOriginalSize}},
        {false, 5, 0, false, {kShowPlay, kShowFitSize, kShowOriginalSize}},
        {true, 1, 1, false, {kShowPause, kShowFitSize, kShowTurnRight, kShowTurnLeft, kShowLonger, kShowShorter}},
        {true, 1, 0, true,
         {kShowPause, kShowOriginalSize, kShowTurnRight, kShowTurnLeft, kShowLonger, kShowShorter, kShowPlain,
          kShowOptions}},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(GreyedShowCommands(c.playing, c.kind, c.displaySize, c.import), c.greyed) << c.kind;
}

// Keys go on to the slideshow window; a click with the bar shown is "next", without it brings the
// bar; small mouse jitter never brings the bar, and the first real move is ignored once when the
// show started without the bar.
TEST(EnjoyShow, KeysClicksAndMoves)
{
    COwner owner;
    owner.keyWindow.Create("", WS_POPUP, RECT{0, 0, 10, 10}, nullptr);
    CEnjoyShow show(&owner, "unix:path=/nonexistent/bus");
    ASSERT_TRUE(show.CreateShow(nullptr, 320, 240));
    show.SendMessage(WM_KEYDOWN, VK_RIGHT, 0);
    show.SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(owner.keyWindow.keys, (std::vector<UINT>{VK_RIGHT, VK_ESCAPE}));

    show.SendMessage(WM_LBUTTONDOWN, 0, Point(50, 50));
    EXPECT_EQ(owner.shown, 1);
    owner.barVisible = true;
    show.SendMessage(WM_LBUTTONDOWN, 0, Point(50, 50));
    EXPECT_EQ(owner.keyWindow.keys.back(), VK_DOWN);

    owner.shown = 0;
    owner.ignoreFirst = true;
    struct SMove
    {
        int x, y, shownAfter;
    } moves[] = {{5, 5, 0}, {0, 0, 0}, {20, 0, 0} /* the first real move, ignored */, {25, 5, 0},
                 {25, 11, 1}, {31, 11, 2}, {31, 11, 2}};
    for (const SMove& m : moves) {
        show.SendMessage(WM_MOUSEMOVE, 0, Point(m.x, m.y));
        EXPECT_EQ(owner.shown, m.shownAfter) << m.x << "," << m.y;
    }
    show.SendMessage(WM_COMMAND, kShowExit, 0);
    EXPECT_EQ(owner.commands, 1);
    show.DestroyWindow();
    owner.keyWindow.DestroyWindow();
}

// While the show window exists the screen saver is held off: a monitor on a private bus sees
// Inhibit when it is made and UnInhibit when it goes.
TEST(EnjoyShow, ScreenSaverHeldOffWhileShowing)
{
    if (const std::string missing = CPrivateBus::Missing(); !missing.empty())
        GTEST_SKIP() << "no private D-Bus bus without " << missing;
    CPrivateBus bus;
    ASSERT_TRUE(bus.Running());
    {
        COwner owner;
        owner.keyWindow.Create("", WS_POPUP, RECT{0, 0, 10, 10}, nullptr);
        CEnjoyShow show(&owner, bus.address);
        ASSERT_TRUE(show.CreateShow(nullptr, 320, 240));
        show.DestroyWindow();
        owner.keyWindow.DestroyWindow();
    }
    const std::string seen = bus.WaitFor("member=UnInhibit");
    const auto inhibit = seen.find("member=Inhibit");
    const auto uninhibit = seen.find("member=UnInhibit");
    ASSERT_NE(inhibit, std::string::npos) << seen;
    ASSERT_NE(uninhibit, std::string::npos) << seen;
    EXPECT_LT(inhibit, uninhibit);
    EXPECT_NE(seen.find("string \"Tavelor\""), std::string::npos);
}

#include "Main/core/imageops/ImageOps.h"
#include "Main/ui/controls/GraphButton.h"
#include "Main/ui/controls/GraphPanel.h"
#include "tests/support/TempFolder.h"
#include "tests/ui/skin/SkinTestSupport.h"

#include <gtest/gtest.h>


namespace {

const char* const kButtons = R"(
layout Btn 100 40
group G 0 0 100 40 background=c808080_100x40
  button Full 10 10 20 20 normal=c100000_20x20 hover=c200000_20x20 down=c300000_20x20 disabled=c400000_20x20 checked=c500000_20x20 checkedhover=c600000_20x20 checkeddown=c700000_20x20 checkeddisabled=c800000_20x20
  button Sparse 40 10 20 20 normal=c010000_20x20 down=c030000_20x20
  button Repeat 70 10 20 20 normal=c000100_20x20
end
)";

const SkinControlDesc kTable[] = {
    {"G", 3, 0, 0}, {"Full", 0, 101, 0}, {"Sparse", 0, 102, 0}, {"Repeat", 0, 103, 0}, {"", 0, 0, 0},
};

class CRecordingPanel : public CGraphPanel
{
public:
    using CGraphPanel::CGraphPanel;
    struct Message
    {
        UINT message;
        WPARAM wParam;
    };
    std::vector<Message> received;
    int Count(UINT message) const
    {
        int n = 0;
        for (auto& m : received)
            n += m.message == message;
        return n;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_COMMAND || message == UM_BUTTON_RELEASED)
            received.push_back({message, wParam});
        return CGraphPanel::WindowProc(message, wParam, lParam);
    }
};

struct ButtonFixture : ::testing::Test
{
    std::unique_ptr<CSkinLayoutFile> file = LoadTestSkin(kButtons);
    CWnd host;
    CRecordingPanel panel{file.get(), kTable};
    void SetUp() override
    {
        ASSERT_TRUE(host.Create("host", WS_VISIBLE, RECT{0, 0, 100, 40}, nullptr));
        ASSERT_TRUE(panel.Create(&host, WS_CHILD | WS_VISIBLE));
    }
    CGraphButton& Button(const char* name) { return *panel.layout.FindControl(name); }
    static void Mouse(CGraphButton& b, UINT message, int x = 5, int y = 5)
    {
        b.SendMessage(message, message == WM_LBUTTONDOWN ? MK_LBUTTON : 0, MAKELPARAM(x, y));
    }
};

} // namespace

// Each state shows its picture where the layout put the button, and the group's background takes
// the button's face so that the panel repaints it right.
TEST_F(ButtonFixture, StatePicturesFollowTheMouseChecksAndEnabling)
{
    CGraphButton& b = Button("Full");
    auto shows = [&](unsigned colour) {
        EXPECT_EQ(WindowPixel(b, 5, 5), colour);
        EXPECT_EQ(WindowPixel(panel, 15, 15), colour);
    };
    shows(0x100000);
    Mouse(b, WM_MOUSEMOVE);
    shows(0x200000);
    EXPECT_EQ(GetPixelColor(panel.layout.FindGroup("G")->background.get(), 10, 10), 0x200000u);
    Mouse(b, WM_LBUTTONDOWN);
    shows(0x300000);
    Mouse(b, WM_LBUTTONUP);
    shows(0x100000);
    b.Enable(0, 1);
    shows(0x400000);
    b.Enable(1, 1);
    shows(0x100000);

    b.SetCheck(1);
    shows(0x500000);
    Mouse(b, WM_MOUSEMOVE);
    shows(0x600000);
    Mouse(b, WM_LBUTTONDOWN);
    shows(0x700000);
    Mouse(b, WM_LBUTTONUP);
    b.Enable(0, 1);
    shows(0x800000);
    b.SendMessage(WM_MOUSELEAVE);

    // Missing pictures fall back: disabled to normal, checked forms to pressed.
    CGraphButton& s = Button("Sparse");
    s.Enable(0, 1);
    EXPECT_EQ(WindowPixel(s, 5, 5), 0x010000u);
    s.Enable(1, 1);
    s.SetCheck(1);
    EXPECT_EQ(WindowPixel(s, 5, 5), 0x030000u);
    Mouse(s, WM_MOUSEMOVE);
    EXPECT_EQ(s.State(), eButtonCheckedHover);
    EXPECT_EQ(WindowPixel(s, 5, 5), 0x030000u);
}

// A window disabled for a while (the main window during a slideshow) draws its buttons greyed;
// enabled again, they show their own state, checked or not, and still answer.
TEST_F(ButtonFixture, ButtonsLookEnabledAgainWhenTheirWindowIs)
{
    CGraphButton& b = Button("Full");
    struct SCase
    {
        int checked;
        unsigned greyed, again;
    } cases[] = {{0, 0x400000, 0x100000}, {1, 0x800000, 0x500000}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.checked);
        b.SetCheck(c.checked);
        host.EnableWindow(FALSE);
        b.Invalidate(FALSE);
        b.UpdateWindow();
        EXPECT_EQ(WindowPixel(b, 5, 5), c.greyed);
        host.EnableWindow(TRUE);
        b.Invalidate(FALSE);
        b.UpdateWindow();
        EXPECT_EQ(WindowPixel(b, 5, 5), c.again);
    }
    b.SetCheck(0);
    panel.received.clear();
    Mouse(b, WM_LBUTTONDOWN);
    Mouse(b, WM_LBUTTONUP);
    EXPECT_EQ(panel.Count(WM_COMMAND), 1);
}

// A click reaches the parent as WM_COMMAND, then the posted release notice; a release away from
// the button sends only the notice. Keys do nothing.
TEST_F(ButtonFixture, ClickAndReleaseNotices)
{
    CGraphButton& b = Button("Full");
    Mouse(b, WM_LBUTTONDOWN);
    Mouse(b, WM_LBUTTONUP);
    Pump();
    ASSERT_EQ(panel.received.size(), 2u);
    EXPECT_EQ(panel.received[0].message, WM_COMMAND);
    EXPECT_EQ(panel.received[0].wParam, MAKEWPARAM(101, BN_CLICKED));
    EXPECT_EQ(panel.received[1].message, UM_BUTTON_RELEASED);
    EXPECT_EQ(panel.received[1].wParam, reinterpret_cast<WPARAM>(b.GetSafeHwnd()));

    panel.received.clear();
    Mouse(b, WM_LBUTTONDOWN);
    Mouse(b, WM_MOUSEMOVE, 60, 5);
    Mouse(b, WM_LBUTTONUP, 60, 5);
    b.SendMessage(WM_KEYDOWN, VK_SPACE, 0);
    b.SendMessage(WM_KEYUP, VK_SPACE, 0);
    Pump();
    EXPECT_EQ(panel.Count(WM_COMMAND), 0);
    EXPECT_EQ(panel.Count(UM_BUTTON_RELEASED), 1);
}

// Buttons made with a tip text number get their text from the language module through the shared
// tooltip; without the shared tooltip nothing is registered.
TEST(GraphButton, ToolTipsComeFromTheLanguageModule)
{
    CTempFolder folder;
    folder.Put("Resource0.lang", "[Strings]\n2101 = Show the class list\n");
    HLANGMODULE module = LoadLanguageModule(folder.Path("Resource0.lang").c_str());
    ASSERT_NE(module, nullptr);
    auto file = LoadTestSkin(kButtons);
    const SkinControlDesc table[] = {{"G", 3, 0, 0}, {"Full", 0, 101, 2101}, {"Sparse", 0, 102, -1}, {"", 0, 0, 0}};
    CWnd host;
    ASSERT_TRUE(host.Create("host", WS_VISIBLE, RECT{0, 0, 100, 40}, nullptr));
    CToolTipCtrl tips;
    SetSkinToolTip(&tips, module);
    {
        CGraphPanel panel(file.get(), table);
        ASSERT_TRUE(panel.Create(&host, WS_CHILD | WS_VISIBLE));
        EXPECT_EQ(tips.GetText(panel.layout.FindControl("Full")), "Show the class list");
        EXPECT_EQ(tips.GetText(panel.layout.FindControl("Sparse")), "");
        UpdateSkinToolTipText(panel.layout.FindControl("Full"), "Classes");
        EXPECT_EQ(tips.GetText(panel.layout.FindControl("Full")), "Classes");
    }
    SetSkinToolTip(nullptr, nullptr);
    CGraphPanel panel(file.get(), table);
    ASSERT_TRUE(panel.Create(&host, WS_CHILD | WS_VISIBLE));
    EXPECT_EQ(tips.GetText(panel.layout.FindControl("Full")), "");
    FreeLanguageModule(module);
}

TEST_F(ButtonFixture, DoubleClicksCountOnceExceptOnRepeatingButtons)
{
    auto doubleClick = [&](CGraphButton& b) {
        Mouse(b, WM_LBUTTONDOWN);
        Mouse(b, WM_LBUTTONUP);
        Mouse(b, WM_LBUTTONDBLCLK);
        Mouse(b, WM_LBUTTONUP);
        Pump();
    };
    doubleClick(Button("Full"));
    EXPECT_EQ(panel.Count(WM_COMMAND), 1);
    panel.received.clear();
    Button("Repeat").SetAutoRepeat(1);
    doubleClick(Button("Repeat"));
    EXPECT_EQ(panel.Count(WM_COMMAND), 2);
}

// A held repeating button sends its first repeat when 800 ms have passed, then one every 100 ms,
// and none after the release. The timers run on the test's clock, so no machine's speed matters.
TEST_F(ButtonFixture, AutoRepeatRunsOnTheTimers)
{
    UseManualTimerClock(true);
    CGraphButton& b = Button("Repeat");
    b.SetAutoRepeat(1);
    auto repeatsAfter = [&](UINT ms) {
        AdvanceTimerClock(ms);
        Pump();
        int n = 0;
        for (auto& m : panel.received)
            n += m.message == WM_COMMAND && m.wParam == MAKEWPARAM(103, 0);
        return n;
    };
    Mouse(b, WM_LBUTTONDOWN);
    EXPECT_EQ(repeatsAfter(799), 0);
    EXPECT_EQ(repeatsAfter(1), 1) << "at 800 ms";
    EXPECT_EQ(repeatsAfter(99), 1);
    EXPECT_EQ(repeatsAfter(1), 2) << "at 900 ms";
    EXPECT_EQ(repeatsAfter(99), 2);
    EXPECT_EQ(repeatsAfter(1), 3) << "at 1000 ms";
    EXPECT_EQ(repeatsAfter(100), 4);
    Mouse(b, WM_LBUTTONUP);
    const int atRelease = repeatsAfter(0);
    EXPECT_EQ(atRelease, 5) << "the release is a click";
    EXPECT_EQ(repeatsAfter(1000), atRelease);
    UseManualTimerClock(false);
}

// A box opened while a repeating button is held takes the mouse, as every box does before it shows:
// the button comes up and stops repeating, and the release after the box is no click.
TEST_F(ButtonFixture, ABoxOpenedWhileHeldStopsTheButton)
{
    UseManualTimerClock(true);
    CGraphButton& b = Button("Repeat");
    b.SetAutoRepeat(1);
    const auto commands = [&] {
        Pump();
        return panel.Count(WM_COMMAND);
    };
    Mouse(b, WM_LBUTTONDOWN);
    AdvanceTimerClock(800);
    EXPECT_EQ(commands(), 1);
    ReleaseMouseForModal();
    EXPECT_EQ(b.State(), eButtonNormal);
    AdvanceTimerClock(1000);
    EXPECT_EQ(commands(), 1) << "no repeats once the box has the mouse";
    Mouse(b, WM_LBUTTONUP);
    EXPECT_EQ(commands(), 1) << "the release after the box is no click";
    UseManualTimerClock(false);
}

// A linked button repeats its pressed and hover looks on its partner.
TEST_F(ButtonFixture, LinkedButtonsShareTheirLook)
{
    const SkinControlDesc table[] = {{"G", 3, 0, 0}, {"Full", 5, 101, 0}, {"Sparse", 0, 102, 0}, {"", 0, 0, 0}};
    CGraphPanel linkedPanel(file.get(), table);
    ASSERT_TRUE(linkedPanel.Create(&host, WS_CHILD | WS_VISIBLE));
    auto* linked = dynamic_cast<CGraphLinkedButton*>(linkedPanel.layout.FindControl("Full"));
    ASSERT_NE(linked, nullptr);
    CGraphButton& partner = *linkedPanel.layout.FindControl("Sparse");
    linked->partner = &partner;
    Mouse(*linked, WM_MOUSEMOVE);
    EXPECT_EQ(partner.State(), eButtonHover);
    linked->SendMessage(WM_MOUSELEAVE);
    EXPECT_EQ(partner.State(), eButtonNormal);
    linked->link = 1;
    Mouse(*linked, WM_LBUTTONDOWN);
    EXPECT_EQ(partner.State(), eButtonDown);
    Mouse(*linked, WM_LBUTTONUP);
    EXPECT_EQ(partner.State(), eButtonNormal);
}

// Radio text buttons: checking one unchecks the others of its group, and a click checks it.
TEST(GraphTextButton, RadioGroupsAndThePlainFace)
{
    CRecordingParent host;
    ASSERT_TRUE(host.Create("host", WS_VISIBLE, RECT{0, 0, 300, 200}, nullptr));
    CGraphTextButton a(1), b(2), c(3), other(4);
    ASSERT_TRUE(a.Create("A", WS_VISIBLE | WS_GROUP | BS_AUTORADIOBUTTON, RECT{0, 0, 100, 24}, &host, 1));
    ASSERT_TRUE(b.Create("B", WS_VISIBLE | BS_AUTORADIOBUTTON, RECT{0, 30, 100, 54}, &host, 2));
    ASSERT_TRUE(c.Create("C", WS_VISIBLE | BS_AUTORADIOBUTTON, RECT{0, 60, 100, 84}, &host, 3));
    ASSERT_TRUE(other.Create("Other", WS_VISIBLE | WS_GROUP | BS_AUTORADIOBUTTON, RECT{150, 0, 250, 24}, &host, 4));
    EXPECT_TRUE(a.IsRadio());
    other.SetCheck(1);
    a.SetCheck(1);
    Pump(); // the unchecks are posted: let them arrive before the next check
    b.SetCheck(1);
    Pump();
    EXPECT_EQ(a.GetCheck(), 0);
    EXPECT_EQ(b.GetCheck(), 1);
    EXPECT_EQ(other.GetCheck(), 1);

    c.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    c.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    Pump();
    EXPECT_EQ(c.GetCheck(), 1);
    EXPECT_EQ(b.GetCheck(), 0);
    // Clicking a checked radio button keeps it checked.
    c.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    c.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    Pump();
    EXPECT_EQ(c.GetCheck(), 1);

    // Without pictures: a three-line bevel round a top-to-bottom gradient.
    EXPECT_EQ(WindowPixel(a, 0, 12), 0xC8D7E1u);
    EXPECT_EQ(WindowPixel(a, 1, 12), 0x9CADBEu);
    EXPECT_EQ(WindowPixel(a, 2, 12), 0xEDF1F6u);
    EXPECT_EQ(WindowPixel(a, 95, 3), 0xD0DBE4u);
    EXPECT_EQ(WindowPixel(a, 95, 20), 0x8699AEu);
}

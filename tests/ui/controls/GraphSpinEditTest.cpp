#include "Main/ui/controls/ColorPaneWnd.h"
#include "Main/ui/controls/GraphSpinEdit.h"
#include "Main/ui/skin/DrawHelpers.h"
#include "tests/ui/skin/SkinTestSupport.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <climits>

namespace {

const char* const kSkinFolder = TAVELOR_TEST_SKIN;

LOGFONT Font()
{
    LOGFONT lf{};
    lf.lfHeight = -12;
    std::strcpy(lf.lfFaceName, "Tahoma");
    return lf;
}

// Counts the changes its value reports.
class CCountingSpin : public CGraphSpinEdit
{
public:
    CCountingSpin() : CGraphSpinEdit(RGB(0, 0, 0), RGB(255, 255, 255), Font()) {}
    int changes = 0;

protected:
    void OnValueChanged() override { ++changes; }
};

struct SpinFixture : ::testing::Test
{
    CWnd parent;
    CCountingSpin spin;
    void SetUp() override
    {
        ASSERT_TRUE(parent.Create("parent", WS_VISIBLE, RECT{0, 0, 200, 100}, nullptr));
        ASSERT_TRUE(spin.Create(&parent, RECT{10, 10, 80, 30}, WS_CHILD | WS_VISIBLE, 300, kSkinFolder));
    }
    void TearDown() override { parent.DestroyWindow(); }
    QLineEdit* Field() { return qobject_cast<QLineEdit*>(spin.Edit()->Field()); }
    std::string Shown() { return spin.Edit()->GetText(); }
};

} // namespace

// The parts stand where they belong: the digits field, the up button at the top right and the
// down button at the bottom right, 14 x 7 each. Too small a rectangle is refused.
TEST_F(SpinFixture, PartsAndRefusedSizes)
{
    RECT r;
    spin.Edit()->GetClientRect(&r);
    EXPECT_EQ(r.right, 70 - 14);
    EXPECT_EQ(r.bottom, 20);
    ASSERT_EQ(1, GetChildRect(spin.UpButton(), &r));
    EXPECT_EQ(r.left, 56);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.bottom, 7);
    ASSERT_EQ(1, GetChildRect(spin.DownButton(), &r));
    EXPECT_EQ(r.top, 13);
    EXPECT_EQ(r.bottom, 20);
    EXPECT_EQ(Shown(), "1");
    for (RECT small : {RECT{0, 0, 13, 30}, RECT{0, 0, 40, 13}}) {
        CCountingSpin other;
        EXPECT_EQ(other.Create(&parent, small, WS_CHILD | WS_VISIBLE, 301, kSkinFolder), 0);
    }
}

// Values are clamped into the range, shown zero-padded to the digits (in full when longer), and
// only a real change is reported.
TEST_F(SpinFixture, ClampingAndPadding)
{
    spin.SetRange(10, 5);
    int minimum = 0, maximum = 0;
    spin.GetRange(&minimum, &maximum);
    EXPECT_EQ(minimum, 5);
    EXPECT_EQ(maximum, 10);
    EXPECT_EQ(spin.GetValue(), 5);
    spin.SetRange(0, 100);
    spin.changes = 0;
    const struct
    {
        int value;
        int digits;
        int expected;
        const char* shown;
    } cases[] = {
        {50, 1, 50, "50"},      {5, 2, 5, "05"},         {-5, 2, 0, "00"},       {101, 1, 100, "100"},
        {INT_MIN, 3, 0, "000"}, {INT_MAX, 2, 100, "100"}, {100, 2, 100, "100"},   {7, 4, 7, "0007"},
    };
    int changes = 0, previous = spin.GetValue();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        spin.SetDigits(c.digits);
        EXPECT_EQ(spin.SetValue(c.value), previous);
        EXPECT_EQ(spin.GetValue(), c.expected);
        EXPECT_EQ(Shown(), c.shown);
        changes += c.expected != previous;
        previous = c.expected;
        EXPECT_EQ(spin.changes, changes);
    }
}

// Typing checks the number as it goes: "150" in 0..100 becomes 100 at its third character; leaving
// the field takes the typed value with the typed width ("7", not "07").
TEST_F(SpinFixture, TypingIsCheckedAsItGoes)
{
    spin.SetRange(0, 100);
    spin.Edit()->SetText("");
    QTest::keyClicks(Field(), "15");
    EXPECT_EQ(Shown(), "15");
    EXPECT_EQ(spin.GetValue(), 0) << "a number inside the range waits for the field to be left";
    QTest::keyClick(Field(), Qt::Key_0);
    EXPECT_EQ(Shown(), "100");
    EXPECT_EQ(spin.GetValue(), 100);
    QTest::keyClicks(Field(), "x-");
    EXPECT_EQ(Shown(), "100") << "only digits are typed";

    spin.SetDigits(2);
    spin.SetValue(3);
    EXPECT_EQ(Shown(), "03");
    spin.Edit()->SetText("");
    QTest::keyClick(Field(), Qt::Key_7);
    spin.Edit()->SendMessage(WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(Shown(), "7");
    EXPECT_EQ(spin.GetValue(), 7);
    spin.Edit()->SetText("");
    spin.Edit()->SendMessage(WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(spin.GetValue(), 0) << "an empty field reads as 0";
}

// The step buttons add and take one through the range; at the top nothing changes.
TEST_F(SpinFixture, StepsStayInTheRange)
{
    spin.SetRange(1, 99);
    spin.SetValue(98);
    spin.changes = 0;
    spin.SendMessage(WM_COMMAND, MAKEWPARAM(kSpinUpId, BN_CLICKED), 0);
    EXPECT_EQ(spin.GetValue(), 99);
    spin.SendMessage(WM_COMMAND, MAKEWPARAM(kSpinUpId, BN_CLICKED), 0);
    EXPECT_EQ(spin.GetValue(), 99);
    EXPECT_EQ(spin.changes, 1);
    spin.SendMessage(WM_COMMAND, MAKEWPARAM(kSpinDownId, BN_CLICKED), 0);
    EXPECT_EQ(spin.GetValue(), 98);
}

// Holding a step button steps at once on the first repeat (800 ms), then every 100 ms, and once
// more for the click when it comes up; the clock is driven by the test.
TEST_F(SpinFixture, HeldButtonRepeatsItsStep)
{
    UseManualTimerClock(true);
    spin.SetRange(0, 100);
    spin.SetValue(10);
    CGraphTextButton* up = spin.UpButton();
    up->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    auto valueAfter = [&](UINT ms) {
        AdvanceTimerClock(ms);
        Pump();
        return spin.GetValue();
    };
    EXPECT_EQ(valueAfter(799), 10);
    EXPECT_EQ(valueAfter(1), 11);
    EXPECT_EQ(valueAfter(99), 11);
    EXPECT_EQ(valueAfter(1), 12);
    EXPECT_EQ(valueAfter(300), 15);
    up->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    EXPECT_EQ(valueAfter(0), 16) << "the release is a click";
    EXPECT_EQ(valueAfter(1000), 16);
    EXPECT_EQ(Shown(), "16");

    CGraphTextButton* down = spin.DownButton();
    down->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    EXPECT_EQ(valueAfter(1000), 13);
    down->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    EXPECT_EQ(valueAfter(0), 12);
    UseManualTimerClock(false);
}

// The colour pane fills itself with its colour; with anchor flags its right and bottom edges
// follow the parent's growth, without them it stays as made.
TEST(ColorPane, FillsAndFollowsItsParent)
{
    CWnd parent;
    ASSERT_TRUE(parent.Create("parent", WS_VISIBLE, RECT{0, 0, 200, 100}, nullptr));
    CColorPaneWnd follows, stays;
    ASSERT_TRUE(follows.Create(&parent, RECT{10, 10, 60, 40}, RGB(12, 200, 99), 3));
    ASSERT_TRUE(stays.Create(&parent, RECT{100, 10, 150, 40}, RGB(1, 2, 3), 0));
    EXPECT_EQ(WindowPixel(follows, 5, 5), 0x0CC863u);
    EXPECT_EQ(WindowPixel(stays, 49, 29), 0x010203u);
    follows.FollowParent(240, 120);
    stays.FollowParent(240, 120);
    RECT r;
    ASSERT_EQ(1, GetChildRect(&follows, &r));
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.right, 100);
    EXPECT_EQ(r.bottom, 60);
    ASSERT_EQ(1, GetChildRect(&stays, &r));
    EXPECT_EQ(r.right, 150);
    EXPECT_EQ(r.bottom, 40);
    CColorPaneWnd right;
    ASSERT_TRUE(right.Create(&parent, RECT{0, 50, 20, 60}, RGB(0, 0, 0), 1));
    right.FollowParent(230, 150);
    ASSERT_EQ(1, GetChildRect(&right, &r));
    EXPECT_EQ(r.right, 50);
    EXPECT_EQ(r.bottom, 60) << "only the right edge follows";
    parent.DestroyWindow();
}

#include "Main/ui/controls/TimeCodeEdit.h"
#include "Platform/ui/dialogs/MessageBox.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace {

int g_beeps = 0;

// A frame rate as an exact fraction, the independent reference for frame boundaries.
struct SRate
{
    const char* name;
    double value;
    std::int64_t numerator, denominator; // frames per second = numerator / denominator
};

constexpr SRate kRates[] = {
    {"23.976", 23.976, 23976, 1000}, {"24", 24.0, 24, 1},  {"25", 25.0, 25, 1},    {"29.97", 29.97, 2997, 100},
    {"30", 30.0, 30, 1},             {"50", 50.0, 50, 1}, {"59.94", 59.94, 5994, 100},
};

// Frame f of a second starts at floor(f x 1000 / rate) ms.
int ExactFrameStart(const SRate& rate, int frame)
{
    return static_cast<int>(std::int64_t{frame} * 1000 * rate.denominator / rate.numerator);
}

// Counts the change reports of its time-code edit.
class CParent : public CWnd
{
public:
    int changes = 0;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == UM_TIMECODE_CHANGED)
            ++changes;
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

struct TimeCodeFixture : ::testing::Test
{
    CParent parent;
    std::unique_ptr<CTimeCodeEdit> edit;
    MessageBeepHook before = nullptr;

    void SetUp() override
    {
        g_beeps = 0;
        before = SetMessageBeepHook([](UINT) { ++g_beeps; });
        ASSERT_TRUE(parent.Create("times", WS_VISIBLE, RECT{0, 0, 200, 60}, nullptr));
        edit = std::make_unique<CTimeCodeEdit>();
        ASSERT_EQ(edit->Create(&parent, RECT{10, 10, 120, 32}, WS_CHILD), 1);
    }
    void TearDown() override
    {
        edit.reset();
        parent.DestroyWindow();
        SetMessageBeepHook(before);
    }
    QLineEdit* Field(int i) const { return qobject_cast<QLineEdit*>(edit->Field(i)->Field()); }
    std::string Shown() const
    {
        return edit->Field(0)->GetText() + ":" + edit->Field(1)->GetText() + ":" + edit->Field(2)->GetText() + "." +
               edit->Field(3)->GetText();
    }
    // Focus to a field as a click does; the field selects its text once its messages are handled.
    void Focus(int i)
    {
        parent.Widget()->activateWindow();
        edit->Field(i)->SetFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return Field(i)->hasFocus(); }));
        QCoreApplication::processEvents();
    }
};

} // namespace

// At every rate: each frame reads back as itself, every millisecond of a second shows a frame
// below the rate whose start is the last one at or before it (so reading back never gives more
// than was set), all against exact frame boundaries.
TEST(TimeCodeFrames, SplitAndComposeAtEveryRate)
{
    CTimeCodeEdit edit;
    for (const SRate& rate : kRates) {
        SCOPED_TRACE(rate.name);
        edit.SetFrameRate(rate.value);
        const int limit = static_cast<int>(rate.value + 0.5);
        for (int f = 0; f < limit; ++f) {
            const int ms = 3723 * 1000 + ExactFrameStart(rate, f); // 01:02:03 plus the frame
            int h, m, s, frame;
            edit.SplitMs(ms, &h, &m, &s, &frame);
            ASSERT_EQ(frame, f) << ms;
            EXPECT_EQ(h, 1);
            EXPECT_EQ(m, 2);
            EXPECT_EQ(s, 3);
        }
        for (int x = 0; x < 1000; ++x) {
            int frame;
            edit.SplitMs(5000 + x, nullptr, nullptr, nullptr, &frame);
            ASSERT_LT(frame, limit) << x;
            ASSERT_LE(ExactFrameStart(rate, frame), x) << x;
            ASSERT_GT(ExactFrameStart(rate, frame + 1), x) << x;
        }
    }
}

// 33 ms is one frame at 29.97; 985-999 ms show frame 29, never 30.
TEST(TimeCodeFrames, KnownTimesAt2997)
{
    CTimeCodeEdit edit;
    int h, m, s, f;
    edit.SplitMs(3661033, &h, &m, &s, &f);
    EXPECT_EQ((std::array<int, 4>{h, m, s, f}), (std::array<int, 4>{1, 1, 1, 1}));
    for (int x = 985; x <= 999; ++x) {
        edit.SplitMs(x, &h, &m, &s, &f);
        EXPECT_EQ(s, 0) << x;
        EXPECT_EQ(f, 29) << x;
    }
    edit.SplitMs(-5, &h, &m, &s, &f);
    EXPECT_EQ(h + m + s + f, 0);
}

// The layout: eleven parts of the width, the frames field taking the remainder; too small a
// rectangle makes nothing.
TEST_F(TimeCodeFixture, LayoutAndRefusedSizes)
{
    const RECT frames = edit->LayoutRect(3);
    EXPECT_EQ(edit->LayoutRect(0).right, 20);
    EXPECT_EQ(edit->LayoutRect(1).left, 30);
    EXPECT_EQ(frames.left, 90);
    EXPECT_EQ(frames.right, 110);
    EXPECT_EQ(edit->LayoutRect(6).left, 80);
    CTimeCodeEdit narrow, low;
    EXPECT_EQ(narrow.Create(&parent, RECT{0, 0, 54, 20}, WS_CHILD), 0);
    EXPECT_EQ(narrow.GetSafeHwnd(), nullptr);
    EXPECT_EQ(low.Create(&parent, RECT{0, 0, 100, 4}, WS_CHILD), 0);
    CTimeCodeEdit smallest;
    EXPECT_EQ(smallest.Create(&parent, RECT{0, 0, 55, 5}, WS_CHILD), 1);
}

// Showing and reading: what is shown reads back as no more than was set, and every change of a
// field's text, set or typed, is reported to the parent.
TEST_F(TimeCodeFixture, ShowReadAndReport)
{
    for (int ms : {0, 20, 33, 66, 99, 999, 59999, 3661033, 17999999}) {
        ASSERT_EQ(edit->SetTimeMs(ms, 0), 1);
        EXPECT_LE(edit->GetTimeMs(), ms) << ms;
        EXPECT_GT(edit->GetTimeMs(), ms - 34) << ms;
    }
    edit->SetTimeMs(3661033, 0);
    EXPECT_EQ(Shown(), "01:01:01.01");
    parent.changes = 0;
    edit->SetFields(0, 0, 59, 0);
    EXPECT_EQ(parent.changes, 4);
    int h = -1, m = -1, s = -1;
    edit->GetTime(&h, nullptr, &s, nullptr);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(m, -1);
    EXPECT_EQ(s, 59);
    Focus(3);
    parent.changes = 0;
    QTest::keyClick(Field(3), Qt::Key_7);
    EXPECT_EQ(edit->Field(3)->GetText(), "7");
    EXPECT_EQ(edit->GetTimeMs(), 59000 + static_cast<int>(7000 / 29.97));
    EXPECT_EQ(parent.changes, 1);
}

// Typing: the first digit replaces the selected text, a number at or above the field's limit beeps
// and is dropped, and a full field takes nothing more (Backspace included).
TEST_F(TimeCodeFixture, TypingAgainstTheLimits)
{
    Focus(1);
    ASSERT_TRUE(Field(1)->hasSelectedText());
    QTest::keyClick(Field(1), Qt::Key_6);
    EXPECT_EQ(edit->Field(1)->GetText(), "6");
    QTest::keyClick(Field(1), Qt::Key_0); // 60 is the minutes' limit
    EXPECT_EQ(edit->Field(1)->GetText(), "6");
    EXPECT_EQ(g_beeps, 1);
    QTest::keyClick(Field(1), Qt::Key_Home);
    QTest::keyClick(Field(1), Qt::Key_5); // before the 6: 56
    EXPECT_EQ(edit->Field(1)->GetText(), "56");
    QTest::keyClick(Field(1), Qt::Key_1);
    QTest::keyClick(Field(1), Qt::Key_Backspace);
    EXPECT_EQ(edit->Field(1)->GetText(), "56");
    EXPECT_EQ(g_beeps, 1);

    Focus(0);
    QTest::keyClicks(Field(0), "99"); // the hours' limit is 99
    EXPECT_EQ(edit->Field(0)->GetText(), "9");
    EXPECT_EQ(g_beeps, 2);
    QTest::keyClick(Field(0), Qt::Key_8);
    EXPECT_EQ(edit->Field(0)->GetText(), "98");
    EXPECT_EQ(edit->GetTimeMs(), (98 * 3600 + 56 * 60) * 1000);

    edit->SetFrameRate(25);
    Focus(3);
    QTest::keyClicks(Field(3), "25");
    EXPECT_EQ(edit->Field(3)->GetText(), "2");
}

// Both sides of the minutes', seconds' and frames' limits, typed: the highest number is taken, the
// limit beeps (the hours' are above; past 5 hours leaving the field beeps for the edit's range).
TEST_F(TimeCodeFixture, TypingEachFieldUpToItsLimit)
{
    edit->SetFrameRate(25);
    struct SCase
    {
        int field;
        const char* highest;
        const char* limit;
    };
    const SCase cases[] = {{1, "59", "60"}, {2, "59", "60"}, {3, "24", "25"}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.field);
        Focus(c.field);
        QTest::keyClicks(Field(c.field), c.highest);
        EXPECT_EQ(edit->Field(c.field)->GetText(), c.highest);
        EXPECT_EQ(g_beeps, 0);
        Focus(c.field == 1 ? 2 : 1); // back in by focus, which selects the field's text again
        Focus(c.field);
        QTest::keyClicks(Field(c.field), c.limit);
        EXPECT_EQ(edit->Field(c.field)->GetText(), std::string(1, c.limit[0]));
        EXPECT_EQ(g_beeps, 1);
        g_beeps = 0;
    }
}

// Up and Down step the focused field; carries come from the arithmetic; a frame step lands on the
// next frame's start; steps out of the range beep and change nothing.
TEST_F(TimeCodeFixture, StepsWithTheArrowKeys)
{
    edit->SetTimeMs(59000, 0);
    Focus(2);
    QTest::keyClick(Field(2), Qt::Key_Up);
    EXPECT_EQ(Shown(), "00:01:00.00");
    edit->SetTimeMs(0, 0);
    Focus(0);
    QTest::keyClick(Field(0), Qt::Key_Down);
    EXPECT_EQ(Shown(), "00:00:00.00");
    EXPECT_EQ(g_beeps, 1);

    // Frame by frame at 29.97 across a second and back: every frame is reached once.
    Focus(3);
    for (int f = 1; f <= 30; ++f) {
        QTest::keyClick(Field(3), Qt::Key_Up);
        const int expected = f == 30 ? 1000 : static_cast<int>(f * 1000 / 29.97);
        ASSERT_EQ(edit->GetTimeMs(), expected) << f;
    }
    EXPECT_EQ(Shown(), "00:00:01.00");
    QTest::keyClick(Field(3), Qt::Key_Down);
    EXPECT_EQ(Shown(), "00:00:00.29");

    edit->SetMaxTime(0, 0, 1, 0);
    edit->SetTimeMs(1000, 0);
    QTest::keyClick(Field(3), Qt::Key_Up);
    EXPECT_EQ(Shown(), "00:00:01.00");
    EXPECT_EQ(g_beeps, 2);
    EXPECT_EQ(edit->SetTimeMs(1001, 1), 0);
    EXPECT_EQ(g_beeps, 3);
}

// Left at the first character moves to the previous field and Right after the last one to the
// next; there is no wrap-around at either end.
TEST_F(TimeCodeFixture, ArrowsMoveBetweenFields)
{
    Focus(1);
    QTest::keyClick(Field(1), Qt::Key_Home);
    QTest::keyClick(Field(1), Qt::Key_Left);
    EXPECT_EQ(CWnd::GetFocus(), edit->Field(0));
    QCoreApplication::processEvents();
    QTest::keyClick(Field(0), Qt::Key_Home);
    QTest::keyClick(Field(0), Qt::Key_Left);
    EXPECT_EQ(CWnd::GetFocus(), edit->Field(0));
    Focus(3);
    QTest::keyClick(Field(3), Qt::Key_End);
    QTest::keyClick(Field(3), Qt::Key_Right);
    EXPECT_EQ(CWnd::GetFocus(), edit->Field(3));
    Focus(2);
    QTest::keyClick(Field(2), Qt::Key_End);
    QTest::keyClick(Field(2), Qt::Key_Right);
    EXPECT_EQ(CWnd::GetFocus(), edit->Field(3));
}

// Leaving a field whose typed number makes a time out of range, or one the owner refuses, beeps
// and shows the number from when the field got the focus.
TEST_F(TimeCodeFixture, LeavingAFieldValidates)
{
    edit->SetMaxTime(0, 10, 0, 0);
    edit->SetTimeMs(3 * 60000, 0);
    Focus(1);
    QTest::keyClick(Field(1), Qt::Key_4);
    Focus(2);
    EXPECT_EQ(Shown(), "00:04:00.00");
    EXPECT_EQ(g_beeps, 0);
    Focus(1);
    QTest::keyClick(Field(1), Qt::Key_5);
    QTest::keyClick(Field(1), Qt::Key_0);
    Focus(2);
    EXPECT_EQ(Shown(), "00:04:00.00");
    EXPECT_EQ(g_beeps, 1);

    static int asked = 0;
    edit->validator = [](CWnd*, int candidate, int) { ++asked; return candidate < 5 * 60000 ? 1 : 0; };
    EXPECT_EQ(edit->SetTimeMs(6 * 60000, 1), 0);
    EXPECT_EQ(Shown(), "00:04:00.00");
    EXPECT_EQ(g_beeps, 2);
    EXPECT_EQ(edit->SetTimeMs(2 * 60000, 1), 1);
    EXPECT_EQ(Shown(), "00:02:00.00");
    EXPECT_EQ(asked, 2);
}

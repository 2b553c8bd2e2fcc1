#include "Main/library/database/PropertyFields.h"
#include "Main/ui/controls/DateTimeEdit.h"
#include "tests/support/ScopedEnv.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <tuple>

namespace {

DATE DateOf(int y, int mo, int d, int h, int mi, int s = 0)
{
    const COleDateTime date(y, mo, d, h, mi, s);
    EXPECT_EQ(date.GetStatus(), COleDateTime::valid);
    return date.m_dt;
}

// An edit in a window, made under the given locale (the pattern is chosen when it is made).
struct DateEditFixture : ::testing::Test
{
    CWnd parent;
    std::unique_ptr<CDateTimeEdit> edit;

    void Make(const char* locale)
    {
        CScopedEnv all("LC_ALL", locale);
        edit = std::make_unique<CDateTimeEdit>();
        ASSERT_TRUE(parent.Create("dates", WS_VISIBLE, RECT{0, 0, 240, 60}, nullptr));
        ASSERT_TRUE(edit->Create(WS_CHILD | WS_VISIBLE, RECT{10, 10, 200, 32}, &parent, 1));
    }
    void TearDown() override
    {
        edit.reset();
        parent.DestroyWindow();
    }
    QLineEdit* Field() const { return qobject_cast<QLineEdit*>(edit->Field()); }
    int Caret() const { return Field()->cursorPosition(); }
    void PutCaret(int at) { edit->SendMessage(EM_SETSEL, static_cast<WPARAM>(at), at); }
    std::string Text() const { return edit->GetText(); }
};

} // namespace

// The pattern follows the system's language: Chinese systems get the year first.
TEST(DateTimeEditPattern, FollowsTheSystemLanguage)
{
    struct Case
    {
        const char* locale;
        const char* pattern;
    };
    const Case cases[] = {
        {"zh_CN.UTF-8", "YYYY-MM-DD hh:mm"},
        {"zh_TW.UTF-8", "YYYY-MM-DD hh:mm"},
        {"en_US.UTF-8", "MM/DD/YYYY hh:mm"},
        {"de_DE.UTF-8", "MM/DD/YYYY hh:mm"},
        {"C", "MM/DD/YYYY hh:mm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        CScopedEnv all("LC_ALL", c.locale);
        EXPECT_EQ(CDateTimeEdit().Pattern(), c.pattern);
    }
}

// Writing and reading back in both patterns: the shown text, the empty value, clamped years, and
// texts that do not read as a date (a wrong separator, a short field, a day the month lacks).
TEST_F(DateEditFixture, ShowAndParseInBothPatterns)
{
    for (const char* locale : {"en_US.UTF-8", "zh_CN.UTF-8"}) {
        SCOPED_TRACE(locale);
        Make(locale);
        const bool chinese = edit->Pattern()[0] == 'Y';
        edit->SetDateTime(DateOf(2004, 3, 15, 10, 30), 0);
        EXPECT_EQ(Text(), chinese ? "2004-03-15 10:30" : "03/15/2004 10:30");
        edit->SetDateTime(0, 1);
        EXPECT_EQ(Text(), chinese ? "1900-01-00 00:00" : "01/00/1900 00:00");
        edit->SetDateTime(DateOf(1850, 6, 1, 0, 0), 0);
        EXPECT_EQ(Text(), chinese ? "1900-06-01 00:00" : "06/01/1900 00:00");

        struct Case
        {
            const char* western;
            const char* chinese;
            int y, mo, d, h, mi; // y 0: the text does not read
        };
        const Case cases[] = {
            {"12/31/2004 23:59", "2004-12-31 23:59", 2004, 12, 31, 23, 59},
            {"93/15/2004 10:30", "2004-93-15 10:30", 2004, 12, 15, 10, 30},  // month clamped
            {"00/00/1800 99:99", "1800-00-00 99:99", 1900, 1, 1, 23, 59},    // every field clamped
            {"02/29/2004 08:00", "2004-02-29 08:00", 2004, 2, 29, 8, 0},     // a leap day
            {"02/29/2000 08:00", "2000-02-29 08:00", 2000, 2, 29, 8, 0},
            {"02/29/2005 08:00", "2005-02-29 08:00", 0, 0, 0, 0, 0},         // no leap day in 2005
            {"02/29/1900 08:00", "1900-02-29 08:00", 0, 0, 0, 0, 0},         // nor in 1900
            {"02/31/2004 08:00", "2004-02-31 08:00", 0, 0, 0, 0, 0},         // never rolled into March
            {"9/22/2004 10:30", "2004-9-22 10:30", 0, 0, 0, 0, 0},           // the month takes "9-"
            {"09-22-2004 10:30", "2004/09/22 10:30", 0, 0, 0, 0, 0},         // the wrong separators
            {"09/22/2004 1", "2004-09-22 1", 0, 0, 0, 0, 0},                 // too short
            {"+9/22/2004 10:30", "2004-+9-22 10:30", 2004, 9, 22, 10, 30},   // a sign is a number
            {"x9/22/2004 10:30", "2004-x9-22 10:30", 0, 0, 0, 0, 0},
        };
        for (const Case& c : cases) {
            const char* text = chinese ? c.chinese : c.western;
            SCOPED_TRACE(text);
            const COleDateTime date = edit->ParseText(text);
            if (c.y == 0) {
                EXPECT_EQ(date.GetStatus(), COleDateTime::invalid);
                continue;
            }
            ASSERT_EQ(date.GetStatus(), COleDateTime::valid);
            EXPECT_EQ(date.GetYear(), c.y);
            EXPECT_EQ(date.GetMonth(), c.mo);
            EXPECT_EQ(date.GetDay(), c.d);
            EXPECT_EQ(date.GetHour(), c.h);
            EXPECT_EQ(date.GetMinute(), c.mi);
        }
        TearDown();
    }
}

// The seconds the pattern does not show are the clock's at the moment of reading, not those of the
// value the box was given: the value's seconds are chosen half a minute away from the clock's.
TEST_F(DateEditFixture, HiddenSecondsComeFromTheClock)
{
    Make("en_US.UTF-8");
    auto secondOf = [](std::time_t at) {
        std::tm local{};
        localtime_r(&at, &local);
        return local.tm_sec;
    };
    auto clockSecond = [&] { return secondOf(std::time(nullptr)); };
    // Any second the read spanned is the clock's, however long a busy machine held it up.
    auto expectClockSeconds = [&](const char* what, auto read) {
        const std::time_t before = std::time(nullptr);
        const COleDateTime date = read();
        const std::time_t after = std::time(nullptr);
        ASSERT_EQ(date.GetStatus(), COleDateTime::valid) << what;
        bool spanned = false;
        for (std::time_t at = before; at <= after && !spanned; ++at)
            spanned = date.GetSecond() == secondOf(at);
        EXPECT_TRUE(spanned) << what << ": " << date.GetSecond() << " read between " << secondOf(before) << " and "
                             << secondOf(after);
        EXPECT_EQ(date.GetMinute(), 30) << what;
    };
    expectClockSeconds("no value set", [&] { return edit->ParseText("03/15/2004 10:30"); });
    const int stored = (clockSecond() + 30) % 60;
    edit->SetDateTime(DateOf(2004, 3, 15, 10, 30, stored), 0);
    expectClockSeconds("the value's text unchanged", [&] {
        COleDateTime read;
        edit->GetDateTime(read);
        return read;
    });
    // An edit through the keys reads the same way.
    PutCaret(12);
    QTest::keyClick(Field(), Qt::Key_1);
    ASSERT_EQ(Text(), "03/15/2004 11:30");
    expectClockSeconds("the hour typed over", [&] {
        COleDateTime read;
        edit->GetDateTime(read);
        return read;
    });
}

// Typing overwrites digits in place and the caret jumps over the separators; an out-of-range field
// shows its clamped value; a digit that would make an impossible date is refused without a trace.
TEST_F(DateEditFixture, TypingOverThePattern)
{
    Make("en_US.UTF-8");
    edit->SetDateTime(DateOf(2004, 1, 1, 0, 0), 0);
    PutCaret(0);
    QTest::keyClicks(Field(), "02282004");
    EXPECT_EQ(Text(), "02/28/2004 00:00");
    EXPECT_EQ(Caret(), 11) << "past the year and the blank, at the hours";
    QTest::keyClicks(Field(), "2359");
    EXPECT_EQ(Text(), "02/28/2004 23:59");
    EXPECT_EQ(Caret(), 16);
    EXPECT_EQ(edit->changed, 1);

    // Day 38 clamps to 31, and February 31 does not exist: refused, the caret still moves on.
    edit->changed = 0;
    PutCaret(3);
    QTest::keyClick(Field(), Qt::Key_3);
    EXPECT_EQ(Text(), "02/28/2004 23:59");
    EXPECT_EQ(Caret(), 4);
    EXPECT_EQ(edit->changed, 0);

    // 9 over the first month digit of 03/15/2004 reads month 93, shown as 12.
    edit->SetDateTime(DateOf(2004, 3, 15, 10, 30), 0);
    PutCaret(0);
    QTest::keyClick(Field(), Qt::Key_9);
    EXPECT_EQ(Text(), "12/15/2004 10:30");
    EXPECT_EQ(Caret(), 1);

    // On a separator a digit changes nothing and the caret goes to the next field digit.
    PutCaret(2);
    QTest::keyClick(Field(), Qt::Key_5);
    EXPECT_EQ(Text(), "12/15/2004 10:30");
    EXPECT_EQ(Caret(), 3);

    // Letters and control characters are dropped with the caret stepping right; Backspace only
    // moves the caret left.
    PutCaret(3);
    QTest::keyClick(Field(), Qt::Key_A);
    EXPECT_EQ(Caret(), 4);
    edit->SendMessage(WM_CHAR, 22, 0); // Ctrl+V arriving as a character
    EXPECT_EQ(Caret(), 6);
    QTest::keyClick(Field(), Qt::Key_Backspace);
    QTest::keyClick(Field(), Qt::Key_Backspace);
    EXPECT_EQ(Text(), "12/15/2004 10:30");
    EXPECT_EQ(Caret(), 4);
    QTest::keyClick(Field(), Qt::Key_Delete);
    EXPECT_EQ(Text(), "12/15/2004 10:30");
}

// A date typed as it is written, separators and all, lands in its fields in both patterns: each
// separator typed after a field's last digit (which the caret has already passed) keeps the caret
// at the next field.
TEST_F(DateEditFixture, TypingTheSeparatorsAsWritten)
{
    const struct
    {
        const char* locale;
        const char* typed;
    } cases[] = {{"zh_CN.UTF-8", "2019-07-04 12:30"}, {"en_US.UTF-8", "07/04/2019 12:30"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        Make(c.locale);
        edit->SetDateTime(DateOf(2004, 1, 1, 0, 0), 0);
        PutCaret(0);
        QTest::keyClicks(Field(), c.typed);
        EXPECT_EQ(Text(), c.typed);
        COleDateTime date;
        ASSERT_EQ(edit->GetDateTime(date), 1);
        // The seconds are the clock's.
        EXPECT_EQ(std::make_tuple(date.GetYear(), date.GetMonth(), date.GetDay(), date.GetHour(), date.GetMinute()),
                  std::make_tuple(2019, 7, 4, 12, 30));
        TearDown();
    }
}

// Up and Down step the field under the caret (or the one just left of a separator) with no carry
// and no wrap-around; steps into impossible dates are refused, leap years respected.
TEST_F(DateEditFixture, UpDownStepping)
{
    Make("zh_CN.UTF-8");
    struct Case
    {
        const char* name;
        DATE start;
        int caret;
        Qt::Key key;
        const char* shown;
    };
    const Case cases[] = {
        {"day up", DateOf(2004, 2, 28, 10, 30), 9, Qt::Key_Up, "2004-02-29 10:30"},
        {"day up past a leap day", DateOf(2004, 2, 29, 10, 30), 9, Qt::Key_Up, "2004-02-29 10:30"},
        {"day up in a common year", DateOf(2005, 2, 28, 10, 30), 8, Qt::Key_Up, "2005-02-28 10:30"},
        {"day 31 up", DateOf(2004, 1, 31, 10, 30), 8, Qt::Key_Up, "2004-01-31 10:30"},
        {"year up from a leap day", DateOf(2004, 2, 29, 10, 30), 2, Qt::Key_Up, "2004-02-29 10:30"},
        {"year up", DateOf(2004, 3, 1, 10, 30), 4, Qt::Key_Up, "2005-03-01 10:30"}, // caret after the year
        {"month down into a short month", DateOf(2004, 3, 31, 10, 30), 5, Qt::Key_Down, "2004-03-31 10:30"},
        {"month down", DateOf(2004, 3, 15, 10, 30), 6, Qt::Key_Down, "2004-02-15 10:30"},
        {"hour 00 down", DateOf(2004, 3, 15, 0, 30), 11, Qt::Key_Down, "2004-03-15 00:30"},
        {"hour down on the colon", DateOf(2004, 3, 15, 10, 30), 13, Qt::Key_Down, "2004-03-15 09:30"},
        {"minute 59 up", DateOf(2004, 3, 15, 10, 59), 14, Qt::Key_Up, "2004-03-15 10:59"},
        {"minute up", DateOf(2004, 3, 15, 10, 30), 15, Qt::Key_Up, "2004-03-15 10:31"},
        {"after the pattern", DateOf(2004, 3, 15, 10, 30), 16, Qt::Key_Up, "2004-03-15 10:30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        edit->SetDateTime(c.start, 0);
        edit->changed = 0;
        const std::string before = Text();
        PutCaret(c.caret);
        QTest::keyClick(Field(), c.key);
        EXPECT_EQ(Text(), c.shown);
        EXPECT_EQ(edit->changed, before != c.shown ? 1 : 0);
    }
}

// Paste, cut and clear do nothing, from the keys or as messages; copy works.
TEST_F(DateEditFixture, ClipboardCommands)
{
    Make("en_US.UTF-8");
    edit->SetDateTime(DateOf(2004, 3, 15, 10, 30), 0);
    QApplication::clipboard()->setText("99/99/9999 99:99");
    edit->SendMessage(EM_SETSEL, 0, -1);
    // As the desktop's keyboard sends them: a Control key gives the control character as its text.
    auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers, QString text) {
        QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(Field(), &down);
        QKeyEvent up(QEvent::KeyRelease, key, modifiers, text);
        QApplication::sendEvent(Field(), &up);
    };
    press(Qt::Key_V, Qt::ControlModifier, QString(QChar(0x16)));
    press(Qt::Key_X, Qt::ControlModifier, QString(QChar(0x18)));
    press(Qt::Key_Insert, Qt::ShiftModifier, QString());
    press(Qt::Key_Delete, Qt::ShiftModifier, QString());
    for (UINT message : {WM_PASTE, WM_CUT, WM_CLEAR})
        edit->SendMessage(message);
    EXPECT_EQ(Text(), "03/15/2004 10:30");
    ASSERT_TRUE(Field()->hasSelectedText());
    press(Qt::Key_C, Qt::ControlModifier, QString(QChar(0x03)));
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "03/15/2004 10:30");
}

namespace {

// A window that records the commands it is sent.
class CCommandWindow : public CWnd
{
public:
    std::vector<WPARAM> commands;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM) override
    {
        commands.push_back(wParam);
        return TRUE;
    }
};

// The tag edit window as its value boxes see it.
class CFakeOwner : public IInPlaceEditOwner
{
public:
    CCommandWindow window;
    std::vector<int> commits;
    bool popupOpen = false;
    bool selection = true;
    void CommitField(int fieldId) override { commits.push_back(fieldId); }
    bool StoredFieldText(int, std::string& text) override
    {
        text = "stored";
        return selection;
    }
    bool IsPopupOpen() const override { return popupOpen; }
    CWnd* OwnerWindow() override { return &window; }
};

} // namespace

// A value box: typing marks it changed, Enter stores a changed value once, Escape puts the stored
// value back, Down asks the owner for the drop-down, and leaving a changed box stores it unless
// the drop-down is open.
TEST(InPlaceEdit, CommitsThroughItsOwner)
{
    CWnd parent;
    ASSERT_TRUE(parent.Create("tags", WS_VISIBLE, RECT{0, 0, 240, 60}, nullptr));
    CFakeOwner owner;
    ASSERT_TRUE(owner.window.Create("owner", 0, RECT{0, 0, 10, 10}, nullptr));
    CInPlaceEdit edit;
    edit.owner = &owner;
    edit.fieldId = kPropertyTaken;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE, RECT{10, 10, 200, 32}, &parent, 1));
    auto* field = qobject_cast<QLineEdit*>(edit.Field());
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(owner.commits.empty()) << "nothing typed, nothing stored";
    QTest::keyClicks(field, "Paris");
    EXPECT_EQ(edit.changed, 1);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(owner.commits, std::vector<int>{kPropertyTaken});
    EXPECT_EQ(edit.changed, 0);
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(edit.GetText(), "stored");
    owner.selection = false;
    edit.SetText("kept");
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(edit.GetText(), "kept") << "no media selected: nothing to put back";

    QTest::keyClick(field, Qt::Key_Down);
    QCoreApplication::processEvents();
    EXPECT_EQ(owner.window.commands, std::vector<WPARAM>{kPropertyTaken}) << "the drop-down is asked for";

    owner.commits.clear();
    edit.changed = 1;
    owner.popupOpen = true;
    edit.SendMessage(WM_KILLFOCUS, 0, 0);
    EXPECT_TRUE(owner.commits.empty());
    owner.popupOpen = false;
    edit.SendMessage(WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(owner.commits, std::vector<int>{kPropertyTaken});
    EXPECT_EQ(edit.changed, 0);
    edit.DestroyWindow();
    owner.window.DestroyWindow();
    parent.DestroyWindow();
}

#include "Main/library/database/AgeList.h"
#include "Main/library/metadata/DateFunctions.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

namespace {

using namespace std::chrono;

SYSTEMTIME Date(int y, int m, int d, int hour = 0, int minute = 0)
{
    SYSTEMTIME t{};
    t.wYear = static_cast<WORD>(y);
    t.wMonth = static_cast<WORD>(m);
    t.wDay = static_cast<WORD>(d);
    t.wHour = static_cast<WORD>(hour);
    t.wMinute = static_cast<WORD>(minute);
    return t;
}

year_month_day Ymd(const SYSTEMTIME& t)
{
    return year{t.wYear} / month{t.wMonth} / day{t.wDay};
}

SYSTEMTIME FromYmd(const year_month_day& ymd)
{
    return Date(static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
                static_cast<int>(static_cast<unsigned>(ymd.day())));
}

std::string Text(const SYSTEMTIME& t)
{
    return std::to_string(t.wYear) + "-" + std::to_string(t.wMonth) + "-" + std::to_string(t.wDay);
}

// The calendar library's answers, the reference for ours.
int ReferenceDaysBetween(const SYSTEMTIME& from, const SYSTEMTIME& to)
{
    return static_cast<int>((sys_days(Ymd(to)) - sys_days(Ymd(from))).count());
}

SYSTEMTIME ReferenceAddMonths(const SYSTEMTIME& date, int n)
{
    year_month_day moved = Ymd(date) + months(n);
    if (moved.ok())
        return FromYmd(moved);
    year_month target = moved.year() / moved.month();
    return n > 0 ? FromYmd((target + months(1)) / day(1)) : FromYmd(year_month_day(target / last));
}

int ReferenceAgeInYears(const SYSTEMTIME& birth, const SYSTEMTIME& date)
{
    if (sys_days(Ymd(date)) <= sys_days(Ymd(birth)))
        return 0;
    // Count the birthdays passed: (year, month, day) of each anniversary up to the date.
    int years = 0;
    while (std::make_tuple(birth.wYear + years + 1, birth.wMonth, birth.wDay) <= std::make_tuple(date.wYear + 0, date.wMonth, date.wDay))
        ++years;
    return years;
}

} // namespace

// The cases the calendar is easy to get wrong, by hand.
TEST(DateFunctions, GregorianTable)
{
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_TRUE(IsLeapYear(2004));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_FALSE(IsLeapYear(2001));
    EXPECT_TRUE(IsLeapYear(1600));
    EXPECT_FALSE(IsLeapYear(2100));

    struct SValid
    {
        SYSTEMTIME date;
        bool valid;
    };
    for (const SValid& c : {SValid{Date(2000, 2, 29), true}, SValid{Date(1900, 2, 29), false},
                            SValid{Date(2001, 4, 31), false}, SValid{Date(2001, 4, 30), true},
                            SValid{Date(2001, 12, 31), true}, SValid{Date(2001, 13, 1), false},
                            SValid{Date(2001, 0, 1), false}, SValid{Date(2001, 1, 0), false}}) {
        SCOPED_TRACE(Text(c.date));
        EXPECT_EQ(IsValidDate(c.date) != 0, c.valid);
    }

    struct SBetween
    {
        SYSTEMTIME from, to;
        int days;
    };
    for (const SBetween& c : {SBetween{Date(2005, 12, 20), Date(2006, 1, 5), 16},
                              SBetween{Date(2007, 3, 1), Date(2008, 3, 1), 366},
                              SBetween{Date(2008, 3, 1), Date(2007, 3, 1), -366},
                              SBetween{Date(1900, 2, 28), Date(1900, 3, 1), 1},
                              SBetween{Date(2000, 2, 28), Date(2000, 3, 1), 2},
                              SBetween{Date(1601, 1, 1), Date(2001, 1, 1), 146097},
                              SBetween{Date(2004, 5, 12, 23, 59), Date(2004, 5, 13, 0, 1), 1}}) {
        SCOPED_TRACE(Text(c.from) + " to " + Text(c.to));
        EXPECT_EQ(DaysBetween(c.from, c.to), c.days);
    }

    struct SMove
    {
        SYSTEMTIME from;
        int months;
        SYSTEMTIME to;
    };
    for (const SMove& c : {SMove{Date(2000, 3, 31), -1, Date(2000, 2, 29)}, SMove{Date(2000, 3, 31), 1, Date(2000, 5, 1)},
                           SMove{Date(2001, 1, 31), 1, Date(2001, 3, 1)}, SMove{Date(2000, 1, 31), 1, Date(2000, 3, 1)},
                           SMove{Date(2000, 2, 29), 12, Date(2001, 3, 1)}, SMove{Date(2000, 2, 29), -12, Date(1999, 2, 28)},
                           SMove{Date(2004, 12, 31), 1, Date(2005, 1, 31)}, SMove{Date(2004, 11, 30), 1, Date(2004, 12, 30)},
                           SMove{Date(2005, 1, 15), -13, Date(2003, 12, 15)}, SMove{Date(2004, 10, 31), 1, Date(2004, 12, 1)}}) {
        SCOPED_TRACE(Text(c.from) + " + " + std::to_string(c.months));
        CAgeEntry person;
        person.birthDate = c.from;
        person.birthDate.wHour = 9;
        SYSTEMTIME moved = person.AddMonths(c.months);
        EXPECT_EQ(Text(moved), Text(c.to));
        EXPECT_EQ(moved.wHour, 9); // the time of day stays
    }
}

// Day counts, day moves, month moves and weekdays agree with the calendar library over four
// centuries and every day of the years around a leap year.
TEST(DateFunctions, AgreeWithTheCalendarLibrary)
{
    const SYSTEMTIME origin = Date(2000, 1, 1);
    for (sys_days d = sys_days(year{1600} / 1 / 1); d < sys_days(year{2401} / 1 / 1); d += days(13)) {
        SYSTEMTIME date = FromYmd(year_month_day(d));
        ASSERT_EQ(DaysBetween(origin, date), ReferenceDaysBetween(origin, date)) << Text(date);
        ASSERT_EQ(DaysBetween(date, origin), -ReferenceDaysBetween(origin, date)) << Text(date);
    }
    for (sys_days d = sys_days(year{1999} / 11 / 1); d < sys_days(year{2001} / 3 / 1); d += days(1)) {
        SYSTEMTIME date = FromYmd(year_month_day(d));
        for (int n : {-800, -366, -365, -31, -1, 0, 1, 28, 29, 365, 366, 1461, 40000}) {
            SYSTEMTIME moved = AddDaysToDate(date, n);
            ASSERT_EQ(Text(moved), Text(FromYmd(year_month_day(d + days(n))))) << Text(date) << " + " << n;
            ASSERT_EQ(moved.wDayOfWeek, weekday(d + days(n)).c_encoding()) << Text(date) << " + " << n;
        }
        for (int n : {-25, -13, -12, -2, -1, 1, 2, 11, 12, 13, 25, 48}) {
            SYSTEMTIME moved = AddMonthsToDate(date, n);
            ASSERT_EQ(Text(moved), Text(ReferenceAddMonths(date, n))) << Text(date) << " + " << n << " months";
            ASSERT_EQ(moved.wDayOfWeek, weekday(sys_days(Ymd(moved))).c_encoding());
        }
    }
}

// Ages across birthdays, month ends and leap days: years against counted anniversaries, months
// and days against the calendar library's month moves and day counts.
TEST(DateFunctions, AgesAcrossBirthdays)
{
    int years = -1, months = -1, dayCount = -1;
    GetAgeAt(Date(2000, 5, 20), Date(2004, 8, 1), &years, &months, &dayCount);
    EXPECT_EQ(years, 4);
    EXPECT_EQ(months, 2);
    EXPECT_EQ(dayCount, 12);

    for (SYSTEMTIME birth : {Date(2000, 2, 29), Date(2000, 1, 31), Date(1999, 12, 31), Date(2000, 6, 15), Date(2000, 3, 31)}) {
        CAgeEntry person;
        person.birthDate = birth;
        for (sys_days d = sys_days(year{1999} / 12 / 1); d < sys_days(year{2005} / 4 / 1); d += days(1)) {
            SYSTEMTIME date = FromYmd(year_month_day(d));
            SCOPED_TRACE(Text(birth) + " at " + Text(date));
            ASSERT_EQ(person.GetAgeInYears(date), ReferenceAgeInYears(birth, date));
            ASSERT_EQ(person.DaysTo(date), ReferenceDaysBetween(birth, date));
            int m = 12 * (date.wYear - birth.wYear) + date.wMonth - birth.wMonth;
            if (date.wDay < birth.wDay && m > 0)
                --m;
            else if (date.wDay > birth.wDay && m < 0)
                ++m;
            ASSERT_EQ(person.MonthDifference(date), m);
            GetAgeAt(birth, date, &years, &months, &dayCount);
            ASSERT_EQ(years, ReferenceAgeInYears(birth, date));
            ASSERT_EQ(months, m % 12);
            ASSERT_EQ(dayCount, ReferenceDaysBetween(ReferenceAddMonths(birth, m), date));
            if (ReferenceDaysBetween(birth, date) >= 0) {
                // Whole months first: the days left are fewer than the month that follows.
                ASSERT_GE(dayCount, 0);
                ASSERT_LT(dayCount, 31);
            }
        }
    }
    // The same question answers from memory, another one is computed.
    GetAgeAt(Date(2000, 5, 20), Date(2004, 8, 1), &years, &months, &dayCount);
    EXPECT_EQ(years * 10000 + months * 100 + dayCount, 40212);
    GetAgeAt(Date(2000, 5, 20), Date(2004, 8, 2), &years, &months, &dayCount);
    EXPECT_EQ(years * 10000 + months * 100 + dayCount, 40213);
}

// Fields out of range are arithmetic, not indexes: nothing reads outside a table.
TEST(DateFunctions, OutOfRangeFieldsStayDefined)
{
    for (SYSTEMTIME odd : {Date(2000, 0, 1), Date(2000, 13, 40), Date(0, 1, 1), Date(65535, 12, 31), Date(2000, 65535, 65535)}) {
        SCOPED_TRACE(Text(odd));
        EXPECT_FALSE(IsValidDate(odd) && odd.wMonth > 12);
        DaysBetween(odd, Date(2000, 1, 1));
        AddMonthsToDate(odd, 7);
        AddMonthsToDate(odd, -7);
        AddDaysToDate(odd, 100000);
        CAgeEntry person;
        person.birthDate = odd;
        person.GetAgeInYears(Date(2004, 1, 1));
    }
    // Month 13 is January of the next year; a move past year 65535 leaves the date as it was.
    EXPECT_EQ(DaysBetween(Date(2000, 13, 1), Date(2001, 1, 1)), 0);
    EXPECT_EQ(Text(AddMonthsToDate(Date(65535, 12, 1), 1)), "65535-12-1");
    EXPECT_EQ(Text(AddDaysToDate(Date(0, 1, 1), -1)), "0-1-1");
}

namespace {

std::string U16(int v)
{
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

std::string DateBytes(int y, int m, int dow, int d, int hour = 0, int minute = 0, int second = 0, int ms = 0)
{
    return U16(y) + U16(m) + U16(dow) + U16(d) + U16(hour) + U16(minute) + U16(second) + U16(ms);
}

std::string Person(const std::string& name, const std::string& date)
{
    return U16(static_cast<int>(name.size() + 1)) + name + '\0' + date;
}

} // namespace

// Age.cfg byte for byte, and a list that survives a save and a load.
TEST(AgeList, SavesAndLoadsTheFile)
{
    CTempFolder dir;
    std::string path = dir.Path("Age.cfg");
    CAgeList list(path.c_str());
    EXPECT_EQ(list.Load(), 0); // missing: an empty list
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.Save(), 1);
    EXPECT_EQ(CTempFolder::Get(path), std::string(4, '\0'));

    const char* names[] = {"Anna", "", "\xE5\xB0\x8F\xE6\x98\x8E"};
    const SYSTEMTIME dates[] = {Date(2000, 5, 20, 7, 30), Date(1999, 12, 31), Date(2004, 2, 29)};
    for (int i = 0; i < 3; ++i) {
        auto person = std::make_unique<CAgeEntry>();
        std::strcpy(person->name, names[i]);
        person->birthDate = dates[i];
        person->birthDate.wDayOfWeek = static_cast<WORD>(i);
        list.entries.Put(person.release());
    }
    // A name that fills the whole field without a NUL is saved with 259 bytes.
    auto full = std::make_unique<CAgeEntry>();
    std::memset(full->name, 'x', sizeof full->name);
    list.entries.Put(full.release());
    ASSERT_EQ(list.Save(), 1);
    std::string expected = std::string("\x04\x00\x00\x00", 4) + Person("Anna", DateBytes(2000, 5, 0, 20, 7, 30)) +
                           Person("", DateBytes(1999, 12, 1, 31)) +
                           Person("\xE5\xB0\x8F\xE6\x98\x8E", DateBytes(2004, 2, 2, 29)) +
                           Person(std::string(259, 'x'), DateBytes(0, 0, 0, 0));
    EXPECT_EQ(CTempFolder::Get(path), expected);

    CAgeList loaded(path.c_str());
    ASSERT_EQ(loaded.Load(), 1);
    ASSERT_EQ(loaded.GetCount(), 4);
    EXPECT_STREQ(loaded.GetAt(2)->name, names[2]);
    EXPECT_EQ(std::strlen(loaded.GetAt(3)->name), 259u);
    EXPECT_EQ(loaded.GetBirthDate(0).wMinute, 30);
    EXPECT_EQ(loaded.GetBirthDate(4).wYear, 0);
    EXPECT_EQ(loaded.GetBirthDate(-1).wYear, 0);
    EXPECT_EQ(loaded.GetAt(4), nullptr);
    EXPECT_EQ(loaded.SaveToBytes(), expected);

    EXPECT_TRUE(loaded.IsBirthday(Date(2010, 5, 20)));
    EXPECT_TRUE(loaded.IsBirthday(Date(2000, 5, 20)));
    EXPECT_FALSE(loaded.IsBirthday(Date(1999, 5, 20))); // before the birth year
    EXPECT_FALSE(loaded.IsBirthday(Date(2010, 5, 21)));

    // A file that goes away leaves the list as it was.
    std::filesystem::remove(path);
    EXPECT_EQ(loaded.Load(), 0);
    EXPECT_EQ(loaded.GetCount(), 4);
}

// Damaged files empty the list; names never pass their field and are always terminated.
TEST(AgeList, DamagedFiles)
{
    const std::string anna = Person("Anna", DateBytes(2000, 5, 6, 20));
    struct SCase
    {
        const char* name;
        std::string bytes;
        int result;
        int count;
        std::optional<std::string> firstName;
    };
    const SCase cases[] = {
        {"no persons", std::string(4, '\0'), 1, 0, std::nullopt},
        {"one person", std::string("\x01\0\0\0", 4) + anna, 1, 1, "Anna"},
        {"trailing bytes", std::string("\x01\0\0\0", 4) + anna + "junk", 1, 1, "Anna"},
        {"count beyond the bytes", std::string("\x02\0\0\0", 4) + anna, 0, 0, std::nullopt},
        {"huge count", std::string("\xFF\xFF\xFF\xFF", 4) + anna, 0, 0, std::nullopt},
        {"short count", std::string("\x01\0", 2), 0, 0, std::nullopt},
        {"empty file", std::string(), 0, 0, std::nullopt},
        {"date cut short", std::string("\x01\0\0\0", 4) + anna.substr(0, anna.size() - 1), 0, 0, std::nullopt},
        {"name of 0xFFFF", std::string("\x01\0\0\0", 4) + U16(0xFFFF) + DateBytes(2000, 1, 0, 1), 1, 1, ""},
        {"name of length 0", std::string("\x01\0\0\0", 4) + U16(0) + DateBytes(2000, 1, 0, 1), 1, 1, ""},
        {"name beyond its field", std::string("\x01\0\0\0", 4) + U16(261) + std::string(261, 'n') + DateBytes(2000, 1, 0, 1), 0, 0, std::nullopt},
        {"name of 260 without NUL", std::string("\x01\0\0\0", 4) + U16(260) + std::string(260, 'n') + DateBytes(2000, 1, 0, 1), 1, 1,
         std::string(259, 'n')},
        {"name with a NUL inside", std::string("\x01\0\0\0", 4) + U16(6) + std::string("Ann\0xy", 6) + DateBytes(2000, 1, 0, 1), 1, 1, "Ann"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CAgeList list("unused");
        list.entries.Put(new CAgeEntry);
        EXPECT_EQ(list.LoadFromBytes(c.bytes), c.result);
        ASSERT_EQ(list.GetCount(), c.count);
        if (c.firstName) {
            EXPECT_EQ(list.GetAt(0)->name, *c.firstName);
            EXPECT_LT(std::strlen(list.GetAt(0)->name), sizeof list.GetAt(0)->name);
        }
    }
}

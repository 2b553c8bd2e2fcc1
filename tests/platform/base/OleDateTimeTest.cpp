#include "Platform/base/OleDateTime.h"
#include "Platform/base/Profile.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

namespace {

SYSTEMTIME Fields(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    SYSTEMTIME t{};
    t.wYear = static_cast<WORD>(y);
    t.wMonth = static_cast<WORD>(mo);
    t.wDay = static_cast<WORD>(d);
    t.wHour = static_cast<WORD>(h);
    t.wMinute = static_cast<WORD>(mi);
    t.wSecond = static_cast<WORD>(s);
    return t;
}

} // namespace

// Dates convert both ways to the values the automation layer uses (reference values computed as
// days since 1899-12-30 by an independent calendar), including days before 1899-12-30, whose
// fraction still runs forward from the day's start, and the ends of the range.
TEST(OleDateTime, KnownDatesBothWays)
{
    struct Case
    {
        const char* name;
        SYSTEMTIME fields;
        double date;
        int dayOfWeek;
    };
    const Case cases[] = {
        {"zero", Fields(1899, 12, 30), 0.0, 6},
        {"1900", Fields(1900, 1, 1), 2.0, 1},
        {"2000", Fields(2000, 1, 1), 36526.0, 6},
        {"leap day noon", Fields(2004, 2, 29, 12), 38046.5, 0},
        {"with seconds", Fields(2004, 3, 15, 10, 30, 45), 38061.0 + (10 * 3600 + 30 * 60 + 45) / 86400.0, 1},
        {"day before zero", Fields(1899, 12, 29, 6), -1.25, 5},
        {"first day", Fields(100, 1, 1), -657434.0, 5},
        {"last second", Fields(9999, 12, 31, 23, 59, 59), 2958465.0 + 86399 / 86400.0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DATE date = 12345;
        ASSERT_TRUE(SystemTimeToVariantTime(&c.fields, &date));
        EXPECT_NEAR(date, c.date, 1e-9);
        SYSTEMTIME back{};
        ASSERT_TRUE(VariantTimeToSystemTime(c.date, &back));
        EXPECT_EQ(back.wYear, c.fields.wYear);
        EXPECT_EQ(back.wMonth, c.fields.wMonth);
        EXPECT_EQ(back.wDay, c.fields.wDay);
        EXPECT_EQ(back.wHour, c.fields.wHour);
        EXPECT_EQ(back.wMinute, c.fields.wMinute);
        EXPECT_EQ(back.wSecond, c.fields.wSecond);
        EXPECT_EQ(back.wDayOfWeek, c.dayOfWeek);
    }
}

// Impossible fields are refused and leave the date alone: a day beyond its month is never rolled
// into the next month, and leap days exist only in leap years (every 4th, not every 100th, but
// every 400th).
TEST(OleDateTime, ImpossibleFieldsAreRefused)
{
    struct Case
    {
        const char* name;
        SYSTEMTIME fields;
        bool valid;
    };
    const Case cases[] = {
        {"February 31", Fields(2004, 2, 31), false},
        {"April 31", Fields(2004, 4, 31), false},
        {"leap day 2004", Fields(2004, 2, 29), true},
        {"leap day 2000", Fields(2000, 2, 29), true},
        {"no leap day 1900", Fields(1900, 2, 29), false},
        {"no leap day 2005", Fields(2005, 2, 29), false},
        {"day 0", Fields(2004, 1, 0), false},
        {"month 13", Fields(2004, 13, 1), false},
        {"month 0", Fields(2004, 0, 1), false},
        {"hour 24", Fields(2004, 1, 1, 24), false},
        {"minute 60", Fields(2004, 1, 1, 0, 60), false},
        {"second 60", Fields(2004, 1, 1, 0, 0, 60), false},
        {"year 99", Fields(99, 12, 31), false},
        {"year 10000", Fields(10000, 1, 1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DATE date = 7.0;
        EXPECT_EQ(SystemTimeToVariantTime(&c.fields, &date) != 0, c.valid);
        if (!c.valid) {
            EXPECT_EQ(date, 7.0);
        }
        const COleDateTime object(c.fields.wYear, c.fields.wMonth, c.fields.wDay, c.fields.wHour, c.fields.wMinute,
                                  c.fields.wSecond);
        EXPECT_EQ(object.GetStatus() == COleDateTime::valid, c.valid);
        if (!c.valid) {
            EXPECT_EQ(object.GetYear(), -1);
        }
    }
    // Fields beyond 16 bits do not wrap into range.
    EXPECT_EQ(COleDateTime(2004 + 65536, 1, 1, 0, 0, 0).GetStatus(), COleDateTime::invalid);
}

// Reading a date rounds to the nearest second, carrying into the next day; dates outside the
// years 100-9999 and non-numbers are refused.
TEST(OleDateTime, RoundingAndRange)
{
    SYSTEMTIME t{};
    ASSERT_TRUE(VariantTimeToSystemTime(36526.0 + 86399.6 / 86400.0, &t));
    EXPECT_EQ(t.wDay, 2);
    EXPECT_EQ(t.wHour, 0);
    EXPECT_EQ(t.wSecond, 0);
    ASSERT_TRUE(VariantTimeToSystemTime(-1.0 - 86399.7 / 86400.0, &t)); // 1899-12-29 23:59:59.7
    EXPECT_EQ(t.wYear, 1899);
    EXPECT_EQ(t.wDay, 30);
    EXPECT_EQ(t.wHour, 0);
    EXPECT_FALSE(VariantTimeToSystemTime(2958466.0, &t));
    EXPECT_FALSE(VariantTimeToSystemTime(-657435.0, &t));
    EXPECT_FALSE(VariantTimeToSystemTime(std::numeric_limits<double>::quiet_NaN(), &t));
}

// The system profile is "win.ini" of the per-user folder; a value missing there takes its default.
TEST(SystemProfile, ReadsWinIniOfTheUserFolder)
{
    CTempFolder home;
    CScopedEnv config("XDG_CONFIG_HOME", home.Path().c_str());
    EXPECT_EQ(GetProfileInt("windows", "oleinplaceborderwidth", 4), 4);
    std::filesystem::create_directories(home.Path() + "/Dravisk");
    home.Put("Dravisk/win.ini", "[windows]\noleinplaceborderwidth=10\n");
    EXPECT_EQ(GetProfileInt("Windows", "OleInPlaceBorderWidth", 4), 10);
}

#include "Platform/base/RuntimeFile.h"
#include "Platform/base/SystemTime.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace {

std::uint64_t Ticks(const FILETIME& t)
{
    return (std::uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime;
}

FILETIME FileTime(std::uint64_t ticks)
{
    return {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

} // namespace

// File times and fields convert both ways at the ends of the range and on known dates.
TEST(SystemTime, FileTimeAndFieldsRoundTrip)
{
    struct SCase
    {
        const char* name;
        std::uint64_t ticks;
        SYSTEMTIME fields; // year, month, weekday, day, hour, minute, second, ms
    };
    const SCase cases[] = {
        {"origin", 0, {1601, 1, 1, 1, 0, 0, 0, 0}},
        {"unix epoch", 116444736000000000ull, {1970, 1, 4, 1, 0, 0, 0, 0}},
        {"after February", 126278784000000000ull, {2001, 3, 4, 1, 0, 0, 0, 0}},
        {"leap day", 125962560000000000ull, {2000, 2, 2, 29, 0, 0, 0, 0}},
        {"2004-05-12 09:30:15.250", 127288278152500000ull, {2004, 5, 3, 12, 9, 30, 15, 250}},
        {"last moment", 0x7FFF35F4F06C7FFFull, {30827, 12, 5, 31, 23, 59, 59, 999}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        FILETIME time = FileTime(c.ticks);
        SYSTEMTIME fields{};
        ASSERT_TRUE(FileTimeToSystemTime(&time, &fields));
        EXPECT_EQ(fields.wYear, c.fields.wYear);
        EXPECT_EQ(fields.wMonth, c.fields.wMonth);
        EXPECT_EQ(fields.wDay, c.fields.wDay);
        EXPECT_EQ(fields.wDayOfWeek, c.fields.wDayOfWeek);
        EXPECT_EQ(fields.wHour, c.fields.wHour);
        EXPECT_EQ(fields.wMinute, c.fields.wMinute);
        EXPECT_EQ(fields.wSecond, c.fields.wSecond);
        EXPECT_EQ(fields.wMilliseconds, c.fields.wMilliseconds);
        FILETIME back{};
        ASSERT_TRUE(SystemTimeToFileTime(&fields, &back));
        // Sub-millisecond ticks are not in the fields.
        EXPECT_EQ(Ticks(back), c.ticks - c.ticks % 10000);
    }

    FILETIME beyond = FileTime(0x7FFF35F4F06C8000ull);
    SYSTEMTIME fields{};
    EXPECT_FALSE(FileTimeToSystemTime(&beyond, &fields));
    FILETIME out{};
    for (SYSTEMTIME bad : {SYSTEMTIME{2001, 2, 0, 29, 0, 0, 0, 0}, SYSTEMTIME{1600, 12, 0, 31, 0, 0, 0, 0},
                           SYSTEMTIME{2004, 13, 0, 1, 0, 0, 0, 0}, SYSTEMTIME{2004, 1, 0, 1, 24, 0, 0, 0},
                           SYSTEMTIME{2004, 1, 0, 1, 0, 0, 60, 0}, SYSTEMTIME{2004, 1, 0, 0, 0, 0, 0, 0}})
        EXPECT_FALSE(SystemTimeToFileTime(&bad, &out));
}

// The local shift is the zone's offset at that moment, daylight saving included.
TEST(SystemTime, LocalShiftFollowsTheZone)
{
    FILETIME winter{}, summer{};
    SYSTEMTIME w{2004, 1, 0, 15, 12, 0, 0, 0}, s{2004, 7, 0, 15, 12, 0, 0, 0};
    ASSERT_TRUE(SystemTimeToFileTime(&w, &winter));
    ASSERT_TRUE(SystemTimeToFileTime(&s, &summer));
    const std::uint64_t hour = 36000000000ull;
    {
        CScopedEnv tz("TZ", "CST-8");
        FILETIME local{};
        ASSERT_TRUE(FileTimeToLocalFileTime(&winter, &local));
        EXPECT_EQ(Ticks(local), Ticks(winter) + 8 * hour);
    }
    {
        CScopedEnv tz("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
        FILETIME local{};
        ASSERT_TRUE(FileTimeToLocalFileTime(&winter, &local));
        EXPECT_EQ(Ticks(local), Ticks(winter) + hour);
        ASSERT_TRUE(FileTimeToLocalFileTime(&summer, &local));
        EXPECT_EQ(Ticks(local), Ticks(summer) + 2 * hour);
    }
}

// An open file's times are those the file system holds; a closed handle has none.
TEST(SystemTime, FileTimesOfAnOpenFile)
{
    CTempFolder dir;
    std::string path = dir.Put("a.bin", "abc");
    struct timespec times[2] = {{1000000000, 0}, {1100000000, 500}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    int handle = RuntimeOpen(path.c_str(), kRtReadOnly, 0);
    ASSERT_GT(handle, 0);
    FILETIME creation{}, access{}, write{};
    ASSERT_TRUE(GetFileTime(handle, &creation, &access, &write));
    const std::uint64_t to1970 = 116444736000000000ull;
    EXPECT_EQ(Ticks(access), to1970 + 1000000000ull * 10000000);
    EXPECT_EQ(Ticks(write), to1970 + 1100000000ull * 10000000 + 5);
    // The file was made just now and modified "in 2004": creation is not later than now.
    EXPECT_GT(Ticks(creation), 0u);
    EXPECT_LE(Ticks(creation), to1970 + static_cast<std::uint64_t>(std::time(nullptr) + 1) * 10000000);
    RuntimeClose(handle);
    EXPECT_FALSE(GetFileTime(handle, &creation, nullptr, nullptr));
}

// The current time: the UTC file time is the system clock's, and the local fields are those of the
// local time zone at that moment.
TEST(SystemTime, CurrentTime)
{
    CScopedEnv zone("TZ", "UTC-3");
    const std::uint64_t to1970 = 116444736000000000ull;
    // The precise clock, as the functions read it: time() may read a coarse clock that lags it
    // across a second's boundary.
    const auto now = [] { return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()); };
    std::time_t before = now();
    FILETIME utc;
    GetSystemTimeAsFileTime(&utc);
    SYSTEMTIME local;
    GetLocalTime(&local);
    std::time_t after = now();
    EXPECT_GE(Ticks(utc), to1970 + static_cast<std::uint64_t>(before) * 10000000);
    EXPECT_LE(Ticks(utc), to1970 + static_cast<std::uint64_t>(after + 1) * 10000000);
    // The local fields lie between the two readings of the clock, three hours ahead.
    FILETIME localTime;
    ASSERT_TRUE(SystemTimeToFileTime(&local, &localTime));
    std::int64_t localSeconds = static_cast<std::int64_t>((Ticks(localTime) - to1970) / 10000000);
    EXPECT_GE(localSeconds, before + 3 * 3600);
    EXPECT_LE(localSeconds, after + 3 * 3600);
}

// The locale's language maps to the system's identifiers; only the language and region count.
TEST(SystemTime, DefaultLanguageFromTheLocale)
{
    CScopedEnv all("LC_ALL", nullptr);
    CScopedEnv messages("LC_MESSAGES", nullptr);
    struct SCase
    {
        const char* lang;
        LANGID id;
    };
    const SCase cases[] = {
        {"zh_CN.UTF-8", 0x0804}, {"zh_TW.UTF-8", 0x0404}, {"zh", 0x0804}, {"en_GB.UTF-8", 0x0409},
        {"de_DE@euro", 0x0407}, {"pt_BR", 0x0416}, {"pt_PT", 0x0816}, {"C", 0x0409}, {"", 0x0409},
        {"xx_YY", 0x0409},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.lang);
        CScopedEnv lang("LANG", c.lang);
        EXPECT_EQ(GetSystemDefaultLangID(), c.id);
    }
    CScopedEnv lang("LANG", "en_US.UTF-8");
    CScopedEnv chinese("LC_ALL", "zh_CN.UTF-8");
    EXPECT_EQ(GetSystemDefaultLangID() & 0xFF, 4);
}

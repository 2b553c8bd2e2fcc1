/*
 * Does date arithmetic by turning dates into a running day number and back. DayNumber is the
 * shared base: DaysBetween subtracts two of them, AddDaysToDate searches for the year and month
 * that hold the target number, and AddMonthsToDate counts in months and needs the day number only
 * for the day of the week.
 */
#include "Main/library/metadata/DateFunctions.h"

#include <cstdint>

namespace {

// Days before the first of each month in a common year.
constexpr int kDaysBeforeMonth[13] = {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

std::int64_t FloorDiv(std::int64_t a, std::int64_t b)
{
    // Division in C++ rounds toward zero, so a negative inexact quotient is lowered by one: -1 /
    // 12 gives -1, not 0.
    std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Leap days in the years 1 .. y (negative for y below 0).
std::int64_t LeapDaysThrough(std::int64_t y)
{
    return FloorDiv(y, 4) - FloorDiv(y, 100) + FloorDiv(y, 400);
}

// Days from 1 January of year 1 to the first of January of `year`.
std::int64_t DaysBeforeYear(std::int64_t year)
{
    return 365 * (year - 1) + LeapDaysThrough(year - 1);
}

// The day's number counted from 1 January of year 1 (day 0), months normalised into years first.
std::int64_t DayNumber(std::int64_t year, std::int64_t month, std::int64_t day)
{
    // Month 0 of 2024 gives index 24287, which splits into year 2023 and month 12, so the table
    // index below stays within 1 to 12.
    std::int64_t monthIndex = year * 12 + (month - 1);
    year = FloorDiv(monthIndex, 12);
    month = monthIndex - year * 12 + 1;
    std::int64_t before = kDaysBeforeMonth[month] + (month > 2 && IsLeapYear(static_cast<int>(year)) ? 1 : 0);
    return DaysBeforeYear(year) + before + day - 1;
}

std::int64_t DayNumber(const SYSTEMTIME& date)
{
    return DayNumber(date.wYear, date.wMonth, date.wDay);
}

// 1 January of year 1 was a Monday.
WORD DayOfWeek(std::int64_t dayNumber)
{
    // SYSTEMTIME counts from Sunday as 0, so day 0, a Monday, must give 1; the added 7 keeps
    // negative day numbers in range.
    return static_cast<WORD>((dayNumber % 7 + 7 + 1) % 7);
}

} // namespace

int IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month)
{
    static const int kLength[13] = {31, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 31;
    return month == 2 && IsLeapYear(year) ? 29 : kLength[month];
}

int IsValidDate(const SYSTEMTIME& date)
{
    return date.wMonth >= 1 && date.wMonth <= 12 && date.wDay >= 1 && date.wDay <= DaysInMonth(date.wYear, date.wMonth);
}

int DaysBetween(const SYSTEMTIME& from, const SYSTEMTIME& to)
{
    return static_cast<int>(DayNumber(to) - DayNumber(from));
}

SYSTEMTIME AddMonthsToDate(const SYSTEMTIME& date, int months)
{
    std::int64_t monthIndex = std::int64_t{date.wYear} * 12 + (date.wMonth - 1) + months;
    std::int64_t year = FloorDiv(monthIndex, 12);
    int month = static_cast<int>(monthIndex - year * 12 + 1);
    // Tested before the year is narrowed to a WORD, where it would wrap.
    if (year < 0 || year > 0xFFFF)
        return date;
    int day = date.wDay;
    int length = DaysInMonth(static_cast<int>(year), month);
    // With months equal to 0 neither branch applies, and a day past the month's end stays as
    // given.
    if (day > length && months > 0) {
        day = 1;
        if (++month > 12) {
            month = 1;
            if (++year > 0xFFFF)
                return date;
        }
    } else if (day > length && months < 0) {
        day = length;
    }
    SYSTEMTIME moved = date;
    moved.wYear = static_cast<WORD>(year);
    moved.wMonth = static_cast<WORD>(month);
    moved.wDay = static_cast<WORD>(day);
    moved.wDayOfWeek = DayOfWeek(DayNumber(moved));
    return moved;
}

SYSTEMTIME AddDaysToDate(const SYSTEMTIME& date, int days)
{
    std::int64_t target = DayNumber(date) + days;
    // The year from the mean Gregorian year, then corrected by whole years.
    std::int64_t year = FloorDiv(target * 400, 146097) + 1;
    while (DaysBeforeYear(year) > target)
        --year;
    while (DaysBeforeYear(year + 1) <= target)
        ++year;
    if (year < 0 || year > 0xFFFF)
        return date;
    int dayOfYear = static_cast<int>(target - DaysBeforeYear(year));
    int month = 1;
    // Day 59 of a common year reaches March's offset of 59 but not April's 90, giving March 1.
    while (month < 12 && dayOfYear >= DayNumber(year, month + 1, 1) - DaysBeforeYear(year))
        ++month;
    SYSTEMTIME moved = date;
    moved.wYear = static_cast<WORD>(year);
    moved.wMonth = static_cast<WORD>(month);
    moved.wDay = static_cast<WORD>(dayOfYear - (DayNumber(year, month, 1) - DaysBeforeYear(year)) + 1);
    moved.wDayOfWeek = DayOfWeek(target);
    return moved;
}

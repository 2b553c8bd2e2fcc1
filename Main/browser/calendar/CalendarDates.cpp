/*
 * Does date arithmetic in plain integers: WeekdayOfDate finds the weekday of 1 January and adds
 * the offset from DayOfYear.
 */
#include "Main/browser/calendar/CalendarDates.h"

#include "Main/core/resources/AppResources.h"

#include "Platform/base/SystemTime.h"

namespace {

constexpr int kMonthLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

} // namespace

int DayOfYear(int year, int month, int day)
{
    int days = day - 1;
    for (int m = 1; m < month && m <= 12; ++m)
        days += kMonthLengths[m - 1];
    // The table holds 28 days for February, so dates from March on gain the leap day: 1 March 2024
    // is 31 + 28 + 1 = 60.
    if (IsLeapYear(year) && month > 2)
        ++days;
    return days;
}

int WeekdayOfDate(int year, int month, int day)
{
    // Counted from Saturday 1 January 2000.
    const int yearDay = DayOfYear(year, month, day);
    if (year <= 2000) {
        const int n = 2000 - year;
        const int x = (n / 4 + n / 400 + n - n / 100) % 7;
        return ((6 - x + yearDay) % 7 + 7) % 7;
    }
    const int e = year - 2001;
    // The extra 1 is the leap day of 2000: for 2001 x is 2, which gives 1, a Monday.
    const int x = (e / 4 - e / 100 + e / 400 + (year - 2000) + 1) % 7;
    return ((x + 6) % 7 + yearDay) % 7;
}

SCalendarGrid GridSize(int yearMode) { return yearMode ? SCalendarGrid{4, 3} : SCalendarGrid{7, 6}; }

bool UsesChineseDateOrder()
{
    constexpr int kChineseModule = 1;
    constexpr int kChinesePrimaryLanguage = 4;
    return AppResources().GetLanguageNumber() == kChineseModule ||
           (GetSystemDefaultLangID() & 0xFF) == kChinesePrimaryLanguage;
}

#pragma once

// Date arithmetic of the calendar view on 16-bit years, months (1-12) and days (1-31), in the
// proleptic Gregorian calendar: the day of the year, weekdays and the grid of a calendar block
// (leap years and month lengths are the library's, DateFunctions.h). Pure functions.

#include "Main/library/metadata/DateFunctions.h"

struct SCalendarGrid
{
    int columns;
    int rows;
};

// Counted from 0 for 1 January.
int DayOfYear(int year, int month, int day);
// 0 Sunday to 6 Saturday.
int WeekdayOfDate(int year, int month, int day);
// Dates read year first, then month (with the language module's Chinese texts): the second
// language module, or a Chinese locale (LANG=zh_*).
bool UsesChineseDateOrder();
// Year mode (1): 4 columns and 3 rows of months; month mode (0): 7 columns and 6 rows of days.
SCalendarGrid GridSize(int yearMode);

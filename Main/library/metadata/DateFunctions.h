#pragma once

// Gregorian date arithmetic on SYSTEMTIME dates; times of day are ignored unless said otherwise.
// Fields out of range (month 0 or 13, day 40) are normalised arithmetically, never used as an
// index: the functions are defined for any 16-bit field values. Re-entrant.

#include "Platform/base/WinTypes.h"

// Divisible by 4 and not by 100, or divisible by 400.
int IsLeapYear(int year);
// 28 to 31; 31 for a month outside 1-12.
int DaysInMonth(int year, int month);
// Month 1-12 and day 1 to the month's length (the year and time are not tested).
int IsValidDate(const SYSTEMTIME& date);
// Days from one date to the other, negative when `to` is earlier.
int DaysBetween(const SYSTEMTIME& from, const SYSTEMTIME& to);

// The date moved by n months, years carried. Landing beyond the end of the target month gives the
// first day of the following month when moving forward (January 31 + 1 month = March 1) and the
// month's last day when moving backward. The time of day is kept and the day of week set. A date
// that would leave the years 0-65535 is answered unchanged.
SYSTEMTIME AddMonthsToDate(const SYSTEMTIME& date, int months);
// The date moved by n days across month and year ends; time of day kept, day of week set. A date
// that would leave the years 0-65535 is answered unchanged.
SYSTEMTIME AddDaysToDate(const SYSTEMTIME& date, int days);

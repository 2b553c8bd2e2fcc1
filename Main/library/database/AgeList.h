#pragma once

// The people of the media library with their birth dates, kept in "Age.cfg" in the data folder,
// and the age arithmetic that names a media's age. A list is used by one thread at a time.
//
// Age.cfg, little-endian: u32 number of persons, then per person u16 L = name length + 1 (0 for
// no name), L bytes of the name with its NUL, and the 16-byte SYSTEMTIME of the birth date (year,
// month, day of week, day, hour, minute, second, milliseconds, each u16).

#include "Main/core/util/PointerArray.h"

#include "Platform/base/WinTypes.h"

#include <string>
#include <string_view>

class CAgeEntry
{
public:
    CAgeEntry() { Clear(); }

    // Empty name, zero date.
    void Clear();
    // Whole years from the birth date to the date: 0 unless the date is later; one less while the
    // date's month and day come before the birthday's.
    int GetAgeInYears(const SYSTEMTIME& date) const;
    // Days from the birth date to the date, negative when the date is earlier.
    int DaysTo(const SYSTEMTIME& date) const;
    // 12 x years + months from the birth date to the date, less one (towards 0) while the date's
    // day has not reached the birth day.
    int MonthDifference(const SYSTEMTIME& date) const;
    // The birth date moved by n months or days (DateFunctions.h).
    SYSTEMTIME AddMonths(int n) const;
    SYSTEMTIME AddDays(int n) const;

    // Always NUL-terminated; at most 259 bytes of UTF-8.
    char name[260];
    SYSTEMTIME birthDate;
};

// Years, months (0-11) and days from a birth date to a date, as the age of a media reads. The last
// arguments and results are remembered per thread, so repeating a call answers from memory.
void GetAgeAt(const SYSTEMTIME& birth, const SYSTEMTIME& date, int* years, int* months, int* days);

class CAgeList
{
public:
    // Takes the file path; Load reads it.
    explicit CAgeList(const char* path);
    virtual ~CAgeList();
    CAgeList(const CAgeList&) = delete;
    CAgeList& operator=(const CAgeList&) = delete;

    // Replaces the list by the file's people: 1 when read, 0 when the file is missing (the list is
    // left as it was) or damaged (the list is emptied).
    int Load();
    // The same from the file's bytes.
    int LoadFromBytes(std::string_view bytes);
    // Writes every person in list order through a temporary file that replaces the old one: 1, or
    // 0 when the file cannot be written (the old one is then untouched).
    int Save();
    // The file's bytes for the people of the list.
    std::string SaveToBytes() const;

    // The person at the index, or null.
    CAgeEntry* GetAt(int index) const;
    // Zero for an index out of range.
    SYSTEMTIME GetBirthDate(int index) const;
    // Whether some person's birthday falls on the date's month and day in a year not after it.
    int IsBirthday(const SYSTEMTIME& date) const;
    int GetCount() const { return entries.liveCount; }

    // Owning; the dialogs that edit the list use it directly.
    CPointerArray<CAgeEntry> entries;
    std::string path;
};

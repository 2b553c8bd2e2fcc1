// Date grouping of the media tree: the date range a media date falls into by day, by month or by
// the age of a person, and the regrouping of a node into date nodes.

#include "Main/library/tree/MediaTree.h"

#include "Main/library/database/AgeList.h"
#include "Main/library/database/MediaFileInfo.h"
#include "Main/library/database/MediaTable.h"
#include "Main/library/database/PropertyFields.h"
#include "Main/library/metadata/DateFunctions.h"

#include "Platform/base/SystemTime.h"

#include <limits>

namespace {

std::uint64_t Ticks(const FILETIME& time)
{
    return NodeBound::FromFileTime(time).Value();
}

FILETIME FileTimeOf(std::uint64_t ticks)
{
    NodeBound bound = NodeBound::FromValue(ticks);
    return FILETIME{bound.low, bound.high};
}

// The date at the given time of day; a date the calendar cannot express gives the fallback.
std::uint64_t AtTime(SYSTEMTIME date, int hour, int minute, int second, int millisecond, std::uint64_t fallback)
{
    date.wHour = static_cast<WORD>(hour);
    date.wMinute = static_cast<WORD>(minute);
    date.wSecond = static_cast<WORD>(second);
    date.wMilliseconds = static_cast<WORD>(millisecond);
    FILETIME time;
    return SystemTimeToFileTime(&date, &time) ? Ticks(time) : fallback;
}

constexpr std::uint64_t kEarliest = 0;
constexpr std::uint64_t kLatest = std::numeric_limits<std::uint64_t>::max();

std::uint64_t DayStart(const SYSTEMTIME& date)
{
    return AtTime(date, 0, 0, 0, 0, kEarliest);
}

std::uint64_t DayEnd(const SYSTEMTIME& date)
{
    return AtTime(date, 23, 59, 59, 999, kLatest);
}

// The start of the date less one 100-nanosecond tick: the end of the range before it.
std::uint64_t JustBefore(const SYSTEMTIME& date)
{
    std::uint64_t start = AtTime(date, 0, 0, 0, 0, kLatest);
    return start == kLatest || start == 0 ? start : start - 1;
}

} // namespace

std::uint64_t CMediaTree::GetMediaDate(int media, int field) const
{
    const CMediaFileInfo* info = m_table ? m_table->GetFileInfo(media) : nullptr;
    if (!info)
        return 0;
    switch (field) {
    case kPropertyCreated:
        return Ticks(info->creationTime);
    case kPropertyModified:
        return Ticks(info->modificationTime);
    case kPropertyTaken:
        return Ticks(info->dateTaken);
    default:
        return 0;
    }
}

void CMediaTree::MakeDateRange(CMediaTreeNode* node, const FILETIME& date) const
{
    if (!node)
        return;
    SYSTEMTIME day;
    if (!FileTimeToSystemTime(&date, &day)) {
        node->lower = node->upper = NodeBound::FromFileTime(date);
        return;
    }
    std::uint64_t lower = DayStart(day);
    std::uint64_t upper = DayEnd(day);
    // Age grouping without a person groups by day: every date node still needs its bounds.
    if (m_dateGrouping == eByMonth) {
        SYSTEMTIME first = day, last = day;
        first.wDay = 1;
        last.wDay = static_cast<WORD>(DaysInMonth(day.wYear, day.wMonth));
        lower = DayStart(first);
        upper = DayEnd(last);
    } else if (m_dateGrouping == eByAge && m_agePerson) {
        const CAgeEntry& person = *m_agePerson;
        const SYSTEMTIME& birth = person.birthDate;
        int m = person.MonthDifference(day);
        bool birthday = day.wMonth == birth.wMonth && day.wDay == birth.wDay;
        if (m < 0) {
            lower = kEarliest;
            upper = DayEnd(person.AddMonths(-1));
        } else if (m == 0) {
            // The first month of life: one node per day.
        } else if (m <= 11) {
            lower = DayStart(person.AddMonths(m));
            upper = JustBefore(person.AddMonths(m + 1));
        } else if (birthday) {
            // From the first birthday on, a birthday has a node of its own.
        } else if (m <= 35) {
            // Half years in the second and third year of life.
            int k = m / 6 * 6;
            SYSTEMTIME start = person.AddMonths(k);
            lower = DayStart(m / 6 % 2 == 0 ? AddDaysToDate(start, 1) : start);
            upper = JustBefore(person.AddMonths(k + 6));
        } else {
            int k = m / 12 * 12;
            lower = DayStart(AddDaysToDate(person.AddMonths(k), 1));
            upper = JustBefore(person.AddMonths(k + 12));
        }
    }
    node->lower = NodeBound::FromValue(lower);
    node->upper = NodeBound::FromValue(upper);
}

void CMediaTree::GroupByDate(int index, int field)
{
    // Newest first; equal dates keep their chain order (MediaTreeGrouping.cpp).
    if (IsDateField(field))
        GroupByRanges(index, field);
}

int CMediaTree::IsBirthdayNode(const CMediaTreeNode* node) const
{
    if (!node || node->field != kPropertyTaken || m_dateGrouping != eByAge || !m_agePerson || !node->lower)
        return 0;
    FILETIME lower = FileTimeOf(node->lower->Value());
    SYSTEMTIME day;
    if (!FileTimeToSystemTime(&lower, &day))
        return 0;
    const SYSTEMTIME& birth = m_agePerson->birthDate;
    return day.wMonth == birth.wMonth && day.wDay == birth.wDay && day.wYear >= birth.wYear ? 1 : 0;
}

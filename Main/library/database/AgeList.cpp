#include "Main/library/database/AgeList.h"

#include "Main/core/io/FileFunctions.h"
#include "Main/library/metadata/DateFunctions.h"

#include "Platform/base/FileSystem.h"

#include <cstring>

namespace {

constexpr int kListCapacity = 1000;
constexpr std::size_t kNameField = 260;
constexpr std::size_t kDateSize = 16;
// The smallest person record: an empty name's u16 and the date.
constexpr std::size_t kSmallestRecord = 2 + kDateSize;
// Far beyond any list of people; a larger file is not an age list.
constexpr std::uint64_t kMaxFileSize = 64u << 20;

struct SReader
{
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;

    bool Has(std::size_t n) const { return n <= size - pos; }
    std::uint16_t U16()
    {
        std::uint16_t v = static_cast<std::uint16_t>(data[pos] | data[pos + 1] << 8);
        pos += 2;
        return v;
    }
};

void PutU16(std::string& out, std::uint16_t v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

void PutU32(std::string& out, std::uint32_t v)
{
    PutU16(out, static_cast<std::uint16_t>(v));
    PutU16(out, static_cast<std::uint16_t>(v >> 16));
}

struct SAgeMemo
{
    bool valid = false;
    WORD birth[3];
    WORD date[3];
    int years, months, days;
};

thread_local SAgeMemo t_ageMemo;

} // namespace

void CAgeEntry::Clear()
{
    std::memset(name, 0, sizeof name);
    birthDate = SYSTEMTIME{};
}

int CAgeEntry::DaysTo(const SYSTEMTIME& date) const
{
    return DaysBetween(birthDate, date);
}

int CAgeEntry::GetAgeInYears(const SYSTEMTIME& date) const
{
    if (DaysBetween(birthDate, date) <= 0)
        return 0;
    int years = date.wYear - birthDate.wYear;
    if (date.wMonth < birthDate.wMonth || (date.wMonth == birthDate.wMonth && date.wDay < birthDate.wDay))
        --years;
    return years;
}

int CAgeEntry::MonthDifference(const SYSTEMTIME& date) const
{
    int months = 12 * (date.wYear - birthDate.wYear) + (date.wMonth - birthDate.wMonth);
    if (date.wDay < birthDate.wDay && months > 0)
        --months;
    else if (date.wDay > birthDate.wDay && months < 0)
        ++months;
    return months;
}

SYSTEMTIME CAgeEntry::AddMonths(int n) const
{
    return AddMonthsToDate(birthDate, n);
}

SYSTEMTIME CAgeEntry::AddDays(int n) const
{
    return AddDaysToDate(birthDate, n);
}

void GetAgeAt(const SYSTEMTIME& birth, const SYSTEMTIME& date, int* years, int* months, int* days)
{
    SAgeMemo& memo = t_ageMemo;
    const WORD b[3] = {birth.wYear, birth.wMonth, birth.wDay};
    const WORD d[3] = {date.wYear, date.wMonth, date.wDay};
    if (!memo.valid || std::memcmp(memo.birth, b, sizeof b) != 0 || std::memcmp(memo.date, d, sizeof d) != 0) {
        CAgeEntry person;
        person.birthDate = birth;
        int m = person.MonthDifference(date);
        memo.years = person.GetAgeInYears(date);
        // The remainder keeps the sign of m: a date before the birth gives negative months.
        memo.months = m % 12;
        memo.days = DaysBetween(person.AddMonths(m), date);
        std::memcpy(memo.birth, b, sizeof b);
        std::memcpy(memo.date, d, sizeof d);
        memo.valid = true;
    }
    if (years)
        *years = memo.years;
    if (months)
        *months = memo.months;
    if (days)
        *days = memo.days;
}

CAgeList::CAgeList(const char* filePath) : entries(kListCapacity, true), path(filePath ? filePath : "")
{
}

CAgeList::~CAgeList() = default;

int CAgeList::Load()
{
    std::string bytes;
    if (!PathExists(path.c_str()))
        return 0;
    if (!ReadWholeFile(path.c_str(), bytes, kMaxFileSize)) {
        entries.Clear();
        return 0;
    }
    return LoadFromBytes(bytes);
}

int CAgeList::LoadFromBytes(std::string_view bytes)
{
    entries.Clear();
    SReader in{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
    if (!in.Has(4))
        return 0;
    std::uint32_t count = in.U16();
    count |= static_cast<std::uint32_t>(in.U16()) << 16;
    // Every person takes at least 18 bytes, so the count cannot promise more than the file holds.
    if (count > (bytes.size() - 4) / kSmallestRecord)
        return 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        auto person = std::make_unique<CAgeEntry>();
        if (!in.Has(2))
            break;
        std::size_t length = in.U16();
        if (length == 0xFFFF)
            length = 0;
        // A name longer than the field is damage, not a name.
        if (length > kNameField || !in.Has(length + kDateSize)) {
            entries.Clear();
            return 0;
        }
        const char* text = reinterpret_cast<const char*>(in.data + in.pos);
        std::size_t n = length ? strnlen(text, length) : 0;
        if (n >= kNameField)
            n = kNameField - 1;
        std::memcpy(person->name, text, n);
        person->name[n] = '\0';
        in.pos += length;
        WORD* fields[8] = {&person->birthDate.wYear, &person->birthDate.wMonth, &person->birthDate.wDayOfWeek,
                           &person->birthDate.wDay, &person->birthDate.wHour, &person->birthDate.wMinute,
                           &person->birthDate.wSecond, &person->birthDate.wMilliseconds};
        for (WORD* field : fields)
            *field = in.U16();
        if (entries.Put(person.get()) < 0) {
            entries.Clear();
            return 0;
        }
        person.release();
    }
    if (static_cast<std::uint32_t>(entries.liveCount) != count) {
        entries.Clear();
        return 0;
    }
    return 1;
}

std::string CAgeList::SaveToBytes() const
{
    std::string out(4, '\0');
    std::uint32_t written = 0;
    for (int i = 0; i < entries.usedCount; ++i) {
        const CAgeEntry* person = entries.At(i);
        if (!person)
            continue;
        std::size_t n = strnlen(person->name, kNameField - 1);
        PutU16(out, static_cast<std::uint16_t>(n + 1));
        out.append(person->name, n);
        out += '\0';
        const SYSTEMTIME& t = person->birthDate;
        for (WORD field : {t.wYear, t.wMonth, t.wDayOfWeek, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds})
            PutU16(out, field);
        ++written;
    }
    std::string count;
    PutU32(count, written);
    out.replace(0, 4, count);
    return out;
}

int CAgeList::Save()
{
    ClearReadOnly(path.c_str());
    return WriteFileAtomically(path.c_str(), SaveToBytes()) ? 1 : 0;
}

CAgeEntry* CAgeList::GetAt(int index) const
{
    return entries.At(index);
}

SYSTEMTIME CAgeList::GetBirthDate(int index) const
{
    const CAgeEntry* person = entries.At(index);
    return person ? person->birthDate : SYSTEMTIME{};
}

int CAgeList::IsBirthday(const SYSTEMTIME& date) const
{
    for (int i = 0; i < entries.usedCount; ++i) {
        const CAgeEntry* person = entries.At(i);
        if (person && person->birthDate.wMonth == date.wMonth && person->birthDate.wDay == date.wDay &&
            person->birthDate.wYear <= date.wYear)
            return 1;
    }
    return 0;
}

/*
 * Turns each media into an object with a ready sort key and sorts those objects only when the
 * result is asked for. The factory picks the class for a key; its constructor reads the record and
 * keeps the value, so comparing never goes back to the table and later changes to a record do not
 * move its media. Less settles missing records first and passes only pairs that both have one to
 * the virtual KeyLess. The set appends, tracks whether the order still holds, and sorts in Ordered
 * when it does not.
 */
#include "Main/library/manager/MediaComparator.h"

#include "Main/core/io/PathFunctions.h"
#include "Main/library/database/MediaRecord.h"
#include "Main/library/database/MediaTable.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/library/manager/SortKeys.h"

#include <algorithm>
#include <string_view>

using sort_keys::LoweredAscii;
using sort_keys::Ticks;

namespace {

const CMediaFileInfo* InfoOf(const CMediaTable* table, MediaId id)
{
    const CMediaRecord* record = table ? table->GetRecord(id) : nullptr;
    return record ? &record->info : nullptr;
}

} // namespace

CMediaComparator::CMediaComparator(const CMediaTable* table, MediaId id)
    : m_id(id), m_table(table), m_hasRecord(InfoOf(table, id) != nullptr)
{
}

CMediaComparator::~CMediaComparator() = default;

bool CMediaComparator::Less(const CMediaComparator& other) const
{
    // Media without a record cannot be compared by their key: they go last, by id, which keeps
    // the order strict and weak whatever the list holds.
    if (m_hasRecord != other.m_hasRecord)
        return m_hasRecord;
    if (!m_hasRecord)
        return m_id < other.m_id;
    return KeyLess(other);
}

bool CMediaComparator::KeyLess(const CMediaComparator& other) const
{
    return m_id < other.m_id;
}

CCompareByNumber::CCompareByNumber(const CMediaTable* table, MediaId id, std::uint64_t key)
    : CMediaComparator(table, id), m_key(key)
{
}

bool CCompareByNumber::KeyLess(const CMediaComparator& other) const
{
    // The cast is unchecked: both sides must come from the same key, so one set must not mix keys.
    return m_key < static_cast<const CCompareByNumber&>(other).m_key;
}

CCompareByName::CCompareByName(const CMediaTable* table, MediaId id) : CMediaComparator(table, id)
{
    // Without a record the name stays empty, which does not matter because Less decides such pairs
    // before KeyLess.
    if (const CMediaFileInfo* info = InfoOf(table, id))
        m_lowered = LoweredAscii(FindFileName(info->path.c_str()));
}

bool CCompareByName::KeyLess(const CMediaComparator& other) const
{
    return m_lowered < static_cast<const CCompareByName&>(other).m_lowered;
}

namespace {

template <class Read>
std::uint64_t KeyOf(const CMediaTable* table, MediaId id, Read read)
{
    const CMediaFileInfo* info = InfoOf(table, id);
    // The 0 for a missing record is only a filler and is not compared with real keys.
    return info ? read(*info) : 0;
}

} // namespace

CCompareByDateTaken::CCompareByDateTaken(const CMediaTable* table, MediaId id)
    : CCompareByNumber(table, id, KeyOf(table, id, [](const CMediaFileInfo& f) { return Ticks(f.dateTaken); }))
{
}

CCompareBySize::CCompareBySize(const CMediaTable* table, MediaId id)
    : CCompareByNumber(table, id, KeyOf(table, id, [](const CMediaFileInfo& f) {
          // A negative size counts as 0; cast directly, -1 would become the largest 64-bit value
          // and sort last among the records.
          return static_cast<std::uint64_t>(std::max<std::int64_t>(f.size, 0));
      }))
{
}

CCompareByCreated::CCompareByCreated(const CMediaTable* table, MediaId id)
    : CCompareByNumber(table, id, KeyOf(table, id, [](const CMediaFileInfo& f) { return Ticks(f.creationTime); }))
{
}

CCompareByModified::CCompareByModified(const CMediaTable* table, MediaId id)
    : CCompareByNumber(table, id, KeyOf(table, id, [](const CMediaFileInfo& f) { return Ticks(f.modificationTime); }))
{
}

CCompareByDimensions::CCompareByDimensions(const CMediaTable* table, MediaId id)
    : CCompareByNumber(table, id, KeyOf(table, id, [](const CMediaFileInfo& f) {
          // The width fills the high 32 bits, so height decides only between equal widths:
          // 1920x1080 comes before 1920x1200, and both before 2000x10.
          return std::uint64_t{f.width} << 32 | f.height;
      }))
{
}

CCompareByFieldText::CCompareByFieldText(const CMediaTable* table, MediaId id, CMediaLibrary* library, int field)
    : CMediaComparator(table, id)
{
    std::string text;
    // A failed lookup and an empty text are treated alike, as no text.
    if (HasRecord() && library && library->GetFieldText(id, field, 0, text) && !text.empty()) {
        m_hasText = true;
        m_lowered = LoweredAscii(text);
    }
}

bool CCompareByFieldText::KeyLess(const CMediaComparator& other) const
{
    const auto& o = static_cast<const CCompareByFieldText&>(other);
    if (m_hasText != o.m_hasText)
        return m_hasText;
    // Two media without text are less in neither direction, so they count as equal and keep the
    // order they were added in.
    return m_hasText && m_lowered < o.m_lowered;
}

std::unique_ptr<CMediaComparator> MakeMediaComparator(int key, const CMediaTable* table, MediaId id,
                                                      CMediaLibrary* library, int field)
{
    switch (key) {
    case CMediaLibrary::eSortByName: return std::make_unique<CCompareByName>(table, id);
    case CMediaLibrary::eSortByDateTaken: return std::make_unique<CCompareByDateTaken>(table, id);
    case CMediaLibrary::eSortBySize: return std::make_unique<CCompareBySize>(table, id);
    case CMediaLibrary::eSortByCreated: return std::make_unique<CCompareByCreated>(table, id);
    case CMediaLibrary::eSortByModified: return std::make_unique<CCompareByModified>(table, id);
    case CMediaLibrary::eSortByFieldText: return std::make_unique<CCompareByFieldText>(table, id, library, field);
    case CMediaLibrary::eSortByDimensions: return std::make_unique<CCompareByDimensions>(table, id);
    default: return nullptr;
    }
}

void CMediaComparatorSet::Insert(std::unique_ptr<CMediaComparator> comparator)
{
    // The factory's null for an unknown key can be passed straight in; it is dropped and the count
    // does not grow.
    if (!comparator)
        return;
    // Comparing with the last element is enough while the earlier ones are in order. Keys 1, 3, 3
    // keep the flag; a following 2 clears it, and it stays cleared until Ordered sorts.
    m_ordered = m_ordered && (m_elements.empty() || !comparator->Less(*m_elements.back()));
    m_elements.push_back(std::move(comparator));
}

const std::vector<std::unique_ptr<CMediaComparator>>& CMediaComparatorSet::Ordered()
{
    // A stable sort puts each element after every element it is not less than, as inserting into
    // an ordered multiset one by one would.
    if (!m_ordered)
        std::stable_sort(m_elements.begin(), m_elements.end(),
                         [](const auto& a, const auto& b) { return a->Less(*b); });
    // The last element is now the greatest, so Insert can again check against it alone.
    m_ordered = true;
    return m_elements;
}

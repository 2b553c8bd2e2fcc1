// Sorting the current list of the browse views into the library's sorted list.

#include "Main/library/manager/MediaLibrary.h"

#include "Main/core/io/PathFunctions.h"
#include "Main/library/database/MediaRecord.h"
#include "Main/library/database/MediaTable.h"
#include "Main/library/manager/SortKeys.h"
#include "Main/library/tree/MediaCell.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using sort_keys::LoweredAscii;
using sort_keys::Ticks;

namespace {

bool NumberKey(int key)
{
    return key >= CMediaLibrary::eSortByDateTaken && key <= CMediaLibrary::eSortByDimensions &&
           key != CMediaLibrary::eSortByFieldText;
}

} // namespace

// Every medium's key read once into flat arrays, by its place in the current list. The order: media
// with the key first, in key order (file names and field texts with ASCII case ignored); for the
// field text, media with a record but no text next; media without a record last, by id; media of
// equal keys in list order. Descending is the exact reverse.
struct CMediaLibrary::SSortKeys
{
    int key = -1;
    bool ascending = true;
    int includeHidden = 0;
    std::vector<MediaId> ids;
    // 0 the key is there, 1 a record without the field's text, 2 no record.
    std::vector<std::uint8_t> rank;
    std::vector<std::uint64_t> numbers;
    std::vector<std::string> texts;
    // The list's places of the visible media, sorted (whole or around one page).
    std::vector<std::uint32_t> visible;

    bool Less(std::uint32_t a, std::uint32_t b) const
    {
        if (rank[a] != rank[b])
            return rank[a] < rank[b];
        if (rank[a] == 0) {
            if (NumberKey(key)) {
                if (numbers[a] != numbers[b])
                    return numbers[a] < numbers[b];
            } else if (const int c = texts[a].compare(texts[b]); c != 0) {
                return c < 0;
            }
        } else if (rank[a] == 2 && ids[a] != ids[b]) {
            return ids[a] < ids[b];
        }
        return a < b;
    }
    bool Before(std::uint32_t a, std::uint32_t b) const { return ascending ? Less(a, b) : Less(b, a); }
};

bool CMediaLibrary::ReadSortKeys(int key, int ascending, int field, int includeHidden, SSortKeys& keys)
{
    if (key < eSortByName || key > eSortByDimensions)
        return false;
    MediaCell* head = nullptr;
    int count = 0;
    GetCurrentList(&head, &count, 0);
    keys.key = key;
    keys.ascending = ascending != 0;
    keys.includeHidden = includeHidden;
    keys.ids.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (const MediaCell* cell = head; cell && static_cast<int>(keys.ids.size()) < count; cell = cell->next)
        keys.ids.push_back(cell->id);
    const std::size_t n = keys.ids.size();
    keys.rank.assign(n, 0);
    if (NumberKey(key))
        keys.numbers.assign(n, 0);
    else
        keys.texts.resize(n);
    std::string text;
    for (std::size_t i = 0; i < n; ++i) {
        const MediaId id = keys.ids[i];
        const CMediaRecord* record = m_mediaTable->GetRecord(id);
        if (!record) {
            keys.rank[i] = 2;
            continue;
        }
        const CMediaFileInfo& info = record->info;
        switch (key) {
        case eSortByName: keys.texts[i] = LoweredAscii(FindFileName(info.path.c_str())); break;
        case eSortByDateTaken: keys.numbers[i] = Ticks(info.dateTaken); break;
        case eSortBySize: keys.numbers[i] = static_cast<std::uint64_t>(std::max<std::int64_t>(info.size, 0)); break;
        case eSortByCreated: keys.numbers[i] = Ticks(info.creationTime); break;
        case eSortByModified: keys.numbers[i] = Ticks(info.modificationTime); break;
        case eSortByDimensions: keys.numbers[i] = std::uint64_t{info.width} << 32 | info.height; break;
        case eSortByFieldText:
            text.clear();
            if (GetFieldText(id, field, 0, text) && !text.empty())
                keys.texts[i] = LoweredAscii(text);
            else
                keys.rank[i] = 1;
            break;
        }
    }
    for (std::size_t i = 0; i < n; ++i)
        if (Visible(keys.ids[i], includeHidden))
            keys.visible.push_back(static_cast<std::uint32_t>(i));
    return true;
}

void CMediaLibrary::KeepSortedList(const SSortKeys& keys, const std::vector<std::uint32_t>& all)
{
    Free(m_sorted);
    for (std::uint32_t i : all)
        Append(m_sorted, keys.ids[i]);
    m_currentOrder = keys.key + 1;
}

int CMediaLibrary::SortCurrentList(int key, std::vector<MediaId>* result, int ascending, int field, int includeHidden)
{
    if (!m_tree)
        return 0;
    m_pendingSort.reset();
    Free(m_sorted);
    SSortKeys keys;
    if (!ReadSortKeys(key, ascending, field, includeHidden, keys)) {
        // A key that has no order leaves the sorted list empty.
        m_currentOrder = key + 1;
        if (result)
            result->clear();
        return 1;
    }
    std::vector<std::uint32_t> all(keys.ids.size());
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<std::uint32_t>(i);
    std::sort(all.begin(), all.end(), [&keys](std::uint32_t a, std::uint32_t b) { return keys.Before(a, b); });
    KeepSortedList(keys, all);
    if (result) {
        result->clear();
        result->reserve(keys.visible.size());
        for (std::uint32_t i : all)
            if (Visible(keys.ids[i], includeHidden))
                result->push_back(keys.ids[i]);
    }
    return 1;
}

int CMediaLibrary::SortCurrentListPage(int key, std::vector<MediaId>* result, int ascending, int field,
                                       int includeHidden, MediaId around, int page, int* first)
{
    if (first)
        *first = 0;
    if (!m_tree)
        return 0;
    m_pendingSort.reset();
    Free(m_sorted);
    auto keys = std::make_unique<SSortKeys>();
    if (!ReadSortKeys(key, ascending, field, includeHidden, *keys)) {
        m_currentOrder = key + 1;
        if (result)
            result->clear();
        return 1;
    }
    std::vector<std::uint32_t>& visible = keys->visible;
    const auto before = [k = keys.get()](std::uint32_t a, std::uint32_t b) { return k->Before(a, b); };
    // The page holds `around` when it is listed, else it is the first: the medium's place is the
    // count of visible media that come before it.
    std::size_t start = 0;
    const std::size_t size = static_cast<std::size_t>(std::max(page, 1));
    const auto listed = std::find_if(visible.begin(), visible.end(), [&](std::uint32_t i) { return keys->ids[i] == around; });
    if (around >= 0 && listed != visible.end()) {
        const std::uint32_t at = *listed;
        const auto place = static_cast<std::size_t>(
            std::count_if(visible.begin(), visible.end(), [&](std::uint32_t i) { return before(i, at); }));
        start = place > size / 2 ? place - size / 2 : 0;
    }
    start = std::min(start, visible.size() > size ? visible.size() - size : 0);
    const std::size_t end = std::min(visible.size(), start + size);
    if (start > 0)
        std::nth_element(visible.begin(), visible.begin() + static_cast<std::ptrdiff_t>(start), visible.end(), before);
    if (end < visible.size())
        std::nth_element(visible.begin() + static_cast<std::ptrdiff_t>(start), visible.begin() + static_cast<std::ptrdiff_t>(end),
                         visible.end(), before);
    std::sort(visible.begin() + static_cast<std::ptrdiff_t>(start), visible.begin() + static_cast<std::ptrdiff_t>(end), before);
    if (result) {
        result->clear();
        result->reserve(visible.size());
        for (std::uint32_t i : visible)
            result->push_back(keys->ids[i]);
    }
    if (first)
        *first = static_cast<int>(start);
    // The sorted list holds the visible media in this order until FinishSort, then the hidden ones.
    std::vector<std::uint32_t> all = visible;
    for (std::size_t i = 0; i < keys->ids.size(); ++i)
        if (!Visible(keys->ids[i], includeHidden))
            all.push_back(static_cast<std::uint32_t>(i));
    KeepSortedList(*keys, all);
    m_pendingSort = std::move(keys);
    return 1;
}

int CMediaLibrary::FinishSort(std::vector<MediaId>* result)
{
    if (!m_pendingSort)
        return 0;
    const std::shared_ptr<SSortKeys> keys = std::move(m_pendingSort);
    // The current list must still be the one the keys were read from.
    MediaCell* head = nullptr;
    int count = 0;
    GetCurrentList(&head, &count, 0);
    std::size_t i = 0;
    for (const MediaCell* cell = head; cell && static_cast<int>(i) < count; cell = cell->next, ++i)
        if (i >= keys->ids.size() || keys->ids[i] != cell->id)
            return 0;
    if (i != keys->ids.size())
        return 0;
    std::vector<std::uint32_t> all(keys->ids.size());
    for (std::size_t k = 0; k < all.size(); ++k)
        all[k] = static_cast<std::uint32_t>(k);
    std::sort(all.begin(), all.end(), [k = keys.get()](std::uint32_t a, std::uint32_t b) { return k->Before(a, b); });
    KeepSortedList(*keys, all);
    if (result) {
        result->clear();
        result->reserve(keys->visible.size());
        for (std::uint32_t k : all)
            if (Visible(keys->ids[k], keys->includeHidden))
                result->push_back(keys->ids[k]);
    }
    return 1;
}

MediaCell* CMediaLibrary::GetSortedList(int* count) const
{
    if (count)
        *count = m_sorted.count;
    return m_sorted.head;
}

// Sorting the current list of the browse views into the library's sorted list.

#include "Main/library/manager/MediaLibrary.h"

#include "Main/core/io/PathFunctions.h"
#include "Main/library/database/MediaRecord.h"
#include "Main/library/database/MediaTable.h"
#include "Main/library/database/TagTable.h"
#include "Main/library/manager/SortKeys.h"
#include "Main/library/scenes/SceneManager.h"
#include "Main/library/tree/MediaCell.h"
#include "Main/library/tree/MediaFilter.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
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

namespace {

// One medium of the list with its key: the rank (0 the key is there, 1 a record without the
// field's text, 2 no record), the number (for texts their first eight bytes, big-endian, so that
// most pairs are told apart without reaching the text) and its place in the list.
struct SSortEntry
{
    std::uint64_t major = 0;
    std::uint32_t rank = 0;
    std::uint32_t place = 0;
};

std::uint64_t TextPrefix(std::string_view text)
{
    unsigned char bytes[8] = {};
    std::memcpy(bytes, text.data(), std::min<std::size_t>(text.size(), 8));
    std::uint64_t prefix = 0;
    for (const unsigned char byte : bytes)
        prefix = prefix << 8 | byte;
    return prefix;
}

// A media id as a number of the same order.
std::uint64_t IdNumber(MediaId id)
{
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(id) + (std::int64_t{1} << 31));
}

} // namespace

// Every medium's key read once into a flat array, by its place in the current list. The order:
// media with the key first, in key order (file names and field texts with ASCII case ignored); for
// the field text, media with a record but no text next; media without a record last, by id; media
// of equal keys in list order. Descending is the exact reverse.
struct CMediaLibrary::SSortKeys
{
    int key = -1;
    bool ascending = true;
    int includeHidden = 0;
    std::vector<MediaId> ids;
    std::vector<SSortEntry> entries;
    // Whether each place was visible when the keys were read.
    std::vector<std::uint8_t> shown;
    // The lowered texts of the text keys, one after another; a place's text is
    // [textStart[place], textStart[place] + textSize[place]).
    std::string texts;
    std::vector<std::uint32_t> textStart;
    std::vector<std::uint32_t> textSize;
    // The entries of the visible places, sorted (whole or around one page).
    std::vector<SSortEntry> visible;

    std::string_view Text(std::uint32_t place) const
    {
        return std::string_view(texts).substr(textStart[place], textSize[place]);
    }
    bool Less(const SSortEntry& a, const SSortEntry& b) const
    {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        if (a.major != b.major)
            return a.major < b.major;
        if (a.rank == 0 && !NumberKey(key))
            if (const int c = Text(a.place).compare(Text(b.place)); c != 0)
                return c < 0;
        return a.place < b.place;
    }
    bool Before(const SSortEntry& a, const SSortEntry& b) const { return ascending ? Less(a, b) : Less(b, a); }
    // Sorts the list (in place order, as the keys were read) into this order. The entries'
    // `major` of texts are left holding whichever of their bytes were compared last.
    void Sort(std::vector<SSortEntry>& list) const;
    // Sorts entries whose texts share their first `depth` bytes and whose `major` holds the
    // next eight, in list order for equal keys.
    void SortTexts(SSortEntry* first, SSortEntry* last, std::size_t depth, std::vector<SSortEntry>& scratch) const;
};

namespace {

// Orders the entries by (rank, major), keeping the order of equal ones: a least-significant-byte
// radix sort, passing over the bytes in which the entries differ.
void RadixSortByKey(SSortEntry* first, SSortEntry* last, std::vector<SSortEntry>& scratch)
{
    const auto n = static_cast<std::size_t>(last - first);
    if (n < 2)
        return;
    std::array<std::array<std::uint32_t, 256>, 9> counts{};
    const auto digit = [](const SSortEntry& entry, int b) -> std::size_t {
        return b < 8 ? (entry.major >> (8 * b)) & 0xFF : std::min<std::uint32_t>(entry.rank, 255);
    };
    for (const SSortEntry* entry = first; entry != last; ++entry)
        for (int b = 0; b < 9; ++b)
            ++counts[static_cast<std::size_t>(b)][digit(*entry, b)];
    if (scratch.size() < n)
        scratch.resize(n);
    SSortEntry* from = first;
    SSortEntry* to = scratch.data();
    for (int b = 0; b < 9; ++b) {
        std::array<std::uint32_t, 256>& count = counts[static_cast<std::size_t>(b)];
        // A byte all entries share leaves the order as it is.
        if (count[digit(*first, b)] == n)
            continue;
        std::uint32_t at = 0;
        for (std::uint32_t& c : count)
            at += std::exchange(c, at);
        for (std::size_t i = 0; i < n; ++i)
            to[count[digit(from[i], b)]++] = from[i];
        std::swap(from, to);
    }
    if (from != first)
        std::copy(from, from + n, first);
}

// The bytes of a text from `at` on as TextPrefix makes them.
std::uint64_t TextBytesAt(std::string_view text, std::size_t at)
{
    return TextPrefix(text.substr(std::min(at, text.size())));
}

} // namespace

void CMediaLibrary::SSortKeys::SortTexts(SSortEntry* first, SSortEntry* last, std::size_t depth,
                                         std::vector<SSortEntry>& scratch) const
{
    // Short runs, and texts alike for many bytes, are left to the comparison.
    constexpr std::ptrdiff_t kShortRun = 24;
    constexpr std::size_t kDeepest = 64;
    const auto less = [this](const SSortEntry& a, const SSortEntry& b) { return Less(a, b); };
    for (SSortEntry* run = first; run != last;) {
        SSortEntry* end = run + 1;
        while (end != last && end->major == run->major)
            ++end;
        SSortEntry* next = end;
        if (end - run > 1) {
            bool longer = false;
            bool sameSize = true;
            for (const SSortEntry* e = run; e != end; ++e) {
                longer = longer || textSize[e->place] > depth + 8;
                sameSize = sameSize && textSize[e->place] == textSize[run->place];
            }
            if (!longer) {
                // All bytes were compared: texts of one size are equal and already in list order.
                if (!sameSize)
                    std::sort(run, end, less);
            } else if (end - run <= kShortRun || depth >= kDeepest) {
                std::sort(run, end, less);
            } else {
                for (SSortEntry* e = run; e != end; ++e)
                    e->major = TextBytesAt(Text(e->place), depth + 8);
                RadixSortByKey(run, end, scratch);
                SortTexts(run, end, depth + 8, scratch);
            }
        }
        run = next;
    }
}

void CMediaLibrary::SSortKeys::Sort(std::vector<SSortEntry>& list) const
{
    // The radix passes keep the order of equal keys, which must be the order by place.
    const auto byPlace = [](const SSortEntry& a, const SSortEntry& b) { return a.place < b.place; };
    if (!std::is_sorted(list.begin(), list.end(), byPlace))
        std::sort(list.begin(), list.end(), byPlace);
    std::vector<SSortEntry> scratch;
    RadixSortByKey(list.data(), list.data() + list.size(), scratch);
    // Texts alike in their first eight bytes are told apart by the rest of them.
    if (!NumberKey(key)) {
        const auto keyed = std::partition_point(list.begin(), list.end(), [](const SSortEntry& e) { return e.rank == 0; });
        SortTexts(list.data(), list.data() + (keyed - list.begin()), 0, scratch);
    }
    // Every two entries differ in place, so descending is the exact reverse.
    if (!ascending)
        std::reverse(list.begin(), list.end());
}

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
    keys.entries.resize(n);
    keys.shown.resize(n);
    const bool texts = !NumberKey(key);
    if (texts) {
        keys.texts.reserve(n * 16);
        keys.textStart.assign(n, 0);
        keys.textSize.assign(n, 0);
    }
    // A tag field's lowered names, made once per tag: where each sits in `texts`, or -1.
    const bool tagField = key == eSortByFieldText && field >= 0 && field < CTagTable::kMaxFields;
    std::vector<std::int64_t> tagText;
    auto putText = [&keys](std::size_t i, std::string_view text) {
        keys.textStart[i] = static_cast<std::uint32_t>(keys.texts.size());
        keys.textSize[i] = static_cast<std::uint32_t>(text.size());
        const std::size_t at = keys.texts.size();
        keys.texts += text;
        char* lowered = keys.texts.data() + at;
        for (std::size_t k = 0; k < text.size(); ++k)
            if (const char c = lowered[k]; c >= 'A' && c <= 'Z')
                lowered[k] = static_cast<char>(c - 'A' + 'a');
    };
    std::string text;
    const CMediaFilter* filter = m_filters->GetCurrent();
    std::vector<const CMediaRecord*> records(n);
    for (std::size_t i = 0; i < n; ++i)
        records[i] = m_mediaTable->GetRecord(keys.ids[i]);
    // The records lie apart in memory and each is read once: they are asked for some media
    // ahead, and a name's bytes once its record is there.
    constexpr std::size_t kAhead = 8;
    for (std::size_t i = 0; i < n; ++i) {
        if (i + 2 * kAhead < n)
            if (const CMediaRecord* later = records[i + 2 * kAhead]) {
                __builtin_prefetch(later);
                __builtin_prefetch(&later->info.path);
                __builtin_prefetch(&later->flags);
            }
        if (key == eSortByName && i + kAhead < n)
            if (const CMediaRecord* later = records[i + kAhead])
                __builtin_prefetch(later->info.path.data());
        const MediaId id = keys.ids[i];
        SSortEntry& entry = keys.entries[i];
        entry.place = static_cast<std::uint32_t>(i);
        const CMediaRecord* record = records[i];
        // Read while the record is at hand: the list is walked again only through these flags. A
        // scene is shown by its video's record.
        int video = -1;
        int scene = -1;
        const int media = SplitVideoSceneId(id, &video, &scene) ? video : id;
        keys.shown[i] = static_cast<std::uint8_t>(
            Shown(media, media == id ? record : m_mediaTable->GetRecord(media), filter, includeHidden));
        if (!record) {
            entry.rank = 2;
            entry.major = IdNumber(id);
            continue;
        }
        const CMediaFileInfo& info = record->info;
        switch (key) {
        case eSortByName: putText(i, FindFileName(info.path.c_str())); break;
        case eSortByDateTaken: entry.major = Ticks(info.dateTaken); break;
        case eSortBySize: entry.major = static_cast<std::uint64_t>(std::max<std::int64_t>(info.size, 0)); break;
        case eSortByCreated: entry.major = Ticks(info.creationTime); break;
        case eSortByModified: entry.major = Ticks(info.modificationTime); break;
        case eSortByDimensions: entry.major = std::uint64_t{info.width} << 32 | info.height; break;
        case eSortByFieldText:
            if (tagField) {
                // As GetFieldText reads a tag field: no value or an empty name has no text.
                const int value = m_mediaTable->GetValue(id, field);
                if (value < 0 || value == CMediaRecord::kNoValue) {
                    entry.rank = 1;
                    break;
                }
                if (tagText.size() <= static_cast<std::size_t>(value))
                    tagText.resize(static_cast<std::size_t>(value) + 1, -2);
                std::int64_t& at = tagText[static_cast<std::size_t>(value)];
                if (at == -2) {
                    const char* name = m_tags->GetTagName(field, value);
                    at = -1;
                    if (name && *name) {
                        putText(i, name);
                        at = static_cast<std::int64_t>(i);
                        break;
                    }
                }
                if (at < 0) {
                    entry.rank = 1;
                } else {
                    keys.textStart[i] = keys.textStart[static_cast<std::size_t>(at)];
                    keys.textSize[i] = keys.textSize[static_cast<std::size_t>(at)];
                }
                break;
            }
            text.clear();
            if (GetFieldText(id, field, 0, text) && !text.empty())
                putText(i, text);
            else
                entry.rank = 1;
            break;
        }
    }
    if (texts)
        for (SSortEntry& entry : keys.entries)
            if (entry.rank == 0)
                entry.major = TextPrefix(keys.Text(entry.place));
    keys.visible.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        if (keys.shown[i])
            keys.visible.push_back(keys.entries[i]);
    return true;
}

void CMediaLibrary::KeepSortedList(const SSortKeys& keys, const std::vector<std::uint32_t>& all)
{
    // The cells of the last sorted list take the new ids in turn (a sort again of the same list
    // allocates none); the list grows or gives back the difference.
    MediaCell* reuse = m_sorted.head;
    m_sorted = SList{};
    for (std::uint32_t place : all) {
        if (!reuse) {
            Append(m_sorted, keys.ids[place]);
            continue;
        }
        MediaCell* cell = reuse;
        reuse = cell->next;
        cell->id = keys.ids[place];
        cell->next = nullptr;
        (m_sorted.tail ? m_sorted.tail->next : m_sorted.head) = cell;
        m_sorted.tail = cell;
        ++m_sorted.count;
    }
    FreeMediaChain(reuse);
    m_currentOrder = keys.key + 1;
}

namespace {

std::vector<std::uint32_t> Places(const std::vector<SSortEntry>& entries)
{
    std::vector<std::uint32_t> places;
    places.reserve(entries.size());
    for (const SSortEntry& entry : entries)
        places.push_back(entry.place);
    return places;
}

} // namespace

int CMediaLibrary::SortCurrentList(int key, std::vector<MediaId>* result, int ascending, int field, int includeHidden)
{
    if (!m_tree)
        return 0;
    m_pendingSort.reset();
    SSortKeys keys;
    if (!ReadSortKeys(key, ascending, field, includeHidden, keys)) {
        // A key that has no order leaves the sorted list empty.
        Free(m_sorted);
        m_currentOrder = key + 1;
        if (result)
            result->clear();
        return 1;
    }
    std::vector<SSortEntry>& all = keys.entries;
    keys.Sort(all);
    KeepSortedList(keys, Places(all));
    if (result) {
        result->clear();
        result->reserve(keys.visible.size());
        for (const SSortEntry& entry : all)
            if (keys.shown[entry.place])
                result->push_back(keys.ids[entry.place]);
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
    auto keys = std::make_unique<SSortKeys>();
    if (!ReadSortKeys(key, ascending, field, includeHidden, *keys)) {
        Free(m_sorted);
        m_currentOrder = key + 1;
        if (result)
            result->clear();
        return 1;
    }
    std::vector<SSortEntry>& visible = keys->visible;
    const auto before = [k = keys.get()](const SSortEntry& a, const SSortEntry& b) { return k->Before(a, b); };
    // The page holds `around` when it is listed, else it is the first: the medium's place is the
    // count of visible media that come before it.
    std::size_t start = 0;
    const std::size_t size = static_cast<std::size_t>(std::max(page, 1));
    const auto listed =
        std::find_if(visible.begin(), visible.end(), [&](const SSortEntry& e) { return keys->ids[e.place] == around; });
    if (around >= 0 && listed != visible.end()) {
        const SSortEntry at = *listed;
        const auto place = static_cast<std::size_t>(
            std::count_if(visible.begin(), visible.end(), [&](const SSortEntry& e) { return before(e, at); }));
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
        for (const SSortEntry& entry : visible)
            result->push_back(keys->ids[entry.place]);
    }
    if (first)
        *first = static_cast<int>(start);
    // The sorted list holds the visible media in this order until FinishSort, then the hidden ones.
    std::vector<SSortEntry> all = visible;
    for (const SSortEntry& entry : keys->entries)
        if (!keys->shown[entry.place])
            all.push_back(entry);
    KeepSortedList(*keys, Places(all));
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
    std::vector<SSortEntry>& all = keys->entries;
    keys->Sort(all);
    KeepSortedList(*keys, Places(all));
    if (result) {
        result->clear();
        result->reserve(keys->visible.size());
        // No input is taken between the page and this, so the flags read with the keys still hold.
        for (const SSortEntry& entry : all)
            if (keys->shown[entry.place])
                result->push_back(keys->ids[entry.place]);
    }
    return 1;
}

void CMediaLibrary::ResetCurrentOrder()
{
    // A page sorted but not finished would otherwise bring its order back.
    m_pendingSort.reset();
    m_currentOrder = 0;
}

MediaCell* CMediaLibrary::GetSortedList(int* count) const
{
    if (count)
        *count = m_sorted.count;
    return m_sorted.head;
}

#pragma once

// The orderings the media tree needs while it groups media: a sorted multimap keyed by tags of a
// field, by 64-bit values, by texts or by integers, walked with a cursor, and the field comparator
// that orders tags.
//
// The field comparator reads one process-wide context (the sort field, the tag table and the media
// table) set by SetSortField, without a lock: tag maps are built by one thread at a time (the user-interface
// thread, or the folder scan inside the library's table lock).

#include "Main/library/tree/MediaTreeNode.h"

#include <cstdint>
#include <map>
#include <string>

class CMediaTable;
class CTagTable;

// The field whose tags CompareMediaByField orders, the tag table of their names and the media
// table whose values order the picture-category field (either may be null). Call it before a tag
// map is built.
void SetSortField(const CTagTable* tags, int field, const CMediaTable* media);
int GetSortField();

// Whether a comes before b. For the picture-category field (role 20) a and b are media ids: by
// their category tag in the media table (none last, no record first), then by their face count
// (role 21); without a media table as any other field. For the numeric field (role 4), or without
// a tag table, tag indexes as unsigned 16-bit numbers (-1 last). Otherwise by the tags' names,
// ASCII case ignored, names before none; the year and import time fields (roles 2 and 17) newest
// first.
bool CompareMediaByField(int a, int b);

// An ordered multimap with a cursor; entries of equal keys keep the order they were inserted in.
// One map holds one kind of key, chosen by its first insert (until Clear).
class CSortedMediaMap
{
public:
    CSortedMediaMap();
    ~CSortedMediaMap();
    CSortedMediaMap(const CSortedMediaMap&) = delete;
    CSortedMediaMap& operator=(const CSortedMediaMap&) = delete;

    // A tag of the sort field and a media, ordered by CompareMediaByField. For the picture-category
    // field the media is the key (the comparator orders media there).
    void InsertTag(int tag, int media);
    // 64-bit keys, greatest first.
    void InsertValue(std::uint64_t key, int value);
    void InsertBound(const NodeBound& key, int value);
    // Texts, ASCII case ignored, ascending.
    void InsertText(const char* text, int value);
    // Signed integers, ascending.
    void InsertIndex(int key, int value);

    // The cursor: the first entry (by the map's order) or the next one; -1 at the end.
    // As (tag, media) for tag maps:
    int FirstTag(int* tag);
    int NextTag(int* tag);
    // As (key, value): numeric keys (the integer of an index key); texts through CurrentText.
    int First(std::uint64_t* key);
    int Next(std::uint64_t* key);
    int FirstValue();
    int NextValue();
    // The text key under the cursor; null at the end or for other kinds.
    const char* CurrentText() const;

    int GetCount() const { return static_cast<int>(m_entries.size()); }
    void Clear();

private:
    enum class eKind
    {
        None,
        Tag,
        Value,
        Text,
        Index,
    };
    struct SKey
    {
        std::int64_t number = 0;
        std::string text;
    };
    struct SLess
    {
        const CSortedMediaMap* map;
        bool operator()(const SKey& a, const SKey& b) const;
    };
    using Map = std::multimap<SKey, int, SLess>;

    void Insert(eKind kind, SKey key, int value);
    int Report(std::uint64_t* key) const;
    int ReportTag(int* tag) const;

    eKind m_kind = eKind::None;
    // Tag maps of the picture-category field hold (media, tag) in place of (tag, media).
    bool m_swapped = false;
    Map m_entries;
    Map::const_iterator m_cursor;
};

/*
 * Keeps media in sorted order while they are grouped, as a multimap whose comparison rule follows
 * the kind of the first key inserted. The comparator points back to its map and reads that kind at
 * each comparison. Tag keys go further, to CompareMediaByField, which reads the shared
 * g_sortContext, so SetSortField has to run before the first InsertTag and the context must stay
 * the same until the last one. The walk follows stored links and compares nothing. Each First call
 * puts the cursor at the start and each Next call moves it on before reporting.
 */
#include "Main/library/tree/SortedMediaMap.h"

#include "Main/core/text/CaseBlindCompare.h"
#include "Main/library/database/FieldRoles.h"
#include "Main/library/database/MediaRecord.h"
#include "Main/library/database/MediaTable.h"
#include "Main/library/database/TagTable.h"

namespace {

struct SSortContext
{
    int field = -1;
    const CTagTable* tags = nullptr;
    const CMediaTable* media = nullptr;
};

SSortContext g_sortContext;

// A media's tag in the field for the category order: none counts as 65535, no record as -1.
int CategoryValue(const CMediaTable& table, int media, int field)
{
    if (!table.GetRecord(media))
        return -1;
    int value = table.GetValue(media, field);
    return value < 0 ? 65535 : value;
}

int CompareTexts(const char* a, const char* b)
{
    return CaseBlindCompare(a, b);
}

} // namespace

void SetSortField(const CTagTable* tags, int field, const CMediaTable* media)
{
    g_sortContext.tags = tags;
    g_sortContext.field = field;
    g_sortContext.media = media;
}

int GetSortField()
{
    return g_sortContext.field;
}

bool CompareMediaByField(int a, int b)
{
    const int field = g_sortContext.field;
    // Here a and b are media ids, because InsertTag makes the media the key for this field.
    if (field == g_fieldRoles[kRolePictureCategory] && g_sortContext.media) {
        const CMediaTable& table = *g_sortContext.media;
        int va = CategoryValue(table, a, field);
        int vb = CategoryValue(table, b, field);
        if (va != vb)
            return va < vb;
        int faces = g_fieldRoles[kRoleFaceCount];
        // Equal categories fall back to the face count. A media without one counts as 65535 and so
        // comes after those that have one.
        return CategoryValue(table, a, faces) < CategoryValue(table, b, faces);
    }
    if (!g_sortContext.tags || field == g_fieldRoles[kRoleNumber])
        return static_cast<std::uint16_t>(a) < static_cast<std::uint16_t>(b);
    const char* na = g_sortContext.tags->GetTagName(field, a);
    const char* nb = g_sortContext.tags->GetTagName(field, b);
    bool hasA = na && *na;
    bool hasB = nb && *nb;
    // Two nameless tags give false both ways and count as equal, which a strict ordering needs.
    if (!hasA || !hasB)
        return hasA && !hasB;
    int order = CompareTexts(na, nb);
    bool newestFirst = field == g_fieldRoles[kRoleYear] || field == g_fieldRoles[kRoleImportTime];
    // Both directions use a strict test, so equal names still compare as equivalent when the order
    // is reversed.
    return newestFirst ? order > 0 : order < 0;
}

// ---- the map -----------------------------------------------------------------------------------

bool CSortedMediaMap::SLess::operator()(const SKey& a, const SKey& b) const
{
    switch (map->m_kind) {
    case eKind::Tag: return CompareMediaByField(static_cast<int>(a.number), static_cast<int>(b.number));
    // The key is stored signed but compared unsigned: 2^63 is held as a negative number and still
    // sorts ahead of 1.
    case eKind::Value: return static_cast<std::uint64_t>(a.number) > static_cast<std::uint64_t>(b.number);
    case eKind::Text: return CompareTexts(a.text.c_str(), b.text.c_str()) < 0;
    case eKind::Index: return a.number < b.number;
    case eKind::None: break;
    }
    return false;
}

// The comparator holds this map's address, so a copied map would read the kind of another one;
// hence the deleted copy operations. m_cursor is declared after m_entries, so end() is taken from
// a map that already exists.
CSortedMediaMap::CSortedMediaMap() : m_entries(SLess{this}), m_cursor(m_entries.end()) {}

CSortedMediaMap::~CSortedMediaMap() = default;

void CSortedMediaMap::Insert(eKind kind, SKey key, int value)
{
    // A map keeps the kind of its first key: mixing kinds would break its order.
    if (m_kind == eKind::None)
        m_kind = kind;
    if (m_kind != kind)
        return;
    m_entries.emplace(std::move(key), value);
}

void CSortedMediaMap::InsertTag(int tag, int media)
{
    // Decided on the first entry only, since all entries must be stored the same way round for
    // ReportTag to turn them back. Tag 5 with media 12 is held as key 12, value 5.
    if (m_entries.empty())
        m_swapped = g_sortContext.field == g_fieldRoles[kRolePictureCategory];
    if (m_swapped)
        Insert(eKind::Tag, SKey{media, {}}, tag);
    else
        Insert(eKind::Tag, SKey{tag, {}}, media);
}

void CSortedMediaMap::InsertValue(std::uint64_t key, int value)
{
    Insert(eKind::Value, SKey{static_cast<std::int64_t>(key), {}}, value);
}

void CSortedMediaMap::InsertBound(const NodeBound& key, int value)
{
    InsertValue(key.Value(), value);
}

void CSortedMediaMap::InsertText(const char* text, int value)
{
    Insert(eKind::Text, SKey{0, text ? text : ""}, value);
}

void CSortedMediaMap::InsertIndex(int key, int value)
{
    Insert(eKind::Index, SKey{key, {}}, value);
}

int CSortedMediaMap::Report(std::uint64_t* key) const
{
    if (m_cursor == m_entries.end()) {
        if (key)
            *key = 0;
        return -1;
    }
    // A negative index key comes out as its 64-bit two's complement: -1 gives 2^64 - 1, and a cast
    // back to a signed type restores it.
    if (key)
        *key = static_cast<std::uint64_t>(m_cursor->first.number);
    return m_cursor->second;
}

// A tag map's entry as (tag, media), whichever way round it is stored.
int CSortedMediaMap::ReportTag(int* tag) const
{
    int key = -1;
    int media = -1;
    if (m_cursor != m_entries.end()) {
        key = m_swapped ? m_cursor->second : static_cast<int>(m_cursor->first.number);
        media = m_swapped ? static_cast<int>(m_cursor->first.number) : m_cursor->second;
    }
    if (tag)
        *tag = key;
    return media;
}

int CSortedMediaMap::FirstTag(int* tag)
{
    m_cursor = m_entries.begin();
    return ReportTag(tag);
}

int CSortedMediaMap::NextTag(int* tag)
{
    // Stepping past end() is undefined, so further calls at the end stay there and give -1 again.
    if (m_cursor != m_entries.end())
        ++m_cursor;
    return ReportTag(tag);
}

int CSortedMediaMap::First(std::uint64_t* key)
{
    m_cursor = m_entries.begin();
    return Report(key);
}

int CSortedMediaMap::Next(std::uint64_t* key)
{
    if (m_cursor != m_entries.end())
        ++m_cursor;
    return Report(key);
}

int CSortedMediaMap::FirstValue()
{
    return First(nullptr);
}

int CSortedMediaMap::NextValue()
{
    return Next(nullptr);
}

const char* CSortedMediaMap::CurrentText() const
{
    return m_kind == eKind::Text && m_cursor != m_entries.end() ? m_cursor->first.text.c_str() : nullptr;
}

void CSortedMediaMap::Clear()
{
    m_entries.clear();
    // Clearing invalidates iterators to the erased entries, so the cursor has to be set anew.
    // Resetting the kind lets the next insert choose another.
    m_cursor = m_entries.end();
    m_kind = eKind::None;
    m_swapped = false;
}

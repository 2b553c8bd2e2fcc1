#pragma once

// Collections: named lists of up to eight fields that the media tree applies level by level from
// the root. Those seeded with the database cannot be changed; the user's own can. They live in
// Collection.cfg in the data folder:
//   [Default] CollectionNumber = n
//   [Collection<i>] (i from 0) Name, UserDefine (0 or 1), Levels (0-8), Field1 .. Field<Levels>
// No lock: the library's thread uses them.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CMediaTree;
class CTagTable;

class CCollection
{
public:
    static constexpr int kMaxLevels = 8;
    // Names hold at most 63 bytes; longer names are cut between characters.
    static constexpr std::size_t kMaxName = 63;

    CCollection(CMediaTree* tree, CTagTable* tags);

    // For a user-defined collection: the name when one is given, and, with a field array, the level
    // count (clamped to 0-8) and that many level fields. Answers the number of level fields stored;
    // 0 for a collection that is not user-defined, which is left unchanged.
    int Set(const char* name, int levels, const int* fields);
    int HasField(int field) const;
    // Groups the tree by the level fields from the root down: the root by the first, each node at
    // depth d below the last level by field d; every level but the last by its top-level tags
    // only, the last with its whole tag tree (MediaTreeGrouping.cpp).
    void Apply();
    // The field of a level, or -1 outside the levels.
    int GetLevelField(int level) const;

    CMediaTree* tree;
    CTagTable* tags;
    std::string name;
    std::int32_t levelCount = 0;
    std::array<std::int32_t, kMaxLevels> levelFields{};
    std::int32_t userDefined = 0;
};

class CCollectionList
{
public:
    CCollectionList();
    ~CCollectionList();
    CCollectionList(const CCollectionList&) = delete;
    CCollectionList& operator=(const CCollectionList&) = delete;

    // Replaces the list by the collections of the file at `path` (remembered for Save). A missing
    // file gives none. A section with a level count outside 0-8 is skipped, so the collections
    // after it move up one index. A collection count beyond what the file can hold is cut to it.
    void Load(const char* path, CMediaTree* tree, CTagTable* tags);
    // Writes the count and the sections of the user-defined collections; the other sections stay as
    // the file has them. 1, or 0 when the file could not be written.
    int Save() const;
    // Null outside the list.
    CCollection* GetAt(int index) const;
    int GetCount() const { return static_cast<int>(m_collections.size()); }
    // A new user-defined collection without a name or levels at the end: its index.
    int AddUserCollection(CMediaTree* tree, CTagTable* tags);
    const std::string& GetPath() const { return m_path; }

private:
    std::vector<std::unique_ptr<CCollection>> m_collections;
    std::string m_path;
};

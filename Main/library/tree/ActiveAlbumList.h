#pragma once

// The view settings each node of the media tree remembers: its thumbnail layout, album template and
// album edge. A node is known by its level pairs, the (field id, tag) pairs from the node up to the
// root (CMediaTree::GetLevelFields), since node indexes change whenever the tree is rebuilt. Two
// paths are equal when they hold the same pairs in the same order. Kept in Active.abm in the
// database folder. No lock: the library's thread uses it.
//
// Active.abm (little-endian): i32 record count N, then N records: i32 pair count n, n pairs of two
// i32 (the low 16 bits are the field id and the tag; the high 16 bits are written 0 and ignored on
// reading), i32 thumbnail layout, i32 album template, i32 album edge.

#include <cstdint>
#include <string>
#include <vector>

class CActiveAlbumRecord
{
public:
    struct Pair
    {
        std::uint16_t field;
        std::uint16_t tag;
        bool operator==(const Pair&) const = default;
    };

    std::vector<Pair> path;
    std::int32_t layout = 0;
    std::int32_t albumTemplate = 0;
    std::int32_t albumEdge = -1;
};

class CActiveAlbumList
{
public:
    explicit CActiveAlbumList(const char* path);

    // Replaces the records by the file's. 1 when the whole file was read. 0 when it cannot be
    // opened or its record count is negative (the list is unchanged), and when a record is cut
    // short or has a negative pair count (the records before it stay, the rest is not read). A
    // record without pairs is read as written.
    int Load();
    // Writes every record as `folder`/Active.abm, or to the list's own path when the folder is
    // null: through a temporary file renamed over the old one when complete. 1, or 0 with the old
    // file untouched.
    int Save(const char* folder) const;
    // The bytes Save writes.
    std::string Serialize() const;
    // A new file for the next Load and Save; the records stay.
    void SetPath(const char* path);
    const std::string& GetPath() const { return m_path; }

    // Sets the three values of the record of the n pairs (field i, tag i), adding a record at the
    // end when none has that path. Field ids and tags keep their low 16 bits.
    void Store(int n, const int* fields, const int* tags, int layout, int albumTemplate, int albumEdge);
    // 1 with the values of the path's record copied to the outputs that are not null; 0 (outputs
    // untouched) when no record has that path.
    int Find(int n, const int* fields, const int* tags, int* layout, int* albumTemplate, int* albumEdge) const;
    void Clear();

    int GetCount() const { return static_cast<int>(m_records.size()); }
    const CActiveAlbumRecord& GetAt(int index) const { return m_records[static_cast<std::size_t>(index)]; }

private:
    CActiveAlbumRecord* FindRecord(int n, const int* fields, const int* tags) const;

    std::string m_path;
    // In the order they were added.
    std::vector<CActiveAlbumRecord> m_records;
};

#pragma once

// The media table: every media file of the library as a CMediaRecord whose slot is its MediaId,
// the value columns (the user field of each column, in column order), and the path map that finds
// the record of a file path (case-sensitive, in byte order). It lives in Media.hmd in the database
// folder; an export writes it in a portable form whose paths are relative to a "Medias" folder
// beside it.
//
// Media.hmd (little-endian; version 1.1 is written, 1.0 and 1.1 are read): a 256-byte header with
// the text "Avren 1.1 media tag file" (or "Avren 1.0 media tag file") and zero bytes, u16 column
// count C, u32 value size 2C, u32 record slot count R, C x i16 field ids, u32 portable flag, then R
// slots: a marker byte (1 a record follows, anything else an empty slot) and the record
// (MediaRecord.h).
//
// Every operation that takes an id answers 0, -1, 255 or null (or does nothing) for an id outside
// the slots or an empty slot. No lock of its own: the library serialises changes.

#include "Main/core/util/PointerArray.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CMediaFileInfo;
class CMediaRecord;
class CStringMap;
class CTagTable;
class CThumbnailStore;
class IThumbnailItem;

class CMediaTable
{
public:
    // A 256th column is never made.
    static constexpr int kMaxColumns = 255;
    // A stored table may name as many columns as the column list has room for.
    static constexpr int kColumnRoom = 256;
    static constexpr std::uint16_t kNoValue = 0xFFFF;

    // An empty table for the file at `path`. The Thumbnail store is not owned and may be null. A
    // media folder given here makes the table portable: relative paths are joined to it.
    CMediaTable(const char* path, CThumbnailStore* thumbnails, const char* mediaFolder = nullptr);
    ~CMediaTable();
    CMediaTable(const CMediaTable&) = delete;
    CMediaTable& operator=(const CMediaTable&) = delete;

    // Reads the file: 1, or 0 when it cannot be opened. A damaged file raises EMyUserDataError (code
    // 0) and leaves the table as it was. On success the records, columns, slot count and portable
    // flag are the file's, and the table is read-only when the file lies on a CD-ROM or removable
    // drive. A file far larger than its records is damaged.
    int Load();
    // Writes the table as `folder`/Media.hmd, or to its own path when the folder is null; the
    // Thumbnail store is flushed first. The new file is written beside the old one, flushed, and
    // renamed over it only when complete. 1 when written; 0 when not (the old file is untouched),
    // also when a record's path does not fit the stored field (259 bytes, in the portable form the
    // last folder and the file name).
    int Save(const char* folder, int portable);
    // The bytes Save writes, handed to `sink` a block of about a megabyte at a time (the disk may
    // write the first blocks while the later ones are made); the sink may keep the block (swap it
    // out). True when every record was handed on and the sink took every block; false at once, with
    // nothing handed on, when a record's path does not fit. The Thumbnail store is not flushed here.
    bool Serialize(int portable, const std::function<bool(std::string& block)>& sink) const;
    // A new file; the media folder and the portable flag are cleared.
    void SetPath(const char* path);
    // An empty table with one column per user field of the tag table, in id order.
    void BuildEmpty(const CTagTable* tags);
    // Frees every record and empties the path map; the slot count becomes 0, the columns stay.
    void Clear();

    // Adds a value column for the field (appending "no value" to every record), unless the field
    // has one or 255 columns exist.
    void AddColumn(int field);
    // The field's value becomes "no value" in every record; its column stays.
    void ClearColumn(int field);

    // Makes a record of a new media: kind (0 picture, 1 video, 2 audio; outside 0-255 stored as 255),
    // a copy of the file information, one "no value" per column, and the thumbnail item's picture
    // stored in the Thumbnail store when an item is given (its number, or -1 when the store
    // refuses). The record takes the first empty slot. Answers the MediaId, or -1 when the path is
    // longer than the stored field holds (259 bytes) or no slot can be made.
    int AddRecord(IThumbnailItem* thumbnail, int kind, const CMediaFileInfo& info);
    // Removes the record's thumbnail from the store, its path map entry and the record; the slot
    // stays empty for the next media.
    void RemoveRecord(int id);
    // Gives the record a new path (moving the file first with `move`): 1, or 0 when there is no
    // record, the path is null or longer than 259 bytes, or the file cannot be moved; then the
    // record and the map are unchanged.
    int RenameRecord(int id, const char* newPath, int move);
    // The id of the record with exactly this path, or -1. Of records that share a path, one is found.
    int FindPath(const char* path) const;

    CMediaRecord* GetRecord(int id) const;
    const char* GetPath(int id) const;
    int GetKind(int id) const;
    CMediaFileInfo* GetFileInfo(int id) const;
    // Records present.
    int GetRecordCount() const { return m_records->liveCount; }
    // Ids below it may name a record or an empty slot.
    int GetRecordSlotCount() const { return m_slotCount; }

    // The field's tag (0-65534, 0xFFFF for none), or -1 when the record is absent or the field has
    // no column.
    int GetValue(int id, int field) const;
    // Fields without a column are skipped.
    void SetValues(int id, int n, const int* fields, const std::uint16_t* values);
    void SetValueForList(const int* ids, int count, int field, std::uint16_t value);
    // In every record whose value of the field is one of the n tags, the value becomes "no value".
    void ClearValuesOf(int field, const std::uint16_t* tags, int n);

    int IsHidden(int id) const;
    void SetHidden(int id, int hidden);
    int GetSelected(int id) const;
    void SetSelected(int id, int mark);
    int GetLargeThumbnailIndex(int id) const;
    void SetLargeThumbnailIndex(int id, int index);
    // In every record the thumbnail index (which 0) or large-thumbnail index (which 1) above n
    // becomes -1: the store was empty when it answered n, so higher numbers are stale.
    void DropStoreIndexesAbove(int which, int n);

    // Every slot's thumbnail number (-1 for none and for an empty slot), one per id below the slot
    // count: a copy read again from the records only when a record was made, destroyed or given a
    // number since, so that a search over every medium reads one array instead of every record.
    // Valid until the table or a record changes; read it on the thread that changes the table.
    const std::vector<std::int32_t>& GetThumbnailNumbers() const;

    // Fills a media item from the record `id`: mode 0 reads the record's thumbnail from the
    // Thumbnail store into the item and answers the store's result; mode 2 does that and copies
    // the file information into `info`; mode 1 copies the file information only and answers 1;
    // other modes answer 1. 0 when there is no record.
    int FillItem(int id, IThumbnailItem* thumbnail, CMediaFileInfo* info, int mode);

    int GetColumnCount() const { return static_cast<int>(m_columns.size()); }
    // The field of each column, in column order.
    const std::int16_t* GetColumns() const { return m_columns.data(); }
    // The column position of the field, or -1.
    int GetColumnOf(int field) const;

    // Every record's path with its id, in byte order. The library reads it; only the table changes it.
    CStringMap& GetPathMap() const { return *m_pathMap; }

    const std::string& GetTablePath() const { return m_path; }
    const std::string& GetMediaFolder() const { return m_mediaFolder; }
    int IsPortable() const { return m_portable; }
    int IsReadOnly() const { return m_readOnly; }

private:
    void EmptySlot(int id);
    // Takes the record's path out of the map when the entry is the record's.
    void ReleasePath(int id);

    std::string m_path;
    std::vector<std::int16_t> m_columns;
    // Column of each user field 0-255, -1 for none.
    std::vector<std::int16_t> m_columnOf;
    std::int32_t m_slotCount = 0;
    std::unique_ptr<CPointerArray<CMediaRecord>> m_records;
    // GetThumbnailNumbers' copy and the record counter it was read at.
    mutable std::vector<std::int32_t> m_thumbnailNumbers;
    mutable std::uint64_t m_numbersGeneration = ~std::uint64_t{0};
    std::unique_ptr<CStringMap> m_pathMap;
    std::string m_mediaFolder;
    std::int32_t m_portable = 0;
    std::int32_t m_readOnly = 0;
    CThumbnailStore* m_thumbnails;
    // No empty slot lies below it.
    int m_freeHint = 0;
};

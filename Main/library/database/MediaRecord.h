#pragma once

// One media of the media table: its kind, its file information, the numbers of its thumbnails in
// the Thumbnail, Thumbnail2 and Face stores, one tag per value column of the table, the hidden
// flag and the selected mark that every view shares. The table owns its records; one thread
// changes a record at a time.
//
// Stored form inside Media.hmd (little-endian): u32 kind (0-255), i32 thumbnail, i32 large
// thumbnail, i32 face index, i32 value count K, K x u16 tags, in version 1.1 u32 flags, then the
// file-information record (MediaFileInfo.h).

#include "Main/library/database/MediaFileInfo.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CByteStream;

// A record's number in the Thumbnail store, read and written as a plain number. Every record made,
// destroyed or given a number moves one counter shared by all records, so that a copy of the
// numbers kept beside the table (CMediaTable::GetThumbnailNumbers) knows when it must be read again
// without walking the records, which lie apart on the heap.
class CThumbnailNumber
{
public:
    CThumbnailNumber() { Changed(); }
    ~CThumbnailNumber() { Changed(); }
    CThumbnailNumber(const CThumbnailNumber&) = delete;
    CThumbnailNumber& operator=(const CThumbnailNumber&) = delete;
    CThumbnailNumber& operator=(std::int32_t number)
    {
        m_number = number;
        Changed();
        return *this;
    }
    operator std::int32_t() const { return m_number; }

    // Moves on every change of any record's number.
    static std::uint64_t Generation() { return s_generation.load(std::memory_order_acquire); }

private:
    static void Changed() { s_generation.fetch_add(1, std::memory_order_acq_rel); }

    std::int32_t m_number = -1;
    static inline std::atomic<std::uint64_t> s_generation{0};
};

class CMediaRecord
{
public:
    static constexpr std::uint16_t kNoValue = 0xFFFF;
    static constexpr std::uint32_t kNoKind = 255;
    static constexpr std::uint32_t kHiddenFlag = 1;
    // The thumbnails and the recorded size stand as the picture's EXIF orientation says: set for
    // every record made since pictures load upright; older ones are checked once as they load.
    static constexpr std::uint32_t kUprightFlag = 2;
    // The stored path field holds at most this many bytes.
    static constexpr int kMaxStoredPath = CMediaFileInfo::kPathField - 1;
    // Whether a path of that many bytes fits the stored field: a longer one cannot be a record's.
    static constexpr bool PathLengthFits(std::size_t bytes) { return bytes <= static_cast<std::size_t>(kMaxStoredPath); }

    // Not valid, kind 255, every store index -1, `valueCount` values of "no value".
    explicit CMediaRecord(int valueCount = 0);
    CMediaRecord(const CMediaRecord&) = delete;
    CMediaRecord& operator=(const CMediaRecord&) = delete;

    // Reads a stored record of version 1 (1.0) or 2 (1.1) at the stream's position into this one,
    // which becomes valid. A record with fewer values than the table's `columnCount` gets "no
    // value" for the others. Raises EMyUserDataError for a kind above 255, a value count that is
    // negative or above the column count, and a record cut short by the end of the file; the
    // record is then unusable.
    void Read(CByteStream* stream, int version, int columnCount);
    // Appends the version 1.1 form; in the portable form the value at `folderColumn` is written as
    // "no value" (the record keeps its own) and the path relative (MediaFileInfo.h).
    void Write(std::string& out, int portable, int folderColumn) const;
    // Whether the path fits the stored field in the given form.
    bool PathFits(int portable) const;

    // The tag at a column position, -1 outside the values.
    int GetValue(int column) const;
    // Nothing outside the values.
    void SetValue(int column, std::uint16_t value);
    // 1 when each of the n fields has a column and the record's tag there is the given one or,
    // with allow tables, the byte at i x 65536 + tag of the tables is not 0 (i the field's place in
    // the list, the tables n x 65536 bytes).
    int MatchValues(const std::int16_t* columns, int columnCount, int n, const int* fields,
                    const std::uint16_t* values, const std::uint8_t* allowTables) const;

    int IsHidden() const { return (flags & kHiddenFlag) ? 1 : 0; }
    void SetHidden(int hidden);

    // The setters of the file information when a media is updated: the range start, range length
    // and picture offset are taken when 0 or more, the file length when above 0; width and height
    // each when above 0; a modification time when not zero.
    void SetTimes(std::int32_t rangeStart, std::int32_t rangeLength, std::int32_t fileLength,
                  std::int32_t pictureOffset);
    void SetDimensions(int width, int height);
    void SetFileSize(std::int64_t size);
    void SetModifiedTime(const FILETIME& time);
    void SetFrameRate(std::int32_t rate);

    std::int32_t valid = 0;
    std::uint32_t kind = kNoKind;
    CMediaFileInfo info;
    CThumbnailNumber thumbnailIndex;
    std::int32_t largeThumbnailIndex = -1;
    // -1 faces not searched yet, -2 searched without a face record.
    std::int32_t faceIndex = -1;
    std::vector<std::uint16_t> values;
    std::int32_t selected = 0;
    std::uint32_t flags = 0;
};

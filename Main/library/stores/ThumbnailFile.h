#pragma once

// One page file (".tlb") of a thumbnail store: a 256-byte magic header, the entry count, a table of
// `capacity` entries and the thumbnail blocks appended behind it. Entries are 12 bytes (offset,
// length, deleted mark) except in read-only stores outside folder mode (the shipped icon sets),
// whose entries are the 4-byte offset alone. Slot numbers never change: compaction moves blocks,
// never entries. One thread at a time (the store's lock).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CByteStream;
class IThumbnailItem;

class CThumbnailFile
{
public:
    // One slot: offset 0 is a free slot; length and deleted stay 0 in 4-byte tables.
    struct SEntry
    {
        std::int32_t offset;
        std::int32_t length;
        std::int32_t deleted;
    };

    // Opens page `pageIndex` of the store at `storePath`: "<folder>/thumb%05d.tlb" in folder mode,
    // else "<base>.tlb" for page 0 and "<base>_%d.tlb" after it. A writable page is opened
    // read-write and, with `create`, made when missing; a read-only one for reading only. A file
    // that cannot be opened leaves the page without a stream (reads answer 0, adds -1). An
    // unreadable header is rewritten with the magic; in folder mode a page of a version before 2
    // raises EMyUserDataError. The entry count is capped at the capacity, and an entry whose block
    // lies outside the file is taken as deleted. A read-only page is never written.
    CThumbnailFile(const char* storePath, int pageIndex, bool folderMode, int capacity, bool readOnly,
                   bool create = true);
    // Close().
    ~CThumbnailFile();
    CThumbnailFile(const CThumbnailFile&) = delete;
    CThumbnailFile& operator=(const CThumbnailFile&) = delete;

    static std::string PagePath(const char* storePath, int pageIndex, bool folderMode);

    // The version number after the first "." of the header, or -1 when the header cannot be read
    // or has no ".".
    int ReadHeader();

    // The item's ReadThumbnail at the slot's block: 0 without a stream, for a slot outside the
    // entries in use, a free or deleted slot, a block that could not be read whole, or an
    // exception raised by the item. Where the table gives the block's length the item reads a
    // memory stream holding exactly the block (its size is the block's); else the page's file.
    int Read(int slot, IThumbnailItem* item, bool alwaysSeek);

    // Appends the item's thumbnail in the first free slot: the slot, -2 when the page is full
    // (every slot up to the capacity used, freed ones included), -1 without a stream or when the
    // write did not land whole (the page is then as before).
    int Add(IThumbnailItem* item);

    // Marks a live slot deleted: 1, or 0 for a slot outside the entries in use, a free slot, one
    // already deleted, or a page without deleted marks. With compaction on, the 50th deleted entry
    // compacts the page.
    int Delete(int slot, bool compactionOn);

    // The first slot whose offset is 0 at or after the free hint, else the entry count.
    int FirstFreeSlot();
    // Entries below the entry count that carry the deleted mark (cached once counted).
    int CountDeleted();

    // Rewrites the page without its deleted blocks through the copy "<page>_bck", which replaces
    // the page only once it is complete: 1, or 0 with the page and its file as they were.
    int Compact();
    // Writes the compacted copy and fills the new table: the copy's end, or -1 when a write failed.
    std::int64_t WriteCompacted(const char* copyPath, std::vector<SEntry>& newTable);
    // Gives back the file's bytes behind its last live block (removed thumbnails and the rest of
    // writes that fell short) by cutting the file there, which needs no free space, unlike a
    // compaction; the removed entries whose blocks went are freed as a compaction frees them.
    // 1 when the file shrank, else 0 (nothing to cut, no stream, or the cut failed).
    int TrimRemovedTail();
    // Copies `length` bytes between the streams' offsets: false when a read or a write fell short.
    bool CopyBlock(CByteStream* to, std::int64_t toOffset, CByteStream* from, std::int64_t fromOffset,
                   std::int64_t length);

    // The end of a large removal: 1 when the page stays (nothing deleted, compacted, or a file that
    // exists but cannot be opened); 0 when every entry was deleted or there was none, and the page
    // file is deleted.
    int Finish();

    // Writes the count and table when they changed, then closes the stream: 0 when that write failed.
    int Close();

    // Every slot becomes taken and deleted, so that no add hands one of them out again (the page of
    // a damaged one whose numbers saved records may still name). Written at Close.
    void RetireAllSlots();

    bool HasStream() const { return m_stream != nullptr; }
    // The file had bytes but no readable header, its table was cut short, or an entry in use named
    // a block outside the file.
    bool IsDamaged() const { return m_damaged; }
    // What a slot holds: a thumbnail, one that was removed (marked deleted), or nothing the page
    // ever recorded (a free slot, or one beyond the entries in use).
    enum eSlotState
    {
        eSlotLive,
        eSlotRemoved,
        eSlotUnknown,
    };
    eSlotState SlotState(int slot) const;
    // Where Read would start reading the slot's thumbnail in the file, or -1 where Read finds none.
    std::int64_t BlockOffset(int slot) const;
    int EntryCount() const { return m_entryCount; }
    int Version() const { return m_version; }
    const std::string& Path() const { return m_path; }

private:
    bool OpenStream(bool readOnly, bool create);
    void LoadTable(const std::uint8_t* bytes, std::size_t size, std::int64_t fileSize);
    std::vector<std::uint8_t> EncodeTable(const std::vector<SEntry>& table) const;
    std::int64_t DataStart() const;

    std::string m_path;
    std::vector<std::uint8_t> m_copyBuffer;
    // Holds the block Read hands to its item.
    std::vector<std::uint8_t> m_readBuffer;
    std::unique_ptr<CByteStream> m_stream;
    std::uint32_t m_entrySize;
    std::int32_t m_capacity;
    std::int64_t m_dataEnd;
    std::int32_t m_dirty = 0;
    std::int32_t m_deletedCount = -1;
    std::int32_t m_freeHint = -1;
    std::int32_t m_entryCount = 0;
    std::vector<SEntry> m_table;
    std::int32_t m_version = 0;
    bool m_readOnly;
    bool m_damaged = false;
};

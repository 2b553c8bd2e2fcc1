#pragma once

// A paged store of thumbnails: items kept by a 32-bit thumbnail number, page index << page bits |
// slot, in page files of 2^page bits entries, of which up to 64 stay open between calls. In folder
// mode the pages live in a folder beside its count file "thumb.cfg" (thumbnail count, page count), and
// every operation but Open, DeleteAll and SuspendCompaction takes the process-wide named lock
// "ThumbnailThread", shared by every folder-mode store, for at most 5000 ms: a timeout skips the
// operation. Outside folder mode page 0 holds the count in bytes 252-255, there is no lock and
// one thread uses the store at a time. Get, Add, Remove and CompactAll raise EMyUserDataError
// when they open a folder-mode page of a version before 2 (the library's load recovers from it).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CByteStream;
class CNamedMutex;
class CThumbnailFile;
class IThumbnailItem;
class IThumbnailStoreWatcher;

class CThumbnailStore
{
public:
    // Open(path, readOnly, folderMode); folder mode also makes the lock. Reads always seek, so
    // `alwaysSeek` changes nothing but is kept for the callers that pass it.
    CThumbnailStore(const char* path, bool alwaysSeek, bool folderMode, int pageBits, bool readOnly);
    // Close().
    virtual ~CThumbnailStore();
    CThumbnailStore(const CThumbnailStore&) = delete;
    CThumbnailStore& operator=(const CThumbnailStore&) = delete;

    // Flushes what was open (as Close does), then reads the count (and in folder mode the page count) of the store
    // at the path; a missing count file leaves an empty store. A writable folder-mode store makes
    // its folder. A damaged count file is bounded by the page files present.
    void Open(const char* path, bool readOnly, bool folderMode);

    // The item's ReadThumbnail of the thumbnail: -1 for a negative number or a lock timeout, 0 when
    // the thumbnail is not there (or the item failed), else the item's nonzero answer.
    int Get(int number, IThumbnailItem* item);

    // Appends the item's thumbnail behind the last page, moving to new pages while pages are full:
    // the thumbnail number, or -1 when read-only, on a lock timeout or when no page could take it.
    // `wasEmpty`, when given, tells whether the store held no thumbnail before this add (decided
    // from its count, never from the number: a compacted store hands out slot 0 again).
    int Add(IThumbnailItem* item, bool* wasEmpty = nullptr);
    // The system's error number of the last add that answered -1 (ETIMEDOUT for the lock).
    int GetLastError() const { return m_lastError; }

    // Marks the thumbnail deleted; the count drops when it was live. Nothing for a negative number,
    // a read-only store or a lock timeout.
    void Remove(int number);

    // Removals stop compacting pages until the next CompactAll (around removals of many media).
    void SuspendCompaction();
    // What CheckPages found.
    struct SPageCheck
    {
        std::vector<int> lost;            // named numbers whose thumbnail is gone
        std::vector<std::string> damaged; // the damaged pages' paths
    };
    // The load's check of a writable folder-mode store against the thumbnail numbers its saved
    // records name. A page that cannot be opened, has bytes but no header, a cut table, entries
    // outside the file, or no entry at a named number is damaged: `setAside` moves its file away
    // (answering whether it could) and every number of it is lost; the numbers of such a page are
    // not handed out again, since a record on the disk may still name them. In the other pages a
    // named thumbnail that was removed is lost, and thumbnails no record names (of media whose save
    // never landed) are removed. The count becomes that of the named thumbnails left. Nothing for
    // another store or on a lock timeout.
    SPageCheck CheckPages(std::vector<int> named, const std::function<bool(const std::string& page)>& setAside);

    // Cuts every page after its last live thumbnail (CThumbnailFile::TrimRemovedTail), giving
    // back the space of thumbnails removed at the end even on a full disk; compaction on again.
    // The pages cut. Nothing for a read-only store or on a lock timeout.
    int TrimRemoved();
    // Compacts every page, deleting the pages left without entries; compaction on again.
    void CompactAll();
    // Flushes, deletes every file of the store's folder and empties the store.
    void DeleteAll();
    // Closes the cached page (writing its table) and writes the count file when the count changed:
    // 1, or 0 on a lock timeout or a failed write (the store then stays dirty).
    int Flush();
    // Flushes when dirty or watched (letting the watcher write the derived file), drops the cached
    // page and the lock.
    void Close();

    // Gives the store a watcher to keep in step with its entries (replacing any earlier one): false,
    // with the watcher dropped, on a lock timeout.
    bool SetWatcher(std::unique_ptr<IThumbnailStoreWatcher> watcher);
    IThumbnailStoreWatcher* GetWatcher() const { return m_watcher.get(); }

    // Hands every thumbnail that Get would find to `visit`, with its number and a read-only stream
    // over its page file at the thumbnail's start (read as Get's item reads; the stream reads through
    // a small window, so the few bytes an item picks out of each record cost about one system call),
    // then calls `then` when given. The lock is held throughout, so nothing written to the store
    // comes between the visit and `then`. False on a lock timeout, with nothing called. A page of a
    // version before 2 (which Get raises for) is passed over. Raises what `visit` raises.
    using ThumbnailVisitor = std::function<void(int number, CByteStream* stream)>;
    bool VisitThumbnails(const ThumbnailVisitor& visit, const std::function<void()>& then = {});

    // A file in a folder-mode store's folder made from what its pages hold (the colour histograms of
    // a search by picture, ThumbnailHistogramFile.h), "" outside folder mode. A writable store
    // removes it, and flushes the folder, before its pages first change after it was opened or the
    // file was written; a watcher writes it when the store closes.
    std::string DerivedFilePath() const;
    // No page changed since the store was opened or the derived file was written, so a derived file
    // that is there describes the pages as they are (unless another program changed them).
    bool DerivedFileCurrent() const { return !m_derivedDropped; }
    // Asked before every write into the store's files (its pages, count file and derived file):
    // while it answers false the store writes nothing, as a read-only one, so that a folder that
    // is no longer its library's is never written. Any thread that uses the store may call it.
    void SetWriteGate(std::function<bool()> gate) { m_writeGate = std::move(gate); }
    // Runs `work` under the store's lock: false on a lock timeout, with nothing run.
    bool WithLock(const std::function<void()>& work);
    // Puts every page file's content on the disk: false when one could not be flushed.
    bool SyncPages();

    int GetCount() const { return m_count; }
    int GetPageCount() const { return m_pageCount; }
    int GetPageSize() const { return m_pageSize; }
    bool IsReadOnly() const { return m_readOnly != 0; }
    const std::string& GetStorePath() const { return m_storePath; }

protected:
    // Page `page` from the pages kept open, else opened (created with `create`), closing the least
    // recently used one when kOpenPagesKept are open. Raises what the page's constructor raises.
    CThumbnailFile* OpenPage(int page, bool create);
    // Closes every page kept open (writing their tables).
    void DropOpenPage();
    // Removes the derived file before a page first changes (under the lock).
    void DropDerivedFile();
    // Flush, and when `closing` lets the watcher write the derived file.
    int FlushPages(bool closing);
    // Read-only, or the write gate says no.
    bool WritesRefused() const { return m_readOnly || (m_writeGate && !m_writeGate()); }
    int HighestPageFile() const;
    // The indexes of the page files present, in order.
    std::vector<int> PageFiles() const;

    std::int32_t m_pageSize;
    std::uint32_t m_pageBits;
    std::int32_t m_slotMask;
    std::uint32_t m_folderMode = 0;
    std::uint32_t m_readOnly = 0;
    CNamedMutex* m_lock = nullptr;
    std::string m_indexPath;
    std::string m_storePath;
    // Pages kept open between calls, so that reads in any order seldom open a file: each holds a
    // descriptor and its table, so their number is bounded.
    static constexpr std::size_t kOpenPagesKept = 64;
    struct SOpenPage
    {
        int index;
        std::uint64_t lastUse;
        std::unique_ptr<CThumbnailFile> file;
    };
    std::vector<SOpenPage> m_openPages;
    std::uint64_t m_useClock = 0;
    std::int32_t m_dirty = 0;
    std::uint32_t m_alwaysSeek;
    std::int32_t m_pageCount = 0;
    std::int32_t m_compactionOn = 1;
    std::int32_t m_count = 0;
    // The page count the count file gave (bounded), before the pages present corrected it.
    std::int32_t m_storedPageCount = 0;
    // Adds start on no page below it (the page after a damaged one that could not be replaced).
    std::int32_t m_firstAddPage = 0;
    int m_lastError = 0;
    // A page changed since the store was opened or the derived file was written.
    bool m_derivedDropped = false;
    std::unique_ptr<IThumbnailStoreWatcher> m_watcher;
    std::function<bool()> m_writeGate;
};

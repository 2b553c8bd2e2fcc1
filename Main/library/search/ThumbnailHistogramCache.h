#pragma once

// The colour histograms of a Thumbnail store's records (MediaItem.h) held in memory, so that a
// search by picture compares every medium without reading the store. The store owns the cache as
// its watcher: a thumbnail written is read back at once (under the store's lock, from the page it
// was just written to), a removed one is forgotten, and any wider change drops everything for the
// next search to load again. Each slot also keeps 16 coarse words, its bins summed in fours (cut
// at 65535), whose distance from the query's is a lower bound of the full one: a search reads the
// full bins only of the few slots that bound does not rule out.
//
// A folder-mode store's histograms are also kept in its derived file (ThumbnailHistogramFile.h),
// written when the store is closed while the file is not current, whether or not the session
// searched: the file is taken into memory just before the first change removes it, and followed
// from there; when there was none, the close reads every thumbnail. Loading
// reads that file in one go when the store vouches for it, and otherwise reads every thumbnail
// record through a small window over each page file, at about one system call a record.
//
// Memory: 161 bytes for every slot of a page changed since the load (64 bins and 16 coarse words of
// 16 bits and a mark), 80 KB for a page of 512; pages as the file held them keep their bins packed,
// about a third of that. That is at most about 16 MB for 100,000 media, plus 4 bytes for every page
// number up to the highest.

#include "Main/library/search/ThumbnailHistogramFile.h"
#include "Main/library/stores/ThumbnailStoreWatcher.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class CThumbnailStore;

class CThumbnailHistogramCache : public IThumbnailStoreWatcher
{
public:
    static constexpr int kBins = CThumbnailHistogramFile::kBins;
    static constexpr int kCoarse = CThumbnailHistogramFile::kCoarse;
    using SPageBlock = CThumbnailHistogramFile::SPageBlock;

    // The histograms of one store: use For, which gives the store its cache.
    explicit CThumbnailHistogramCache(CThumbnailStore* store);
    ~CThumbnailHistogramCache() override;
    CThumbnailHistogramCache(const CThumbnailHistogramCache&) = delete;
    CThumbnailHistogramCache& operator=(const CThumbnailHistogramCache&) = delete;

    // The store's cache, made and handed to the store at the first call: null for a null store or
    // when the store's lock timed out.
    static CThumbnailHistogramCache* For(CThumbnailStore* store);

    // The histograms by page: a block of every slot of a page, in memory or in the mapped file.
    class CHistograms
    {
    public:
        std::size_t PageBits() const { return m_pageBits; }
        // Pages below this may have a block.
        int PageLimit() const { return static_cast<int>(m_blockOfPage.size()); }
        // The page's block, or null when no slot of the page holds a histogram.
        const SPageBlock* Block(int page) const
        {
            if (page < 0 || page >= PageLimit() || m_blockOfPage[static_cast<std::size_t>(page)] < 0)
                return nullptr;
            return &m_blocks[static_cast<std::size_t>(m_blockOfPage[static_cast<std::size_t>(page)])].view;
        }
        // The 64 bins of the thumbnail at `number`, or null when there is no histogram there; packed
        // bins are put into `scratch` (kBins words).
        const std::uint16_t* Find(int number, std::uint16_t* scratch) const;

        explicit CHistograms(std::size_t pageBits) : m_pageBits(pageBits) {}
        // Puts the thumbnail's bins in place, or with null marks it as holding none; the page's block
        // is made (or unpacked from the file's) first. `number` >= 0.
        void Set(int number, const std::uint32_t* bins);
        // The blocks of a file read whole, which stays in memory while any block points into it.
        void Adopt(CThumbnailHistogramFile::SContent content);
        // Every block, in rising page order.
        std::vector<SPageBlock> Blocks() const;

    private:
        struct SBlock
        {
            SPageBlock view;
            std::unique_ptr<std::uint8_t[]> owned; // bins, coarse words, marks; null while the file's
        };
        // The page's block in memory of its own (made, or unpacked from the file's, first): the view
        // then points into it, and these are its writable parts.
        struct SWritable
        {
            std::uint16_t* bins;
            std::uint16_t* coarse;
            std::uint8_t* present;
        };
        SWritable OwnedBlock(int page);

        std::size_t m_pageBits;
        std::vector<std::int32_t> m_blockOfPage; // -1: no block
        std::vector<SBlock> m_blocks;
        std::vector<std::shared_ptr<const std::uint8_t[]>> m_files;
    };

    // The histograms, loaded when they are not in memory and held still while the view lives:
    // writes to the store wait for it, so keep it briefly. An empty view (no lock held) when the
    // store's lock timed out.
    class CView
    {
    public:
        CView() = default;
        explicit operator bool() const { return m_histograms != nullptr; }
        const CHistograms& operator*() const { return *m_histograms; }
        const CHistograms* operator->() const { return m_histograms; }

    private:
        friend class CThumbnailHistogramCache;
        CView(std::unique_lock<std::mutex> lock, const CHistograms* histograms)
            : m_lock(std::move(lock)), m_histograms(histograms)
        {
        }
        std::unique_lock<std::mutex> m_lock;
        const CHistograms* m_histograms = nullptr;
    };
    CView Lock();

    void ThumbnailWritten(int number) override;
    void ThumbnailRemoved(int number) override;
    void StoreChanged() override;
    void PagesChanging() override;
    bool StoreClosing() override;

private:
    // Reads every histogram from the store's derived file, or else from the store, and puts them in
    // place under the store's lock, so that no write comes between: false on a lock timeout.
    bool Load();
    // Puts the derived file's histograms in place when the store vouches for the file; the caller
    // holds the store's lock.
    bool LoadFile();

    CThumbnailStore* m_store;
    std::size_t m_pageBits;
    std::mutex m_mutex;
    // Guarded by m_mutex: whether the histograms hold the store's, and whether they hold what the
    // store's derived file does not.
    bool m_loaded = false;
    bool m_unsaved = false;
    CHistograms m_histograms;
};

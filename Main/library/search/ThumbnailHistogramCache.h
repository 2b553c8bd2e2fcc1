#pragma once

// The colour histograms of a Thumbnail store's records (MediaItem.h) held in memory, so that a
// search by picture compares every medium without reading the store. The store owns the cache as
// its watcher: a thumbnail written is read back at once (under the store's lock, from the page it
// was just written to), a removed one is forgotten, and any wider change drops everything for the
// next search to load again. Loading reads every record's histogram as a search by the store's Get
// would, through a small window over each page file, at about one system call a record. The cache
// is never written anywhere: the store stays the record.
//
// Beside each histogram its coarse form, the sums of its bins over the 2 x 2 x 2 cubes of neighbouring
// bins: the distance between two coarse forms never exceeds the distance between the histograms, so
// a search reads the whole histogram of only the media whose coarse form comes near enough.
//
// Memory: 161 bytes for every slot of a page that holds a thumbnail (64 bins of 16 bits, 8 coarse
// sums of 32 bits and a mark), 82 KB for a page of 512, that is about 16 MB for 100,000 media, plus
// 4 bytes for every page number up to the highest.

#include "Main/library/stores/ThumbnailStoreWatcher.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

class CThumbnailStore;

class CThumbnailHistogramCache : public IThumbnailStoreWatcher
{
public:
    static constexpr int kBins = 64;
    static constexpr int kCoarseBins = 8;

    // The coarse form of 64 bins (4 x 4 x 4, the first channel fastest).
    static void MakeCoarse(const std::uint16_t* bins, std::uint32_t* coarse);

    // The histograms of one store: use For, which gives the store its cache.
    explicit CThumbnailHistogramCache(CThumbnailStore* store);
    ~CThumbnailHistogramCache() override;
    CThumbnailHistogramCache(const CThumbnailHistogramCache&) = delete;
    CThumbnailHistogramCache& operator=(const CThumbnailHistogramCache&) = delete;

    // The store's cache, made and handed to the store at the first call: null for a null store or
    // when the store's lock timed out.
    static CThumbnailHistogramCache* For(CThumbnailStore* store);

    // The histograms by thumbnail number, the slots of a page in one block.
    struct SHistograms
    {
        std::size_t pageBits = 0;
        std::vector<std::int32_t> blockOfPage; // -1: no block
        std::vector<std::uint16_t> bins;       // kBins per slot of every block
        std::vector<std::uint32_t> coarse;     // kCoarseBins per slot of every block
        std::vector<std::uint8_t> present;     // 1 where a slot's bins hold its histogram

        // The entry of the thumbnail at `number`, or -1 when there is no histogram there.
        std::ptrdiff_t EntryOf(int number) const
        {
            if (number < 0)
                return -1;
            const std::size_t page = static_cast<std::size_t>(number) >> pageBits;
            if (page >= blockOfPage.size() || blockOfPage[page] < 0)
                return -1;
            const std::size_t entry = static_cast<std::size_t>(blockOfPage[page]) << pageBits |
                                      (static_cast<std::size_t>(number) & ((std::size_t{1} << pageBits) - 1));
            return present[entry] ? static_cast<std::ptrdiff_t>(entry) : -1;
        }
        // The 64 bins of the thumbnail at `number`, or null when there is no histogram there.
        const std::uint16_t* Find(int number) const
        {
            const std::ptrdiff_t entry = EntryOf(number);
            return entry < 0 ? nullptr : &bins[static_cast<std::size_t>(entry) * kBins];
        }
        // The entry of `number` (>= 0), its page's block made when missing.
        std::size_t EntryFor(int number);
        // Puts a histogram (kBins values) at the entry, or marks it absent when `bins` is null.
        void Put(std::size_t entry, const std::uint32_t* values);
    };

    // The histograms, loaded when they are not in memory and held still while the view lives:
    // writes to the store wait for it, so keep it briefly. An empty view (no lock held) when the
    // store's lock timed out.
    class CView
    {
    public:
        CView() = default;
        explicit operator bool() const { return m_histograms != nullptr; }
        const std::uint16_t* Find(int number) const { return m_histograms->Find(number); }
        std::ptrdiff_t EntryOf(int number) const { return m_histograms->EntryOf(number); }
        const std::uint16_t* Bins(std::ptrdiff_t entry) const
        {
            return &m_histograms->bins[static_cast<std::size_t>(entry) * kBins];
        }
        const std::uint32_t* Coarse(std::ptrdiff_t entry) const
        {
            return &m_histograms->coarse[static_cast<std::size_t>(entry) * kCoarseBins];
        }

    private:
        friend class CThumbnailHistogramCache;
        CView(std::unique_lock<std::mutex> lock, const SHistograms* histograms)
            : m_lock(std::move(lock)), m_histograms(histograms)
        {
        }
        std::unique_lock<std::mutex> m_lock;
        const SHistograms* m_histograms = nullptr;
    };
    CView Lock();

    void ThumbnailWritten(int number) override;
    void ThumbnailRemoved(int number) override;
    void StoreChanged() override;

private:
    // Reads every histogram from the store and puts them in place, under the store's lock so that
    // no write comes between: false on a lock timeout.
    bool Load();

    CThumbnailStore* m_store;
    std::size_t m_pageBits;
    std::mutex m_mutex;
    // Guarded by m_mutex: whether the histograms hold the store's.
    bool m_loaded = false;
    SHistograms m_histograms;
};

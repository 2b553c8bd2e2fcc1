#pragma once

// The colour histograms of a Thumbnail store's records (MediaItem.h) held in memory, so that a
// search by picture compares every medium without reading the store. The store owns the cache as
// its watcher: a thumbnail written is read back at once (under the store's lock, from the page it
// was just written to), a removed one is forgotten, and any wider change drops everything for the
// next search to load again. Loading reads every record's histogram as a search by the store's Get
// would, through a small window over each page file, at about one system call a record. The cache
// is never written anywhere: the store stays the record.
//
// Memory: 129 bytes for every slot of a page that holds a thumbnail (64 bins of 16 bits and a mark),
// 66 KB for a page of 512, that is about 13 MB for 100,000 media, plus 4 bytes for every page
// number up to the highest.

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
        std::vector<std::uint8_t> present;     // 1 where a slot's bins hold its histogram

        // The 64 bins of the thumbnail at `number`, or null when there is no histogram there.
        const std::uint16_t* Find(int number) const
        {
            if (number < 0)
                return nullptr;
            const std::size_t page = static_cast<std::size_t>(number) >> pageBits;
            if (page >= blockOfPage.size() || blockOfPage[page] < 0)
                return nullptr;
            const std::size_t entry = static_cast<std::size_t>(blockOfPage[page]) << pageBits |
                                      (static_cast<std::size_t>(number) & ((std::size_t{1} << pageBits) - 1));
            return present[entry] ? &bins[entry * kBins] : nullptr;
        }
        // The entry of `number` (>= 0), its page's block made when missing.
        std::size_t EntryFor(int number);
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

#include "Main/library/search/ThumbnailHistogramCache.h"

#include "Main/library/search/ThumbnailHistogramReader.h"
#include "Main/library/stores/ThumbnailStore.h"

#include <bit>
#include <memory>
#include <utility>

namespace {

// A load that a wider change dropped before the search could use it is tried again this many
// times before the search gives up.
constexpr int kLoadAttempts = 4;

} // namespace

std::size_t CThumbnailHistogramCache::SHistograms::EntryFor(int number)
{
    const std::size_t page = static_cast<std::size_t>(number) >> pageBits;
    if (page >= blockOfPage.size())
        blockOfPage.resize(page + 1, -1);
    if (blockOfPage[page] < 0) {
        blockOfPage[page] = static_cast<std::int32_t>(present.size() >> pageBits);
        present.resize(present.size() + (std::size_t{1} << pageBits), 0);
        bins.resize(present.size() * kBins, 0);
        coarse.resize(present.size() * kCoarseBins, 0);
    }
    return static_cast<std::size_t>(blockOfPage[page]) << pageBits |
           (static_cast<std::size_t>(number) & ((std::size_t{1} << pageBits) - 1));
}

void CThumbnailHistogramCache::SHistograms::Put(std::size_t entry, const std::uint32_t* values)
{
    std::uint16_t* to = &bins[entry * kBins];
    for (int i = 0; i < kBins; ++i)
        to[i] = values ? static_cast<std::uint16_t>(values[i]) : 0;
    MakeCoarse(to, &coarse[entry * kCoarseBins]);
    present[entry] = values ? 1 : 0;
}

void CThumbnailHistogramCache::MakeCoarse(const std::uint16_t* bins, std::uint32_t* coarse)
{
    for (int k = 0; k < kCoarseBins; ++k)
        coarse[k] = 0;
    for (int i = 0; i < kBins; ++i)
        coarse[((i & 3) >> 1) | (((i >> 2) & 3) >> 1) << 1 | ((i >> 4) >> 1) << 2] += bins[i];
}

CThumbnailHistogramCache::CThumbnailHistogramCache(CThumbnailStore* store)
    : m_store(store),
      m_pageBits(static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(store->GetPageSize()))))
{
    m_histograms.pageBits = m_pageBits;
}

CThumbnailHistogramCache::~CThumbnailHistogramCache() = default;

CThumbnailHistogramCache* CThumbnailHistogramCache::For(CThumbnailStore* store)
{
    if (!store)
        return nullptr;
    if (auto* cache = dynamic_cast<CThumbnailHistogramCache*>(store->GetWatcher()))
        return cache;
    auto cache = std::make_unique<CThumbnailHistogramCache>(store);
    CThumbnailHistogramCache* made = cache.get();
    return store->SetWatcher(std::move(cache)) ? made : nullptr;
}

CThumbnailHistogramCache::CView CThumbnailHistogramCache::Lock()
{
    for (int attempt = 0; attempt <= kLoadAttempts; ++attempt) {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_loaded)
            return CView(std::move(lock), &m_histograms);
        lock.unlock();
        if (attempt == kLoadAttempts || !Load())
            break;
    }
    return {};
}

bool CThumbnailHistogramCache::Load()
{
    SHistograms loaded;
    loaded.pageBits = m_pageBits;
    // The histograms go in place under the store's lock, so no thumbnail written after the visit
    // can be told to a cache that does not hold the store yet.
    CThumbnailHistogramReader reader;
    return m_store->VisitThumbnails(
        [&loaded, &reader](int number, CByteStream* stream) {
            // As Get reads a thumbnail: an item that raises has found nothing.
            int found = 0;
            try {
                found = reader.ReadThumbnail(stream);
            } catch (...) {
                found = 0;
            }
            if (found != 1)
                return;
            loaded.Put(loaded.EntryFor(number), reader.histogram.bins);
        },
        [this, &loaded] {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_histograms = std::move(loaded);
            m_loaded = true;
        });
}

void CThumbnailHistogramCache::ThumbnailWritten(int number)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_loaded || number < 0)
            return;
    }
    // Read back while the store's lock is still held by the writer, and without the cache's: a
    // search holding the cache never waits for the store.
    CThumbnailHistogramReader reader;
    const bool found = m_store->Get(number, &reader) == 1;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_loaded)
        return;
    m_histograms.Put(m_histograms.EntryFor(number), found ? reader.histogram.bins : nullptr);
}

void CThumbnailHistogramCache::ThumbnailRemoved(int number)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_loaded || !m_histograms.Find(number))
        return;
    m_histograms.Put(m_histograms.EntryFor(number), nullptr);
}

void CThumbnailHistogramCache::StoreChanged()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_loaded = false;
    m_histograms = SHistograms{};
    m_histograms.pageBits = m_pageBits;
}

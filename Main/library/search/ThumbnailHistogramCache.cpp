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
    }
    return static_cast<std::size_t>(blockOfPage[page]) << pageBits |
           (static_cast<std::size_t>(number) & ((std::size_t{1} << pageBits) - 1));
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
            const std::size_t entry = loaded.EntryFor(number);
            for (int i = 0; i < kBins; ++i)
                loaded.bins[entry * kBins + static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(reader.histogram.bins[i]);
            loaded.present[entry] = 1;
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
    const std::size_t entry = m_histograms.EntryFor(number);
    for (int i = 0; i < kBins; ++i)
        m_histograms.bins[entry * kBins + static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(reader.histogram.bins[i]);
    m_histograms.present[entry] = found ? 1 : 0;
}

void CThumbnailHistogramCache::ThumbnailRemoved(int number)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_loaded || !m_histograms.Find(number))
        return;
    m_histograms.present[m_histograms.EntryFor(number)] = 0;
}

void CThumbnailHistogramCache::StoreChanged()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_loaded = false;
    m_histograms = SHistograms{};
    m_histograms.pageBits = m_pageBits;
}

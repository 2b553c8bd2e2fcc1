#include "Main/library/search/ThumbnailHistogramCache.h"

#include "Main/library/search/ThumbnailHistogramReader.h"
#include "Main/library/stores/ThumbnailStore.h"

#include "Platform/base/FileSystem.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <utility>

namespace {

// A load that a wider change dropped before the search could use it is tried again this many
// times before the search gives up.
constexpr int kLoadAttempts = 4;

constexpr int kBins = CThumbnailHistogramCache::kBins;
constexpr int kCoarse = CThumbnailHistogramCache::kCoarse;

} // namespace

const std::uint16_t* CThumbnailHistogramCache::CHistograms::Find(int number, std::uint16_t* scratch) const
{
    if (number < 0)
        return nullptr;
    const SPageBlock* block = Block(static_cast<int>(static_cast<unsigned>(number) >> m_pageBits));
    const std::size_t slot = static_cast<std::size_t>(number) & ((std::size_t{1} << m_pageBits) - 1);
    return block && block->present[slot] ? CThumbnailHistogramFile::Bins(*block, slot, scratch) : nullptr;
}

CThumbnailHistogramCache::CHistograms::SWritable CThumbnailHistogramCache::CHistograms::OwnedBlock(int page)
{
    const std::size_t slots = std::size_t{1} << m_pageBits;
    const std::size_t index = static_cast<std::size_t>(page);
    if (index >= m_blockOfPage.size())
        m_blockOfPage.resize(index + 1, -1);
    if (m_blockOfPage[index] < 0) {
        m_blockOfPage[index] = static_cast<std::int32_t>(m_blocks.size());
        m_blocks.push_back(SBlock{SPageBlock{page, nullptr, nullptr, nullptr}, nullptr});
    }
    SBlock& block = m_blocks[static_cast<std::size_t>(m_blockOfPage[index])];
    const bool made = !block.owned;
    if (made)
        block.owned = std::make_unique_for_overwrite<std::uint8_t[]>(slots * (2 * kBins + 2 * kCoarse + 1));
    // Bins first, so that every part stays aligned to its words.
    auto* bins = reinterpret_cast<std::uint16_t*>(block.owned.get());
    const SWritable parts{bins, bins + slots * kBins, reinterpret_cast<std::uint8_t*>(bins + slots * (kBins + kCoarse))};
    if (!made)
        return parts;
    std::memset(parts.bins, 0, slots * kBins * 2);
    if (block.view.present) {
        std::memcpy(parts.coarse, block.view.coarse, slots * kCoarse * 2);
        std::memcpy(parts.present, block.view.present, slots);
        std::uint16_t scratch[kBins];
        for (std::size_t slot = 0; slot < slots; ++slot) {
            const std::uint16_t* from = parts.present[slot] ? CThumbnailHistogramFile::Bins(block.view, slot, scratch) : nullptr;
            if (from)
                std::memcpy(parts.bins + slot * kBins, from, kBins * 2);
            else
                parts.present[slot] = 0;
        }
    } else {
        std::memset(parts.coarse, 0, slots * kCoarse * 2);
        std::memset(parts.present, 0, slots);
    }
    block.view = SPageBlock{page, parts.present, parts.coarse, parts.bins};
    return parts;
}

void CThumbnailHistogramCache::CHistograms::Set(int number, const std::uint32_t* bins)
{
    const std::size_t slot = static_cast<std::size_t>(number) & ((std::size_t{1} << m_pageBits) - 1);
    const SWritable block = OwnedBlock(static_cast<int>(static_cast<unsigned>(number) >> m_pageBits));
    std::uint16_t* to = block.bins + slot * kBins;
    for (int i = 0; i < kBins; ++i)
        to[i] = bins ? static_cast<std::uint16_t>(bins[i]) : 0;
    CThumbnailHistogramFile::CoarseOf(to, block.coarse + slot * kCoarse);
    block.present[slot] = bins ? 1 : 0;
}

void CThumbnailHistogramCache::CHistograms::Adopt(CThumbnailHistogramFile::SContent content)
{
    for (const SPageBlock& block : content.blocks) {
        const std::size_t index = static_cast<std::size_t>(block.page);
        if (index >= m_blockOfPage.size())
            m_blockOfPage.resize(index + 1, -1);
        if (m_blockOfPage[index] >= 0)
            continue;
        m_blockOfPage[index] = static_cast<std::int32_t>(m_blocks.size());
        m_blocks.push_back(SBlock{block, nullptr});
    }
    m_files.push_back(std::move(content.bytes));
}

std::vector<CThumbnailHistogramCache::SPageBlock> CThumbnailHistogramCache::CHistograms::Blocks() const
{
    std::vector<SPageBlock> blocks;
    for (int page = 0; page < PageLimit(); ++page)
        if (const SPageBlock* block = Block(page))
            blocks.push_back(*block);
    return blocks;
}

CThumbnailHistogramCache::CThumbnailHistogramCache(CThumbnailStore* store)
    : m_store(store),
      m_pageBits(static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(store->GetPageSize())))),
      m_histograms(m_pageBits)
{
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

bool CThumbnailHistogramCache::LoadFile()
{
    // The derived file, when the store vouches for it: unchanged since the file was written.
    const std::string path = m_store->DerivedFilePath();
    CThumbnailHistogramFile::SContent content;
    if (path.empty() || !m_store->DerivedFileCurrent() ||
        !CThumbnailHistogramFile::Read(path, m_pageBits, {m_store->GetCount(), m_store->GetPageCount()}, &content))
        return false;
    CHistograms loaded(m_pageBits);
    loaded.Adopt(std::move(content));
    std::lock_guard<std::mutex> lock(m_mutex);
    m_histograms = std::move(loaded);
    m_loaded = true;
    m_unsaved = false;
    return true;
}

bool CThumbnailHistogramCache::Load()
{
    bool fromFile = false;
    const bool locked = m_store->WithLock([this, &fromFile] { fromFile = LoadFile(); });
    if (!locked)
        return false;
    if (fromFile)
        return true;

    CHistograms loaded(m_pageBits);
    CThumbnailHistogramReader reader;
    // The histograms go in place under the store's lock, so no thumbnail written after the visit
    // can be told to a cache that does not hold the store yet.
    return m_store->VisitThumbnails(
        [&loaded, &reader](int number, CByteStream* stream) {
            // As Get reads a thumbnail: an item that raises has found nothing.
            int found = 0;
            try {
                found = reader.ReadThumbnail(stream);
            } catch (...) {
                found = 0;
            }
            if (found == 1)
                loaded.Set(number, reader.histogram.bins);
        },
        [this, &loaded] {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_histograms = std::move(loaded);
            m_loaded = true;
            m_unsaved = true;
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
    m_histograms.Set(number, found ? reader.histogram.bins : nullptr);
    m_unsaved = true;
}

void CThumbnailHistogramCache::ThumbnailRemoved(int number)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::uint16_t scratch[kBins];
    if (!m_loaded || !m_histograms.Find(number, scratch))
        return;
    m_histograms.Set(number, nullptr);
    m_unsaved = true;
}

void CThumbnailHistogramCache::StoreChanged()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_loaded = false;
    m_unsaved = false;
    m_histograms = CHistograms(m_pageBits);
}

void CThumbnailHistogramCache::PagesChanging()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_loaded) {
            m_unsaved = true;
            return;
        }
    }
    // The file is about to go: what it holds is taken now (one read), so that the session's
    // changes reach the histograms as they are made and the close writes them without visiting
    // every thumbnail. Without a file there is nothing to take; the close visits the store.
    if (LoadFile()) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_unsaved = true;
    }
}

bool CThumbnailHistogramCache::StoreClosing()
{
    const std::string path = m_store->DerivedFilePath();
    if (path.empty() || m_store->IsReadOnly())
        return false;
    bool loaded = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        loaded = m_loaded;
    }
    // Whatever the session did, the next one's first search finds the file current: nothing held
    // and the file gone or outdated means reading every thumbnail now (the store's lock is held,
    // and taken again by the visit).
    if (!loaded && m_store->DerivedFileCurrent() && PathExists(path.c_str()))
        return false;
    if (!loaded && !Load())
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_loaded || !m_unsaved)
        return false;
    // The pages on the disk before the file that describes them, so that no crash leaves the file
    // ahead of them.
    if (!m_store->SyncPages() ||
        !CThumbnailHistogramFile::Write(path, m_pageBits, {m_store->GetCount(), m_store->GetPageCount()}, m_histograms.Blocks()))
        return false;
    m_unsaved = false;
    return true;
}

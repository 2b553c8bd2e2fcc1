#include "Main/library/search/PictureSearch.h"

#include "Main/core/image/ImageBase.h"
#include "Main/core/image/LockedPixels.h"
#include "Main/core/imageops/ColorHistogram.h"
#include "Main/core/kernels/SadKernels.h"
#include "Main/core/util/CpuInfo.h"
#include "Main/core/util/TopNList.h"
#include "Main/library/database/MediaTable.h"
#include "Main/library/search/ThumbnailHistogramCache.h"
#include "Main/library/stores/ThumbnailRecord.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr int kBinCounts[3] = {4, 4, 4};
constexpr int kKeepSmallest = 0;

} // namespace

CPictureSearch::CPictureSearch(CMediaTable* table, CThumbnailStore* thumbnails, int n)
    : m_limit(std::max(n, 0)), m_query(std::make_unique<CColorHistogram>(kBinCounts)), m_thumbnails(thumbnails),
      m_table(table), m_level(CCpuInfo().level)
{
}

CPictureSearch::~CPictureSearch() = default;

int CPictureSearch::SetQuery(CImageBase* picture)
{
    m_query->Clear();
    m_hasQuery = false;
    m_results = std::make_unique<CTopNList>(kKeepSmallest, m_limit);
    if (!picture || picture->IsYuvImage() || (picture->bpp != 24 && picture->bpp != 32))
        return 0;
    CPixelLock lock(picture);
    if (!lock.bits)
        return 0;
    m_query->AddPixels(lock.bits, picture->width, picture->height, picture->pitch, picture->bpp / 8);
    m_hasQuery = true;
    return 1;
}

int CPictureSearch::Run()
{
    // An empty query histogram lies within kMaxDistance of every thumbnail of fewer pixels, so a
    // search without a query would answer with the library's smallest thumbnails.
    if (!m_hasQuery || !m_table || !m_thumbnails)
        return 0;
    // A list of its own for every run, so that running again does not keep media twice.
    m_results = std::make_unique<CTopNList>(kKeepSmallest, m_limit);

    // Stored bins stop at 65535, so a query bin above that is |q - h| = (65535 - h) + (q - 65535):
    // the query is compared in 16 bits and the excess added. An excess at the limit matches nothing.
    std::uint16_t query[kThumbnailHistogramBins];
    std::uint64_t excess = 0;
    for (int i = 0; i < kThumbnailHistogramBins; ++i) {
        const std::uint32_t bin = m_query->bins[i];
        query[i] = static_cast<std::uint16_t>(std::min<std::uint32_t>(bin, 0xFFFF));
        excess += bin - query[i];
    }
    if (excess >= static_cast<std::uint64_t>(kMaxDistance))
        return 0;

    CThumbnailHistogramCache* cache = CThumbnailHistogramCache::For(m_thumbnails);
    if (!cache)
        return 0;
    SadWordsKernel* const distanceOf = g_sadWordsKernels[m_level];
    struct SMatch
    {
        int distance;
        MediaId id;
        bool operator<(const SMatch& other) const
        {
            return distance != other.distance ? distance < other.distance : id < other.id;
        }
    };
    std::vector<SMatch> matches;
    {
        const CThumbnailHistogramCache::CView histograms = cache->Lock();
        if (!histograms)
            return 0;
        // One array of thumbnail numbers in media order instead of every record, which lie apart on
        // the heap: with the histograms in thumbnail order both are read front to back.
        const std::vector<std::int32_t>& numbers = m_table->GetThumbnailNumbers();
        const int slots = static_cast<int>(numbers.size());
        for (int id = 0; id < slots; ++id) {
            const std::uint16_t* bins = histograms.Find(numbers[static_cast<std::size_t>(id)]);
            if (!bins)
                continue;
            const std::uint64_t distance = distanceOf(query, bins, kThumbnailHistogramBins) + excess;
            if (distance < static_cast<std::uint64_t>(kMaxDistance))
                matches.push_back(SMatch{static_cast<int>(distance), id});
        }
    }
    // The nearest first and of equal distances the lower id, as the list keeps them when offered in
    // id order; offered in that order, each enters on the far side of the ones before it.
    const std::size_t kept = std::min(matches.size(), static_cast<std::size_t>(m_limit));
    std::partial_sort(matches.begin(), matches.begin() + static_cast<std::ptrdiff_t>(kept), matches.end());
    for (std::size_t i = 0; i < kept; ++i)
        m_results->Insert(matches[i].distance, matches[i].id);
    return static_cast<int>(matches.size());
}

std::vector<MediaId> CPictureSearch::GetResultIds(int count) const
{
    std::vector<MediaId> ids;
    if (!m_results || count <= 0)
        return ids;
    // Entries still empty hold a score beyond the limit; a count from an earlier run must not read them.
    for (int position = m_limit - std::min(count, m_limit); position < m_limit; ++position)
        if (m_results->Score(position) < kMaxDistance)
            ids.push_back(m_results->Value(position));
    return ids;
}

#include "Main/library/search/PictureSearch.h"

#include "Main/core/image/ImageBase.h"
#include "Main/core/image/PixelLock.h"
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

    // The coarse words of the query as the cache keeps each slot's: a lower bound of the distance
    // below the 16-bit one, so a slot whose bound reaches the limit left after the excess cannot match.
    std::uint16_t queryCoarse[CThumbnailHistogramCache::kCoarse];
    CThumbnailHistogramFile::CoarseOf(query, queryCoarse);
    const std::uint32_t limit = static_cast<std::uint32_t>(static_cast<std::uint64_t>(kMaxDistance) - excess);

    CThumbnailHistogramCache* cache = CThumbnailHistogramCache::For(m_thumbnails);
    if (!cache)
        return 0;
    SadWordsKernel* const distanceOf = g_sadWordsKernels[m_level];
    SadBoundScanKernel* const boundScan = g_sadBoundScanKernels[m_level];
    // The thumbnails nearer than the limit, by rising number, and a mark of each by number.
    struct SNear
    {
        int number;
        int distance;
    };
    std::vector<SNear> nearby;
    std::vector<std::uint64_t> marked;
    {
        const CThumbnailHistogramCache::CView histograms = cache->Lock();
        if (!histograms)
            return 0;
        const std::size_t pageBits = histograms->PageBits();
        const int slots = 1 << pageBits;
        std::vector<std::int32_t> candidates(static_cast<std::size_t>(slots));
        std::uint16_t scratch[CThumbnailHistogramCache::kBins];
        marked.assign(((static_cast<std::size_t>(histograms->PageLimit()) << pageBits) + 63) / 64, 0);
        for (int page = 0; page < histograms->PageLimit(); ++page) {
            const CThumbnailHistogramCache::SPageBlock* block = histograms->Block(page);
            if (!block)
                continue;
            const int count = boundScan(queryCoarse, block->coarse, block->present, slots, limit, candidates.data());
            for (int c = 0; c < count; ++c) {
                const std::size_t slot = static_cast<std::size_t>(candidates[static_cast<std::size_t>(c)]);
                const std::uint16_t* bins = CThumbnailHistogramFile::Bins(*block, slot, scratch);
                if (!bins)
                    continue;
                const std::uint64_t distance = distanceOf(query, bins, kThumbnailHistogramBins) + excess;
                if (distance >= static_cast<std::uint64_t>(kMaxDistance))
                    continue;
                const std::size_t number = static_cast<std::size_t>(page) << pageBits | slot;
                nearby.push_back(SNear{static_cast<int>(number), static_cast<int>(distance)});
                marked[number / 64] |= std::uint64_t{1} << (number % 64);
            }
        }
    }
    // Then the media that show them, in id order.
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
    if (!nearby.empty()) {
        const std::vector<std::int32_t>& numbers = m_table->GetThumbnailNumbers();
        const std::size_t markedNumbers = marked.size() * 64;
        for (std::size_t id = 0; id < numbers.size(); ++id) {
            const std::size_t number = static_cast<std::size_t>(static_cast<std::uint32_t>(numbers[id]));
            if (number >= markedNumbers || !(marked[number / 64] >> (number % 64) & 1))
                continue;
            const auto it = std::lower_bound(nearby.begin(), nearby.end(), static_cast<int>(number),
                                             [](const SNear& n, int wanted) { return n.number < wanted; });
            matches.push_back(SMatch{it->distance, static_cast<MediaId>(id)});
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

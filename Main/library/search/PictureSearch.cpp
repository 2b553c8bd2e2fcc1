#include "Main/library/search/PictureSearch.h"

#include "Main/core/image/ImageBase.h"
#include "Main/core/image/LockedPixels.h"
#include "Main/core/imageops/ColorHistogram.h"
#include "Main/core/util/CpuInfo.h"
#include "Main/core/util/TopNList.h"
#include "Main/library/database/MediaRecord.h"
#include "Main/library/database/MediaTable.h"
#include "Main/library/search/ThumbnailHistogramReader.h"
#include "Main/library/stores/ThumbnailStore.h"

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
    auto reader = std::make_unique<CThumbnailHistogramReader>();
    int count = 0;
    const int slots = m_table->GetRecordSlotCount();
    for (int id = 0; id < slots; ++id) {
        const CMediaRecord* record = m_table->GetRecord(id);
        if (!record || m_thumbnails->Get(record->thumbnailIndex, reader.get()) <= 0)
            continue;
        // Compared in 64 bits, before it is narrowed to the list's 32-bit score.
        const std::uint64_t distance = m_query->Distance(reader->histogram, m_level);
        if (distance < static_cast<std::uint64_t>(kMaxDistance)) {
            m_results->Insert(static_cast<int>(distance), id);
            ++count;
        }
    }
    return count;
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

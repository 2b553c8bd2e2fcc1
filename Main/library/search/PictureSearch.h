#pragma once

// Search by picture: the media whose thumbnails have colours like a query picture. The query's
// 4 x 4 x 4 colour histogram is compared with the one that ends every medium's thumbnail record
// (MediaItem.h), held in memory in step with the Thumbnail store (ThumbnailHistogramCache.h; the
// first search loads it). The distance is the sum
// of the absolute bin differences; pixel counts are not normalised, so a query of another size
// than the library's thumbnails (at most 96 x 96) comes out farther. Media nearer than
// kMaxDistance match, and the N nearest are kept. Hidden media are searched too: the views that
// show the result apply the hidden marks. The search reads the media table without the library's
// lock, so it runs on the user-interface thread like the table's other readers.

#include "Main/library/items/MediaItem.h"

#include <memory>
#include <vector>

class CColorHistogram;
class CImageBase;
class CMediaTable;
class CThumbnailStore;
class CTopNList;

class CPictureSearch
{
public:
    // Matches lie strictly below this distance.
    static constexpr int kMaxDistance = 4000;

    // The table and the store stay the caller's and must outlive the search; with either null
    // nothing is found. `n` results are kept (the search pane keeps 40).
    CPictureSearch(CMediaTable* table, CThumbnailStore* thumbnails, int n);
    ~CPictureSearch();
    CPictureSearch(const CPictureSearch&) = delete;
    CPictureSearch& operator=(const CPictureSearch&) = delete;

    // Counts the picture's pixels into the query histogram and makes a new, empty result list:
    // 1, or 0 for a null picture or one that is not an RGB picture of 24 or 32 bits with pixels,
    // which leaves the search without a query. The picture stays the caller's.
    int SetQuery(CImageBase* picture);

    // Compares the query with every medium whose thumbnail record holds a histogram into a new
    // result list: the number of matches, which may exceed N, while the list keeps the min(count, N)
    // nearest. 0 without a query, or when the store's lock timed out.
    int Run();

    // The result list: scores are distances and values media ids, the nearest at entry N - 1;
    // null before SetQuery.
    const CTopNList* GetResultList() const { return m_results.get(); }
    // The kept matches for Run's answer `count`: the min(count, N) ids from entry N - min(count, N)
    // on, from the largest kept distance to the smallest, and of equal distances the higher id
    // first.
    std::vector<MediaId> GetResultIds(int count) const;

private:
    int m_limit;
    std::unique_ptr<CColorHistogram> m_query;
    bool m_hasQuery = false;
    CThumbnailStore* m_thumbnails;
    CMediaTable* m_table;
    std::unique_ptr<CTopNList> m_results;
    // The processor level of the distance kernel.
    int m_level;
};

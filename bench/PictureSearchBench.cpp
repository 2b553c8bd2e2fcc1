// Search by picture over a library of 100,000 media (the records of bench/PhotoLibrary.h, each with a
// photo-like 96 x 72 thumbnail record written by the media items' writer into a Thumbnail store of
// 512 thumbnails a page). Four ways give the same result list for the same query:
// - BM_PictureSearch: the search as the program runs it, the histograms already held in memory in
//   step with the store (a search after the first);
// - BM_FirstPictureSearch: the same on a store just opened, so that the search first loads the
//   histograms from the file kept beside the pages (written when any session of the library closes
//   the store, searched or not, and removed by the store before its pages change);
// - BM_SearchReadingEveryRecord: the histograms read from the store record by record at every search
//   (the search before the histograms were held);
// - BM_SearchDecodingThumbnails: the search done without stored histograms, reading every thumbnail
//   picture and counting its colours (what the stored histogram saves);
// - BM_FlatScan: the peer, a plain scan of the same histograms copied into one flat array in media
//   order (what a program that keeps nothing but that array would do); BM_FlatScanFromFile the same
//   array read first from a file of its own, the peer of the first search;
// - the ...BetweenWork variants time one search after other work has filled the processor's caches
//   with other data, as a search the user starts now and then meets them.
// The store is made once in the temporary folder (about 2 GB, kept for later runs unless
// TAVELOR_BENCH_CLEAN=1) and read into the page cache before timing (warm cache).
// bench/picture_search.sh prints the figures. The seed comes from TAVELOR_BENCH_SEED when set.

#include "Main/core/image/ImageRecord.h"
#include "Main/core/image/PixelLock.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/imageops/ColorHistogram.h"
#include "Main/core/io/ByteStream.h"
#include "Main/core/util/CpuInfo.h"
#include "Main/core/util/TopNList.h"
#include "Main/library/database/MediaRecord.h"
#include "Main/library/database/MediaTable.h"
#include "Main/library/items/MediaItem.h"
#include "Main/library/search/PictureSearch.h"
#include "Main/library/search/ThumbnailHistogramCache.h"
#include "Main/library/search/ThumbnailHistogramReader.h"
#include "Main/library/stores/ThumbnailItem.h"
#include "Main/library/stores/ThumbnailRecord.h"
#include "Main/library/stores/ThumbnailStore.h"
#include "Platform/base/FileSystem.h"
#include "Platform/base/Folders.h"
#include "bench/PhotoLibrary.h"
#include "bench/PhotoThumbnail.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kMedia = 100000;
constexpr int kColumns = 20;
constexpr int kLimit = 40;
constexpr int kPageBits = 9;
constexpr int kBinCounts[3] = {4, 4, 4};
// The query: the thumbnail of one medium, so that at least that one matches.
constexpr int kQueryIndex = 54321;

// Writes a thumbnail record as the media items do.
class CRecordWriter : public IThumbnailItem
{
public:
    explicit CRecordWriter(CImageBase* thumbnail) : picture(thumbnail) {}
    virtual ~CRecordWriter() = default;
    int ReadThumbnail(CByteStream*) override { return 0; }
    int WriteThumbnail(CByteStream* stream) override { return WriteThumbnailRecord(picture, stream); }
    CImageBase* picture;
};

// Reads the thumbnail picture of a record, as a search without stored histograms would.
class CPictureReader : public IThumbnailItem
{
public:
    virtual ~CPictureReader() = default;
    int ReadThumbnail(CByteStream* stream) override
    {
        picture = ReadImageRecordFromStream(stream);
        return picture ? 1 : 0;
    }
    int WriteThumbnail(CByteStream*) override { return 0; }
    std::unique_ptr<CRasterImage> picture;
};

struct SResult
{
    int count = 0;
    std::vector<int> scores, values;
    bool operator==(const SResult&) const = default;
};

SResult ResultOf(int count, const CTopNList& list)
{
    SResult result{count, {}, {}};
    for (int i = 0; i < list.Count(); ++i) {
        result.scores.push_back(list.Score(i));
        result.values.push_back(list.Value(i));
    }
    return result;
}

void ReadWholeFileToCache(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> buffer(1 << 20);
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
    }
}

struct SData
{
    std::string storeFolder;
    std::unique_ptr<CMediaTable> table;
    std::unique_ptr<CThumbnailStore> store;
    std::unique_ptr<CRasterImage> query;
    // The peer's data: every medium's histogram in media order, and the media ids.
    std::vector<std::uint16_t> flat;
    std::vector<int> flatIds;
    std::string flatPath;
    std::uint16_t flatQuery[kThumbnailHistogramBins] = {};
};

SResult DecodingSearch(SData& data, CColorHistogram& query);
SResult RecordReadingSearch(SData& data, const CColorHistogram& query);
SResult ProgramSearch(CMediaTable& table, CThumbnailStore& store, CImageBase* query);
SResult FlatScan(const std::uint16_t* query, const std::vector<std::uint16_t>& flat, const std::vector<int>& ids);
void FillFlat(SData& data);

SData& Data()
{
    static SData data = [] {
        SData d;
        const std::uint32_t seed = photo_library::Seed();
        const std::string folder = GetTempFolder() + "/bench-picture-search-" + std::to_string(seed);
        d.storeFolder = folder + "/Thumbnail";
        const std::string marker = folder + "/complete";
        if (!PathExists(marker.c_str())) {
            std::fprintf(stderr, "making %d thumbnail records in %s (seed %u) ...\n", kMedia, folder.c_str(), seed);
            std::filesystem::remove_all(folder);
            std::filesystem::create_directories(folder);
            CThumbnailStore store(d.storeFolder.c_str(), true, true, kPageBits, false);
            for (int i = 0; i < kMedia; ++i) {
                auto thumbnail = photo_thumbnail::Make(i, seed);
                CRecordWriter writer(thumbnail.get());
                if (store.Add(&writer) != i)
                    std::abort();
            }
            store.Flush();
            std::ofstream(marker) << "complete\n";
        }
        // TAVELOR_BENCH_CLEAN=1 removes the files when the program ends; the path outlives every
        // static object, since the handler runs after their destructors.
        static const std::string* cleanFolder = nullptr;
        if (const char* clean = std::getenv("TAVELOR_BENCH_CLEAN"); clean && std::strcmp(clean, "1") == 0) {
            cleanFolder = new std::string(folder);
            std::atexit([] { std::filesystem::remove_all(*cleanFolder); });
        }
        // The histograms kept beside the pages, as a session that searched writes them when it
        // closes the store.
        {
            CThumbnailStore writable(d.storeFolder.c_str(), true, true, kPageBits, false);
            CThumbnailHistogramCache* cache = CThumbnailHistogramCache::For(&writable);
            if (!cache || !cache->Lock())
                std::abort();
        }
        if (!PathExists((d.storeFolder + "/histograms.bin").c_str()))
            std::abort();
        for (const auto& entry : std::filesystem::directory_iterator(d.storeFolder))
            ReadWholeFileToCache(entry.path().string());

        // The records of a photo library, medium i showing thumbnail i.
        d.table = std::make_unique<CMediaTable>((folder + "/Media.hmd").c_str(), nullptr);
        photo_library::FillTable(*d.table, seed, kMedia, kColumns);
        d.store = std::make_unique<CThumbnailStore>(d.storeFolder.c_str(), true, true, kPageBits, true);
        d.query = photo_thumbnail::Make(kQueryIndex, seed);

        // The four searches agree, checked once here, outside the timing; the first one run leaves
        // the histograms in memory for BM_PictureSearch.
        const SResult program = ProgramSearch(*d.table, *d.store, d.query.get());
        const int count = program.count;
        CColorHistogram query(kBinCounts);
        {
            CPixelLock lock(d.query.get());
            query.AddPixels(lock.bits, d.query->width, d.query->height, d.query->pitch, 3);
        }
        CThumbnailStore fresh(d.storeFolder.c_str(), true, true, kPageBits, true);
        if (count < 1 || program.values.back() != kQueryIndex || !(DecodingSearch(d, query) == program) ||
            !(RecordReadingSearch(d, query) == program) || !(ProgramSearch(*d.table, fresh, d.query.get()) == program)) {
            std::fprintf(stderr, "the searches disagree\n");
            std::abort();
        }
        FillFlat(d);
        for (int i = 0; i < kThumbnailHistogramBins; ++i)
            d.flatQuery[i] = static_cast<std::uint16_t>(query.bins[i]);
        if (!(FlatScan(d.flatQuery, d.flat, d.flatIds) == program)) {
            std::fprintf(stderr, "the flat scan disagrees\n");
            std::abort();
        }
        std::fprintf(stderr, "%d matches below the limit\n", count);
        return d;
    }();
    return data;
}

SResult DecodingSearch(SData& data, CColorHistogram& query)
{
    const int level = CCpuInfo().level;
    CTopNList list(0, kLimit);
    CPictureReader reader;
    CColorHistogram histogram(kBinCounts);
    int count = 0;
    for (int id = 0; id < data.table->GetRecordSlotCount(); ++id) {
        const CMediaRecord* record = data.table->GetRecord(id);
        if (!record || data.store->Get(record->thumbnailIndex, &reader) <= 0)
            continue;
        histogram.Clear();
        {
            CPixelLock lock(reader.picture.get());
            histogram.AddPixels(lock.bits, reader.picture->width, reader.picture->height, reader.picture->pitch, 3);
        }
        const std::uint64_t distance = query.Distance(histogram, level);
        if (distance < CPictureSearch::kMaxDistance) {
            list.Insert(static_cast<int>(distance), id);
            ++count;
        }
    }
    return ResultOf(count, list);
}

SResult RecordReadingSearch(SData& data, const CColorHistogram& query)
{
    const int level = CCpuInfo().level;
    CTopNList list(0, kLimit);
    CThumbnailHistogramReader reader;
    int count = 0;
    for (int id = 0; id < data.table->GetRecordSlotCount(); ++id) {
        const CMediaRecord* record = data.table->GetRecord(id);
        if (!record || data.store->Get(record->thumbnailIndex, &reader) <= 0)
            continue;
        const std::uint64_t distance = query.Distance(reader.histogram, level);
        if (distance < CPictureSearch::kMaxDistance) {
            list.Insert(static_cast<int>(distance), id);
            ++count;
        }
    }
    return ResultOf(count, list);
}

SResult ProgramSearch(CMediaTable& table, CThumbnailStore& store, CImageBase* query)
{
    CPictureSearch search(&table, &store, kLimit);
    search.SetQuery(query);
    const int count = search.Run();
    return ResultOf(count, *search.GetResultList());
}

void FillFlat(SData& data)
{
    CThumbnailHistogramReader reader;
    for (int id = 0; id < data.table->GetRecordSlotCount(); ++id) {
        const CMediaRecord* record = data.table->GetRecord(id);
        if (!record || data.store->Get(record->thumbnailIndex, &reader) <= 0)
            continue;
        for (int i = 0; i < kThumbnailHistogramBins; ++i)
            data.flat.push_back(static_cast<std::uint16_t>(reader.histogram.bins[i]));
        data.flatIds.push_back(id);
    }
    data.flatPath = data.storeFolder + "/../flat-histograms";
    std::ofstream(data.flatPath, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.flat.data()), static_cast<std::streamsize>(data.flat.size() * 2));
    ReadWholeFileToCache(data.flatPath);
}

// The peer: the sum of absolute differences over each histogram of the array, in a loop the
// compiler vectorises, the matches kept and the nearest 40 put in order as the program does.
SResult FlatScan(const std::uint16_t* query, const std::vector<std::uint16_t>& flat, const std::vector<int>& ids)
{
    struct SMatch
    {
        int distance;
        int id;
        bool operator<(const SMatch& o) const { return distance != o.distance ? distance < o.distance : id < o.id; }
    };
    std::vector<SMatch> matches;
    const std::size_t count = ids.size();
    for (std::size_t m = 0; m < count; ++m) {
        const std::uint16_t* bins = flat.data() + m * kThumbnailHistogramBins;
        std::uint32_t distance = 0;
        for (int i = 0; i < kThumbnailHistogramBins; ++i)
            distance += static_cast<std::uint32_t>(std::abs(static_cast<int>(query[i]) - static_cast<int>(bins[i])));
        if (distance < static_cast<std::uint32_t>(CPictureSearch::kMaxDistance))
            matches.push_back(SMatch{static_cast<int>(distance), ids[m]});
    }
    const std::size_t kept = std::min(matches.size(), static_cast<std::size_t>(kLimit));
    std::partial_sort(matches.begin(), matches.begin() + static_cast<std::ptrdiff_t>(kept), matches.end());
    CTopNList list(0, kLimit);
    for (std::size_t i = 0; i < kept; ++i)
        list.Insert(matches[i].distance, matches[i].id);
    return ResultOf(static_cast<int>(matches.size()), list);
}

// Other work between two searches: 64 MB read and written, which leaves none of the search's data
// in the processor's caches.
void OtherWork()
{
    static std::vector<std::uint8_t> other(64u << 20, 1);
    for (std::size_t i = 0; i < other.size(); i += 64)
        other[i] = static_cast<std::uint8_t>(other[i] + 1);
    benchmark::ClobberMemory();
}

void BM_FlatScan(benchmark::State& state)
{
    SData& data = Data();
    for (auto _ : state)
        benchmark::DoNotOptimize(FlatScan(data.flatQuery, data.flat, data.flatIds));
    state.SetItemsProcessed(state.iterations() * kMedia);
}
BENCHMARK(BM_FlatScan)->Unit(benchmark::kMillisecond);

void BM_FlatScanFromFile(benchmark::State& state)
{
    SData& data = Data();
    for (auto _ : state) {
        std::vector<std::uint16_t> flat(data.flat.size());
        std::ifstream(data.flatPath, std::ios::binary)
            .read(reinterpret_cast<char*>(flat.data()), static_cast<std::streamsize>(flat.size() * 2));
        benchmark::DoNotOptimize(FlatScan(data.flatQuery, flat, data.flatIds));
    }
    state.SetItemsProcessed(state.iterations() * kMedia);
}
BENCHMARK(BM_FlatScanFromFile)->Unit(benchmark::kMillisecond);

template <class Search>
void TimeBetweenWork(benchmark::State& state, Search search)
{
    for (auto _ : state) {
        OtherWork();
        const auto start = std::chrono::steady_clock::now();
        search();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

void BM_FlatScanBetweenWork(benchmark::State& state)
{
    SData& data = Data();
    TimeBetweenWork(state, [&] { benchmark::DoNotOptimize(FlatScan(data.flatQuery, data.flat, data.flatIds)); });
}
BENCHMARK(BM_FlatScanBetweenWork)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PictureSearchBetweenWork(benchmark::State& state)
{
    SData& data = Data();
    TimeBetweenWork(state, [&] {
        CPictureSearch search(data.table.get(), data.store.get(), kLimit);
        search.SetQuery(data.query.get());
        benchmark::DoNotOptimize(search.Run());
    });
}
BENCHMARK(BM_PictureSearchBetweenWork)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PictureSearch(benchmark::State& state)
{
    SData& data = Data();
    for (auto _ : state) {
        CPictureSearch search(data.table.get(), data.store.get(), kLimit);
        search.SetQuery(data.query.get());
        benchmark::DoNotOptimize(search.Run());
    }
    state.SetItemsProcessed(state.iterations() * kMedia);
}
BENCHMARK(BM_PictureSearch)->Unit(benchmark::kMillisecond);

void BM_SearchDecodingThumbnails(benchmark::State& state)
{
    SData& data = Data();
    for (auto _ : state) {
        CColorHistogram query(kBinCounts);
        CPixelLock lock(data.query.get());
        query.AddPixels(lock.bits, data.query->width, data.query->height, data.query->pitch, 3);
        benchmark::DoNotOptimize(DecodingSearch(data, query));
    }
    state.SetItemsProcessed(state.iterations() * kMedia);
}
BENCHMARK(BM_SearchDecodingThumbnails)->Unit(benchmark::kMillisecond);

// A store opened for every search: the search loads the histograms first.
void BM_FirstPictureSearch(benchmark::State& state)
{
    SData& data = Data();
    for (auto _ : state) {
        CThumbnailStore store(data.storeFolder.c_str(), true, true, kPageBits, true);
        CPictureSearch search(data.table.get(), &store, kLimit);
        search.SetQuery(data.query.get());
        benchmark::DoNotOptimize(search.Run());
    }
    state.SetItemsProcessed(state.iterations() * kMedia);
}
BENCHMARK(BM_FirstPictureSearch)->Unit(benchmark::kMillisecond);

void BM_SearchReadingEveryRecord(benchmark::State& state)
{
    SData& data = Data();
    for (auto _ : state) {
        CColorHistogram query(kBinCounts);
        CPixelLock lock(data.query.get());
        query.AddPixels(lock.bits, data.query->width, data.query->height, data.query->pitch, 3);
        benchmark::DoNotOptimize(RecordReadingSearch(data, query));
    }
    state.SetItemsProcessed(state.iterations() * kMedia);
}
BENCHMARK(BM_SearchReadingEveryRecord)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

#include "Main/core/image/ImageRecord.h"
#include "Main/core/image/PixelLock.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/image/Yuv.h"
#include "Main/core/imageops/ColorHistogram.h"
#include "Main/core/io/ByteStream.h"
#include "Main/core/util/CpuInfo.h"
#include "Main/core/util/TopNList.h"
#include "Main/library/database/MediaRecord.h"
#include "Main/library/database/MediaTable.h"
#include "Main/library/items/ImageItem.h"
#include "Main/library/search/PictureSearch.h"
#include "Main/library/search/ThumbnailHistogramCache.h"
#include "Main/library/search/ThumbnailHistogramFile.h"
#include "Main/library/search/ThumbnailHistogramReader.h"
#include "Main/library/stores/ThumbnailRecord.h"
#include "Main/library/stores/ThumbnailStore.h"
#include "Platform/base/FileSystem.h"
#include "tests/library/LibraryFixture.h"
#include "tests/library/TestPictures.h"
#include "tests/support/BytesStream.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestSeed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kPaneLimit = 40;

// The reference: a histogram counted straight from the pixels, and the search done by sorting.
using Bins = std::array<std::int64_t, 64>;

Bins CountBins(CImageBase* picture)
{
    Bins bins{};
    CPixelLock lock(picture);
    const int step = picture->bpp / 8;
    for (int y = 0; y < picture->height; ++y)
        for (int x = 0; x < picture->width; ++x) {
            const std::uint8_t* p = lock.Row(y) + x * step;
            ++bins[static_cast<std::size_t>(p[0] / 64 + 4 * (p[1] / 64) + 16 * (p[2] / 64))];
        }
    return bins;
}

struct SExpected
{
    int count = 0;
    std::vector<MediaId> ids;           // in reading order: the largest kept distance first
    std::vector<std::int64_t> distances; // the same order
};

// Every medium with a histogram nearer than 4000, ordered by distance and then by id, the first n
// kept and read back from the farthest.
SExpected ReferenceSearch(const Bins& query, const std::vector<std::optional<Bins>>& library, int n)
{
    std::vector<std::pair<std::int64_t, MediaId>> matches;
    for (std::size_t id = 0; id < library.size(); ++id) {
        if (!library[id])
            continue;
        std::int64_t distance = 0;
        for (std::size_t bin = 0; bin < 64; ++bin)
            distance += std::llabs(query[bin] - (*library[id])[bin]);
        if (distance < 4000)
            matches.emplace_back(distance, static_cast<MediaId>(id));
    }
    std::sort(matches.begin(), matches.end());
    SExpected expected;
    expected.count = static_cast<int>(matches.size());
    matches.resize(std::min<std::size_t>(matches.size(), static_cast<std::size_t>(n)));
    for (auto it = matches.rbegin(); it != matches.rend(); ++it) {
        expected.distances.push_back(it->first);
        expected.ids.push_back(it->second);
    }
    return expected;
}

// Writes a picture's thumbnail record as media items do, or only its image record (as a record
// from before histograms, or a null picture record).
class CStoredThumbnail : public IThumbnailItem
{
public:
    CStoredThumbnail(CImageBase* thumbnail, bool withHistogram) : picture(thumbnail), histogram(withHistogram) {}
    virtual ~CStoredThumbnail() = default;
    int ReadThumbnail(CByteStream*) override { return 0; }
    int WriteThumbnail(CByteStream* stream) override
    {
        return histogram ? WriteThumbnailRecord(picture, stream) : WriteImageRecordToStream(picture, stream);
    }

    CImageBase* picture;
    bool histogram;
};

// A media table over a folder-mode Thumbnail store of 8 thumbnails a page, so that a search crosses
// pages, with the reference histogram of every medium that has one.
class CSearchLibrary
{
public:
    CSearchLibrary()
        : store(folder.Path("Thumbnail").c_str(), true, true, 3, false), table(folder.Path("Media.hmd").c_str(), &store)
    {
    }

    MediaId Add(CImageBase* thumbnail, bool withHistogram = true)
    {
        CStoredThumbnail item(thumbnail, withHistogram);
        const MediaId id = table.AddRecord(&item, 0, CMediaFileInfo(("/p/" + std::to_string(next++) + ".jpg").c_str()));
        EXPECT_GE(table.GetRecord(id)->thumbnailIndex, 0);
        Remember(id, withHistogram && thumbnail ? std::optional<Bins>(CountBins(thumbnail)) : std::nullopt);
        return id;
    }

    MediaId AddItem(CMediaItem& item)
    {
        const MediaId id = table.AddRecord(item.thumbnail ? &item : nullptr, item.kind, item.fileInfo);
        Remember(id, CountBins(item.thumbnail.get()));
        return id;
    }

    MediaId AddWithoutThumbnail()
    {
        const MediaId id = table.AddRecord(nullptr, 1, CMediaFileInfo(("/p/" + std::to_string(next++) + ".mpg").c_str()));
        Remember(id, std::nullopt);
        return id;
    }

    void Remember(MediaId id, std::optional<Bins> bins)
    {
        if (reference.size() <= static_cast<std::size_t>(id))
            reference.resize(static_cast<std::size_t>(id) + 1);
        reference[static_cast<std::size_t>(id)] = bins;
    }

    // Runs a search at every processor level and checks it against the reference: the count, the
    // ids and distances read from the list, and the list's unfilled entries. Answers the ids.
    std::vector<MediaId> Check(CImageBase* query, int n = kPaneLimit)
    {
        const SExpected expected = ReferenceSearch(CountBins(query), reference, n);
        std::vector<MediaId> ids;
        for (int level : {eCpuPlain, eCpuSse2, eCpuMmx}) {
            const int previous = OverrideCpuLevel(level);
            SCOPED_TRACE("level " + std::to_string(CCpuInfo().level));
            CPictureSearch search(&table, &store, n);
            EXPECT_EQ(search.SetQuery(query), 1);
            const int count = search.Run();
            OverrideCpuLevel(previous);
            EXPECT_EQ(count, expected.count);
            ids = search.GetResultIds(count);
            EXPECT_EQ(ids, expected.ids);
            const CTopNList* list = search.GetResultList();
            EXPECT_EQ(list->Count(), n);
            const int kept = static_cast<int>(expected.ids.size());
            for (int position = 0; position < n; ++position) {
                SCOPED_TRACE("position " + std::to_string(position));
                const int k = position - (n - kept);
                EXPECT_EQ(list->Score(position), k < 0 ? 0x7FFFFFFF : expected.distances[static_cast<std::size_t>(k)]);
            }
        }
        return ids;
    }

    CTempFolder folder;
    CThumbnailStore store;
    CMediaTable table;
    std::vector<std::optional<Bins>> reference;
    int next = 0;
};

// A 24-bit picture of one colour (blue, green, red).
std::unique_ptr<CRasterImage> Solid(int width, int height, std::array<std::uint8_t, 3> bgr)
{
    auto picture = std::make_unique<CRasterImage>(width, height, 24);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            std::copy(bgr.begin(), bgr.end(), picture->pixels + static_cast<std::ptrdiff_t>(y) * picture->pitch + 3 * x);
    return picture;
}

constexpr std::array<std::uint8_t, 3> kDark = {32, 32, 32};    // bin 0
constexpr std::array<std::uint8_t, 3> kLight = {224, 224, 224}; // bin 63

// A scene of three colour bands (blue, green, red values) with soft edges and fine noise, drawn at
// any size from the same proportions, so that sizes of one scene are near-duplicates.
struct SScene
{
    const char* name;
    std::array<std::array<int, 3>, 3> bands;
};

std::unique_ptr<CRasterImage> DrawScene(const SScene& scene, int width, int height, std::uint32_t seed)
{
    std::mt19937 random(seed);
    auto picture = std::make_unique<CRasterImage>(width, height, 24);
    for (int y = 0; y < height; ++y) {
        // Position in thirds of the height, the band edges blended over a twelfth of it.
        const double t = 3.0 * (y + 0.5) / height;
        const int band = std::min(static_cast<int>(t), 2);
        const double into = t - band;
        const int other = into < 0.125 && band > 0 ? band - 1 : into > 0.875 && band < 2 ? band + 1 : band;
        const double weight = other == band ? 0 : 0.5 - (into < 0.5 ? into : 1 - into) * 4;
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                // Light falls across the picture, more on some channels, so colours cross bins.
                const double shade = (c + 1) * 24.0 * (x + 0.5) / width - (c + 1) * 12.0;
                const double value = scene.bands[band][c] * (1 - weight) + scene.bands[other][c] * weight + shade +
                                     static_cast<int>(random() % 25) - 12;
                picture->pixels[static_cast<std::ptrdiff_t>(y) * picture->pitch + 3 * x + c] =
                    static_cast<std::uint8_t>(std::clamp(value, 0.0, 255.0));
            }
    }
    return picture;
}

// Six scenes whose colours sit in bins of their own.
const SScene kScenes[] = {
    {"sea", {{{224, 96, 32}, {224, 160, 96}, {160, 96, 32}}}},
    {"forest", {{{32, 160, 32}, {96, 224, 96}, {32, 96, 32}}}},
    {"sunset", {{{32, 96, 224}, {96, 32, 224}, {160, 32, 160}}}},
    {"snow", {{{224, 224, 224}, {160, 160, 160}, {224, 224, 160}}}},
    {"night", {{{32, 32, 32}, {96, 32, 32}, {96, 96, 96}}}},
    {"desert", {{{96, 160, 224}, {32, 96, 160}, {96, 160, 160}}}},
};

// The sizes and JPEG qualities of each scene in the library; the first is the original.
struct SVersion
{
    int width, height, quality;
};
constexpr SVersion kVersions[] = {{320, 240, 90}, {640, 480, 90}, {200, 150, 60}, {320, 240, 30}};

// A picture as the library takes it: a JPEG file made into a picture item with a 96 x 96 thumbnail.
std::unique_ptr<CImageItem> MakeItem(const CTempFolder& folder, const std::string& name, CImageBase* picture,
                                     int quality)
{
    const std::string path = folder.Path(name + ".jpg");
    EXPECT_TRUE(WriteJpegFile(path, picture, quality));
    auto item = std::make_unique<CImageItem>(path.c_str());
    EXPECT_EQ(item->MakeThumbnail(96, 96, 0, 0, 0, 0), 1);
    return item;
}

} // namespace

// A library of generated photos, each scene at several sizes and qualities, with a hidden medium,
// a copy that ties, media without thumbnails and a record without histogram: every query finds what
// the reference finds, in its order, and a scene's thumbnail finds itself last, then its
// near-duplicates and nothing of the other scenes.
TEST(PictureSearch, FindsTheNearestPhotosOfALibrary)
{
    const std::uint32_t seed = TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    CSearchLibrary library;
    CTempFolder files;
    std::vector<std::vector<MediaId>> family(std::size(kScenes));
    std::vector<std::unique_ptr<CImageItem>> originals;
    for (std::size_t s = 0; s < std::size(kScenes); ++s) {
        for (std::size_t v = 0; v < std::size(kVersions); ++v) {
            const SVersion& version = kVersions[v];
            auto picture = DrawScene(kScenes[s], version.width, version.height, seed + static_cast<std::uint32_t>(s));
            auto item = MakeItem(files, std::string(kScenes[s].name) + std::to_string(v), picture.get(), version.quality);
            family[s].push_back(library.AddItem(*item));
            if (v == 0)
                originals.push_back(std::move(item));
        }
        library.AddWithoutThumbnail();
    }
    // The sea's thumbnail re-encoded as a file of its own, and stored once more as it is: the same
    // distances as the original.
    family[0].push_back(library.AddItem(*MakeItem(files, "sea-copy", originals[0]->thumbnail.get(), 100)));
    family[0].push_back(library.Add(originals[0]->thumbnail.get()));
    // The forest's original again, stored without histogram: never a candidate.
    library.Add(originals[1]->thumbnail.get(), false);
    // Hidden media are searched too.
    library.table.SetHidden(family[2][1], 1);

    for (std::size_t s = 0; s < std::size(kScenes); ++s) {
        SCOPED_TRACE(kScenes[s].name);
        const std::vector<MediaId> ids = library.Check(originals[s]->thumbnail.get());
        ASSERT_FALSE(ids.empty());
        EXPECT_EQ(ids.back(), family[s][0]);
        std::vector<MediaId> found = ids, members = family[s];
        std::sort(found.begin(), found.end());
        std::sort(members.begin(), members.end());
        EXPECT_EQ(found, members);
    }
    // The tie: the stored copy of the sea's thumbnail is at distance 0 too, read before the original.
    {
        CPictureSearch search(&library.table, &library.store, kPaneLimit);
        ASSERT_EQ(search.SetQuery(originals[0]->thumbnail.get()), 1);
        const std::vector<MediaId> ids = search.GetResultIds(search.Run());
        const auto at = std::find(ids.begin(), ids.end(), family[0].back());
        ASSERT_NE(at, ids.end());
        const int position = kPaneLimit - static_cast<int>(ids.end() - at);
        EXPECT_EQ(search.GetResultList()->Score(position), 0);
        EXPECT_EQ(ids.back(), family[0][0]);
    }
    // A new photo of the night scene, not in the library, finds the night media.
    {
        SCOPED_TRACE("new night photo");
        auto picture = DrawScene(kScenes[4], 800, 600, seed + 99);
        auto query = MakeItem(files, "query", picture.get(), 75);
        const std::vector<MediaId> ids = library.Check(query->thumbnail.get());
        std::vector<MediaId> found = ids, members = family[4];
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, members);
    }
    // The full-size picture counts many more pixels than a thumbnail: nothing is near.
    {
        SCOPED_TRACE("query at full size");
        auto picture = DrawScene(kScenes[3], 320, 240, seed + 3);
        EXPECT_TRUE(library.Check(picture.get()).empty());
    }
}

// The distance limit, the count beyond the list, the reading positions and the order of ties, on
// one-colour thumbnails whose distances are known by hand: a dark query of w x h against dark
// thumbnails is the difference of the pixel counts, against light ones their sum.
TEST(PictureSearch, LimitCountAndOrder)
{
    struct SThumb
    {
        int width, height;
        bool light;
    };
    struct SCase
    {
        const char* name;
        std::vector<SThumb> stored;
        int queryWidth, queryHeight, n;
        int count;
        std::vector<MediaId> ids; // empty: taken from the reference alone
        std::vector<int> distances;
    } cases[] = {
        {"exactly 4000 is not a match", {{50, 40, true}, {50, 39, true}, {100, 60, false}, {59, 100, false}}, 50, 40, 40,
         2, {1, 3}, {3950, 3900}},
        {"three matches sit at 37 to 39, farthest first",
         {{10, 10, true}, {60, 60, true}, {40, 40, false}, {100, 100, false}, {40, 30, false}}, 40, 40, 40,
         3, {0, 4, 2}, {1700, 400, 0}},
        {"equal distances: the later medium on the farther side",
         {{30, 40, false}, {50, 40, false}, {40, 40, false}, {40, 40, false}, {30, 40, false}}, 40, 40, 40,
         5, {4, 1, 0, 3, 2}, {400, 400, 400, 0, 0}},
        {"a tie at the end of a short list keeps the earlier medium",
         {{40, 40, false}, {50, 40, false}, {30, 40, false}, {40, 40, false}}, 40, 40, 2, 4, {3, 0}, {0, 0}},
        {"no match", {{80, 80, false}, {70, 70, true}}, 1, 1, 40, 0, {}, {}},
        {"a list of none still counts", {{10, 10, false}}, 10, 10, 0, 1, {}, {}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CSearchLibrary library;
        std::vector<std::unique_ptr<CRasterImage>> pictures;
        for (const SThumb& t : c.stored) {
            pictures.push_back(Solid(t.width, t.height, t.light ? kLight : kDark));
            library.Add(pictures.back().get());
        }
        auto query = Solid(c.queryWidth, c.queryHeight, kDark);
        CPictureSearch search(&library.table, &library.store, c.n);
        ASSERT_EQ(search.SetQuery(query.get()), 1);
        const int count = search.Run();
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(search.GetResultIds(count), c.ids);
        std::vector<int> distances;
        for (int position = c.n - static_cast<int>(c.ids.size()); position < c.n; ++position)
            distances.push_back(search.GetResultList()->Score(position));
        EXPECT_EQ(distances, c.distances);
        // Running again finds the same, not every medium twice.
        EXPECT_EQ(search.Run(), c.count);
        EXPECT_EQ(search.GetResultIds(count), c.ids);
        library.Check(query.get(), c.n);
    }
}

// A hundred matches: the count is 100, the list holds the 40 nearest, the exact size last and
// equal distances on either side of it in id order.
TEST(PictureSearch, HundredMatchesKeepTheNearestForty)
{
    CSearchLibrary library;
    std::vector<std::unique_ptr<CRasterImage>> pictures;
    for (int k = 0; k < 100; ++k) {
        // 1000 + 20k pixels in one row: distances 600, 580, ..., 0 (k = 30), 20, ... to 1380.
        pictures.push_back(Solid(1000 + 20 * k, 1, kDark));
        library.Add(pictures.back().get());
    }
    auto query = Solid(40, 40, kDark);
    const std::vector<MediaId> ids = library.Check(query.get());
    ASSERT_EQ(ids.size(), 40u);
    EXPECT_EQ(ids.back(), 30);
    // The nearest 40: k = 11 ... 49 and, of the pair at 400, the earlier k = 10; of each tied pair
    // the higher id is read first.
    EXPECT_EQ(std::vector<MediaId>(ids.end() - 5, ids.end()), (std::vector<MediaId>{32, 28, 31, 29, 30}));
    EXPECT_EQ(ids.front(), 10);
    EXPECT_EQ(*std::max_element(ids.begin(), ids.end()), 49);
}

// Media that cannot be compared are skipped, each of them otherwise an exact match: no thumbnail, a
// thumbnail removed from the store, a record from before histograms, a null picture record, a
// thumbnail number beyond the store, a removed medium. An empty library finds nothing.
TEST(PictureSearch, MediaWithoutHistogramAreSkipped)
{
    auto thumbnail = Solid(96, 72, kLight);
    {
        CSearchLibrary library;
        const MediaId found = library.Add(thumbnail.get());
        library.AddWithoutThumbnail();
        const MediaId removedSlot = library.Add(thumbnail.get());
        library.store.Remove(library.table.GetRecord(removedSlot)->thumbnailIndex);
        library.Remember(removedSlot, std::nullopt);
        library.Add(thumbnail.get(), false);
        library.Add(nullptr, false);
        const MediaId beyond = library.Add(thumbnail.get());
        library.table.GetRecord(beyond)->thumbnailIndex = 5000;
        library.Remember(beyond, std::nullopt);
        const MediaId removed = library.Add(thumbnail.get());
        library.table.RemoveRecord(removed);
        library.Remember(removed, std::nullopt);
        EXPECT_EQ(library.Check(thumbnail.get()), std::vector<MediaId>{found});
    }
    {
        CSearchLibrary empty;
        CPictureSearch search(&empty.table, &empty.store, kPaneLimit);
        ASSERT_EQ(search.SetQuery(thumbnail.get()), 1);
        EXPECT_EQ(search.Run(), 0);
        EXPECT_TRUE(search.GetResultIds(0).empty());
        CPictureSearch noLibrary(nullptr, nullptr, kPaneLimit);
        ASSERT_EQ(noLibrary.SetQuery(thumbnail.get()), 1);
        EXPECT_EQ(noLibrary.Run(), 0);
    }
}

// A search without a usable query finds nothing, although an empty histogram lies within the limit
// of every small thumbnail: no query set, a null picture, a 16-bit or a YUV picture; and a failed
// query after a good one forgets the good one.
TEST(PictureSearch, NoQueryFindsNothing)
{
    CSearchLibrary library;
    auto small = Solid(40, 30, kDark);
    library.Add(small.get());
    CPictureSearch search(&library.table, &library.store, kPaneLimit);
    EXPECT_EQ(search.Run(), 0);
    EXPECT_EQ(search.GetResultList(), nullptr);
    EXPECT_TRUE(search.GetResultIds(5).empty());

    CRasterImage sixteen(40, 30, 16);
    CYUV yuv(40, 30, eYuv420);
    CImageBase* refused[] = {nullptr, &sixteen, &yuv};
    for (CImageBase* query : refused) {
        ASSERT_EQ(search.SetQuery(small.get()), 1);
        ASSERT_EQ(search.Run(), 1);
        EXPECT_EQ(search.SetQuery(query), 0);
        EXPECT_EQ(search.Run(), 0);
        EXPECT_TRUE(search.GetResultIds(1).empty());
    }
}

namespace {

// The search as it was first written, straight from the store: every medium's histogram read from
// its thumbnail record, in id order, into the best-N list. Answers the count and the whole list.
struct SListed
{
    int count = 0;
    std::vector<std::pair<int, int>> entries; // score and value of every entry of the list
    bool operator==(const SListed&) const = default;
};

SListed StoreReadingSearch(CMediaTable& table, CThumbnailStore& store, CImageBase* query, int n)
{
    const int bins[3] = {4, 4, 4};
    CColorHistogram wanted(bins);
    {
        CPixelLock lock(query);
        wanted.AddPixels(lock.bits, query->width, query->height, query->pitch, query->bpp / 8);
    }
    CTopNList list(0, n);
    CThumbnailHistogramReader reader;
    SListed listed;
    for (int id = 0; id < table.GetRecordSlotCount(); ++id) {
        const CMediaRecord* record = table.GetRecord(id);
        if (!record || store.Get(record->thumbnailIndex, &reader) <= 0)
            continue;
        const std::uint64_t distance = wanted.Distance(reader.histogram, eCpuPlain);
        if (distance < 4000) {
            list.Insert(static_cast<int>(distance), id);
            ++listed.count;
        }
    }
    for (int i = 0; i < list.Count(); ++i)
        listed.entries.emplace_back(list.Score(i), list.Value(i));
    return listed;
}

SListed ProgramSearch(CMediaTable& table, CThumbnailStore& store, CImageBase* query, int n)
{
    CPictureSearch search(&table, &store, n);
    EXPECT_EQ(search.SetQuery(query), 1);
    SListed listed;
    listed.count = search.Run();
    const CTopNList* list = search.GetResultList();
    for (int i = 0; i < list->Count(); ++i)
        listed.entries.emplace_back(list->Score(i), list->Value(i));
    return listed;
}

// A picture of w x h pixels drawn from a few colours, so that pictures of like sizes lie near each
// other and some bins pass 65535 in the large ones.
std::unique_ptr<CRasterImage> Speckled(std::mt19937& random, int width, int height)
{
    static constexpr std::array<std::uint8_t, 3> kPalette[] = {{32, 32, 32}, {224, 96, 32}, {96, 224, 160}, {224, 224, 224}};
    const std::uint32_t weights = random();
    auto picture = std::make_unique<CRasterImage>(width, height, 24);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Mostly the first colour the weights name, so counts differ by picture.
            const std::uint32_t pick = random() % 16 < 12 ? weights % 4 : random() % 4;
            std::copy(kPalette[pick].begin(), kPalette[pick].end(), picture->pixels + static_cast<std::ptrdiff_t>(y) * picture->pitch + 3 * x);
        }
    return picture;
}

} // namespace

// A seeded library of many pages with every kind of gap: the histograms held in memory give the
// count, scores, media and order that reading every record from the store gives, for queries near
// many media, a query of a bin beyond 16 bits, and lists of every length, at every processor level.
TEST(PictureSearch, HeldHistogramsAgreeWithReadingTheStore)
{
    const std::uint32_t seed = TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    CSearchLibrary library;
    std::vector<std::unique_ptr<CRasterImage>> queries;
    for (int i = 0; i < 400; ++i) {
        const int kind = static_cast<int>(random() % 20);
        if (kind == 0) {
            library.AddWithoutThumbnail();
            continue;
        }
        auto picture = Speckled(random, 30 + static_cast<int>(random() % 40), 30 + static_cast<int>(random() % 40));
        const MediaId id = library.Add(picture.get(), kind != 1);
        if (kind == 2)
            library.store.Remove(library.table.GetRecord(id)->thumbnailIndex);
        else if (kind == 3)
            library.table.RemoveRecord(id);
        else if (kind == 4)
            library.table.GetRecord(id)->thumbnailIndex = 1 << 20;
        if (i % 50 == 7)
            queries.push_back(std::move(picture));
        // A search halfway loads the histograms: the rest reach them as they are written.
        if (i == 200)
            ProgramSearch(library.table, library.store, queries[0].get(), kPaneLimit);
    }
    // Large one-colour thumbnails, stored with their bin cut to 65535, and queries a little above
    // that: the distance is the query's excess alone.
    for (int rows : {300, 310}) {
        auto large = Solid(256, rows, kDark);
        library.Add(large.get());
    }
    queries.push_back(Solid(256, 258, kDark)); // 66048 pixels: 513 from both
    queries.push_back(Solid(256, 272, kDark)); // 69632 pixels: 4097, too far

    for (std::size_t q = 0; q < queries.size(); ++q)
        for (int n : {40, 1, 0, 500}) {
            SCOPED_TRACE("query " + std::to_string(q) + ", n " + std::to_string(n));
            const SListed expected = StoreReadingSearch(library.table, library.store, queries[q].get(), n);
            for (int level : {eCpuPlain, eCpuSse2, eCpuMmx}) {
                const int previous = OverrideCpuLevel(level);
                const SListed found = ProgramSearch(library.table, library.store, queries[q].get(), n);
                OverrideCpuLevel(previous);
                EXPECT_EQ(found, expected) << "level " << level;
            }
        }
    // The queries found something, and the large ones their pair.
    EXPECT_GT(StoreReadingSearch(library.table, library.store, queries[0].get(), 40).count, 1);
    const SListed excess = ProgramSearch(library.table, library.store, queries[queries.size() - 2].get(), 40);
    ASSERT_EQ(excess.count, 2);
    EXPECT_EQ(excess.entries.back().first, 513);
    EXPECT_EQ(ProgramSearch(library.table, library.store, queries.back().get(), 40).count, 0);
}

// After a first search has loaded the histograms, a thumbnail written, removed, written again at a
// number freed by compaction, or a store emptied and filled again is what the next search sees.
TEST(PictureSearch, SeesTheStoreChangeAfterTheFirstSearch)
{
    CSearchLibrary library;
    auto query = Solid(40, 40, kDark);
    std::vector<std::unique_ptr<CRasterImage>> pictures;
    for (int k = 0; k < 11; ++k) {
        pictures.push_back(Solid(30 + 2 * k, 40, k % 2 ? kLight : kDark));
        library.Add(pictures.back().get());
    }
    const std::vector<MediaId> before = library.Check(query.get());
    ASSERT_FALSE(before.empty());

    // Written: the query itself, the nearest.
    const MediaId twin = library.Add(query.get());
    const std::vector<MediaId> withTwin = library.Check(query.get());
    ASSERT_FALSE(withTwin.empty());
    EXPECT_EQ(withTwin.back(), twin);

    // Removed from the store while its record stays.
    const int number = library.table.GetRecord(twin)->thumbnailIndex;
    library.store.Remove(number);
    library.Remember(twin, std::nullopt);
    EXPECT_EQ(library.Check(query.get()), before);

    // Its number handed out again after compaction, to a far picture: the old histogram must not
    // come back under the new thumbnail.
    library.table.RemoveRecord(twin);
    library.store.CompactAll();
    auto far = Solid(90, 90, kLight);
    const MediaId other = library.Add(far.get());
    ASSERT_EQ(library.table.GetRecord(other)->thumbnailIndex, number);
    EXPECT_EQ(library.Check(query.get()), before);
    const std::vector<MediaId> nearFar = library.Check(far.get());
    ASSERT_FALSE(nearFar.empty());
    EXPECT_EQ(nearFar.back(), other);

    // Emptied: nothing; filled again: found.
    library.store.DeleteAll();
    for (MediaId id = 0; id < library.table.GetRecordSlotCount(); ++id)
        if (CMediaRecord* record = library.table.GetRecord(id))
            record->thumbnailIndex = -1;
    for (auto& bins : library.reference)
        bins.reset();
    EXPECT_TRUE(library.Check(query.get()).empty());
    const MediaId again = library.Add(query.get());
    EXPECT_EQ(library.Check(query.get()), std::vector<MediaId>{again});
}

// The search reads the thumbnail numbers from a copy kept beside the table: numbers given straight
// to the records, a record removed or added between two searches are seen by the next.
TEST(PictureSearch, SeesNumbersChangedBetweenSearches)
{
    CSearchLibrary library;
    auto query = Solid(40, 40, kDark);
    auto far = Solid(90, 90, kLight);
    const MediaId nearId = library.Add(query.get());
    const MediaId farId = library.Add(far.get());
    for (int k = 0; k < 9; ++k)
        library.Add(Solid(30 + k, 40, kLight).get());
    ASSERT_EQ(library.Check(query.get()).back(), nearId);

    // Swapped: the far medium now shows the query's thumbnail.
    CMediaRecord* nearRecord = library.table.GetRecord(nearId);
    CMediaRecord* farRecord = library.table.GetRecord(farId);
    const int nearNumber = nearRecord->thumbnailIndex;
    nearRecord->thumbnailIndex = static_cast<int>(farRecord->thumbnailIndex);
    farRecord->thumbnailIndex = nearNumber;
    std::swap(library.reference[static_cast<std::size_t>(nearId)], library.reference[static_cast<std::size_t>(farId)]);
    EXPECT_EQ(library.Check(query.get()).back(), farId);

    // Removed, then its slot taken by a new medium with the query's picture.
    library.table.RemoveRecord(farId);
    library.Remember(farId, std::nullopt);
    const std::vector<MediaId> afterRemoval = library.Check(query.get());
    EXPECT_EQ(std::find(afterRemoval.begin(), afterRemoval.end(), farId), afterRemoval.end());
    const MediaId again = library.Add(query.get());
    EXPECT_EQ(again, farId);
    EXPECT_EQ(library.Check(query.get()).back(), again);
}

// The histograms a store that was searched writes beside its pages as it closes serve the first
// search of the store opened again, kept in step with what that session changed; a page changed
// without a search removes the file first, and a damaged, foreign or stale file is not read. Every
// search finds what reading every record finds.
TEST(PictureSearch, HistogramsKeptBesideThePagesServeTheFirstSearch)
{
    const std::uint32_t seed = TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    CSearchLibrary library;
    std::vector<std::unique_ptr<CRasterImage>> queries;
    for (int i = 0; i < 40; ++i) {
        auto picture = Speckled(random, 30 + static_cast<int>(random() % 40), 30 + static_cast<int>(random() % 40));
        library.Add(picture.get());
        if (i % 9 == 2)
            queries.push_back(std::move(picture));
    }
    ASSERT_EQ(library.store.Flush(), 1);
    const std::string folder = library.store.GetStorePath();
    const std::string path = library.store.DerivedFilePath();
    // A session of the program: the store opened, used and closed.
    auto session = [&](const std::function<void(CThumbnailStore&)>& work) {
        CThumbnailStore store(folder.c_str(), true, true, 3, false);
        work(store);
    };
    auto search = [&](CThumbnailStore& store) { ProgramSearch(library.table, store, queries[0].get(), kPaneLimit); };
    auto freshSearches = [&](const char* what) {
        SCOPED_TRACE(what);
        for (std::size_t q = 0; q < queries.size(); ++q) {
            CThumbnailStore fresh(folder.c_str(), true, true, 3, true);
            const SListed found = ProgramSearch(library.table, fresh, queries[q].get(), kPaneLimit);
            EXPECT_EQ(found, StoreReadingSearch(library.table, fresh, queries[q].get(), kPaneLimit)) << "query " << q;
            EXPECT_GT(found.count, 0);
        }
    };
    auto counts = [&] {
        CThumbnailStore store(folder.c_str(), true, true, 3, true);
        return CThumbnailHistogramFile::SStoreCounts{store.GetCount(), store.GetPageCount()};
    };

    EXPECT_FALSE(PathExists(path.c_str()));
    session(search);
    ASSERT_TRUE(PathExists(path.c_str()));
    freshSearches("every page from the file");

    // The fresh store reads the file: with page 0's marks cleared there, its thumbnails are not found.
    {
        CThumbnailHistogramFile::SContent content;
        ASSERT_TRUE(CThumbnailHistogramFile::Read(path, 3, counts(), &content));
        std::vector<CThumbnailHistogramFile::SPageBlock> blocks = content.blocks;
        const std::vector<std::uint8_t> none(8, 0);
        blocks[0].present = none.data();
        ASSERT_TRUE(CThumbnailHistogramFile::Write(path, 3, counts(), blocks));
        CThumbnailStore fresh(folder.c_str(), true, true, 3, true);
        const SListed found = ProgramSearch(library.table, fresh, queries[0].get(), kPaneLimit);
        EXPECT_LT(found.count, StoreReadingSearch(library.table, fresh, queries[0].get(), kPaneLimit).count);
        for (const auto& [score, id] : found.entries) {
            if (score < 4000) {
                EXPECT_GE(library.table.GetRecord(id)->thumbnailIndex, 8) << "media " << id;
            }
        }
        ASSERT_TRUE(CThumbnailHistogramFile::Write(path, 3, counts(), content.blocks));
    }

    // A session that searched (from the file), then removed a thumbnail and gave its medium a new
    // one, writes the histograms as they are when it closes.
    session([&](CThumbnailStore& store) {
        search(store);
        CMediaRecord* record = library.table.GetRecord(static_cast<MediaId>(12));
        store.Remove(record->thumbnailIndex);
        EXPECT_FALSE(PathExists(path.c_str()));
        CStoredThumbnail item(queries[1].get(), true);
        record->thumbnailIndex = store.Add(&item);
        ASSERT_GE(record->thumbnailIndex, 40);
    });
    ASSERT_TRUE(PathExists(path.c_str()));
    freshSearches("written after changes in step");

    // A session that never searched removes the file before it changes a page.
    session([&](CThumbnailStore& store) {
        store.Remove(library.table.GetRecord(static_cast<MediaId>(5))->thumbnailIndex);
        EXPECT_FALSE(PathExists(path.c_str()));
    });
    EXPECT_FALSE(PathExists(path.c_str()));
    freshSearches("changed without a search");

    // Damaged, foreign or stale: not read.
    session(search);
    CThumbnailHistogramFile::SContent content;
    ASSERT_TRUE(CThumbnailHistogramFile::Read(path, 3, counts(), &content));
    EXPECT_FALSE(CThumbnailHistogramFile::Read(path, 3, {counts().thumbnails + 1, counts().pages}, &content));
    EXPECT_FALSE(CThumbnailHistogramFile::Read(path, 4, counts(), &content));
    {
        // A page number far beyond the store's pages would size the block table by it.
        std::vector<CThumbnailHistogramFile::SPageBlock> far = content.blocks;
        far.back().page = 1 << 20;
        ASSERT_TRUE(CThumbnailHistogramFile::Write(path + ".far", 3, counts(), far));
        CThumbnailHistogramFile::SContent farContent;
        EXPECT_FALSE(CThumbnailHistogramFile::Read(path + ".far", 3, counts(), &farContent));
        std::filesystem::remove(path + ".far");
    }
    std::filesystem::resize_file(path, std::filesystem::file_size(path) - 1);
    EXPECT_FALSE(CThumbnailHistogramFile::Read(path, 3, counts(), &content));
    freshSearches("a damaged file");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "not histograms";
    EXPECT_FALSE(CThumbnailHistogramFile::Read(path, 3, counts(), &content));
    freshSearches("a foreign file");
}

// A session that changes the pages without searching takes the kept histograms as its first change
// removes the file, and follows its own changes from there: the close writes them without reading
// every thumbnail again. Marks cleared in the file stay cleared where the session changed nothing,
// which a close that read every thumbnail would have set again.
TEST(PictureSearch, AChangeWithoutASearchTakesTheKeptHistogramsBeforeTheFileGoes)
{
    const std::uint32_t seed = TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    CSearchLibrary library;
    std::vector<std::unique_ptr<CRasterImage>> pictures;
    for (int i = 0; i < 20; ++i) {
        pictures.push_back(Speckled(random, 30 + i, 40));
        library.Add(pictures.back().get());
    }
    ASSERT_EQ(library.store.Flush(), 1);
    const std::string folder = library.store.GetStorePath();
    const std::string path = library.store.DerivedFilePath();
    constexpr int kPageBits = 3;
    auto counts = [&] {
        CThumbnailStore store(folder.c_str(), true, true, kPageBits, true);
        return CThumbnailHistogramFile::SStoreCounts{store.GetCount(), store.GetPageCount()};
    };
    // The numbers the kept file marks, with their bins.
    auto kept = [&] {
        std::map<int, std::vector<std::uint16_t>> marked;
        CThumbnailHistogramFile::SContent content;
        EXPECT_TRUE(CThumbnailHistogramFile::Read(path, kPageBits, counts(), &content));
        std::uint16_t scratch[CThumbnailHistogramFile::kBins];
        for (const CThumbnailHistogramFile::SPageBlock& block : content.blocks)
            for (std::size_t slot = 0; slot < (std::size_t{1} << kPageBits); ++slot)
                if (block.present[slot]) {
                    const std::uint16_t* bins = CThumbnailHistogramFile::Bins(block, slot, scratch);
                    marked[block.page << kPageBits | static_cast<int>(slot)].assign(bins, bins + CThumbnailHistogramFile::kBins);
                }
        return marked;
    };
    {
        CThumbnailStore store(folder.c_str(), true, true, kPageBits, false);
        ProgramSearch(library.table, store, pictures[0].get(), kPaneLimit);
    }
    ASSERT_EQ(kept().size(), pictures.size());
    {
        CThumbnailHistogramFile::SContent content;
        ASSERT_TRUE(CThumbnailHistogramFile::Read(path, kPageBits, counts(), &content));
        std::vector<CThumbnailHistogramFile::SPageBlock> blocks = content.blocks;
        ASSERT_EQ(blocks.front().page, 0);
        const std::vector<std::uint8_t> none(std::size_t{1} << kPageBits, 0);
        blocks.front().present = none.data();
        ASSERT_TRUE(CThumbnailHistogramFile::Write(path, kPageBits, counts(), blocks));
    }

    int removed = -1;
    int added = -1;
    {
        CThumbnailStore store(folder.c_str(), true, true, kPageBits, false);
        // As the library's open gives its store the cache.
        ASSERT_NE(CThumbnailHistogramCache::For(&store), nullptr);
        removed = library.table.GetRecord(static_cast<MediaId>(12))->thumbnailIndex;
        ASSERT_GE(removed, 1 << kPageBits);
        store.Remove(removed);
        EXPECT_FALSE(PathExists(path.c_str()));
        CStoredThumbnail item(pictures[1].get(), true);
        added = store.Add(&item);
        ASSERT_GE(added, 1 << kPageBits);
    }
    ASSERT_TRUE(PathExists(path.c_str()));
    const std::map<int, std::vector<std::uint16_t>> marked = kept();
    for (const auto& [number, bins] : marked)
        EXPECT_GE(number, 1 << kPageBits) << "page 0 was read from the thumbnails, not taken from the file";
    EXPECT_EQ(marked.count(removed), 0u);
    ASSERT_EQ(marked.count(added), 1u);
    CThumbnailStore store(folder.c_str(), true, true, kPageBits, true);
    CThumbnailHistogramReader reader;
    ASSERT_EQ(store.Get(added, &reader), 1);
    EXPECT_EQ(marked.at(added), std::vector<std::uint16_t>(reader.histogram.bins, reader.histogram.bins + CThumbnailHistogramFile::kBins));
    EXPECT_EQ(marked.size(), pictures.size() - (1 << kPageBits)) << "the other pages as the session left them";
}

// The library's sessions that add and remove media without ever searching leave the histograms
// beside the pages current when they close: the file agrees with the store's counts and holds, at
// every number, what the thumbnail there holds; the next session's first search reads it.
TEST(PictureSearch, EverySessionLeavesTheKeptHistogramsCurrent)
{
    library_fixture::CLibraryFolders folders;
    std::vector<std::string> paths;
    for (int k = 0; k < 5; ++k) {
        paths.push_back(folders.root.Path("p" + std::to_string(k) + ".jpg"));
        ASSERT_TRUE(WriteJpegFile(paths.back(), Solid(40 + 8 * k, 40, k % 2 ? kLight : kDark).get()));
    }
    const std::string folder = folders.File("Thumbnail");
    const std::string path = folder + "/histograms.bin";
    const int pageBits = 9;
    auto expectCurrent = [&](const char* what) {
        SCOPED_TRACE(what);
        CThumbnailStore store(folder.c_str(), true, true, pageBits, true);
        CThumbnailHistogramFile::SContent content;
        ASSERT_TRUE(CThumbnailHistogramFile::Read(path, pageBits, {store.GetCount(), store.GetPageCount()}, &content));
        std::map<int, std::vector<std::uint16_t>> kept, stored;
        std::uint16_t scratch[CThumbnailHistogramFile::kBins];
        for (const CThumbnailHistogramFile::SPageBlock& block : content.blocks)
            for (std::size_t slot = 0; slot < (std::size_t{1} << pageBits); ++slot)
                if (block.present[slot]) {
                    const std::uint16_t* bins = CThumbnailHistogramFile::Bins(block, slot, scratch);
                    kept[block.page << pageBits | static_cast<int>(slot)].assign(bins, bins + CThumbnailHistogramFile::kBins);
                }
        CThumbnailHistogramReader reader;
        for (int number = 0; number < store.GetPageCount() << pageBits; ++number)
            if (store.Get(number, &reader) == 1)
                stored[number].assign(reader.histogram.bins, reader.histogram.bins + CThumbnailHistogramFile::kBins);
        EXPECT_EQ(kept.size(), static_cast<std::size_t>(store.GetCount()));
        EXPECT_EQ(kept, stored);
    };

    std::vector<MediaId> ids;
    {
        auto library = folders.MakeLoaded();
        for (int k = 0; k < 4; ++k)
            ids.push_back(library->AddMedia(paths[static_cast<std::size_t>(k)].c_str(), nullptr, 0, 0, 0, 0, 0, nullptr));
        ASSERT_EQ(library->GetThumbnailStore()->GetCount(), 4);
    }
    expectCurrent("a session that added media");
    {
        auto library = folders.MakeLoaded();
        library->RemoveMedia(ids[1], 1, 0);
        ids.push_back(library->AddMedia(paths[4].c_str(), nullptr, 0, 0, 0, 0, 0, nullptr));
        ASSERT_EQ(library->GetThumbnailStore()->GetCount(), 4);
        EXPECT_FALSE(PathExists(path.c_str()));
    }
    expectCurrent("a session that removed and added media from the file of the last");

    // Read by the next first search: with every mark cleared in the file, nothing is found.
    {
        CThumbnailStore store(folder.c_str(), true, true, pageBits, true);
        const CThumbnailHistogramFile::SStoreCounts counts{store.GetCount(), store.GetPageCount()};
        CThumbnailHistogramFile::SContent content;
        ASSERT_TRUE(CThumbnailHistogramFile::Read(path, pageBits, counts, &content));
        std::vector<CThumbnailHistogramFile::SPageBlock> blocks = content.blocks;
        const std::vector<std::uint8_t> none(std::size_t{1} << pageBits, 0);
        for (auto& block : blocks)
            block.present = none.data();
        ASSERT_TRUE(CThumbnailHistogramFile::Write(path, pageBits, counts, blocks));
    }
    auto library = folders.MakeLoaded();
    auto query = Solid(40, 40, kDark);
    EXPECT_GT(StoreReadingSearch(*library->GetMediaTable(), *library->GetThumbnailStore(), query.get(), kPaneLimit).count, 0);
    EXPECT_EQ(ProgramSearch(*library->GetMediaTable(), *library->GetThumbnailStore(), query.get(), kPaneLimit).count, 0);
}

// Thumbnails written from another thread while the user interface searches: no search waits on
// the other for good, and the last one sees every thumbnail.
TEST(PictureSearch, SearchesWhileThumbnailsAreWritten)
{
    CSearchLibrary library;
    auto query = Solid(40, 40, kDark);
    library.Add(query.get());
    library.Check(query.get());
    std::vector<std::unique_ptr<CRasterImage>> pictures;
    for (int k = 0; k < 60; ++k)
        pictures.push_back(Solid(36 + k % 9, 40, kDark));
    std::vector<int> numbers(pictures.size(), -1);
    std::thread writer([&] {
        for (std::size_t k = 0; k < pictures.size(); ++k) {
            CStoredThumbnail item(pictures[k].get(), true);
            numbers[k] = library.store.Add(&item);
        }
    });
    for (int i = 0; i < 30; ++i)
        ProgramSearch(library.table, library.store, query.get(), kPaneLimit);
    writer.join();
    // Every written thumbnail now named by a record, then searched.
    for (std::size_t k = 0; k < pictures.size(); ++k) {
        ASSERT_GE(numbers[k], 0);
        const MediaId id = library.table.AddRecord(nullptr, 0, CMediaFileInfo(("/w/" + std::to_string(k) + ".jpg").c_str()));
        library.table.GetRecord(id)->thumbnailIndex = numbers[k];
        library.Remember(id, CountBins(pictures[k].get()));
    }
    EXPECT_EQ(library.Check(query.get()).size(), 40u);
}

// The reader takes the histogram of a whole thumbnail record only, and leaves no bins of an earlier
// record behind when it fails.
TEST(ThumbnailHistogramReader, ReadsOnlyWholeRecords)
{
    auto picture = Solid(3, 2, {10, 200, 100}); // bin 0 + 4 x 3 + 16 x 1 = 28
    CBytesStream written("");
    ASSERT_GT(WriteThumbnailRecord(picture.get(), written.get()), 0);
    const std::string good = written.Written();
    ASSERT_EQ(good.size(), 10u + 2 * 12 + 2 + 128);
    auto with = [&](std::size_t at, std::string bytes) { return good.substr(0, at) + bytes + good.substr(at + bytes.size()); };
    struct SCase
    {
        const char* name;
        std::string bytes;
        int result;
    } cases[] = {
        {"a thumbnail record", good, 1},
        {"followed by more", good + "more", 1},
        {"a null picture record", std::string("\0\0", 2) + good, 0},
        {"another tag", with(34, "\xFF\xFF"), 0},
        {"bins cut short", good.substr(0, good.size() - 1), 0},
        {"no histogram", good.substr(0, 34), 0},
        {"a byte count that is not the picture's", with(6, std::string("\x1C\0\0\0", 4)), 0},
        {"a byte count past the end", with(6, std::string("\xFF\xFF\xFF\x7F", 4)), 0},
        {"a depth records do not have", with(4, std::string("\x08\0", 2)), 0},
        {"no height", with(2, std::string("\0\0", 2)), 0},
        {"empty", "", 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CThumbnailHistogramReader reader;
        CBytesStream first(good);
        ASSERT_EQ(reader.ReadThumbnail(first.get()), 1);
        CBytesStream input(c.bytes);
        EXPECT_EQ(reader.ReadThumbnail(input.get()), c.result);
        for (int bin = 0; bin < 64; ++bin)
            EXPECT_EQ(reader.histogram.bins[bin], c.result && bin == 28 ? 6u : 0u) << "bin " << bin;
    }
    CThumbnailHistogramReader reader;
    CBytesStream out("");
    EXPECT_EQ(reader.WriteThumbnail(out.get()), 0);
    EXPECT_EQ(out.Written(), "");
    EXPECT_EQ(reader.histogramBytes, 128);
}

// Thumbnails read in random order from a paged store of 100,000 against the same records read
// from one flat file at known offsets (the limit: a seek and the record's own reads, no page
// switches). Both read through the same item and the same stream class; the ratio is
// flat time / store time. The files are made once in the temporary folder and read into the page
// cache before timing (warm cache). bench/thumbnail_store.sh prints the ratio. The seed comes from
// TAVELOR_BENCH_SEED when set.

#include "Main/core/image/ImageRecord.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/io/ByteStream.h"
#include "Main/core/io/FileFunctions.h"
#include "Main/library/stores/ThumbnailItem.h"
#include "Main/library/stores/ThumbnailStore.h"

#include "Platform/base/FileSystem.h"
#include "Platform/base/Folders.h"
#include "bench/PhotoThumbnail.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kStoreSize = 100000;
constexpr int kReads = 10000;
constexpr int kWidth = photo_thumbnail::kWidth;
constexpr int kHeight = photo_thumbnail::kHeight;
constexpr int kBins = 64;
constexpr std::uint16_t kHistogramTag = 0xFFFE;

std::uint32_t Seed()
{
    const char* text = std::getenv("TAVELOR_BENCH_SEED");
    return text ? static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10)) : 20240613u;
}

// The thumbnail record: a 24-bit image record, the tag, a 64-bin colour histogram.
class CThumbnailRecord : public IThumbnailItem
{
public:
    virtual ~CThumbnailRecord() = default;

    int ReadThumbnail(CByteStream* stream) override
    {
        picture = ReadImageRecordFromStream(stream);
        if (!picture || stream->ReadU16() != kHistogramTag)
            return 0;
        return stream->Read(histogram, sizeof histogram) == static_cast<int>(sizeof histogram) ? 1 : 0;
    }
    int WriteThumbnail(CByteStream* stream) override
    {
        int written = WriteImageRecordToStream(picture.get(), stream);
        written += stream->WriteU16(kHistogramTag);
        return written + stream->Write(histogram, sizeof histogram);
    }

    std::unique_ptr<CRasterImage> picture;
    std::uint16_t histogram[kBins] = {};
};

// A photo-like thumbnail with its histogram, the payload the store carries.
void MakeThumbnail(int index, std::uint32_t seed, CThumbnailRecord& record)
{
    record.picture = photo_thumbnail::Make(index, seed);
    std::memset(record.histogram, 0, sizeof record.histogram);
    std::int32_t pitch = 0;
    record.picture->GetPitch(&pitch);
    for (int y = 0; y < kHeight; ++y) {
        const std::uint8_t* row = record.picture->pixels + static_cast<std::ptrdiff_t>(y) * pitch;
        for (int x = 0; x < kWidth; ++x)
            ++record.histogram[(row[3 * x] >> 6) * 16 + (row[3 * x + 1] >> 6) * 4 + (row[3 * x + 2] >> 6)];
    }
}

struct SData
{
    std::string folder;
    std::string storeFolder;
    std::string flatPath;
    std::vector<std::int64_t> flatOffsets;
    std::vector<int> order; // the thumbnail indexes read, in reading order
};

std::uint64_t Checksum(const CThumbnailRecord& record)
{
    std::uint64_t sum = 0;
    std::int32_t pitch = 0;
    record.picture->GetPitch(&pitch);
    for (int i = 0; i < kHeight * pitch; ++i)
        sum = sum * 31 + record.picture->pixels[i];
    for (std::uint16_t bin : record.histogram)
        sum = sum * 31 + bin;
    return sum;
}

void ReadWholeFileToCache(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> buffer(1 << 20);
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
    }
}

// Makes the store and the flat file once (kept for later runs), then warms the page cache.
const SData& Data()
{
    static SData data = [] {
        SData d;
        std::uint32_t seed = Seed();
        d.folder = GetTempFolder() + "/bench-thumbnails-" + std::to_string(seed);
        d.storeFolder = d.folder + "/Thumbnail";
        d.flatPath = d.folder + "/flat.bin";
        std::string marker = d.folder + "/complete";
        std::string indexPath = d.folder + "/flat.idx";
        if (!PathExists(marker.c_str())) {
            std::fprintf(stderr, "making %d thumbnails in %s (seed %u) ...\n", kStoreSize, d.folder.c_str(), seed);
            std::filesystem::remove_all(d.folder);
            std::filesystem::create_directories(d.folder);
            CThumbnailStore store(d.storeFolder.c_str(), true, true, 9, false);
            CFileStream flat(d.flatPath.c_str(), eFileCreate);
            std::vector<std::int64_t> offsets;
            std::int64_t position = 0;
            for (int i = 0; i < kStoreSize; ++i) {
                CThumbnailRecord record;
                MakeThumbnail(i, seed, record);
                if (store.Add(&record) != i)
                    std::abort();
                offsets.push_back(position);
                position += record.WriteThumbnail(&flat);
            }
            store.Flush();
            std::ofstream(indexPath, std::ios::binary)
                .write(reinterpret_cast<const char*>(offsets.data()), static_cast<std::streamsize>(offsets.size() * 8));
            std::ofstream(marker) << "complete\n";
        }
        d.flatOffsets.resize(kStoreSize);
        std::ifstream(indexPath, std::ios::binary)
            .read(reinterpret_cast<char*>(d.flatOffsets.data()), static_cast<std::streamsize>(kStoreSize * 8));

        std::vector<int> all(kStoreSize);
        std::iota(all.begin(), all.end(), 0);
        std::mt19937 random(seed);
        std::shuffle(all.begin(), all.end(), random);
        d.order.assign(all.begin(), all.begin() + kReads);

        // TAVELOR_BENCH_CLEAN=1 removes the files when the program ends.
        // The path outlives every static object, since the handler runs after their destructors.
        static const std::string* cleanFolder = nullptr;
        if (const char* clean = std::getenv("TAVELOR_BENCH_CLEAN"); clean && std::strcmp(clean, "1") == 0) {
            cleanFolder = new std::string(d.folder);
            std::atexit([] { std::filesystem::remove_all(*cleanFolder); });
        }
        for (const auto& entry : std::filesystem::directory_iterator(d.storeFolder))
            ReadWholeFileToCache(entry.path().string());
        ReadWholeFileToCache(d.flatPath);

        // Both read the same thumbnails: checked once here, outside the timing.
        CThumbnailStore store(d.storeFolder.c_str(), true, true, 9, true);
        CFileStream flat(d.flatPath.c_str(), eFileRead);
        for (int number : d.order) {
            CThumbnailRecord fromStore, fromFlat;
            std::int64_t offset = d.flatOffsets[static_cast<std::size_t>(number)];
            if (store.Get(number, &fromStore) <= 0 || flat.Seek(offset, 0) != offset || fromFlat.ReadThumbnail(&flat) <= 0 ||
                Checksum(fromStore) != Checksum(fromFlat)) {
                std::fprintf(stderr, "thumbnail %d differs between the store and the flat file\n", number);
                std::abort();
            }
        }
        return d;
    }();
    return data;
}

void BM_StoreRandomReads(benchmark::State& state)
{
    const SData& data = Data();
    CThumbnailStore store(data.storeFolder.c_str(), true, true, 9, false);
    for (auto _ : state) {
        for (int number : data.order) {
            CThumbnailRecord record;
            if (store.Get(number, &record) <= 0)
                state.SkipWithError("a thumbnail did not read");
            benchmark::DoNotOptimize(record.picture->pixels);
        }
    }
    state.SetItemsProcessed(state.iterations() * kReads);
}
BENCHMARK(BM_StoreRandomReads)->Unit(benchmark::kMillisecond);

void BM_FlatFileRandomReads(benchmark::State& state)
{
    const SData& data = Data();
    CFileStream flat(data.flatPath.c_str(), eFileRead);
    for (auto _ : state) {
        for (int number : data.order) {
            CThumbnailRecord record;
            std::int64_t offset = data.flatOffsets[static_cast<std::size_t>(number)];
            if (flat.Seek(offset, 0) != offset || record.ReadThumbnail(&flat) <= 0)
                state.SkipWithError("a thumbnail did not read");
            benchmark::DoNotOptimize(record.picture->pixels);
        }
    }
    state.SetItemsProcessed(state.iterations() * kReads);
}
BENCHMARK(BM_FlatFileRandomReads)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

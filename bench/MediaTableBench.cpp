// The library's two tables: Media.hmd with 100,000 photo-like records of 20 value columns, written
// and read, against SQLite holding the same records the way database-backed photo managers keep
// theirs: one table, one row per media, every field a column (the IPTC texts, present on few
// records, as one blob in our record format), read with one prepared statement. Both readers
// build the same result: the records in their id slots and the path map. The files are made once
// in the temporary folder and read before timing (warm cache); each read opens its file again.
// Tag.tab with 2,000 tags is written and read too. bench/media_table.sh prints the ratio.
// The seed comes from TAVELOR_BENCH_SEED when set.

#include "bench/PhotoLibrary.h"
#include "bench/SqlitePeer.h"

#include "Main/core/io/ByteStream.h"
#include "Main/core/text/StringMap.h"
#include "Main/library/database/MediaRecord.h"
#include "Main/library/database/MediaTable.h"
#include "Main/library/database/TagTable.h"
#include "Main/library/metadata/IptcInfo.h"

#include "Platform/base/FileSystem.h"
#include "Platform/base/Folders.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace photo_library;
using namespace sqlite_peer;

constexpr int kRecords = 100000;
constexpr int kColumns = 20;
constexpr int kTags = 2000;

// ---- the fixtures ----

struct SFiles
{
    std::string folder;
    std::string table;
    std::string database;
    std::string tags;
    std::unique_ptr<CMediaTable> source;
    std::unique_ptr<CTagTable> tagSource;
};

void FillTags(CTagTable& tags, std::uint32_t seed)
{
    std::mt19937 random(seed);
    int folders = tags.AddField("Folders", 0x6);
    for (int f = 1; f < 10; ++f)
        tags.AddField(("Field " + std::to_string(f)).c_str(), 0xE);
    int made = 0;
    for (int year = 1998; made < kTags / 2; ++year) {
        int parent = tags.FindOrAddPath(folders, ("/home/ann/Pictures/" + std::to_string(year)).c_str(), '/', nullptr);
        for (int e = 0; e < 40 && made < kTags / 2; ++e, ++made)
            tags.AddTag(folders, parent, -1, ("Event " + std::to_string(random() % 1000)).c_str());
    }
    for (; made < kTags; ++made) {
        int field = 1 + static_cast<int>(random() % 9);
        int top = tags.GetField(field)->firstTopLevel;
        tags.AddTag(field, random() % 4 == 0 || top == 0xFFFF ? 0xFFFF : top, -1, ("Tag " + std::to_string(made)).c_str());
    }
}

SFiles& Files()
{
    static SFiles* files = [] {
        auto* d = new SFiles;
        std::uint32_t seed = Seed();
        // One folder a process: each removes its own at exit, which must not take another's files.
        d->folder = GetTempFolder() + "/bench-media-table-" + std::to_string(seed) + "-" + std::to_string(::getpid());
        std::filesystem::create_directories(d->folder);
        std::atexit([] { std::filesystem::remove_all(Files().folder); });
        d->table = d->folder + "/Media.hmd";
        d->database = d->folder + "/media.sqlite";
        d->tags = d->folder + "/Tag.tab";
        d->source = std::make_unique<CMediaTable>(d->table.c_str(), nullptr);
        FillTable(*d->source, seed, kRecords, kColumns);
        d->source->Save(nullptr, 0);
        WriteSqlite(*d->source, d->database, kColumns);
        d->tagSource = std::make_unique<CTagTable>(d->tags.c_str(), nullptr);
        FillTags(*d->tagSource, seed);
        d->tagSource->Save(nullptr, 0);
        // Warm the page cache.
        std::string ignored;
        for (const std::string* path : {&d->table, &d->database, &d->tags})
            ReadWholeFile(path->c_str(), ignored, 1ull << 32);
        return d;
    }();
    return *files;
}

void BM_MediaTableLoad(benchmark::State& state)
{
    const SFiles& files = Files();
    for (auto _ : state) {
        CMediaTable table(files.table.c_str(), nullptr);
        if (table.Load() != 1 || table.GetRecordCount() != kRecords)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(table.GetRecord(kRecords - 1));
    }
    state.counters["records"] = kRecords;
}
BENCHMARK(BM_MediaTableLoad)->Unit(benchmark::kMillisecond);

void BM_SqliteLoad(benchmark::State& state)
{
    const SFiles& files = Files();
    for (auto _ : state) {
        CPointerArray<CMediaRecord> records(1000, true);
        CStringMap pathMap(true);
        if (ReadSqlite(files.database, records, pathMap, kColumns) != kRecords)
            state.SkipWithError("sqlite read failed");
        benchmark::DoNotOptimize(records.At(kRecords - 1));
    }
    state.counters["records"] = kRecords;
}
BENCHMARK(BM_SqliteLoad)->Unit(benchmark::kMillisecond);

// Writing includes flushing to the disk and the rename over the old file.
void BM_MediaTableSave(benchmark::State& state)
{
    SFiles& files = Files();
    for (auto _ : state)
        if (files.source->Save(nullptr, 0) != 1)
            state.SkipWithError("save failed");
}
BENCHMARK(BM_MediaTableSave)->Unit(benchmark::kMillisecond)->Iterations(5);

// SQLite writes a new database in one transaction (journal and flushes at its defaults).
void BM_SqliteSave(benchmark::State& state)
{
    SFiles& files = Files();
    for (auto _ : state)
        WriteSqlite(*files.source, files.database, kColumns);
}
BENCHMARK(BM_SqliteSave)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TagTableLoad(benchmark::State& state)
{
    const SFiles& files = Files();
    for (auto _ : state) {
        CTagTable tags(files.tags.c_str(), nullptr);
        if (tags.Load() != 1 || tags.GetTagCount() != files.tagSource->GetTagCount())
            state.SkipWithError("load failed");
    }
    state.counters["tags"] = Files().tagSource->GetTagCount();
}
BENCHMARK(BM_TagTableLoad)->Unit(benchmark::kMillisecond);

void BM_TagTableSave(benchmark::State& state)
{
    SFiles& files = Files();
    for (auto _ : state)
        if (files.tagSource->Save(nullptr, 0) != 1)
            state.SkipWithError("save failed");
}
BENCHMARK(BM_TagTableSave)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

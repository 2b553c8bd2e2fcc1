// The library manager over 100,000 photo-like media (the library of bench/PhotoLibrary.h, 20 value
// columns, a tag table of 22 fields with 400 tags in four of them and 40 in the others, a flat
// tree): a whole load (Tag.tab, Media.hmd, Mediatree.tre and Active.abm read, the tree checked
// against the table, the thumbnail pages checked against the records; the backup, found current or
// replaced, is written on a thread of its own and timed apart) at a start whose backup is current
// and after a session that saved, each part of the load
// alone, a text search, and sorting the whole library by each of the seven keys. The peer of the
// load is SQLite reading the same rows (bench/SqlitePeer.h), as in the media table's benchmark. Warm
// cache: the files are read once before timing. bench/media_library.sh prints the figures. The seed comes from TAVELOR_BENCH_SEED when set.

#include "bench/PhotoLibrary.h"
#include "bench/SqlitePeer.h"

#include "Main/core/io/ByteStream.h"
#include "Main/library/database/TagTable.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/library/stores/ThumbnailItem.h"
#include "Main/library/stores/ThumbnailStore.h"
#include "Main/library/tree/ActiveAlbumList.h"
#include "Main/library/tree/MediaTree.h"

#include "Platform/base/FileSystem.h"
#include "Platform/base/Folders.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>

namespace {

using namespace photo_library;
using namespace sqlite_peer;

constexpr int kRecords = 100000;
constexpr int kColumns = 20;
constexpr int kFields = 22;

struct SFiles
{
    std::string folder;
    std::string database;
    std::string config;
    std::string sqlite;
    std::unique_ptr<CMediaLibrary> manager;
};

// Tag names as people give them: events, places, people, numbers.
void FillTags(CTagTable& tags, std::uint32_t seed)
{
    std::mt19937 random(seed);
    const char* words[] = {"Holiday", "Birthday", "Garden", "Beach", "Wedding", "School", "Grandma", "Paris",
                           "Mountains", "Lake", "Party", "Snow"};
    for (int field = 0; field < kFields; ++field) {
        tags.AddField(("Field " + std::to_string(field)).c_str(), CTagTable::kDefaultFlag, field);
        int count = field < 4 ? 400 : 40;
        for (int i = 0; i < count; ++i)
            tags.AddTag(field, CTagTable::kNone, -1,
                        (std::string(words[random() % std::size(words)]) + " " + std::to_string(i)).c_str());
    }
}

// A stored thumbnail of a fixed size: the load's page check reads only the pages' tables, so the
// records' content does not change what is measured.
class CSmallThumbnail : public IThumbnailItem
{
public:
    virtual ~CSmallThumbnail() = default;
    int ReadThumbnail(CByteStream*) override { return 0; }
    int WriteThumbnail(CByteStream* stream) override
    {
        static const std::uint8_t bytes[256] = {};
        return stream->Write(bytes, sizeof bytes);
    }
};

// Every medium's thumbnail in the store, as in a library whose thumbnails were all made: a load
// of media naming thumbnails that are gone would give them back and save the whole table again.
void FillThumbnails(const std::string& folder)
{
    std::filesystem::create_directories(folder);
    CThumbnailStore store(folder.c_str(), true, true, 9 /* the library's page size */, false);
    CSmallThumbnail item;
    for (int i = 0; i < kRecords; ++i)
        if (int n = store.Add(&item); n != i) {
            std::fprintf(stderr, "thumbnail %d stored as %d (error %d)\n", i, n, store.GetLastError());
            std::abort();
        }
    store.Flush();
}

SFiles& Files()
{
    static SFiles* files = [] {
        auto* d = new SFiles;
        std::uint32_t seed = Seed();
        d->folder = GetTempFolder() + "/bench-media-library-" + std::to_string(seed);
        std::filesystem::remove_all(d->folder);
        d->database = d->folder + "/db";
        d->config = d->folder + "/config";
        std::filesystem::create_directories(d->database);
        std::filesystem::create_directories(d->config);
        std::atexit([] {
            Files().manager.reset();
            std::filesystem::remove_all(Files().folder);
        });
        {
            CMediaTable table((d->database + "/Media.hmd").c_str(), nullptr);
            FillTable(table, seed, kRecords, kColumns);
            table.Save(nullptr, 0);
            d->sqlite = d->folder + "/media.sqlite";
            WriteSqlite(table, d->sqlite, kColumns);
            CTagTable tags((d->database + "/Tag.tab").c_str(), nullptr);
            FillTags(tags, seed);
            tags.Save(nullptr, 0);
            CMediaTree tree(&table);
            tree.SetPath((d->database + "/Mediatree.tre").c_str());
            tree.LoadOrBuild();
            tree.Save(nullptr);
            CActiveAlbumList((d->database + "/Active.abm").c_str()).Save(nullptr);
            FillThumbnails(d->database + "/Thumbnail");
        }
        std::string ignored;
        for (const char* name : {"/Media.hmd", "/Tag.tab", "/Mediatree.tre", "/Active.abm"})
            ReadWholeFile((d->database + name).c_str(), ignored, 1ull << 32);
        ReadWholeFile(d->sqlite.c_str(), ignored, 1ull << 32);
        d->manager = std::make_unique<CMediaLibrary>(nullptr, d->database.c_str(), d->config.c_str());
        d->manager->Load();
        d->manager->WaitForBackup();
        return d;
    }();
    return *files;
}

// One load as the program's start does it, every check included, and the library freed (as the
// SQLite side frees its rows). The backup the load starts is written on a thread of its own beside
// the user's first steps; its time (BM_LoadPartBackup) is left out by waiting for it untimed.
void TimeLoad(benchmark::State& state, const SFiles& files)
{
    CMediaLibrary library(nullptr, files.database.c_str(), files.config.c_str());
    if (library.Load() != 1 || library.GetMediaTable()->GetRecordCount() != kRecords)
        state.SkipWithError("load failed");
    state.PauseTiming();
    library.WaitForBackup();
    state.ResumeTiming();
}

// The whole load at a start whose backup is current.
void BM_LibraryLoad(benchmark::State& state)
{
    const SFiles& files = Files();
    for (auto _ : state)
        TimeLoad(state, files);
    state.counters["media"] = kRecords;
}
BENCHMARK(BM_LibraryLoad)->Unit(benchmark::kMillisecond);

// The load at a start after a session that saved: the backup differs from the files (here by a byte
// added to its Active.abm before each load, outside the timing) and is replaced whole.
void BM_LibraryLoadAfterSave(benchmark::State& state)
{
    const SFiles& files = Files();
    const std::string stale = files.database + "/Backup/Active.abm";
    for (auto _ : state) {
        state.PauseTiming();
        std::ofstream(stale, std::ios::binary | std::ios::app) << 'x';
        state.ResumeTiming();
        TimeLoad(state, files);
    }
    state.counters["media"] = kRecords;
}
BENCHMARK(BM_LibraryLoadAfterSave)->Unit(benchmark::kMillisecond);

// The load part by part, each as the whole load does it, to tell what each costs.
void BM_LoadPartTags(benchmark::State& state)
{
    const SFiles& files = Files();
    for (auto _ : state) {
        CTagTable tags((files.database + "/Tag.tab").c_str(), nullptr);
        tags.Load(nullptr);
    }
}
BENCHMARK(BM_LoadPartTags)->Unit(benchmark::kMillisecond);

void BM_LoadPartMedia(benchmark::State& state)
{
    const SFiles& files = Files();
    for (auto _ : state) {
        CMediaTable table((files.database + "/Media.hmd").c_str(), nullptr);
        if (!table.Load() || table.GetRecordCount() != kRecords)
            state.SkipWithError("load failed");
    }
}
BENCHMARK(BM_LoadPartMedia)->Unit(benchmark::kMillisecond);

// The tree read and checked against a table already in memory.
void BM_LoadPartTree(benchmark::State& state)
{
    const SFiles& files = Files();
    CMediaTable table((files.database + "/Media.hmd").c_str(), nullptr);
    table.Load();
    for (auto _ : state) {
        CMediaTree tree(&table);
        tree.SetPath((files.database + "/Mediatree.tre").c_str());
        if (!tree.LoadOrBuild())
            state.SkipWithError("tree rebuilt");
    }
}
BENCHMARK(BM_LoadPartTree)->Unit(benchmark::kMillisecond);

// The thumbnail pages checked against the numbers the records name.
void BM_LoadPartPages(benchmark::State& state)
{
    const SFiles& files = Files();
    std::vector<int> named(kRecords);
    for (int i = 0; i < kRecords; ++i)
        named[static_cast<std::size_t>(i)] = i;
    for (auto _ : state) {
        CThumbnailStore store((files.database + "/Thumbnail").c_str(), true, true, 9, false);
        if (!store.CheckPages(named, [](const std::string&) { return false; }).lost.empty())
            state.SkipWithError("thumbnails lost");
    }
}
BENCHMARK(BM_LoadPartPages)->Unit(benchmark::kMillisecond);

// The backup as every load ends: 0 found current (compared with the files), 1 replaced whole (it
// differs by a byte added outside the timing).
void BM_LoadPartBackup(benchmark::State& state)
{
    const SFiles& files = Files();
    CMediaLibrary& library = *Files().manager;
    for (auto _ : state) {
        if (state.range(0)) {
            state.PauseTiming();
            std::ofstream(files.database + "/Backup/Active.abm", std::ios::binary | std::ios::app) << 'x';
            state.ResumeTiming();
        }
        library.BackupDatabase(nullptr);
    }
}
BENCHMARK(BM_LoadPartBackup)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

void BM_SqliteLoad(benchmark::State& state)
{
    const SFiles& files = Files();
    for (auto _ : state) {
        CPointerArray<CMediaRecord> records(1000, true);
        CStringMap pathMap(true);
        if (ReadSqlite(files.sqlite, records, pathMap, kColumns) != kRecords)
            state.SkipWithError("sqlite read failed");
    }
    state.counters["media"] = kRecords;
}
BENCHMARK(BM_SqliteLoad)->Unit(benchmark::kMillisecond);

// Tagging pictures one after the other, as the window's thread sees it: a tag given to a media,
// then the save of the changes at the turn the main window's timer gives it (the four files made
// in memory under the table lock; the save writer's thread writes them, waited for untimed), against
// the same edit followed by the whole save on the window's thread, as the tag panel saved each of
// its edits before. Each edit is saved on its own, as when the user's edits come slower than the
// save's delay: the most a run of edits can cost.
void GiveTag(CMediaLibrary& library, int& n)
{
    library.SetFieldValue(n % kRecords, 5, n % 40, nullptr);
    ++n;
}

void BM_EditSavedBeside(benchmark::State& state)
{
    CMediaLibrary& library = *Files().manager;
    int n = 0;
    for (auto _ : state) {
        GiveTag(library, n);
        if (library.SaveChangesIfDue(std::chrono::steady_clock::now() + CMediaLibrary::kSaveDelay) != 1)
            state.SkipWithError("no save started");
        state.PauseTiming();
        library.WaitForBackgroundSave();
        if (library.TakeBackgroundSaveResult() != 1)
            state.SkipWithError("the save failed");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_EditSavedBeside)->Unit(benchmark::kMillisecond);

void BM_EditSavedOnWindowThread(benchmark::State& state)
{
    CMediaLibrary& library = *Files().manager;
    int n = 0;
    for (auto _ : state) {
        GiveTag(library, n);
        if (library.Save() != 1)
            state.SkipWithError("the save failed");
    }
}
BENCHMARK(BM_EditSavedOnWindowThread)->Unit(benchmark::kMillisecond);

// What the writer's thread does for one such save, from the edit to the files in place.
void BM_EditSaveWritten(benchmark::State& state)
{
    CMediaLibrary& library = *Files().manager;
    int n = 0;
    for (auto _ : state) {
        GiveTag(library, n);
        library.SaveChangesIfDue(std::chrono::steady_clock::now() + CMediaLibrary::kSaveDelay);
        library.WaitForBackgroundSave();
        if (library.TakeBackgroundSaveResult() != 1)
            state.SkipWithError("the save failed");
    }
}
BENCHMARK(BM_EditSaveWritten)->Unit(benchmark::kMillisecond);

// A word found in some tag names and some file names; the rest need every built-in text.
void BM_SearchText(benchmark::State& state)
{
    CMediaLibrary& library = *Files().manager;
    for (auto _ : state)
        if (library.SearchText("garden") != 1)
            state.SkipWithError("search failed");
    MediaCell* head = nullptr;
    int found = 0;
    library.GetCurrentList(&head, &found, 0);
    state.counters["found"] = found;
}
BENCHMARK(BM_SearchText)->Unit(benchmark::kMillisecond);

// The whole library (the root node) by each key: 0 name, 1 date taken, 2 size, 3 created,
// 4 modified, 5 a field's text, 6 dimensions.
void BM_Sort(benchmark::State& state)
{
    CMediaLibrary& library = *Files().manager;
    library.SetViewMode(0);
    std::vector<MediaId> visible;
    for (auto _ : state)
        if (library.SortCurrentList(static_cast<int>(state.range(0)), &visible, 1, 1, 0) != 1 ||
            visible.size() != static_cast<std::size_t>(kRecords))
            state.SkipWithError("sort failed");
    state.counters["media"] = kRecords;
}
BENCHMARK(BM_Sort)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);

// What the browser waits for before it draws a sorted list: the keys read and the 2,000 media of
// the first page put in place (RightPane's first page); the rest is sorted after the drawing.
void BM_SortFirstPage(benchmark::State& state)
{
    CMediaLibrary& library = *Files().manager;
    library.SetViewMode(0);
    std::vector<MediaId> visible;
    int first = -1;
    for (auto _ : state)
        if (library.SortCurrentListPage(static_cast<int>(state.range(0)), &visible, 1, 1, 0, -1, 2000, &first) != 1 ||
            visible.size() != static_cast<std::size_t>(kRecords) || first != 0)
            state.SkipWithError("sort failed");
    state.counters["media"] = kRecords;
}
BENCHMARK(BM_SortFirstPage)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

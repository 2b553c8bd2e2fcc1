// The media tree over 100,000 photo-like media (the library of bench/PhotoLibrary.h) in about 2,400
// dated event folders: building the flat tree, a full rebuild grouped by folder and each folder by
// month, walking every node's media, and writing and reading Mediatree.tre. bench/media_tree.sh sets
// the rebuild against reading Media.hmd of 100,000 records from the same generator (the media
// table's benchmark; the goal: a full rebuild in under a tenth of that read).
// Folder grouping here is a flat one-level grouping by the folder column's tag, done with the
// tree's own node and chain operations, as the tag grouping of the library does for tags without
// sub-tags. The seed comes from TAVELOR_BENCH_SEED when set.

#include "bench/PhotoLibrary.h"

#include "Main/library/database/PropertyFields.h"
#include "Main/library/tree/MediaCell.h"
#include "Main/library/tree/MediaTree.h"

#include "Platform/base/Folders.h"
#include "Platform/base/SystemTime.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <vector>

namespace {

using namespace photo_library;

constexpr int kRecords = 100000;
constexpr int kColumns = 20;
// Column 0 holds the folder of each media as a tag.
constexpr int kFolderField = 0;
constexpr std::uint64_t kTicksPerDay = 864000000000ull;

// Each event folder gets a day in the year its path names; its photos were taken within three days
// of it, a few of them in bursts with the same time.
void DateByFolder(CMediaTable& table, std::uint32_t seed)
{
    std::mt19937 random(seed ^ 0x5EEDu);
    std::map<std::string, std::pair<int, std::uint64_t>> folders;
    std::uint64_t previous = 0;
    for (int id = 0; id < table.GetRecordSlotCount(); ++id) {
        CMediaRecord* record = table.GetRecord(id);
        if (!record)
            continue;
        std::string path = record->info.path;
        std::string folder = path.substr(0, path.find_last_of('/'));
        auto [entry, added] = folders.try_emplace(folder, static_cast<int>(folders.size()), 0);
        if (added) {
            int year = std::atoi(folder.c_str() + folder.find("Pictures/") + 9);
            SYSTEMTIME day{static_cast<WORD>(year), static_cast<WORD>(1 + random() % 12), 0,
                           static_cast<WORD>(1 + random() % 28), 0, 0, 0, 0};
            FILETIME start;
            SystemTimeToFileTime(&day, &start);
            entry->second.second = Ticks(start);
        }
        std::uint64_t taken = random() % 50 == 0 && previous
                                  ? previous
                                  : entry->second.second + random() % (3 * kTicksPerDay);
        record->info.dateTaken = FileTime(taken);
        previous = taken;
        std::uint16_t tag = static_cast<std::uint16_t>(entry->second.first);
        table.SetValues(id, 1, &kFolderField, &tag);
    }
}

struct SFiles
{
    std::string folder;
    std::unique_ptr<CMediaTable> media;
};

SFiles& Files()
{
    static SFiles* files = [] {
        auto* d = new SFiles;
        std::uint32_t seed = Seed();
        d->folder = GetTempFolder() + "/bench-media-tree-" + std::to_string(seed);
        std::filesystem::create_directories(d->folder);
        std::atexit([] { std::filesystem::remove_all(Files().folder); });
        d->media = std::make_unique<CMediaTable>((d->folder + "/Media.hmd").c_str(), nullptr);
        FillTable(*d->media, seed, kRecords, kColumns);
        DateByFolder(*d->media, seed);
        return d;
    }();
    return *files;
}

// One child of the root per folder tag, in tag order (media without a folder last), each holding
// its media in chain order: a stable counting sort of the chain, then one node per run.
void GroupByFolder(CMediaTree& tree, const CMediaTable& table)
{
    tree.CollapseNode(0);
    CMediaTreeNode* root = tree.GetRoot();
    root->field = kFolderField;
    std::vector<std::pair<std::uint16_t, std::int32_t>> media;
    media.reserve(static_cast<std::size_t>(root->count));
    for (const MediaCell* c = root->head; c; c = c->next)
        media.emplace_back(static_cast<std::uint16_t>(table.GetValue(c->id, kFolderField)), c->id);
    std::vector<int> start(0x10001, 0);
    for (const auto& m : media)
        ++start[m.first + 1u];
    for (std::size_t t = 1; t < start.size(); ++t)
        start[t] += start[t - 1];
    std::vector<std::pair<std::uint16_t, std::int32_t>> sorted(media.size());
    for (const auto& m : media)
        sorted[static_cast<std::size_t>(start[m.first]++)] = m;
    CMediaTreeNode* group = nullptr;
    MediaCell* cell = root->head;
    for (const auto& [tag, id] : sorted) {
        cell->id = id;
        if (group && group->tag == tag) {
            ++group->count;
        } else {
            group = tree.InsertNode(root, group, kFolderField, tag);
            group->head = cell;
            group->count = 1;
        }
        cell = cell->next;
    }
}

// The rebuild the library does when it must: the flat tree from the table, then the folder level,
// then each folder by month, then the visible counts.
void Rebuild(CMediaTree& tree, const CMediaTable& table)
{
    tree.LoadOrBuild();
    GroupByFolder(tree, table);
    tree.SetDateGrouping(CMediaTree::eByMonth);
    std::vector<int> folders;
    for (int c = tree.GetRoot()->firstChild; c != CMediaTreeNode::kNone; c = tree.GetNode(c)->nextSibling)
        folders.push_back(c);
    for (int folder : folders)
        tree.GroupByDate(folder, kPropertyTaken);
    tree.UpdateNodeCounts();
}

void BM_BuildFlat(benchmark::State& state)
{
    CMediaTree tree(Files().media.get());
    for (auto _ : state) {
        tree.LoadOrBuild();
        benchmark::DoNotOptimize(tree.GetRoot()->count);
    }
}
BENCHMARK(BM_BuildFlat)->Unit(benchmark::kMillisecond);

void BM_RebuildByFolderAndDate(benchmark::State& state)
{
    CMediaTree tree(Files().media.get());
    for (auto _ : state)
        Rebuild(tree, *Files().media);
    state.counters["nodes"] = tree.GetNodeCount();
}
BENCHMARK(BM_RebuildByFolderAndDate)->Unit(benchmark::kMillisecond);

// Every node's own visible media in post-order (one pass over the chain), as the browser counts
// its labels, and every node's first visible media.
void BM_WalkNodes(benchmark::State& state)
{
    CMediaTree tree(Files().media.get());
    Rebuild(tree, *Files().media);
    for (auto _ : state) {
        std::int64_t visible = 0;
        for (const CMediaTreeNode* n = tree.FirstNodePostOrder(); n; n = tree.NextNodePostOrder(n))
            visible += tree.CountNodeMedia(n, 0) + tree.FindFirstVisible(n, 1);
        benchmark::DoNotOptimize(visible);
    }
}
BENCHMARK(BM_WalkNodes)->Unit(benchmark::kMillisecond);

// Writing includes flushing to the disk and the rename over the old file.
void BM_SaveTree(benchmark::State& state)
{
    CMediaTree tree(Files().media.get());
    Rebuild(tree, *Files().media);
    tree.SetPath((Files().folder + "/Mediatree.tre").c_str());
    for (auto _ : state)
        if (tree.Save(nullptr) != 1)
            state.SkipWithError("save failed");
}
BENCHMARK(BM_SaveTree)->Unit(benchmark::kMillisecond)->Iterations(5);

// Reading checks every id, link and count before the tree takes the file.
void BM_LoadTree(benchmark::State& state)
{
    std::string path = Files().folder + "/Mediatree.tre";
    {
        CMediaTree tree(Files().media.get());
        Rebuild(tree, *Files().media);
        tree.SetPath(path.c_str());
        tree.Save(nullptr);
    }
    CMediaTree tree(Files().media.get());
    tree.SetPath(path.c_str());
    for (auto _ : state)
        if (tree.Load() != 1)
            state.SkipWithError("load failed");
    state.counters["nodes"] = tree.GetNodeCount();
}
BENCHMARK(BM_LoadTree)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

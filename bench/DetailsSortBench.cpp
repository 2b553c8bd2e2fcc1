// Sorting 100,000 photo-like media (bench/PhotoLibrary.h, 20 value columns, field 1 holding tags)
// as a click on a column of the details list does: the library sorts its current list by the
// column's key and the list takes the sorted ids. The peer is GNU sort over the same keys, one line
// per media as `--keys FOLDER` writes them (bench/details_sort.sh runs both, and removes the
// library, which is built once and kept for the runs after). The seed comes from TAVELOR_BENCH_SEED
// when set.

#include "bench/PhotoLibrary.h"

#include "Main/browser/items/MediaItemList.h"
#include "Main/browser/layouts/ThumbLayout.h"
#include "Main/core/io/PathFunctions.h"
#include "Main/library/database/PropertyFields.h"
#include "Main/library/database/TagTable.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/library/tree/MediaCell.h"
#include "Main/library/tree/MediaTree.h"
#include "Platform/base/Folders.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace photo_library;

constexpr int kRecords = 100000;
constexpr int kColumns = 20;
constexpr int kTextField = 1;

struct SLibrary
{
    std::string folder;
    std::unique_ptr<CMediaLibrary> mediaLibrary;
};

SLibrary& Library()
{
    static SLibrary* made = [] {
        auto* d = new SLibrary;
        const std::uint32_t seed = Seed();
        d->folder = GetTempFolder() + "/bench-details-sort-" + std::to_string(seed);
        const std::string database = d->folder + "/db";
        const std::string complete = d->folder + "/complete";
        std::atexit([] { Library().mediaLibrary.reset(); });
        if (!std::filesystem::exists(complete)) {
            std::filesystem::remove_all(d->folder);
            std::filesystem::create_directories(database);
            CMediaTable table((database + "/Media.hmd").c_str(), nullptr);
            FillTable(table, seed, kRecords, kColumns);
            table.Save(nullptr, 0);
            CTagTable tags((database + "/Tag.tab").c_str(), nullptr);
            std::mt19937 random(seed);
            const char* words[] = {"Holiday", "birthday", "Garden", "beach", "Wedding", "school", "Grandma", "Paris"};
            for (int field = 0; field < kColumns; ++field) {
                tags.AddField(("Field " + std::to_string(field)).c_str(), CTagTable::kDefaultFlag, field);
                for (int i = 0; i < 400; ++i)
                    tags.AddTag(field, CTagTable::kNone, -1,
                                (std::string(words[random() % std::size(words)]) + " " + std::to_string(i)).c_str());
            }
            tags.Save(nullptr, 0);
            CMediaTree tree(&table);
            tree.SetPath((database + "/Mediatree.tre").c_str());
            tree.LoadOrBuild();
            tree.Save(nullptr);
            std::ofstream(complete) << "built\n";
        }
        d->mediaLibrary = std::make_unique<CMediaLibrary>(nullptr, database.c_str(), d->folder.c_str());
        d->mediaLibrary->Load();
        d->mediaLibrary->SetViewMode(0);
        return d;
    }();
    return *made;
}

// The columns a details layout shows and the key each sorts by.
struct SColumn
{
    const char* name;
    int key;
    int field;
};
constexpr SColumn kColumnsSorted[] = {
    {"name", CMediaLibrary::eSortByName, kPropertyFileName},
    {"size", CMediaLibrary::eSortBySize, kPropertyFileSize},
    {"date_taken", CMediaLibrary::eSortByDateTaken, kPropertyTaken},
    {"dimensions", CMediaLibrary::eSortByDimensions, kPropertyDimensions},
    {"field_text", CMediaLibrary::eSortByFieldText, kTextField},
};

void BM_DetailsSort(benchmark::State& state)
{
    CMediaLibrary& library = *Library().mediaLibrary;
    const SColumn& column = kColumnsSorted[state.range(0)];
    CThumbLayout layout("", "thumbnail", 2);
    layout.listViewMode = kViewDetails;
    CMediaItemList list(&layout, &library);
    for (auto _ : state) {
        std::vector<MediaId> ids;
        if (library.SortCurrentList(column.key, &ids, 1, column.field, 0) != 1 || ids.size() != kRecords)
            state.SkipWithError("sort failed");
        list.SetIds(std::move(ids), nullptr);
    }
    state.SetLabel(column.name);
}
BENCHMARK(BM_DetailsSort)->DenseRange(0, static_cast<int>(std::size(kColumnsSorted)) - 1)->Unit(benchmark::kMillisecond);

// One file per column: the key fields, then the media's place in the list, tab-separated.
int WriteKeys(const std::string& folder)
{
    CMediaLibrary& library = *Library().mediaLibrary;
    MediaCell* head = nullptr;
    int count = 0;
    library.GetCurrentList(&head, &count, 0);
    std::filesystem::create_directories(folder);
    std::ofstream name(folder + "/name.txt"), size(folder + "/size.txt"), taken(folder + "/date_taken.txt"),
        dimensions(folder + "/dimensions.txt"), text(folder + "/field_text.txt");
    const CMediaTable* table = library.GetMediaTable();
    int position = 0;
    std::string value;
    for (const MediaCell* cell = head; cell && position < count; cell = cell->next, ++position) {
        const CMediaRecord* record = table->GetRecord(cell->id);
        if (!record)
            continue;
        const CMediaFileInfo& info = record->info;
        name << FindFileName(info.path.c_str()) << '\t' << position << '\n';
        size << info.size << '\t' << position << '\n';
        taken << Ticks(info.dateTaken) << '\t' << position << '\n';
        dimensions << info.width << '\t' << info.height << '\t' << position << '\n';
        value.clear();
        const bool has = library.GetFieldText(cell->id, kTextField, 0, value) && !value.empty();
        text << (has ? "0\t" : "1\t") << value << '\t' << position << '\n';
    }
    return position == kRecords ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--keys")
        return WriteKeys(argv[2]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

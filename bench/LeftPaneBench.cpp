// The left pane's work over a library of 100,000 photo-like media (bench/PhotoLibrary.h, dated over
// ten years, 20 value columns, a tag table of 22 fields whose first four belong to the tag panel),
// each against the library call it is built on where there is one:
// - BM_TreeRebuild: the media tree view rebuilt with counts over about 10,000 nodes (the root by
//   a field of 400 tags, its children by one of 40 until the tree has 10,000 nodes), against
//   BM_CountLoop, the library counting every node's media;
// - BM_TagSearch: the tag panel's search of three checked tags (no peer: a limit);
// - BM_Regroup: the whole library regrouped by the tree view by a new field (two fields, one of 400
//   tags and one of 40, both in each iteration so that every iteration does the same work whatever
//   count the timing settles on), against BM_LibraryRegroup, the library's regrouping call alone;
// - BM_CalendarYearPage: a page of the year calendar on the tree grouped by month: the date range,
//   the blocks' entries and cells, and the page drawn (no peer: a limit);
// - BM_TagWrite: one tag (two in turn) attached by the tag panel to the 1,000 selected media of the
//   current list (the whole library, grouped), against BM_SetFieldValueLoop, the library's own way:
//   the current list walked for the selected marks and SetFieldValue on each selected media.
// The library's files are made once in the temporary folder (kept for the next runs of the same
// seed; bench/left_pane.sh removes them at the end) and loaded by each run. The views run on Qt's
// offscreen platform. The seed comes from TAVELOR_BENCH_SEED when set.

#include "bench/PhotoLibrary.h"

#include "Main/browser/calendar/CalendarModel.h"
#include "Main/browser/calendar/CalendarView.h"
#include "Main/browser/tags/TagTreeView.h"
#include "Main/browser/tree/MediaTreeView.h"
#include "Main/browser/tree/NodeCounts.h"
#include "Main/library/database/PropertyFields.h"
#include "Main/library/database/TagTable.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/library/tree/MediaCell.h"
#include "Main/library/tree/ActiveAlbumList.h"
#include "Main/library/tree/MediaTree.h"
#include "Main/library/tree/MediaTreeNode.h"

#include "Main/core/resources/AppResourceFiles.h"

#include "Platform/base/Folders.h"
#include "Platform/base/LanguageTexts.h"
#include "Platform/base/SystemTime.h"
#include "Platform/ui/windows/UiApplication.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>

extern CMediaLibrary* g_mediaLibrary;

namespace {

using namespace photo_library;

constexpr int kRecords = 100000;
constexpr int kColumns = 20;
constexpr int kFields = 22;
constexpr int kPanelFields = 4;
constexpr int kWantedNodes = 10000;
constexpr int kSelected = 1000;
constexpr std::uint64_t kTicksPerSecond = 10000000ull;

void FillTags(CTagTable& tags, std::uint32_t seed)
{
    std::mt19937 random(seed);
    const char* words[] = {"Holiday", "Birthday", "Garden", "Beach", "Wedding", "School", "Grandma", "Paris",
                           "Mountains", "Lake", "Party", "Snow"};
    for (int field = 0; field < kFields; ++field) {
        const std::uint32_t flags = CTagTable::kDefaultFlag | (field < kPanelFields ? kTagPanelFieldFlag : 0);
        tags.AddField(("Field " + std::to_string(field)).c_str(), flags, field);
        const int count = field < 4 ? 400 : 40;
        for (int i = 0; i < count; ++i)
            tags.AddTag(field, CTagTable::kNone, -1,
                        (std::string(words[random() % std::size(words)]) + " " + std::to_string(i)).c_str());
    }
}

// Every media taken on a day of 2000-2009 at a time of that day.
void DateOverTenYears(CMediaTable& table, std::uint32_t seed)
{
    std::mt19937 random(seed ^ 0xDA7Eu);
    SYSTEMTIME start{2000, 1, 0, 1, 0, 0, 0, 0};
    FILETIME first;
    SystemTimeToFileTime(&start, &first);
    for (int id = 0; id < table.GetRecordSlotCount(); ++id)
        if (CMediaRecord* record = table.GetRecord(id))
            record->info.dateTaken = FileTime(Ticks(first) + (random() % (3652ull * 86400)) * kTicksPerSecond);
}

struct SLibrary
{
    std::string database;
    std::string config;
    std::unique_ptr<CMediaLibrary> mediaLibrary;
    CWnd owner;
};

SLibrary& Library()
{
    static SLibrary* made = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        EnsureUiApplication();
        // The texts and skin pictures of the program folder, as the program's start sets them.
        static CAppResourceFiles resources;
        resources.uiFolder = GetProgramFolder() + "/UI0";
        resources.languageModule = LoadLanguageModule((GetProgramFolder() + "/Resource0.lang").c_str());
        SetAppResources(&resources);
        auto* d = new SLibrary;
        const std::uint32_t seed = Seed();
        const std::string folder = GetTempFolder() + "/bench-left-pane-" + std::to_string(seed);
        d->database = folder + "/db";
        d->config = folder + "/config";
        if (!std::filesystem::exists(d->database + "/Mediatree.tre")) {
            // Made beside and renamed, so that a run stopped half-way leaves no half library.
            const std::string making = folder + "/making";
            std::filesystem::remove_all(making);
            std::filesystem::create_directories(making);
            CMediaTable table((making + "/Media.hmd").c_str(), nullptr);
            FillTable(table, seed, kRecords, kColumns);
            DateOverTenYears(table, seed);
            table.Save(nullptr, 0);
            CTagTable tags((making + "/Tag.tab").c_str(), nullptr);
            FillTags(tags, seed);
            tags.Save(nullptr, 0);
            CActiveAlbumList((making + "/Active.abm").c_str()).Save(nullptr);
            CMediaTree tree(&table);
            tree.SetPath((making + "/Mediatree.tre").c_str());
            tree.LoadOrBuild();
            tree.Save(nullptr);
            std::filesystem::remove_all(d->database);
            std::filesystem::rename(making, d->database);
        }
        std::filesystem::create_directories(d->config);
        d->mediaLibrary = std::make_unique<CMediaLibrary>(nullptr, d->database.c_str(), d->config.c_str());
        if (d->mediaLibrary->Load() != 1 || d->mediaLibrary->GetMediaTable()->GetRecordCount() != kRecords) {
            std::fprintf(stderr, "the library did not load\n");
            std::abort();
        }
        g_mediaLibrary = d->mediaLibrary.get();
        d->owner.Create("bench", 0, RECT{0, 0, 300, 700}, nullptr);
        return d;
    }();
    return *made;
}

int CountNodes(const CMediaTree& tree)
{
    int nodes = 0;
    for (const CMediaTreeNode* node = tree.FirstNodePostOrder(); node; node = tree.NextNodePostOrder(node))
        ++nodes;
    return nodes;
}

// The root by field 0 (400 tags), then its children in order by field 4 (40 tags) until the tree
// holds 10,000 nodes.
int GroupTenThousandNodes(CMediaLibrary& library)
{
    CMediaTree& tree = *library.GetMediaTree();
    library.GroupNodeBy(0, 0);
    std::vector<int> children;
    for (int c = tree.GetRoot()->firstChild; c != CMediaTreeNode::kNone && tree.GetNode(c); c = tree.GetNode(c)->nextSibling)
        children.push_back(c);
    for (int child : children) {
        if (CountNodes(tree) >= kWantedNodes)
            break;
        library.GroupNodeBy(child, 4);
    }
    tree.SetCurrentNode(0);
    return CountNodes(tree);
}

void BM_TreeRebuild(benchmark::State& state)
{
    SLibrary& d = Library();
    const int nodes = GroupTenThousandNodes(*d.mediaLibrary);
    CMediaTreeView view(d.mediaLibrary->GetMediaTree(), RGB(211, 224, 234));
    view.Create(&d.owner, RECT{0, 0, 300, 700}, 1);
    bool oneWalk = false;
    CountAllNodeMedia(*d.mediaLibrary->GetMediaTree(), &oneWalk);
    if (!oneWalk)
        state.SkipWithError("the counts took the slow way");
    for (auto _ : state)
        view.RebuildTree(0, -1, 0);
    state.counters["nodes"] = nodes;
    state.counters["items"] = static_cast<double>(view.GetCount());
    view.DestroyWindow();
}
BENCHMARK(BM_TreeRebuild)->Unit(benchmark::kMillisecond);

void BM_CountLoop(benchmark::State& state)
{
    SLibrary& d = Library();
    const int nodes = GroupTenThousandNodes(*d.mediaLibrary);
    const CMediaTree& tree = *d.mediaLibrary->GetMediaTree();
    std::int64_t sum = 0;
    for (auto _ : state)
        for (const CMediaTreeNode* node = tree.FirstNodePostOrder(); node; node = tree.NextNodePostOrder(node))
            sum += tree.CountNodeMedia(node, 1);
    benchmark::DoNotOptimize(sum);
    state.counters["nodes"] = nodes;
}
BENCHMARK(BM_CountLoop)->Unit(benchmark::kMillisecond);


void BM_TagSearch(benchmark::State& state)
{
    SLibrary& d = Library();
    d.mediaLibrary->GroupNodeBy(0, 4);
    d.mediaLibrary->SetViewMode(0);
    CTagTreeView view(d.mediaLibrary.get(), RGB(211, 224, 234));
    view.Create(&d.owner, RECT{0, 0, 300, 700}, 2);
    for (int tag : {3, 77, 250})
        view.SetCheck(view.FindItem(0, tag), TRUE);
    for (auto _ : state)
        view.RunTagSearch();
    std::vector<MediaId> found;
    d.mediaLibrary->GetVisibleList(&found, 0, 1);
    state.counters["found"] = static_cast<double>(found.size());
    view.DestroyWindow();
}
BENCHMARK(BM_TagSearch)->Unit(benchmark::kMillisecond);

constexpr int kRegroupFields[2] = {0, 4};

void BM_Regroup(benchmark::State& state)
{
    SLibrary& d = Library();
    d.mediaLibrary->GroupNodeBy(0, 5);
    CMediaTreeView view(d.mediaLibrary->GetMediaTree(), RGB(211, 224, 234));
    view.Create(&d.owner, RECT{0, 0, 300, 700}, 3);
    for (auto _ : state)
        for (int field : kRegroupFields)
            view.ShowByField(field);
    state.counters["nodes"] = CountNodes(*d.mediaLibrary->GetMediaTree());
    view.DestroyWindow();
}
BENCHMARK(BM_Regroup)->Unit(benchmark::kMillisecond);

void BM_LibraryRegroup(benchmark::State& state)
{
    SLibrary& d = Library();
    d.mediaLibrary->GroupNodeBy(0, 5);
    for (auto _ : state)
        for (int field : kRegroupFields) {
            d.mediaLibrary->GroupNodeBy(0, field);
            d.mediaLibrary->GetMediaTree()->SetCurrentNode(0);
        }
    state.counters["nodes"] = CountNodes(*d.mediaLibrary->GetMediaTree());
}
BENCHMARK(BM_LibraryRegroup)->Unit(benchmark::kMillisecond);

void BM_CalendarYearPage(benchmark::State& state)
{
    SLibrary& d = Library();
    d.mediaLibrary->GetMediaTree()->SetDateGrouping(CMediaTree::eByMonth);
    d.mediaLibrary->GroupNodeBy(0, kPropertyTaken);
    CCalendarModel model(d.mediaLibrary->GetMediaTree());
    CCalendarView view(0xD3E0EA, &model);
    view.Create(&d.owner, RECT{0, 0, 300, 700}, 4);
    for (auto _ : state) {
        if (!model.SetMode(1) || !view.RebuildBlocks(0))
            state.SkipWithError("no calendar page");
        view.DrawAll();
    }
    int dated = 0;
    for (int t = 0; t <= model.LastIndex(); ++t) {
        int year = 0, month = 0;
        model.PeriodOfBlock(t, &year, &month);
        for (const SCalendarEntry& e : model.BuildEntries(year, month, 1, nullptr))
            dated += e.count;
    }
    state.counters["dated"] = dated;
    state.counters["years"] = model.LastIndex() + 1;
    view.DestroyWindow();
}
BENCHMARK(BM_CalendarYearPage)->Unit(benchmark::kMillisecond);

// Every hundredth media of the current list (the root's) selected.
std::vector<MediaId> SelectThousand(CMediaLibrary& library)
{
    library.GroupNodeBy(0, 5);
    library.SetViewMode(0);
    std::vector<MediaId> all;
    library.GetVisibleList(&all, 0, 1);
    std::vector<MediaId> chosen;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const bool pick = i % (all.size() / kSelected) == 0 && chosen.size() < kSelected;
        library.SetSelected(all[i], pick ? 1 : 0);
        if (pick)
            chosen.push_back(all[i]);
    }
    return chosen;
}

constexpr int kWrittenField = 2;
constexpr int kWrittenTags[2] = {17, 18};

void BM_TagWrite(benchmark::State& state)
{
    SLibrary& d = Library();
    const std::vector<MediaId> chosen = SelectThousand(*d.mediaLibrary);
    CTagTreeView view(d.mediaLibrary.get(), RGB(211, 224, 234));
    view.Create(&d.owner, RECT{0, 0, 300, 700}, 5);
    int turn = 0;
    for (auto _ : state)
        view.AttachTag(-1, kWrittenField, kWrittenTags[turn++ & 1]);
    state.counters["media"] = static_cast<double>(chosen.size());
    view.DestroyWindow();
}
BENCHMARK(BM_TagWrite)->Unit(benchmark::kMillisecond);

// The library's way to the same writes: its current list walked for the selected marks, and
// SetFieldValue for each selected media.
void BM_SetFieldValueLoop(benchmark::State& state)
{
    SLibrary& d = Library();
    const std::vector<MediaId> chosen = SelectThousand(*d.mediaLibrary);
    CMediaLibrary& library = *d.mediaLibrary;
    int turn = 0;
    for (auto _ : state) {
        const int tag = kWrittenTags[turn++ & 1];
        MediaCell* head = nullptr;
        int count = 0;
        library.GetCurrentList(&head, &count, 0);
        for (MediaCell* cell = head; cell && count-- > 0; cell = cell->next)
            if (library.IsSelected(cell->id))
                library.SetFieldValue(cell->id, kWrittenField, tag, nullptr);
    }
    state.counters["media"] = static_cast<double>(chosen.size());
}
BENCHMARK(BM_SetFieldValueLoop)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

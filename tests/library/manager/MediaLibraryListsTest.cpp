#include "Main/core/image/ImageBase.h"
#include "Main/library/database/PropertyFields.h"
#include "Main/library/manager/MediaComparator.h"
#include "Main/library/scenes/SceneManager.h"
#include "Main/library/tree/MediaCell.h"
#include "Main/library/tree/MediaFilter.h"
#include "Main/library/tree/SortedMediaMap.h"
#include "tests/library/LibraryFixture.h"
#include "tests/support/TestSeed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <random>
#include <tuple>

namespace {

using namespace library_fixture;

std::unique_ptr<CMediaLibrary> LoadedLibrary(const CLibraryFolders& folders)
{
    auto library = folders.Make();
    EXPECT_EQ(library->Load(), 1);
    return library;
}

std::vector<MediaId> Ids(const MediaCell* head, int count)
{
    std::vector<MediaId> ids;
    for (int i = 0; head && i < count; ++i, head = head->next)
        ids.push_back(head->id);
    return ids;
}

std::vector<MediaId> CurrentList(CMediaLibrary& library)
{
    MediaCell* head = nullptr;
    int count = 0;
    EXPECT_EQ(library.GetCurrentList(&head, &count, 0), 1);
    return Ids(head, count);
}

// The media of the nodes, node by node, each node's in its list order.
std::vector<MediaId> NodeMedia(CMediaLibrary& library, std::initializer_list<int> nodes)
{
    std::vector<MediaId> ids;
    for (int node : nodes) {
        library.SetViewMode(node);
        for (MediaId id : CurrentList(library))
            ids.push_back(id);
    }
    return ids;
}

std::vector<MediaId> Sorted(CMediaLibrary& library, int key, int ascending, int field = -1)
{
    EXPECT_EQ(library.SortCurrentList(key, nullptr, ascending, field, 1), 1);
    int count = 0;
    MediaCell* head = library.GetSortedList(&count);
    return Ids(head, count);
}

// A plain statement of the sort keys for a stable sort: (group, number, lowered text, id) with
// group 0 keyed, 1 without a text of the field, 2 without a record.
using SortReference = std::tuple<int, std::uint64_t, std::string, MediaId>;

SortReference ReferenceKey(CMediaLibrary& library, int key, MediaId id, int field)
{
    const CMediaTable& table = *library.GetMediaTable();
    auto lowered = [](std::string s) {
        for (char& ch : s)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return s;
    };
    const CMediaRecord* record = table.GetRecord(id);
    if (!record)
        return {2, 0, "", id};
    const CMediaFileInfo& f = record->info;
    switch (key) {
    case 0: return {0, 0, lowered(f.path.substr(f.path.rfind('/') + 1)), 0};
    case 1: return {0, Ticks(f.dateTaken), "", 0};
    case 2: return {0, static_cast<std::uint64_t>(f.size), "", 0};
    case 3: return {0, Ticks(f.creationTime), "", 0};
    case 4: return {0, Ticks(f.modificationTime), "", 0};
    case 5: {
        int value = table.GetValue(id, field);
        const char* name = value >= 0 && value != 0xFFFF ? library.GetTagTable()->GetTagName(field, value) : nullptr;
        return name && *name ? SortReference{0, 0, lowered(name), 0} : SortReference{1, 0, "", 0};
    }
    default: return {0, std::uint64_t{f.width} << 32 | f.height, "", 0};
    }
}

} // namespace

// Text search: tag names and built-in texts, case ignored, each media once; "*.ext" looks for the
// text anywhere in the file name; an empty text keeps the previous result.
TEST(MediaLibraryLists, SearchText)
{
    CLibraryFolders folders;
    auto library = LoadedLibrary(folders);
    MediaId a = AddRecord(*library, "/p/a.jpg");
    MediaId b = AddRecord(*library, "/p/jpgs.png");
    MediaId c = AddRecord(*library, "/p/Beach day.png");
    MediaId d = AddRecord(*library, "/p/d.bmp");
    library->GetMediaTable()->GetFileInfo(d)->title = "At the BEACH";
    int beach = library->GetTagTable()->AddTag(8, CTagTable::kNone, -1, "Beach party");
    SetValue(*library, c, 8, beach);
    SetValue(*library, a, 8, beach);

    ASSERT_EQ(library->SearchText("*.JPG"), 1);
    EXPECT_EQ(library->GetViewMode(), CMediaLibrary::eViewSearchResult);
    EXPECT_EQ(CurrentList(*library), (std::vector<MediaId>{a, b}));
    ASSERT_EQ(library->SearchText("beach"), 1);
    EXPECT_EQ(CurrentList(*library), (std::vector<MediaId>{a, c, d}));
    EXPECT_EQ(library->SearchText(""), 0);
    EXPECT_EQ(CurrentList(*library), (std::vector<MediaId>{a, c, d}));
    ASSERT_EQ(library->SearchByFieldText(kPropertyFileName, "png"), 1);
    EXPECT_EQ(CurrentList(*library), (std::vector<MediaId>{b, c}));

    // Tags: media of the whole library with one of the pairs, in chain order, whichever node the
    // Library tab last showed (one that holds neither media included).
    RebuildTreeFlat(*library);
    const int fields[] = {8, 3};
    const int tags[] = {beach, 0};
    CMediaTree& tree = *library->GetMediaTree();
    const CMediaTreeNode* other = tree.InsertNode(tree.GetRoot(), nullptr, 8, beach + 1);
    ASSERT_NE(other, nullptr);
    for (int node : {0, static_cast<int>(other->index)}) {
        tree.SetCurrentNode(node);
        ASSERT_EQ(library->SearchByTags(2, fields, tags), 1);
        std::vector<MediaId> found = CurrentList(*library);
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, (std::vector<MediaId>{a, c})) << "from node " << node;
    }
    EXPECT_EQ(library->SearchByTags(0, fields, tags), 0);
}

// The selected marks belong to the list they were made in: a change of the list the views show (a
// node, also one the tree makes current behind the library; the search result, one of its groups,
// a new search of any kind; another filter) clears them all, a change that keeps the list (the same
// node, a sort, the list read again, hidden media shown) keeps them, and hidden media no longer
// shown take only their own marks along. Held, a change keeps them, and the end of the hold drops
// only the marks of media the list shown then does not show. An import sets them aside and gives
// them back where the list it leaves is theirs.
TEST(MediaLibraryLists, TheSelectionBelongsToTheListItWasMadeIn)
{
    CLibraryFolders folders;
    auto library = LoadedLibrary(folders);
    std::vector<MediaId> ids;
    for (int i = 0; i < 4; ++i)
        ids.push_back(AddRecord(*library, "/p/" + std::to_string(i) + ".jpg", 0, 1000, Date(2004, 1 + i / 2, 1)));
    RebuildTreeFlat(*library);
    library->GroupNodeBy(0, kPropertyTaken);
    CMediaTree& tree = *library->GetMediaTree();
    const int first = tree.GetRoot()->firstChild, second = tree.GetNode(first)->nextSibling;
    ASSERT_EQ(tree.GetNode(first)->count, 2);
    // The media in their nodes' order: the first two are the first node's.
    ids = NodeMedia(*library, {first, second});
    const auto marks = [&] {
        std::string text;
        for (MediaId id : ids)
            text += library->IsSelected(id) ? '*' : '.';
        return text;
    };
    const auto search = [&] {
        std::vector<CCaptionEntry> groups(2);
        groups[0].count = 2;
        groups[1].count = 2;
        library->SetSearchResults(4, ids.data(), groups, 0);
    };
    const int eventField = 8;
    const int fields[] = {eventField};
    const int tags[] = {0};
    struct SRow
    {
        const char* change;
        bool inResult; // made while the search result is shown, else the first node
        std::function<void()> make;
        const char* after;
        int hiddenShown = 0; // while the marks are made
    } rows[] = {
        {"the same node again", false, [&] { library->SetViewMode(first); }, "**.."},
        {"a sort", false, [&] { library->SortCurrentList(CMediaLibrary::eSortByName, nullptr, 0, -1, 1); }, "**.."},
        {"the list read again", false, [&] { library->GetVisibleList(nullptr, 0, 0); }, "**.."},
        {"another node", false, [&] { library->SetViewMode(second); }, "...."},
        {"a node the tree made current", false, [&] { tree.SetCurrentNode(second); library->GetVisibleList(nullptr, 0, 0); }, "...."},
        {"the search result", false, [&] { library->SetViewMode(-1); }, "...."},
        {"another filter", false, [&] { library->SetFilter(1); }, "...."},
        {"hidden media shown", false, [&] { library->GetVisibleList(nullptr, 0, 1); }, "**.."},
        {"a selected media hidden while hidden media show, then hidden media no longer shown", false,
         [&] {
             library->GetMediaTable()->SetHidden(ids[1], 1);
             library->GetVisibleList(nullptr, 0, 0);
         },
         "*...", 1},
        {"a group of the result", true, [&] { library->SetCurrentGroup(1); }, "...."},
        {"a new search", true, search, "...."},
        {"a search by tags", true, [&] { library->SearchByTags(1, fields, tags); }, "...."},
        {"a text search", true, [&] { library->SearchText("jpg"); }, "...."},
        {"a search by a field's text", true, [&] { library->SearchByFieldText(kPropertyFileName, "jpg"); }, "...."},
    };
    for (const SRow& row : rows) {
        SCOPED_TRACE(row.change);
        library->SetFilter(0);
        library->GetMediaTable()->SetHidden(ids[1], 0);
        library->GetVisibleList(nullptr, 0, row.hiddenShown);
        if (row.inResult) {
            search();
            library->SetViewMode(-1);
        } else {
            library->SetViewMode(first);
        }
        library->SetSelected(ids[0], 1);
        library->SetSelected(ids[1], 1);
        row.make();
        EXPECT_EQ(marks(), row.after);
    }

    // Held across the change to the root, which shows all but the hidden media.
    library->SetFilter(0);
    library->SetViewMode(first);
    library->GetMediaTable()->SetHidden(ids[1], 1);
    for (MediaId id : {ids[0], ids[1]})
        library->SetSelected(id, 1);
    library->HoldSelection(true);
    library->SetViewMode(0);
    library->GetVisibleList(nullptr, 0, 0);
    library->SetSelected(ids[3], 1);
    EXPECT_EQ(marks(), "**.*");
    library->HoldSelection(false);
    EXPECT_EQ(marks(), "*..*") << "the hidden media is not shown";
    library->GetVisibleList(nullptr, 0, 0);
    EXPECT_EQ(marks(), "*..*") << "the marks belong to the root's list now";
}

// An import sets the selection aside while its own marks are made (AddMedia's batch marks), and at
// its end gives it back only where the list it leaves is the one the selection was made in: after
// an import that added nothing (whose marks of media found already there go), or one that added to
// that list. A selection made in another list does not come back, even where the list shown holds
// its media. Without a selection set aside nothing changes.
TEST(MediaLibraryLists, AnImportGivesTheSelectionBackWhereItsListIsShown)
{
    CLibraryFolders folders;
    auto library = LoadedLibrary(folders);
    std::vector<MediaId> ids;
    for (int i = 0; i < 4; ++i)
        ids.push_back(AddRecord(*library, "/p/" + std::to_string(i) + ".jpg", 0, 1000, Date(2004, 1 + i / 2, 1)));
    RebuildTreeFlat(*library);
    library->GroupNodeBy(0, kPropertyTaken);
    CMediaTree& tree = *library->GetMediaTree();
    const int first = tree.GetRoot()->firstChild, second = tree.GetNode(first)->nextSibling;
    ids = NodeMedia(*library, {first, second});
    library->SetFilter(0);
    const auto marks = [&] {
        std::string text;
        for (MediaId id : ids)
            text += library->IsSelected(id) ? '*' : '.';
        return text;
    };
    int added = 0;
    struct SRow
    {
        const char* import;
        bool adds;      // a new record comes in
        MediaId marked; // the import's own mark
        int shows;      // the node it leaves shown; -1 the list it started in
        const char* after;
    } rows[] = {
        {"adds nothing, finds a media of the list", false, ids[1], -1, "*..."},
        {"adds nothing, finds a media of another node", false, ids[2], -1, "*..."},
        {"adds to the list shown", true, ids[1], -1, "**.."},
        {"adds to another node, which it shows", true, ids[2], second, "..*."},
        {"adds to the root, which shows the selection's media too", true, ids[2], 0, "..*."},
    };
    for (const SRow& row : rows) {
        SCOPED_TRACE(row.import);
        library->ClearSelection();
        library->SetViewMode(first);
        library->SetSelected(ids[0], 1);
        library->SetSelectionAside();
        EXPECT_EQ(marks(), "....");
        if (row.adds)
            AddRecord(*library, "/q/" + std::to_string(added++) + ".jpg");
        library->SetSelected(row.marked, 1);
        if (row.shows >= 0) {
            CSelectionHold follow(library.get());
            library->SetViewMode(row.shows);
        }
        library->TakeSelectionBack();
        EXPECT_EQ(marks(), row.after);
    }
    // Nothing set aside: nothing changes, whatever was added.
    library->ClearSelection();
    library->SetViewMode(first);
    library->SetSelected(ids[1], 1);
    AddRecord(*library, "/q/last.jpg");
    library->TakeSelectionBack();
    EXPECT_EQ(marks(), ".*..");
}

// Search groups: each group runs on from the last, the captions list the groups and then the whole
// result with its visible count; removing a media shrinks the list and its group.
TEST(MediaLibraryLists, SearchGroupsAndCaptions)
{
    CLibraryFolders folders;
    auto library = LoadedLibrary(folders);
    std::vector<MediaId> ids;
    for (int i = 0; i < 5; ++i)
        ids.push_back(AddRecord(*library, "/p/" + std::to_string(i) + ".jpg"));
    std::vector<CCaptionEntry> groups(2);
    groups[0].count = 3;
    groups[0].text = "near";
    groups[1].count = 2;
    groups[1].text = "far";
    ASSERT_EQ(library->SetSearchResults(5, ids.data(), groups, 1), 1);
    library->SetViewMode(-1);
    EXPECT_EQ(CurrentList(*library), (std::vector<MediaId>{4, 3, 2, 1, 0}));
    auto captions = library->BuildViewCaptions(nullptr, nullptr, 0);
    ASSERT_EQ(captions->liveCount, 3);
    EXPECT_EQ(captions->At(0)->text, "near");
    EXPECT_EQ(Ids(captions->At(0)->head, captions->At(0)->count), (std::vector<MediaId>{4, 3, 2}));
    EXPECT_EQ(Ids(captions->At(1)->head, captions->At(1)->count), (std::vector<MediaId>{1, 0}));
    EXPECT_EQ(captions->At(2)->text, "Search Result : ");
    EXPECT_EQ(captions->At(2)->count, 5);
    library->GetMediaTable()->SetHidden(ids[1], 1);
    EXPECT_EQ(library->BuildViewCaptions(nullptr, nullptr, 0)->At(2)->count, 4);
    EXPECT_EQ(library->BuildViewCaptions(nullptr, nullptr, 1)->At(2)->count, 5);

    library->RemoveFromSearchResults(3);
    const CCaptionEntry* stored = nullptr;
    int count = 0;
    ASSERT_EQ(library->GetSearchGroups(&stored, &count), 1);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(Ids(stored[0].head, stored[0].count), (std::vector<MediaId>{4, 2}));
    EXPECT_EQ(Ids(stored[1].head, stored[1].count), (std::vector<MediaId>{1, 0}));
    library->RemoveFromSearchResults(4);
    library->GetSearchGroups(&stored, &count);
    EXPECT_EQ(Ids(stored[0].head, stored[0].count), (std::vector<MediaId>{2}));
    EXPECT_EQ(CurrentList(*library), (std::vector<MediaId>{2, 1, 0}));
    EXPECT_EQ(library->SetSearchResults(0, ids.data(), {}, 0), 0);
}

// View modes: -1 the search result, another negative value the scene list, a node index makes the
// node current and writes it into the tree file at once. A selected scene answers kind 3 and the
// path of its video.
TEST(MediaLibraryLists, ViewModesAndScenes)
{
    CLibraryFolders folders;
    auto library = LoadedLibrary(folders);
    MediaId video = AddRecord(*library, "/v/clip.mpg", eMediaVideo);
    AddRecord(*library, "/v/other.jpg");
    RebuildTreeFlat(*library);
    CMediaTree& tree = *library->GetMediaTree();
    for (int i = 0; i < 3; ++i)
        tree.InsertNode(tree.GetRoot(), nullptr, 3, i);
    ASSERT_EQ(tree.Save(nullptr), 1);
    EXPECT_EQ(library->SetViewMode(3), CMediaLibrary::eViewTreeNode);
    EXPECT_EQ(tree.GetCurrentNode(), 3);
    EXPECT_EQ(CTempFolder::Get(tree.GetPath()).substr(0, 4), std::string("\3\0\0\0", 4));

    CSceneManager& scenes = *library->GetSceneManager(0);
    scenes.OpenMedia(video);
    for (int i = 0; i < 3; ++i) {
        CVideoScene scene(i * 1000, 1000, nullptr);
        scenes.AddScene(-1, scene);
    }
    library->BuildSceneList(video, -1);
    EXPECT_EQ(library->SetViewMode(-5), CMediaLibrary::eViewSceneList);
    EXPECT_EQ(CurrentList(*library),
              (std::vector<MediaId>{MakeVideoSceneId(video, 0), MakeVideoSceneId(video, 1), MakeVideoSceneId(video, 2)}));
    library->SetSceneSelected(MakeVideoSceneId(video, 2), 1);
    std::string path;
    int kind = -1;
    EXPECT_EQ(library->GetSelectedMedia(0, &path, &kind), MakeVideoSceneId(video, 2));
    EXPECT_EQ(path, "/v/clip.mpg");
    EXPECT_EQ(kind, eMediaVideoScene);
    EXPECT_EQ(library->GetSelectedMedia(1, &path, &kind), -1);
    auto captions = library->BuildViewCaptions(nullptr, nullptr, 0);
    ASSERT_EQ(captions->liveCount, 1);
    EXPECT_EQ(captions->At(0)->owner, -2);
    EXPECT_EQ(captions->At(0)->text, "Scene Manager : clip.mpg");
    MediaCell* head = nullptr;
    int count = 0;
    library->GetCurrentList(&head, &count, 1);
    EXPECT_EQ(count, 3) << "the scene list is offered even for the tree's list";

    // Detection wires its scenes into the scene list: stored scenes are handed out as they stand.
    std::vector<MediaId> handed;
    EXPECT_EQ(library->DetectVideoScenes(video, 0, nullptr, [&](MediaId id) { handed.push_back(id); }), 3);
    EXPECT_EQ(handed, CurrentList(*library));
    EXPECT_EQ(library->SetViewMode(-1), CMediaLibrary::eViewSearchResult);
}

// The text search finds exactly the media one of whose texts (a tag's name or a built-in
// property's text) holds the text, case ignored: a reference made from every text of every media
// agrees for texts of letters, of digits and of the bytes dates, sizes and dimensions are written in.
TEST(MediaLibraryLists, SearchTextAgreesWithEveryText)
{
    const std::uint32_t seed = TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    CLibraryFolders folders;
    auto library = LoadedLibrary(folders);
    CMediaTable& table = *library->GetMediaTable();
    const char* folderNames[] = {"/Pictures/Garden party", "/Pictures/2005", "/music", "/x"};
    const char* fileNames[] = {"IMG_0012.JPG", "garden.png", "Clip 12x.mpg", "song.mp3", "a"};
    const char* titles[] = {"", "At the GARDEN", "12:30 walk", "Sea 2005/06"};
    std::vector<int> tags;
    for (const char* name : {"Garden", "Lake 12", "kb", "Snow"})
        tags.push_back(library->GetTagTable()->AddTag(3, CTagTable::kNone, -1, name));
    for (int i = 0; i < 60; ++i) {
        const std::string path = std::string(folderNames[random() % std::size(folderNames)]) + "/" +
                                 fileNames[random() % std::size(fileNames)];
        const MediaId id = AddRecord(*library, path, static_cast<int>(random() % 3),
                                     static_cast<std::int64_t>(random() % 3000000),
                                     Date(2000 + static_cast<int>(random() % 8), 1 + static_cast<int>(random() % 12),
                                          1 + static_cast<int>(random() % 28), static_cast<int>(random() % 24)));
        CMediaFileInfo& info = *table.GetFileInfo(id);
        info.width = static_cast<std::uint16_t>(random() % 3 ? 640 + random() % 3000 : 0);
        info.height = static_cast<std::uint16_t>(random() % 2000);
        info.sampleRate = random() % 2 ? 44100 : 0;
        info.channels = static_cast<std::uint32_t>(random() % 3);
        info.bitsPerSample = 16;
        info.rangeLength = static_cast<std::int32_t>(random() % 4000000);
        if (const char* title = titles[random() % std::size(titles)]; *title)
            info.title = title;
        if (random() % 2)
            SetValue(*library, id, 3, tags[random() % tags.size()]);
    }
    table.RemoveRecord(7);
    auto holds = [](std::string text, const std::string& needle) {
        for (char& c : text)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text.find(needle) != std::string::npos;
    };
    for (const char* needle : {"garden", "GARDEN", "kb", "12", "2005", "x", "12x", ":", "/", "-", " ", "0", "jpg", "snow"}) {
        SCOPED_TRACE(needle);
        std::string lowered = needle;
        for (char& c : lowered)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::vector<MediaId> expected;
        std::string text;
        for (MediaId id = 0; id < table.GetRecordSlotCount(); ++id) {
            if (!table.GetRecord(id))
                continue;
            bool found = false;
            for (int field = 0; field <= kLastBuiltInField && !found; ++field)
                if (field < CTagTable::kMaxFields ? library->GetTagTable()->GetField(field) != nullptr
                                                  : field >= kFirstBuiltInField)
                    found = library->GetFieldText(id, field, 0, text) && holds(text, lowered);
            if (found)
                expected.push_back(id);
        }
        ASSERT_EQ(library->SearchText(needle), 1);
        EXPECT_EQ(CurrentList(*library), expected);
    }
}

// Sorting by name ignores case; equal dates keep list order ascending and come reversed
// descending; media without a text sort after those with one; hidden media stay in the sorted
// list but are left out of the visible ids.
TEST(MediaLibraryLists, SortCases)
{
    CLibraryFolders folders;
    auto library = LoadedLibrary(folders);
    MediaId b = AddRecord(*library, "/p/b.jpg", 0, 10, Date(2004, 1, 1));
    MediaId a = AddRecord(*library, "/q/A.jpg", 0, 30, Date(2003, 1, 1));
    MediaId c = AddRecord(*library, "/p/c.JPG", 0, 20, Date(2004, 1, 1));
    MediaId a2 = AddRecord(*library, "/p/a2.jpg", 0, 20, Date(2004, 1, 1));
    MediaId b1 = AddRecord(*library, "/p/B1.jpg", 0, 5, Date(2005, 1, 1));
    RebuildTreeFlat(*library);

    EXPECT_EQ(Sorted(*library, CMediaLibrary::eSortByName, 1), (std::vector<MediaId>{a, a2, b, b1, c}));
    EXPECT_EQ(Sorted(*library, CMediaLibrary::eSortByName, 0), (std::vector<MediaId>{c, b1, b, a2, a}));
    EXPECT_EQ(library->GetCurrentOrder(), CMediaLibrary::eSortByName + 1);
    EXPECT_EQ(Sorted(*library, CMediaLibrary::eSortByDateTaken, 1), (std::vector<MediaId>{a, b, c, a2, b1}));
    EXPECT_EQ(Sorted(*library, CMediaLibrary::eSortByDateTaken, 0), (std::vector<MediaId>{b1, a2, c, b, a}));
    EXPECT_EQ(Sorted(*library, CMediaLibrary::eSortBySize, 1), (std::vector<MediaId>{b1, b, c, a2, a}));

    int tag = library->GetTagTable()->AddTag(3, CTagTable::kNone, -1, "x");
    int other = library->GetTagTable()->AddTag(3, CTagTable::kNone, -1, "W");
    SetValue(*library, c, 3, tag);
    SetValue(*library, b1, 3, other);
    EXPECT_EQ(Sorted(*library, CMediaLibrary::eSortByFieldText, 1, 3), (std::vector<MediaId>{b1, c, b, a, a2}));

    library->GetMediaTable()->SetHidden(b, 1);
    std::vector<MediaId> visible;
    ASSERT_EQ(library->SortCurrentList(CMediaLibrary::eSortByName, &visible, 1, -1, 0), 1);
    EXPECT_EQ(visible, (std::vector<MediaId>{a, a2, b1, c}));
    int count = 0;
    library->GetSortedList(&count);
    EXPECT_EQ(count, 5);
    ASSERT_EQ(library->SortCurrentList(CMediaLibrary::eSortByName, &visible, 1, -1, 1), 1);
    EXPECT_EQ(visible.size(), 5u);
}

// Every key orders any list strictly and weakly, media without a record included (by id, after the
// others), and the sort agrees with a reference order computed here from the records; descending
// is the exact reverse.
TEST(MediaLibraryLists, EveryKeyIsAStrictWeakOrder)
{
    const std::uint32_t seed = TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    CLibraryFolders folders;
    auto library = LoadedLibrary(folders);
    CMediaTable& table = *library->GetMediaTable();
    // Names and texts alike in their first eight bytes and apart after them (by case too), one
    // the other's start, and bytes above 127 that must order after every ASCII byte.
    const char* names[] = {"a.jpg", "A.JPG", "b.jpg", "B.png", "c", "Z", "_x.jpg", "a.jpg", "Holiday 2005 b.jpg",
                           "holiday 2005 A.jpg", "HOLIDAY", "holiday 2005", "\xc3\xa9t\xc3\xa9.jpg", "\xc3\x89T\xc3\x89.jpg"};
    const char* texts[] = {"Sea", "sea", "Hill", "ant", "Seaside walk B", "seaside walk a", "\xc3\xa9" "cole"};
    std::vector<int> tags;
    for (const char* text : texts)
        tags.push_back(library->GetTagTable()->AddTag(3, CTagTable::kNone, -1, text));
    tags.push_back(library->GetTagTable()->AddTag(3, CTagTable::kNone, -1, ""));
    std::vector<MediaId> list;
    const int kMedia = 70;
    for (int i = 0; i < kMedia; ++i) {
        std::string path = "/f" + std::to_string(random() % 3) + "/" + names[random() % std::size(names)];
        MediaId id = AddRecord(*library, path, 0, static_cast<std::int64_t>(random() % 4),
                               random() % 4 == 0 ? FILETIME{} : Date(2000 + static_cast<int>(random() % 3), 1, 1));
        CMediaFileInfo& info = *table.GetFileInfo(id);
        info.creationTime = FileTime(random() % 3);
        info.modificationTime = FileTime(random() % 3);
        info.width = static_cast<std::uint16_t>(random() % 3);
        info.height = static_cast<std::uint16_t>(random() % 3);
        if (random() % 3)
            SetValue(*library, id, 3, tags[random() % tags.size()]);
        list.push_back(id);
    }
    // Media that left the library since the list was made.
    for (int i = 0; i < 8; ++i) {
        MediaId gone = list[random() % list.size()];
        table.RemoveRecord(gone);
    }
    list.push_back(kMedia + 5);
    list.push_back(MakeVideoSceneId(3, 2));
    std::shuffle(list.begin(), list.end(), random);
    ASSERT_EQ(library->SetSearchResults(static_cast<int>(list.size()), list.data(), {}, 0), 1);
    library->SetViewMode(-1);

    auto reference = [&](int key, MediaId id) { return ReferenceKey(*library, key, id, 3); };
    for (int key = 0; key <= 6; ++key) {
        SCOPED_TRACE("key " + std::to_string(key));
        std::vector<std::unique_ptr<CMediaComparator>> made;
        for (MediaId id : list)
            made.push_back(MakeMediaComparator(key, &table, id, library.get(), 3));
        const std::size_t n = made.size();
        std::vector<std::vector<char>> less(n, std::vector<char>(n));
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j)
                less[i][j] = made[i]->Less(*made[j]);
        for (std::size_t i = 0; i < n; ++i) {
            ASSERT_FALSE(less[i][i]) << "irreflexive, media " << list[i];
            for (std::size_t j = 0; j < n; ++j) {
                ASSERT_FALSE(less[i][j] && less[j][i]) << "asymmetric " << list[i] << " " << list[j];
                for (std::size_t k = 0; k < n; ++k) {
                    ASSERT_FALSE(less[i][j] && less[j][k] && !less[i][k]) << "transitive";
                    bool ij = !less[i][j] && !less[j][i];
                    bool jk = !less[j][k] && !less[k][j];
                    bool ik = !less[i][k] && !less[k][i];
                    ASSERT_FALSE(ij && jk && !ik) << "equivalence transitive";
                }
            }
        }
        std::vector<MediaId> expected = list;
        std::stable_sort(expected.begin(), expected.end(),
                         [&](MediaId x, MediaId y) { return reference(key, x) < reference(key, y); });
        std::vector<MediaId> ascending = Sorted(*library, key, 1, 3);
        EXPECT_EQ(ascending, expected);
        std::vector<MediaId> descending = Sorted(*library, key, 0, 3);
        std::reverse(descending.begin(), descending.end());
        EXPECT_EQ(descending, ascending);

        // One page first: its places are those of the whole order, the media before it are those
        // the whole order puts there, and finishing gives the whole order.
        auto asSet = [](auto from, auto to) {
            std::vector<MediaId> ids(from, to);
            std::sort(ids.begin(), ids.end());
            return ids;
        };
        for (int direction : {1, 0}) {
            std::vector<MediaId> whole;
            ASSERT_EQ(library->SortCurrentList(key, &whole, direction, 3, 1), 1);
            ASSERT_GT(whole.size(), 20u);
            const std::pair<MediaId, int> pages[] = {{-1, 7}, {whole[whole.size() / 2], 9}, {whole.back(), 5}, {whole[3], 200}};
            for (const auto& [around, page] : pages) {
                SCOPED_TRACE("direction " + std::to_string(direction) + ", around " + std::to_string(around));
                std::vector<MediaId> part;
                int first = -1;
                ASSERT_EQ(library->SortCurrentListPage(key, &part, direction, 3, 1, around, page, &first), 1);
                ASSERT_EQ(part.size(), whole.size());
                ASSERT_GE(first, 0);
                const auto end = static_cast<std::ptrdiff_t>(std::min(whole.size(), static_cast<std::size_t>(first + page)));
                EXPECT_TRUE(std::equal(part.begin() + first, part.begin() + end, whole.begin() + first));
                if (around >= 0) {
                    EXPECT_NE(std::find(part.begin() + first, part.begin() + end, around), part.begin() + end);
                }
                EXPECT_EQ(asSet(part.begin(), part.begin() + first), asSet(whole.begin(), whole.begin() + first));
                std::vector<MediaId> finished;
                ASSERT_EQ(library->FinishSort(&finished), 1);
                EXPECT_EQ(finished, whole);
                EXPECT_EQ(library->FinishSort(&finished), 0) << "finished once";
            }
        }
    }
    // A page whose list changed before the rest was sorted is not finished.
    std::vector<MediaId> part;
    int first = 0;
    ASSERT_EQ(library->SortCurrentListPage(0, &part, 1, 3, 1, -1, 5, &first), 1);
    const std::vector<MediaId> other(list.begin(), list.begin() + 10);
    ASSERT_EQ(library->SetSearchResults(static_cast<int>(other.size()), other.data(), {}, 0), 1);
    EXPECT_EQ(library->FinishSort(&part), 0);
}

// Many media, every key in both directions, against a plain stable sort: names and texts alike
// for eight, sixteen and over sixty bytes in long runs, mixed case, accented and equal ones, one the
// other's start; numbers spread over all eight bytes; hidden media, media without a record and a
// scene in the list. The visible ids are the sorted ones without the hidden.
TEST(MediaLibraryLists, SortAgreesWithAStableSortOnManyMedia)
{
    const std::uint32_t seed = TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 random(seed);
    CLibraryFolders folders;
    auto library = LoadedLibrary(folders);
    CMediaTable& table = *library->GetMediaTable();
    const std::string along(70, 'x');
    const std::vector<std::string> stems = {"IMG_", "img_", "Holiday 2005 at the sea ", "HOLIDAY 2005 AT THE SEA ",
                                            "\xc3\xa9t\xc3\xa9 ", "\xc3\x89t\xc3\xa9 ", along, along + "Y", "a", ""};
    auto name = [&] {
        std::string text = stems[random() % stems.size()];
        if (random() % 4)
            text += std::to_string(random() % 60);
        if (random() % 2 || text.empty())
            text += random() % 2 ? ".jpg" : ".JPG";
        return text;
    };
    // Numbers spread over every byte, and many equal ones.
    auto number = [&] { return random() % 3 ? random() >> (random() % 64) : random() % 3; };
    std::vector<int> tags;
    for (int i = 0; i < 40; ++i)
        tags.push_back(library->GetTagTable()->AddTag(3, CTagTable::kNone, -1, name().c_str()));
    std::vector<MediaId> list;
    const int kMedia = 3000;
    for (int i = 0; i < kMedia; ++i) {
        const MediaId id = AddRecord(*library, "/f" + std::to_string(random() % 3) + "/" + name(), 0,
                                     static_cast<std::int64_t>(number() >> 1), FileTime(number()));
        CMediaFileInfo& info = *table.GetFileInfo(id);
        info.creationTime = FileTime(number());
        info.modificationTime = FileTime(number());
        info.width = static_cast<std::uint16_t>(number());
        info.height = static_cast<std::uint16_t>(number());
        if (random() % 4)
            SetValue(*library, id, 3, tags[random() % tags.size()]);
        if (random() % 10 == 0)
            table.SetHidden(id, 1);
        list.push_back(id);
    }
    for (int i = 0; i < 20; ++i)
        table.RemoveRecord(list[random() % list.size()]);
    list.push_back(MakeVideoSceneId(3, 2));
    std::shuffle(list.begin(), list.end(), random);
    ASSERT_EQ(library->SetSearchResults(static_cast<int>(list.size()), list.data(), {}, 0), 1);
    library->SetViewMode(-1);

    for (int key = 0; key <= 6; ++key) {
        SCOPED_TRACE("key " + std::to_string(key));
        std::vector<SortReference> references;
        for (MediaId id : list)
            references.push_back(ReferenceKey(*library, key, id, 3));
        std::vector<std::size_t> order(list.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) { return references[x] < references[y]; });
        std::vector<MediaId> expected;
        for (std::size_t i : order)
            expected.push_back(list[i]);
        for (int direction : {1, 0}) {
            std::vector<MediaId> visible;
            ASSERT_EQ(library->SortCurrentList(key, &visible, direction, 3, 0), 1);
            int count = 0;
            MediaCell* head = library->GetSortedList(&count);
            std::vector<MediaId> sorted = Ids(head, count);
            if (!direction)
                std::reverse(sorted.begin(), sorted.end());
            EXPECT_EQ(sorted, expected) << "direction " << direction;
            std::vector<MediaId> shown;
            for (MediaId id : sorted) {
                int video = -1;
                int scene = -1;
                const MediaId media = SplitVideoSceneId(id, &video, &scene) ? video : id;
                if (table.GetRecord(media) && !table.IsHidden(media))
                    shown.push_back(id);
            }
            if (!direction)
                std::reverse(shown.begin(), shown.end());
            EXPECT_EQ(visible, shown) << "direction " << direction;

            // A page first and the rest after it: the same visible order and the same whole list.
            std::vector<MediaId> part;
            int first = -1;
            ASSERT_EQ(library->SortCurrentListPage(key, &part, direction, 3, 0, visible[visible.size() / 3], 40, &first), 1);
            std::vector<MediaId> finished;
            ASSERT_EQ(library->FinishSort(&finished), 1);
            EXPECT_EQ(finished, visible) << "direction " << direction;
            head = library->GetSortedList(&count);
            std::vector<MediaId> finishedAll = Ids(head, count);
            if (!direction)
                std::reverse(finishedAll.begin(), finishedAll.end());
            EXPECT_EQ(finishedAll, expected) << "direction " << direction;
        }
    }
}

// Names alike for their first 8, 16 or 60 bytes, of one size, that differ only in the bytes
// after them, in runs long and short, each name twice in another case: the order is that of a
// stable sort of the lowered names, equal ones in list order, and descending its exact reverse.
TEST(MediaLibraryLists, NamesAlikeForManyBytesSortByTheirLastBytes)
{
    const struct
    {
        std::string alike;
        int count;
    } cases[] = {{"holidays", 40}, {"Holiday 2005 sea", 40}, {std::string(60, 'p'), 40}, {"short 8_", 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alike);
        CLibraryFolders folders;
        auto library = LoadedLibrary(folders);
        std::string upper = c.alike;
        for (char& ch : upper)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        for (const std::string& prefix : {c.alike, upper})
            for (int i = 0; i < c.count; ++i)
                AddRecord(*library, "/p/" + prefix + std::to_string(10 + (i * 37) % 90) + ".jpg", 0, 1, Date(2004, 1, 1));
        RebuildTreeFlat(*library);
        std::vector<MediaId> expected = CurrentList(*library);
        ASSERT_EQ(expected.size(), 2u * static_cast<std::size_t>(c.count));
        std::stable_sort(expected.begin(), expected.end(), [&](MediaId x, MediaId y) {
            return ReferenceKey(*library, CMediaLibrary::eSortByName, x, -1) <
                   ReferenceKey(*library, CMediaLibrary::eSortByName, y, -1);
        });
        EXPECT_EQ(Sorted(*library, CMediaLibrary::eSortByName, 1), expected);
        std::vector<MediaId> descending = Sorted(*library, CMediaLibrary::eSortByName, 0);
        std::reverse(descending.begin(), descending.end());
        EXPECT_EQ(descending, expected);
    }
}

// The tag maps: the numeric field by index (none last), an ordinary field by name (none last,
// equal names in insertion order), the year field newest first; 64-bit keys greatest first; the
// picture-category field orders media by category, then face count.
TEST(SortedMediaMap, Orders)
{
    CLibraryFolders folders;
    auto library = LoadedLibrary(folders);
    CTagTable& tags = *library->GetTagTable();
    auto walk = [](CSortedMediaMap& map) {
        std::vector<std::pair<int, int>> out;
        int tag = 0;
        for (int media = map.FirstTag(&tag); media != -1; media = map.NextTag(&tag))
            out.emplace_back(tag, media);
        return out;
    };
    CSortedMediaMap map;
    SetSortField(&tags, 4, library->GetMediaTable());
    for (auto [tag, media] : {std::pair{5, 0}, std::pair{-1, 1}, std::pair{2, 2}, std::pair{5, 3}})
        map.InsertTag(tag, media);
    EXPECT_EQ(walk(map), (std::vector<std::pair<int, int>>{{2, 2}, {5, 0}, {5, 3}, {-1, 1}}));

    map.Clear();
    int b = tags.AddTag(3, CTagTable::kNone, -1, "b");
    int a = tags.AddTag(3, CTagTable::kNone, -1, "A");
    int a2 = tags.AddTag(3, CTagTable::kNone, -1, "a");
    SetSortField(&tags, 3, library->GetMediaTable());
    for (auto [tag, media] : {std::pair{b, 0}, std::pair{0xFFFF, 1}, std::pair{a, 2}, std::pair{a2, 3}})
        map.InsertTag(tag, media);
    EXPECT_EQ(walk(map), (std::vector<std::pair<int, int>>{{a, 2}, {a2, 3}, {b, 0}, {0xFFFF, 1}}));

    map.Clear();
    std::vector<int> years;
    for (const char* year : {"2003", "2005", "2004"})
        years.push_back(tags.AddTag(2, CTagTable::kNone, -1, year));
    SetSortField(&tags, 2, library->GetMediaTable());
    for (int i = 0; i < 3; ++i)
        map.InsertTag(years[static_cast<std::size_t>(i)], i);
    EXPECT_EQ(walk(map), (std::vector<std::pair<int, int>>{{years[1], 1}, {years[2], 2}, {years[0], 0}}));

    CSortedMediaMap dates;
    dates.InsertBound(NodeBound::FromFileTime(Date(2004, 1, 1)), 0);
    dates.InsertBound(NodeBound::FromFileTime(Date(2005, 6, 1)), 1);
    dates.InsertBound(NodeBound::FromFileTime(Date(2002, 12, 31)), 2);
    dates.InsertText("ignored: another kind", 9);
    std::uint64_t key = 0;
    EXPECT_EQ(dates.First(&key), 1);
    EXPECT_EQ(key, Ticks(Date(2005, 6, 1)));
    EXPECT_EQ(dates.NextValue(), 0);
    EXPECT_EQ(dates.NextValue(), 2);
    EXPECT_EQ(dates.NextValue(), -1);
    EXPECT_EQ(dates.GetCount(), 3);

    CSortedMediaMap texts;
    for (auto [text, value] : {std::pair{"beta", 0}, std::pair{"Alpha", 1}, std::pair{"alpha", 2}})
        texts.InsertText(text, value);
    EXPECT_EQ(texts.FirstValue(), 1);
    EXPECT_STREQ(texts.CurrentText(), "Alpha");
    EXPECT_EQ(texts.NextValue(), 2);
    EXPECT_EQ(texts.NextValue(), 0);

    // Categories: media 1 (category tag 0) before media 0 (tag 1), then by face count; no value last.
    std::vector<MediaId> media;
    for (int i = 0; i < 4; ++i)
        media.push_back(AddRecord(*library, "/p/" + std::to_string(i) + ".jpg"));
    SetValue(*library, media[0], 20, 1);
    SetValue(*library, media[1], 20, 0);
    SetValue(*library, media[2], 20, 0);
    SetValue(*library, media[1], 21, 7);
    SetValue(*library, media[2], 21, 3);
    SetSortField(&tags, 20, library->GetMediaTable());
    CSortedMediaMap categories;
    for (MediaId m : media)
        categories.InsertTag(library->GetMediaTable()->GetValue(m, 20), m);
    EXPECT_EQ(walk(categories),
              (std::vector<std::pair<int, int>>{{0, media[2]}, {0, media[1]}, {1, media[0]}, {0xFFFF, media[3]}}));
}

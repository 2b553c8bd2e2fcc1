/*
 * Tests the browser's tree control against a real media library: items and counts, the marked row,
 * search results, video rows, drops and the rename command. The fixture loads a library of five
 * records, three tagged Beach and two Hills, and groups its root by that tag field. The view is
 * created later, by the test itself, so that a test can still change the library first. Tests then
 * act on one side, by selecting a row or changing the library, and read the outcome from the
 * other. The tests of node counting and of sort order work without a view.
 */
#include "Main/browser/tree/MediaTreeView.h"
#include "Main/ui/dialogs/NameInputDlg.h"
#include "tests/ui/dialogs/DialogTestSupport.h"
#include "Platform/ui/windows/UiApplication.h"
#include "Main/browser/tree/NodeCounts.h"
#include "Main/browser/views/BrowseViewBase.h"
#include "Main/library/tree/MediaTreeNode.h"
#include "tests/browser/host/FakeBrowserHost.h"
#include "tests/browser/tree/FakeTexts.h"
#include "tests/library/LibraryFixture.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

extern CMediaLibrary* g_mediaLibrary;

namespace {

using namespace library_fixture;

constexpr int kEvent = 8;
constexpr int kType = 0;

// The tree's items as "text" lines with two spaces per level, the selected one starred.
std::string Outline(const CMediaTreeView& view)
{
    // Walks the items depth first with an explicit stack of item and depth. The depth gives the
    // indent, so a child of a top-level item starts with two spaces.
    std::string out;
    std::vector<std::pair<HTREEITEM, int>> stack;
    for (HTREEITEM top = view.GetRootItem(); top; top = view.GetNextSiblingItem(top))
        stack.insert(stack.begin(), {top, 0});
    std::reverse(stack.begin(), stack.end());
    while (!stack.empty()) {
        auto [item, depth] = stack.back();
        stack.pop_back();
        out += std::string(2 * depth, ' ') + view.GetItemText(item) + (view.GetSelectedItem() == item ? "*" : "") + "\n";
        std::vector<HTREEITEM> children;
        for (HTREEITEM c = view.GetChildItem(item); c; c = view.GetNextSiblingItem(c))
            children.push_back(c);
        // The stack hands back what was pushed last, so children go in from last to first. A
        // parent's line is then followed by its first child and that child's subtree, which lets a
        // test search for "Found(5)*\n  Near\n  Far\n" in one piece.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back({*it, depth + 1});
    }
    return out;
}

class MediaTreeViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        library = folders.MakeLoaded();
        g_mediaLibrary = library.get();
        tags = library->GetTagTable();
        // Events are assigned by the user, as in the program's own template.
        tags->GetField(kEvent)->flags |= 0x2;
        beach = library->AddTag(kEvent, 0xFFFF, -1, "Beach");
        hills = library->AddTag(kEvent, 0xFFFF, -1, "Hills");
        // The tests rely on this layout: ids[0] to ids[2] carry Beach, ids[3] and ids[4] carry
        // Hills.
        for (int i = 0; i < 5; ++i) {
            const MediaId id = AddRecord(*library, folders.root.Path("p" + std::to_string(i) + ".jpg"));
            SetValue(*library, id, kEvent, i < 3 ? beach : hills);
            ids.push_back(id);
        }
        // The flat tree has just the root, which is node 0. Grouping that node by the event field
        // then gives it one child per tag in use, so the records must be tagged before this point.
        RebuildTreeFlat(*library);
        library->GroupNodeBy(0, kEvent);
        ASSERT_TRUE(owner.Create("owner", WS_VISIBLE, RECT{0, 0, 300, 400}, nullptr));
    }
    void TearDown() override
    {
        // A test may have destroyed the view already or never made one, hence both checks. The
        // view's window goes before its owner's, and the global library pointer is cleared last,
        // while the library itself is still alive.
        if (view && view->GetSafeHwnd())
            view->DestroyWindow();
        view.reset();
        owner.DestroyWindow();
        g_mediaLibrary = nullptr;
    }
    // Kept out of SetUp because some tests first hide media or change tags, and the view should
    // meet the library in that state. The fixture's library and owner window must exist by then.
    void MakeView()
    {
        view = std::make_unique<CMediaTreeView>(library->GetMediaTree(), RGB(246, 249, 252));
        ASSERT_TRUE(view->Create(&owner, RECT{0, 0, 300, 400}, 7));
    }
    // Matches the start of the text, since an item's text may end in its count: "Beach" finds
    // "Beach(3)". The search takes the item pushed last first, not display order, so the prefix
    // should fit a single item. Gives null when nothing matches.
    HTREEITEM ItemOf(const char* prefix) const
    {
        std::vector<HTREEITEM> pending{view->GetRootItem()};
        for (HTREEITEM top = view->GetNextSiblingItem(view->GetRootItem()); top; top = view->GetNextSiblingItem(top))
            pending.push_back(top);
        while (!pending.empty()) {
            HTREEITEM item = pending.back();
            pending.pop_back();
            if (view->GetItemText(item).rfind(prefix, 0) == 0)
                return item;
            for (HTREEITEM c = view->GetChildItem(item); c; c = view->GetNextSiblingItem(c))
                pending.push_back(c);
        }
        return nullptr;
    }

    CFakeTexts texts{{{12129, "All"}, {12100, "Found"}}};
    CFakeBrowserHost host;
    CLibraryFolders folders;
    // Declared after the folders and before the view, so destruction runs the other way round: a
    // view that is still there goes first, then the library, then the folders it was loaded from.
    std::unique_ptr<CMediaLibrary> library;
    CTagTable* tags = nullptr;
    int beach = -1;
    int hills = -1;
    std::vector<MediaId> ids;
    CWnd owner;
    std::unique_ptr<CMediaTreeView> view;
};

TEST_F(MediaTreeViewTest, MirrorsTheLibraryTreeWithCountsAndFollowsFiltersAndResults)
{
    MakeView();
    const std::string grouped = Outline(*view);
    EXPECT_NE(grouped.find("All(5)*\n"), std::string::npos) << grouped;
    EXPECT_NE(grouped.find("  Beach(3)\n"), std::string::npos) << grouped;
    EXPECT_NE(grouped.find("  Hills(2)\n"), std::string::npos) << grouped;
    EXPECT_EQ(view->GetMarkedItem(), view->GetRootItem());
    EXPECT_TRUE(view->IsExpanded(view->GetRootItem()));

    // Selecting a node makes it the library's current one.
    view->SelectItem(ItemOf("Hills"));
    // A node item's data is the index of its library node, so it can be compared directly with the
    // tree's current node.
    EXPECT_EQ(library->GetMediaTree()->GetCurrentNode(), static_cast<int>(view->GetItemData(ItemOf("Hills"))));
    EXPECT_EQ(view->GetMarkedItem(), ItemOf("Hills"));

    // Hidden media leave the counts; a node whose media are all hidden goes, and the root becomes
    // current with its first visible media selected.
    for (int i = 3; i < 5; ++i)
        library->GetMediaTable()->SetHidden(ids[static_cast<std::size_t>(i)], 1);
    // The library's tree has to drop the hidden media first; only then can the view take over the
    // new counts and remove the item of the emptied node.
    library->GetMediaTree()->Refilter(0);
    view->UpdateNodeCounts();
    const std::string filtered = Outline(*view);
    EXPECT_EQ(filtered.find("Hills"), std::string::npos) << filtered;
    EXPECT_NE(filtered.find("All(3)*\n"), std::string::npos) << filtered;
    EXPECT_EQ(library->GetMediaTree()->GetCurrentNode(), 0);
    EXPECT_EQ(library->IsSelected(ids[0]), 1);

    // A search result adds a second top-level entry; a new search replaces it.
    const MediaId found[] = {ids[1], ids[2]};
    library->SetSearchResults(2, found, {}, 0);
    view->SelectResultNode();
    EXPECT_EQ(view->GetItemText(view->GetNextSiblingItem(view->GetRootItem())), "Found(2)");
    EXPECT_EQ(library->GetViewMode(), CMediaLibrary::eViewSearchResult);
    // The count decides how much of the array is used: the same two-element array with a count of
    // 1 gives a result of ids[1] alone.
    library->SetSearchResults(1, found, {}, 0);
    view->SelectResultNode();
    HTREEITEM result = view->GetNextSiblingItem(view->GetRootItem());
    EXPECT_EQ(view->GetItemText(result), "Found(1)");
    EXPECT_EQ(view->GetNextSiblingItem(result), nullptr);
    EXPECT_TRUE(view->IsResultItem(result));
    EXPECT_EQ(view->GetSelectedItem(), result);
    EXPECT_EQ(view->GetMarkedItem(), result);
}

// A picture search's groups are listed under the result entry; choosing one shows that group
// alone, the entry the whole result.
TEST_F(MediaTreeViewTest, ChoosingASearchGroupShowsOnlyThatGroup)
{
    MakeView();
    std::vector<CCaptionEntry> groups(2);
    groups[0].text = "Near";
    groups[0].count = 2;
    groups[1].text = "Far";
    groups[1].count = 3;
    // The groups cut this list into consecutive runs by their counts: Near takes the first 2
    // (ids[4], ids[0]) and Far the next 3 (ids[3], ids[1], ids[2]). The ids are deliberately out
    // of library order, so the checks also show that the result's own order is kept.
    const MediaId found[] = {ids[4], ids[0], ids[3], ids[1], ids[2]};
    library->SetSearchResults(5, found, groups, 0);
    view->SelectResultNode();
    HTREEITEM result = view->GetNextSiblingItem(view->GetRootItem());
    ASSERT_NE(result, nullptr);
    EXPECT_NE(Outline(*view).find("Found(5)*\n  Near\n  Far\n"), std::string::npos) << Outline(*view);

    auto shown = [this] {
        std::vector<MediaId> out;
        library->GetVisibleList(&out, 0, 0);
        return out;
    };
    // Far is picked twice, once coming from the whole result and once after Found has shown
    // everything again, so that narrowing is also tested after widening.
    const struct
    {
        const char* pick;
        std::vector<MediaId> shown;
    } cases[] = {
        {"Far", {ids[3], ids[1], ids[2]}},
        {"Near", {ids[4], ids[0]}},
        {"Found", {ids[4], ids[0], ids[3], ids[1], ids[2]}},
        {"Far", {ids[3], ids[1], ids[2]}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pick);
        view->SelectItem(ItemOf(c.pick));
        EXPECT_EQ(library->GetViewMode(), CMediaLibrary::eViewSearchResult);
        EXPECT_EQ(shown(), c.shown);
        EXPECT_EQ(view->GetMarkedItem(), ItemOf(c.pick));
    }
    // Back to a node, then a new search: its entry shows the whole new result.
    view->SelectItem(ItemOf("Beach"));
    EXPECT_EQ(library->GetViewMode(), CMediaLibrary::eViewTreeNode);
    // The last group chosen was Far, which began at the third entry of the old result. The new
    // result has only two entries and no groups, so both must show and nothing of the earlier
    // choice may remain.
    library->SetSearchResults(2, found, {}, 0);
    view->SelectResultNode();
    EXPECT_EQ(shown(), (std::vector<MediaId>{ids[4], ids[0]}));
}

// The counts of one walk of the chain equal each node counted on its own, over trees of one, two
// and three levels, with hidden media and a filter.
TEST_F(MediaTreeViewTest, OneWalkCountsEqualEachNodeCountedAlone)
{
    const int places = library->AddField("Places", 0x3, -1);
    const int home = library->AddTag(places, 0xFFFF, -1, "Home");
    const int away = library->AddTag(places, 0xFFFF, -1, "Away");
    for (int i = 0; i < 9; ++i) {
        const MediaId id = AddRecord(*library, folders.root.Path("q" + std::to_string(i) + ".jpg"));
        // Of the nine new records, 0, 3 and 6 go to Beach and the rest to Hills, making 6 and 8
        // with the first five. Records 0, 4 and 8 get no place; of the others the odd ones get
        // Home, and 2 and 6 get Away.
        SetValue(*library, id, kEvent, i % 3 == 0 ? beach : hills);
        if (i % 4)
            SetValue(*library, id, places, i % 2 ? home : away);
        ids.push_back(id);
    }
    CMediaTree* tree = library->GetMediaTree();
    // Compares the two ways of counting for each node of the post-order chain and returns how many
    // nodes there were, so that the caller can also check the shape of the tree. The counts are
    // indexed by node index, not by position in the chain.
    const auto check = [&](const char* what) {
        SCOPED_TRACE(what);
        bool oneWalk = false;
        const std::vector<int> counts = CountAllNodeMedia(*tree, &oneWalk);
        EXPECT_TRUE(oneWalk);
        int nodes = 0;
        for (const CMediaTreeNode* node = tree->FirstNodePostOrder(); node; node = tree->NextNodePostOrder(node), ++nodes)
            EXPECT_EQ(counts[node->index], tree->CountNodeMedia(node, 1)) << "node " << node->index;
        return nodes;
    };
    RebuildTreeFlat(*library);
    EXPECT_EQ(check("flat"), 1);
    library->GroupNodeBy(0, kEvent);
    EXPECT_EQ(check("by event"), 3);
    library->GroupNodeBy(tree->FindNode(kEvent, hills)->index, places);
    const int levels = check("by event, then the hills by place");
    // Root, Beach and Hills make three, and the Hills media use both Home and Away, which makes
    // five. The bound is open because several Hills media have no place, and a node for them may
    // come on top.
    EXPECT_GE(levels, 5);
    // ids[5] and ids[8] are the new records 0 and 3, both in Beach, which keeps 4 of its 6 media.
    // No node becomes empty, so the number of nodes must stay the same.
    library->GetMediaTable()->SetHidden(ids[5], 1);
    library->GetMediaTable()->SetHidden(ids[8], 1);
    tree->Refilter(0);
    EXPECT_EQ(check("with hidden media"), levels);
    tree->SetShowHidden(1);
    EXPECT_EQ(check("with hidden media shown"), levels);
    tree->SetShowHidden(0);
    library->GroupNodeBy(0, places);
    check("by place");
}

TEST(MediaTreeOrder, ChildItemsSortStrictlyBySiblingChainWithVideosAndResultFirst)
{
    // Node 4 first in the chain, then 2, then 9; 6 no longer exists.
    std::vector<int> position(12, -1);
    position[4] = 0;
    position[2] = 1;
    position[9] = 2;
    // The cast to 32 bits before widening keeps the sign, so video data has the form found in the
    // view, where video items have negative data.
    const LPARAM video0 = static_cast<std::int32_t>(kVideoItemBit | 0);
    const LPARAM video1 = static_cast<std::int32_t>(kVideoItemBit | 1);
    const std::vector<LPARAM> items = {9, video1, 2, kResultItemData, 6, 4, video0};
    auto less = [&position](LPARAM a, LPARAM b) { return NodeItemBefore(a, b, position); };
    // A strict weak order: irreflexive, asymmetric and transitive over every pair and triple.
    for (LPARAM a : items) {
        EXPECT_FALSE(less(a, a));
        for (LPARAM b : items) {
            EXPECT_FALSE(less(a, b) && less(b, a));
            for (LPARAM c : items)
                if (less(a, b) && less(b, c)) {
                    EXPECT_TRUE(less(a, c));
                }
        }
    }
    std::vector<LPARAM> sorted = items;
    std::stable_sort(sorted.begin(), sorted.end(), less);
    // video1, the result and video0 keep their input order, as a stable sort does for items that
    // compare equal. Node 6 follows, as its position -1 is below 0, and then 4, 2 and 9 at
    // positions 0, 1 and 2.
    const std::vector<LPARAM> expected = {video1, kResultItemData, video0, 6, 4, 2, 9};
    EXPECT_EQ(sorted, expected);
}

TEST_F(MediaTreeViewTest, VideosOfTheSelectedNodeAreListedInListOrderAndDropsGoOnlyToNodes)
{
    // Three of Beach's media are videos (type tags below the video category).
    const int mpeg = tags->GetField(kType)->GetFirstChild(1);
    ASSERT_GE(mpeg, 0);
    // ids[0] and ids[2] get the video type while ids[1] stays as it was, so the list under Beach
    // must leave ids[1] out.
    for (int i : {0, 2})
        SetValue(*library, ids[static_cast<std::size_t>(i)], kType, mpeg);
    MakeView();
    view->SelectItem(ItemOf("Beach"));
    HTREEITEM beachItem = ItemOf("Beach");
    std::vector<MediaId> listed;
    for (HTREEITEM c = view->GetChildItem(beachItem); c; c = view->GetNextSiblingItem(c)) {
        // Negative item data marks a video row, and GetVideoMedia turns that data into the media
        // id.
        ASSERT_LT(view->GetItemData(c), 0);
        listed.push_back(view->GetVideoMedia(view->GetItemData(c)));
    }
    std::vector<MediaId> order;
    library->GetVisibleList(&order, 1, 0);
    std::vector<MediaId> expected;
    for (MediaId id : order)
        if (id == ids[0] || id == ids[2])
            expected.push_back(id);
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(view->GetItemText(view->GetChildItem(beachItem)).substr(0, 1), "p");

    // Another node takes the video items away; selecting Beach again lists them anew.
    view->SelectItem(ItemOf("Hills"));
    EXPECT_EQ(view->GetChildItem(ItemOf("Beach")), nullptr);
    view->SelectItem(ItemOf("Beach"));
    EXPECT_NE(view->GetChildItem(ItemOf("Beach")), nullptr);

    // Drops: only while the program drags its own media, and only on node items.
    RECT row{};
    HTREEITEM video = view->GetChildItem(ItemOf("Beach"));
    ASSERT_TRUE(view->GetItemRect(video, &row));
    // Taken before the next GetItemRect call, which overwrites the rectangle with that of the
    // Hills row.
    const POINT onVideo{row.left + 60, (row.top + row.bottom) / 2};
    ASSERT_TRUE(view->GetItemRect(ItemOf("Hills"), &row));
    const POINT onHills{row.left + 60, (row.top + row.bottom) / 2};
    EXPECT_EQ(view->DragOverPoint(onHills), 0u);
    g_mediaDragActive = 1;
    EXPECT_EQ(view->DragOverPoint(onVideo), 0u);
    EXPECT_EQ(view->DropAtPoint(onVideo), 0);
    EXPECT_NE(view->DragOverPoint(onHills), 0u);
    // The drop acts on the library's selected media: ids[1] starts with Beach and must carry Hills
    // afterwards.
    library->SetSelected(ids[1], 1);
    EXPECT_EQ(view->DropAtPoint(onHills), 1);
    // The flag is global and would outlast this test, so it is reset here. The checks since it was
    // set do not end the test on failure, so this line is reached.
    g_mediaDragActive = 0;
    EXPECT_EQ(library->GetMediaTable()->GetValue(ids[1], kEvent), hills);
}

} // namespace

// Rename Tag on a node moves its media to the new name and leaves no empty old tag behind (the
// Tags tab listed it); a tag still held by a hidden media stays.
TEST_F(MediaTreeViewTest, RenameTagLeavesNoEmptyOldTag)
{
    CEnglishDialogScope english;
    for (bool hiddenKeepsIt : {false, true}) {
        SCOPED_TRACE(hiddenKeepsIt ? "a hidden media keeps the old tag" : "every media renamed");
        const int old = hiddenKeepsIt ? hills : beach;
        if (hiddenKeepsIt) {
            // ids[4] is one of the two Hills media. Hidden, it is not renamed with the node, so
            // Hills is still in use afterwards, while ids[3] moves to the new name.
            library->GetMediaTable()->SetHidden(ids[4], 1);
            library->GetMediaTree()->Refilter(0);
        }
        MakeView();
        HTREEITEM item = ItemOf(hiddenKeepsIt ? "Hills" : "Beach");
        ASSERT_NE(item, nullptr);
        view->SelectItem(item);
        QTimer answer;
        // ExecuteCommand does not return until its modal dialog ends, so the answer has to come
        // from a timer running inside the dialog's event loop. The timer repeats every 5 ms; a
        // tick that finds no name dialog does nothing, and the first that finds one fills in the
        // name and closes it.
        QObject::connect(&answer, &QTimer::timeout, [&] {
            if (auto* dialog = dynamic_cast<CNameInputDlg*>(GetActiveModalWindow())) {
                dialog->name = hiddenKeepsIt ? "Mountains" : "Seaside";
                dialog->EndDialog(IDOK);
            }
        });
        answer.start(5);
        ASSERT_TRUE(view->ExecuteCommand(8008));
        answer.stop();
        const int renamed = tags->FindTag(kEvent, hiddenKeepsIt ? "Mountains" : "Seaside", -1);
        ASSERT_GE(renamed, 0);
        EXPECT_EQ(library->GetMediaTable()->GetValue(ids[hiddenKeepsIt ? 3 : 0], kEvent), renamed);
        // GetTagName gives null for a tag that is gone: Beach must have vanished after the first
        // pass, and Hills must still be there after the second.
        EXPECT_EQ(tags->GetTagName(kEvent, old) != nullptr, hiddenKeepsIt);
        view->DestroyWindow();
        view.reset();
    }
}

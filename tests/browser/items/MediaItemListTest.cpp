/*
 * Checks the media list that the browser shows: its selection, its division into pages, its scroll
 * anchor and its clipboard block. The fixture loads a library with eight records and builds lists
 * over the first few of them, so a position in such a list is also an index into ids. Selection
 * marks are shared by the lists over one library, which is why the tests set or clear them before
 * relying on them. Expected states are written as strings with a star for each selected position.
 */
#include "Main/browser/items/MediaItemList.h"
#include "Main/pages/PageLayout.h"
#include "Platform/ui/windows/DragDrop.h"
#include "tests/library/LibraryFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace library_fixture;

// An 800 x 600 template of n slots in a row.
CAlbumTemplate SlotTemplate(int perPage)
{
    CAlbumTemplate t;
    t.width = 800;
    t.height = 600;
    t.mediaNumber = perPage;
    // Slots are 90 wide at a step of 100, so slot 3 spans 300 to 390.
    for (int i = 0; i < perPage; ++i) {
        auto slot = std::make_unique<CPageItem>();
        slot->frame = {i * 100, 0, i * 100 + 90, 90};
        t.slotList.push_back(std::move(slot));
    }
    return t;
}

// Builds consecutive groups from their sizes, keyed 0, 1 and so on: {5, 3} puts positions 0 to 4
// in group 0 and 5 to 7 in group 1. The sizes should add up to the number of ids given to the
// list.
std::unique_ptr<CGroupArray> Groups(std::initializer_list<int> counts)
{
    auto groups = std::make_unique<CGroupArray>(4, true);
    int key = 0;
    for (int c : counts) {
        auto* entry = new CCaptionEntry;
        entry->owner = key++;
        entry->count = c;
        groups->Put(entry);
    }
    return groups;
}

class MediaItemListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        library = folders.MakeLoaded();
        for (int i = 0; i < 8; ++i)
            ids.push_back(AddRecord(*library, folders.root.Path("p" + std::to_string(i) + ".jpg")));
    }
    // A list of the first n media in one group (or in the groups given).
    std::unique_ptr<CMediaItemList> List(int n, std::unique_ptr<CGroupArray> groups = nullptr, CAlbumTemplate* t = nullptr)
    {
        // The template is passed as a raw pointer, so callers declare it before the list and it
        // outlives the list.
        auto list = std::make_unique<CMediaItemList>(nullptr, library.get());
        list->SetIds(std::vector<MediaId>(ids.begin(), ids.begin() + n), t, groups ? std::move(groups) : Groups({n}));
        return list;
    }
    // "a*" style picture of the marks.
    std::string Marks(const CMediaItemList& list)
    {
        std::string s;
        for (int i = 0; i < list.GetCount(); ++i)
            s += list.IsSelectedAt(i) ? '*' : '.';
        return s;
    }
    void Select(CMediaItemList& list, const std::string& marks)
    {
        // Every position is written, set or cleared, so marks left by an earlier case do not leak
        // into the next. The string needs one character for each item in the list.
        for (int i = 0; i < list.GetCount(); ++i)
            list.SetItemSelected(list.GetAt(i), marks[i] == '*');
    }

    // Members are destroyed in reverse order, so the library goes before the folders it was loaded
    // from.
    CLibraryFolders folders;
    std::unique_ptr<CMediaLibrary> library;
    std::vector<MediaId> ids;
};

TEST_F(MediaItemListTest, SelectionOperationsFollowTheLibraryMarks)
{
    struct SCase
    {
        const char* before;
        int op; // 0 SelectRange(a, b), 1 DeselectAllExcept(a), 2 ClickItem(a), 3 ClearSelection
        // The second number matters for SelectRange alone.
        int a, b;
        const char* after;
    } cases[] = {
        {"......", 0, 5, 2, "..****"},  {"......", 0, 2, 6, "......"},  {"......", 0, -1, 2, "......"},
        {"*.**.*", 1, 2, 0, "..*..."},  {"*.**.*", 1, 6, 0, "*.**.*"},  {"*.*...", 2, 4, 0, "....*."},
        {"*.*...", 2, 2, 0, "*.*..."},  {"*.*...", 2, 9, 0, "*.*..."},  {"******", 3, 0, 0, "......"},
    };
    auto list = List(6);
    // The table shows the edge rules. SelectRange includes both ends in either order, so 5 to 2
    // marks positions 2 to 5, while an end outside the list changes nothing. ClickItem on an
    // unselected item makes it the sole selection, but on an already selected one it keeps the
    // whole selection.
    for (const SCase& c : cases) {
        Select(*list, c.before);
        switch (c.op) {
        case 0: list->SelectRange(c.a, c.b); break;
        case 1: list->DeselectAllExcept(c.a); break;
        case 2: list->ClickItem(c.a); break;
        default: list->ClearSelection();
        }
        EXPECT_EQ(Marks(*list), c.after) << c.before << " op " << c.op << " " << c.a << "," << c.b;
    }
}

TEST_F(MediaItemListTest, FirstSelectedNextFocusAndCounts)
{
    struct SCase
    {
        const char* marks;
        int firstPos;
        // Where the focus goes once the marked items are removed: the unmarked item after them, as
        // 3 for ".**.", or else one before them, as 1 for "..*". With no marks it is the last
        // item.
        int nextFocusPos; // -1: none
        int allSelected;
    } cases[] = {
        {".**.", 1, 3, 0}, {"..*", 2, 1, 0}, {"***", 0, -1, 1}, {"...", -1, 2, 0}, {"*..*.", 0, 1, 0},
    };
    for (const SCase& c : cases) {
        const int n = static_cast<int>(std::strlen(c.marks));
        auto list = List(n);
        Select(*list, c.marks);
        EXPECT_EQ(list->GetFirstSelectedPos(), c.firstPos) << c.marks;
        // With nothing selected the position is -1, for which GetAt also answers -1, so the
        // comparison holds for that case too.
        EXPECT_EQ(list->GetFirstSelected(0), list->GetAt(c.firstPos)) << c.marks;
        EXPECT_EQ(list->GetFirstSelected(1), -1) << "a non-zero argument answers -1 at once";
        EXPECT_EQ(list->GetNextFocusAfterRemoval(), c.nextFocusPos < 0 ? -1 : ids[c.nextFocusPos]) << c.marks;
        EXPECT_EQ(list->AreAllSelected(), c.allSelected) << c.marks;
        // -2 is neither a position nor the -1 for none, so a first position left unwritten would
        // show up.
        int first = -2, last = -2;
        CMediaIdList selected = list->GetSelectedIds(&first, &last);
        EXPECT_EQ(static_cast<int>(selected.size()), list->GetSelectedCount());
        EXPECT_EQ(first, c.firstPos);
        if (!selected.empty()) {
            EXPECT_EQ(list->GetAt(last), selected.back());
        }
    }
}

TEST_F(MediaItemListTest, ASecondListOverTheLibrarySeesTheSelection)
{
    // Both lists cover the same five records. Clicking the unselected item 4 through b also has to
    // clear the range that was marked through a.
    auto a = List(5);
    auto b = List(5);
    a->ClearSelection();
    a->SelectRange(1, 3);
    EXPECT_EQ(Marks(*b), ".***.");
    b->ClickItem(4);
    EXPECT_EQ(Marks(*a), "....*");
}

TEST_F(MediaItemListTest, PagesOverGroups)
{
    // A group starts on a new page: with four slots, groups of 5 and 3 give the pages 0-3, 4 and
    // 5-7, three pages where eight ungrouped items would fill two.
    CAlbumTemplate tmpl = SlotTemplate(4);
    auto list = List(8, Groups({5, 3}), &tmpl);
    EXPECT_EQ(list->GetPageCount(), 3);
    struct SCase
    {
        int pos, page;
    } positions[] = {{0, 0}, {3, 0}, {4, 1}, {5, 2}, {7, 2}, {99, 2}};
    // A position past the end, such as 99, is answered with the last page.
    for (const SCase& c : positions)
        EXPECT_EQ(list->GetPageOfItem(c.pos), c.page) << c.pos;
    struct SRange
    {
        int page, first, end;
    } ranges[] = {{0, 0, 4}, {1, 4, 5}, {2, 5, 8}, {3, -1, -1}, {-1, -1, -1}};
    // Ranges are half open. A page outside the list still returns 1 but gives -1 for both ends, so
    // callers must look at the ends and not just at the result.
    for (const SRange& r : ranges) {
        int first = 0, end = 0;
        EXPECT_EQ(list->GetPageItemRange(r.page, &first, &end), 1);
        EXPECT_EQ(first, r.first) << r.page;
        EXPECT_EQ(end, r.end) << r.page;
    }
    EXPECT_EQ(list->GetGroupStart(1), 5);
    EXPECT_EQ(list->GetGroupStart(2), 0) << "out of range";
    const auto page = list->CreatePage(2);
    ASSERT_NE(page, nullptr);
    std::vector<MediaId> placed;
    for (const auto& item : page->items)
        placed.push_back(item->mediaId);
    EXPECT_EQ(placed, std::vector<MediaId>(ids.begin() + 5, ids.end()));
    EXPECT_EQ(list->CreatePage(3), nullptr);

    // With no media per page there are no pages: the lookup gives -1 and the range call returns 0,
    // unlike a bad page number in a paged list.
    CAlbumTemplate none = SlotTemplate(0);
    auto unpaged = List(8, Groups({5, 3}), &none);
    EXPECT_EQ(unpaged->GetPageCount(), 0);
    EXPECT_EQ(unpaged->GetPageOfItem(1), -1);
    int first = 0, end = 0;
    EXPECT_EQ(unpaged->GetPageItemRange(0, &first, &end), 0);
    // Left uninitialised on purpose of the check below: without a template the call returns 0 but
    // still has to write the size.
    int size[2];
    EXPECT_EQ(List(2)->GetTemplateSize(size), 0);
    EXPECT_EQ(size[0], 0);
}

TEST_F(MediaItemListTest, ScrollAnchorIsRestoredOnlyForTheSameSelection)
{
    struct SCase
    {
        const char* atSave;
        const char* atRestore;
        bool restored;
    } cases[] = {{".*..", ".*..", true}, {".*..", "..*.", false}, {"....", "....", false}, {".*..", ".**.", true}};
    // The last case restores although another item was marked meanwhile, because the first
    // selected item is still position 1. Having nothing selected both times is not a match.
    for (const SCase& c : cases) {
        auto list = List(4);
        Select(*list, c.atSave);
        list->SetScrollAnchor(ids[1], 7, 33);
        list->SaveScrollAnchor();
        // Replaces the live anchor after the save, so the values read back tell whether the
        // restore took effect.
        list->SetScrollAnchor(ids[3], 2, 5);
        Select(*list, c.atRestore);
        list->RestoreScrollAnchor();
        int top = 0, key = 0, offset = 0;
        list->GetScrollAnchor(&top, &key, &offset);
        EXPECT_EQ(top, c.restored ? ids[1] : ids[3]) << c.atSave << " " << c.atRestore;
        EXPECT_EQ(offset, c.restored ? 33 : 5);
    }
}

TEST_F(MediaItemListTest, PositionsAndIds)
{
    auto list = List(3);
    EXPECT_EQ(list->GetAt(-1), -1);
    EXPECT_EQ(list->GetAt(3), -1);
    EXPECT_EQ(list->GetIdSlot(3), nullptr);
    EXPECT_EQ(list->IndexOf(ids[2]), 2);
    EXPECT_EQ(list->GetNextId(ids[0]), ids[1]);
    EXPECT_EQ(list->GetNextId(ids[2]), -1);
    EXPECT_EQ(list->IsMediaList(), 1);
    list->Reset(nullptr);
    EXPECT_EQ(list->GetCount(), 0);
    EXPECT_EQ(list->IsMediaList(), 0);
    // An empty list counts as all selected, while a list with items and no marks does not.
    EXPECT_EQ(list->AreAllSelected(), 1);
}

// The block holds the paths it lists, however long: no fixed 260 bytes a path.
TEST_F(MediaItemListTest, ClipboardBlockIsSizedFromThePaths)
{
    const std::string longName = folders.root.Path(std::string(200, 'x') + ".jpg");
    ids.push_back(AddRecord(*library, longName));
    auto list = std::make_unique<CMediaItemList>(nullptr, library.get());
    // ids[8] is the long-named record just added, placed at position 3. Position 1 stays unmarked,
    // so p1.jpg must be missing from the block.
    list->SetIds({ids[0], ids[1], ids[2], ids[8]}, nullptr, Groups({4}));
    list->ClearSelection();
    for (int pos : {0, 2, 3})
        list->SetItemSelected(list->GetAt(pos), 1);

    COleDataSource source;
    EXPECT_EQ(list->CopySelectionToClipboard(&source, 12, 34), 1);
    const std::string* block = source.Data(CF_HDROP);
    ASSERT_NE(block, nullptr);
    const std::vector<std::string> want{folders.root.Path("p0.jpg"), folders.root.Path("p2.jpg"), longName};
    // A 20-byte DROPFILES header and the zero that ends the list; the loop adds each path with its
    // own terminating zero.
    std::size_t size = 20 + 1;
    for (const std::string& p : want)
        size += p.size() + 1;
    EXPECT_EQ(block->size(), size);
    std::vector<std::string> paths;
    POINT at{};
    ASSERT_TRUE(ReadDropFilesBlock(*block, &paths, &at));
    EXPECT_EQ(paths, want);
    EXPECT_EQ(at.x, 12);
    EXPECT_EQ(at.y, 34);
    // The last path's terminator is followed by the one that ends the list.
    EXPECT_EQ(block->substr(block->size() - 2), std::string(2, '\0'));
}

} // namespace

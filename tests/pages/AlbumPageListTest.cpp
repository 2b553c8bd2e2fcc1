/*
 * Checks how a list of album pages is filled from a template and then edited. Fill spreads media
 * ids over pages with as many items as the template has slots; selecting, marking and moving then
 * work on those items, and Refill packs the ids again in page order. Scaling, captions and edges
 * are applied to pages that a fill has made, so each test fills its list first.
 */
#include "Main/pages/AlbumPageList.h"
#include "tests/support/Utf8CutCases.h"

#include <gtest/gtest.h>

namespace {

// Slots stand in one row, 140 wide and 150 apart. The frame is in page coordinates, while the
// picture is relative to its frame and so is the same for each slot.
CAlbumTemplate GridTemplate(int slots)
{
    CAlbumTemplate t;
    t.width = 800, t.height = 600, t.mediaNumber = slots;
    for (int i = 0; i < slots; ++i) {
        auto slot = std::make_unique<CPageItem>();
        slot->frame = {i * 150, 0, i * 150 + 140, 140};
        slot->picture = {0, 0, 140, 140};
        t.slotList.push_back(std::move(slot));
    }
    return t;
}

// GetPageMediaIds returns a pointer, which is followed without a check because p stays below
// GetSize.
std::vector<std::vector<int>> Pages(const CAlbumPageList& list)
{
    std::vector<std::vector<int>> out;
    for (int p = 0; p < list.GetSize(); ++p)
        out.push_back(*list.GetPageMediaIds(p));
    return out;
}

TEST(AlbumPageList, FillsPagesWithCopies)
{
    const struct
    {
        int slots, copies;
        // Copies of an id stay together and run over the page end: two ids three times on four
        // slots give 1 1 1 2 and 2 2. No ids at all is a success with no pages.
        std::vector<int> ids;
        std::vector<std::vector<int>> pages;
    } cases[] = {
        {3, 1, {1, 2, 3, 4, 5, 6, 7}, {{1, 2, 3}, {4, 5, 6}, {7}}},
        {4, 3, {1, 2}, {{1, 1, 1, 2}, {2, 2}}},
        {4, 1, {}, {}},
    };
    for (const auto& c : cases) {
        const CAlbumTemplate t = GridTemplate(c.slots);
        CAlbumPageList list;
        ASSERT_EQ(list.Fill(c.ids, &t, c.copies), 1);
        EXPECT_EQ(Pages(list), c.pages);
    }
    const CAlbumTemplate t = GridTemplate(4);
    CAlbumPageList list;
    list.Fill({1, 2}, &t, 3);
    // The argument 1 gives distinct ids, 0 one entry for each copy.
    EXPECT_EQ(*list.GetMediaIds(1), (std::vector<int>{1, 2}));
    EXPECT_EQ(list.GetMediaIds(0)->size(), 6u);
    EXPECT_EQ(list.GetPage(0)->items[0]->alignment, kFilledItemAlign);
    // A refused fill also drops the pages of the fill before it.
    EXPECT_EQ(list.Fill({1}, &t, 0), 0);
    EXPECT_EQ(list.GetSize(), 0);
    EXPECT_EQ(list.Fill({1}, nullptr, 1), 0);
}

TEST(AlbumPageList, MarksMoveItemsToAnotherPage)
{
    const CAlbumTemplate t = GridTemplate(3);
    CAlbumPageList list;
    list.Fill({1, 2, 3, 4, 5, 6, 7}, &t, 1);
    list.SetItemSelected(0, 0, 1);
    list.SetItemSelected(0, 2, 1);
    list.MarkSelection(0, 1);
    EXPECT_EQ(list.HasMarked(), 1);
    // Items 1 and 3 go to the end of page 2 in their old order. Their marks are cleared and their
    // selection stays, while the list still reports a mark of kind 1, now on page 2.
    list.MoveMarked(2);
    EXPECT_EQ(Pages(list), (std::vector<std::vector<int>>{{2}, {4, 5, 6}, {7, 1, 3}}));
    EXPECT_EQ(list.GetPage(2)->items[1]->mark, 0);
    EXPECT_EQ(list.GetPage(2)->items[1]->selected, 1);
    int page = -1, kind = -1;
    list.GetMark(&page, &kind);
    EXPECT_EQ(page, 2);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(*list.GetSelectedMediaIds(2), (std::vector<int>{1, 3}));
    // A page with no selection gives a null pointer, not an empty vector.
    EXPECT_EQ(list.GetSelectedMediaIds(1), nullptr);
    list.Refill();
    EXPECT_EQ(Pages(list), (std::vector<std::vector<int>>{{2, 4, 5}, {6, 7, 1}, {3}}));
    EXPECT_EQ(list.SetItemSelected(9, 0, 1), 0);
    EXPECT_EQ(list.DeletePage(3), 0);
}

TEST(AlbumPageList, ScaleToViewAndCaptions)
{
    const CAlbumTemplate t = GridTemplate(2);
    CAlbumPageList list;
    list.Fill({1, 2, 3}, &t, 1);
    // The view loses 20 in width before the page is fitted, so 20 leaves nothing, 820 just holds
    // the 800 wide page, and 420 halves it.
    EXPECT_EQ(list.ScaleToView({0, 0, 20, 500}), 0);
    EXPECT_EQ(list.ScaleToView({0, 0, 820, 620}), 1);
    EXPECT_EQ(list.GetPage(0)->width, 800) << "already fits";
    EXPECT_EQ(list.ScaleToView({0, 0, 420, 620}), 1);
    EXPECT_EQ(list.GetPage(1)->width, 400);
    EXPECT_EQ(list.GetPage(1)->height, 300);
    EXPECT_EQ(list.GetPage(0)->items[1]->frame, (SPageRect{75, 0, 145, 70}));

    ASSERT_EQ(list.SetPageCaptions(0x112233, 0x445566, "Summer"), 1);
    const SPageRect titleRect = list.GetPage(0)->title->rect;
    EXPECT_EQ(titleRect, (SPageRect{0, 36, 400, 68})) << "24 points at 96 dpi";
    list.GetPage(0)->title->rect = {5, 5, 50, 50};
    list.SetPageCaptions(0, 0x10, "Winter");
    EXPECT_EQ(list.GetPage(0)->title->text, "Winter");
    EXPECT_EQ(list.GetPage(0)->title->rect, (SPageRect{5, 5, 50, 50})) << "an existing title keeps its place";
    EXPECT_EQ(list.SetEdgeForAllItems(0x100), 1);
    EXPECT_EQ(list.GetPage(1)->items[0]->edgeType, 0x100);
}

// A page title holds 255 bytes: a longer one ends at its last whole character, on pages that get
// their first title and on pages whose title only changes.
TEST(AlbumPageList, TitlesKeepWholeCharacters)
{
    const CAlbumTemplate t = GridTemplate(2);
    for (const SUtf8CutCase& c : Utf8CutCases()) {
        SCOPED_TRACE(c.name);
        CAlbumPageList list;
        list.Fill({1, 2, 3}, &t, 1);
        ASSERT_EQ(list.SetPageCaptions(0, 0, c.text.c_str()), 1);
        for (int p = 0; p < list.GetSize(); ++p)
            EXPECT_EQ(list.GetPage(p)->title->text, c.kept) << "new title, page " << p;
        // The short title in between makes sure the last check sees a changed title and not the
        // one from the first call.
        list.SetPageCaptions(0, 0, "short");
        list.SetPageCaptions(0, 0, c.text.c_str());
        for (int p = 0; p < list.GetSize(); ++p)
            EXPECT_EQ(list.GetPage(p)->title->text, c.kept) << "changed title, page " << p;
    }
}

} // namespace

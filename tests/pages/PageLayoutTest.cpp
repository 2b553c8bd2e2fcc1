/*
 * Checks page layout arithmetic from single rectangles up to a whole page. Rectangles are shifted
 * and scaled first, then one item divides its frame between a picture and text lines, and finally
 * a page places, selects, aligns, deletes and scales such items. The page tests share a template
 * built by RowTemplate, so their expected numbers follow from its slot geometry. Steps within a
 * test build on each other: later expectations rely on rectangles and selections left by earlier
 * calls.
 */
#include "Main/pages/PageLayout.h"

#include "Main/library/database/PropertyFields.h"

#include <gtest/gtest.h>

namespace {

// An 800 x 600 template of n slots of 100 x 80 in a row, 10 pixels apart.
CAlbumTemplate RowTemplate(int n)
{
    CAlbumTemplate t;
    t.width = 800, t.height = 600, t.mediaNumber = n, t.fieldNumber = 1;
    for (int i = 0; i < n; ++i) {
        auto slot = std::make_unique<CPageItem>();
        slot->frame = {10 + i * 110, 100, 110 + i * 110, 180};
        slot->edgeType = 7;
        slot->fields.push_back({kPropertyFileName, 0, {0, 60, 100, 76}});
        // The frame must be set before this call, since the picture is derived from it: 80 high
        // less 16 leaves a picture 64 high, with the caption band below.
        slot->ApplyLayoutMode(1, 16);
        t.slotList.push_back(std::move(slot));
    }
    return t;
}

TEST(PageRect, ShiftAndScale)
{
    SPageRect r{10, 5, 50, 45};
    // A shift stops at the bounds and keeps the size: with top at 5, a move of 20 up covers just
    // 5. The next calls continue from the moved rectangle.
    EXPECT_EQ(ShiftRectWithin(eDirUp, 20, &r, 0, 0, 100, 100), 1);
    EXPECT_EQ(r, (SPageRect{10, 0, 50, 40}));
    EXPECT_EQ(ShiftRectWithin(eDirRight, 80, &r, 0, 0, 100, 100), 1);
    EXPECT_EQ(r, (SPageRect{60, 0, 100, 40}));
    EXPECT_EQ(ShiftRectWithin(eDirRight, 5, &r, 0, 0, 100, 100), 0) << "already at the edge";
    EXPECT_EQ(ShiftRectWithin(eDirDown, -1, &r, 0, 0, 100, 100), 0);
    const SPageRect s{10, 20, 110, 220};
    // The last argument picks the axes: 0 scales both, 1 horizontal, 2 vertical. The unknown value
    // 7 yields an empty rectangle.
    EXPECT_EQ(ScaleRect(s, 0.5, 0), (SPageRect{5, 10, 55, 110}));
    EXPECT_EQ(ScaleRect(s, 0.5, 1), (SPageRect{5, 20, 55, 220}));
    EXPECT_EQ(ScaleRect(s, 0.5, 2), (SPageRect{10, 10, 110, 110}));
    EXPECT_EQ(ScaleRect(s, 0.5, 7), SPageRect{});
}

TEST(PageItem, LayoutModesAndFieldLines)
{
    const struct
    {
        int mode, total;
        SPageRect picture;
    } cases[] = {
        {0, 16, {0, 0, 100, 80}}, {1, 32, {0, 0, 100, 48}}, {5, 32, {0, 0, 100, 48}}, {2, 0, {0, 0, 50, 80}},
        {3, 0, {20, 10, 95, 70}}, {4, 0, {10, 5, 90, 65}}, {1, 76, {0, 0, 100, 80}}, // too small: whole frame
    };
    for (const auto& c : cases) {
        CPageItem item;
        // A frame away from the origin shows that the picture is relative to the item, not to the
        // page.
        item.frame = {200, 300, 300, 380};
        item.ApplyLayoutMode(c.mode, c.total);
        EXPECT_EQ(item.picture, c.picture) << c.mode << "/" << c.total;
    }
    CPageItem item;
    item.frame = {0, 0, 100, 60};
    item.fields.resize(2);
    item.ApplyLayoutMode(1, 32);
    item.PlaceFields(1, 16);
    // Field 0 is the lowest line here and field 1 sits 16 above it, so the hit at y = 30 falls in
    // field 1 (27 to 43).
    EXPECT_EQ(item.fields[0].rect.top, 43);
    EXPECT_EQ(item.fields[1].rect.top, 27);
    int index = -1, kind = -1;
    ASSERT_EQ(item.HitTest(50, 30, &index, &kind), 1);
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(index, 1);
    ASSERT_EQ(item.HitTest(50, 5, &index, &kind), 1);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(item.MovePart(eDirDown, 5, 0, 2), 0) << "no third line";

    CPageItem framed;
    framed.fields.resize(2);
    framed.SetFrame({10, 10, 110, 110});
    // Two lines of 16 leave 100 - 32 = 68 for the picture. A frame 20 high cannot hold both lines,
    // and the picture becomes empty instead of filling the frame as in ApplyLayoutMode.
    EXPECT_EQ(framed.picture, (SPageRect{0, 0, 100, 68}));
    EXPECT_EQ(framed.fields[1].rect, (SPageRect{0, 84, 100, 100}));
    framed.SetFrame({0, 0, 100, 20});
    EXPECT_TRUE(framed.picture.IsEmpty());
}

TEST(PageLayout, PlacingBySlotAndFreely)
{
    const CAlbumTemplate t = RowTemplate(4);
    CPageLayout page(&t);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(page.AddItem(100 + i), i);
    EXPECT_EQ(page.AddItem(200), -1) << "slots used up";
    EXPECT_EQ(page.items[2]->frame, t.slotList[2]->frame);
    EXPECT_EQ(page.items[2]->edgeType, 7);
    EXPECT_EQ(page.items[2]->fields.size(), 1u);

    CPageLayout free(&t);
    const SPageRect frame{0, 0, 50, 50}, picture{0, 0, 50, 40};
    EXPECT_EQ(free.AddItem(1, &frame, &picture, 48), 0);
    EXPECT_EQ(free.AddItem(2), -1) << "no slot placement after free placement";

    CPageLayout copy(page);
    EXPECT_EQ(copy.items.size(), 4u);
    EXPECT_EQ(copy.items[3]->mediaId, 103);
}

TEST(PageLayout, SelectionMovesAlignsAndDeletes)
{
    const CAlbumTemplate t = RowTemplate(4);
    CPageLayout page(&t);
    for (int i = 0; i < 4; ++i)
        page.AddItem(i);
    EXPECT_EQ(page.FindNeighbour(eDirRight, 3), 3) << "rightmost";
    EXPECT_EQ(page.FindNeighbour(eDirRight, 0), 1);
    EXPECT_EQ(page.FindNeighbour(eDirLeft, 2), 1);
    // Index 9 names no item and gives -1, whereas an item without a neighbour gives its own index.
    EXPECT_EQ(page.FindNeighbour(eDirUp, 9), -1);

    page.items[1]->selected = 1;
    SPageRect bounds;
    EXPECT_EQ(page.AlignSelected(0), 1);
    EXPECT_EQ(page.items[1]->frame.left, 120) << "one selected item stays";
    page.items[0]->selected = 1;
    page.items[1]->frame.Offset(0, 400);
    page.AlignSelected(0);
    // The left edge moves from 120 to item 0's 10, while the top stays at 100 + 400 = 500.
    EXPECT_EQ(page.items[1]->frame, (SPageRect{10, 500, 110, 580}));
    ASSERT_EQ(page.GetSelectionBounds(&bounds), 1);
    EXPECT_EQ(bounds, (SPageRect{10, 100, 110, 580}));
    page.items[0]->frame = {0, 5, 100, 85};
    page.items[1]->selected = 0;
    EXPECT_EQ(page.MoveSelected(eDirUp, 20), 1);
    EXPECT_EQ(page.items[0]->frame, (SPageRect{0, 0, 100, 80}));

    page.textBoxes.push_back(std::make_unique<CPageTextBox>());
    page.textBoxes.push_back(std::make_unique<CPageTextBox>());
    page.textBoxes[1]->selected = 1;
    // Item 0 is still selected, yet with argument 0 the selected text box goes and all four items
    // stay.
    page.DeleteSelected(0);
    EXPECT_EQ(page.textBoxes.size(), 1u);
    EXPECT_EQ(page.items.size(), 4u);
    EXPECT_EQ(page.MarkSelection(1), 1);
    EXPECT_EQ(page.HasMarked(), 1);
    page.DeleteSelected(1);
    EXPECT_EQ(page.items.size(), 3u);
    EXPECT_EQ(page.items[0]->mediaId, 1) << "the order of the rest kept";
}

TEST(PageLayout, ScaleKeepsFreeTextBoxes)
{
    const CAlbumTemplate t = RowTemplate(2);
    CPageLayout page(&t);
    page.AddItem(1);
    page.AddItem(2);
    page.textBoxes.push_back(std::make_unique<CPageTextBox>());
    page.textBoxes[0]->rect = {10, 10, 200, 40};
    ASSERT_EQ(page.Scale(0.5, 1), 1);
    EXPECT_EQ(page.width, 400);
    EXPECT_EQ(page.height, 600);
    // Slot 1 spans 120 to 220, halved to 60 to 110; vertical values stay because mode 1 scales
    // widths.
    EXPECT_EQ(page.items[1]->frame, (SPageRect{60, 100, 110, 180}));
    EXPECT_EQ(page.items[1]->picture, (SPageRect{0, 0, 50, 64}));
    EXPECT_EQ(page.textBoxes[0]->rect, (SPageRect{10, 10, 200, 40}));
    // A negative factor is refused, and the hit tests below still count on the halved layout.
    EXPECT_EQ(page.Scale(-1, 0), 0);
    int index = -1, kind = -1;
    EXPECT_EQ(page.HitTest(70, 120, &index, &kind), 1);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(page.HitTestPicture(70, 170, &index), 0) << "in the caption band";
}

} // namespace

#include "Main/ui/controls/GraphSplitWnd.h"
#include "Main/ui/skin/DrawHelpers.h"
#include "tests/ui/skin/SkinTestSupport.h"

#include <gtest/gtest.h>

namespace {

const SkinControlDesc kSplitTable[] = {{"Split", 3, 0, 0}, {"", 0, 0, 0}};

RECT Rect(CWnd& w)
{
    RECT r{};
    GetChildRect(&w, &r);
    return r;
}

// A parent of 400 x 200 with a left pane of 150, a 7-pixel bar and a right pane of 243.
struct SplitFixture : ::testing::Test
{
    std::unique_ptr<CSkinLayoutFile> file = LoadTestSkin(
        "layout P 400 200\ngroup Split 150 0 7 200 background=cA0B0C0_7x200 split=100 axis=vertical\nend\n");
    CWnd host, left, right;
    CGraphSplitWnd split{file.get(), kSplitTable};

    void SetUp() override
    {
        ASSERT_TRUE(host.Create("host", WS_VISIBLE, RECT{0, 0, 400, 200}, nullptr));
        ASSERT_TRUE(left.Create("", WS_CHILD | WS_VISIBLE, RECT{0, 0, 150, 200}, &host));
        ASSERT_TRUE(right.Create("", WS_CHILD | WS_VISIBLE, RECT{157, 0, 400, 200}, &host));
    }
    void Make(int minimum1, int minimum2)
    {
        ASSERT_TRUE(split.Create(&host, 1, 1, &left, &right, 150, 0, 200, minimum1, minimum2));
    }
    // Drags the bar from its grab point to parent x, one mouse move.
    void DragTo(int parentX)
    {
        const int barLeft = Rect(split).left;
        split.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(parentX - barLeft, 50));
    }
};

} // namespace

TEST_F(SplitFixture, DraggingStopsAtTheMinimums)
{
    Make(100, 120);
    EXPECT_EQ(split.GetBarSize(), 7);
    EXPECT_EQ(Rect(split).left, 150);
    EXPECT_EQ(Rect(split).bottom, 200);
    EXPECT_EQ(WindowPixel(split, 3, 10), 0xA0B0C0u);

    EXPECT_TRUE(split.SendMessage(WM_SETCURSOR, 0, 0));
    EXPECT_EQ(split.Cursor(), LoadCursor(IDC_SIZEWE));
    split.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 50));
    ASSERT_TRUE(split.IsDragging());
    DragTo(353); // the bar would start at 350
    EXPECT_EQ(Rect(split).left, 400 - 120 - 7);
    EXPECT_EQ(Rect(left).right, 273);
    EXPECT_EQ(Rect(right).left, 280);
    EXPECT_EQ(Rect(right).right, 400);
    DragTo(23);
    EXPECT_EQ(Rect(split).left, 100);
    DragTo(203);
    EXPECT_EQ(Rect(split).left, 200);
    // Escape ends the drag where the bar was last moved.
    split.SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_FALSE(split.IsDragging());
    DragTo(303);
    EXPECT_EQ(Rect(split).left, 200);
    EXPECT_EQ(Rect(left).right, 200);
    EXPECT_EQ(Rect(right).left, 207);
}

TEST_F(SplitFixture, CrossedMinimumsLeaveTheBarAtTheUpperLimit)
{
    Make(300, 200);
    split.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 50));
    DragTo(253);
    EXPECT_EQ(Rect(split).left, 400 - 200 - 7);
    split.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(3, 50));
    EXPECT_FALSE(split.IsDragging());
}

TEST_F(SplitFixture, MinimumsDefaultToThePanesSizesAndSplitPositions)
{
    Make(0, 0);
    EXPECT_EQ(split.Minimum(1), 150);
    EXPECT_EQ(split.Minimum(0), 243);
    split.SetPane(1, &left, 100);
    split.SetPane(0, &right, 120);
    split.SetSplitPos(1, 50, 1);
    EXPECT_EQ(Rect(split).left, 100);
    split.SetSplitPos(0, 200, 1);
    EXPECT_EQ(Rect(split).left, 400 - 7 - 200);
    split.SetSplitPos(1, 1000, 1);
    EXPECT_EQ(Rect(split).left, 400 - 120 - 7);
}

TEST_F(SplitFixture, ParentResizesGoToTheAbsorbingPaneWithinTheMinimums)
{
    Make(100, 120);
    split.OnParentResize(500, 260);
    EXPECT_EQ(Rect(left).right, 250);
    EXPECT_EQ(Rect(split).left, 250);
    EXPECT_EQ(Rect(right).left, 257);
    EXPECT_EQ(Rect(right).right, 500);
    EXPECT_EQ(Rect(right).bottom, 260);
    EXPECT_EQ(Rect(split).bottom, 260);

    // From 500 to 200: the left pane stops at 100, the right one at 120, the rest overflows.
    split.OnParentResize(200, 260);
    EXPECT_EQ(Rect(left).right, 100);
    EXPECT_EQ(Rect(right).left, 107);
    EXPECT_EQ(Rect(right).right - Rect(right).left, 120);

    // With only the right pane visible, it takes the change.
    split.OnParentResize(400, 260);
    left.ShowWindow(SW_HIDE);
    const int before = Rect(right).right - Rect(right).left;
    split.OnParentResize(450, 260);
    EXPECT_EQ(Rect(right).right - Rect(right).left, before + 50);
}

TEST_F(SplitFixture, HidingAPaneGivesTheOtherTheWholeArea)
{
    Make(100, 120);
    split.ShowPane(0, 0, 1);
    EXPECT_FALSE(right.IsWindowVisible());
    EXPECT_FALSE(split.IsWindowVisible());
    EXPECT_EQ(Rect(left).left, 0);
    EXPECT_EQ(Rect(left).right, 400);
    EXPECT_EQ(Rect(left).bottom, 200);

    split.ShowPane(0, 1, 1);
    EXPECT_TRUE(right.IsWindowVisible());
    EXPECT_TRUE(split.IsWindowVisible());
    EXPECT_EQ(Rect(left).right, 157 - 7);

    split.ShowPane(1, 0, 1);
    EXPECT_EQ(Rect(right).left, 0);
    split.ShowPane(1, 1, 0); // without redraw the pane stays hidden for its owner to show
    EXPECT_FALSE(left.IsWindowVisible());
    EXPECT_EQ(Rect(right).left, 150 + 7);
}

TEST(GraphSplitWnd, StackedPanesShareTheResizeEvenBelowTheMinimum)
{
    auto file = LoadTestSkin(
        "layout P 400 200\ngroup Split 0 80 400 7 background=cA0B0C0_400x7 split=200 axis=horizontal\nend\n");
    CWnd host, top, bottom;
    ASSERT_TRUE(host.Create("host", WS_VISIBLE, RECT{0, 0, 400, 200}, nullptr));
    ASSERT_TRUE(top.Create("", WS_CHILD | WS_VISIBLE, RECT{0, 0, 400, 80}, &host));
    ASSERT_TRUE(bottom.Create("", WS_CHILD | WS_VISIBLE, RECT{0, 87, 400, 200}, &host));
    CGraphSplitWnd split(file.get(), kSplitTable);
    ASSERT_TRUE(split.Create(&host, 0, 0, &top, &bottom, 0, 80, 400, 60, 100));
    EXPECT_EQ(split.GetBarSize(), 7);

    split.LayoutInParent(1, 50, 0, 0, 0, 0, 1);
    EXPECT_EQ(Rect(top).bottom, 50);
    EXPECT_EQ(Rect(split).top, 50);
    EXPECT_EQ(Rect(bottom).top, 57);
    EXPECT_EQ(Rect(bottom).bottom, 200);
    split.LayoutInParent(1, 90, 0, 0, 0, 0, 1);

    // The second pane absorbs: it shrinks to its minimum of 100 from 113, the first takes the rest.
    split.OnParentResize(400, 150);
    EXPECT_EQ(Rect(bottom).bottom - Rect(bottom).top, 100);
    EXPECT_EQ(Rect(top).bottom, 90 - 47); // below its minimum of 60
}

// A bar longer than its picture stretches the picture at its split point while its grip stays in
// the middle: after the bar repaints, the grip shows once, and the bar's own colour elsewhere.
TEST(GraphSplitWnd, AStretchedBarShowsItsGripOnce)
{
    const SkinControlDesc table[] = {{"Split", 3, 0, 0}, {"Grip", 0, 301, 0}, {"", 0, 0, 0}};
    auto file = LoadTestSkin("layout P 400 200\n"
                             "group Split 150 0 7 200 background=cA0B0C0_7x200 split=100 axis=vertical\n"
                             "  button Grip 150 80 7 40 normal=c102030_7x40 anchor=centrey\n"
                             "end\n");
    CWnd host, left, right;
    CGraphSplitWnd split{file.get(), table};
    ASSERT_TRUE(host.Create("host", WS_VISIBLE, RECT{0, 0, 400, 200}, nullptr));
    ASSERT_TRUE(left.Create("", WS_CHILD | WS_VISIBLE, RECT{0, 0, 150, 200}, &host));
    ASSERT_TRUE(right.Create("", WS_CHILD | WS_VISIBLE, RECT{157, 0, 400, 200}, &host));
    ASSERT_TRUE(split.Create(&host, 1, 1, &left, &right, 150, 0, 200, 50, 50));
    EXPECT_EQ(WindowPixel(split, 3, 100), 0x102030u);
    host.MoveWindow(0, 0, 400, 360);
    split.OnParentResize(400, 360);
    split.Invalidate();
    ASSERT_EQ(Rect(split).bottom, 360);
    std::string rows;
    for (int y = 5; y < 360; y += 10)
        if (WindowPixel(split, 3, y) == 0x102030u)
            rows += std::to_string(y) + " ";
    EXPECT_EQ(rows, "165 175 185 195 ") << "the grip in the middle of the bar, 160 to 200";
}

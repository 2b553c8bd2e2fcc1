#include "Main/ui/controls/SizingTracker.h"
#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/windows/Cursor.h"
#include "Platform/ui/windows/Screen.h"
#include "Platform/ui/windows/WindowDc.h"
#include "tests/ui/skin/SkinTestSupport.h"

#include <QCursor>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// A tracker with the handle size the system's default gives, whatever this machine's profile says.
CSizingTracker Tracker(RECT rect, unsigned style, int handleSize = 7)
{
    CSizingTracker t;
    t.m_rect = rect;
    t.m_style = style;
    t.m_handleSize = handleSize;
    t.m_minSize = SIZE{2 * handleSize, 2 * handleSize};
    return t;
}

bool Same(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Text(const RECT& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// A window that tracks its tracker from a left-button press, as the views do.
class CTrackingWindow : public CWnd
{
public:
    CSizingTracker tracker;
    BOOL allowInvert = FALSE;
    std::vector<BOOL> results;

protected:
    void OnLButtonDown(UINT, POINT point) override { results.push_back(tracker.Track(this, point, allowInvert)); }
    void OnPaint() override
    {
        CPaintDC dc(this);
        RECT client;
        GetClientRect(&client);
        dc.FillSolidRect(client, RGB(255, 255, 255));
    }
};

struct TrackFixture : ::testing::Test
{
    CTrackingWindow window;
    void SetUp() override
    {
        ASSERT_TRUE(window.Create("tracker", WS_VISIBLE, RECT{0, 0, 240, 200}, nullptr));
        window.tracker = Tracker(RECT{40, 40, 140, 120}, CSizingTracker::resizeInside);
        // Painted before the mouse comes, as a window on the screen is.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.Widget()));
        window.UpdateWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window.GetUpdateRect(nullptr); }));
    }
    void TearDown() override { window.DestroyWindow(); }
    QWindow* Desktop() const { return window.Widget()->windowHandle(); }
    // What the window's pixels hold now (without painting it again).
    unsigned ShownPixel(int x, int y)
    {
        std::uint32_t pixel = 0;
        EXPECT_TRUE(ReadWindowPixels(window.GetSafeHwnd(), RECT{x, y, x + 1, y + 1}, &pixel, 4));
        return pixel & 0xFFFFFF;
    }

    // Presses at `from`, and from inside the tracking loop runs `during` (mouse moves and the rest).
    void Drag(QPoint from, std::function<void()> during)
    {
        QTimer::singleShot(0, [during] { during(); });
        QTest::mousePress(Desktop(), Qt::LeftButton, {}, from);
    }
    void MoveTo(QPoint at) { QTest::mouseMove(Desktop(), at); }
    void ReleaseAt(QPoint at) { QTest::mouseRelease(Desktop(), Qt::LeftButton, {}, at); }
};

} // namespace

// Where the handles stand and which part a point hits, with handles inside, outside and with a
// border; between the handles outside the rectangle a hatched border counts as the middle.
TEST(SizingTrackerHits, HandlesAndParts)
{
    struct Case
    {
        const char* name;
        unsigned style;
        POINT point;
        int hit;
    };
    const unsigned inside = CSizingTracker::resizeInside, outside = CSizingTracker::resizeOutside;
    const Case cases[] = {
        {"top-left", inside, {12, 12}, 0},        {"top-right", inside, {108, 12}, 1},
        {"bottom-right", inside, {108, 88}, 2},   {"bottom-left", inside, {12, 88}, 3},
        {"top", inside, {58, 12}, 4},             {"right", inside, {108, 48}, 5},
        {"bottom", inside, {58, 88}, 6},          {"left", inside, {12, 48}, 7},
        {"middle", inside, {60, 50}, 8},          {"outside", inside, {5, 5}, -1},
        {"right edge excluded", inside, {110, 50}, -1},
        {"outside handle", outside, {5, 5}, 0},   {"outside right", outside, {114, 48}, 5},
        {"outside, between handles", outside, {30, 6}, -1},
        {"hatched, between handles", outside | CSizingTracker::hatchedBorder, {30, 6}, 8},
        {"no handles", CSizingTracker::solidLine, {12, 12}, 8},
        {"line border", CSizingTracker::solidLine, {9, 9}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CSizingTracker t = Tracker(RECT{10, 10, 110, 90}, c.style);
        EXPECT_EQ(t.HitTest(c.point), c.hit);
    }
    const CSizingTracker t = Tracker(RECT{10, 10, 110, 90}, inside);
    const RECT expected[8] = {{10, 10, 17, 17}, {103, 10, 110, 17}, {103, 83, 110, 90}, {10, 83, 17, 90},
                              {56, 10, 63, 17}, {103, 46, 110, 53}, {56, 83, 63, 90},  {10, 46, 17, 53}};
    for (int h = 0; h < 8; ++h) {
        RECT r;
        t.GetHandleRect(h, &r);
        EXPECT_TRUE(Same(r, expected[h])) << h << ": " << Text(r);
    }
    RECT trueRect;
    Tracker(RECT{10, 10, 110, 90}, outside | CSizingTracker::dottedLine).GetTrueRect(&trueRect);
    EXPECT_EQ(Text(trueRect), "3,3,117,97");
}

// The handle size follows the rectangle when it is small, and side handles appear only when they
// fit between the corners.
TEST(SizingTrackerHits, HandleSizeAndMask)
{
    EXPECT_EQ(Tracker(RECT{0, 0, 25, 25}, CSizingTracker::resizeInside).GetHandleMask(), 0x0Fu);
    EXPECT_EQ(Tracker(RECT{0, 0, 26, 26}, CSizingTracker::resizeInside).GetHandleMask(), 0xFFu);
    EXPECT_EQ(Tracker(RECT{0, 0, 26, 25}, CSizingTracker::resizeInside).GetHandleMask(), 0x5Fu);
    EXPECT_EQ(Tracker(RECT{0, 0, 40, 12}, CSizingTracker::resizeInside).GetHandleSize(), 6);
    EXPECT_EQ(Tracker(RECT{0, 0, 40, 12}, CSizingTracker::resizeOutside).GetHandleSize(), 7);
    EXPECT_EQ(Tracker(RECT{0, 0, 40, 40}, CSizingTracker::resizeInside, 10).GetHandleSize(), 10);
    EXPECT_GE(CSizingTracker::DefaultHandleSize(), 7);
}

// An inverted rectangle's handles stand where they show: its visual top-left corner is handle 1,
// which is handle 0 once normalized, with the matching cursor.
TEST(SizingTrackerHits, InvertedRectangle)
{
    CWnd window;
    ASSERT_TRUE(window.Create("inverted", WS_VISIBLE, RECT{0, 0, 200, 150}, nullptr));
    const CSizingTracker t = Tracker(RECT{110, 10, 10, 90}, CSizingTracker::resizeInside);
    EXPECT_EQ(t.HitTestHandles(POINT{12, 12}), 1);
    EXPECT_EQ(t.NormalizeHit(1), 0);
    const CSizingTracker both = Tracker(RECT{110, 90, 10, 10}, CSizingTracker::resizeInside);
    EXPECT_EQ(both.HitTestHandles(POINT{12, 12}), 2);
    EXPECT_EQ(both.NormalizeHit(2), 0);
    EXPECT_EQ(both.NormalizeHit(4), 6);

    POINT at{12, 12};
    window.ClientToScreen(&at);
    QCursor::setPos(at.x, at.y);
    EXPECT_TRUE(t.SetCursor(&window, HTCLIENT));
    EXPECT_EQ(SetCursor(nullptr), LoadCursor(IDC_SIZENWSE));
    EXPECT_FALSE(t.SetCursor(&window, 2));
    window.DestroyWindow();
}

// What Draw puts on the pixels: black handles, a black border one pixel outside, and the hatch of
// diagonal lines (0x11, 0x22, 0x44, 0x88 by row, anchored at the origin) inside and around.
TEST(SizingTrackerDraw, PixelsOfEachPart)
{
    CMemoryDC dc(80, 80);
    dc.FillSolidRect(RECT{0, 0, 80, 80}, RGB(200, 200, 200));
    const CSizingTracker t = Tracker(RECT{20, 20, 60, 60}, CSizingTracker::resizeInside | CSizingTracker::solidLine |
                                                               CSizingTracker::hatchInside | CSizingTracker::hatchedBorder);
    t.Draw(&dc);
    auto hatchSet = [](int x, int y) {
        static const unsigned char rows[8] = {0x11, 0x22, 0x44, 0x88, 0x11, 0x22, 0x44, 0x88};
        return (rows[y & 7] & (0x80u >> (x & 7))) != 0;
    };
    EXPECT_EQ(dc.GetPixel(20, 20), RGB(0, 0, 0)) << "the top-left handle";
    EXPECT_EQ(dc.GetPixel(19, 40), RGB(0, 0, 0)) << "the border";
    for (int x = 30; x < 40; ++x) {
        // Inside: black where the pattern is set, the picture elsewhere.
        EXPECT_EQ(dc.GetPixel(x, 40), hatchSet(x, 40) ? RGB(0, 0, 0) : RGB(200, 200, 200)) << x;
        // The border band: black where set, white elsewhere.
        EXPECT_EQ(dc.GetPixel(x, 15), hatchSet(x, 15) ? RGB(0, 0, 0) : RGB(255, 255, 255)) << x;
    }
    EXPECT_EQ(dc.GetPixel(5, 5), RGB(200, 200, 200)) << "outside the true rectangle";
}

// Dragging the bottom-right handle: the outline follows the mouse (drawn inverted, gone after the
// release), and the rectangle takes the new corner.
TEST_F(TrackFixture, DragACorner)
{
    const unsigned before = ShownPixel(150, 80);
    unsigned during = before;
    Drag(QPoint(137, 117), [&] {
        MoveTo(QPoint(167, 137));
        during = ShownPixel(169, 80); // the new right edge of the outline
        ReleaseAt(QPoint(167, 137));
    });
    ASSERT_EQ(window.results, std::vector<BOOL>{TRUE});
    EXPECT_EQ(Text(window.tracker.m_rect), "40,40,170,140");
    EXPECT_NE(during, before) << "the outline was drawn while dragging";
    EXPECT_EQ(ShownPixel(169, 80), before) << "and is gone afterwards";
}

// Past the opposite corner the rectangle stops at its minimum size, or turns over when inverting
// is allowed.
TEST_F(TrackFixture, MinimumSizeAndInversion)
{
    Drag(QPoint(137, 117), [&] {
        MoveTo(QPoint(10, 10));
        ReleaseAt(QPoint(10, 10));
    });
    EXPECT_EQ(Text(window.tracker.m_rect), "40,40,54,54");

    window.tracker.m_rect = RECT{40, 40, 140, 120};
    window.allowInvert = TRUE;
    Drag(QPoint(137, 117), [&] {
        MoveTo(QPoint(10, 10));
        ReleaseAt(QPoint(10, 10));
    });
    EXPECT_EQ(Text(window.tracker.m_rect), "40,40,13,13");
    // Turned over only a little: the minimum size holds on the other side.
    window.tracker.m_rect = RECT{40, 40, 140, 120};
    Drag(QPoint(137, 117), [&] {
        MoveTo(QPoint(32, 32));
        ReleaseAt(QPoint(32, 32));
    });
    EXPECT_EQ(Text(window.tracker.m_rect), "40,40,26,26");
}

// The middle moves the whole rectangle at its size; a side handle moves one edge only.
TEST_F(TrackFixture, MoveAndSideHandles)
{
    Drag(QPoint(90, 80), [&] {
        MoveTo(QPoint(100, 70));
        ReleaseAt(QPoint(100, 70));
    });
    EXPECT_EQ(Text(window.tracker.m_rect), "50,30,150,110");
    Drag(QPoint(99, 33), [&] { // the top handle
        MoveTo(QPoint(80, 13));
        ReleaseAt(QPoint(80, 13));
    });
    EXPECT_EQ(Text(window.tracker.m_rect), "50,10,150,110");
}

// Escape or the right button during the drag restores the rectangle and answers FALSE; so does a
// release where it began. Another window's capture stops the tracking at once.
TEST_F(TrackFixture, CancelAndRefusal)
{
    Drag(QPoint(137, 117), [&] {
        MoveTo(QPoint(180, 160));
        QTest::keyClick(Desktop(), Qt::Key_Escape);
    });
    Drag(QPoint(137, 117), [&] {
        MoveTo(QPoint(180, 160));
        QTest::mousePress(Desktop(), Qt::RightButton, Qt::KeyboardModifiers(), QPoint(180, 160));
    });
    Drag(QPoint(137, 117), [&] { ReleaseAt(QPoint(137, 117)); });
    EXPECT_EQ(window.results, (std::vector<BOOL>{FALSE, FALSE, FALSE}));
    EXPECT_EQ(Text(window.tracker.m_rect), "40,40,140,120");
    QTest::mouseRelease(Desktop(), Qt::RightButton, Qt::KeyboardModifiers(), QPoint(180, 160));

    CWnd other;
    ASSERT_TRUE(other.Create("other", WS_VISIBLE, RECT{300, 0, 340, 40}, nullptr));
    other.SetCapture();
    EXPECT_FALSE(window.tracker.Track(&window, POINT{137, 117}));
    ReleaseCapture();
    EXPECT_FALSE(window.tracker.Track(&window, POINT{5, 5})) << "a point that hits nothing";
    other.DestroyWindow();
}

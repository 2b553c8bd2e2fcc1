#include "Main/browser/edit/CanvasGeometry.h"
#include "Main/browser/edit/ViewCentreCache.h"

#include <gtest/gtest.h>

namespace {

int W(const RECT& r) { return r.right - r.left; }
int H(const RECT& r) { return r.bottom - r.top; }

} // namespace

// Client 820 x 645 gives a picture area of 800 x 600.
TEST(CanvasGeometry, FittingNeverEnlargesAndCentresInTheArea)
{
    struct SCase { int w, h, fitW, fitH; };
    const SCase cases[] = {{400, 300, 400, 300}, {1600, 1200, 800, 600}, {3000, 1000, 800, 267}, {600, 2400, 150, 600},
                           {800, 600, 800, 600}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h);
        const RECT r = CanvasFitView(c.w, c.h, 820, 645);
        EXPECT_EQ(W(r), c.fitW);
        EXPECT_EQ(H(r), c.fitH);
        EXPECT_EQ(r.left - 8, (800 - c.fitW) / 2);
        EXPECT_EQ(r.top - 12, (600 - c.fitH) / 2);
    }
}

TEST(CanvasGeometry, ZoomFromTheFittedPictureSkipsStepsOfTheFittedSize)
{
    // 1600 x 1200 fits as 800 x 600, which is step 3 (50%): zooming in goes to 62.5%, out to 37.5%.
    EXPECT_EQ(CanvasZoomCompare(1600, 1200, 820, 645, 3), 0);
    EXPECT_EQ(CanvasZoomStepFromFit(1600, 1200, 820, 645, true), 4);
    EXPECT_EQ(CanvasZoomStepFromFit(1600, 1200, 820, 645, false), 2);
    // A small picture is shown at its own size (step 6): in goes to 150%, out to 75%.
    EXPECT_EQ(CanvasZoomStepFromFit(400, 300, 820, 645, true), 7);
    EXPECT_EQ(CanvasZoomStepFromFit(400, 300, 820, 645, false), 5);
    // A huge picture: even 12.5% is larger than the fit; zooming out has nowhere below 0.
    EXPECT_EQ(CanvasZoomStepFromFit(20000, 15000, 820, 645, false), 0);
    EXPECT_EQ(CanvasZoomCompare(20000, 15000, 820, 645, 0), 1);
    // A tiny one: 200% is still smaller than nothing to fit, so zoom in lands on the last step.
    EXPECT_EQ(CanvasZoomCompare(40, 30, 820, 645, 8), 1);
    EXPECT_EQ(CanvasZoomCompare(4000, 3000, 820, 645, 0), -1) << "500 x 375 is smaller than 800 x 600";
}

TEST(CanvasGeometry, ZoomedViewCentresSmallPicturesAndPanningStopsAtTheEdges)
{
    const RECT small = CanvasZoomView(400, 300, 820, 645);
    EXPECT_EQ(small.left, 208);
    EXPECT_EQ(small.top, 162);
    EXPECT_EQ(W(small), 400);
    const RECT big = CanvasZoomView(2000, 1500, 820, 645);
    EXPECT_EQ(big.left, 8);
    EXPECT_EQ(big.right, 808);
    EXPECT_EQ(big.top, 12);
    EXPECT_EQ(big.bottom, 616);
    // Centred, then pushed past each edge: the visible part stays inside the picture.
    RECT s = CanvasSourceAt(0.5, 0.5, 2000, 1500, big);
    EXPECT_EQ(s.left, 600);
    EXPECT_EQ(W(s), 800);
    s = CanvasSourceAt(0.0, 0.0, 2000, 1500, big);
    EXPECT_EQ(s.left, 0);
    EXPECT_EQ(s.top, 0);
    s = CanvasSourceAt(1.0, 1.0, 2000, 1500, big);
    EXPECT_EQ(s.right, 2000);
    EXPECT_EQ(s.bottom, 1500);
    const RECT dragged = CanvasClampSource(RECT{-300, 1200, 500, 1804}, 2000, 1500);
    EXPECT_EQ(dragged.left, 0);
    EXPECT_EQ(dragged.bottom, 1500);
    EXPECT_EQ(W(dragged), 800);
    double cx = 0, cy = 0;
    CanvasCentreOf(CanvasSourceAt(0.25, 0.75, 2000, 1500, big), 2000, 1500, &cx, &cy);
    EXPECT_NEAR(cx, 0.25, 0.001);
    EXPECT_NEAR(cy, 0.75, 0.001);
    EXPECT_TRUE(CanvasCanPan(1600, 1200, 820, 645, false, 6));
    EXPECT_FALSE(CanvasCanPan(1600, 1200, 820, 645, false, 3)) << "50% is exactly the area";
    EXPECT_FALSE(CanvasCanPan(1600, 1200, 820, 645, true, 8)) << "never in fit mode";
}

TEST(ViewCentreCache, KeepsTwentyAndDropsTheLeastRecentlyUsed)
{
    CViewCentreCache cache;
    for (int id = 1; id <= 20; ++id)
        cache.Put(id, id / 100.0, 0.5);
    cache.Put(1, 0.9, 0.1); // revisited: now the most recent
    cache.Put(21, 0.3, 0.3);
    double x = -1, y = -1;
    EXPECT_EQ(cache.Count(), 20);
    EXPECT_EQ(cache.Get(2, &x, &y), 0) << "the least recently used goes";
    EXPECT_EQ(x, -1) << "outputs untouched";
    ASSERT_EQ(cache.Get(1, &x, &y), 1);
    EXPECT_DOUBLE_EQ(x, 0.9);
    EXPECT_DOUBLE_EQ(y, 0.1);
    EXPECT_EQ(cache.Get(21, &x, &y), 1);
}

/*
 * Checks the arithmetic and path helpers of picture editing by calling them with plain values and
 * comparing what they return. No fixture or shared state is involved, so the tests can run in any
 * order. The paths are plain strings, with no picture file opened. The geometry tests use small
 * numbers that can be worked by hand, with a tolerance where truncation to whole pixels may shift
 * a result.
 */
#include "Main/browser/edit/PictureFixes.h"

#include <gtest/gtest.h>

TEST(PictureFixes, FixedPathLooksAtTheFileNameOnly)
{
    struct SCase { const char* path; const char* fixed; };
    const SCase cases[] = {
        {"/p/trip/IMG_1.jpg", "/p/trip/IMG_1_fixed.jpg"},
        {"/p/trip/IMG_1_fixed.jpg", "/p/trip/IMG_1_fixed.jpg"},      // no second suffix
        {"/p/trip_fixed/IMG_1.JPG", "/p/trip_fixed/IMG_1_fixed.jpg"}, // a folder's "_fixed" does not count
        {"/p/scan_fixed.png", "/p/scan_fixed.jpg"},                  // a PNG gets the JPEG extension
        {"/p/v1.2/noext", "/p/v1.2/noext_fixed.jpg"},                // a dot in a folder is no extension
        {"", ""},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(FixedPicturePath(c.path), c.fixed) << c.path;
    // The extension is matched without regard to case and is taken from the last path component,
    // so a folder named a.jpg does not count.
    EXPECT_TRUE(IsJpegPath("/a/b.JPeG"));
    EXPECT_FALSE(IsJpegPath("/a.jpg/b"));
    EXPECT_FALSE(IsJpegPath("/a/b.png"));
}

TEST(PictureFixes, PathLabelKeepsTheFileNameWhole)
{
    const std::string path = "/home/someone/Pictures/2024 Summer holiday by the sea/IMG_1234_fixed.jpg";
    EXPECT_EQ(ShortenPathLabel(path, 200), path);
    // The width is no upper limit on the result: 16 leading characters, three dots, a slash and
    // the 18 of the file name make 38 for a width of 30.
    const std::string shortened = ShortenPathLabel(path, 30); // 38 characters
    EXPECT_EQ(shortened.size(), 38u);
    EXPECT_EQ(shortened, "/home/someone/Pi.../IMG_1234_fixed.jpg");
    EXPECT_EQ(ShortenPathLabel("/a/averyveryverylongfilename.jpg", 4), "For .../aver");
    EXPECT_EQ(ShortenPathLabel("/a/averyveryverylongfilename.jpg", -5), "For .../") << "a label of no width";
}

TEST(PictureFixes, AspectLockTruncatesClampsAndNeverDividesByZero)
{
    // The typed side comes first, then the picture's same side and its other side: 800 * 1200 /
    // 1600 = 600.
    EXPECT_EQ(LockedOtherSide(800, 1600, 1200), 600);
    EXPECT_EQ(LockedOtherSide(1000, 1200, 1600), 1333);
    EXPECT_EQ(LockedOtherSide(1, 1600, 1200), 1) << "0.75 truncates to 0, kept at 1";
    // 9999 * 1200 / 10 is far above the upper limit of 10000.
    EXPECT_EQ(LockedOtherSide(9999, 10, 1200), 10000);
    EXPECT_EQ(LockedOtherSide(500, 0, 1200), 1200) << "a picture of no width leaves the other side";
}

TEST(PictureFixes, ResizeSkipsOnlyTheSameSize)
{
    EXPECT_TRUE(ResizeChangesPicture(1024, 600, 1024, 768)) << "one side unchanged still scales";
    EXPECT_TRUE(ResizeChangesPicture(640, 480, 800, 600));
    EXPECT_FALSE(ResizeChangesPicture(800, 600, 800, 600));
    // A side of 0 is no usable size, so it counts as no change although it differs from 800.
    EXPECT_FALSE(ResizeChangesPicture(0, 600, 800, 600));
}

TEST(PictureFixes, CropRectangleScalesEachDirectionAndStaysInsideThePicture)
{
    // Shown at 400 x 200 at (10, 20); the working picture is 1600 x 1000 (x 4 across, x 5 down).
    const RECT r = ScaleRectToPicture(RECT{110, 40, 210, 140}, POINT{10, 20}, 400, 200, 1600, 1000);
    // The shown origin is taken off before scaling: (110 - 10) * 4 = 400 for left, (40 - 20) * 5 =
    // 100 for top.
    EXPECT_EQ(r.left, 400);
    EXPECT_EQ(r.right, 800);
    EXPECT_EQ(r.top, 100);
    EXPECT_EQ(r.bottom, 600);
    // Unclipped, right would be (500 - 10) * 4 = 1960 and bottom (300 - 20) * 5 = 1400.
    const RECT past = ScaleRectToPicture(RECT{300, 100, 500, 300}, POINT{10, 20}, 400, 200, 1600, 1000);
    EXPECT_EQ(past.right, 1600);
    EXPECT_EQ(past.bottom, 1000);
    EXPECT_TRUE(IsEmptyRect(ScaleRectToPicture(RECT{500, 300, 600, 400}, POINT{10, 20}, 400, 200, 1600, 1000)));
    EXPECT_TRUE(IsEmptyRect(ScaleRectToPicture(RECT{0, 0, 10, 10}, POINT{0, 0}, 0, 200, 1600, 1000)));
}

TEST(PictureFixes, RatioRectanglesKeepAreaAndCentreOrSpanFromTheAnchor)
{
    const RECT area{0, 0, 800, 600};
    const RECT fitted = FitRectToRatio(RECT{200, 150, 600, 450}, area, 4, 3); // 400 x 300 already 4:3
    EXPECT_EQ(fitted.right - fitted.left, 400);
    EXPECT_EQ(fitted.bottom - fitted.top, 300);
    // 400 x 300 is 120000 pixels, which at 3:4 is 300 x 400 about the same centre.
    const RECT tall = FitRectToRatio(RECT{200, 150, 600, 450}, area, 3, 4);
    EXPECT_NEAR((tall.right - tall.left) * (tall.bottom - tall.top), 120000, 1500) << "same area";
    EXPECT_NEAR((tall.left + tall.right) / 2, 400, 1);
    // Keeping the area of 480000 at 1:5 would need a height of about 1549, so the height stops at
    // 600 and the width follows as 600 / 5 = 120.
    const RECT squeezed = FitRectToRatio(RECT{0, 0, 800, 600}, area, 1, 5);
    EXPECT_EQ(squeezed.bottom - squeezed.top, 600) << "limited by the area's height";
    EXPECT_EQ(squeezed.right - squeezed.left, 120);
    const RECT spanned = SpanRatioRect(POINT{400, 300}, POINT{100, 280}, area, 4, 3);
    EXPECT_EQ(spanned.right, 400) << "against the anchor, on the pointer's side";
    EXPECT_EQ(spanned.bottom, 300);
    EXPECT_NEAR((spanned.right - spanned.left) * 3, (spanned.bottom - spanned.top) * 4, 3) << "4:3, truncated";
    // A ratio of 0:0 means no lock, so the two points span the rectangle freely.
    const RECT free = SpanRatioRect(POINT{10, 10}, POINT{900, 50}, area, 0, 0);
    EXPECT_EQ(free.right, 800) << "clipped to the area";
}

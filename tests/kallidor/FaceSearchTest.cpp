#include "Components/Kallidor/FaceSearch.h"
#include "Components/Kallidor/IntegralImage.h"
#include "Components/Kallidor/LevelFile.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace
{
// A 4:4:4 picture in one block, as the program passes it.
struct STestPicture
{
    int width, height, bpp;
    std::vector<uint8_t> block;

    STestPicture(int w, int h, int bits, uint8_t y, uint8_t u, uint8_t v) : width(w), height(h), bpp(bits)
    {
        const size_t plane = static_cast<size_t>(w) * h;
        block.assign(3 * plane, y);
        std::fill(block.begin() + static_cast<ptrdiff_t>(plane), block.begin() + static_cast<ptrdiff_t>(2 * plane), u);
        std::fill(block.begin() + static_cast<ptrdiff_t>(2 * plane), block.end(), v);
    }
    SFacePicture Planes() const
    {
        const size_t plane = static_cast<size_t>(width) * height;
        return SFacePicture{width, height, bpp, block.data(), block.data() + plane, block.data() + 2 * plane,
                            width, width, width};
    }
};

CFaceSettings ScanSettings(int largestIndexPlusOne)
{
    CFaceSettings s;
    s.trainScaleID = 0;
    s.trainScaleNumb = largestIndexPlusOne;
    s.stepXLow = s.stepYLow = 15;   // step 1 everywhere
    s.stepXHigh = s.stepYHigh = 15;
    return s;
}

// A search whose cascade has no levels: every window that passes the colour test is a face.
CFaceSearch ZeroLevelSearch(const CFaceSettings& settings, int width, int height)
{
    CFaceSearch search(settings);
    search.UseDetector(std::make_unique<CFaceDetector>(), width, height);
    return search;
}

bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class CLevelFolder
{
public:
    CLevelFolder()
        : m_path(std::filesystem::temp_directory_path() / ("kallidor-test-" + std::to_string(::getpid())))
    {
        std::filesystem::create_directories(m_path / "Level");
    }
    ~CLevelFolder() { std::filesystem::remove_all(m_path); }

    void WriteLevel(const std::string& item, const std::vector<SFaceFeature>& features)
    {
        const auto bytes = EncodeLevelFile(features);
        std::ofstream out(m_path / "Level" / ("Level" + item + ".cfg"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    void WriteSettings(const std::string& text)
    {
        std::ofstream(m_path / "Kallidor.cfg") << text;
    }
    std::string Path() const { return m_path.string(); }

private:
    std::filesystem::path m_path;
};

// A feature that always passes: its value is never below INT32_MIN.
SFaceFeature AlwaysPass()
{
    SFaceFeature f;
    f.type = eFeatureTwoBoxes;
    f.x = {-1, 5, 11, -1, 5, 11};
    f.y = {-1, -1, -1, 23, 23, 23};
    f.polarity = 1;
    f.passWeight = 1;
    f.failWeight = 1;
    f.thresholds.fill(INT32_MIN);
    return f;
}
} // namespace

TEST(FaceSearch, ScanRangesSizesAndEdges)
{
    // Property: the window sizes scanned are the settings' indices from the largest down to 0; a
    // 24 x 24 picture holds one window, a 23-pixel side none, and a window ending on the right edge
    // is scanned.
    struct Case { const char* name; int width, height, scaleId, scaleNumb; std::vector<RECT> expected; } cases[] = {
        {"24 x 24, index 0", 24, 24, 0, 1, {{0, 0, 24, 24}}},
        {"23 wide", 23, 40, 0, 1, {}},
        {"23 high", 40, 23, 0, 1, {}},
        {"no sizes with both settings 0", 100, 100, 0, 0, {}},
        {"index 5 and 0 sizes: 4 down to 0", 50, 42, 5, 0, {{0, 0, 42, 42}}},
        {"right edge", 48, 24, 0, 1, {{0, 0, 24, 24}, {18, 0, 42, 24}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CFaceSettings settings = ScanSettings(0);
        settings.trainScaleID = c.scaleId;
        settings.trainScaleNumb = c.scaleNumb;
        CFaceSearch search = ZeroLevelSearch(settings, c.width, c.height);
        const STestPicture picture(c.width, c.height, 8, 100, 128, 128);
        std::vector<RECT> rects(10, RECT{-7, -7, -7, -7});
        const int n = search.Search(picture.Planes(), rects.data(), 10);
        ASSERT_EQ(n, static_cast<int>(c.expected.size()));
        for (int i = 0; i < n; ++i)
            EXPECT_TRUE(SameRect(rects[static_cast<size_t>(i)], c.expected[static_cast<size_t>(i)])) << i;
        EXPECT_EQ(rects[static_cast<size_t>(n)].left, -7);
    }
}

TEST(FaceSearch, FoundCoresHideOverlappingWindowsButNotTheMargin)
{
    // Property: after a face at 28 (core x 7..21, y 3..21), windows overlapping the core are skipped
    // at every size by jumping to the core's right edge; a window touching only the margin is a face
    // again. Steps are 1; max is honoured.
    CFaceSearch search = ZeroLevelSearch(ScanSettings(2), 60, 30);
    const STestPicture picture(60, 30, 8, 100, 128, 128);
    std::vector<RECT> rects(5);
    ASSERT_EQ(search.Search(picture.Planes(), rects.data(), 5), 2);
    EXPECT_TRUE(SameRect(rects[0], RECT{0, 0, 28, 28}));
    EXPECT_TRUE(SameRect(rects[1], RECT{21, 0, 49, 28}));   // starts on the first core's right edge
    EXPECT_EQ(search.Search(picture.Planes(), rects.data(), 1), 1);
    EXPECT_EQ(search.Search(picture.Planes(), rects.data(), 0), 0);
}

TEST(FaceSearch, WindowsStepByTheirSizeIndex)
{
    // Property: a window size below stepLow steps 1 pixel, from stepHigh on 3, between them 2, across
    // and down. Across: the window after a found face starts one step past the core's right edge.
    // Down: skin fills only the bottom half of the window at row `offset`, so only a step that lands
    // on that row finds it.
    struct Case { int index, low, high, step; } cases[] = {
        {0, 1, 15, 1}, {0, 0, 15, 2}, {0, 0, 1, 2}, {0, 0, 0, 3},
        {1, 2, 15, 1}, {1, 1, 15, 2}, {1, 0, 2, 2}, {1, 0, 1, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "index " << c.index << ", low " << c.low << ", high " << c.high);
        CFaceSettings settings = ScanSettings(c.index + 1);
        settings.stepXLow = settings.stepYLow = c.low;
        settings.stepXHigh = settings.stepYHigh = c.high;
        const int s = kWindowSizes[static_cast<size_t>(c.index)];
        const int coreRight = 3 * (s >> 2);
        const int width = s + coreRight + 2;
        CFaceSearch across = ZeroLevelSearch(settings, width, s);
        const STestPicture grey(width, s, 8, 100, 128, 128);
        RECT rects[2];
        ASSERT_EQ(across.Search(grey.Planes(), rects, 2), 2);
        EXPECT_TRUE(SameRect(rects[0], RECT{0, 0, s, s}));
        EXPECT_TRUE(SameRect(rects[1], RECT{coreRight - 1 + c.step, 0, coreRight - 1 + c.step + s, s}));

        if (c.index != 0)
            continue;   // smaller sizes would find the skin too
        for (int offset : {1, 2})
        {
            const int height = s + offset;
            STestPicture picture(s, height, 24, 80, 200, 100);
            const size_t plane = static_cast<size_t>(s) * height;
            for (int y = offset + s / 2; y < height; ++y)
                for (int x = 0; x < s; ++x)
                {
                    picture.block[plane + static_cast<size_t>(y) * s + x] = 115;
                    picture.block[2 * plane + static_cast<size_t>(y) * s + x] = 150;
                }
            CFaceSearch down = ZeroLevelSearch(settings, s, height);
            const bool lands = offset % c.step == 0;
            ASSERT_EQ(down.Search(picture.Planes(), rects, 2), lands ? 1 : 0) << "offset " << offset;
            if (lands)
            {
                EXPECT_TRUE(SameRect(rects[0], RECT{0, offset, s, offset + s}));
            }
        }
    }
}

TEST(FaceSearch, ColourTestNeedsHalfTheWindowInSkin)
{
    // Property: a colour picture without skin yields nothing; one whose left columns are skin yields
    // a face exactly when half the window's pixels pass; a grey picture skips the test.
    CFaceSettings settings = ScanSettings(1);
    const int w = 48, h = 24;
    STestPicture blue(w, h, 24, 80, 200, 100);
    CFaceSearch search = ZeroLevelSearch(settings, w, h);
    RECT rects[30];
    EXPECT_EQ(search.Search(blue.Planes(), rects, 30), 0);

    const size_t plane = static_cast<size_t>(w) * h;
    const auto withSkinColumns = [&](int columns) {
        STestPicture picture = blue;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < columns; ++x)
            {
                picture.block[plane + static_cast<size_t>(y) * w + x] = 115;
                picture.block[2 * plane + static_cast<size_t>(y) * w + x] = 150;
            }
        return picture;
    };
    // 12 x 24 = 288 = half of 24 x 24 pixels in the window at x = 0 only; 11 columns are too few.
    ASSERT_EQ(search.Search(withSkinColumns(12).Planes(), rects, 30), 1);
    EXPECT_TRUE(SameRect(rects[0], RECT{0, 0, 24, 24}));
    EXPECT_EQ(search.Search(withSkinColumns(11).Planes(), rects, 30), 0);

    STestPicture grey = blue;
    grey.bpp = 8;
    EXPECT_EQ(search.Search(grey.Planes(), rects, 30), 2);
}

TEST(FaceSearch, ATonedPictureIsSearchedAsAGreyOne)
{
    // Property: a picture whose colour follows its brightness alone (a blue-grey or sepia cast over a
    // grey picture) skips the skin test as a grey one does, and yields the grey picture's windows;
    // one sample in fifty of another colour at the same brightness, or one vivid colour, keeps the
    // test, which blue-grey and blue fail. (Sepia would pass it: it is the colour of skin.)
    CFaceSettings settings = ScanSettings(1);
    const int w = 48, h = 24;
    CFaceSearch search = ZeroLevelSearch(settings, w, h);
    const size_t plane = static_cast<size_t>(w) * h;
    // Brightness rises to the right; the cast's chroma moves with it, as a print's tone does.
    const auto toned = [&](int uPerStep, int vPerStep, int strays) {
        STestPicture picture(w, h, 24, 0, 128, 128);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const size_t at = static_cast<size_t>(y) * w + x;
                const int step = x * 5 / w;
                picture.block[at] = static_cast<uint8_t>(40 + 40 * step);
                picture.block[plane + at] = static_cast<uint8_t>(128 + uPerStep * step);
                picture.block[2 * plane + at] = static_cast<uint8_t>(128 + vPerStep * step);
            }
        // Strays on every other row and column, where the search samples the chroma.
        for (int k = 0; k < strays; ++k)
        {
            const size_t at = static_cast<size_t>(2 * (k / (w / 2)) * w + 2 * (k % (w / 2)));
            picture.block[plane + at] = static_cast<uint8_t>(picture.block[plane + at] + 30);
        }
        return picture;
    };
    const struct
    {
        const char* name;
        int u, v, strays;
        int faces;
    } cases[] = {
        {"blue-grey cast", 3, -2, 0, 2},
        {"sepia", -7, 6, 0, 2},
        {"blue-grey, 1 sample in 100 off", 3, -2, 2, 2},
        {"blue-grey, 1 sample in 50 off", 3, -2, 6, 0},
        {"vivid blue gradient", 15, -3, 0, 0},
    };
    RECT rects[30];
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(search.Search(toned(c.u, c.v, c.strays).Planes(), rects, 30), c.faces);
    }
}

TEST(FaceSearch, LumaLevelsMeasureEachWindowByItsOwnContrast)
{
    // Property: a luma feature's value is measured against the window's standard deviation, brought
    // to a typical face's (40), so the same pattern is found at any contrast, a pattern drowned in
    // stronger texture is not, and windows flatter than the floor (20) are not raised beyond it. One
    // level of one feature, the right half of the 24-pixel window minus the left half, passing at
    // 20000 or more: a step of d gives 288 d, the deviation is d / 2, so every clean step gives
    // 288 x 80 = 23040 as long as the deviation is not under the floor.
    SFaceFeature step;
    step.type = eFeatureTwoBoxes;
    step.x = {-1, 11, 23, -1, 11, 23};
    step.y = {-1, -1, -1, 23, 23, 23};
    step.polarity = 1;
    step.passWeight = 1;
    step.failWeight = 1;
    step.thresholds.fill(20000);
    struct Case { const char* name; int left, right, rowRipple, faces; } cases[] = {
        {"a step of 90", 60, 150, 0, 1},
        {"a step of 45, half the light: 12960 unscaled", 30, 75, 0, 1},
        {"a step of 40, at the floor", 100, 140, 0, 1},
        {"full range", 0, 255, 0, 1},
        {"reversed", 150, 60, 0, 0},
        {"a step of 34, under the floor: 288 x 34 x 2", 100, 134, 0, 0},
        {"a step of 80 under rows of +-55: 23040 unscaled, 13553 scaled", 60, 140, 55, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto detector = std::make_unique<CFaceDetector>();
        detector->AddLevel(std::make_unique<CFaceLevel>(std::vector<SFaceFeature>{step}, 0), 24);
        CFaceSearch search(ScanSettings(1));
        search.UseDetector(std::move(detector), 24, 24);
        STestPicture picture(24, 24, 8, 0, 128, 128);
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x)
                picture.block[static_cast<size_t>(y) * 24 + x] =
                    static_cast<uint8_t>((x < 12 ? c.left : c.right) + (y % 2 ? -c.rowRipple : c.rowRipple));
        RECT rects[2];
        EXPECT_EQ(search.Search(picture.Planes(), rects, 2), c.faces);
    }
}

TEST(FaceSearch, EngineLifecycleFollowsWidthAndHeight)
{
    // Property: the cascade is loaded once; a new width rescales it, a width met lately costs
    // nothing (alternating sizes), another height only resizes the integral images; End frees it,
    // twice is harmless, and the next search loads it again.
    CLevelFolder folder;
    folder.WriteLevel("00Y", {AlwaysPass()});
    folder.WriteSettings("[MAIN]\nYUVOrderString=00Y\nCurrentTHLevel=1\nTrainScaleID=0\nTrainScaleNumb=1\n");
    CFaceSettings settings;
    settings.Load(folder.Path());
    CFaceSearch search(settings);
    RECT rects[4];
    const STestPicture a(30, 30, 8, 90, 128, 128), b(30, 40, 8, 90, 128, 128), c(32, 30, 8, 90, 128, 128);

    EXPECT_EQ(search.Search(a.Planes(), rects, 4), 1);
    EXPECT_EQ(search.Search(a.Planes(), rects, 4), 1);
    EXPECT_EQ(search.DetectorBuilds(), 1);
    EXPECT_EQ(search.DetectorRescales(), 1);
    EXPECT_EQ(search.IntegralBuilds(), 1);
    EXPECT_EQ(search.Search(b.Planes(), rects, 4), 1);
    EXPECT_EQ(search.DetectorRescales(), 1);
    EXPECT_EQ(search.IntegralBuilds(), 2);
    EXPECT_EQ(search.Search(c.Planes(), rects, 4), 1);
    EXPECT_EQ(search.DetectorRescales(), 2);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(search.Search(a.Planes(), rects, 4), 1);
        EXPECT_EQ(search.Search(c.Planes(), rects, 4), 1);
    }
    EXPECT_EQ(search.DetectorBuilds(), 1);
    EXPECT_EQ(search.DetectorRescales(), 2);
    EXPECT_EQ(search.Detector()->Level(0).Width(), 32);
    search.End();
    search.End();
    EXPECT_EQ(search.Detector(), nullptr);
    EXPECT_EQ(search.Search(a.Planes(), rects, 4), 1);
    EXPECT_EQ(search.DetectorBuilds(), 2);
}

TEST(FaceLevel, KeepsTheOffsetsOfTheLastFewWidths)
{
    // Property: widths are kept up to the limit, the least recently used one goes first, and
    // whichever width is selected the offsets are those of its row width.
    CFaceLevel level({AlwaysPass()}, 0);
    const int widths[] = {30, 40, 50, 60};
    for (int w : widths)
        EXPECT_TRUE(level.Rescale(w));
    EXPECT_FALSE(level.Rescale(30));    // 40 is now the least recently used
    EXPECT_TRUE(level.Rescale(70));     // replaces 40
    EXPECT_FALSE(level.Rescale(30));
    EXPECT_FALSE(level.Rescale(50));
    EXPECT_TRUE(level.Rescale(40));
    for (int w : {30, 40, 70})
    {
        level.Rescale(w);
        const int p = 5;
        EXPECT_EQ(level.Offsets(0, 0)[p], level.PointY(0, 0, p) * IntegralRowWidth(w) + level.PointX(0, 0, p));
    }
}

TEST(FaceSearch, MissingOrBadLevelsFindNothing)
{
    // Property: when fewer levels load than the settings ask for, nothing is found, instead of
    // every window passing a short cascade.
    struct Case { const char* name; const char* settings; bool writeBad; } cases[] = {
        {"second level file missing", "YUVOrderString=00Y01Y\nCurrentTHLevel=2\n", false},
        {"more levels than items", "YUVOrderString=00Y\nCurrentTHLevel=3\n", false},
        {"no levels asked", "YUVOrderString=00Y\nCurrentTHLevel=0\n", false},
        {"malformed level", "YUVOrderString=00Y02Y\nCurrentTHLevel=2\n", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CLevelFolder folder;
        folder.WriteLevel("00Y", {AlwaysPass()});
        if (c.writeBad)
        {
            SFaceFeature bad = AlwaysPass();
            bad.x[1] = 99;
            folder.WriteLevel("02Y", {bad});
        }
        folder.WriteSettings(std::string("[MAIN]\nTrainScaleID=0\nTrainScaleNumb=1\n") + c.settings);
        CFaceSettings settings;
        settings.Load(folder.Path());
        CFaceSearch search(settings);
        const STestPicture grey(30, 30, 8, 90, 128, 128);
        RECT rects[4];
        EXPECT_EQ(search.Search(grey.Planes(), rects, 4), 0);
        EXPECT_FALSE(search.Complete());
    }
}

TEST(FaceSearch, PlanesMustHoldEverySampleRead)
{
    // Property: a picture whose planes are smaller than its geometry needs is refused.
    const STestPicture p(30, 20, 24, 90, 128, 128);
    const SFacePicture planes = p.Planes();
    EXPECT_TRUE(PlanesFit(planes, 600, 600));
    EXPECT_FALSE(PlanesFit(planes, 599, 600));
    EXPECT_FALSE(PlanesFit(planes, 600, 150));   // 4:2:0-sized chroma for a 4:4:4 picture
    SFacePicture half = planes;
    half.bpp = 12;
    half.uPitch = half.vPitch = 15;
    EXPECT_TRUE(PlanesFit(half, 600, 150));
    SFacePicture odd = planes;
    odd.bpp = 32;
    EXPECT_FALSE(PlanesFit(odd, 600, 600));
}

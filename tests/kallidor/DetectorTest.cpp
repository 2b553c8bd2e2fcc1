#include "Components/Kallidor/FaceLevel.h"
#include "Components/Kallidor/IntegralImage.h"
#include "Components/Kallidor/LevelFile.h"
#include "Components/Kallidor/SkinColour.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace
{
// A picture whose sample at (x, y) is distinct enough that a box read off by one shows.
std::vector<uint8_t> Pattern(int width, int height)
{
    std::vector<uint8_t> p(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>((x * 7 + y * 13 + x * y) % 251);
    return p;
}

int BoxSum(const std::vector<uint8_t>& p, int width, int x0, int y0, int x1, int y1)   // samples [x0,x1) x [y0,y1)
{
    int sum = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            sum += p[static_cast<size_t>(y) * width + x];
    return sum;
}

SFaceFeature Feature(int type, std::array<int16_t, 9> x, std::array<int16_t, 9> y)
{
    SFaceFeature f;
    f.type = type;
    f.x = x;
    f.y = y;
    f.passWeight = 1;
    f.failWeight = 1;
    return f;
}

// One feature of each type on a window at (ox, oy) of Pattern(w, ...), with its value summed
// sample by sample.
struct SFeatureCase
{
    const char* name;
    SFaceFeature f;
    int expected;
};

std::vector<SFeatureCase> FeatureCases(const std::vector<uint8_t>& pic, int w, int ox, int oy)
{
    return {
        // points x: 1 | 5 | 9 ; y: 2 .. 10  -> samples [2,6) and [6,10), rows [3,11)
        {"left and right boxes", Feature(0, {1, 5, 9, 1, 5, 9}, {2, 2, 2, 10, 10, 10}),
         BoxSum(pic, w, ox + 6, oy + 3, ox + 10, oy + 11) - BoxSum(pic, w, ox + 2, oy + 3, ox + 6, oy + 11)},
        // columns 3..12, rows 0 | 4 | 8 -> samples rows [1,5) and [5,9), columns [4,13)
        {"upper and lower boxes", Feature(0, {3, 3, 3, 12, 12, 12}, {0, 4, 8, 0, 4, 8}),
         BoxSum(pic, w, ox + 4, oy + 5, ox + 13, oy + 9) - BoxSum(pic, w, ox + 4, oy + 1, ox + 13, oy + 5)},
        // stripes: X = 5, g = 3: columns 2 | 5 | 11 | 14, rows 1 .. 7
        {"three stripes", Feature(1, {2, 5, 11, 14, 2, 5, 11, 14}, {1, 1, 1, 1, 7, 7, 7, 7}),
         BoxSum(pic, w, ox + 3, oy + 2, ox + 6, oy + 8) + BoxSum(pic, w, ox + 12, oy + 2, ox + 15, oy + 8)
             - BoxSum(pic, w, ox + 6, oy + 2, ox + 12, oy + 8)},
        // checker centred at (8, 9), gx = 4, gy = 3
        {"checkerboard", Feature(2, {4, 8, 12, 4, 8, 12, 4, 8, 12}, {6, 6, 6, 9, 9, 9, 12, 12, 12}),
         BoxSum(pic, w, ox + 5, oy + 7, ox + 9, oy + 10) + BoxSum(pic, w, ox + 9, oy + 10, ox + 13, oy + 13)
             - BoxSum(pic, w, ox + 9, oy + 7, ox + 13, oy + 10) - BoxSum(pic, w, ox + 5, oy + 10, ox + 9, oy + 13)},
    };
}
} // namespace

TEST(IntegralImage, BoxesOfAPictureAboveTwoBillionStayExact)
{
    // Property: running sums wrap past 2^32 on large pictures, box sums do not.
    const int width = 4300, height = 2100;
    const std::vector<uint8_t> plane(static_cast<size_t>(width) * height, 255);
    CIntegralImage ii(width, height);
    ii.Fill(plane.data(), width);
    EXPECT_EQ(ii.Box(width - 307, height - 307, width - 1, height - 1), 306 * 306 * 255);
    EXPECT_EQ(ii.Box(-1, -1, 0, 0), 255);
    EXPECT_EQ(ii.At(-1, 5), 0u);
}

TEST(IntegralImage, SubsampledChromaRepeatsEachSample)
{
    // Property: a half-size chroma plane is read as if each sample covered 2 x 2 pixels.
    const uint8_t chroma[] = {10, 20, 30, 40};   // 2 x 2
    CIntegralImage ii(4, 4);
    ii.FillChroma(chroma, 2, false, false);
    EXPECT_EQ(ii.Box(-1, -1, 3, 3), 4 * (10 + 20 + 30 + 40));
    EXPECT_EQ(ii.Box(1, -1, 3, 1), 4 * 20);
}

TEST(SkinColour, KnownPixels)
{
    // Property: skin of every tone passes in daylight, under cold (10000 K) and warm (3000 K) light
    // and at 0.6 of the exposure; black, sky, grass, blue, saturated red and bluish or greenish
    // greys do not. (Neutral grey passes: pale skin in cold light and very dark skin are nearly grey.) The skin samples are the ten Monk skin-tone swatches, relit as in
    // Tools/kallidor/calibrate_skin.py and converted to full-range BT.601 (Y, U, V).
    const int swatches[10][4][3] = {
        {{239, 122, 133}, {229, 127, 129}, {221, 105, 145}, {189, 123, 132}},
        {{233, 120, 135}, {224, 125, 131}, {217, 104, 147}, {185, 122, 134}},
        {{235, 113, 137}, {225, 118, 133}, {218, 98, 148}, {186, 116, 135}},
        {{219, 109, 139}, {210, 114, 135}, {204, 96, 149}, {174, 113, 136}},
        {{192, 104, 144}, {184, 109, 140}, {179, 94, 153}, {152, 109, 141}},
        {{132, 102, 148}, {126, 105, 145}, {123, 97, 154}, {104, 108, 144}},
        {{101, 109, 149}, {96, 112, 146}, {94, 105, 153}, {80, 113, 145}},
        {{73, 116, 145}, {70, 118, 143}, {68, 113, 148}, {58, 119, 141}},
        {{51, 123, 133}, {49, 124, 132}, {47, 120, 136}, {40, 124, 132}},
        {{37, 125, 131}, {35, 126, 130}, {34, 123, 133}, {29, 126, 130}},
    };
    const char* lights[4] = {"daylight", "cold", "warm", "dim"};
    for (int tone = 0; tone < 10; ++tone)
        for (int light = 0; light < 4; ++light)
        {
            const int* p = swatches[tone][light];
            EXPECT_TRUE(IsSkinColour(p[0], p[1], p[2])) << "Monk " << tone + 1 << " in " << lights[light];
        }

    struct Case { const char* name; int y, u, v; } others[] = {
        {"black", 0, 128, 128}, {"sky", 173, 163, 101}, {"grass", 109, 95, 100},
        {"blue", 52, 211, 105}, {"saturated red", 84, 98, 232}, {"bluish grey", 128, 134, 122},
        {"bluish white", 230, 134, 124}, {"greenish grey", 100, 122, 120},
    };
    for (const Case& c : others)
        EXPECT_FALSE(IsSkinColour(c.y, c.u, c.v)) << c.name;
}


TEST(SkinColour, TableAnswersAsTheTestForEveryPixel)
{
    const CSkinTable& table = CSkinTable::Get();
    int mismatches = 0, passing = 0;
    for (int y = 0; y < 256; ++y)
        for (int u = 0; u < 256; ++u)
            for (int v = 0; v < 256; ++v)
            {
                const bool pass = IsSkinColour(y, u, v);
                passing += pass ? 1 : 0;
                mismatches += table.Passes(y, u, v) != pass ? 1 : 0;
            }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(passing, 0);
}

TEST(FaceLevel, FeatureValuesOnHandBuiltIntegralImages)
{
    // Property: each feature type reads the boxes its geometry names, with the sign of its definition.
    const int w = 40, h = 30;
    const auto pic = Pattern(w, h);
    CIntegralImage ii(w, h);
    ii.Fill(pic.data(), w);
    const int ox = 5, oy = 3;   // window origin
    const uint32_t* window = ii.Origin() + oy * ii.RowWidth() + ox;
    for (const SFeatureCase& c : FeatureCases(pic, w, ox, oy))
    {
        SCOPED_TRACE(c.name);
        CFaceLevel level({c.f}, 0);
        level.Rescale(w);
        EXPECT_EQ(level.FeatureValue(0, window, 0), c.expected);
    }
}

TEST(FaceLevel, LevelSumsEachFeaturesWeightByItsPolarityAndAcceptsAtZero)
{
    // Property: a feature of polarity 0 passes when its value is below its threshold, any other
    // polarity at or above it; a pass adds the pass weight, a fail subtracts the fail weight (either
    // may be negative), over features of every type in one level; the level accepts at a sum >= 0.
    const int w = 40, h = 30;
    const auto pic = Pattern(w, h);
    CIntegralImage ii(w, h);
    ii.Fill(pic.data(), w);
    const int ox = 5, oy = 3;
    const uint32_t* window = ii.Origin() + oy * ii.RowWidth() + ox;
    const std::vector<SFeatureCase> features = FeatureCases(pic, w, ox, oy);

    // Per feature: its threshold minus its value, polarity, pass and fail weights.
    struct SSetting { int offset, polarity; double pass, fail; };
    struct Case { const char* name; SSetting s[4]; bool accepts; } cases[] = {
        {"at the threshold, polarity 0 fails", {{0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0, 1, 1}}, false},
        {"at the threshold, polarity 1 passes", {{0, 1, 1, 1}, {0, 1, 1, 1}, {0, 1, 1, 1}, {0, 1, 1, 1}}, true},
        {"one below the threshold, polarity 0 passes", {{1, 0, 1, 9}, {1, 0, 1, 9}, {1, 0, 1, 9}, {1, 0, 1, 9}}, true},
        {"one below it, polarity 2 fails", {{1, 2, 9, 1}, {1, 2, 9, 1}, {1, 2, 9, 1}, {1, 2, 9, 1}}, false},
        {"a sum of exactly 0 accepts", {{1, 0, 3, 5}, {0, 0, 5, 1}, {1, 1, 5, 2.5}, {0, 7, 0.5, 9}}, true},
        {"a sum just below 0 rejects", {{1, 0, 2.75, 5}, {0, 0, 5, 1}, {1, 1, 5, 2.5}, {0, 7, 0.5, 9}}, false},
        {"negative weights turn fails into gains", {{0, 0, 1, -0.5}, {0, 0, 1, -0.5}, {1, 1, -3, -1}, {1, 0, -0.5, 1}}, true},
        {"and passes into losses", {{0, 0, 1, -0.5}, {0, 0, 1, -0.5}, {1, 1, -3, -1}, {1, 0, -2.5, 1}}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<SFaceFeature> level;
        double sum = 0;
        for (size_t k = 0; k < features.size(); ++k)
        {
            SFaceFeature f = features[k].f;
            const SSetting& s = c.s[k];
            f.thresholds.fill(features[k].expected + s.offset);
            f.polarity = s.polarity;
            f.passWeight = s.pass;
            f.failWeight = s.fail;
            const bool pass = s.polarity == 0 ? s.offset > 0 : s.offset <= 0;
            sum += pass ? s.pass : -s.fail;
            level.push_back(f);
        }
        ASSERT_EQ(sum >= 0, c.accepts) << "the table contradicts itself";
        CFaceLevel built(level, 0);
        built.Rescale(w);
        EXPECT_EQ(built.Accepts(window, 0), c.accepts);
    }
}

TEST(FaceLevel, RescaledPointsStayOnTheWindowAndThresholdsSaturate)
{
    // Property: at every size, points lie from -1 to S - 1 (the stripes' right column included), and
    // a threshold near the 32-bit limit scaled by a growing area saturates instead of wrapping.
    SFaceFeature stripes = Feature(1, {17, 20, 26, 29, 17, 20, 26, 29}, {0, 0, 0, 0, 24, 24, 24, 24});
    stripes.thresholds.fill(std::numeric_limits<int32_t>::max() - 5);
    SFaceFeature edge = Feature(0, {-1, 0, 1, -1, 0, 1}, {0, 0, 0, 24, 24, 24});
    edge.thresholds.fill(std::numeric_limits<int32_t>::min() + 5);
    const int width = 399;
    CFaceLevel level({stripes, edge}, 0);
    level.Rescale(width);
    const int rowWidth = IntegralRowWidth(width);
    for (int i = 0; i < kWindowSizeCount; ++i)
    {
        SCOPED_TRACE(i);
        const int s = kWindowSizes[static_cast<size_t>(i)];
        for (int f = 0; f < 2; ++f)
            for (int p = 0; p < 6; ++p)
            {
                const int px = level.PointX(f, i, p);
                const int py = level.PointY(f, i, p);
                EXPECT_EQ(level.Offsets(f, i)[p], py * rowWidth + px);
                EXPECT_GE(px, -1);
                EXPECT_LE(px, s - 1);
                EXPECT_GE(py, -1);
                EXPECT_LE(py, s - 1);
            }
        if (i > 0)
        {
            EXPECT_EQ(level.Threshold(0, i), std::numeric_limits<int32_t>::max());
            EXPECT_LT(level.Threshold(1, i), 0);
        }
    }
}

TEST(FaceLevel, StripesOnTheLeftEdgeKeepTheirFirstStripeWidth)
{
    // Property: the three-stripe columns are X - g, X, X + 2g and min(X + 3g, S - 1) with
    // X = min(sc(x1), S - 1) and g = ((x1 - x0) S + 12) / 24; the left column is not moved to the
    // border -1, so a stripe starting on the border (x0 = -1) keeps its width g at every size.
    const SFaceFeature f = Feature(1, {-1, 0, 0, 0, -1, 0, 0, 0}, {2, 2, 2, 2, 20, 20, 20, 20});
    struct Case { int sizeIndex; int columns[4]; int rows[2]; } cases[] = {
        {0, {-1, 0, 2, 3}, {2, 20}},       // S = 24: g = 1
        {3, {-2, 0, 4, 6}, {4, 35}},       // S = 42: g = 54 / 24 = 2, rows (2 * 42 + 12) / 24, (20 * 42 + 12) / 24
        {8, {-4, 0, 8, 12}, {9, 85}},      // S = 102: g = 114 / 24 = 4
        {14, {-13, 0, 26, 39}, {26, 255}}, // S = 306: g = 318 / 24 = 13
    };
    CFaceLevel level({f}, 0);
    level.Rescale(400);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.sizeIndex);
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 4; ++col)
            {
                EXPECT_EQ(level.PointX(0, c.sizeIndex, 4 * row + col), c.columns[col]);
                EXPECT_EQ(level.PointY(0, c.sizeIndex, 4 * row + col), c.rows[row]);
            }
    }

    // On a picture, the first stripe then sums the columns before the window (zero before the
    // picture): a window at x = 1 of size 42 sees column 0 in its first stripe.
    const int w = 60, h = 50;
    const auto pic = Pattern(w, h);
    CIntegralImage ii(w, h);
    ii.Fill(pic.data(), w);
    level.Rescale(w);
    for (int ox : {0, 1, 5})
    {
        SCOPED_TRACE(ox);
        const uint32_t* window = ii.Origin() + ox;
        // rows 5..35 of the picture, columns ox-1..ox | ox+1..ox+4 | ox+5..ox+6
        const int left = BoxSum(pic, w, std::max(ox - 1, 0), 5, ox + 1, 36);
        const int middle = BoxSum(pic, w, ox + 1, 5, ox + 5, 36);
        const int right = BoxSum(pic, w, ox + 5, 5, ox + 7, 36);
        EXPECT_EQ(level.FeatureValue(0, window, 3), left + right - middle);
    }
}

TEST(LevelFile, RoundTripAndValidation)
{
    // Property: a level file reads back as written; a trailing partial feature is ignored; a
    // feature whose points leave the window or whose boxes are empty makes the file invalid.
    SFaceFeature f = Feature(2, {4, 8, 12, 4, 8, 12, 4, 8, 12}, {6, 6, 6, 9, 9, 9, 12, 12, 12});
    f.polarity = 1;
    f.passWeight = 0.75;
    f.failWeight = -0.25;
    for (int i = 0; i < kWindowSizeCount; ++i)
        f.thresholds[static_cast<size_t>(i)] = 1000 * i - 7;
    std::vector<uint8_t> bytes = EncodeLevelFile(std::vector<SFaceFeature>{f, f});
    ASSERT_EQ(bytes.size(), 2 * kBytesPerFeature);
    bytes.resize(bytes.size() + 100, 0xAB);
    auto parsed = ParseLevelFile(bytes);
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->size(), 2u);
    EXPECT_EQ((*parsed)[1].polarity, 1);
    EXPECT_EQ((*parsed)[1].x, f.x);
    EXPECT_EQ((*parsed)[1].y, f.y);
    EXPECT_EQ((*parsed)[1].passWeight, 0.75);
    EXPECT_EQ((*parsed)[1].failWeight, -0.25);
    EXPECT_EQ((*parsed)[1].thresholds, f.thresholds);

    EXPECT_TRUE(ParseLevelFile({}).has_value());
    SFaceFeature outside = f;
    outside.x[1] = 300;
    EXPECT_FALSE(ParseLevelFile(EncodeLevelFile(std::vector<SFaceFeature>{outside})));
    SFaceFeature empty = Feature(0, {5, 5, 9, 5, 5, 9}, {2, 2, 2, 10, 10, 10});
    EXPECT_FALSE(ParseLevelFile(EncodeLevelFile(std::vector<SFaceFeature>{empty})));
    SFaceFeature unknown = f;
    unknown.type = 3;
    EXPECT_FALSE(ParseLevelFile(EncodeLevelFile(std::vector<SFaceFeature>{unknown})));
}

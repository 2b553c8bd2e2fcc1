#include "Components/Petravox/DominantColors.h"
#include "PetravoxTestPictures.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<ColorValues> ValuesOf(const CYUV& picture, int b)
{
    std::vector<ColorValues> values(static_cast<size_t>(b * b));
    ComputeColorValues(PlanesOf(picture), b, values);
    return values;
}

} // namespace

// A cell's values: its five most frequent bins (ties: lower bin first) and their shares of 64, capped at 63.
TEST(ColorValues, DominantBinsAndShares)
{
    constexpr SYuvSample kRed{82, 90, 240};     // bin 2 + 8 x 2 + 64 x 7 = 466
    constexpr SYuvSample kBlack{0, 0, 0};       // bin 0
    constexpr SYuvSample kGreyish{64, 64, 0};   // bin 2 + 16 = 18
    constexpr SYuvSample kWhite{255, 255, 255}; // bin 511
    constexpr SYuvSample kLow{64, 0, 0};        // bin 2
    struct SCase {
        const char* name;
        SYuvSample left, right;
        int leftColumns; // of 16
        ColorValues expected;
    } cases[] = {
        {"one colour: share 63, then the four lowest other bins", kRed, kRed, 16, {466, 0, 1, 2, 3, 63, 0, 0, 0, 0}},
        {"one colour in bin 0", kBlack, kBlack, 16, {0, 1, 2, 3, 4, 63, 0, 0, 0, 0}},
        {"one colour in bin 2", kLow, kLow, 16, {2, 0, 1, 3, 4, 63, 0, 0, 0, 0}},
        {"one colour in the last bin", kWhite, kWhite, 16, {511, 0, 1, 2, 3, 63, 0, 0, 0, 0}},
        {"three quarters and a quarter", kRed, kGreyish, 12, {466, 18, 0, 1, 2, 48, 16, 0, 0, 0}},
        {"equal counts: the lower bin first", kRed, kGreyish, 8, {18, 466, 0, 1, 2, 32, 32, 0, 0, 0}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto picture = MakePicture(16, 16, [&](int x, int) { return x < c.leftColumns ? c.left : c.right; });
        EXPECT_EQ(ValuesOf(*picture, 1)[0], c.expected);
    }
    static_assert(BinOf(kRed) == 466 && BinOf(kGreyish) == 18 && BinOf(kWhite) == 511 && BinOf(kLow) == 2);
}

// Colour cells tile the picture: cell (j, i) starts at (j x W / b, i x H / b), not at pixel (j, i).
TEST(ColorValues, CellsTileThePicture)
{
    struct SCase {
        const char* name;
        int width, height, b;
    } cases[] = {
        {"90 x 90 in 3 x 3", 90, 90, 3},
        {"100 x 64 in 3 x 3 (a column and a row left over)", 100, 64, 3},
        {"50 x 50 in 5 x 5", 50, 50, 5},
        {"48 x 32 in 2 x 2", 48, 32, 2},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int cw = c.width / c.b, ch = c.height / c.b;
        // Every block of the grid has its own luma level; what lies beyond the last cell is white.
        auto picture = MakePicture(c.width, c.height, [&](int x, int y) {
            if (x >= cw * c.b || y >= ch * c.b)
                return SYuvSample{255, 255, 255};
            return SYuvSample{static_cast<uint8_t>(32 * ((x / cw + c.b * (y / ch)) % 7)), 128, 128};
        });
        const std::vector<ColorValues> values = ValuesOf(*picture, c.b);
        for (int cell = 0; cell < c.b * c.b; ++cell) {
            SCOPED_TRACE("cell " + std::to_string(cell));
            EXPECT_EQ(values[static_cast<size_t>(cell)][0], BinOf({static_cast<uint8_t>(32 * (cell % 7)), 128, 128}));
            EXPECT_EQ(values[static_cast<size_t>(cell)][5], 63);
        }
    }
}

// Counts do not wrap at 65,536: 70,000 pixels of one colour still outrank 10,000 of another.
TEST(ColorValues, LargeCellsDoNotWrap)
{
    constexpr SYuvSample kA{200, 100, 100}, kB{20, 150, 150};
    auto picture = MakePicture(200, 400, [&](int, int y) { return y < 350 ? kA : kB; });
    const ColorValues values = ValuesOf(*picture, 1)[0];
    EXPECT_EQ(values[0], BinOf(kA));
    EXPECT_EQ(values[1], BinOf(kB));
    EXPECT_EQ(values[5], 70000 * 64 / 80000);
    EXPECT_EQ(values[6], 10000 * 64 / 80000);
}

#include "Main/core/imageops/ColorHistogram.h"
#include "Main/core/util/CpuInfo.h"
#include "tests/core/kernels/KernelLevels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

// Shifts derived from bin counts map 0 ... 255 onto each channel's bins.
TEST(ColorHistogram, ShiftsFromBinCounts)
{
    struct Case {
        int count, shift;
    };
    const Case cases[] = {{256, 0}, {255, 1}, {128, 1}, {127, 2}, {64, 2}, {63, 3}, {16, 4}, {8, 5}, {4, 6}, {3, 7}, {2, 7}, {100, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        const int counts[3] = {c.count, 2, 2};
        CColorHistogram h(counts);
        EXPECT_EQ(h.shifts[0], c.shift);
        EXPECT_EQ(h.binCount, c.count * 4);
    }
}

// The worked example: 8 x 8 x 8 bins, white lands in the last bin, black in the first.
TEST(ColorHistogram, PixelsLandInTheirBins)
{
    const int counts[3] = {8, 8, 8};
    CColorHistogram h(counts);
    EXPECT_EQ(h.binCount, 512);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(h.bins) % 16, 0u);
    // Two rows of 24-bit pixels with padding between them: white, black / blue 224, red 32.
    const uint8_t pixels[] = {255, 255, 255, 0, 0, 0, 0xEE, 0xEE, 224, 0, 0, 0, 0, 32, 0xEE, 0xEE};
    h.AddPixels(pixels, 2, 2, 8, 3);
    EXPECT_EQ(h.bins[511], 1u);
    EXPECT_EQ(h.bins[0], 1u);
    EXPECT_EQ(h.bins[7], 1u);       // blue 224 >> 5
    EXPECT_EQ(h.bins[64 * 1], 1u);  // red 32 >> 5
    // Y samples outside 0 ... 255 are clamped.
    const int16_t ys[4] = {-20, 300, 0, 255};
    const int16_t u[1] = {0}, v[1] = {0};
    h.AddYuvSamples(ys, u, v, 1);
    EXPECT_EQ(h.bins[0], 3u);
    EXPECT_EQ(h.bins[7], 3u);
}

// Distance is the same at every level, and counters hold more than 65535 pixels.
TEST(ColorHistogram, DistanceAtEveryLevel)
{
    const int counts[3] = {16, 8, 4};
    CColorHistogram a(counts), b(counts);
    const uint32_t seed = TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    auto pixels = RandomBytes(rng, 3 * 997);
    a.AddPixels(pixels.data(), 997, 1, 0, 3);
    b.AddPixels(pixels.data() + 3, 500, 1, 0, 3);
    uint64_t plain = a.Distance(b, eCpuPlain);
    EXPECT_GT(plain, 0u);
    for (int level : RunnableLevels())
        EXPECT_EQ(a.Distance(b, level), plain) << LevelName(level);
    CColorHistogram c(counts);
    c.CopyFrom(a);
    for (int level : RunnableLevels())
        EXPECT_EQ(c.Distance(a, level), 0u);
    std::vector<uint8_t> black(3 * 65537, 0);
    c.Clear();
    c.AddPixels(black.data(), 65537, 1, 0, 3);
    EXPECT_EQ(c.bins[0], 65537u);
    CColorHistogram empty(counts);
    for (int level : RunnableLevels())
        EXPECT_EQ(c.Distance(empty, level), 65537u) << LevelName(level);
}

// Bad construction arguments are refused instead of indexing outside the counters.
TEST(ColorHistogram, RefusesBadArguments)
{
    const int tooFew[3] = {1, 8, 8};
    const int tooMany[3] = {8, 257, 8};
    const int counts[3] = {8, 8, 8};
    const int wideShifts[3] = {0, 5, 5}; // 255 >> 0 lands outside 8 bins
    EXPECT_THROW(CColorHistogram h(tooFew), std::invalid_argument);
    EXPECT_THROW(CColorHistogram h(tooMany), std::invalid_argument);
    EXPECT_THROW(CColorHistogram h(counts, wideShifts), std::invalid_argument);
    const int other[3] = {8, 8, 4};
    CColorHistogram a(counts), b(other);
    EXPECT_THROW(a.Distance(b, eCpuPlain), std::invalid_argument);
    EXPECT_THROW(a.CopyFrom(b), std::invalid_argument);
}

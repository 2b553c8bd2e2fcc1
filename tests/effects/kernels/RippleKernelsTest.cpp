#include "Main/effects/kernels/RippleKernels.h"
#include "tests/effects/effects/EffectTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

// The ripple's wave step at every level writes the cells the plain kernel writes, for odd row
// lengths, heights of a real pond and heights at the ends of the 32-bit range (which wrap).
TEST(RippleKernels, WaveStepAgreesAtEveryLevel)
{
    const std::uint32_t seed = TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    for (int level : RunnableLevels())
        for (int width : {3, 4, 7, 18, 37})
            for (int pattern = 0; pattern < 3; ++pattern) {
                SCOPED_TRACE("level " + std::to_string(level) + ", width " + std::to_string(width) + ", pattern " +
                             std::to_string(pattern));
                const size_t cells = static_cast<size_t>(width) * 3;
                std::vector<std::int32_t> read(cells), write(cells);
                for (size_t i = 0; i < cells; ++i) {
                    const auto any = static_cast<std::int32_t>(rng());
                    const std::int32_t pond = static_cast<std::int32_t>(rng() % 4001) - 2000;
                    read[i] = pattern == 0 ? pond : pattern == 1 ? any : std::numeric_limits<std::int32_t>::max();
                    write[i] = pattern == 2 ? std::numeric_limits<std::int32_t>::min() : pond;
                }
                auto plain = write;
                WaveRow(plain.data() + width + 1, read.data() + width + 1, width, width - 2);
                g_waveRowKernels[level](write.data() + width + 1, read.data() + width + 1, width, width - 2);
                EXPECT_EQ(FirstDifference(plain, write), "");
            }
}

// The ripple's drawing at every level writes the pixels the plain kernel writes: still water,
// slopes that move pixels within a row, onto other rows, off the grid and around a row's end.
TEST(RippleKernels, BendingAgreesAtEveryLevel)
{
    const std::uint32_t seed = TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    for (int level : RunnableLevels())
        for (int bytes : {3, 4})
            for (auto [width, rows] : {std::pair{9, 7}, std::pair{33, 12}, std::pair{4, 3}})
                for (int pattern = 0; pattern < 5; ++pattern) {
                    SCOPED_TRACE("level " + std::to_string(level) + ", " + std::to_string(bytes) + " bytes, " +
                                 std::to_string(width) + "x" + std::to_string(rows) + ", pattern " +
                                 std::to_string(pattern));
                    std::vector<std::int32_t> heights(static_cast<size_t>(width) * rows);
                    for (size_t i = 0; i < heights.size(); ++i) {
                        // Still water; gentle slopes; steep ones; any heights; and neighbours half the
                        // range apart, whose differences wrap to the most negative value.
                        const std::int32_t spans[] = {0, 40, 400};
                        if (pattern == 4)
                            heights[i] = i % 3 == 1 ? std::numeric_limits<std::int32_t>::min() : 0;
                        else if (pattern == 3)
                            heights[i] = static_cast<std::int32_t>(rng());
                        else
                            heights[i] = static_cast<std::int32_t>(rng() % (2 * spans[pattern] + 1)) - spans[pattern];
                    }
                    const int pitch = width * bytes + 5;
                    std::vector<std::uint8_t> picture(static_cast<size_t>(pitch) * rows);
                    for (auto& b : picture)
                        b = static_cast<std::uint8_t>(rng());
                    for (int y = 0; y + 1 < rows; ++y) {
                        std::vector<std::uint8_t> plain(static_cast<size_t>(width) * bytes);
                        for (auto& b : plain)
                            b = static_cast<std::uint8_t>(rng());
                        auto fast = plain;
                        const std::int32_t* h = heights.data() + static_cast<size_t>(y) * width;
                        RippleRow(plain.data(), picture.data(), pitch, bytes, y, h, width, rows, 0, width);
                        g_rippleRowKernels[level](fast.data(), picture.data(), pitch, bytes, y, h, width, rows, 0, width);
                        ASSERT_EQ(FirstDifference(plain, fast), "") << "row " << y;
                        // A part of the row from an odd column on.
                        g_rippleRowKernels[level](fast.data() + bytes, picture.data(), pitch, bytes, y, h, width, rows, 1,
                                                  width);
                        ASSERT_EQ(FirstDifference(plain, fast), "") << "row " << y << " from column 1";
                    }
                }
}

#include "Main/effects/kernels/MirrorKernels.h"
#include "tests/effects/effects/EffectTestSupport.h"

#include <gtest/gtest.h>

// Every level reverses the pixels of a row against a reference taken pixel by pixel, at lengths
// around the four-pixel step and the unaligned starts the SIMD loads meet, and keeps the fourth
// byte of each 4-byte pixel the row had.
TEST(MirrorKernels, EveryLevelReversesTheColourBytesAndKeepsTheFourth)
{
    const std::uint32_t seed = TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    for (int level : RunnableLevels())
        for (int bytes : {3, 4})
            for (int pixels : {0, 1, 3, 4, 5, 7, 8, 9, 17, 64, 1921})
                for (int misalign : {0, 1, 3}) {
                    SCOPED_TRACE("level " + std::to_string(level) + ", " + std::to_string(bytes) + " bytes, " +
                                 std::to_string(pixels) + " pixels, start +" + std::to_string(misalign));
                    const std::size_t length = static_cast<std::size_t>(pixels) * bytes;
                    std::vector<std::uint8_t> source(length + misalign), out(length + misalign);
                    for (auto& b : source)
                        b = static_cast<std::uint8_t>(rng());
                    for (auto& b : out)
                        b = static_cast<std::uint8_t>(rng());
                    std::vector<std::uint8_t> expected(out.begin() + misalign, out.end());
                    for (int x = 0; x < pixels; ++x)
                        for (int c = 0; c < 3; ++c)
                            expected[static_cast<std::size_t>(x * bytes + c)] =
                                source[misalign + static_cast<std::size_t>((pixels - 1 - x) * bytes + c)];
                    g_mirrorRowKernels[level](out.data() + misalign, source.data() + misalign, pixels, bytes);
                    ASSERT_EQ(FirstDifference(expected, std::vector<std::uint8_t>(out.begin() + misalign, out.end())), "");
                }
}

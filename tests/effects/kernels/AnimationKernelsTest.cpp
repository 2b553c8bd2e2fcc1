/*
 * Runs each kernel twice on identical input, once through the plain function and once through the
 * table entry for a runnable level, and compares the whole output buffers. One generator feeds all
 * the data, so the traced seed reproduces a failure only while the order of the draws stays the
 * same.
 */
#include "Main/effects/kernels/AnimationKernels.h"
#include "tests/effects/effects/EffectTestSupport.h"

#include <gtest/gtest.h>

// The fire's row spread and the palette blend of the fire and the plasma write, at every level,
// the bytes of the plain kernels: random rows, and hot and cold rows that reach the ends.
TEST(AnimationKernels, EveryLevelMatchesPlain)
{
    const std::uint32_t seed = TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    // One four-byte entry for each value a cell can hold, so random cells index it without a range
    // check.
    std::vector<std::uint8_t> palette(256 * 4);
    for (auto& b : palette)
        b = static_cast<std::uint8_t>(rng());
    for (int level : RunnableLevels())
        for (int count : {0, 1, 15, 16, 17, 40})
            for (int pattern = 0; pattern < 3; ++pattern) {
                SCOPED_TRACE("level " + std::to_string(level) + ", " + std::to_string(count) + " cells, pattern " +
                             std::to_string(pattern));
                auto row = [&] {
                    // Two spare cells at each end: with count 17 the row has 21 bytes and the
                    // kernels get a pointer to cell 2.
                    std::vector<std::uint8_t> r(static_cast<size_t>(count) + 4);
                    for (auto& b : r)
                        b = static_cast<std::uint8_t>(pattern == 0 ? rng() : pattern == 1 ? 255 : 254);
                    return r;
                };
                const auto above = row(), middle = row(), old = row();
                auto plain = row();
                // Both outputs start equal, margins included, so a write outside the count cells
                // by only one kernel shows up as a difference.
                auto fast = plain;
                SpreadRow(plain.data() + 2, above.data() + 2, middle.data() + 2, old.data() + 2, count);
                g_spreadRowKernels[level](fast.data() + 2, above.data() + 2, middle.data() + 2, old.data() + 2, count);
                EXPECT_EQ(FirstDifference(plain, fast), "") << "spread";

                for (int bytes : {3, 4}) {
                    const auto source = row();
                    std::vector<std::uint8_t> sources(static_cast<size_t>(count) * bytes), out(sources.size());
                    for (size_t i = 0; i < sources.size(); ++i) {
                        sources[i] = static_cast<std::uint8_t>(pattern == 0 ? rng() : pattern == 1 ? 255 : 0);
                        out[i] = static_cast<std::uint8_t>(rng());
                    }
                    // Copied before the plain kernel overwrites out, which then serves as the
                    // expected result.
                    auto blended = out;
                    PaletteBlendRow(out.data(), sources.data(), source.data(), palette.data(), count, bytes);
                    g_paletteBlendRowKernels[level](blended.data(), sources.data(), source.data(), palette.data(), count,
                                                    bytes);
                    EXPECT_EQ(FirstDifference(out, blended), "") << "palette blend, " << bytes << " bytes";
                }
            }
}

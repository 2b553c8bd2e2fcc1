/*
 * Runs each runnable level's row kernel beside the plain TurnRow on the same random row and
 * expects equal bytes. The test fills in STurnRow once per progress, as a transition at that
 * progress would need it, then resets its two base values before each row.
 */
#include "Main/effects/kernels/RotateKernels.h"
#include "tests/effects/effects/EffectTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

// The rotation's pixels at every level are the plain kernel's, over whole rows, turning and
// fading, at both depths, with the weights at their ends.
TEST(RotateKernels, TurningAgreesAtEveryLevel)
{
    const std::uint32_t seed = TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    const int W = 37, H = 23;
    for (int level : RunnableLevels())
        for (int bytes : {3, 4})
            for (int progress : {1, 9000, 30000, 32768, 50000, 65534}) {
                SCOPED_TRACE("level " + std::to_string(level) + ", " + std::to_string(bytes) + " bytes, progress " +
                             std::to_string(progress));
                // Three spare bytes keep later rows from starting on a 4-byte boundary: 37 x 4 + 3
                // is 151.
                const int pitch = W * bytes + 3;
                std::vector<std::uint8_t> old(static_cast<size_t>(pitch) * H), fresh(old.size());
                for (size_t i = 0; i < old.size(); ++i) {
                    old[i] = static_cast<std::uint8_t>(rng());
                    fresh[i] = static_cast<std::uint8_t>(rng());
                }
                const double s = (65536 - progress) / 65536.0, angle = 2 * progress * std::numbers::pi / 65536;
                // The fade starts at 32768 with weight 0 and reaches 65532 at 65534; at 50000 it
                // is 17232 x 2 = 34464.
                STurnRow turn{std::cos(angle), std::sin(angle), 0, 0, 1 / s, W >> 1,
                              static_cast<int>(W * (1 - s)) >> 1, static_cast<int>(H * (1 - s)) >> 1,
                              static_cast<int>(W * s), static_cast<int>(H * s), W, H, progress >= 32768,
                              progress >= 32768 ? static_cast<std::uint32_t>(progress - 32768) << 1 : 0,
                              old.data(), pitch, bytes};
                for (int r = 0; r < H; ++r) {
                    const int dy = r - (H >> 1);
                    turn.baseX = -dy * turn.sinA + (W >> 1);
                    turn.baseY = dy * turn.cosA + (H >> 1);
                    const std::uint8_t* row = fresh.data() + static_cast<size_t>(r) * pitch;
                    std::vector<std::uint8_t> plain(static_cast<size_t>(W) * bytes);
                    for (auto& b : plain)
                        b = static_cast<std::uint8_t>(rng());
                    // Both rows start from the same random bytes, so a pixel written by one kernel
                    // and skipped by the other shows up as a difference.
                    auto fast = plain;
                    TurnRow(plain.data(), row, turn, 0, W);
                    g_turnRowKernels[level](fast.data(), row, turn, 0, W);
                    ASSERT_EQ(FirstDifference(plain, fast), "") << "row " << r;
                }
            }
}

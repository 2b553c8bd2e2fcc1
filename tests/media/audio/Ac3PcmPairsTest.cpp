// The AC-3 decoder's output step: the SSE2 and AVX2 pairs and the plain tail give what a clamp and the
// library's round-to-nearest-even give, at ties, at both ends of the range and for NaN, with the
// surround taken from the left and added to the right.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "Main/core/util/CpuInfo.h"
#include "Main/media/audio/Ac3PcmPairs.h"

namespace {

// The reference: clamp to the 16-bit range, NaN to the bottom, then nearbyint (ties to even).
int16_t Reference(double v) {
  if (std::isnan(v))
    return -32768;
  return static_cast<int16_t>(std::nearbyint(std::clamp(v, -32768.0, 32767.0)));
}

// f 0 with level 0 stands for no surround; those rows also run with f null.
struct SCase {
  double left, right, f, level, g;
};
const double kNan = std::numeric_limits<double>::quiet_NaN();
const SCase kCases[] = {
    {0.5, 1.5, 0.0, 0.0, 1.0},              // ties go to even: 0 and 2
    {2.5, -0.5, 0.0, 0.0, 1.0},             // 2 and 0
    {-1.5, -2.5, 0.0, 0.0, 1.0},            // -2 and -2
    {0.49999999999999994, -3.5, 0.0, 0.0, 1.0},
    {32767.4, 32767.5, 0.0, 0.0, 1.0},      // the top clamps before rounding
    {40000.0, -40000.0, 0.0, 0.0, 1.0},
    {-32768.5, -32767.5, 0.0, 0.0, 1.0},    // the bottom, and a tie just inside it
    {kNan, 1.0, 0.0, 0.0, 1.0},             // NaN to the bottom
    {0.25, 0.25, 0.0, 0.0, 6.0},            // the gain applies: 1.5 rounds to 2
    {0.0, 0.0, 1000.0, 0.25, 1.0},          // surround: -250 left, +250 right
    {100.0, 100.0, 8.0, 0.2265, 2.0},       // 2 x (100 -+ 1.812)
    {0.0, 0.0, 2.0, 0.25, 1.0},             // -0.5 and 0.5: both tie to 0
    {30000.0, -30000.0, -20000.0, 0.2928, 1.0},
};

TEST(Ac3PcmPairs, PairsRoundAndClampAsTheReference) {
  for (const SCase& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.left << ", " << c.right << ", f " << c.f << " x " << c.level << ", g " << c.g);
    const int16_t wantLeft = Reference(c.g * (c.left - c.level * c.f));
    const int16_t wantRight = Reference(c.g * (c.right + c.level * c.f));
    // Three copies: the first two go through the two-pair step, the third through the plain tail.
    const double left[3] = {c.left, c.left, c.left};
    const double right[3] = {c.right, c.right, c.right};
    const double f[3] = {c.f, c.f, c.f};
    const bool noSurround = c.f == 0.0 && c.level == 0.0;
    for (const double* surround : {f, noSurround ? nullptr : f}) {
      int16_t out[8];
      std::fill(out, out + 8, static_cast<int16_t>(0x5A5A));
      Ac3StorePcmPairs(out, left, right, surround, c.level, c.g, 0, 3);
      for (int n = 0; n < 3; ++n) {
        EXPECT_EQ(out[2 * n], wantLeft) << "pair " << n;
        EXPECT_EQ(out[2 * n + 1], wantRight) << "pair " << n;
      }
      // Nothing past the last pair is written.
      EXPECT_EQ(out[6], 0x5A5A);
      EXPECT_EQ(out[7], 0x5A5A);
    }
  }
}

#if defined(__x86_64__)
TEST(Ac3PcmPairs, Avx2PairsRoundAndClampAsTheReference) {
  if (!CpuRunsAvx2())
    GTEST_SKIP() << "This processor has no AVX2.";
  for (const SCase& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.left << ", " << c.right << ", f " << c.f << " x " << c.level << ", g " << c.g);
    const int16_t wantLeft = Reference(c.g * (c.left - c.level * c.f));
    const int16_t wantRight = Reference(c.g * (c.right + c.level * c.f));
    // Seven pairs from the second: one step of four, the three after it left to the caller.
    double left[8], right[8], f[8];
    std::fill(left, left + 8, c.left);
    std::fill(right, right + 8, c.right);
    std::fill(f, f + 8, c.f);
    const bool noSurround = c.f == 0.0 && c.level == 0.0;
    for (const double* surround : {f, noSurround ? nullptr : f}) {
      int16_t out[16];
      std::fill(out, out + 16, static_cast<int16_t>(0x5A5A));
      EXPECT_EQ(Ac3StorePcmPairsAvx2(out, left, right, surround, c.level, c.g, 1, 8), 5);
      for (int n = 1; n < 5; ++n) {
        EXPECT_EQ(out[2 * n], wantLeft) << "pair " << n;
        EXPECT_EQ(out[2 * n + 1], wantRight) << "pair " << n;
      }
      for (int i : {0, 1, 10, 11})
        EXPECT_EQ(out[i], 0x5A5A) << i;
    }
  }
  // Each pair its own values, with and without a surround of its own: the four pairs of a step land
  // in their own places, in order (pairs with one value each would hide two halves put the wrong
  // way round).
  double left[8], right[8], f[8];
  for (int n = 0; n < 8; ++n) {
    left[n] = 10.0 * n;
    right[n] = -10.0 * n - 1.0;
    f[n] = 4.0 * n;
  }
  for (const double* surround : {static_cast<const double*>(nullptr), static_cast<const double*>(f)}) {
    SCOPED_TRACE(surround ? "surround" : "no surround");
    int16_t out[16];
    std::fill(out, out + 16, static_cast<int16_t>(0x5A5A));
    EXPECT_EQ(Ac3StorePcmPairsAvx2(out, left, right, surround, 0.25, 1.0, 1, 8), 5);
    for (int n = 0; n < 8; ++n) {
      SCOPED_TRACE(n);
      const bool inside = n >= 1 && n < 5;
      const double s = surround ? 0.25 * f[n] : 0.0;
      EXPECT_EQ(out[2 * n], inside ? Reference(left[n] - s) : 0x5A5A);
      EXPECT_EQ(out[2 * n + 1], inside ? Reference(right[n] + s) : 0x5A5A);
    }
  }
}
#endif

TEST(Ac3PcmPairs, OnlyTheRangeAskedForIsWritten) {
  // From an odd start: the pairs before it and after it stay as they were, each pair written
  // holds its own sample's values.
  double left[7], right[7];
  for (int n = 0; n < 7; ++n) {
    left[n] = 10.0 * n;
    right[n] = -10.0 * n - 1.0;
  }
  int16_t out[14];
  std::fill(out, out + 14, static_cast<int16_t>(0x5A5A));
  Ac3StorePcmPairs(out, left, right, nullptr, 0.0, 1.0, 1, 6);
  for (int n = 0; n < 7; ++n) {
    SCOPED_TRACE(n);
    const bool inside = n >= 1 && n < 6;
    EXPECT_EQ(out[2 * n], inside ? 10 * n : 0x5A5A);
    EXPECT_EQ(out[2 * n + 1], inside ? -10 * n - 1 : 0x5A5A);
  }
}

}  // namespace

#pragma once

// The multipliers of the reference 8x8 IDCT, 2048 * sqrt(2) * cos(k * pi / 16), which its plain,
// SSE2 and AVX2 forms share so that they stay bit-exact with one another.
namespace MpegIdctWeights {

constexpr int W1 = 2841;
constexpr int W2 = 2676;
constexpr int W3 = 2408;
constexpr int W5 = 1609;
constexpr int W6 = 1108;
constexpr int W7 = 565;

} // namespace MpegIdctWeights

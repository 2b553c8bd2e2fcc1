#pragma once

// The row kernels of ScaleImageRect, one table per role indexed by processor level. Weights are
// 14-bit (16384 = 1.0) and work values are a byte value x 128, so every level computes the same
// integers: a work value is (sum of weight x byte + 64) >> 7 and an output byte is
// (sum of weight x work value + 2^20) >> 21. Flat areas keep their value exactly.

#include "Main/core/KernelTable.h"

#include <cstddef>
#include <cstdint>

constexpr int kScaleUnity = 16384;

// Two-tap scaling of a row of 4-byte pixels: output i mixes source pixels first[i] and
// first[i] + 1 with weights[2i] and weights[2i + 1] (the second weight is 0 where first[i] + 1
// would be past the row, and that pixel is not read). Writes 4 work values per output.
using ScaleRowLinearKernel = void(std::int16_t* work, const std::uint8_t* source, const int* first,
                                  const std::int16_t* weights, int outputs);
extern const KernelTable<ScaleRowLinearKernel> g_scaleRowLinearKernels;

// Any number of taps over a row of 4-byte pixels: output i sums `taps` source pixels from first[i]
// on with weights[taps x i ...]; a pixel whose weight is 0 is not read.
using ScaleRowTapsKernel = void(std::int16_t* work, const std::uint8_t* source, const int* first,
                                const std::int16_t* weights, int taps, int outputs);
extern const KernelTable<ScaleRowTapsKernel> g_scaleRowTapsKernels;

// out[i] = (wa x a[i] + wb x b[i] + 2^20) >> 21 over `values` work values.
using BlendWorkRowsKernel = void(std::uint8_t* out, const std::int16_t* a, const std::int16_t* b, int wa, int wb,
                                 std::size_t values);
extern const KernelTable<BlendWorkRowsKernel> g_blendWorkRowsKernels;

void ScaleRowLinear(std::int16_t* work, const std::uint8_t* source, const int* first, const std::int16_t* weights,
                    int outputs);
void BlendWorkRows(std::uint8_t* out, const std::int16_t* a, const std::int16_t* b, int wa, int wb, std::size_t values);
void ScaleRowTaps(std::int16_t* work, const std::uint8_t* source, const int* first, const std::int16_t* weights,
                  int taps, int outputs);
#if TAVELOR_HAVE_SSE2_KERNELS
void ScaleRowLinearSse2(std::int16_t* work, const std::uint8_t* source, const int* first, const std::int16_t* weights,
                        int outputs);
void BlendWorkRowsSse2(std::uint8_t* out, const std::int16_t* a, const std::int16_t* b, int wa, int wb,
                       std::size_t values);
void ScaleRowTapsSse2(std::int16_t* work, const std::uint8_t* source, const int* first, const std::int16_t* weights,
                      int taps, int outputs);
#endif

#pragma once

// The row kernels of ScaleImageRect, one table per role indexed by processor level (the SSE2 row
// holds the AVX2 forms of the enlarging kernels where the processor has them, the MMX-class row on
// x86-64 the SSE2 forms). Weights are
// 14-bit (16384 = 1.0) and work values are a byte value x 128, so every level computes the same
// integers: a work value is (sum of weight x byte + 64) >> 7 and an output byte is
// (sum of weight x work value + 2^20) >> 21. Flat areas keep their value exactly.
//
// Along a row the taps are laid out so that every one can be read: the pixels first[i] ...
// first[i] + taps - 1 all exist, those of weight 0 included, so the kernels read whole pairs of
// pixels without testing each weight.

#include "Main/core/kernels/KernelTable.h"

#include <cstddef>
#include <cstdint>

constexpr int kScaleUnity = 16384;

// Neighbouring pixels of a row of 4-byte pixels side by side, the form the scaling kernels read:
// entry j holds pixel j (p) and pixel j + 1 (q) channel by channel, 8 values p0 q0 p1 q1 p2 q2 p3
// q3. Writes `count` entries from `count` + 1 pixels.
using PairPixelsKernel = void(std::int16_t* pairs, const std::uint8_t* source, int count);
extern const KernelTable<PairPixelsKernel> g_pairPixelsKernels;

// The pairs of `count` columns down `entries` + 1 rows of 4-byte pixels, `step` bytes apart from
// the row at `first`: entry j of column k (at pairs + j x 8 + k x stride) holds the column's pixels
// on rows j and j + 1, channel by channel as PairPixels writes a row's.
using PairColumnsKernel = void(std::int16_t* pairs, std::ptrdiff_t stride, const std::uint8_t* first,
                               std::ptrdiff_t step, int entries, int count);
extern const KernelTable<PairColumnsKernel> g_pairColumnsKernels;

// A row scaled from its pairs: output i sums, for each even k below `taps` (an even number), the
// pair at first[i] + k times weights[taps x i + k] (for p) and weights[taps x i + k + 1] (for q).
// Writes 4 work values per output.
using ScaleRowPairsKernel = void(std::int16_t* work, const std::int16_t* pairs, const int* first,
                                 const std::int16_t* weights, int taps, int outputs);
extern const KernelTable<ScaleRowPairsKernel> g_scaleRowPairsKernels;

// A row of 4-byte pixels scaled with two taps an output, straight from its bytes: the work values
// PairPixels and then ScaleRowPairs with two taps write. Output i reads pixels first[i] and
// first[i] + 1 with weights[2 x i] and weights[2 x i + 1].
using ScaleRowTwoTapsKernel = void(std::int16_t* work, const std::uint8_t* source, const int* first,
                                   const std::int16_t* weights, int outputs);
extern const KernelTable<ScaleRowTwoTapsKernel> g_scaleRowTwoTapsKernels;

// out[i] = (wa x a[i] + wb x b[i] + 2^20) >> 21 over `values` work values.
using BlendWorkRowsKernel = void(std::uint8_t* out, const std::int16_t* a, const std::int16_t* b, int wa, int wb,
                                 std::size_t values);
extern const KernelTable<BlendWorkRowsKernel> g_blendWorkRowsKernels;

// out[i] = (sum over k of weights[k] x rows[k][i] + 2^20) >> 21 over `values` work values, for any
// number of rows.
using SumWorkRowsKernel = void(std::uint8_t* out, const std::int16_t* const* rows, const std::int16_t* weights,
                               int taps, std::size_t values);
extern const KernelTable<SumWorkRowsKernel> g_sumWorkRowsKernels;

void PairPixels(std::int16_t* pairs, const std::uint8_t* source, int count);
void PairColumns(std::int16_t* pairs, std::ptrdiff_t stride, const std::uint8_t* first, std::ptrdiff_t step, int entries,
                 int count);
void ScaleRowPairs(std::int16_t* work, const std::int16_t* pairs, const int* first, const std::int16_t* weights,
                   int taps, int outputs);
void ScaleRowTwoTaps(std::int16_t* work, const std::uint8_t* source, const int* first, const std::int16_t* weights,
                     int outputs);
void BlendWorkRows(std::uint8_t* out, const std::int16_t* a, const std::int16_t* b, int wa, int wb, std::size_t values);
void SumWorkRows(std::uint8_t* out, const std::int16_t* const* rows, const std::int16_t* weights, int taps,
                 std::size_t values);
#if TAVELOR_HAVE_SSE2_KERNELS
void PairPixelsSse2(std::int16_t* pairs, const std::uint8_t* source, int count);
void PairColumnsSse2(std::int16_t* pairs, std::ptrdiff_t stride, const std::uint8_t* first, std::ptrdiff_t step,
                     int entries, int count);
void ScaleRowPairsSse2(std::int16_t* work, const std::int16_t* pairs, const int* first, const std::int16_t* weights,
                       int taps, int outputs);
void ScaleRowTwoTapsSse2(std::int16_t* work, const std::uint8_t* source, const int* first, const std::int16_t* weights,
                         int outputs);
void BlendWorkRowsSse2(std::uint8_t* out, const std::int16_t* a, const std::int16_t* b, int wa, int wb,
                       std::size_t values);
void SumWorkRowsSse2(std::uint8_t* out, const std::int16_t* const* rows, const std::int16_t* weights, int taps,
                     std::size_t values);
// Compiled for AVX2 alone: call only where CpuRunsAvx2() says so. ScaleRowPairsAvx2 takes
// any number of taps and steps wider for two.
void PairPixelsAvx2(std::int16_t* pairs, const std::uint8_t* source, int count);
void ScaleRowPairsAvx2(std::int16_t* work, const std::int16_t* pairs, const int* first, const std::int16_t* weights,
                       int taps, int outputs);
void ScaleRowTwoTapsAvx2(std::int16_t* work, const std::uint8_t* source, const int* first, const std::int16_t* weights,
                         int outputs);
void BlendWorkRowsAvx2(std::uint8_t* out, const std::int16_t* a, const std::int16_t* b, int wa, int wb,
                       std::size_t values);
#endif

/*
 * Scales 4-byte pixels in two passes: along the row into 16-bit work values, then down the work
 * rows into bytes. The first pass either pairs neighbouring pixels and then weighs the pairs, or
 * with two taps reads the bytes directly. Keeping seven fraction bits between the passes delays
 * the final rounding to the second. The vector forms must match this arithmetic exactly, since the
 * tables may choose any of them.
 */
#include "Main/effects/kernels/ScaleRectKernels.h"

void PairPixels(std::int16_t* pairs, const std::uint8_t* source, int count)
{
    // Inner pixels are stored twice, as q of one entry and p of the next, so a tap pair can start
    // at any pixel, odd or even.
    for (int j = 0; j < count; ++j, pairs += 8, source += 4)
        for (int c = 0; c < 4; ++c) {
            pairs[2 * c] = source[c];
            pairs[2 * c + 1] = source[4 + c];
        }
}

void PairColumns(std::int16_t* pairs, std::ptrdiff_t stride, const std::uint8_t* first, std::ptrdiff_t step, int entries,
                 int count)
{
    // The stride counts 16-bit values, not bytes. Each column becomes a run laid out like a row,
    // so ScaleRowPairs can scale it unchanged.
    for (int j = 0; j < entries; ++j, pairs += 8, first += step) {
        const std::uint8_t* p = first;
        const std::uint8_t* q = first + step;
        for (int k = 0; k < count; ++k)
            for (int c = 0; c < 4; ++c) {
                pairs[k * stride + 2 * c] = p[4 * k + c];
                pairs[k * stride + 2 * c + 1] = q[4 * k + c];
            }
    }
}

void ScaleRowPairs(std::int16_t* work, const std::int16_t* pairs, const int* first, const std::int16_t* weights,
                   int taps, int outputs)
{
    for (int i = 0; i < outputs; ++i, work += 4) {
        const std::int16_t* w = weights + static_cast<std::ptrdiff_t>(i) * taps;
        int sum[4] = {0, 0, 0, 0};
        // Entries overlap, so every second one is used: with four taps and first[i] = 5, entries 5
        // and 7 cover pixels 5 to 8.
        for (int k = 0; k < taps; k += 2) {
            const std::int16_t* pair = pairs + static_cast<std::ptrdiff_t>(first[i] + k) * 8;
            for (int c = 0; c < 4; ++c)
                sum[c] += w[k] * pair[2 * c] + w[k + 1] * pair[2 * c + 1];
        }
        // Adding 64 rounds to nearest. Bytes 10 and 13 at weight 8192 each give 1472, which is
        // 11.5 x 128.
        for (int c = 0; c < 4; ++c)
            work[c] = static_cast<std::int16_t>((sum[c] + 64) >> 7);
    }
}

void ScaleRowTwoTaps(std::int16_t* work, const std::uint8_t* source, const int* first, const std::int16_t* weights,
                     int outputs)
{
    for (int i = 0; i < outputs; ++i, work += 4, weights += 2) {
        const std::uint8_t* p = source + static_cast<std::ptrdiff_t>(first[i]) * 4;
        for (int c = 0; c < 4; ++c)
            work[c] = static_cast<std::int16_t>((weights[0] * p[c] + weights[1] * p[4 + c] + 64) >> 7);
    }
}

void BlendWorkRows(std::uint8_t* out, const std::int16_t* a, const std::int16_t* b, int wa, int wb, std::size_t values)
{
    // The cast does not clamp, so the weights must keep results within 0 to 255. A work value of
    // 1472 at full weight comes to exactly 12, halves rounding up.
    for (std::size_t i = 0; i < values; ++i)
        out[i] = static_cast<std::uint8_t>((wa * a[i] + wb * b[i] + (1 << 20)) >> 21);
}

void SumWorkRows(std::uint8_t* out, const std::int16_t* const* rows, const std::int16_t* weights, int taps,
                 std::size_t values)
{
    for (std::size_t i = 0; i < values; ++i) {
        int sum = 0;
        // Rows are reached through pointers and need not be adjacent, and taps may be odd here.
        for (int k = 0; k < taps; ++k)
            sum += weights[k] * rows[k][i];
        out[i] = static_cast<std::uint8_t>((sum + (1 << 20)) >> 21);
    }
}

const KernelTable<PairPixelsKernel> g_pairPixelsKernels =
    WithAvx2(MakeKernelTable<PairPixelsKernel>(PairPixels, TAVELOR_SSE2(PairPixelsSse2)),
             TAVELOR_SSE2(PairPixelsAvx2));
const KernelTable<PairColumnsKernel> g_pairColumnsKernels =
    MakeKernelTable<PairColumnsKernel>(PairColumns, TAVELOR_SSE2(PairColumnsSse2));
const KernelTable<ScaleRowPairsKernel> g_scaleRowPairsKernels =
    WithAvx2(MakeKernelTable<ScaleRowPairsKernel>(ScaleRowPairs, TAVELOR_SSE2(ScaleRowPairsSse2)),
             TAVELOR_SSE2(ScaleRowPairsAvx2));
const KernelTable<ScaleRowTwoTapsKernel> g_scaleRowTwoTapsKernels =
    WithAvx2(MakeKernelTable<ScaleRowTwoTapsKernel>(ScaleRowTwoTaps, TAVELOR_SSE2(ScaleRowTwoTapsSse2)),
             TAVELOR_SSE2(ScaleRowTwoTapsAvx2));
const KernelTable<BlendWorkRowsKernel> g_blendWorkRowsKernels =
    WithAvx2(MakeKernelTable<BlendWorkRowsKernel>(BlendWorkRows, TAVELOR_SSE2(BlendWorkRowsSse2)),
             TAVELOR_SSE2(BlendWorkRowsAvx2));
const KernelTable<SumWorkRowsKernel> g_sumWorkRowsKernels =
    MakeKernelTable<SumWorkRowsKernel>(SumWorkRows, TAVELOR_SSE2(SumWorkRowsSse2));

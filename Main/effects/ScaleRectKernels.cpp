#include "Main/effects/ScaleRectKernels.h"

void ScaleRowLinear(std::int16_t* work, const std::uint8_t* source, const int* first, const std::int16_t* weights,
                    int outputs)
{
    for (int i = 0; i < outputs; ++i, work += 4) {
        const std::uint8_t* s0 = source + static_cast<std::ptrdiff_t>(first[i]) * 4;
        const int w0 = weights[2 * i], w1 = weights[2 * i + 1];
        const std::uint8_t* s1 = w1 ? s0 + 4 : s0;
        for (int c = 0; c < 4; ++c)
            work[c] = static_cast<std::int16_t>((w0 * s0[c] + w1 * s1[c] + 64) >> 7);
    }
}

void BlendWorkRows(std::uint8_t* out, const std::int16_t* a, const std::int16_t* b, int wa, int wb, std::size_t values)
{
    for (std::size_t i = 0; i < values; ++i)
        out[i] = static_cast<std::uint8_t>((wa * a[i] + wb * b[i] + (1 << 20)) >> 21);
}

void ScaleRowTaps(std::int16_t* work, const std::uint8_t* source, const int* first, const std::int16_t* weights,
                  int taps, int outputs)
{
    for (int i = 0; i < outputs; ++i, work += 4) {
        const std::uint8_t* s = source + static_cast<std::ptrdiff_t>(first[i]) * 4;
        const std::int16_t* w = weights + static_cast<std::ptrdiff_t>(i) * taps;
        int sum[4] = {0, 0, 0, 0};
        for (int k = 0; k < taps; ++k)
            if (w[k])
                for (int c = 0; c < 4; ++c)
                    sum[c] += w[k] * s[4 * k + c];
        for (int c = 0; c < 4; ++c)
            work[c] = static_cast<std::int16_t>((sum[c] + 64) >> 7);
    }
}

const KernelTable<ScaleRowTapsKernel> g_scaleRowTapsKernels =
    MakeKernelTable<ScaleRowTapsKernel>(ScaleRowTaps, TAVELOR_SSE2(ScaleRowTapsSse2));
const KernelTable<ScaleRowLinearKernel> g_scaleRowLinearKernels =
    MakeKernelTable<ScaleRowLinearKernel>(ScaleRowLinear, TAVELOR_SSE2(ScaleRowLinearSse2));
const KernelTable<BlendWorkRowsKernel> g_blendWorkRowsKernels =
    MakeKernelTable<BlendWorkRowsKernel>(BlendWorkRows, TAVELOR_SSE2(BlendWorkRowsSse2));

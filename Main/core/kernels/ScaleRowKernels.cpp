#include "Main/core/kernels/ScaleRowKernels.h"

#include <algorithm>
#include <cstddef>

#if TAVELOR_HAVE_SSE2_KERNELS
extern const CScaleRowKernels g_scaleRowKernelsSse2;
#endif

namespace {

// b + round((a - b) x w / 32768) for a 15-bit weight, as the SSE2 high product computes it.
int Blend(int a, int b, int w15)
{
    return b + (((((a - b) * w15) >> 9) + 32) >> 6);
}

uint8_t Saturate(uint32_t value)
{
    return static_cast<uint8_t>(std::min<uint32_t>(value, 255));
}

void ResampleRowLinear(uint16_t* work, const uint8_t* s, int srcWidth, int dstWidth)
{
    const uint32_t step = static_cast<uint32_t>((uint64_t(srcWidth) << 16) / dstWidth);
    uint32_t x = 0;
    for (int j = 0; j < dstWidth; ++j, x += step) {
        // A row of one pixel has no pair to interpolate: every output repeats it.
        const int k = srcWidth < 2 ? 0 : std::min<int>(x >> 16, srcWidth - 2);
        const int k1 = srcWidth < 2 ? 0 : k + 1;
        const int w = static_cast<int>((x & 0xFFFF) >> 1);
        for (int c = 0; c < 4; ++c)
            work[4 * j + c] = static_cast<uint16_t>(Blend(s[4 * k1 + c], s[4 * k + c], w));
    }
}

// Source pixel i covers [i x dstWidth, (i + 1) x dstWidth) and output j covers [j x srcWidth,
// (j + 1) x srcWidth): each weight is an exact overlap, and the pixel cut by an output's end splits
// into complementary parts, so the weights of every output sum to srcWidth.
void ResampleRowArea(uint16_t* work, const uint8_t* s, int srcWidth, int dstWidth)
{
    const uint32_t dw = static_cast<uint32_t>(dstWidth);
    const CAreaDivisor divisor = MakeAreaDivisor(static_cast<uint32_t>(srcWidth));
    const int whole = srcWidth / dstWidth;
    const uint32_t rest = static_cast<uint32_t>(srcWidth % dstWidth);
    uint32_t carry[4] = {0, 0, 0, 0};
    int next = 0; // first source pixel not yet counted
    int end = 0;  // (j + 1) x srcWidth / dstWidth, whole part ...
    uint32_t cut = 0; // ... and remainder: the weight of pixel `end` in output j
    for (int j = 0; j < dstWidth; ++j) {
        end += whole;
        cut += rest;
        if (cut >= dw) {
            cut -= dw;
            ++end;
        }
        uint32_t sum[4] = {0, 0, 0, 0};
        for (; next < end; ++next)
            for (int c = 0; c < 4; ++c)
                sum[c] += s[4 * next + c];
        if (cut) {
            // carry + sum x dw + p x cut as carry + (sum + p) x dw - p x (dw - cut): one product less.
            for (int c = 0; c < 4; ++c) {
                const uint32_t p = s[4 * end + c], rest = p * (dw - cut);
                work[4 * j + c] = static_cast<uint16_t>(DivideArea(carry[c] + (sum[c] + p) * dw - rest, divisor));
                carry[c] = rest;
            }
            next = end + 1;
        }
        else {
            for (int c = 0; c < 4; ++c) {
                work[4 * j + c] = static_cast<uint16_t>(DivideArea(carry[c] + sum[c] * dw, divisor));
                carry[c] = 0;
            }
        }
    }
}

} // namespace

CAreaDivisor MakeAreaDivisor(uint32_t count)
{
    count = std::clamp<uint32_t>(count, 1, kAreaMaxCount);
    const uint64_t bound = 256 * uint64_t(count) * count;
    int shift = 0;
    while ((uint64_t(1) << shift) < bound)
        ++shift;
    const uint64_t multiplier = ((uint64_t(1) << shift) + count - 1) / count;
    return {count / 2, static_cast<uint32_t>(multiplier), shift};
}

void WidenRowTo16(uint16_t* row16, const uint8_t* bytes, int groups)
{
    for (int i = 0; i < 4 * groups; ++i)
        row16[i] = bytes[i];
}

void AreaScaleAddRowMmx(uint32_t* acc, const uint16_t* row, int groups)
{
    for (int i = 0; i < 4 * groups; ++i)
        acc[i] += row[i];
}

void AreaScaleEmitRowExact(uint8_t* out, int groups, const CAreaRowStep& step, uint32_t* acc, uint32_t* carry,
                           const uint16_t* next)
{
    const uint32_t rest = step.whole - step.cut;
    for (int i = 0; i < 4 * groups; ++i) {
        const uint32_t total = carry[i] + acc[i] * step.whole + next[i] * step.cut;
        out[i] = Saturate(DivideArea(total, step.divisor));
        carry[i] = next[i] * rest;
        acc[i] = 0;
    }
}

void LinearScaleBlendRowsRounded(uint8_t* out, const uint16_t* a, const uint16_t* b, uint16_t weight, int groups)
{
    for (int i = 0; i < 4 * groups; ++i)
        out[i] = static_cast<uint8_t>(std::clamp(Blend(a[i], b[i], weight >> 1), 0, 255));
}

void ResampleRow(uint16_t* work, const uint8_t* source, int srcWidth, int dstWidth)
{
    if (srcWidth == dstWidth)
        WidenRowTo16(work, source, dstWidth);
    else if (srcWidth < dstWidth)
        ResampleRowLinear(work, source, srcWidth, dstWidth);
    else
        ResampleRowArea(work, source, srcWidth, dstWidth);
}

namespace {
const CScaleRowKernels g_scaleRowKernelsPlain{ResampleRow, AreaScaleAddRowMmx, AreaScaleEmitRowExact,
                                              LinearScaleBlendRowsRounded};
}

const KernelTable<const CScaleRowKernels> g_scaleRowKernels =
    MakeKernelTable<const CScaleRowKernels>(&g_scaleRowKernelsPlain, TAVELOR_SSE2(&g_scaleRowKernelsSse2));

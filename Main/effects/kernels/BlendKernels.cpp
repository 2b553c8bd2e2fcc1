/*
 * Holds the plain loops that blend rows with each other or with black or white, and the tables
 * that pair them with their SSE2 versions. The cross-fade and the fades share one template, to
 * which each passes two callables giving the first and the second end of the blend. The weighted
 * blend has its own loop because its weight changes from pixel to pixel.
 */
#include "Main/effects/kernels/BlendKernels.h"

namespace {

// Blends the colour bytes of every pixel between `a` (a row, or a constant when null) and `b`.
template <class A, class B>
void BlendColourBytes(std::uint8_t* out, A a, B b, int pixels, int bytesPerPixel, std::uint32_t w)
{
    // Only `out` advances; the callables get the pixel number and find their byte from the row's
    // start.
    for (int x = 0; x < pixels; ++x, out += bytesPerPixel)
        for (int c = 0; c < 3; ++c)
            out[c] = BlendByte(a(x, c), b(x, c), w);
}

} // namespace

void CrossFadeRow(std::uint8_t* out, const std::uint8_t* from, const std::uint8_t* to, int pixels, int bytesPerPixel,
                  std::uint32_t weight)
{
    // From 200 to 100 at weight 16384 gives 200 - 25 = 175; weight 65536 gives `to` exactly.
    BlendColourBytes(
        out, [&](int x, int c) { return from[x * bytesPerPixel + c]; },
        [&](int x, int c) { return to[x * bytesPerPixel + c]; }, pixels, bytesPerPixel, weight);
}

void WeightedBlendRow(std::uint8_t* out, const std::uint8_t* from, const std::uint8_t* to, const std::uint16_t* weights,
                      int pixels, int bytesPerPixel)
{
    // A 16-bit weight ends at 65535, where 0 towards 255 gives 254, while 255 towards 0 does reach
    // 0 because the shift floors.
    for (int x = 0; x < pixels; ++x, out += bytesPerPixel, from += bytesPerPixel, to += bytesPerPixel)
        for (int c = 0; c < 3; ++c)
            out[c] = BlendByte(from[c], to[c], weights[x]);
}

void FadeFromBlackRow(std::uint8_t* out, const std::uint8_t* source, int pixels, int bytesPerPixel, std::uint32_t progress)
{
    BlendColourBytes(
        out, [](int, int) { return 0; }, [&](int x, int c) { return source[x * bytesPerPixel + c]; }, pixels,
        bytesPerPixel, progress);
}

void FadeFromWhiteRow(std::uint8_t* out, const std::uint8_t* source, int pixels, int bytesPerPixel, std::uint32_t progress)
{
    BlendColourBytes(
        out, [](int, int) { return 255; }, [&](int x, int c) { return source[x * bytesPerPixel + c]; }, pixels,
        bytesPerPixel, progress);
}

void FadeToBlackRow(std::uint8_t* out, const std::uint8_t* source, int pixels, int bytesPerPixel, std::uint32_t progress)
{
    // Flooring a negative difference rounds away from the source, so any progress above 0 lowers a
    // nonzero byte by at least 1.
    BlendColourBytes(
        out, [&](int x, int c) { return source[x * bytesPerPixel + c]; }, [](int, int) { return 0; }, pixels,
        bytesPerPixel, progress);
}

void FadeToWhiteRow(std::uint8_t* out, const std::uint8_t* source, int pixels, int bytesPerPixel, std::uint32_t progress)
{
    // Here the difference is positive and floors towards the source: a byte of 254 becomes 255
    // only at progress 65536.
    BlendColourBytes(
        out, [&](int x, int c) { return source[x * bytesPerPixel + c]; }, [](int, int) { return 255; }, pixels,
        bytesPerPixel, progress);
}

const KernelTable<CrossFadeRowKernel> g_crossFadeKernels =
    MakeKernelTable<CrossFadeRowKernel>(CrossFadeRow, TAVELOR_SSE2(CrossFadeRowSse2));

const KernelTable<WeightedBlendRowKernel> g_weightedBlendKernels =
    MakeKernelTable<WeightedBlendRowKernel>(WeightedBlendRow, TAVELOR_SSE2(WeightedBlendRowSse2));

// The entries follow the values of eFadeKind, so both must change together.
const KernelTable<FadeRowKernel> g_fadeKernels[kFadeKindCount] = {
    MakeKernelTable<FadeRowKernel>(FadeFromBlackRow, TAVELOR_SSE2(FadeFromBlackRowSse2)),
    MakeKernelTable<FadeRowKernel>(FadeFromWhiteRow, TAVELOR_SSE2(FadeFromWhiteRowSse2)),
    MakeKernelTable<FadeRowKernel>(FadeToBlackRow, TAVELOR_SSE2(FadeToBlackRowSse2)),
    MakeKernelTable<FadeRowKernel>(FadeToWhiteRow, TAVELOR_SSE2(FadeToWhiteRowSse2)),
};

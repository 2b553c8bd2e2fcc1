/*
 * Packs planar YUV into YUY2 and halves 4:4:4 chroma in plain code, and builds the tables that
 * offer the packers beside their SSE2 forms. The SSE2 packers call the plain ones for the pixels
 * left at the end of a row, so a change in rounding or in the handling of odd widths has to be
 * made in both.
 */
#include "Main/core/kernels/YuvPackKernels.h"

#include <algorithm>
#include <cstddef>

#if TAVELOR_HAVE_SSE2_KERNELS
void PackYuy2RowSse2(const uint8_t*, const uint8_t*, const uint8_t*, int, uint8_t*);
void Yuv420ToYuy2Sse2(const uint8_t*, const uint8_t*, const uint8_t*, int, int, uint8_t*, int);
#endif

void PackYuy2Row(const uint8_t* y, const uint8_t* u, const uint8_t* v, int count, uint8_t* out)
{
    for (int x = 0; x < count; x += 2, out += 4) {
        // An odd last pixel pairs with itself, and the mean of two equal samples is that sample.
        // The output is therefore 4 bytes per started pair: 12 for a count of 5.
        int x1 = x + 1 < count ? x + 1 : x;
        out[0] = y[x];
        out[1] = static_cast<uint8_t>((u[x] + u[x1] + 1) >> 1);
        out[2] = y[x1];
        out[3] = static_cast<uint8_t>((v[x] + v[x1] + 1) >> 1);
    }
}

void Yuv420ToYuy2(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int height, uint8_t* out,
                  int outPitch)
{
    const ptrdiff_t chromaPitch = (width + 1) / 2;
    for (int row = 0; row < height; ++row) {
        const uint8_t* yr = y + static_cast<ptrdiff_t>(row) * width;
        // Two rows share one chroma row: at height 3, rows 0 and 1 read chroma row 0 and row 2
        // reads chroma row 1.
        const uint8_t* ur = u + (row / 2) * chromaPitch;
        const uint8_t* vr = v + (row / 2) * chromaPitch;
        uint8_t* o = out + static_cast<ptrdiff_t>(row) * outPitch;
        for (int x = 0; x < width; x += 2, o += 4) {
            o[0] = yr[x];
            o[1] = ur[x / 2];
            o[2] = yr[x + 1 < width ? x + 1 : x];
            o[3] = vr[x / 2];
        }
    }
}

void DecimateChroma444To420(const uint8_t* uIn, const uint8_t* vIn, uint8_t* uOut, uint8_t* vOut, int width,
                            int height)
{
    const int outWidth = (width + 1) / 2;
    for (int cy = 0; cy < (height + 1) / 2; ++cy) {
        const ptrdiff_t r0 = static_cast<ptrdiff_t>(2 * cy) * width;
        const ptrdiff_t r1 = static_cast<ptrdiff_t>(std::min(2 * cy + 1, height - 1)) * width;
        uint8_t* u = uOut + static_cast<ptrdiff_t>(cy) * outWidth;
        uint8_t* v = vOut + static_cast<ptrdiff_t>(cy) * outWidth;
        for (int cx = 0; cx < outWidth; ++cx) {
            const int x0 = 2 * cx, x1 = std::min(2 * cx + 1, width - 1);
            // This mean is cut, not rounded as in PackYuy2Row: 1 + 2 + 2 + 2 = 7 gives 1.
            u[cx] = static_cast<uint8_t>((uIn[r0 + x0] + uIn[r0 + x1] + uIn[r1 + x0] + uIn[r1 + x1]) >> 2);
            v[cx] = static_cast<uint8_t>((vIn[r0 + x0] + vIn[r0 + x1] + vIn[r1 + x0] + vIn[r1 + x1]) >> 2);
        }
    }
}

const KernelTable<PackYuy2RowKernel> g_packYuy2RowKernels =
    MakeKernelTable<PackYuy2RowKernel>(PackYuy2Row, TAVELOR_SSE2(PackYuy2RowSse2));
const KernelTable<Yuv420ToYuy2Kernel> g_yuv420ToYuy2Kernels =
    MakeKernelTable<Yuv420ToYuy2Kernel>(Yuv420ToYuy2, TAVELOR_SSE2(Yuv420ToYuy2Sse2));

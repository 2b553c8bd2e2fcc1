/*
 * Converts pixels between planar YUV, packed YUY2 and blue-green-red rows in fixed-point integer
 * arithmetic. The plain C++ routines here are the portable versions; the tables at the end pair
 * many of them with SSE2 variants, and two with AVX2 ones as well. Decoding goes through the
 * shared helpers TermsOf, LumaTerm, PutPixel and PlanarRowTail, while the encoders carry their own
 * weights. Those weights and rounding constants differ between encoders, so their results for one
 * pixel can differ by a level.
 */
#include "Main/core/kernels/ColorKernels.h"

#include "Main/core/kernels/ColorKernelsMath.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

using namespace colormath;

#if TAVELOR_HAVE_SSE2_KERNELS
void Yuv444ToBgr24Sse2(const uint8_t*, const uint8_t*, const uint8_t*, int, int, uint8_t*, int);
void Yuv444ToBgrx32Sse2(const uint8_t*, const uint8_t*, const uint8_t*, int, int, uint8_t*, int);
void Ycc420ToBgr24Sse2(const uint8_t*, const uint8_t*, const uint8_t*, int, int, uint8_t*, int);
void Ycc420ToBgrx32Sse2(const uint8_t*, const uint8_t*, const uint8_t*, int, int, uint8_t*, int);
void Yuv420ToBgr24Sse2(const uint8_t*, const uint8_t*, const uint8_t*, int, int, uint8_t*, int);
void Yuv420ToBgrx32Sse2(const uint8_t*, const uint8_t*, const uint8_t*, int, int, uint8_t*, int);
void Yuv444VideoToBgr24Sse2(const uint8_t*, const uint8_t*, const uint8_t*, int, int, uint8_t*, int);
void Yuv444VideoToBgrx32Sse2(const uint8_t*, const uint8_t*, const uint8_t*, int, int, uint8_t*, int);
void YccRowToBgrx32Sse2(const uint8_t*, const uint8_t*, const uint8_t*, int, uint8_t*);
void DoubleChromaRowsSse2(const uint8_t*, const uint8_t*, uint8_t*, uint8_t*, int);
FrameToYuvKernel FrameToYuv420Sse2;
// Compiled for AVX2 alone: call only where CpuRunsAvx2() says so.
void Ycc420ToBgrx32Avx2(const uint8_t*, const uint8_t*, const uint8_t*, int, int, uint8_t*, int);
void Yuv420ToBgrx32Avx2(const uint8_t*, const uint8_t*, const uint8_t*, int, int, uint8_t*, int);
#endif

namespace {

template <int BytesPerPixel>
void PutPixelX(int luma, const ChromaTerms& t, uint8_t* out)
{
    PutPixel(luma, t, out);
    // The fourth byte is cleared only for 4-byte pixels; with 3 bytes it would belong to the next
    // pixel or lie past the row.
    if constexpr (BytesPerPixel == 4)
        out[3] = 0;
}

// The planes are taken as tightly packed: luma rows are width bytes apart, and 4:2:0 chroma rows
// (width + 1) / 2, so 3 for a width of 5. Only the output has a pitch of its own.
template <bool Is420, int BytesPerPixel, const YuvToRgbCoefficients& K>
void PlanarToRgb(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int height, uint8_t* out,
                 int outPitch)
{
    if constexpr (!Is420) {
        // With a chroma sample for each pixel nothing can be shared, so PlanarRowTail does the
        // whole row, starting at column 0.
        for (int row = 0; row < height; ++row) {
            const ptrdiff_t o = static_cast<ptrdiff_t>(row) * width;
            PlanarRowTail(y + o, u + o, v + o, 0, width, out + static_cast<ptrdiff_t>(row) * outPitch, BytesPerPixel,
                          false, K);
        }
        return;
    }
    // Each chroma sample's terms serve the two by two pixels that share it.
    const ptrdiff_t chromaPitch = (width + 1) / 2;
    for (int row = 0; row < height; row += 2) {
        // An odd height leaves a last group of one row: height 5 gives rows 0-1, 2-3 and 4.
        // Without the cut, a row past the image would be read and written.
        const int rows = std::min(2, height - row);
        const uint8_t* cu = u + (row / 2) * chromaPitch;
        const uint8_t* cv = v + (row / 2) * chromaPitch;
        for (int r = 0; r < rows; ++r) {
            const uint8_t* yr = y + static_cast<ptrdiff_t>(row + r) * width;
            uint8_t* o = out + static_cast<ptrdiff_t>(row + r) * outPitch;
            for (int x = 0; x + 1 < width; x += 2, o += 2 * BytesPerPixel) {
                // TermsOf takes chroma in doubled units, which lets Yuy2Row pass the average of
                // two samples without losing the half.
                const ChromaTerms t = TermsOf(2 * (cu[x / 2] - 128), 2 * (cv[x / 2] - 128), K);
                PutPixelX<BytesPerPixel>(LumaTerm(yr[x], K.videoRange), t, o);
                PutPixelX<BytesPerPixel>(LumaTerm(yr[x + 1], K.videoRange), t, o + BytesPerPixel);
            }
            // The pair loop stops before the last column of an odd width. PlanarRowTail gets the
            // row's start pointers and the column to begin at, and finds that column's own chroma
            // sample.
            if (width % 2)
                PlanarRowTail(yr, cu, cv, width - 1, width, out + static_cast<ptrdiff_t>(row + r) * outPitch,
                              BytesPerPixel, true, K);
        }
    }
}

void YccRowToBgrx32(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int count, uint8_t* out)
{
    PlanarRowTail(y, cb, cr, 0, count, out, 4, false, kFullRange);
}

// One row of YUY2 pairs to `bytesPerPixel` pixels.
void Yuy2Row(const uint8_t* s, int width, uint8_t* out, int bytesPerPixel)
{
    // A pair is four bytes: luma, U, luma, V. Rounding up takes in the last pair of an odd width,
    // of which only the first luma is used.
    const int pairs = (width + 1) / 2;
    for (int p = 0; p < pairs; ++p) {
        const uint8_t* q = s + 4 * p;
        // The last pair has no right neighbour, so it stands in for it and its second pixel gets
        // the pair's own chroma.
        const uint8_t* next = p + 1 < pairs ? q + 4 : q;
        for (int k = 0; k < 2 && 2 * p + k < width; ++k) {
            // The first pixel takes the pair's chroma, the second the mean with the next pair's,
            // both doubled. For U samples 100 and 103 the values are -56 and -53, the latter being
            // -26.5 kept exactly.
            int u2 = k == 0 ? 2 * (q[1] - 128) : q[1] + next[1] - 256;
            int v2 = k == 0 ? 2 * (q[3] - 128) : q[3] + next[3] - 256;
            uint8_t* o = out + (2 * p + k) * bytesPerPixel;
            PutPixel(LumaTerm(q[2 * k], true), TermsOf(u2, v2, kVideoRange), o);
            if (bytesPerPixel == 4)
                o[3] = 0;
        }
    }
}

// Video-range luma of a pixel, rounded to the nearest level: 16.5 x 32768 = 540672.
int LumaOf(const uint8_t* p)
{
    // Black gives 540672 >> 15 = 16 and white (28141 x 255 + 540672) >> 15 = 235, so the result
    // fits a byte without clamping.
    return (8414 * p[2] + 16519 * p[1] + 3208 * p[0] + 540672) >> 15;
}

// Chroma of a pair from the channel sum and the luma sum: the colour difference (sum - 1.16438 x
// luma sum) in 1/32 units, then scaled by 507 / 65536 (U, blue) or 642 / 65536 (V, red).
uint8_t PairChroma(int channelSum, int lumaSum, int scale)
{
    // The 32 removes the luma offset of 16 from both pixels. For two pure blue pixels the channel
    // sum is 510 and the luma sum 2 x 41 = 82, so d is 14457 and U is (507 x 14457 + 8421376) >>
    // 16 = 240. The constant 8421376 is 128.5 x 65536, the chroma centre plus a half for rounding.
    int d = (16384 * channelSum - 19077 * (lumaSum - 32)) >> 9;
    return static_cast<uint8_t>(std::clamp((scale * d + 8421376) >> 16, 0, 255));
}

} // namespace

void YuvRowToBgr(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int count, uint8_t* out, bool is32,
                 bool is444)
{
    const int step = is32 ? 4 : 3;
    for (int x = 0; x < count; ++x) {
        // Without is444 two neighbouring pixels share a chroma sample, taken as it is, with no
        // blending towards the next one.
        int c = is444 ? x : x / 2;
        PutPixel(LumaTerm(y[x], false), TermsOf(2 * (cb[c] - 128), 2 * (cr[c] - 128), kFullRange), out + x * step);
    }
}

// Widens two separate chroma rows by repeating samples: an outWidth of 5 reads the input indices
// 0, 0, 1, 1, 2, so each input row must hold (outWidth + 1) / 2 samples.
void DoubleChromaRows(const uint8_t* in0, const uint8_t* in1, uint8_t* out0, uint8_t* out1, int outWidth)
{
    for (int x = 0; x < outWidth; ++x) {
        out0[x] = in0[x / 2];
        out1[x] = in1[x / 2];
    }
}

void Yuy2RowsToBgrx32(const uint8_t* yuy2, int yuy2Pitch, int width, int height, uint8_t* out, int outPitch)
{
    // Row offsets are computed in ptrdiff_t, so a negative pitch steps backwards through memory,
    // as for an image stored bottom row first.
    for (int row = 0; row < height; ++row)
        Yuy2Row(yuy2 + static_cast<ptrdiff_t>(row) * yuy2Pitch, width, out + static_cast<ptrdiff_t>(row) * outPitch, 4);
}

void Yuy2RowsToBgr24(const uint8_t* yuy2, int yuy2Pitch, int width, int height, uint8_t* out, int outPitch)
{
    for (int row = 0; row < height; ++row)
        Yuy2Row(yuy2 + static_cast<ptrdiff_t>(row) * yuy2Pitch, width, out + static_cast<ptrdiff_t>(row) * outPitch, 3);
}

void BgrRowsToYuy2(const uint8_t* bgr, int bgrPitch, int bytesPerPixel, int width, int height, uint8_t* yuy2,
                   int yuy2Pitch)
{
    for (int row = 0; row < height; ++row) {
        const uint8_t* s = bgr + static_cast<ptrdiff_t>(row) * bgrPitch;
        uint8_t* d = yuy2 + static_cast<ptrdiff_t>(row) * yuy2Pitch;
        // Whole four-byte pairs are written even for an odd width: 5 pixels fill 12 bytes, which
        // the destination row must have room for.
        for (int x = 0; x < width; x += 2, d += 4) {
            const uint8_t* p0 = s + x * bytesPerPixel;
            // The last pixel of an odd width is paired with itself, which gives it its own chroma
            // and repeats its luma.
            const uint8_t* p1 = x + 1 < width ? p0 + bytesPerPixel : p0;
            int y0 = LumaOf(p0), y1 = LumaOf(p1);
            d[0] = static_cast<uint8_t>(y0);
            d[1] = PairChroma(p0[0] + p1[0], y0 + y1, 507);
            d[2] = static_cast<uint8_t>(y1);
            d[3] = PairChroma(p0[2] + p1[2], y0 + y1, 642);
        }
    }
}

// All three planes have full size and share planePitch. The unnamed last parameter is the chroma
// pitch of the common kernel signature, which has no use here.
void FrameToYuv444(const uint8_t* frame, int framePitch, int width, int height, uint8_t* y, uint8_t* u, uint8_t* v,
                   int planePitch, int)
{
    for (int row = 0; row < height; ++row) {
        const uint8_t* p = frame + static_cast<ptrdiff_t>(row) * framePitch;
        const ptrdiff_t o = static_cast<ptrdiff_t>(row) * planePitch;
        // The luma product peaks at 32769 x 255 x 219 = 1829984805 for white, not far below the
        // int limit of 2147483647, so larger weights or a finer scale could overflow. White comes
        // out as 234, because 255 is scaled by 219/256.
        for (int x = 0; x < width; ++x, p += 4) {
            int b = p[0], g = p[1], r = p[2];
            // Studio-range scale 219/256 (luma) and 224/256 (chroma) of full-range products.
            y[o + x] = static_cast<uint8_t>(((((3736 * b + 19235 * g + 9798 * r) * 219) >> 8) + 540672) >> 15);
            // The weights of each chroma line add up to 0, so greys give exactly 128; 4210688 is
            // 128.5 x 32768. Pure blue reaches 240 and pure yellow 16, so no clamp is needed.
            u[o + x] = static_cast<uint8_t>(((((16384 * b - 10846 * g - 5538 * r) * 224) >> 8) + 4210688) >> 15);
            v[o + x] = static_cast<uint8_t>(((((-2654 * b - 13730 * g + 16384 * r) * 224) >> 8) + 4210688) >> 15);
        }
    }
}

void FrameToYuv420(const uint8_t* frame, int framePitch, int width, int height, uint8_t* y, uint8_t* u, uint8_t* v,
                   int planePitch, int chromaPitch)
{
    for (int row = 0; row < height; ++row) {
        const uint8_t* p = frame + static_cast<ptrdiff_t>(row) * framePitch;
        uint8_t* yRow = y + static_cast<ptrdiff_t>(row) * planePitch;
        for (int x = 0; x < width; ++x) {
            const uint8_t* q = p + 4 * x;
            // The added 524288 is exactly 16 x 32768, with no half for rounding, so the shift
            // rounds down: white gives 234 here where LumaOf gives 235.
            yRow[x] = static_cast<uint8_t>(std::clamp((8414 * q[2] + 16519 * q[1] + 3208 * q[0] + 524288) >> 15, 0, 255));
        }
        // Chroma comes from the even rows alone and is not averaged with the row below. A height
        // of 5 fills chroma rows 0, 1 and 2 from rows 0, 2 and 4.
        if (row % 2)
            continue;
        const ptrdiff_t c = static_cast<ptrdiff_t>(row / 2) * chromaPitch;
        for (int x = 0; x < width; x += 2) {
            const uint8_t* p0 = p + 4 * x;
            const uint8_t* p1 = x + 1 < width ? p0 + 4 : p0;
            // The two pixels are averaged with halves rounded up, so 10 and 11 give 11. The last
            // column of an odd width is averaged with itself.
            int b = (p0[0] + p1[0] + 1) >> 1, g = (p0[1] + p1[1] + 1) >> 1, r = (p0[2] + p1[2] + 1) >> 1;
            // 8388608 is 128 x 65536 without a half, so chroma is rounded down as the luma above
            // is.
            u[c + x / 2] = static_cast<uint8_t>(std::clamp((28784 * b - 19071 * g - 9715 * r + 8388608) >> 16, 0, 255));
            v[c + x / 2] = static_cast<uint8_t>(std::clamp((-4681 * b - 24103 * g + 28784 * r + 8388608) >> 16, 0, 255));
        }
    }
}

void Yuy2RowToPlanes(const uint8_t* yuy2, int count, uint8_t* y, uint8_t* u, uint8_t* v)
{
    for (int x = 0; x < count; ++x) {
        // Both pixels of a pair receive the same U and V, so the output planes have full width;
        // unlike Yuy2Row, nothing is blended between pairs. Pixel 3 takes its luma from byte 6 and
        // its chroma from bytes 5 and 7.
        const uint8_t* pair = yuy2 + 4 * (x / 2);
        y[x] = pair[2 * (x % 2)];
        u[x] = pair[1];
        v[x] = pair[3];
    }
}

// step is the distance between pixels in bytes. Three bytes are written for each, so with a step
// of 4 the fourth keeps its old value.
void GreyRowToRgb(const uint8_t* grey, int count, uint8_t* out, int step)
{
    for (int x = 0; x < count; ++x, out += step)
        out[0] = out[1] = out[2] = grey[x];
}

void CopyPlaneRows(const uint8_t* y, const uint8_t* u, const uint8_t* v, int count, uint8_t* yOut, uint8_t* uOut,
                   uint8_t* vOut)
{
    // The same count serves all three planes, so chroma must be as wide as luma here. Source and
    // destination must not overlap, as memcpy requires.
    std::memcpy(yOut, y, count);
    std::memcpy(uOut, u, count);
    std::memcpy(vOut, v, count);
}

// The names do not mark the range uniformly: the Yuv444 tables without "Video" and the Ycc420 ones
// use kFullRange, while the Yuv420 ones use kVideoRange. Picking the wrong table shifts contrast
// and colours without any error.
const KernelTable<YuvPlanesToRgbKernel> g_yuv444ToBgr24Kernels =
    MakeKernelTable<YuvPlanesToRgbKernel>(PlanarToRgb<false, 3, kFullRange>, TAVELOR_SSE2(Yuv444ToBgr24Sse2));
const KernelTable<YuvPlanesToRgbKernel> g_yuv444ToBgrx32Kernels =
    MakeKernelTable<YuvPlanesToRgbKernel>(PlanarToRgb<false, 4, kFullRange>, TAVELOR_SSE2(Yuv444ToBgrx32Sse2));
const KernelTable<YuvPlanesToRgbKernel> g_ycc420ToBgr24Kernels =
    MakeKernelTable<YuvPlanesToRgbKernel>(PlanarToRgb<true, 3, kFullRange>, TAVELOR_SSE2(Ycc420ToBgr24Sse2));
// WithAvx2 extends the finished table with one more variant; of the planar conversions, only the
// two from 4:2:0 to 4-byte pixels have it.
const KernelTable<YuvPlanesToRgbKernel> g_ycc420ToBgrx32Kernels =
    WithAvx2(MakeKernelTable<YuvPlanesToRgbKernel>(PlanarToRgb<true, 4, kFullRange>, TAVELOR_SSE2(Ycc420ToBgrx32Sse2)),
             TAVELOR_SSE2(Ycc420ToBgrx32Avx2));
const KernelTable<YuvPlanesToRgbKernel> g_yuv420ToBgr24Kernels =
    MakeKernelTable<YuvPlanesToRgbKernel>(PlanarToRgb<true, 3, kVideoRange>, TAVELOR_SSE2(Yuv420ToBgr24Sse2));
const KernelTable<YuvPlanesToRgbKernel> g_yuv420ToBgrx32Kernels =
    WithAvx2(MakeKernelTable<YuvPlanesToRgbKernel>(PlanarToRgb<true, 4, kVideoRange>, TAVELOR_SSE2(Yuv420ToBgrx32Sse2)),
             TAVELOR_SSE2(Yuv420ToBgrx32Avx2));
const KernelTable<YuvPlanesToRgbKernel> g_yuv444VideoToBgr24Kernels =
    MakeKernelTable<YuvPlanesToRgbKernel>(PlanarToRgb<false, 3, kVideoRange>, TAVELOR_SSE2(Yuv444VideoToBgr24Sse2));
const KernelTable<YuvPlanesToRgbKernel> g_yuv444VideoToBgrx32Kernels =
    MakeKernelTable<YuvPlanesToRgbKernel>(PlanarToRgb<false, 4, kVideoRange>, TAVELOR_SSE2(Yuv444VideoToBgrx32Sse2));
const KernelTable<YccRowToBgrxKernel> g_jpegYccToBgrx32Kernels =
    MakeKernelTable<YccRowToBgrxKernel>(YccRowToBgrx32, TAVELOR_SSE2(YccRowToBgrx32Sse2));
const KernelTable<DoubleChromaKernel> g_doubleChromaKernels =
    MakeKernelTable<DoubleChromaKernel>(DoubleChromaRows, TAVELOR_SSE2(DoubleChromaRowsSse2));
// No SSE2 variant is given for 4:4:4 frames, hence the null entry.
const KernelTable<FrameToYuvKernel> g_frameToYuv444Kernels = MakeKernelTable<FrameToYuvKernel>(FrameToYuv444, nullptr);
const KernelTable<FrameToYuvKernel> g_frameToYuv420Kernels = MakeKernelTable<FrameToYuvKernel>(FrameToYuv420, TAVELOR_SSE2(FrameToYuv420Sse2));

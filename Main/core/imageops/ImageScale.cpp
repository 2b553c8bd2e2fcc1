/*
 * Resizes pictures by nearest pixel or through ScaleAreaLinear32, and grey planes with fixed-point
 * bilinear weights. The two picture methods come in two shapes: picture to picture, or fed by a
 * callback that delivers source rows by index, so the source need not exist as a picture. The
 * nearest paths build one column map up front and reuse the target row above when the source row
 * repeats. The picture shape answers 0 when it refuses its input, while the row shape returns
 * silently.
 */
#include "Main/core/imageops/ImageScale.h"

#include "Main/core/image/ImageBase.h"
#include "Main/core/image/PixelLock.h"
#include "Main/core/imageops/AreaLinearScale.h"
#include "Main/core/util/Memory.h"
#include "Main/core/util/MyError.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace {

// Result is below src for i in 0 ... dst - 1 and never falls as i grows. From 2 to 4 the indices
// are 0, 0, 1, 1; from 4 to 2 they are 1, 3. 64-bit operands keep i * src from overflowing.
int SourceIndex(int64_t i, int64_t src, int64_t dst)
{
    return static_cast<int>((src / 2 + i * src) / dst);
}

// Byte offsets into a source row for every byte of an output row.
std::vector<int32_t> ByteMap(int srcWidth, int dstWidth, int bytesPerPixel)
{
    std::vector<int32_t> map(static_cast<size_t>(dstWidth) * bytesPerPixel);
    for (int x = 0; x < dstWidth; ++x)
        for (int k = 0; k < bytesPerPixel; ++k)
            map[static_cast<size_t>(x) * bytesPerPixel + k] = SourceIndex(x, srcWidth, dstWidth) * bytesPerPixel + k;
    return map;
}

void Gather(uint8_t* out, const uint8_t* row, const std::vector<int32_t>& map)
{
    for (size_t i = 0; i < map.size(); ++i)
        out[i] = row[map[i]];
}

// Whole-byte depths, so bpp / 8 in the callers is exact.
bool NearestDepth(int bpp)
{
    return bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
}

// Expands a source row of `bpp` bits into 4-byte work pixels.
void RowTo32(uint8_t* out, const uint8_t* in, int width, int bpp)
{
    // The fourth byte is only filler for 24-bit pixels, and RowFrom32 drops it again.
    if (bpp == 24) {
        for (int x = 0; x < width; ++x, out += 4, in += 3) {
            out[0] = in[0], out[1] = in[1], out[2] = in[2], out[3] = 0;
        }
    }
    else if (bpp == 8) {
        // Grey goes into all four bytes, so RowFrom32 can take the first one after scaling.
        for (int x = 0; x < width; ++x, out += 4)
            out[0] = out[1] = out[2] = out[3] = in[x];
    }
}

void RowFrom32(uint8_t* out, const uint8_t* in, int width, int bpp)
{
    if (bpp == 24) {
        for (int x = 0; x < width; ++x, in += 4, out += 3)
            out[0] = in[0], out[1] = in[1], out[2] = in[2];
    }
    else if (bpp == 8) {
        for (int x = 0; x < width; ++x)
            out[x] = in[4 * x];
    }
}

// Width in 4-byte work units: YUY2 pictures are scaled as pairs of pixels.
int Units(int width, int bpp)
{
    // Four bytes of YUY2 hold two pixels with shared chroma, so whole groups are blended like with
    // like. A width of 1 gives 0 units, which the callers reject.
    return bpp == 16 ? width / 2 : width;
}

} // namespace

int ScaleImageNearest(CImageBase* destination, CImageBase* source)
{
    if (!destination || !source || !NearestDepth(destination->bpp) || destination->bpp != source->bpp)
        return 0;
    CPixelLock d(destination), s(source);
    if (!d.bits || !s.bits)
        return 0;
    const int b = destination->bpp / 8;
    const size_t rowBytes = static_cast<size_t>(destination->width) * b;
    const auto map = ByteMap(source->width, destination->width, b);
    // No source index is -1, so the first row is always gathered and row y - 1 is never read at y
    // = 0.
    int previous = -1;
    for (int y = 0; y < destination->height; ++y) {
        const int sy = SourceIndex(y, source->height, destination->height);
        if (sy == previous)
            FastCopy(d.Row(y), d.Row(y - 1), rowBytes);
        else
            Gather(d.Row(y), s.Row(sy), map);
        previous = sy;
    }
    return 1;
}

void ScaleRowsNearest(int srcWidth, int srcHeight, CImageBase* destination, ScaleRowSource source, void* user)
{
    if (!destination || !source || srcWidth <= 0 || srcHeight <= 0 || !NearestDepth(destination->bpp))
        return;
    CPixelLock d(destination);
    if (!d.bits)
        return;
    const int b = destination->bpp / 8;
    // Row size rounded up to a multiple of 4 bytes: 5 pixels of 3 bytes take 16, not 15.
    std::vector<uint8_t> buffer((static_cast<size_t>(srcWidth) * b + 3) & ~size_t{3});
    const size_t rowBytes = static_cast<size_t>(destination->width) * b;
    const auto map = ByteMap(srcWidth, destination->width, b);
    int previous = -1;
    for (int y = 0; y < destination->height; ++y) {
        const int sy = SourceIndex(y, srcHeight, destination->height);
        // Repeated rows are copied from the target, so the loop asks the callback for rising
        // indices without repeats.
        if (sy == previous) {
            FastCopy(d.Row(y), d.Row(y - 1), rowBytes);
            continue;
        }
        uint8_t* rows[3] = {buffer.data(), nullptr, nullptr};
        source(user, rows, sy);
        // Reads through rows[0] and not the buffer, because the callback may have pointed it at
        // its own row.
        Gather(d.Row(y), rows[0], map);
        previous = sy;
    }
    // The callback is asked for the last row in any case and the result is dropped. Going from 4
    // rows to 1 requests row 2, then 3; from 4 to 2 it requests 1, 3 and 3 again, so a callback
    // must accept a repeat here.
    uint8_t* rows[3] = {buffer.data(), nullptr, nullptr};
    source(user, rows, srcHeight - 1);
}

int ScaleImageAreaLinear(CImageBase* destination, CImageBase* source)
{
    if (!destination || !source || destination->bpp != source->bpp)
        return 0;
    const int bpp = destination->bpp;
    if (bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return 0;
    const int sw = Units(source->width, bpp), dw = Units(destination->width, bpp);
    if (sw <= 0 || dw <= 0 || source->height <= 0 || destination->height <= 0)
        return 0;
    CPixelLock d(destination), s(source);
    if (!d.bits || !s.bits)
        return 0;
    const int level = CCpuInfo().level;
    // These depths already fill 4-byte units, so they are scaled straight between the locked
    // pictures; 8 and 24 bits pass through work rows.
    const bool direct = bpp == 32 || bpp == 16;
    std::vector<uint8_t> sourceRow(direct ? 0 : 4 * static_cast<size_t>(sw));
    ScaleRowFetch rowAt = [&](int y) -> const uint8_t* {
        if (direct)
            return s.Row(y);
        // Each fetch overwrites the same work row, so the returned pointer holds its data only
        // until the next fetch.
        RowTo32(sourceRow.data(), s.Row(y), sw, bpp);
        return sourceRow.data();
    };
    if (direct) {
        ScaleAreaLinear32(sw, source->height, rowAt, d.bits, destination->pitch, dw, destination->height, level);
        return 1;
    }
    // Holds the whole scaled picture in 4-byte pixels before narrowing: a 100 x 50 target takes
    // 20000 bytes.
    std::vector<uint8_t> out32(4 * static_cast<size_t>(dw) * destination->height);
    ScaleAreaLinear32(sw, source->height, rowAt, out32.data(), 4 * static_cast<ptrdiff_t>(dw), dw, destination->height,
                      level);
    for (int y = 0; y < destination->height; ++y)
        RowFrom32(d.Row(y), out32.data() + 4 * static_cast<size_t>(dw) * y, dw, bpp);
    return 1;
}

namespace {

void ScaleRowsAreaLinearInside(int srcWidth, int srcHeight, CImageBase* destination, ScaleRowSource source, void* user)
{
    if (!destination || !source || srcWidth <= 0 || srcHeight <= 0)
        return;
    const int bpp = destination->bpp;
    // Unlike the nearest version, 8- and 24-bit targets are left untouched and the callback is not
    // called.
    if (bpp != 32 && bpp != 16)
        return;
    CPixelLock d(destination);
    if (!d.bits)
        return;
    const int sw = Units(srcWidth, bpp), dw = Units(destination->width, bpp);
    if (sw <= 0 || dw <= 0 || destination->height <= 0)
        return;
    std::vector<uint8_t> buffer((static_cast<size_t>(srcWidth) * (bpp / 8) + 3) & ~size_t{3});
    ScaleRowFetch rowAt = [&](int y) -> const uint8_t* {
        uint8_t* rows[3] = {buffer.data(), nullptr, nullptr};
        source(user, rows, y);
        return rows[0];
    };
    ScaleAreaLinear32(sw, srcHeight, rowAt, d.bits, destination->pitch, dw, destination->height, CCpuInfo().level);
    // Ends on the last source row whatever the scaler fetched, as ScaleRowsNearest does.
    rowAt(srcHeight - 1);
}

} // namespace

// Anything thrown inside, by the callback too, reaches the caller as EMyInternalError with the
// source size; the original type and message are lost.
void ScaleRowsAreaLinear(int srcWidth, int srcHeight, CImageBase* destination, ScaleRowSource source, void* user)
{
    try {
        ScaleRowsAreaLinearInside(srcWidth, srcHeight, destination, source, user);
    }
    catch (...) {
        EMyInternalError error;
        error.Format("Scaling rows of %d x %d pixels failed", srcWidth, srcHeight);
        throw error;
    }
}

// Maps first sample to first and last to last, so shrinking skips samples instead of averaging: 9
// to 3 reads 0, 4 and 8. From 3 to 5 the step is 0 whole and 8192 of 16384, giving s0, the mean of
// s0 and s1, s1, the mean of s1 and s2, s2.
void ScaleGreyBilinear(uint8_t* dst, int dstWidth, int dstHeight, const uint8_t* src, int srcWidth, int srcHeight,
                       int dstPitch, int srcPitch)
{
    if (!dst || !src || dstWidth <= 0 || dstHeight <= 0 || srcWidth <= 0 || srcHeight <= 0)
        return;
    // Whole and 14-bit fractional steps; a target of one pixel has no step and takes the first.
    auto steps = [](int src, int dst, int* whole, int* fraction) {
        *whole = dst > 1 ? (src - 1) / (dst - 1) : 0;
        *fraction = dst > 1 ? static_cast<int>((int64_t((src - 1) % (dst - 1)) * 65536 / (dst - 1)) >> 2) : 0;
    };
    int xi, xf, yi, yf;
    steps(srcWidth, dstWidth, &xi, &xf);
    steps(srcHeight, dstHeight, &yi, &yf);
    int y = 0, wy0 = 16384, wy1 = 0;
    for (int j = 0; j < dstHeight; ++j) {
        const uint8_t* top = src + static_cast<ptrdiff_t>(y) * srcPitch;
        // With no weight on the lower row it is not addressed, which keeps the last source row
        // from reading beyond the plane.
        const uint8_t* bottom = wy1 ? top + srcPitch : top;
        uint8_t* out = dst + static_cast<ptrdiff_t>(j) * dstPitch;
        int x = 0, w0 = 16384, w1 = 0;
        for (int i = 0; i < dstWidth; ++i) {
            // Adding 8192, half of 16384, rounds to nearest: 10 and 13 at equal weights give 12.
            int t = w1 ? (top[x] * w0 + top[x + 1] * w1 + 8192) >> 14 : top[x];
            int value = t;
            if (wy1) {
                int b = w1 ? (bottom[x] * w0 + bottom[x + 1] * w1 + 8192) >> 14 : bottom[x];
                value = (t * wy0 + b * wy1 + 8192) >> 14;
            }
            out[i] = static_cast<uint8_t>(value);
            x += xi;
            w0 -= xf;
            w1 += xf;
            // The weights always sum to 16384, and xf is below that, so one carry suffices. Zero
            // must carry too: landing exactly on the last sample then leaves w1 at 0, and x + 1 is
            // not read.
            if (w0 <= 0) {
                ++x;
                w0 += 16384;
                w1 -= 16384;
            }
        }
        y += yi;
        wy0 -= yf;
        wy1 += yf;
        if (wy0 <= 0) {
            ++y;
            wy0 += 16384;
            wy1 -= 16384;
        }
    }
}

const KernelTable<ScaleImageKernel> g_scaleImageKernels{ScaleImageNearest, ScaleImageAreaLinear, ScaleImageAreaLinear};
// The entries differ in accepted depths: the first also takes 8 and 24 bits, the other two only 16
// and 32.
const KernelTable<ScaleRowsKernel> g_scaleRowsKernels{ScaleRowsNearest, ScaleRowsAreaLinear, ScaleRowsAreaLinear};

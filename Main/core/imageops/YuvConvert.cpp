/*
 * Moves whole pictures between planar YUV, packed YUY2 and 24- or 32-bit RGB. The public functions
 * follow one path: refuse unsuitable formats, depths and sizes with 0, lock both pictures, pass
 * their planes to a kernel, answer 1. Nothing is written before the checks and locks have passed.
 * The planar picture's videoRange flag decides which kernel decodes it, or whether a second pass
 * over the YUY2 output must compress the range.
 */
#include "Main/core/imageops/YuvConvert.h"

#include "Main/core/image/PixelLock.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/image/Yuv.h"
#include "Main/core/imageops/ConvertImage.h"
#include "Main/core/kernels/ColorKernels.h"
#include "Main/core/kernels/YuvPackKernels.h"
#include "Main/core/util/CpuInfo.h"

#include <array>
#include <cmath>
#include <cstring>

namespace {

// A level outside the table falls back to the plain kernel instead of indexing past the end.
int ValidLevel(int level)
{
    return level >= 0 && level < kCpuLevelCount ? level : eCpuPlain;
}

// Equal sizes pass. The conversions run over the smaller picture's width and height, so a larger
// one is neither scaled nor filled beyond that area.
bool AtLeast(const CImageBase* big, const CImageBase* small)
{
    return big->width >= small->width && big->height >= small->height;
}

// Full-range samples in video range: luma 0 ... 255 to 16 ... 235, chroma 0 ... 255 around 128 to
// 16 ... 240, rounded to the nearest level.
struct SVideoRangeTables
{
    std::array<uint8_t, 256> luma, chroma;
    SVideoRangeTables()
    {
        for (int i = 0; i < 256; ++i) {
            // 219 steps replace 255: 0 gives 16, 128 gives 125.93 and so 126, 255 gives 235.
            luma[i] = static_cast<uint8_t>(std::lround(16 + i * 219.0 / 255.0));
            // Scaling around 128 keeps neutral chroma exactly neutral: 128 stays 128, 0 gives
            // 15.56 and so 16, 255 gives 239.56 and so 240.
            chroma[i] = static_cast<uint8_t>(std::lround(128 + (i - 128) * 224.0 / 255.0));
        }
    }
};

// YUY2 rows hold Y0 U Y1 V: even bytes luma, odd bytes chroma.
void Yuy2RowsToVideoRange(uint8_t* bits, int pitch, int width, int height)
{
    // Built once, on the first call; the language makes that initialisation thread-safe.
    static const SVideoRangeTables tables;
    // An odd width still fills its last pixel pair: width 5 makes 3 pairs, 12 bytes, so the
    // padding luma is converted too.
    const int bytes = 4 * ((width + 1) / 2);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = bits + static_cast<ptrdiff_t>(y) * pitch;
        for (int i = 0; i < bytes; i += 2) {
            row[i] = tables.luma[row[i]];
            row[i + 1] = tables.chroma[row[i + 1]];
        }
    }
}

} // namespace

int ConvertYuvToRgb(int level, CImageBase* destination, CYUV* source)
{
    if (!destination || !source || destination->IsYuvImage() || !AtLeast(destination, source))
        return 0;
    if (destination->bpp != 24 && destination->bpp != 32)
        return 0;
    const bool is32 = destination->bpp == 32;
    const bool video = source->videoRange;
    // Stays null only for full-range grey, which takes the row loop at the end instead of a
    // kernel.
    const KernelTable<YuvPlanesToRgbKernel>* table = nullptr;
    // Grey pictures hold their chroma at 128 in the 4:2:0 geometry: full-range grey is its own
    // RGB, video-range grey expands like 4:2:0.
    if (source->format == eYuv420 || (source->format == eYuvGrey && video)) {
        if (video)
            table = is32 ? &g_yuv420ToBgrx32Kernels : &g_yuv420ToBgr24Kernels;
        else
            table = is32 ? &g_ycc420ToBgrx32Kernels : &g_ycc420ToBgr24Kernels;
    }
    else if (source->format == eYuv444) {
        if (video)
            table = is32 ? &g_yuv444VideoToBgrx32Kernels : &g_yuv444VideoToBgr24Kernels;
        else
            table = is32 ? &g_yuv444ToBgrx32Kernels : &g_yuv444ToBgr24Kernels;
    }
    else if (source->format != eYuvGrey)
        return 0;
    CPixelLock d(destination), s(source);
    if (!d.bits || !s.bits)
        return 0;
    if (table) {
        (*table)[ValidLevel(level)](s.bits, source->UPlane(), source->VPlane(), source->width, source->height, d.bits,
                                    destination->pitch);
        return 1;
    }
    for (int y = 0; y < source->height; ++y) {
        uint8_t* out = d.Row(y);
        GreyRowToRgb(s.bits + static_cast<ptrdiff_t>(y) * source->yPitch, source->width, out, is32 ? 4 : 3);
        // The grey expansion is followed by clearing the fourth byte of each 32-bit pixel; for 24
        // bits the loop ends at once.
        for (int x = 0; is32 && x < source->width; ++x)
            out[4 * x + 3] = 0;
    }
    return 1;
}

// The samples are first packed with their values unchanged, then brought into video range in place
// if the source is full range.
int ConvertYuvToYuy2(int level, CImageBase* destination, CYUV* source)
{
    if (!destination || !source || destination->bpp != 16 || !AtLeast(destination, source))
        return 0;
    if (source->format == eYuv422)
        return 0;
    CPixelLock d(destination), s(source);
    if (!d.bits || !s.bits)
        return 0;
    level = ValidLevel(level);
    if (source->format == eYuv444) {
        for (int y = 0; y < source->height; ++y) {
            // One offset serves all three planes, because 4:4:4 chroma has the same row layout as
            // luma.
            const ptrdiff_t o = static_cast<ptrdiff_t>(y) * source->yPitch;
            g_packYuy2RowKernels[level](s.bits + o, source->UPlane() + o, source->VPlane() + o, source->width, d.Row(y));
        }
    }
    else {
        // Grey comes this way as well and reads its chroma planes like 4:2:0.
        g_yuv420ToYuy2Kernels[level](s.bits, source->UPlane(), source->VPlane(), source->width, source->height,
                                     d.bits, destination->pitch);
    }
    // Must run exactly once per conversion: a second pass would compress the already compressed
    // samples again.
    if (!source->videoRange)
        Yuy2RowsToVideoRange(d.bits, destination->pitch, source->width, source->height);
    return 1;
}

int ConvertYuv444To420(CYUV* destination, CYUV* source)
{
    if (!destination || !source || destination->format != eYuv420 || source->format != eYuv444 ||
        destination->width != source->width || destination->height != source->height)
        return 0;
    CPixelLock d(destination), s(source);
    if (!d.bits || !s.bits)
        return 0;
    // A single block copy relies on luma rows lying exactly width bytes apart in both pictures.
    std::memcpy(d.bits, s.bits, static_cast<size_t>(source->width) * source->height);
    DecimateChroma444To420(source->UPlane(), source->VPlane(), destination->UPlane(), destination->VPlane(),
                           source->width, source->height);
    return 1;
}

// Here the destination's size sets the area converted; a larger source is cropped.
int ConvertYuy2ToRgb(CImageBase* source, CImageBase* destination)
{
    if (!source || !destination || source->bpp != 16 || !AtLeast(source, destination))
        return 0;
    if (destination->bpp != 24 && destination->bpp != 32)
        return 0;
    CPixelLock d(destination), s(source);
    if (!d.bits || !s.bits)
        return 0;
    if (destination->bpp == 32)
        Yuy2RowsToBgrx32(s.bits, source->pitch, destination->width, destination->height, d.bits, destination->pitch);
    else
        Yuy2RowsToBgr24(s.bits, source->pitch, destination->width, destination->height, d.bits, destination->pitch);
    return 1;
}

int ConvertRgbToYuy2(CImageBase* source, CImageBase* destination)
{
    if (!source || !destination || destination->bpp != 16 || !AtLeast(source, destination))
        return 0;
    if (source->bpp != 24 && source->bpp != 32)
        return 0;
    CPixelLock d(destination), s(source);
    if (!d.bits || !s.bits)
        return 0;
    // The third argument is the bytes per pixel, 3 or 4, so one routine reads both depths.
    BgrRowsToYuy2(s.bits, source->pitch, source->bpp / 8, destination->width, destination->height, d.bits,
                  destination->pitch);
    return 1;
}

int ConvertFrameToYuv(CYUV* destination, CImageBase* source)
{
    if (!destination || !source || !AtLeast(source, destination))
        return 0;
    if (destination->format != eYuv420 && destination->format != eYuv444)
        return 0;
    // Owns the widened copy of a 24-bit frame, since the kernels take 32-bit pixels. Declared
    // ahead of the locks, it is destroyed after them, so the locked source outlives its lock.
    std::unique_ptr<CRasterImage> frame32;
    if (source->bpp == 24) {
        frame32 = ConvertToBpp(source, 32);
        if (!frame32)
            return 0;
        source = frame32.get();
    }
    if (source->bpp != 32)
        return 0;
    CPixelLock d(destination), s(source);
    if (!d.bits || !s.bits)
        return 0;
    const int level = CCpuInfo().level;
    // The flag is changed only once nothing can fail any more, so a refused call leaves the
    // destination's range as it was.
    destination->videoRange = true;
    auto& table = destination->format == eYuv420 ? g_frameToYuv420Kernels : g_frameToYuv444Kernels;
    // One chroma pitch is passed for both the U and the V plane.
    table[level](s.bits, source->pitch, destination->width, destination->height, d.bits, destination->UPlane(),
                 destination->VPlane(), destination->yPitch, destination->uPitch);
    return 1;
}

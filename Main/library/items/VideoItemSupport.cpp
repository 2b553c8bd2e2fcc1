/*
 * Classifies video paths by extension and turns decoded frames into pictures that can be shown.
 * The two path functions compare the extension without regard to case and accept a null path as no
 * match. The drawing functions bring YUV data to 32-bit RGB at its own size first and leave
 * scaling and the final depth to ConvertImage. The exception is a 4:2:2 frame meant for a YUY2
 * picture of equal size, which is repacked directly with its colours untouched.
 */
#include "Main/library/items/VideoItemSupport.h"

#include "Main/core/image/PixelLock.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/image/Yuv.h"
#include "Main/core/imageops/ConvertImage.h"
#include "Main/core/imageops/YuvConvert.h"
#include "Main/core/io/PathFunctions.h"
#include "Main/core/kernels/ColorKernels.h"
#include "Main/core/text/CaseBlindCompare.h"
#include "Main/core/util/CpuInfo.h"
#include "Main/core/util/ScreenFormat.h"
#include "Main/library/items/MediaItem.h"

namespace {

// Planar 4:2:2 rows as YUY2: Y0 U Y1 V for every two pixels. The pictures have the same size.
bool PackYuy2(CImageBase* destination, CYUV* source)
{
    CPixelLock out(destination), in(source);
    // YUY2 takes four bytes for two pixels, hence the demand for 16 bits a pixel. Both locks must
    // succeed before a row is touched.
    if (!out.bits || !in.bits || destination->bpp != 16)
        return false;
    for (int y = 0; y < source->height; ++y) {
        const std::uint8_t* luma = source->buffer + static_cast<std::ptrdiff_t>(y) * source->yPitch;
        const std::uint8_t* u = source->UPlane() + static_cast<std::ptrdiff_t>(y) * source->uPitch;
        const std::uint8_t* v = source->VPlane() + static_cast<std::ptrdiff_t>(y) * source->vPitch;
        std::uint8_t* row = out.Row(y);
        // Two pixels share one U and one V: at x = 2 the bytes are Y2 U1 Y3 V1. The x + 1 test
        // stops before an odd last column, so a width of 5 writes pixels 0 to 3.
        for (int x = 0; x + 1 < source->width; x += 2, row += 4) {
            row[0] = luma[x];
            row[1] = u[x / 2];
            row[2] = luma[x + 1];
            row[3] = v[x / 2];
        }
    }
    return true;
}

} // namespace

int VideoFormatOfPath(const char* path)
{
    struct SVideoType
    {
        const char* extension;
        int format;
    };
    // Several extensions may share a format code, as the four MPEG ones do, so the code does not
    // lead back to one extension.
    static constexpr SVideoType kTypes[] = {
        {".mpg", eFormatMpeg}, {".mpeg", eFormatMpeg}, {".vob", eFormatMpeg}, {".dat", eFormatMpeg},
        {".avi", eFormatAvi},  {".wmv", eFormatWmv},   {".asf", eFormatAsf},  {".mov", eFormatMov},
        {".qt", eFormatQt},
    };
    if (!path)
        return -1;
    const char* extension = FindExtension(path);
    for (const SVideoType& type : kTypes)
        if (CaseBlindCompare(extension, type.extension) == 0)
            return type.format;
    return -1;
}

bool HasExtensionOf(const char* path, std::initializer_list<const char*> extensions)
{
    if (!path)
        return false;
    const char* extension = FindExtension(path);
    for (const char* candidate : extensions)
        if (CaseBlindCompare(extension, candidate) == 0)
            return true;
    return false;
}

int ScreenPictureBits()
{
    return GetScreenFormat().bitsPerPixel == 32 ? 32 : 24;
}

bool ConvertYuv420Planes(CImageBase* picture, const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v,
                         int width, int height)
{
    // A YUV picture is refused as the target, because the result is RGB.
    if (!picture || !y || !u || !v || width <= 0 || height <= 0 || picture->IsYuvImage())
        return false;
    // Converted at the planes' own size, then scaled, so nothing is read beyond them.
    CRasterImage frame(width, height, 32);
    if (!frame.pixels)
        return false;
    // The kernel is chosen by the processor's level. It is given no pitch for the planes, so their
    // rows must follow one another without padding.
    g_yuv420ToBgrx32Kernels[CCpuInfo().level](y, u, v, width, height, frame.pixels, frame.pitch);
    return ConvertImage(picture, nullptr, &frame, nullptr) == 1;
}

bool DrawVideoFrame(CImageBase* destination, CImageBase* frame)
{
    if (!destination || !frame)
        return false;
    if (frame->kind != eImageYuv)
        return ConvertImage(destination, nullptr, frame, nullptr) == 1;
    auto* yuv = static_cast<CYUV*>(frame);
    // The kind test above makes the cast valid. Other YUV layouts are turned away because PackYuy2
    // reads one chroma row for each luma row.
    if (yuv->format != eYuv422)
        return false;
    // Packing does no scaling, so the direct way needs equal sizes as well as a YUY2 target.
    const bool sameSize = destination->width == frame->width && destination->height == frame->height;
    if (sameSize && (destination->kind == eImageYuy2Surface || destination->kind == eImageYuy2Overlay))
        return PackYuy2(destination, yuv);
    // Any other target goes through two temporaries of the frame's size, YUY2 at 16 bits and then
    // RGB at 32. The chain below stops at the first step that fails, and the destination is handed
    // over only in the last one.
    CRasterImage packed(frame->width, frame->height, 16);
    CRasterImage rgb(frame->width, frame->height, 32);
    return packed.pixels && rgb.pixels && PackYuy2(&packed, yuv) && ConvertYuy2ToRgb(&packed, &rgb) &&
           ConvertImage(destination, nullptr, &rgb, nullptr) == 1;
}

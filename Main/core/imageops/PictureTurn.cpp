/*
 * Copies pictures turned or mirrored, combines two turns into one, and reads the wanted turn from
 * EXIF data. A turn is a transpose followed by mirrors, and one plane routine carries it out for
 * packed RGB pixels and for single YUV planes alike. The picture routine checks sizes and formats
 * before it writes, so a refused pair leaves the target as it was. The EXIF reader walks the first
 * TIFF directory with bounds checks and tells data that end too early (0) from data without a
 * usable orientation (1).
 */
#include "Main/core/imageops/PictureTurn.h"

#include "Main/core/image/ImageBase.h"
#include "Main/core/image/PixelLock.h"
#include "Main/core/image/Yuv.h"

#include <cstdint>
#include <cstring>

namespace {

unsigned Read16(const unsigned char* p, bool little)
{
    return little ? p[0] | p[1] << 8 : p[0] << 8 | p[1];
}

std::uint32_t Read32(const unsigned char* p, bool little)
{
    // Bytes are widened to unsigned 32 bits before shifting, as a top byte of 128 or more shifted
    // by 24 would not fit a signed int.
    return little ? std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24
                  : std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | std::uint32_t{p[3]};
}

} // namespace

void TurnPlane(std::uint8_t* target, std::ptrdiff_t targetPitch, int width, int height, const std::uint8_t* source,
               std::ptrdiff_t sourcePitch, int bytes, SPictureTurn turn)
{
    // Walks the target and fetches each pixel from the source, undoing the mirrors first and the
    // transpose last. For {true, true, false} and a source 4 wide and 3 high, target (0, 0) has u
    // = 2, v = 0 and takes source column 0, row 2: the bottom left corner, a clockwise quarter
    // turn. The buffers must not overlap.
    for (int y = 0; y < height; ++y) {
        std::uint8_t* out = target + y * targetPitch;
        const int v = turn.mirrorY ? height - 1 - y : y;
        for (int x = 0; x < width; ++x) {
            const int u = turn.mirrorX ? width - 1 - x : x;
            // (u, v) in the transposed picture is (v, u) in the source.
            const int sx = turn.swap ? v : u;
            const int sy = turn.swap ? u : v;
            std::memcpy(out + static_cast<std::ptrdiff_t>(x) * bytes, source + sy * sourcePitch + sx * bytes, bytes);
        }
    }
}

SPictureTurn SPictureTurn::FromExifOrientation(int orientation)
{
    switch (orientation) {
    case 2: return {false, true, false};
    case 3: return {false, true, true};
    case 4: return {false, false, true};
    case 5: return {true, false, false};
    case 6: return {true, true, false};
    case 7: return {true, true, true};
    case 8: return {true, false, true};
    default: return {};
    }
}

SPictureTurn SPictureTurn::Combine(SPictureTurn first, SPictureTurn then)
{
    // A transpose after a mirror mirrors the other axis.
    const bool firstX = then.swap ? first.mirrorY : first.mirrorX;
    const bool firstY = then.swap ? first.mirrorX : first.mirrorY;
    // Two transposes or two mirrors of one axis cancel. Orientation 6 done twice gives {false,
    // true, true}, the half turn of orientation 3.
    return {first.swap != then.swap, firstX != then.mirrorX, firstY != then.mirrorY};
}

int TurnPicture(CImageBase* target, CImageBase* source, SPictureTurn turn)
{
    if (!target || !source)
        return 0;
    const int w = turn.swap ? source->height : source->width;
    const int h = turn.swap ? source->width : source->height;
    if (target->width != w || target->height != h || w <= 0 || h <= 0)
        return 0;
    if (source->IsYuvImage() || target->IsYuvImage()) {
        auto* from = dynamic_cast<CYUV*>(source);
        auto* to = dynamic_cast<CYUV*>(target);
        if (!from || !to || !from->buffer || !to->buffer || from->format != to->format ||
            (from->format != eYuvGrey && from->format != eYuv420 && from->format != eYuv444))
            return 0;
        TurnPlane(to->buffer, to->yPitch, w, h, from->buffer, from->yPitch, 1, turn);
        TurnPlane(to->UPlane(), to->uPitch, to->ChromaWidth(), to->ChromaHeight(), from->UPlane(), from->uPitch, 1, turn);
        TurnPlane(to->VPlane(), to->vPitch, to->ChromaWidth(), to->ChromaHeight(), from->VPlane(), from->vPitch, 1, turn);
        to->videoRange = from->videoRange;
        return 1;
    }
    if (target->bpp != source->bpp || (source->bpp != 8 && source->bpp != 16 && source->bpp != 24 && source->bpp != 32))
        return 0;
    CPixelLock from(source);
    CPixelLock to(target);
    if (!from.bits || !to.bits)
        return 0;
    TurnPlane(to.bits, target->pitch, w, h, from.bits, source->pitch, source->bpp / 8, turn);
    return 1;
}

int ReadExifOrientation(const unsigned char* data, unsigned long size)
{
    const int value = ReadExifOrientationFrom(data, size);
    return value ? value : 1;
}

int ReadExifOrientationFrom(const unsigned char* data, unsigned long size)
{
    // Six bytes of identifier and the eight of the TIFF header are needed to find the directory.
    if (!data || size < 14)
        return 0;
    if (std::memcmp(data, "Exif\0\0", 6) != 0)
        return 1;
    const unsigned char* tiff = data + 6;
    const unsigned long length = size - 6;
    bool little = false;
    if (tiff[0] == 'I' && tiff[1] == 'I')
        little = true;
    else if (tiff[0] != 'M' || tiff[1] != 'M')
        return 1;
    const std::uint32_t ifd = Read32(tiff + 4, little);
    // Offsets count from the TIFF header. Subtracting after the first test avoids a sum that could
    // wrap around.
    if (ifd > length || length - ifd < 2)
        return 0;
    const unsigned count = Read16(tiff + ifd, little);
    for (unsigned i = 0; i < count; ++i) {
        // Two bytes of entry count, then 12 bytes per entry: tag, type, count and value at offsets
        // 0, 2, 4 and 8.
        const unsigned long entry = ifd + 2 + 12ul * i;
        if (entry + 12 > length)
            return 0;
        // A SHORT of count 1 sits in the first two bytes of the value field.
        if (Read16(tiff + entry, little) == 0x0112) {
            if (Read16(tiff + entry + 2, little) != 3)
                return 1;
            const unsigned value = Read16(tiff + entry + 8, little);
            return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
        }
    }
    return 1;
}

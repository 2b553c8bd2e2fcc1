/*
 * Draws pictures on a device context as top-down bitmaps. A picture is first brought to a form the
 * device call can read, by a depth conversion or a copy with tight rows, then locked and described
 * by a bitmap header for the length of that call. Colour fills take the same path: a one-colour
 * picture is made and drawn. Planar pictures are refused by the drawing calls, so centred painting
 * converts a CYUV to 32 bits beforehand.
 */
#include "Main/core/imageops/ImageDC.h"

#include "Main/core/image/ImageCopy.h"
#include "Main/core/image/PixelLock.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/image/Yuv.h"
#include "Main/core/imageops/ConvertImage.h"
#include "Main/core/imageops/YuvConvert.h"
#include "Main/core/util/CpuInfo.h"

#include <memory>

namespace {

// A bitmap's rows are exactly `stride` apart; pictures with wider rows (16-byte rows, views) are
// drawn from a copy with 4-byte rows.
std::unique_ptr<CImageBase> WithBitmapRows(CImageBase* picture)
{
    // Null tells the caller to draw the picture itself.
    if (picture->pitch == picture->stride && !picture->isView)
        return nullptr;
    return CloneImage(picture);
}

// A picture's rows held for a device call, with the bitmap header that describes them; `lock.bits`
// is null when the picture holds none.
struct SLockedBitmap
{
    // The lock lasts as long as this object, so it has to stay alive until the device call
    // returns.
    explicit SLockedBitmap(CImageBase* picture) : lock(picture) { FillBitmapInfoHeader(picture, &header); }

    CPixelLock lock;
    SBitmapInfoHeader header;
};

} // namespace

void FillBitmapInfoHeader(const CImageBase* picture, SBitmapInfoHeader* header)
{
    *header = SBitmapInfoHeader{};
    // The size of the header structure itself; compression 0 below means plain uncompressed
    // pixels.
    header->biSize = 40;
    header->biWidth = picture->width;
    header->biHeight = -picture->height;
    header->biPlanes = 1;
    header->biBitCount = static_cast<uint16_t>(picture->bpp);
    header->biCompression = 0;
    header->biSizeImage = static_cast<uint32_t>(picture->size);
    header->biXPelsPerMeter = header->biYPelsPerMeter = 7874;
    header->biClrUsed = picture->bpp <= 8 ? 256 : 0;
}

int DrawImageToDC(CImageBase* picture, IDrawContext* dc, int x, int y, const RECT* sourceRect)
{
    if (!picture || !dc || picture->IsYuvImage())
        return 0;
    std::unique_ptr<CImageBase> temporary;
    if (picture->bpp == 8) {
        // The converted picture has 4-byte rows already, so it needs no second copy.
        temporary = ConvertToBpp(picture, dc->BitsPerPixel());
        if (!temporary)
            return 0; // devices other than 24 or 32 bits do not show grey pictures
    }
    else {
        temporary = WithBitmapRows(picture);
    }
    // The temporary is declared before the lock on it and is therefore destroyed after the lock is
    // released.
    CImageBase* drawn = temporary ? temporary.get() : picture;
    SLockedBitmap bitmap(drawn);
    if (!bitmap.lock.bits)
        return 0;
    if (!sourceRect)
        return dc->SetDIBitsToDevice(x, y, drawn->width, drawn->height, 0, 0, bitmap.header, bitmap.lock.bits)
                   ? 1
                   : 0;
    // The device call counts source rows from the bottom: in a picture 100 high, a rectangle from
    // row 10 to 30 starts at 100 - 30 = 70.
    return dc->SetDIBitsToDevice(x, y, sourceRect->right - sourceRect->left, sourceRect->bottom - sourceRect->top,
                                 sourceRect->left, drawn->height - sourceRect->bottom, bitmap.header,
                                 bitmap.lock.bits)
               ? 1
               : 0;
}

int StretchImageToDC(CImageBase* picture, IDrawContext* dc, const RECT& destination)
{
    if (!picture || !dc || picture->IsYuvImage())
        return 0;
    auto temporary = WithBitmapRows(picture);
    CImageBase* drawn = temporary ? temporary.get() : picture;
    SLockedBitmap bitmap(drawn);
    if (!bitmap.lock.bits)
        return 0;
    return dc->StretchDIBits(destination, bitmap.header, bitmap.lock.bits) ? 1 : 0;
}

void FillDCRect(IDrawContext* dc, int x, int y, int width, int height, uint32_t colour)
{
    // FillDCOutsideRect relies on this test to drop bands of zero or negative size.
    if (!dc || width < 1 || height < 1)
        return;
    const SRgbColor rgb{static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8), static_cast<uint8_t>(colour)};
    auto filled = CRasterImage::CreateFilled(width, height, 24, &rgb);
    if (filled)
        DrawImageToDC(filled.get(), dc, x, y, nullptr);
}

void FillDCOutsideRect(IDrawContext* dc, int areaWidth, int areaHeight, const RECT& rect, uint32_t colour)
{
    // The side bands span only the rectangle's rows, so the corners belong to the top and bottom
    // bands. An area of 100x80 around (20, 10, 80, 70) gets 100x10 above and below and 20x60 at
    // each side.
    FillDCRect(dc, 0, 0, areaWidth, rect.top, colour);
    FillDCRect(dc, 0, rect.top, rect.left, rect.bottom - rect.top, colour);
    FillDCRect(dc, rect.right, rect.top, areaWidth - rect.right, rect.bottom - rect.top, colour);
    FillDCRect(dc, 0, rect.bottom, areaWidth, areaHeight - rect.bottom, colour);
}

void PaintImageCentered(CImageBase* picture, IDrawContext* dc, int areaWidth, int areaHeight, int colour)
{
    if (!dc)
        return;
    if (!picture) {
        FillDCRect(dc, 0, 0, areaWidth, areaHeight, static_cast<uint32_t>(colour));
        return;
    }
    std::unique_ptr<CRasterImage> rgb;
    if (auto* yuv = dynamic_cast<CYUV*>(picture)) {
        rgb = std::make_unique<CRasterImage>(picture->width, picture->height, 32);
        if (!rgb->pixels || !ConvertYuvToRgb(CCpuInfo().level, rgb.get(), yuv))
            return;
    }
    CImageBase* drawn = rgb ? rgb.get() : picture;
    // A picture larger than the area gets a negative offset, so its middle is what shows; the
    // bands around it then come out empty.
    const int x = (areaWidth - drawn->width) >> 1, y = (areaHeight - drawn->height) >> 1;
    DrawImageToDC(drawn, dc, x, y, nullptr);
    if (colour != -1)
        FillDCOutsideRect(dc, areaWidth, areaHeight, RECT{x, y, x + drawn->width, y + drawn->height},
                          static_cast<uint32_t>(colour));
}

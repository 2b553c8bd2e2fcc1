/*
 * Carries pictures over to GDI bitmaps and icons and back. ReadBitmap fetches a bitmap's
 * description and bits for the two readers, one for 8 to 32 bits and one for 1-bit masks. The icon
 * functions are built on these: an icon is a colour bitmap plus a mask, made from the picture's
 * corner colour in one direction and used to blend over a background in the other. Bitmaps and
 * icons that are returned belong to the caller; those made on the way are deleted here.
 */
#include "Main/core/display/ImageBitmaps.h"

#include "Main/core/image/ImageCopy.h"
#include "Main/core/image/PixelLock.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/imageops/FittedImage.h"
#include "Main/core/imageops/ImageOps.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// A bitmap's description and its bits in rows of bmWidthBytes; empty when it cannot be read.
struct SBitmapBits
{
    BITMAP info{};
    std::vector<std::uint8_t> bits;
};

bool ReadBitmap(HBITMAP bitmap, SBitmapBits& out)
{
    if (!bitmap || GetObject(bitmap, sizeof out.info, &out.info) == 0)
        return false;
    const std::size_t bytes = static_cast<std::size_t>(out.info.bmWidthBytes) * out.info.bmHeight;
    out.bits.resize(bytes);
    // Fewer bytes than asked for count as failure, so the readers can rely on bmHeight full rows
    // of bmWidthBytes.
    return bytes > 0 && GetBitmapBits(bitmap, static_cast<LONG>(bytes), out.bits.data()) == static_cast<LONG>(bytes);
}

// Entry i gets i in all four bytes; a picture without a palette is left as it is.
void SetGreyPalette(CRasterImage& picture)
{
    for (int i = 0; picture.palette && i < 256; ++i)
        std::memset(picture.palette + 4 * i, i, 4);
}

} // namespace

HBITMAP ImageToBitmap(CImageBase* picture)
{
    if (!picture || picture->IsYuvImage())
        return nullptr;
    // A view's rows lie inside its parent's: hand over a copy with rows of its own.
    std::unique_ptr<CImageBase> copy;
    if (picture->isView) {
        copy = CloneImage(picture);
        if (!copy)
            return nullptr;
        picture = copy.get();
    }
    // The picture's own pitch is given as the bitmap's row size, so its memory can be handed over
    // in one piece below.
    BITMAP description{0, picture->width, picture->height, picture->pitch, 1, static_cast<WORD>(picture->bpp),
                       nullptr};
    HBITMAP bitmap = CreateBitmapIndirect(&description);
    if (!bitmap)
        return nullptr;
    CPixelLock lock(picture);
    if (!lock.bits || SetBitmapBits(bitmap, static_cast<DWORD>(picture->size), lock.bits) == 0) {
        DeleteObject(bitmap);
        return nullptr;
    }
    return bitmap;
}

std::unique_ptr<CRasterImage> ImageFromBitmap(HBITMAP bitmap)
{
    SBitmapBits read;
    if (!ReadBitmap(bitmap, read))
        return nullptr;
    const int bpp = read.info.bmBitsPixel;
    // 1-bit bitmaps are refused here; MonoBitmapToImage reads those.
    if (bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return nullptr;
    auto picture = std::make_unique<CRasterImage>(read.info.bmWidth, read.info.bmHeight, bpp);
    if (!picture->pixels)
        return nullptr;
    // The bitmap's rows may be shorter or longer than the picture's 4-byte rows: copied row by
    // row, with the picture's row padding cleared.
    const std::size_t rowBytes = std::min<std::size_t>(picture->stride, read.info.bmWidthBytes);
    for (int y = 0; y < picture->height; ++y) {
        std::uint8_t* row = picture->pixels + static_cast<std::ptrdiff_t>(y) * picture->pitch;
        // With 10-byte bitmap rows and 12-byte picture rows, 10 bytes are copied and the last 2
        // cleared.
        std::memcpy(row, read.bits.data() + static_cast<std::size_t>(y) * read.info.bmWidthBytes, rowBytes);
        std::memset(row + rowBytes, 0, picture->stride - rowBytes);
    }
    SetGreyPalette(*picture);
    return picture;
}

std::unique_ptr<CRasterImage> MonoBitmapToImage(HBITMAP bitmap)
{
    SBitmapBits read;
    if (!ReadBitmap(bitmap, read) || read.info.bmBitsPixel != 1)
        return nullptr;
    auto picture = std::make_unique<CRasterImage>(read.info.bmWidth, read.info.bmHeight, 8);
    if (!picture->pixels)
        return nullptr;
    // Each row starts at its own bmWidthBytes boundary, whatever the width.
    for (int y = 0; y < picture->height; ++y) {
        const std::uint8_t* bits = read.bits.data() + static_cast<std::size_t>(y) * read.info.bmWidthBytes;
        std::uint8_t* row = picture->pixels + static_cast<std::ptrdiff_t>(y) * picture->pitch;
        std::memset(row, 0, picture->stride);
        // The leftmost pixel is the highest bit: x = 10 is byte 1, shifted right by 5. A set bit,
        // which in an icon's mask lets the background through, becomes 0, and a clear one 255.
        for (int x = 0; x < picture->width; ++x)
            row[x] = (bits[x >> 3] >> (7 - (x & 7))) & 1 ? 0 : 255;
    }
    SetGreyPalette(*picture);
    return picture;
}

HICON CreateIconFromImage(CImageBase* picture, int, bool cursor, int hotX, int hotY)
{
    if (!picture || (picture->bpp != 24 && picture->bpp != 32) || picture->IsYuvImage())
        return nullptr;
    // The corner's colour marks the transparent pixels, wherever in the picture it occurs.
    const std::uint32_t key = GetCornerColor(picture);
    std::unique_ptr<CImageBase> colour = CloneImage(picture);
    std::unique_ptr<CRasterImage> mask = MakeKeyMask(picture, static_cast<int>(key), picture->bpp);
    if (!colour || !mask)
        return nullptr;
    // Windows combines the colour bitmap with the background by XOR where the mask is set, so
    // those pixels must be 0 to leave the background unchanged. The mask was made from the
    // untouched picture.
    ReplaceColor(colour.get(), key, 0);
    ICONINFO info{cursor ? FALSE : TRUE, static_cast<DWORD>(hotX), static_cast<DWORD>(hotY), ImageToBitmap(mask.get()),
                  ImageToBitmap(colour.get())};
    // CreateIconIndirect copies both bitmaps, so they are deleted afterwards whether it succeeded
    // or not.
    HICON icon = info.hbmMask && info.hbmColor ? CreateIconIndirect(&info) : nullptr;
    DeleteObject(info.hbmMask);
    DeleteObject(info.hbmColor);
    return icon;
}

std::unique_ptr<CImageBase> ImageFromIcon(HICON icon, std::uint32_t background, int width, int height)
{
    ICONINFO info{};
    if (!GetIconInfo(icon, &info))
        return nullptr;
    std::unique_ptr<CRasterImage> colour = ImageFromBitmap(info.hbmColor);
    std::unique_ptr<CRasterImage> mask = MonoBitmapToImage(info.hbmMask);
    // GetIconInfo makes new bitmaps for its caller, so they are deleted before any of the checks
    // can return.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    // A black and white icon has no colour bitmap and so ends here with null.
    if (!colour || !mask || (colour->bpp != 24 && colour->bpp != 32))
        return nullptr;
    // The background is read from the high byte down: 0xFF8000 gives 255, 128, 0.
    const SRgbColor fill{static_cast<std::uint8_t>(background >> 16), static_cast<std::uint8_t>(background >> 8),
                         static_cast<std::uint8_t>(background)};
    std::unique_ptr<CRasterImage> drawn = CRasterImage::CreateFilled(colour->width, colour->height, colour->bpp, &fill);
    if (!drawn || !MaskBlendImage(drawn.get(), 0, 0, colour.get(), mask.get(), nullptr, nullptr))
        return nullptr;
    // A width or height of 0 or less asks for the icon's own size.
    if (width <= 0 || height <= 0 || (width == drawn->width && height == drawn->height))
        return drawn;
    auto fitted = std::make_unique<CRasterImage>(width, height, drawn->bpp);
    if (!fitted->pixels || !ConvertImageFitted(fitted.get(), drawn.get(), true, 0))
        return nullptr;
    return fitted;
}

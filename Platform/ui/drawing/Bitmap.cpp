/*
 * Keeps Windows-style bitmaps and icons as QImage objects behind their handles. MakeBitmap checks
 * size and depth for each new bitmap, and PutBits and TakeBits translate between the caller's row
 * layout and the image's own. An icon holds copies of its colour and mask bitmaps plus a composed
 * picture with transparency, ready for drawing. Create functions and GetIconInfo hand out objects
 * the caller must release with DeleteObject or DestroyIcon; the image accessors at the end only
 * lend pointers.
 */
#include "Platform/ui/drawing/Bitmap.h"

#include "Platform/ui/drawing/BitmapQt.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

struct BitmapObject
{
    // The image aligns its rows in its own way; widthBytes is the row length the caller declared,
    // by which bits are read and written.
    QImage image;
    LONG widthBytes = 0;
    WORD bitsPixel = 0;
};

struct IconObject
{
    BOOL fIcon = TRUE;
    POINT hotSpot{};
    BitmapObject colour;
    BitmapObject mask; // one bit a pixel, set where transparent
    QImage composed;
};

namespace {

// Bitmaps larger than this many pixels a side are refused, as pictures are.
constexpr LONG kMaxBitmapSide = 65535;

// The formats are chosen so that rows can be copied byte for byte: BGR888, for one, has blue first
// in memory, as Windows bitmaps do. Depths not listed are refused by MakeBitmap.
QImage::Format FormatOfDepth(int bitsPerPixel)
{
    switch (bitsPerPixel) {
    case 1: return QImage::Format_Mono;
    case 8: return QImage::Format_Grayscale8;
    case 16: return QImage::Format_RGB16;
    case 24: return QImage::Format_BGR888;
    case 32: return QImage::Format_RGB32;
    default: return QImage::Format_Invalid;
    }
}

std::int64_t PixelRowBytes(std::int64_t width, int bitsPerPixel)
{
    // Rounds up to whole bytes: 9 pixels of one bit need (9 + 7) / 8 = 2.
    return (width * bitsPerPixel + 7) / 8;
}

// Rows of two-byte multiples, as bitmap bits are laid out when no row length is given.
LONG WordRowBytes(LONG width, int bitsPerPixel)
{
    // 17 pixels of one bit give (17 + 15) / 16 * 2 = 4 bytes. The 64-bit product keeps large
    // widths from overflowing.
    return static_cast<LONG>((static_cast<std::int64_t>(width) * bitsPerPixel + 15) / 16 * 2);
}

// Leaves the bitmap untouched when it fails. The limit on widthBytes * height is what lets
// TotalBytes multiply in plain LONG, and the minimum row length keeps the copies within the
// caller's rows.
bool MakeBitmap(BitmapObject& bitmap, LONG width, LONG height, int bitsPerPixel, LONG widthBytes)
{
    QImage::Format format = FormatOfDepth(bitsPerPixel);
    if (format == QImage::Format_Invalid || width <= 0 || height <= 0 || width > kMaxBitmapSide ||
        height > kMaxBitmapSide || widthBytes % 2 != 0 || widthBytes < PixelRowBytes(width, bitsPerPixel) ||
        static_cast<std::int64_t>(widthBytes) * height > INT32_MAX)
        return false;
    QImage image(width, height, format);
    if (image.isNull())
        return false;
    if (format == QImage::Format_Mono)
        image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)}); // a set bit is white
    image.fill(0);
    bitmap.image = std::move(image);
    bitmap.widthBytes = widthBytes;
    bitmap.bitsPixel = static_cast<WORD>(bitsPerPixel);
    return true;
}

LONG TotalBytes(const BitmapObject& bitmap)
{
    return bitmap.widthBytes * bitmap.image.height();
}

// Copies bytes laid out in rows of widthBytes into the image, at most `bytes` of them.
LONG PutBits(BitmapObject& bitmap, std::int64_t bytes, const std::uint8_t* bits)
{
    // Three pixels of 24 bits fill 9 bytes of a 10-byte row. With 15 bytes given, row 0 takes 9,
    // row 1 starts at 10 and takes the remaining 5, and a third row is left alone. The answer is
    // 15, padding included.
    const std::int64_t rowBytes = PixelRowBytes(bitmap.image.width(), bitmap.bitsPixel);
    bytes = std::min<std::int64_t>(bytes, TotalBytes(bitmap));
    for (int row = 0; row < bitmap.image.height(); ++row) {
        const std::int64_t start = static_cast<std::int64_t>(row) * bitmap.widthBytes;
        if (start >= bytes)
            break;
        std::memcpy(bitmap.image.scanLine(row), bits + start, static_cast<std::size_t>(std::min(rowBytes, bytes - start)));
    }
    return static_cast<LONG>(bytes);
}

LONG TakeBits(const BitmapObject& bitmap, std::int64_t bytes, std::uint8_t* bits)
{
    const std::int64_t rowBytes = PixelRowBytes(bitmap.image.width(), bitmap.bitsPixel);
    bytes = std::min<std::int64_t>(bytes, TotalBytes(bitmap));
    std::memset(bits, 0, static_cast<std::size_t>(bytes)); // the rows' padding
    for (int row = 0; row < bitmap.image.height(); ++row) {
        const std::int64_t start = static_cast<std::int64_t>(row) * bitmap.widthBytes;
        if (start >= bytes)
            break;
        std::memcpy(bits + start, bitmap.image.constScanLine(row),
                    static_cast<std::size_t>(std::min(rowBytes, bytes - start)));
    }
    return static_cast<LONG>(bytes);
}

bool MaskBitAt(const QImage& mask, int x, int y)
{
    // The stored index is read, not the colour, so the mask's colour table has no influence.
    if (mask.format() == QImage::Format_Mono)
        return mask.pixelIndex(x, y) == 1;
    // Deeper masks: white is transparent, as a colour bitmap turned monochrome on a white
    // background would have it.
    return (mask.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
}

} // namespace

HBITMAP CreateBitmapIndirect(const BITMAP* description)
{
    if (!description || description->bmPlanes != 1)
        return nullptr;
    auto bitmap = std::make_unique<BitmapObject>();
    if (!MakeBitmap(*bitmap, description->bmWidth, description->bmHeight, description->bmBitsPixel,
                    description->bmWidthBytes))
        return nullptr;
    // Without bits the bitmap stays zero-filled. With them, the caller's buffer must hold
    // bmWidthBytes * bmHeight bytes.
    if (description->bmBits)
        PutBits(*bitmap, TotalBytes(*bitmap), static_cast<const std::uint8_t*>(description->bmBits));
    return bitmap.release();
}

LONG SetBitmapBits(HBITMAP bitmap, DWORD bytes, const void* bits)
{
    if (!bitmap || !bits)
        return 0;
    // The DWORD count widens to 64 bits, so a huge value stays positive and is cut to the bitmap's
    // size.
    return PutBits(*bitmap, bytes, static_cast<const std::uint8_t*>(bits));
}

LONG GetBitmapBits(HBITMAP bitmap, LONG bytes, void* bits)
{
    if (!bitmap || !bits || bytes <= 0)
        return 0;
    return TakeBits(*bitmap, bytes, static_cast<std::uint8_t*>(bits));
}

int GetObject(HBITMAP bitmap, int size, void* record)
{
    if (!bitmap || !record || size < static_cast<int>(sizeof(BITMAP)))
        return 0;
    // bmBits stays null in the record: the pixels are to be had through GetBitmapBits.
    BITMAP out{};
    out.bmWidth = bitmap->image.width();
    out.bmHeight = bitmap->image.height();
    out.bmWidthBytes = bitmap->widthBytes;
    out.bmPlanes = 1;
    out.bmBitsPixel = bitmap->bitsPixel;
    std::memcpy(record, &out, sizeof out);
    return sizeof out;
}

BOOL DeleteObject(HBITMAP bitmap)
{
    if (!bitmap)
        return FALSE;
    delete bitmap;
    return TRUE;
}

// Both bitmaps are required and must be of equal size. The icon keeps its own copies, so the
// caller still owns the two it passed in.
HICON CreateIconIndirect(const ICONINFO* info)
{
    if (!info || !info->hbmColor || !info->hbmMask)
        return nullptr;
    const QImage& colour = info->hbmColor->image;
    const QImage& mask = info->hbmMask->image;
    if (colour.size() != mask.size())
        return nullptr;
    auto icon = std::make_unique<IconObject>();
    icon->fIcon = info->fIcon;
    icon->hotSpot = POINT{static_cast<LONG>(info->xHotspot), static_cast<LONG>(info->yHotspot)};
    icon->colour = *info->hbmColor; // images are shared until one of them is written
    if (!MakeBitmap(icon->mask, mask.width(), mask.height(), 1, WordRowBytes(mask.width(), 1)))
        return nullptr;
    // ARGB32 adds the alpha channel that the loop below fills from the mask: 0 clears a
    // transparent pixel entirely, and 0xFF000000 makes any other opaque.
    icon->composed = colour.convertToFormat(QImage::Format_ARGB32);
    if (icon->composed.isNull())
        return nullptr;
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x) {
            const bool transparent = MaskBitAt(mask, x, y);
            icon->mask.image.setPixel(x, y, transparent ? 1 : 0);
            if (transparent)
                icon->composed.setPixel(x, y, 0);
            else
                icon->composed.setPixel(x, y, icon->composed.pixel(x, y) | 0xFF000000u);
        }
    return icon.release();
}

BOOL GetIconInfo(HICON icon, ICONINFO* info)
{
    if (!icon || !info)
        return FALSE;
    // Both copies are made before the record is written, and the smart pointers free the first if
    // making the second throws. The caller owns the two bitmaps afterwards.
    auto colour = std::make_unique<BitmapObject>(icon->colour);
    auto mask = std::make_unique<BitmapObject>(icon->mask);
    info->fIcon = icon->fIcon;
    info->xHotspot = static_cast<DWORD>(icon->hotSpot.x);
    info->yHotspot = static_cast<DWORD>(icon->hotSpot.y);
    info->hbmColor = colour.release();
    info->hbmMask = mask.release();
    return TRUE;
}

BOOL DestroyIcon(HICON icon)
{
    if (!icon)
        return FALSE;
    delete icon;
    return TRUE;
}

// The pointer leads into the bitmap object and is valid until DeleteObject.
const QImage* BitmapImage(HBITMAP bitmap)
{
    return bitmap ? &bitmap->image : nullptr;
}

const QImage* IconImage(HICON icon)
{
    return icon ? &icon->composed : nullptr;
}

POINT IconHotSpot(HICON icon)
{
    return icon ? icon->hotSpot : POINT{};
}

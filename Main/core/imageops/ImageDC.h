#pragma once

// Drawing pictures on device contexts. IDrawContext is what these calls need of a device context;
// the window layer implements it over its windows and printers. The conversions to and from the
// window layer's bitmaps and icons are in Main/core/display/ImageBitmaps.h.

#include "Platform/base/WinTypes.h"

#include <cstdint>

class CImageBase;

// The header of a device-independent bitmap, with the platform's field meanings.
struct SBitmapInfoHeader {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight; // negative: rows top-down
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};

class IDrawContext
{
public:
    // Bits per pixel of the device (GetDeviceCaps BITSPIXEL).
    virtual int BitsPerPixel() = 0;
    // Draws `width` x `height` pixels of the bitmap (rows of ((biWidth x bits + 31) / 32) x 4
    // bytes) at (x, y), starting at column srcX and at row srcY counted from the bitmap's bottom.
    virtual int SetDIBitsToDevice(int x, int y, int width, int height, int srcX, int srcY,
                                  const SBitmapInfoHeader& header, const uint8_t* bits) = 0;
    // Stretches the whole bitmap into the rectangle, colour on colour, copying.
    virtual int StretchDIBits(const RECT& destination, const SBitmapInfoHeader& header, const uint8_t* bits) = 0;

protected:
    ~IDrawContext() = default;
};

// The header of a picture as a top-down bitmap; 72 dpi; 256 colours used at 8 bits or fewer.
void FillBitmapInfoHeader(const CImageBase* picture, SBitmapInfoHeader* header);
// Draws the picture (or its source rectangle) with its top-left at (x, y); 8-bit pictures are
// converted to the device's depth first. Answers 1 when drawn.
int DrawImageToDC(CImageBase* picture, IDrawContext* dc, int x, int y, const RECT* sourceRect);
// Stretches the whole picture into the rectangle.
int StretchImageToDC(CImageBase* picture, IDrawContext* dc, const RECT& destination);
// Fills a rectangle of the device with a colour (0x00RRGGBB).
void FillDCRect(IDrawContext* dc, int x, int y, int width, int height, uint32_t colour);
// Fills the area around the rectangle inside areaWidth x areaHeight.
void FillDCOutsideRect(IDrawContext* dc, int areaWidth, int areaHeight, const RECT& rect, uint32_t colour);
// Draws the picture centred in the area (a CYUV converted to 32 bits first; null fills the area)
// and fills the margins unless the colour is -1.
void PaintImageCentered(CImageBase* picture, IDrawContext* dc, int areaWidth, int areaHeight, int colour);

#pragma once

// Pixel operations on pictures besides conversion: fills, lines, tints, blends through grey masks,
// alpha blending, colour keys and single pixels. Colours passed as one integer are 0x00RRGGBB.
// Rectangles and placements are clipped to the target picture, so no operation writes outside
// it. Operations that answer 1 or 0 answer 0 when a picture has no pixels; none raises.

#include "Platform/base/WinTypes.h"

#include <cstdint>
#include <memory>

class CImageBase;
class CRasterImage;

struct SYuvBytes {
    uint8_t y, u, v;
};

// Video-range YUV of a colour, integer arithmetic truncating towards zero.
SYuvBytes RgbToYuv(int red, int green, int blue);
// Exchanges the red and blue bytes (0x00RRGGBB <-> COLORREF).
uint32_t SwapRedBlue(uint32_t colour);

// Raw fill of locked pixels (no clipping): 1 byte a pixel the colour's low byte, 3 bytes blue,
// green, red, 4 bytes the colour with a zero fourth byte; other depths nothing.
void FillRectPixels(uint8_t* pixels, int pitch, int bytesPerPixel, int x, int y, int width, int height, uint32_t colour);
// Fills a rectangle: RGB pictures directly, YUY2 surfaces through the display layer, CYUV
// pictures with RgbToYuv in every plane (chroma over the chroma samples the rectangle touches).
void FillImageRect(CImageBase* picture, int x, int y, int width, int height, uint32_t colour);
// Fills everything outside the rectangle.
void FillOutsideRect(CImageBase* picture, int x, int y, int width, int height, uint32_t colour);
// Lines of 24- and 32-bit pictures from (x, y) down or right; a negative length runs to the edge.
void DrawVerticalLine(CImageBase* picture, int x, int y, int length, uint32_t colour);
void DrawHorizontalLine(CImageBase* picture, int x, int y, int length, uint32_t colour);

// Moves blue, green and red towards the colour by alpha / 256 (alpha 0 ... 256) inside, or
// outside, the rectangle; 32-bit pixels keep their fourth byte.
void TintRect(CImageBase* picture, int x, int y, int width, int height, uint32_t colour, int alpha);
void TintOutsideRect(CImageBase* picture, int x, int y, int width, int height, uint32_t colour, int alpha);

// Blends the colour into the picture through the mask (its first byte per pixel) placed at (x, y),
// with alpha in 16.16 (0x10000 is full strength): c + ((colour - c) x m x alpha >> 24).
int FillMaskedColor(CImageBase* picture, int x, int y, CImageBase* mask, uint32_t colour, int alpha);
// Puts the colour picture over the background (default: the destination itself, at (x, y) unless
// an origin is given) through the mask into the destination at (x, y): b + ((c - b) x m >> 8).
// The blended area is the mask's size, clipped to every picture involved.
int MaskBlendImage(CImageBase* destination, int x, int y, CImageBase* colourPicture, CImageBase* mask,
                   CImageBase* background, const POINT* backgroundOrigin);
// Resamples an 8-bit plane (rows `srcWidth` apart) into rows `dstWidth` apart, in double
// precision: area averaging when the height shrinks, else linear interpolation. Never reads
// outside the source rows.
void ResamplePlaneFloat(uint8_t* dst, const uint8_t* src, int dstWidth, int dstHeight, int srcWidth, int srcHeight);
// Blends a 32-bit picture with alpha in its fourth byte onto the destination at (x, y).
int AlphaBlendImage(CImageBase* destination, int x, int y, CImageBase* source);

// The colour of a pixel (an 8-bit pixel as grey); 0 outside the picture or without pixels.
uint32_t GetPixelColor(CImageBase* picture, int x, int y);
// The colour most of the four corners share (top-left, top-right, bottom-left, bottom-right; the
// earlier wins a tie).
uint32_t GetCornerColor(CImageBase* picture);
// Copies the pixels of S whose colour lies outside the key's range (key -1: S's corner colour;
// tolerance widens each channel's range) to D at (x, y).
int BlitColorKeyed(CImageBase* destination, int x, int y, CImageBase* source, int key, int tolerance);
// Every pixel of exactly the colour gets the new colour.
int ReplaceColor(CImageBase* picture, uint32_t colour, uint32_t newColour);
int ReplaceCornerColor(CImageBase* picture, uint32_t newColour);
// A new picture of `bits` (8, 24 or 32) with 255 where the picture has the key colour (key -1:
// its corner colour), else 0. Null when it cannot be made. The caller owns it.
std::unique_ptr<CRasterImage> MakeKeyMask(CImageBase* picture, int key, int bits);

// Bytes of one row of a decoded video frame by layout code: 0 BGRX, 1 BGR in 4-byte rows, 3, 5, 6
// planar, 4 YUY2; 0 for other codes.
int GetRowBytes(int layout, int width);

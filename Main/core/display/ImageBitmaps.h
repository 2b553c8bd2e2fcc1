#pragma once

// Pictures to and from the window layer's bitmaps and icons.

#include "Platform/ui/drawing/Bitmap.h"

#include <cstdint>
#include <memory>

class CImageBase;
class CRasterImage;

// A bitmap of the picture's size and depth holding its pixels (rows `pitch` bytes apart); null for
// a planar picture or when the bitmap cannot be made or filled. The caller deletes it.
HBITMAP ImageToBitmap(CImageBase* picture);
// A new picture (4-byte rows) of the bitmap's size and depth (8, 16, 24 or 32 bits) holding its
// bits; null for a null bitmap or another depth. 8-bit pictures get a grey palette.
std::unique_ptr<CRasterImage> ImageFromBitmap(HBITMAP bitmap);
// An 8-bit picture of a one-bit bitmap: 0 where a bit is set, 255 where it is clear (a mask's
// opaque pixels come out 255). Null for a bitmap of another depth.
std::unique_ptr<CRasterImage> MonoBitmapToImage(HBITMAP bitmap);
// An icon (or with `cursor` a cursor with the hot spot) of a 24- or 32-bit picture whose corner
// colour is transparent: the colour bitmap is the picture with that colour made black, the mask
// white where it was. `unused` is not read. Null when the icon cannot be made. The caller destroys
// it.
HICON CreateIconFromImage(CImageBase* picture, int unused, bool cursor, int hotX, int hotY);
// A new picture of the icon drawn over the background colour (0x00RRGGBB); with a width and a height
// > 0 other than the icon's, the result is fitted into a picture of that size (shrunk to fit, black
// margins). Null when the icon cannot be read.
std::unique_ptr<CImageBase> ImageFromIcon(HICON icon, std::uint32_t background, int width, int height);

#pragma once

// Copying pictures into pictures with conversion of kind and depth and scaling on the way, and the
// depth conversions, unscaled pastes and region copies underneath. Results are 1 (done) or 0 (no
// pixels, an unsupported pair, or a rectangle outside its picture); nothing raises.

#include "Platform/base/WinTypes.h"

#include <memory>

class CImageBase;
class CRasterImage;

// Copies S, or its rectangle, into D or D's rectangle (null rectangles are whole pictures),
// converting depth and scaling as the rectangles differ: surface blits for surface pairs, YUY2 and
// RGB conversions, depth conversion, pastes, ScaleGreyBilinear for 8-bit pairs and the scaler of
// g_scaleImageKernels otherwise. An empty rectangle draws nothing and answers 1.
int ConvertImage(CImageBase* destination, const RECT* dstRect, CImageBase* source, const RECT* srcRect);

// Pictures of equal size: a copy at equal depth, 24 <-> 32 bits (the fourth byte is not written),
// or 8-bit grey (or paletted) into 24 or 32 bits.
int ConvertPixels(CImageBase* destination, CImageBase* source);
// A new picture at `bits` (4-byte rows) converted by ConvertPixels, or null for other pairs.
std::unique_ptr<CRasterImage> ConvertToBpp(CImageBase* source, int bits);

// Copies S (or its rectangle) unscaled into D with its top-left pixel at (x, y): 24 <-> 32 bits
// convert; planar pictures paste plane by plane. Answers 0 when S would not lie inside D.
int PasteImage(CImageBase* destination, int x, int y, CImageBase* source, const RECT* srcRect);

// Fills the whole of D from the region of S at (x, y) of D's size. Answers 0 when the region is
// not inside S.
int CopyImageRegion(CImageBase* source, int x, int y, CImageBase* destination);
// A new picture (a CYUV of S's format, or a CRasterImage of S's depth) holding the region; null
// when the region is not inside S or the picture cannot be made. The caller owns it.
std::unique_ptr<CImageBase> CropImage(CImageBase* source, int x, int y, int width, int height);

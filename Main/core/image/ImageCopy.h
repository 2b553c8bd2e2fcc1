#pragma once

// Copying pixels between pictures, cloning and making pictures.

#include "Main/core/image/ImageBase.h"

#include <memory>

class CDDrawDisplay;

// Copies the destination's rows from a source of the same depth and at least its size (a view's rows
// copy only the view's own pixels). Answers 1, or 0 when either picture has no pixels or the
// pictures do not match.
int CopyRasterPixels(CImageBase* destination, CImageBase* source);

// Copies all pixels between pictures of the same kind, depth and size: RGB pictures and views row
// by row, planar pictures as one block. Answers 1 when copied, else 0.
int CopyImagePixels(CImageBase* destination, CImageBase* source);

// A new picture with the same size, depth (and YUV format) and pixels: a CRasterImage with 4-byte
// rows for RGB kinds, a CYUV for planar ones, and a surface picture of the same kind for YUY2 and
// YV12 surfaces. Null for a null source or when the copy cannot be made. The caller owns the result.
std::unique_ptr<CImageBase> CloneImage(CImageBase* source);

// A new RGB picture: a surface picture (kind 1, in system memory when asked) on the display when
// one is given, else a CRasterImage with 16-byte rows when `rows16`. Null when the picture could not
// be made. The caller owns the result.
std::unique_ptr<CImageBase> CreateImage(int width, int height, int bits, CDDrawDisplay* display, bool systemMemory,
                                        bool rows16);

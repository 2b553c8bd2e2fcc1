#pragma once

// Pictures fitted into other pictures and boxes, keeping their aspect.

#include "Platform/base/WinTypes.h"

#include <memory>

class CImageBase;

// Converts S into D; with `fit`, S keeps its aspect inside D (shrunk, never enlarged) and the
// margins are filled with the colour when it is >= 0 (0x00RRGGBB). Answers ConvertImage's result.
int ConvertImageFitted(CImageBase* destination, CImageBase* source, bool fit, int marginColour);
// Draws S fitted into the box of D (enlarged too with `enlarge`), clipped to D with the source
// cropped in proportion; margins of the box inside D are filled when the colour is >= 0.
int DrawImageFitted(CImageBase* destination, CImageBase* source, const RECT& box, int marginColour, bool enlarge);
// A new picture of S fitted into the box: CYUV pictures are area-reduced (never enlarged: a copy
// when nothing shrinks), RGB pictures converted. Null when it cannot be made. The caller owns it.
std::unique_ptr<CImageBase> ScaleImageToFit(CImageBase* source, int boxWidth, int boxHeight, bool enlarge);
// A new RGB picture of exactly width x height covered by S's centred part; null when that part is
// empty or the picture cannot be made.
std::unique_ptr<CImageBase> ScaleImageToFill(CImageBase* source, int width, int height);
// Cuts the centre of the source that fills the destination's display aspect (c:d) from the source
// shown at a:b, and scales it into the whole destination; a or c of 0 converts the whole picture.
// The source is left as it was.
int DrawImageWithAspect(CImageBase* source, int a, int b, CImageBase* destination, int c, int d);
// Draws the whole source, shown at a:b, into the destination shown at c:d at its own shape:
// centred, with black bars above and below (a wider source) or left and right (a narrower one),
// the bars' edges on even rows and columns. a or c of 0 converts the whole picture. Answers
// ConvertImage's result.
int DrawImageLetterboxed(CImageBase* source, int a, int b, CImageBase* destination, int c, int d);

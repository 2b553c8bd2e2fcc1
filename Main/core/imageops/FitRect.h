#pragma once

// Fitting a source size into a box, keeping its aspect, in integer arithmetic. Halves of
// differences are arithmetic shifts, so an odd negative difference gives the lower value.

#include "Platform/base/WinTypes.h"

// Shrinks a source larger than the box to fit it (a smaller source keeps its size), each side at
// least 1, centred in the box. Answers the right edge. A source of zero size gives an empty rectangle.
int FitRectShrink(int sw, int sh, int bw, int bh, RECT* out);
// The same, but the source is always scaled to the box, also when smaller.
int FitRect(int sw, int sh, int bw, int bh, RECT* out);
// Scales the source to cover the box, centred (it may start at a negative position); `source`,
// when given, receives the centred part of the source that lands in the box.
void FitRectFill(int sw, int sh, int bw, int bh, RECT* out, RECT* source);
// Fits (sw, sh) into the in/out size and picks the largest power-of-two reduction (0 ... 3) that
// still gives at least that size; the size becomes the reduced source size.
int FitSizeShrink(int sw, int sh, int* width, int* height);

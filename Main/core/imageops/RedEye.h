#pragma once

// Red-eye correction: finds the red pupils inside a rectangle of a picture and darkens them in place.

#include "Platform/base/WinTypes.h"

class CImageBase;

// The rectangle (right and bottom exclusive) must lie inside the picture; pixels are 24 or 32 bits,
// blue first. When red regions shaped like pupils lie inside the rectangle, the reddest and those
// like it are fixed (both eyes of one rectangle); otherwise the reddest region is, when it is shaped
// like an eye. A pupil is round: a region larger than an eye, one that fills its box like a band or
// a block, or one that runs along the rectangle's edge is never fixed. Only the red pixels of the
// fixed pupils change. 1 when a pupil was found and recoloured; 0 (picture unchanged) when there
// is no red pixel, no red region is shaped like an eye, the rectangle or depth is refused, or the
// picture does not lock. Any thread, one picture per thread.
int FixRedEye(CImageBase* picture, const RECT* rect);

// Hue in degrees (0..360), saturation and value in percent, each rounded.
void RgbToHsv(int red, int green, int blue, int* hue, int* saturation, int* value);

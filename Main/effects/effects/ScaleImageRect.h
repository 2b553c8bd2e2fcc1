#pragma once

// Draws a rectangle of one picture into the whole of another, scaled, for the zoom and quarter-turn
// effects and the transitions that move or scale their pictures.

class CImageBase;

// Scales the rectangle (left, top, right, bottom) of the source, in 24.8 fixed point (pixel
// coordinates x 256), into the whole destination. Both pictures hold RGB pixels of 24 or 32 bits
// (they may differ); the fourth byte of a 32-bit destination receives the source's fourth byte, or 0
// from a 24-bit source. The rectangle is clipped to the source. Enlarging interpolates linearly
// between pixel centres, reducing averages the covered area; a rectangle of whole pixels of the
// destination's size is an exact copy. Every processor level writes the same bytes. Answers 1 when
// drawn, 0 when a picture is null, does not lock, has another depth, the clipped rectangle is
// empty, or memory runs out (the destination is then untouched or partly drawn).
int ScaleImageRect(CImageBase* destination, CImageBase* source, const int rect[4]);

// Scales the source turned a quarter, clockwise or counter-clockwise, into the whole destination:
// the same bytes as ScaleImageRect of the whole turned picture that RotatePixelsRight or
// RotatePixelsLeft makes, without making it. Answers as ScaleImageRect.
int ScaleTurnedImage(CImageBase* destination, CImageBase* source, bool clockwise);

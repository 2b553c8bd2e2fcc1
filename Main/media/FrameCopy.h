#pragma once
// Copies a decoded frame into a caller's picture.

class CImageBase;

// FIXME: this stands in for ConvertImage until the picture conversion is in the core library;
// it copies only between pictures of equal size (RGB of 24 or 32 bits from a 32-bit frame, or
// planar YUV of the frame's format) and answers false for everything else.
bool CopyFrameInto(CImageBase* destination, CImageBase* frame);

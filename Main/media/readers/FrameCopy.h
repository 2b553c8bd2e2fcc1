#pragma once
// Copies a decoded frame into a caller's picture.

class CImageBase;

// Converts and scales the frame into the whole picture. Planar YUV frames go into planar
// pictures of their format and size only, which ConvertImage does not cover. False when
// nothing was copied.
bool CopyFrameInto(CImageBase* destination, CImageBase* frame);

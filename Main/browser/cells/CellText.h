#pragma once

// Text drawn into a cell's target picture (24 or 32 bits), clipped to the box, in the program's
// default face at a pixel height, every character as it is (DT_NOPREFIX always). UI thread only.

#include "Platform/ui/drawing/GdiTypes.h"

class CImageBase;

void DrawCellText(CImageBase* target, const RECT& box, const char* text, int pixelHeight, int weight,
                  COLORREF colour, UINT format);

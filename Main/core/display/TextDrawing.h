#pragma once

// Text and frames drawn onto pictures for the panes, dialogs, views and players: the program's
// default font record, measuring, rendering a text into a coverage mask, drawing it in a colour,
// and rectangular frames.

#include "Platform/ui/drawing/GdiTypes.h"

#include <cstdint>

class CDDrawDisplay;
class CImageBase;

// Clears the record and fills height, weight, the five byte fields and the face name ("Tahoma"
// when null; a longer name is cut to the record's 31 characters).
void InitLogFont(LOGFONT* logFont, int height, int weight, BYTE charSet, BYTE outPrecision, BYTE clipPrecision,
                 BYTE quality, BYTE pitchAndFamily, const char* faceName);

// The rectangle the text takes in the font (from (0, 0)).
RECT MeasureTextGdi(RECT* rect, const char* text, const LOGFONT* logFont);

// The text, centred, as a mask picture whose blue byte is its coverage (255 inside the glyphs, 0
// around them), made through the display (an in-memory picture without one). Null for a text that
// measures empty. The caller owns it.
CImageBase* RenderTextImage(const char* text, const LOGFONT* logFont, CDDrawDisplay* display);

// Renders the text and blends it into the picture at (x, y) in the colour (0x00RRGGBB), clipped to
// the picture.
void DrawTextOnImage(CImageBase* picture, int x, int y, const char* text, const LOGFONT* logFont,
                     std::uint32_t colour, CDDrawDisplay* display);

// A frame of the thickness inside the rectangle, in a COLORREF colour; sides that had to be clipped
// to the picture are not drawn. 24- and 32-bit pictures.
void DrawImageFrame(CImageBase* picture, int left, int top, int right, int bottom, int thickness, COLORREF colour);

#pragma once

// Text drawn into a page picture inside a rectangle: aligned, cut with an ellipsis when too long.

#include "Platform/ui/drawing/GdiTypes.h"

#include <cstdint>
#include <string>
#include <vector>

class CDDrawDisplay;
class CImageBase;

enum ETextAlign { eTextLeft, eTextCentre, eTextRight };

// The colour is a COLORREF. Nothing for an empty text or rectangle.
void DrawTextInRect(CImageBase* target, const RECT& rect, const std::string& text, const LOGFONT& font,
                    std::uint32_t colour, ETextAlign align, CDDrawDisplay* display);

// The same text over the plate a web album's page puts behind it where the picture under the text is
// too close to its colour (the part under the text that reads worst decides, as on the written
// page). With wrap a text wider than the rectangle goes on in lines below it, broken at blanks
// (inside a word only where the word alone is too wide), as the page wraps it. Answers the bottom of
// what was drawn, at least the rectangle's.
int DrawReadableTextInRect(CImageBase* target, const RECT& rect, const std::string& text, const LOGFONT& font,
                           std::uint32_t colour, ETextAlign align, CDDrawDisplay* display, bool wrap = false);

// The bottom DrawReadableTextInRect with wrap answers for the text, without drawing it.
int WrappedTextBottom(const RECT& rect, const std::string& text, const LOGFONT& font);

// The text in lines no wider than width: broken at blanks, a word wider than a line at character
// starts (a character wider than the line stands alone on its own).
std::vector<std::string> WrapText(const std::string& text, const LOGFONT& font, int width);

// The text as it fits the width, ending in "..." when cut.
std::string FitTextToWidth(const std::string& text, const LOGFONT& font, int width);

// The page label of the album views: right-aligned in (width - 145, 5, width - 25, 22), black.
void DrawCornerText(CImageBase* target, const std::string& text, int width, CDDrawDisplay* display);

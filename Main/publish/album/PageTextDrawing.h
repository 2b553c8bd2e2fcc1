#pragma once

// Text drawn into a page picture inside a rectangle: aligned, cut with an ellipsis when too long.

#include "Platform/ui/drawing/GdiTypes.h"

#include <cstdint>
#include <string>

class CDDrawDisplay;
class CImageBase;

enum ETextAlign { eTextLeft, eTextCentre, eTextRight };

// The colour is a COLORREF. Nothing for an empty text or rectangle.
void DrawTextInRect(CImageBase* target, const RECT& rect, const std::string& text, const LOGFONT& font,
                    std::uint32_t colour, ETextAlign align, CDDrawDisplay* display);

// The same text over the plate a web album's page puts behind it where the picture under the text is
// too close to its colour (the mean under the text decides, as on the written page).
void DrawReadableTextInRect(CImageBase* target, const RECT& rect, const std::string& text, const LOGFONT& font,
                            std::uint32_t colour, ETextAlign align, CDDrawDisplay* display);

// The text as it fits the width, ending in "..." when cut.
std::string FitTextToWidth(const std::string& text, const LOGFONT& font, int width);

// The page label of the album views: right-aligned in (width - 145, 5, width - 25, 22), black.
void DrawCornerText(CImageBase* target, const std::string& text, int width, CDDrawDisplay* display);

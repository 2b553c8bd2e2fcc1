#pragma once

// How wide a text came out where it was drawn, against how wide it is when every character is taken
// as it is (no "&" read as a mnemonic): the checks of the texts the user writes.

#include "Platform/ui/drawing/Dc.h"

#include <QImage>

#include <algorithm>
#include <string>

// The span of the columns of the area holding a pixel unlike the area's top-left one.
inline int InkSpan(const QImage& image, const QRect& area)
{
    const QRgb background = image.pixel(area.topLeft());
    int first = area.right() + 1, last = area.left() - 1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixel(x, y) != background) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    return std::max(last - first + 1, 0);
}

// The advance of the text in the context's font, every character counted as it is.
inline int LiteralTextWidth(const std::string& text, CDC& dc) { return dc.GetTextExtent(text.c_str(), -1).cx; }

// The same in the font.
inline int LiteralTextWidth(const std::string& text, const LOGFONT& description)
{
    CFont font;
    if (!font.CreateFontIndirect(&description))
        return -1;
    CMemoryDC dc(1, 1);
    dc.SelectObject(&font);
    return LiteralTextWidth(text, dc);
}

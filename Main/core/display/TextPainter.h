#pragma once

// Text drawn on a device context with a font made from a logical-font record.

#include "Platform/ui/drawing/GdiTypes.h"

class CDC;
class CFont;

class CTextPainter
{
public:
    // The context stays the caller's.
    explicit CTextPainter(CDC* dc) : dc(dc) {}
    ~CTextPainter();
    CTextPainter(const CTextPainter&) = delete;
    CTextPainter& operator=(const CTextPainter&) = delete;

    // Replaces the font (none without a description), sets the colour (COLORREF) and transparent
    // text; answers whether a font is selected.
    bool SetFont(COLORREF colour, const LOGFONT* description);
    // Draws in the rectangle (x, y) + size, or (x, y) + 1000000 without a size; answers the text's
    // height, 0 without a context.
    int DrawString(int x, int y, const char* text, const SIZE* size, UINT format);
    // Puts the font that was selected before back and deletes the made one.
    void ReleaseFont();

    CDC* dc;
    CFont* font = nullptr;
    CFont* previousFont = nullptr;
};

/*
 * Selects a font made from a record into a borrowed device context and draws text with it. SetFont
 * comes first, then DrawString; the context must outlive the painter, because the destructor still
 * selects the earlier font back into it.
 */
#include "Main/core/display/TextPainter.h"

#include "Platform/ui/drawing/Dc.h"

#include <memory>

CTextPainter::~CTextPainter() { ReleaseFont(); }

bool CTextPainter::SetFont(COLORREF colour, const LOGFONT* description)
{
    if (!dc)
        return false;
    ReleaseFont();
    if (description) {
        auto made = std::make_unique<CFont>();
        if (made->CreateFontIndirect(description)) {
            font = made.release();
            previousFont = dc->SelectObject(font);
        }
    }
    dc->SetTextColor(colour);
    dc->SetBkMode(TRANSPARENT);
    return font != nullptr;
}

int CTextPainter::DrawString(int x, int y, const char* text, const SIZE* size, UINT format)
{
    if (!dc || !text)
        return 0;
    RECT rect{x, y, x + (size ? size->cx : 1000000), y + (size ? size->cy : 1000000)};
    return dc->DrawText(text, -1, &rect, format);
}

void CTextPainter::ReleaseFont()
{
    if (!font)
        return;
    // GDI must not delete a font that is still selected, so the earlier one goes back first.
    if (dc)
        dc->SelectObject(previousFont);
    delete font;
    font = nullptr;
    previousFont = nullptr;
}

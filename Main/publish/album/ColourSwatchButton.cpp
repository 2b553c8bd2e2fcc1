/*
 * Draws a button face with a colour swatch on it. SetColour stores the colour and asks for a
 * repaint, and DrawItem paints from that stored value and the item state.
 */
#include "Main/publish/album/ColourSwatchButton.h"

#include "Platform/ui/drawing/Dc.h"

void CColourSwatchButton::SetColour(COLORREF colour)
{
    // Only the three colour bytes are kept; before the window exists the value simply waits for
    // the first drawing.
    m_colour = colour & 0xFFFFFF;
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

void CColourSwatchButton::DrawItem(DRAWITEMSTRUCT* item)
{
    if (!item || !item->hDC)
        return;
    CDC* dc = item->hDC;
    const RECT r = item->rcItem;
    DrawPlainFace(dc, r);
    const bool pushed = (item->itemState & ODS_SELECTED) != 0;
    // A pressed button moves its swatch by one pixel: on a 40-pixel face it spans 4 to 36, pressed
    // 5 to 37.
    RECT swatch{r.left + 4 + pushed, r.top + 4 + pushed, r.right - 4 + pushed, r.bottom - 4 + pushed};
    if (swatch.right - swatch.left < 2 || swatch.bottom - swatch.top < 2)
        return;
    COLORREF colour = m_colour;
    if (item->itemState & ODS_DISABLED) {
        // Halfway to the face grey, so a colour that cannot be changed reads as such.
        const COLORREF face = GetSysColor(COLOR_BTNFACE);
        colour = RGB((GetRValue(colour) + GetRValue(face)) / 2, (GetGValue(colour) + GetGValue(face)) / 2,
                     (GetBValue(colour) + GetBValue(face)) / 2);
    }
    CBrush frame(RGB(64, 64, 64));
    dc->FrameRect(swatch, &frame);
    dc->FillSolidRect(RECT{swatch.left + 1, swatch.top + 1, swatch.right - 1, swatch.bottom - 1}, colour);
    if (item->itemState & ODS_FOCUS)
        dc->DrawFocusRect(RECT{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2});
}

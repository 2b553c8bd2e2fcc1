#include "Main/ui/controls/GraphStatic.h"

#include "Platform/ui/drawing/Dc.h"

CGraphStatic::CGraphStatic() : m_backColor(GetSysColor(COLOR_BTNFACE)) {}

BOOL CGraphStatic::Create(const char* text, const RECT& rect, CWnd* parent)
{
    return CStatic::Create(text, WS_CHILD | WS_VISIBLE | SS_PATHELLIPSIS | SS_OWNERDRAW, rect, parent, 0xFFFF);
}

void CGraphStatic::SetColors(COLORREF text, COLORREF background)
{
    m_textColor = text;
    m_backColor = background;
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

void CGraphStatic::SetText(const char* text, UINT format)
{
    if (format)
        m_format = format;
    SetWindowText(text);
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

void CGraphStatic::DrawItem(DRAWITEMSTRUCT* item)
{
    CDC* dc = item->hDC;
    RECT r = item->rcItem;
    dc->FillSolidRect(r, m_backColor);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(m_textColor);
    const std::string text = GetWindowText();
    // The labels show file names, paths and the user's texts beside the program's own: an "&" is
    // drawn as it is, not taken for a mnemonic, which an owner-drawn label has no use for.
    dc->DrawText(text.c_str(), -1, &r, m_format | DT_NOPREFIX);
}

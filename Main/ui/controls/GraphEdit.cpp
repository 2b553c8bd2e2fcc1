/*
 * Keeps the edit's font and two colours as members, so they can be set before or after the window
 * exists: the setters store the value first and touch the window only when it has a handle, and
 * Create sends what is stored.
 */
#include "Main/ui/controls/GraphEdit.h"

#include <cstring>

CGraphEdit::CGraphEdit()
{
    m_logFont.lfHeight = -12;
    m_logFont.lfCharSet = ANSI_CHARSET;
    m_logFont.lfQuality = 6;
    std::strcpy(m_logFont.lfFaceName, "Tahoma");
}

CGraphEdit::~CGraphEdit()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CGraphEdit::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!CEdit::Create(style | WS_CHILD, rect, parent, id))
        return FALSE;
    // A font given to SetFont before Create is kept; otherwise the constructor's Tahoma default is
    // built.
    if (!m_font.IsValid())
        m_font.CreateFontIndirect(&m_logFont);
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(&m_font), 0);
    Apply();
    return TRUE;
}

void CGraphEdit::Apply()
{
    if (GetSafeHwnd()) {
        ApplyColors(m_textColor, m_backColor);
        Invalidate(FALSE);
        UpdateWindow();
    }
}

void CGraphEdit::SetBkColor(COLORREF colour)
{
    m_backColor = colour;
    Apply();
}

void CGraphEdit::SetTextColor(COLORREF colour)
{
    m_textColor = colour;
    Apply();
}

void CGraphEdit::SetFont(LOGFONT logFont)
{
    m_logFont = logFont;
    m_font.CreateFontIndirect(&m_logFont);
    if (GetSafeHwnd())
        SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(&m_font), 0);
}

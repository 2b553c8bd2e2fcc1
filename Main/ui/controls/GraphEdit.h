#pragma once

// The edit control of panes and dialogs, with its own text and background colours and font.

#include "Platform/ui/controls/EditControl.h"
#include "Platform/ui/drawing/Dc.h"

class CGraphEdit : public CEdit
{
public:
    CGraphEdit();
    ~CGraphEdit() override;
    // The edit with WS_CHILD added, sent its font and colours. FALSE when it could not be made.
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    void SetBkColor(COLORREF colour);
    void SetTextColor(COLORREF colour);
    void SetFont(LOGFONT logFont);
    COLORREF TextColor() const { return m_textColor; }
    const LOGFONT& LogFont() const { return m_logFont; }

private:
    void Apply();

    COLORREF m_textColor = 0;
    COLORREF m_backColor = 0xFFFFFF;
    LOGFONT m_logFont{};
    CFont m_font;
};

#pragma once

// The owner-drawn text label of panes and dialogs: its own colours, text drawn with DrawText flags.

#include "Platform/ui/controls/Controls.h"

class CGraphStatic : public CStatic
{
public:
    CGraphStatic();
    // WS_CHILD | WS_VISIBLE | SS_PATHELLIPSIS | SS_OWNERDRAW, control id 0xFFFF.
    BOOL Create(const char* text, const RECT& rect, CWnd* parent);
    using CStatic::Create;
    void SetColors(COLORREF text, COLORREF background);
    // A non-zero format replaces the text format.
    void SetText(const char* text, UINT format = 0);
    UINT Format() const { return m_format; }

protected:
    void DrawItem(DRAWITEMSTRUCT* item) override;

private:
    COLORREF m_textColor = 0;
    COLORREF m_backColor;
    UINT m_format = 0x4014; // DT_PATH_ELLIPSIS | DT_WORDBREAK | DT_VCENTER
};

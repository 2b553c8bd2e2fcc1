#pragma once

// The title tip: a small topmost popup with a thin border that shows the whole text of a grid cell
// whose text does not fit, while the pointer rests on the cell. It is shown without taking the
// activation, holds the mouse while shown, and hides when the pointer leaves the cell or a button
// is pressed, handing that press or move on to the window under the pointer.

#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/windows/Wnd.h"

#include <string>

class CGridTitleTip : public CWnd
{
public:
    CGridTitleTip();
    ~CGridTitleTip() override;

    // Makes the popup (hidden) for that parent; TRUE at once when it exists.
    virtual BOOL Create(CWnd* parent);
    void DestroyTip();
    void HideTip();
    // Shows `text` over the title rectangle (the parent's client coordinates, inclusive) when it does
    // not fit there; the pointer may then move inside the hover rectangle (the title rectangle when
    // null) without hiding the tip. A null font takes the parent's; CLR_DEFAULT colours take the
    // tip's own.
    void ShowTip(RECT title, const std::string& text, int xOffset, const RECT* hover, const LOGFONT* font,
                 COLORREF textColor, COLORREF bkColor);
    const std::string& Text() const { return m_text; }

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnMouseMove(UINT flags, POINT point) override;
    void OnLButtonDown(UINT flags, POINT point) override;
    void OnRButtonDown(UINT flags, POINT point) override;
    void OnMButtonDown(UINT flags, POINT point) override;
    void OnLButtonDblClk(UINT flags, POINT point) override;

private:
    void PassOn(UINT message, UINT flags, POINT point);

    CWnd* m_parent = nullptr;
    RECT m_hoverScreen{};     // where the pointer may rest, in screen coordinates
    DWORD m_lastLeftDown = 0xFFFFFFFFu;
    UINT m_doubleClickTime;
    std::string m_text;       // as shown, with a space on each side
    CFont m_font;
    COLORREF m_textColor = 0;
    COLORREF m_bkColor = 0;
};

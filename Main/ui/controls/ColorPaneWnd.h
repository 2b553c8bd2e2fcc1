#pragma once

#include "Platform/ui/windows/Wnd.h"

// A child window filled with one colour, whose right and bottom edges can follow its parent's
// size: anchor bit 1 the right edge, bit 2 the bottom edge.
class CColorPaneWnd : public CWnd
{
public:
    BOOL Create(CWnd* parent, const RECT& rect, COLORREF colour, int anchorFlags);
    using CWnd::Create;
    // Places the pane for the parent's new client size.
    void FollowParent(int parentWidth, int parentHeight);
    COLORREF Color() const { return m_colour; }

protected:
    BOOL OnEraseBkgnd(CDC* dc) override;

private:
    COLORREF m_colour = 0;
    int m_anchor = 0;
    RECT m_rect{};
    int m_parentWidth = 0;
    int m_parentHeight = 0;
};

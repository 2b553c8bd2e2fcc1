#pragma once

// The upper view of the left pane: the mode's button bar at the top, an optional strip below it
// (the search pane) and the view that fills the rest (the media tree, the calendar or the tag
// panel). The children stay their owners'.

#include "Platform/ui/windows/Wnd.h"

class CTreeArea : public CWnd
{
public:
    BOOL Create(CWnd* parent, const RECT& rect, COLORREF colour);
    using CWnd::Create;
    // The button bar and its height; null for none.
    void SetBar(CWnd* bar, int height);
    // The strip and its height; null for none.
    void SetTop(CWnd* top, int height);
    void SetFill(CWnd* fill);
    CWnd* Top() const { return m_top; }
    CWnd* Fill() const { return m_fill; }

protected:
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnPaint() override;
    void OnSize(UINT type, int cx, int cy) override;

private:
    void Arrange();

    COLORREF m_colour = 0;
    CWnd* m_bar = nullptr;
    int m_barHeight = 0;
    CWnd* m_top = nullptr;
    int m_topHeight = 0;
    CWnd* m_fill = nullptr;
};

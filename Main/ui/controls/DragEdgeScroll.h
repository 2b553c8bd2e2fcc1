#pragma once

// Scrolling a view while a drag rests near its top or bottom edge: one line after 400 ms, then one
// every 220 ms, for as long as the pointer stays within the inset. The view owns the timer id and
// scrolls by the direction Tick gives. UI thread only.

#include "Platform/ui/windows/Wnd.h"

class CDragEdgeScroll
{
public:
    static constexpr int kInset = 11;

    explicit CDragEdgeScroll(UINT_PTR timer) : m_timer(timer) {}

    // The pointer at `point` of the view's client area: starts, keeps or stops the scrolling.
    void At(CWnd& view, POINT point);
    void Stop(CWnd& view);
    // The view's timer fired: -1 for a line up, 1 for a line down, 0 when nothing is to scroll.
    int Tick(CWnd& view);
    UINT_PTR Timer() const { return m_timer; }

private:
    UINT_PTR m_timer;
    int m_direction = 0;
    bool m_first = true;
};

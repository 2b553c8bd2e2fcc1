#pragma once

// A rectangle over a window with an optional border, hatching and eight resize handles: it says
// which handle or part lies under a point, sets the matching sizing cursor, and runs the modal
// mouse loop in which the user moves the rectangle or drags a handle, with an inverted outline
// following the mouse until the button is released (or Escape or the right button cancels).
// Rectangles are in the window's client pixels and may be inverted (right < left, bottom < top).
// UI thread only.

#include "Platform/ui/drawing/GdiTypes.h"

class CDC;
class CWnd;

class CSizingTracker
{
public:
    // Style bits.
    enum : unsigned
    {
        solidLine = 1,      // a solid black border one pixel outside the rectangle
        dottedLine = 2,     // a dotted one
        hatchedBorder = 4,  // a hatched band of the handle size around it; hits there count as middle
        resizeInside = 8,   // handles inside the rectangle
        resizeOutside = 16, // handles outside it
        hatchInside = 32,   // the inside hatched
    };
    // Hit codes: -1 nothing, 0-3 the corners from the top-left clockwise, 4 top, 5 right, 6 bottom,
    // 7 left, 8 middle (moving).
    enum : int
    {
        hitNothing = -1,
        hitTopLeft = 0,
        hitTopRight = 1,
        hitBottomRight = 2,
        hitBottomLeft = 3,
        hitTop = 4,
        hitRight = 5,
        hitBottom = 6,
        hitLeft = 7,
        hitMiddle = 8,
    };

    CSizingTracker();
    virtual ~CSizingTracker();

    void Draw(CDC* dc) const;
    // The normalized rectangle grown by what the style draws around it.
    void GetTrueRect(RECT* rect) const;
    int HitTest(POINT point) const;
    int HitTestHandles(POINT point) const;
    // The handle as it looks on the screen when the rectangle is inverted.
    int NormalizeHit(int hit) const;
    void GetHandleRect(int handle, RECT* rect) const;
    // For WM_SETCURSOR with HTCLIENT: the sizing cursor of what lies under the mouse; TRUE when one
    // was set.
    BOOL SetCursor(CWnd* window, UINT hitTest) const;
    // Runs the mouse loop from a button press at the point; TRUE when the rectangle changed. FALSE
    // at once when the point hits nothing or another window holds the mouse capture. With a clip
    // window the outline is drawn on it (converted from the window's client coordinates).
    BOOL Track(CWnd* window, POINT point, BOOL allowInvert = FALSE, CWnd* clipWindow = nullptr);
    // The coordinates of the rectangle a handle moves (null for a side that moves no x or no y) and
    // their values; for a side handle the value it does not move is the middle of that side.
    void GetModifyPointers(int handle, LONG** x, LONG** y, LONG* xValue, LONG* yValue);

    virtual void DrawTrackerRect(const RECT* rect, CWnd* clipWindow, CDC* dc, CWnd* window);
    // Keeps the rectangle at its minimum size after a handle moved (without inverting it unless
    // that is allowed).
    virtual void AdjustRect(int handle, RECT* rect);
    virtual void OnChangedRect(const RECT& old);
    virtual unsigned GetHandleMask() const;
    // The handle size for a rectangle (the tracker's when null): half its shorter side when that is
    // below two handles, unless the handles sit outside.
    virtual int GetHandleSize(const RECT* rect = nullptr) const;

    unsigned m_style = 0;
    RECT m_rect{};
    SIZE m_minSize{};
    int m_handleSize = 7;
    BOOL m_allowInvert = FALSE;
    RECT m_lastRect{};
    SIZE m_lastSize{};
    BOOL m_erasing = FALSE;
    BOOL m_finalErase = FALSE;

    // The handle size every tracker starts with: "oleinplaceborderwidth" of the system profile's
    // section "windows" (4 when unset), at least 7. Read once, by the first tracker made.
    static int DefaultHandleSize();
};

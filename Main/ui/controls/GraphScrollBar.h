#pragma once

// The skinned slider and scroll bar: a window drawn from a track picture (empty track, and the
// filled part before the thumb) and a thumb picture, with a range and a position, reporting to its
// owner with WM_HSCROLL or WM_VSCROLL. Positions travel as 32-bit values (MAKESCROLLWPARAM), so a
// range in milliseconds beyond 65535 reports right. It is at once a layout element: a layout makes
// it from a scroll entry and it stretches along its axis with the window around it. It can also be
// made directly with its pictures loaded from skin picture files (LoadImageFiles).
//
// Messages to the owner (posted; lParam the bar's window):
//   thumb dragged to a new position   SB_THUMBTRACK with the position
//   click on the track (jump to click) SB_THUMBPOSITION with the new position
//   click on the track (paging)       SB_PAGEUP/LEFT before the thumb, SB_PAGEDOWN/RIGHT after it,
//                                      again at every tick of timer 301 (100 ms) while held
//   button released (always)          SB_THUMBPOSITION with the position, then SB_ENDSCROLL

#include "Main/ui/skin/SkinLayoutFile.h"
#include "Platform/ui/controls/Controls.h"

#include <memory>

constexpr UINT_PTR kPageTimerId = 301;
constexpr UINT kPageTimerMs = 100;

// The picture stretched or cut along one axis (horizontal: its width) to `length`: the part before
// the split point stays, then growing repeats the column (row) at the split point, shrinking cuts
// the middle out so that the picture's end follows. A split point outside the picture is its middle;
// at least three pixels stay after it. Null for a null picture or a length below 1.
std::unique_ptr<CRasterImage> StretchSkinImage(const CRasterImage* picture, bool horizontal, int length, int split);

class CGraphScrollBar : public CScrollBar, public CLayoutScrollElement
{
public:
    explicit CGraphScrollBar(int id = 0);
    ~CGraphScrollBar() override;

    using CScrollBar::Create;
    // A child window of the parent (also the owner of its messages) at the rectangle's corner,
    // stretched along its axis to the rectangle's length. 0 when the window cannot be made.
    int Create(CWnd* parent, const RECT& rect);
    // From a layout: at the element's own rectangle.
    int Create(CWnd* parent) override;
    // Stretches the bar along its axis by the window's growth and moves it by its anchors.
    void Relayout(int dx, int dy) override;

    // Minimum and maximum in either order (b < a marks the bar reversed for good); the position
    // goes back to the minimum. Positions run from the minimum to maximum - 1.
    void SetRange(int a, int b, BOOL redraw = TRUE);
    // Clamped into the range; answers the previous position.
    int SetPos(int position, BOOL redraw = TRUE);
    void GetRange(int* minimum, int* maximum) const;
    int GetPos() const { return m_pos; }
    // The part of the range one thumb length stands for (1 for a slider).
    void SetPage(int page);
    // 1: a click on the track moves the thumb there; 0: a held click pages.
    void SetJumpToClick(int on) { m_jumpToClick = on; }
    bool IsReversed() const { return m_reversed != 0; }
    bool IsHorizontal() const { return axis != 0; }

    RECT GetThumbRect() const { return m_thumb; }
    RECT GetTrackRect() const { return m_track; }
    int ThumbPad() const { return m_pad; }
    // The thumb corner of a position, and the position of a thumb corner (client coordinates).
    POINT ThumbOfPosition(int position) const;
    int PositionOfThumb(POINT corner) const;

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnLButtonDown(UINT flags, POINT point) override;
    void OnMouseMove(UINT flags, POINT point) override;
    void OnLButtonUp(UINT flags, POINT point) override;
    void OnTimer(UINT_PTR id) override;
    void OnDestroy() override;

private:
    int TrackLength() const;
    int ThumbLength() const;
    void SizeThumb();
    void PlaceThumb(bool redraw);
    void MoveThumbTo(POINT corner);
    void Paint(CDC* dc, const RECT& area);
    void Post(UINT code, int position);

    HWND m_owner = nullptr;
    int m_maximum = 100;
    int m_minimum = 0;
    int m_pos = 0;
    int m_page = 1;
    RECT m_track{};
    RECT m_thumb{};
    int m_jumpToClick = 1;
    UINT_PTR m_pageTimer = 0;
    int m_thumbWidth = 1;
    int m_thumbHeight = 1;
    int m_pad = 0;
    int m_grab = 0;
    int m_dragging = 0;
    int m_pagingBack = 0;
    int m_pagingForward = 0;
    int m_reversed = 0;
};

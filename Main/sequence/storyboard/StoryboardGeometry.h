#pragma once

// The storyboard's grid: clips left to right and top to bottom, a row per N clips, in the full
// editor (mode 2) with a transition slot in front of every clip, a film strip above and below each
// row and markers at a cell's bottom corners. Rectangles are in content coordinates (the scroll
// position not subtracted) unless a function says otherwise; hit tests take window points and the
// scroll position.

#include "Platform/base/WinTypes.h"

// A transition's picture in the editor: the slot ("storytrans") is made to hold it.
constexpr int kTransitionPictureWidth = 66;
constexpr int kTransitionPictureHeight = 50;

struct SStoryMetrics
{
    int mode = 1;
    int cellWidth = 104, cellHeight = 80;        // W, H: the mode's cell picture
    int transitionWidth = 0, transitionHeight = 0; // TW, TH (mode 2)
    int filmHeight = 0;                           // F (mode 2)
    int gapY = 10;                                // GY: 10 in mode 1, 3 in mode 2
    int effectWidth = 0, effectHeight = 0;
    int textWidth = 0, textHeight = 0;
};

class CStoryboardGeometry
{
public:
    // The window's new width (scroll bar excluded) and height; lays the columns out.
    void Resize(int width, int height);
    void SetMetrics(const SStoryMetrics& m);

    int ClipsPerRow() const { return m_perRow; }
    int GapX() const { return m_gapX; }
    int XOrigin() const { return m_xOrigin; }
    int ColumnPitch() const { return m.transitionWidth + m.cellWidth + 2 * m_gapX; }
    int RowPitch() const { return m.gapY + 2 * m.filmHeight + m.cellHeight; }
    int Rows(int clips) const { return clips <= 0 ? 0 : (clips + m_perRow - 1) / m_perRow; }
    // The largest scroll position + page - 1: room for the free cell after the last clip in mode 2
    // always, in mode 1 when the last row is full.
    int ScrollMax(int clips) const;
    // The first clip of the first visible row and how many clips show at the position.
    void VisibleRange(int position, int clips, int* first, int* count) const;

    RECT ClipCell(int i) const;
    // The free cell after the last of `clips` clips.
    RECT FreeCell(int clips) const;
    // The slot in front of clip i; i = clips: behind the last clip.
    RECT TransitionSlot(int i, int clips) const;
    RECT EffectMarker(int i) const;
    RECT TextMarker(int i) const;

    // The clip whose row and column hold the point; -1 when not below clips.
    int HitClipRow(POINT p, int scroll, int clips) const;
    int HitClipCell(POINT p, int scroll, int clips) const;
    // Where a drop at the point inserts: the clip under it, one more in its right half; -1 past
    // the end.
    int InsertIndex(POINT p, int scroll, int clips) const;
    // The slot (0 ... clips) under the point; -1 outside every slot.
    int HitTransitionSlot(POINT p, int scroll, int clips) const;

    // Content rectangle to window coordinates.
    static RECT ToWindow(RECT r, int scroll) { return RECT{r.left, r.top - scroll, r.right, r.bottom - scroll}; }
    static bool Contains(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

    SStoryMetrics m;

private:
    int ClipX0() const { return m.mode == 2 ? m_xOrigin + m_gapX + m.transitionWidth : m_xOrigin; }
    int RowTop(int row) const { return m.gapY + m.filmHeight + row * RowPitch(); }

    int m_width = 0;
    int m_height = 0;
    int m_perRow = 1;
    int m_gapX = 5;
    int m_xOrigin = 10;
};

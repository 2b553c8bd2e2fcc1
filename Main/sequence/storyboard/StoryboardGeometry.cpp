/*
 * Maps clip numbers to rectangles and points back to clip numbers, for a grid in which each clip
 * has a transition slot before it. SetMetrics and Resize work out the clips per row and the
 * horizontal gap, and the other methods build on these. Rectangles ignore scrolling, so the hit
 * tests add the scroll to y or shift the rectangle with ToWindow.
 */
#include "Main/sequence/storyboard/StoryboardGeometry.h"

#include <algorithm>

namespace {

// Rounds down, where plain division rounds towards zero: for -1 and 100 it gives -1 and not 0, so
// a point just left of the grid does not land in column 0. b must be positive.
int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

} // namespace

void CStoryboardGeometry::SetMetrics(const SStoryMetrics& metrics)
{
    m = metrics;
    m_gapX = 5;
    Resize(m_width, m_height);
}

void CStoryboardGeometry::Resize(int width, int height)
{
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
    const int pitch = m.transitionWidth + m.cellWidth + 10;
    // A view narrower than one cell still holds one clip per row.
    m_perRow = std::max(1, (m_width - 10) / pitch);
    const int rest = m_width - 10 - m_perRow * pitch;
    // Spreads the spare width over the gaps: at width 1000 and pitch 150, 6 clips fit, 90 is left,
    // and the gap becomes (10 + 15) / 2 = 12.
    if (rest > 0)
        m_gapX = (10 + rest / m_perRow) / 2;
    else if (rest < 0)
        m_gapX = 5;
    m_xOrigin = m.mode == 2 ? m_gapX : 2 * m_gapX;
}

int CStoryboardGeometry::ScrollMax(int clips) const
{
    if (clips <= 0)
        return 0;
    const int rows = Rows(clips);
    // Room for a cell behind the last clip: with 4 per row, 8 clips fill their rows and need one
    // more, while 7 do not outside mode 2.
    const bool freeRow = m.mode == 2 || clips % m_perRow == 0;
    return RowPitch() * (rows + (freeRow ? 1 : 0)) + m.gapY - 1;
}

void CStoryboardGeometry::VisibleRange(int position, int clips, int* first, int* count) const
{
    const int r = RowPitch();
    const int firstRow = std::max(0, position / r);
    const int lastRow = (position + m_height) / r;
    // Both ends are held to the clip count: with rows of 100, 4 per row, height 250 and position
    // 150, 10 clips give first 4 and count 6.
    const int begin = std::min(firstRow * m_perRow, std::max(clips, 0));
    const int end = std::min((lastRow + 1) * m_perRow, std::max(clips, 0));
    *first = begin;
    *count = std::max(0, end - begin);
}

RECT CStoryboardGeometry::ClipCell(int i) const
{
    const int left = ClipX0() + (i % m_perRow) * ColumnPitch();
    const int top = RowTop(i / m_perRow);
    return RECT{left, top, left + m.cellWidth, top + m.cellHeight};
}

RECT CStoryboardGeometry::FreeCell(int clips) const
{
    if (clips <= 0)
        return ClipCell(0);
    RECT r = ClipCell(clips - 1);
    r.left += ColumnPitch();
    r.right += ColumnPitch();
    // A full last row sends the free cell to the next one: with 4 per row and 4 clips it is cell
    // 4, at the start of row 1.
    if (r.right > m_width || (clips % m_perRow) == 0)
        return ClipCell(clips);
    return r;
}

RECT CStoryboardGeometry::TransitionSlot(int i, int clips) const
{
    int left = 0, top = 0;
    // The slot after the last clip stands right behind it while its row has room; after a full row
    // it opens the next one.
    if (i >= clips && clips > 0 && clips % m_perRow != 0) {
        const RECT last = ClipCell(clips - 1);
        left = last.right + m_gapX;
        top = last.top + (m.cellHeight - m.transitionHeight) / 2;
    } else {
        left = m_xOrigin + (i % m_perRow) * ColumnPitch();
        top = RowTop(i / m_perRow) + (m.cellHeight - m.transitionHeight) / 2;
    }
    return RECT{left, top, left + m.transitionWidth, top + m.transitionHeight};
}

RECT CStoryboardGeometry::EffectMarker(int i) const
{
    const RECT c = ClipCell(i);
    return RECT{c.left, c.bottom - m.effectHeight, c.left + m.effectWidth, c.bottom};
}

RECT CStoryboardGeometry::TextMarker(int i) const
{
    const RECT c = ClipCell(i);
    return RECT{c.right - m.textWidth, c.bottom - m.textHeight, c.right, c.bottom};
}

int CStoryboardGeometry::HitClipRow(POINT p, int scroll, int clips) const
{
    const int row = FloorDiv(p.y + scroll - m.gapY, RowPitch());
    // Columns count from where the slots begin, so a point on a slot belongs to the clip of that
    // column.
    const int column = FloorDiv(p.x - m_xOrigin, ColumnPitch());
    if (row < 0 || column < 0 || column >= m_perRow)
        return -1;
    const int i = row * m_perRow + column;
    return i < clips ? i : -1;
}

int CStoryboardGeometry::HitClipCell(POINT p, int scroll, int clips) const
{
    const int i = HitClipRow(p, scroll, clips);
    if (i < 0)
        return -1;
    // The row hit also takes in gaps and slots; this narrows it to the cell itself.
    return Contains(ToWindow(ClipCell(i), scroll), p) ? i : -1;
}

int CStoryboardGeometry::InsertIndex(POINT p, int scroll, int clips) const
{
    int i = HitClipRow(p, scroll, clips);
    if (i < 0)
        return -1;
    const RECT cell = ToWindow(ClipCell(i), scroll);
    // The right half of a cell means behind the clip: for a cell 100 wide at 40, x = 95 gives i +
    // 1 and x = 80 gives i.
    if (p.y >= cell.top && p.y < cell.bottom && p.x >= cell.left + m.cellWidth / 2)
        ++i;
    return i > clips ? -1 : i;
}

int CStoryboardGeometry::HitTransitionSlot(POINT p, int scroll, int clips) const
{
    if (clips <= 0 || m.transitionWidth <= 0)
        return -1;
    const int row = FloorDiv(p.y + scroll - m.gapY, RowPitch());
    const int column = FloorDiv(p.x - m_xOrigin, ColumnPitch());
    if (row < 0 || column < 0)
        return -1;
    // Behind the last clip of a row that is not full the slot stands in the next column.
    for (int i : {row * m_perRow + column, clips}) {
        if (i < 0 || i > clips)
            continue;
        // The column is not limited to the row's length; a number that runs over into the next row
        // fails here, as its slot lies elsewhere.
        if (Contains(ToWindow(TransitionSlot(i, clips), scroll), p))
            return i;
    }
    return -1;
}

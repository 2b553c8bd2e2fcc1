// The grid's painting: the background, fixed cells as raised buttons, scrolling cells flat with
// grid lines, the current cell and the selection in the highlight colours, merged blocks as one
// cell, and single cells painted or invalidated at once.

#include "Main/ui/grid/GridCtrl.h"

#include "Main/ui/grid/GridMemDC.h"
#include "Platform/ui/controls/Controls.h"
#include "Platform/ui/drawing/ImageList.h"
#include "Platform/ui/windows/WindowDc.h"

#include <algorithm>
#include <optional>

namespace {

// Weight asked of FontFor for a fixed cell in the current cell's row or column; the other fixed
// cells and the scrolling cells ask for 0.
constexpr LONG kHeaderWeight = 600;

// An inclusive rectangle grown by one pixel right and down: the area a fill covers.
RECT Filled(RECT r) { return RECT{r.left, r.top, r.right + 1, r.bottom + 1}; }

// The sunken inner edge of a pressed button: shadow above and left, light below and right.
void DrawSunkenInnerEdge(CDC* dc, const RECT& r)
{
    // r has exclusive right and bottom edges, as Filled returns them. LineTo leaves out its end
    // point, so the light lines stop one pixel short of the left edge, and the top right and
    // bottom left corners stay shadow. The old pen must be back in dc before these two are
    // destroyed.
    CPen shadow(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW)), light(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
    CPen* old = dc->SelectObject(&shadow);
    dc->MoveTo(r.left, r.bottom - 1);
    dc->LineTo(r.left, r.top);
    dc->LineTo(r.right, r.top);
    dc->SelectObject(&light);
    dc->MoveTo(r.right - 1, r.top + 1);
    dc->LineTo(r.right - 1, r.bottom - 1);
    dc->LineTo(r.left, r.bottom - 1);
    dc->SelectObject(old);
}

} // namespace

void CGridCtrl::OnPaint()
{
    CPaintDC dc(this);
    // Both ways run the same OnDraw; the memory DC is built on dc, which has to outlive it.
    if (m_doubleBuffer) {
        CGridMemDC memory(&dc);
        OnDraw(&memory);
    } else {
        OnDraw(&dc);
    }
}

// Runs before the cells are painted, so they lie on top of it. What lies right of or below the
// scrolling cells in view gets the control's own background, the fixed strips theirs.
void CGridCtrl::FillBackground(CDC* dc)
{
    RECT clip, visible;
    dc->GetClipBox(&clip);
    GetVisibleScrollingRange(&visible);
    const int fixedWidth = GetFixedColumnWidth(), fixedHeight = GetFixedRowHeight();
    if (clip.left < fixedWidth && clip.top < visible.bottom)
        dc->FillSolidRect(RECT{clip.left, clip.top, fixedWidth, visible.bottom}, m_fixedBkColor);
    if (clip.top < fixedHeight && clip.right > fixedWidth && clip.left < visible.right)
        dc->FillSolidRect(RECT{fixedWidth - 1, clip.top, visible.right, fixedHeight}, m_fixedBkColor);
    // The scrolling cells' own area needs no fill while cells are drawn: every cell paints its whole
    // rectangle, and the cells tile it (filling it first cost a tenth of a full repaint).
    RECT body{std::max<LONG>(std::max(visible.left, clip.left), fixedWidth),
              std::max<LONG>(std::max(visible.top, clip.top), fixedHeight), std::min(visible.right, clip.right),
              std::min(visible.bottom, clip.bottom)};
    // PaintCell paints nothing while m_allowDraw is off, so the body is filled here instead. It is
    // the scrolling area cut to the clip box: with fixed columns 50 wide, cells visible from 50 to
    // 300 and a clip box from 20 to 200, it runs from 50 to 200.
    if (!m_allowDraw && body.left < body.right && body.top < body.bottom)
        dc->FillSolidRect(body, m_bkColor);
    if (visible.right < clip.right)
        dc->FillSolidRect(RECT{visible.right, clip.top, clip.right, clip.bottom}, m_ctrlBkColor);
    // Stops at visible.right because the fill to the right already covers the corner, down to
    // clip.bottom.
    if (visible.bottom < clip.bottom && clip.left < visible.right)
        dc->FillSolidRect(RECT{clip.left, visible.bottom, visible.right, clip.bottom}, m_ctrlBkColor);
}

void CGridCtrl::OnDraw(CDC* dc)
{
    RECT clip;
    if (dc->GetClipBox(&clip) <= 1) // no clip box, or nothing in it
        return;
    FillBackground(dc);
    RECT visibleRect;
    const CellRange visible = GetVisibleScrollingRange(&visibleRect);
    const int fixedWidth = GetFixedColumnWidth(), fixedHeight = GetFixedRowHeight();

    // Walks the cells of rows [firstRow, lastRow] and columns [firstCol, lastCol] from (x0, y0),
    // skipping what lies outside the clip box and rows or columns of no size.
    auto walk = [&](int firstRow, int lastRow, int y0, int firstCol, int lastCol, int x0, auto&& paint) {
        // Edges are inclusive and summed in 64 bits, so many tall rows can't overflow before the
        // clip test. Starting at y0 - 1 makes the first top equal y0: with y0 = 20 and heights 15
        // and 0, the rows span 20 to 34 and 35 to 34, and the next one starts at 35 again.
        long long bottom = y0 - 1;
        for (int row = firstRow; row <= lastRow; ++row) {
            const long long top = bottom + 1;
            bottom = top + m_rowHeights[row] - 1;
            if (top > clip.bottom)
                break;
            // bottom has already moved on, so a skipped row still pushes the later ones down.
            if (bottom < clip.top || m_rowHeights[row] == 0)
                continue;
            long long right = x0 - 1;
            for (int col = firstCol; col <= lastCol; ++col) {
                const long long left = right + 1;
                right = left + m_colWidths[col] - 1;
                if (left > clip.right)
                    break;
                if (right < clip.left || m_colWidths[col] == 0)
                    continue;
                paint(row, col, RECT{static_cast<LONG>(left), static_cast<LONG>(top), static_cast<LONG>(right),
                                     static_cast<LONG>(bottom)});
            }
        }
    };
    auto fixedCell = [&](int row, int col, RECT r) { PaintFixedCell(dc, row, col, r); };
    // The corner, the row headers, the column headers, then the scrolling cells. Fixed rows and
    // columns start at index 0 and pixel 0 whatever the scroll position; scrolling ones start at
    // the first visible index, right after the fixed part.
    walk(0, m_fixedRows - 1, 0, 0, m_fixedCols - 1, 0, fixedCell);
    walk(visible.minRow, visible.maxRow, fixedHeight, 0, m_fixedCols - 1, 0, fixedCell);
    walk(0, m_fixedRows - 1, 0, visible.minCol, visible.maxCol, fixedWidth, fixedCell);
    walk(visible.minRow, visible.maxRow, fixedHeight, visible.minCol, visible.maxCol, fixedWidth,
         [&](int row, int col, RECT r) { PaintCell(dc, row, col, r); });

    // Grid lines: each cell owns the line along its right and its bottom edge; inside a merged
    // block there are none, so a line runs in pieces between the blocks it meets.
    CPen pen(PS_SOLID, 0, m_gridColor);
    // The lines come after the cells because PaintCell fills its rectangle up to and including the
    // right and bottom pixels, where the lines run.
    CPen* old = dc->SelectObject(&pen);
    const long long clipBottom = clip.bottom, clipRight = clip.right;
    auto line = [dc](long long x0, long long y0, long long x1, long long y1) {
        dc->MoveTo(static_cast<int>(x0), static_cast<int>(y0));
        dc->LineTo(static_cast<int>(x1), static_cast<int>(y1));
    };
    if (m_gridLines == GVL_VERT || m_gridLines == GVL_BOTH) {
        long long x = fixedWidth;
        for (int col = visible.minCol; col <= visible.maxCol; ++col) {
            x += m_colWidths[col];
            // x is already the start of the next column, so x - 1 is this column's last pixel:
            // after 40 pixels of fixed columns, a column 30 wide has its line at 69.
            if (x - 1 < clip.left)
                continue;
            if (x - 1 > clipRight)
                break;
            long long y = fixedHeight, runStart = y;
            for (int row = visible.minRow; row <= visible.maxRow && y <= clipBottom; ++row) {
                const long long next = y + m_rowHeights[row];
                // runStart is where the piece not yet drawn begins. With rows 20 high from y = 20
                // and the second one inside a block, the piece from 20 to 40 is drawn and the next
                // one starts at 60. Adjoining rows inside the block leave runStart equal to y, so
                // no empty piece is drawn.
                if (m_cells[row][col]->interiorRight) {
                    if (runStart < y)
                        line(x - 1, runStart, x - 1, y);
                    runStart = next;
                }
                y = next;
            }
            // Draws the piece still open after the last row walked, cut at the end of the visible
            // cells.
            const long long end = std::min<long long>(y, visibleRect.bottom);
            if (runStart < end)
                line(x - 1, runStart, x - 1, end);
        }
    }
    if (m_gridLines == GVL_HORZ || m_gridLines == GVL_BOTH) {
        long long y = fixedHeight;
        for (int row = visible.minRow; row <= visible.maxRow; ++row) {
            y += m_rowHeights[row];
            if (y - 1 < clip.top)
                continue;
            if (y - 1 > clipBottom)
                break;
            // The same walk turned round: y - 1 is the row's last pixel, and interiorDown breaks
            // the line into pieces from left to right.
            const Row& cells = m_cells[row];
            long long x = fixedWidth, runStart = x;
            for (int col = visible.minCol; col <= visible.maxCol && x <= clipRight; ++col) {
                const long long next = x + m_colWidths[col];
                if (cells[col]->interiorDown) {
                    if (runStart < x)
                        line(runStart, y - 1, x, y - 1);
                    runStart = next;
                }
                x = next;
            }
            const long long end = std::min<long long>(x, visibleRect.right);
            if (runStart < end)
                line(runStart, y - 1, end, y - 1);
        }
    }
    dc->SelectObject(old);
}

// Returns the first cell of the merged block that holds (row, col), or the cell itself if it is in
// none. If rect is given, it is widened to the part of the block in view; for a cell outside a
// block it stays as passed.
CellId CGridCtrl::BlockOf(int row, int col, RECT* rect) const
{
    const CGridCellRecord* cell = GetCell(row, col);
    if (!cell || !cell->InBlock())
        return CellId{row, col};
    CellId master{row, col};
    if (cell->covered) {
        master = CellId{cell->masterRow, cell->masterCol};
        cell = GetCell(master.row, master.col);
        if (!cell)
            return CellId{row, col};
    }
    RECT last;
    // The spans count the cells beyond the first: a block at (2, 3) with rowSpan 1 and colSpan 2
    // ends at (3, 5). If that last cell has no rectangle, rect stays as it was.
    if (rect && GetCellRect(master.row + cell->rowSpan, master.col + cell->colSpan, &last)) {
        const CellId top = GetTopLeftScrollingCell();
        POINT first;
        // A block whose first cells are scrolled away starts at the first scrolling cell shown:
        // with master row 2 and top row 5, the origin is taken from row 5.
        if (GetCellOrigin(std::max(master.row, top.row), std::max(master.col, top.col), &first)) {
            rect->left = first.x;
            rect->top = first.y;
        }
        rect->right = last.right;
        rect->bottom = last.bottom;
    }
    return master;
}

void CGridCtrl::DrawCellContent(CDC* dc, const CGridCellRecord& cell, int row, int col, RECT rect, UINT format)
{
    rect.left += m_margin;
    rect.right -= m_margin;
    // An image index outside the list draws no image, and the text then starts right after the
    // margin.
    if (m_imageList && cell.image >= 0 && cell.image < m_imageList->GetImageCount()) {
        m_imageList->Draw(dc, cell.image, POINT{rect.left, rect.top}, ILD_NORMAL);
        // With a margin of 3, an image 16 wide and a cell starting at 10, the image stands at 13
        // and the text starts at 32.
        rect.left += ImageWidth(cell) + m_margin;
    }
    const std::string text = GetItemText(row, col);
    // A cell holds the user's text: an "&" in it is no mnemonic, whatever the cell's format.
    if (!text.empty())
        dc->DrawText(text.c_str(), static_cast<int>(text.size()), &rect, format | DT_NOPREFIX);
}

// Each cell of a merged block paints the whole visible block with the first cell's colours, state
// and text, so it doesn't matter which of them the clip box reaches. Returns FALSE when nothing
// was painted.
BOOL CGridCtrl::PaintCell(CDC* dc, int row, int col, RECT rect)
{
    if (!m_allowDraw)
        return FALSE;
    const CellId shown = BlockOf(row, col, &rect);
    const CGridCellRecord* cell = GetCell(shown.row, shown.col);
    if (!cell)
        return FALSE;
    const COLORREF back = cell->bkColor == CLR_DEFAULT ? m_bkColor : cell->bkColor;
    const COLORREF fore = cell->fgColor == CLR_DEFAULT ? m_textColor : cell->fgColor;
    // RestoreDC at the end takes the pen, brush and font out of dc before black and none are
    // destroyed, so no return may come between.
    const int saved = dc->SaveDC();
    dc->SetBkMode(TRANSPARENT);
    CPen black(PS_SOLID, 1, RGB(0, 0, 0));
    CBrush none = CBrush::Null();
    if (cell->state & GVIS_FOCUSED) {
        dc->FillSolidRect(Filled(rect), back);
        dc->SelectObject(&black);
        dc->SelectObject(&none);
        // rect is inclusive, but Rectangle leaves out its right and bottom edges: for a cell from
        // 10 to 59 the frame covers 10 to 58, and 59 is left for the grid line. The highlight then
        // fills 11 to 57.
        dc->Rectangle(rect.left, rect.top, rect.right, rect.bottom);
        rect = RECT{rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
        dc->SetTextColor(GetSysColor(COLOR_HIGHLIGHTTEXT));
        dc->FillSolidRect(rect, GetSysColor(COLOR_HIGHLIGHT));
        RECT title;
        // Painting the focused cell also queues a repaint of cell (1, 1). Row 1 is left out;
        // otherwise (1, 1), when focused, would ask for another paint at each paint.
        if (shown.row != 1 && IsCellVisible(1, 1) && GetCellRect(1, 1, &title))
            InvalidateRect(&title);
    } else if (cell->state & GVIS_SELECTED) {
        dc->FillSolidRect(Filled(rect), GetSysColor(COLOR_HIGHLIGHT));
        dc->SetTextColor(GetSysColor(COLOR_HIGHLIGHTTEXT));
    } else {
        dc->FillSolidRect(Filled(rect), back);
        dc->SetTextColor(fore);
    }
    // Comes on top of the other states; in the focused cell rect has already shrunk, so this frame
    // lies inside the first.
    if (cell->state & GVIS_DROPHILITED) {
        dc->SelectObject(&black);
        dc->SelectObject(&none);
        dc->Rectangle(rect.left, rect.top, rect.right, rect.bottom);
    }
    dc->SelectObject(const_cast<CFont*>(FontFor(cell->font ? *cell->font : *m_font, 0)));
    DrawCellContent(dc, *cell, shown.row, shown.col, rect, cell->format);
    dc->RestoreDC(saved);
    return TRUE;
}

BOOL CGridCtrl::PaintFixedCell(CDC* dc, int row, int col, RECT rect)
{
    if (!m_allowDraw)
        return FALSE;
    // A block reaching into the scrolling part is drawn from its first cell still shown there.
    CellId shown{row, col};
    if (const CGridCellRecord* own = GetCell(row, col); own && own->InBlock()) {
        const CellId master = own->covered ? CellId{own->masterRow, own->masterCol} : CellId{row, col};
        if (const CGridCellRecord* m = GetCell(master.row, master.col)) {
            const CellId top = GetTopLeftScrollingCell();
            const int lastRow = master.row + m->rowSpan, lastCol = master.col + m->colSpan;
            // With one fixed column, a block from column 1 to 4 and column 3 the first one shown,
            // drawing starts at column 3. A block that stays within the fixed columns but reaches
            // into the scrolling rows is cut by rows instead.
            if (lastCol >= m_fixedCols)
                shown = CellId{master.row, std::max(master.col, top.col)};
            else if (lastRow >= m_fixedRows)
                shown = CellId{std::max(master.row, top.row), master.col};
            else
                shown = master;
            RECT last;
            POINT first;
            if (GetCellRect(lastRow, lastCol, &last) && GetCellOrigin(shown.row, shown.col, &first))
                rect = RECT{first.x, first.y, last.right, last.bottom};
            // Up to here shown was the place to start drawing; from here on it names the cell
            // whose text, colours and font are used.
            shown = master;
        }
    }
    const CGridCellRecord* cell = GetCell(shown.row, shown.col);
    if (!cell)
        return FALSE;
    UINT format = cell->format;
    if (cell->InBlock() && shown.row + cell->rowSpan <= m_fixedRows)
        format = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS;
    dc->FillSolidRect(Filled(rect), cell->bkColor == CLR_DEFAULT ? m_fixedBkColor : cell->bkColor);
    dc->SetTextColor(cell->fgColor == CLR_DEFAULT ? m_fixedTextColor : cell->fgColor);
    const int saved = dc->SaveDC();
    // The headers of the current cell's row and column are drawn bold and pressed in, the others
    // raised.
    const bool current = IsValid(m_currentCell) && (row == m_currentCell.row || col == m_currentCell.col);
    dc->SelectObject(const_cast<CFont*>(FontFor(cell->font ? *cell->font : *m_font, current ? kHeaderWeight : 0)));
    if (!current) {
        CPen light(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT)), dark(PS_SOLID, 1, GetSysColor(COLOR_3DDKSHADOW));
        CPen* old = dc->SelectObject(&light);
        dc->MoveTo(rect.right, rect.top);
        dc->LineTo(rect.left, rect.top);
        dc->LineTo(rect.left, rect.bottom);
        dc->SelectObject(&dark);
        // The dark pen comes second and takes over the top right pixel, where both lines start.
        dc->MoveTo(rect.right, rect.top);
        dc->LineTo(rect.right, rect.bottom);
        dc->LineTo(rect.left, rect.bottom);
        // These pens are destroyed at the end of this block, before RestoreDC, so the old pen goes
        // back here.
        dc->SelectObject(old);
    } else {
        DrawSunkenInnerEdge(dc, Filled(rect));
    }
    rect = RECT{rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
    dc->SetBkMode(TRANSPARENT);
    DrawCellContent(dc, *cell, shown.row, shown.col, rect, format);
    dc->RestoreDC(saved);
    return TRUE;
}

// Paints one cell at once, without waiting for WM_PAINT, into dc or, if that is null, into a
// client DC of its own. Returns FALSE when drawing is off or the cell is out of view.
BOOL CGridCtrl::RepaintCell(int row, int col, CDC* dc)
{
    RECT rect;
    if (!m_allowDraw || !IsCellVisible(row, col) || !GetCellRect(row, col, &rect))
        return FALSE;
    // Declared out here so that a client DC made below lives until the painting is done.
    std::optional<CClientDC> own;
    if (!dc) {
        if (!m_hWnd) {
            InvalidateCell(CellId{row, col});
            return TRUE;
        }
        own.emplace(this);
        dc = &*own;
    }
    if (row < m_fixedRows || col < m_fixedCols) {
        PaintFixedCell(dc, row, col, rect);
    } else {
        PaintCell(dc, row, col, rect);
        // PaintCell has just filled over the cell's right and bottom lines, so they are drawn
        // again. The + 1 is there because LineTo leaves out its end point.
        CPen pen(PS_SOLID, 0, m_gridColor);
        CPen* old = dc->SelectObject(&pen);
        const CGridCellRecord* cell = GetCell(row, col);
        if ((m_gridLines == GVL_HORZ || m_gridLines == GVL_BOTH) && !cell->interiorDown) {
            dc->MoveTo(rect.left, rect.bottom);
            dc->LineTo(rect.right + 1, rect.bottom);
        }
        if ((m_gridLines == GVL_VERT || m_gridLines == GVL_BOTH) && !cell->interiorRight) {
            dc->MoveTo(rect.right, rect.top);
            dc->LineTo(rect.right, rect.bottom + 1);
        }
        dc->SelectObject(old);
    }
    return TRUE;
}

BOOL CGridCtrl::InvalidateCell(const CellId& cell)
{
    RECT rect;
    if (!m_hWnd || !m_allowDraw || !IsCellVisible(cell.row, cell.col) || !GetCellRect(cell.row, cell.col, &rect))
        return FALSE;
    // InvalidateRect leaves out the right and bottom edges, so without Filled the pixels with the
    // grid lines would not be repainted.
    const RECT filled = Filled(rect);
    InvalidateRect(&filled, TRUE);
    return TRUE;
}

// The grid under the mouse and the keyboard: the current cell, selecting cells, rows, columns or
// everything, dragging a selection with automatic scrolling, resizing rows and columns by their
// dividers, fitting a column or row on a double click, and the notifications to the parent.

#include "Main/ui/grid/GridCtrl.h"

#include "Platform/ui/controls/Controls.h"
#include "Platform/ui/controls/ScrollBars.h"
#include "Platform/ui/windows/Cursor.h"
#include "Platform/ui/windows/Input.h"
#include "Platform/ui/windows/WindowDc.h"

#include <algorithm>
#include <optional>

namespace {

// The mouse handlers form a state machine around m_mouseMode: a move without the button finds
// dividers, a press turns that into sizing or chooses a selection mode, a drag acts on the mode,
// and the release resets it. The row, column and cell selections end in SetSelectedRange, which
// spans m_selectionAnchor and the cell reached. A key press borrows a selection mode for one step,
// while SetCurrentCell moves the focus mark and informs the parent. During a selection drag a
// timer sends arrow keys once the pointer leaves the scrolling area, so OnKeyDown does the
// scrolling for both mouse and keyboard.
constexpr UINT_PTR kSelectionTimer = 513;

// GetKeyState sets the high bit of its SHORT while the key is down, which makes the value
// negative.
bool ShiftHeld() { return GetKeyState(VK_SHIFT) < 0; }
bool ControlHeld() { return GetKeyState(VK_CONTROL) < 0; }

} // namespace

// The message is sent, not posted, because the notice lives on the stack. The parent's handler
// therefore runs to its end before the grid goes on, and without a window or parent the result is
// 0.
LRESULT CGridCtrl::NotifyParent(int row, int col, UINT code)
{
    CWnd* owner = m_hWnd ? GetParent() : nullptr;
    if (!owner)
        return 0;
    NMGRIDCELL notice;
    notice.hdr.hwndFrom = m_hWnd;
    notice.hdr.idFrom = GetDlgCtrlID();
    notice.hdr.code = code;
    notice.row = row;
    notice.col = col;
    return owner->SendMessage(WM_NOTIFY, GetDlgCtrlID(), reinterpret_cast<LPARAM>(&notice));
}

void CGridCtrl::SendGridChanged(WPARAM wParam, LPARAM lParam)
{
    if (CWnd* parent = m_hWnd ? GetParent() : nullptr)
        parent->SendMessage(UM_GRID_CHANGED, wParam, lParam);
}

CellId CGridCtrl::SetCurrentCell(int row, int col)
{
    const CellId previous = m_currentCell, next{row, col};
    if (previous == next)
        return previous;
    // The new cell is stored before any notice goes out, so a parent handling GVN_SELCHANGING
    // already finds it as the current cell.
    m_currentCell = next;
    if (IsValid(previous)) {
        NotifyParent(previous.row, previous.col, GVN_SELCHANGING);
        SetItemState(previous.row, previous.col, GetItemState(previous.row, previous.col) & ~GVIS_FOCUSED);
        RepaintCell(previous.row, previous.col);
        // Header cells are repainted just along the axis that changed. Moving from (2,3) to (2,5)
        // repaints the fixed rows in columns 3 and 5 and leaves the fixed columns alone.
        if (previous.col != col)
            for (int r = 0; r < m_fixedRows; ++r)
                RepaintCell(r, previous.col);
        if (previous.row != row)
            for (int c = 0; c < m_fixedCols; ++c)
                RepaintCell(previous.row, c);
    }
    if (IsValid(next)) {
        SetItemState(row, col, GetItemState(row, col) | GVIS_FOCUSED);
        RepaintCell(row, col);
        if (previous.col != col)
            for (int r = 0; r < m_fixedRows; ++r)
                RepaintCell(r, col);
        if (previous.row != row)
            for (int c = 0; c < m_fixedCols; ++c)
                RepaintCell(row, c);
        NotifyParent(row, col, GVN_SELCHANGED);
    }
    return previous;
}

// The selection is rebuilt in three steps: the old cells are cleared, those kept from before the
// drag are set again, and then the range is added. A drag that shrinks thus gives up the cells it
// no longer covers.
void CGridCtrl::SetSelectedRange(int minRow, int minCol, int maxRow, int maxCol, BOOL repaintNow)
{
    if (!m_enableSelection)
        return;
    // One device context serves all repaints of this call; without it the cells are invalidated
    // and painted later.
    std::optional<CClientDC> dc;
    if (repaintNow && m_hWnd)
        dc.emplace(this);
    auto show = [&](int row, int col) {
        if (dc)
            RepaintCell(row, col, &*dc);
        else
            InvalidateCell(CellId{row, col});
    };
    const CellRange range{minRow, minCol, maxRow, maxCol};
    // The loop runs over a copy, so it does not depend on m_selected staying unchanged while
    // SetItemState runs.
    const std::vector<std::uint64_t> was(m_selected.begin(), m_selected.end());
    for (std::uint64_t key : was) {
        const CellId cell = IdOfKey(key);
        if (!IsValid(cell))
            continue;
        SetItemState(cell.row, cell.col, GetItemState(cell.row, cell.col) & ~GVIS_SELECTED);
        // Cells inside the new range are not drawn unselected here, since a later loop selects and
        // draws them again; this spares a flicker on each drag step.
        if (!range.Contains(cell.row, cell.col))
            show(cell.row, cell.col);
    }
    // m_previousSelected holds what was selected when a Ctrl press began. It is set again on each
    // call, so these cells survive even after the drag has passed over them and back.
    if (!m_singleRowSelection) {
        for (std::uint64_t key : m_previousSelected) {
            const CellId cell = IdOfKey(key);
            if (!IsValid(cell))
                continue;
            SetItemState(cell.row, cell.col, GetItemState(cell.row, cell.col) | GVIS_SELECTED);
            show(cell.row, cell.col);
        }
    }
    // An invalid range adds nothing, so the call then just clears and restores.
    if (IsValid(range)) {
        for (int row = minRow; row <= maxRow; ++row) {
            for (int col = minCol; col <= maxCol; ++col) {
                const UINT state = GetItemState(row, col);
                // A cell that is selected by now was already drawn by the loop above.
                if (state & GVIS_SELECTED)
                    continue;
                SetItemState(row, col, state | GVIS_SELECTED);
                show(row, col);
            }
        }
    }
}

void CGridCtrl::SelectColumns(CellId cell)
{
    if (!IsValid(cell) || cell.col < m_fixedCols)
        return;
    // Anchor and cell may come in either order: anchor column 4 and cell column 2 select columns 2
    // to 4 over all scrolling rows.
    SetSelectedRange(m_fixedRows, std::min(m_selectionAnchor.col, cell.col), m_rowCount - 1,
                     std::max(m_selectionAnchor.col, cell.col));
}

void CGridCtrl::SelectRows(CellId cell)
{
    if (!IsValid(cell) || cell.row < m_fixedRows)
        return;
    // With single row selection the anchor is ignored, so a drag moves the one selected row
    // instead of growing a block.
    if (m_listMode && m_singleRowSelection)
        SetSelectedRange(cell.row, m_fixedCols, cell.row, m_colCount - 1);
    else
        SetSelectedRange(std::min(m_selectionAnchor.row, cell.row), m_fixedCols,
                         std::max(m_selectionAnchor.row, cell.row), m_colCount - 1);
}

void CGridCtrl::SelectCells(CellId cell)
{
    if (!IsValid(cell) || cell.row < m_fixedRows || cell.col < m_fixedCols)
        return;
    SetSelectedRange(std::min(m_selectionAnchor.row, cell.row), std::min(m_selectionAnchor.col, cell.col),
                     std::max(m_selectionAnchor.row, cell.row), std::max(m_selectionAnchor.col, cell.col));
}

// The mode decides the shape of the selection, so callers must set m_mouseMode first; in the
// divider, sizing and idle modes nothing happens.
void CGridCtrl::ExtendSelection(CellId cell)
{
    if (!m_enableSelection)
        return;
    switch (m_mouseMode) {
    case MOUSE_SELECT_ALL: OnEditSelectAll(); break;
    case MOUSE_SELECT_COL: SelectColumns(cell); break;
    case MOUSE_SELECT_ROW: SelectRows(cell); break;
    case MOUSE_SELECT_CELLS: SelectCells(cell); break;
    default: break;
    }
}

void CGridCtrl::OnHeaderColumnClick(CellId cell)
{
    if (!IsValid(cell))
        return;
    m_mouseMode = cell.row < m_fixedRows ? MOUSE_SELECT_ALL : MOUSE_SELECT_ROW;
    ExtendSelection(cell);
}

void CGridCtrl::OnHeaderRowClick(CellId cell)
{
    if (!IsValid(cell))
        return;
    // In list mode a header click sorts, if that is enabled, and selects nothing. The mouse mode
    // then stays as it was.
    if (!m_listMode) {
        m_mouseMode = cell.col < m_fixedCols ? MOUSE_SELECT_ALL : MOUSE_SELECT_COL;
        ExtendSelection(cell);
    } else if (m_sortOnHeaderClick) {
        HCURSOR before = SetCursor(LoadCursor(IDC_WAIT));
        // A second click on the sorted column reverses the order, while another column starts
        // ascending: after column 2 descending, a click on column 5 gives column 5 ascending.
        if (cell.col == m_sortColumn) {
            m_sortAscending = !m_sortAscending;
        } else {
            m_sortColumn = cell.col;
            m_sortAscending = TRUE;
        }
        SortByColumn(m_sortColumn, m_sortAscending);
        Invalidate();
        SetCursor(before);
    }
}

BOOL CGridCtrl::IsOverDivider(POINT point, bool columns) const
{
    // Dividers are found only over the fixed rows (for columns) or the fixed columns (for rows).
    if (columns ? point.y >= GetFixedRowHeight() : point.x >= GetFixedColumnWidth())
        return FALSE;
    const CellId cell = HitTestCell(point, TRUE);
    const CGridCellRecord* record = GetCell(cell.row, cell.col);
    if (!record)
        return FALSE;
    int row = cell.row, col = cell.col;
    // A span of 0 means the block does not extend that way. The other index can then go to 0,
    // because x does not depend on the row, nor y on the column.
    if (record->covered) {
        const CGridCellRecord* master = GetCell(record->masterRow, record->masterCol);
        if (master && master->colSpan == 0)
            row = 0;
        if (master && master->rowSpan == 0)
            col = 0;
    }
    POINT origin;
    if (!GetCellOrigin(row, col, &origin))
        return FALSE;
    const int index = columns ? col : row;
    const int offset = columns ? point.x - origin.x : point.y - origin.y;
    const int size = columns ? GetColumnWidth(col) : GetRowHeight(row);
    // Both edges of a cell count, except the leading edge of index 0, which has no neighbour
    // before it to resize. With a range of 3 and a width of 80, offsets up to 3 and from 77 on are
    // hits.
    return (offset <= m_resizeCaptureRange && index != 0) || (size - offset <= m_resizeCaptureRange);
}

// Inverting the same strip twice restores it, so each line drawn must be erased at the same point.
// The direction comes from m_mouseMode, which has to be the sizing mode on both occasions.
void CGridCtrl::InvertResizeLine(POINT at)
{
    RECT client;
    GetClientRect(&client);
    CClientDC dc(this);
    if (m_mouseMode == MOUSE_SIZING_COL)
        dc.InvertRect(RECT{at.x, client.top, at.x + 2, client.bottom});
    else
        dc.InvertRect(RECT{client.left, at.y, client.right, at.y + 2});
}

void CGridCtrl::OnLButtonDown(UINT flags, POINT point)
{
    m_titleTip.HideTip();
    m_pressPoint = point;
    m_pressCell = HitTestCell(point, TRUE);
    if (!IsValid(m_pressCell))
        return;
    // The anchor is taken before SetCurrentCell changes m_currentCell, so that Shift extends from
    // the cell that was current before the press.
    m_selectionAnchor = (flags & MK_SHIFT) ? m_currentCell : m_pressCell;
    SetFocus();
    // A press on the current cell waits for the release, where OnLButtonUp opens the editor. No
    // capture is taken and no selection timer is started.
    if (m_pressCell == m_currentCell) {
        m_mouseMode = MOUSE_PREPARE_EDIT;
        return;
    }
    if (m_mouseMode != MOUSE_OVER_COL_DIVIDE && m_mouseMode != MOUSE_OVER_ROW_DIVIDE) {
        // Going through (-1,-1) forces a fresh GVN_SELCHANGED. With one fixed column and (4,1)
        // current, a press on header cell (4,0) is clamped to (4,1), and SetCurrentCell would
        // otherwise return at once.
        SetCurrentCell(-1, -1);
        SetCurrentCell(std::max(m_pressCell.row, m_fixedRows), std::max(m_pressCell.col, m_fixedCols));
    }
    SetCapture();
    // The mode is still idle if no earlier move found the divider, so the press looks for one
    // itself.
    if (m_mouseMode == MOUSE_NOTHING) {
        if (m_allowColResize && IsOverColumnDivider(point)) {
            SetCursor(LoadCursor(IDC_SIZEWE));
            m_mouseMode = MOUSE_OVER_COL_DIVIDE;
        } else if (m_allowRowResize && IsOverRowDivider(point)) {
            SetCursor(LoadCursor(IDC_SIZENS));
            m_mouseMode = MOUSE_OVER_ROW_DIVIDE;
        }
    }
    if (m_mouseMode == MOUSE_OVER_COL_DIVIDE) {
        m_mouseMode = MOUSE_SIZING_COL;
        POINT origin;
        if (!GetCellOrigin(0, m_pressCell.col, &origin))
            return;
        InvertResizeLine(point);
        // Just right of a divider the column on its left is meant.
        if (point.x - origin.x <= m_resizeCaptureRange) {
            // From here on m_pressCell names the column to resize, which OnLButtonUp relies on. A
            // press 2 pixels inside column 3 therefore sizes column 2.
            --m_pressCell.col;
            if (!GetCellOrigin(0, m_pressCell.col, &origin))
                return;
        }
    } else if (m_mouseMode == MOUSE_OVER_ROW_DIVIDE) {
        m_mouseMode = MOUSE_SIZING_ROW;
        POINT origin;
        if (!GetCellOrigin(m_pressCell.row, 0, &origin))
            return;
        InvertResizeLine(point);
        if (point.y - origin.y <= m_resizeCaptureRange) {
            --m_pressCell.row;
            if (!GetCellOrigin(m_pressCell.row, 0, &origin))
                return;
        }
    } else {
        m_previousSelected.clear();
        // Without Ctrl the kept set stays empty, and SetSelectedRange replaces the old selection
        // entirely.
        if (flags & MK_CONTROL)
            m_previousSelected = m_selected;
        // Rows are tested first, so a press in the corner where fixed rows and columns meet goes
        // to OnHeaderRowClick.
        if (m_pressCell.row < m_fixedRows) {
            OnHeaderRowClick(m_pressCell);
        } else if (m_pressCell.col < m_fixedCols) {
            OnHeaderColumnClick(m_pressCell);
        } else {
            m_mouseMode = m_listMode ? MOUSE_SELECT_ROW : MOUSE_SELECT_CELLS;
            ExtendSelection(m_pressCell);
        }
        // A pointer resting outside the grid sends no moves, so the timer keeps the selection
        // scrolling.
        m_selectionTimer = SetTimer(kSelectionTimer, static_cast<UINT>(m_timerInterval));
    }
    m_lastMousePoint = point;
}

void CGridCtrl::OnMouseMove(UINT flags, POINT point)
{
    if ((flags & MK_LBUTTON) && m_mouseMode != MOUSE_NOTHING) {
        if (!IsValid(m_pressCell)) {
            m_lastMousePoint = point;
            return;
        }
        switch (m_mouseMode) {
        case MOUSE_SELECT_ALL:
        case MOUSE_SELECT_COL:
        case MOUSE_SELECT_ROW:
        case MOUSE_SELECT_CELLS: {
            const CellId cell = HitTestCell(point, TRUE);
            if (!IsValid(cell))
                break;
            // Moves within the current cell change nothing and are skipped.
            if (!(cell == m_currentCell)) {
                ExtendSelection(cell);
                // Over a header the selection may still be extended, but the current cell stays
                // among the scrolling cells.
                if (cell.row >= m_fixedRows && cell.col >= m_fixedCols)
                    SetCurrentCell(cell.row, cell.col);
            }
            break;
        }
        case MOUSE_SIZING_ROW:
        case MOUSE_SIZING_COL:
            // The first call erases the line at its old place and the second draws it at the new
            // one, which needs m_lastMousePoint to be where the line was last drawn.
            InvertResizeLine(m_lastMousePoint);
            InvertResizeLine(point);
            break;
        default: break;
        }
    } else {
        if (m_allowColResize && IsOverColumnDivider(point)) {
            if (m_mouseMode != MOUSE_OVER_COL_DIVIDE)
                SetCursor(LoadCursor(IDC_SIZEWE));
            m_mouseMode = MOUSE_OVER_COL_DIVIDE;
        } else if (m_allowRowResize && IsOverRowDivider(point)) {
            if (m_mouseMode != MOUSE_OVER_ROW_DIVIDE)
                SetCursor(LoadCursor(IDC_SIZENS));
            m_mouseMode = MOUSE_OVER_ROW_DIVIDE;
        } else if (m_mouseMode != MOUSE_NOTHING) {
            SetCursor(LoadCursor(IDC_ARROW));
            m_mouseMode = MOUSE_NOTHING;
        }
        // Tips are offered away from dividers and outside any drag.
        if (m_mouseMode == MOUSE_NOTHING && m_titleTips)
            OfferTitleTip(point);
    }
    m_lastMousePoint = point;
}

void CGridCtrl::OnLButtonUp(UINT, POINT point)
{
    if (GetCapture() == this) {
        ReleaseCapture();
        KillTimer(kSelectionTimer);
        m_selectionTimer = 0;
    }
    switch (m_mouseMode) {
    case MOUSE_PREPARE_EDIT: StartCellEdit(m_currentCell.row, m_currentCell.col, VK_LBUTTON); break;
    case MOUSE_SIZING_COL:
    case MOUSE_SIZING_ROW: {
        const bool columns = m_mouseMode == MOUSE_SIZING_COL;
        // The last line is erased while the mode is still a sizing one, because InvertResizeLine
        // takes its direction from it.
        InvertResizeLine(m_lastMousePoint);
        // A click without movement leaves the size alone, so the first click of a double click on
        // a divider does not resize.
        if (point.x != m_pressPoint.x || point.y != m_pressPoint.y) {
            // The new size is the distance from the cell's origin: a column starting at x 120 and
            // released at 200 becomes 80 wide.
            POINT origin;
            if (!GetCellOrigin(m_pressCell.row, m_pressCell.col, &origin))
                break;
            // Without a clipped cursor the pointer may end left of (above) the cell: the size
            // stops at 0, it never wraps.
            if (columns)
                SetColumnWidth(m_pressCell.col, std::max(0, point.x - origin.x));
            else
                SetRowHeight(m_pressCell.row, std::max(0, point.y - origin.y));
            UpdateScrollBars();
            Invalidate();
        }
        break;
    }
    default: break;
    }
    m_mouseMode = MOUSE_NOTHING;
    SetCursor(LoadCursor(IDC_ARROW));
    // The system follows a release with a move where the pointer rests, which finds a divider
    // under it again (a double click there fits the size); the window layer does not, so here.
    OnMouseMove(0, point);
    // The click is posted, so the parent handles it after this method has finished.
    if (IsValid(m_pressCell))
        if (CWnd* owner = GetParent())
            owner->PostMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), BN_CLICKED), reinterpret_cast<LPARAM>(m_hWnd));
}

void CGridCtrl::OnLButtonDblClk(UINT, POINT point)
{
    if (m_mouseMode == MOUSE_OVER_COL_DIVIDE) {
        const CellId cell = HitTestCell(point, TRUE);
        POINT origin;
        if (IsValid(cell) && GetCellOrigin(0, cell.col, &origin)) {
            // The same rule as on a press: just right of a divider the column before it is fitted.
            // FitColumnWidth refuses an index of -1.
            FitColumnWidth(point.x - origin.x <= m_resizeCaptureRange ? cell.col - 1 : cell.col);
            Invalidate();
        }
    } else if (m_mouseMode == MOUSE_OVER_ROW_DIVIDE) {
        const CellId cell = HitTestCell(point, TRUE);
        POINT origin;
        if (IsValid(cell) && GetCellOrigin(cell.row, 0, &origin)) {
            FitRowHeight(point.y - origin.y <= m_resizeCaptureRange ? cell.row - 1 : cell.row);
            Invalidate();
        }
    } else if (m_mouseMode == MOUSE_NOTHING) {
        // Here m_pressCell tells whether the press hit a scrolling cell, while the editor opens on
        // m_currentCell.
        if (IsValid(m_pressCell) && m_pressCell.row >= m_fixedRows && m_pressCell.col >= m_fixedCols) {
            StartCellEdit(m_currentCell.row, m_currentCell.col, VK_LBUTTON);
        } else if (m_listMode) {
            const CellId cell = HitTestCell(point, TRUE);
            if (!IsValid(cell))
                return;
            // List mode also lets a cell of the fixed columns be edited, though not one in a
            // header row.
            if (cell.row >= m_fixedRows && cell.col < m_fixedCols)
                StartCellEdit(cell.row, cell.col, VK_LBUTTON);
        }
    }
}

void CGridCtrl::OnTimer(UINT_PTR id)
{
    if (id != kSelectionTimer)
        return;
    POINT p;
    GetCursorPos(&p);
    ScreenToClient(&p);
    RECT client;
    GetClientRect(&client);
    // The pointer may be far outside, so x is brought back into the client area to let the hit
    // test find a column.
    const int x = std::clamp<LONG>(p.x, 0, std::max<LONG>(client.right - 1, 0));
    if (p.y > client.bottom) {
        // The key goes first, as it may scroll, and the hit test then sees the new position.
        // During a drag OnKeyDown moves the current cell but leaves the selection to the
        // ExtendSelection call here.
        SendMessage(WM_KEYDOWN, VK_DOWN, 0);
        ExtendSelection(HitTestCell(POINT{x, client.bottom}, TRUE));
    } else if (p.y < GetFixedRowHeight()) {
        SendMessage(WM_KEYDOWN, VK_UP, 0);
        // One pixel below the fixed rows lies the first scrolling row shown.
        ExtendSelection(HitTestCell(POINT{x, GetFixedRowHeight() + 1}, TRUE));
    }
    int column;
    // The horizontal axis is handled after the vertical one, so a pointer beyond a corner scrolls
    // both ways in one tick.
    if (p.x > client.right) {
        SendMessage(WM_KEYDOWN, VK_RIGHT, 0);
        column = client.right;
    } else if (p.x < GetFixedColumnWidth()) {
        SendMessage(WM_KEYDOWN, VK_LEFT, 0);
        column = GetFixedColumnWidth() + 1;
    } else {
        return;
    }
    ExtendSelection(HitTestCell(POINT{column, std::clamp<LONG>(p.y, 0, client.bottom)}, TRUE));
}

void CGridCtrl::OnCaptureChanged(CWnd* next)
{
    // If another window takes the capture, the release may never arrive here, and the timer would
    // go on scrolling.
    if (next != this && m_selectionTimer) {
        KillTimer(m_selectionTimer);
        m_selectionTimer = 0;
    }
}

BOOL CGridCtrl::OnSetCursor()
{
    switch (m_mouseMode) {
    case MOUSE_OVER_ROW_DIVIDE: SetCursor(LoadCursor(IDC_SIZENS)); break;
    case MOUSE_OVER_COL_DIVIDE: SetCursor(LoadCursor(IDC_SIZEWE)); break;
    default: SetCursor(LoadCursor(IDC_ARROW)); break;
    }
    // TRUE stops further handling, which could otherwise put back the class cursor.
    return TRUE;
}

LRESULT CGridCtrl::OnGetDlgCode() const
{
    LRESULT code = DLGC_WANTARROWS | DLGC_WANTCHARS;
    // With Ctrl held, Tab is left to the dialog.
    if (m_handleTabKey && !ControlHeld())
        code |= DLGC_WANTTAB;
    return code;
}

void CGridCtrl::OnChar(UINT character, UINT, UINT)
{
    // The typed character is passed on as the editor's first key. A Tab the grid handles has
    // already moved the cell in OnKeyDown and must not open an editor as well.
    if (!ControlHeld() && m_mouseMode == MOUSE_NOTHING && !(character == VK_TAB && m_handleTabKey))
        StartCellEdit(m_currentCell.row, m_currentCell.col, character);
}

void CGridCtrl::OnKeyDown(UINT key, UINT, UINT)
{
    m_titleTip.HideTip();
    if (!IsValid(m_currentCell))
        return;
    CellId next = m_currentCell;
    bool wrapped = false;
    // After a Ctrl letter the second switch ends in its default and returns; Ctrl with an arrow or
    // page key still moves.
    if (ControlHeld()) {
        switch (key) {
        case 'A': OnEditSelectAll(); break;
        case 'C': OnEditCopy(); break;
        case 'V':
            OnEditPaste();
            SendGridChanged(0, 0);
            break;
        case 'X':
            OnEditCut();
            SendGridChanged(0, 0);
            break;
        default: break;
        }
    }
    const int lastRow = m_rowCount - 1, lastCol = m_colCount - 1;
    switch (key) {
    case VK_TAB:
        if (ShiftHeld()) {
            if (next.col > m_fixedCols) {
                --next.col;
            } else if (next.col == m_fixedCols && next.row > m_fixedRows) {
                next.col = lastCol;
                --next.row;
                wrapped = true;
            } else {
                return;
            }
        } else {
            // Past the last column Tab goes to the next row: with one fixed column and last column
            // 5, (2,5) leads to (3,1). In the very last cell it does nothing.
            if (next.col < lastCol) {
                ++next.col;
            } else if (next.col == lastCol && next.row < lastRow) {
                next.col = m_fixedCols;
                ++next.row;
                wrapped = true;
            } else {
                return;
            }
        }
        break;
    case VK_PRIOR:
    case VK_NEXT: {
        const CellId before = GetTopLeftScrollingCell();
        // The scroll message is handled before SendMessage returns, so the two top cells show how
        // far the page moved. If the top goes from row 10 to 30, a current row 12 becomes 32,
        // limited to the last row; if it does not move, the cell jumps to the end.
        SendMessage(WM_VSCROLL, key == VK_PRIOR ? SB_PAGEUP : SB_PAGEDOWN, 0);
        const CellId after = GetTopLeftScrollingCell();
        if (key == VK_PRIOR)
            next.row = after.row == before.row ? m_fixedRows : std::max(m_fixedRows, next.row - (before.row - after.row));
        else
            next.row = after.row == before.row ? lastRow : std::min(lastRow, next.row + (after.row - before.row));
        break;
    }
    case VK_END:
        SendMessage(WM_VSCROLL, SB_BOTTOM, 0);
        next.row = lastRow;
        break;
    case VK_HOME:
        SendMessage(WM_VSCROLL, SB_TOP, 0);
        next.row = m_fixedRows;
        break;
    case VK_LEFT:
        if (next.col > m_fixedCols)
            --next.col;
        break;
    case VK_UP:
        if (next.row > m_fixedRows)
            --next.row;
        break;
    case VK_RIGHT:
        if (next.col < lastCol)
            ++next.col;
        break;
    case VK_DOWN:
        if (next.row < lastRow)
            ++next.row;
        break;
    // Deleting leaves next unchanged, so the method returns at the comparison below.
    case VK_DELETE:
        ClearSelectedCells();
        SendGridChanged(0, 0);
        break;
    default: return;
    }
    if (next == m_currentCell)
        return;
    // In a mouse drag the mode is not idle and the selection belongs to the drag, so this part is
    // skipped.
    if (m_mouseMode == MOUSE_NOTHING) {
        m_previousSelected.clear();
        m_mouseMode = m_listMode ? MOUSE_SELECT_ROW : MOUSE_SELECT_CELLS;
        // Shift keeps the anchor and so extends the selection, except with Tab, where Shift means
        // going backwards.
        if (!ShiftHeld() || key == VK_TAB)
            m_selectionAnchor = next;
        ExtendSelection(next);
        m_mouseMode = MOUSE_NOTHING;
    }
    SetCurrentCell(next.row, next.col);
    // A partly shown cell already counts as visible, so it causes no scrolling here.
    if (IsCellVisible(next.row, next.col))
        return;
    EnsureVisible(next.row, next.col);
    switch (key) {
    case VK_TAB:
        if (ShiftHeld()) {
            // A wrapped Tab lands at the other end of a neighbouring row, so the horizontal
            // position jumps to its maximum going back, or to 0 going forward.
            if (wrapped) {
                SendMessage(WM_VSCROLL, SB_LINEUP, 0);
                SetScrollPos(m_hWnd, SB_HORZ, m_hScrollMax);
            } else {
                SendMessage(WM_HSCROLL, SB_LINELEFT, 0);
            }
        } else if (wrapped) {
            SendMessage(WM_VSCROLL, SB_LINEDOWN, 0);
            SetScrollPos(m_hWnd, SB_HORZ, 0);
        } else {
            SendMessage(WM_HSCROLL, SB_LINERIGHT, 0);
        }
        break;
    case VK_LEFT: SendMessage(WM_HSCROLL, SB_LINELEFT, 0); break;
    case VK_UP: SendMessage(WM_VSCROLL, SB_LINEUP, 0); break;
    case VK_RIGHT: SendMessage(WM_HSCROLL, SB_LINERIGHT, 0); break;
    case VK_DOWN: SendMessage(WM_VSCROLL, SB_LINEDOWN, 0); break;
    default: break;
    }
    // SetScrollPos moves the bar without repainting the cells, so the whole grid is redrawn.
    Invalidate();
}

// The grid's side of in-place editing and of the title tip: which cells may be edited, opening the
// editor over a cell or a merged block, taking its text back and moving on to the next cell, and
// offering the tip for a cell whose text does not fit.

#include "Main/ui/grid/GridCtrl.h"

#include "Main/ui/grid/GridInPlaceEdit.h"
#include "Platform/ui/controls/EditControl.h"

#include <algorithm>

// Editing is a round trip. StartCellEdit turns a cell, or the master of a merged block, into a
// rectangle, tells the parent and has CreateCellEditor open a child window that the grid remembers
// by its handle alone. When the editor reports back, OnCellEditorEnd drops that handle, stores
// changed text, tells the parent, and for a move key steps the current cell and opens the next
// editor. Positions come from GetCellRect and GetCellOrigin, which fail for cells scrolled off
// before the first one shown, so merged blocks are measured from their first cell still shown.
BOOL CGridCtrl::IsCellEditable(int row, int col) const
{
    const CGridCellRecord* cell = GetCell(row, col);
    return cell && m_editable && cell->mergeTag == 0 && !(cell->state & GVIS_READONLY);
}

void CGridCtrl::StartCellEdit(int row, int col, UINT firstKey)
{
    // Scrolling comes first because GetCellRect has no rectangle for a cell above or left of the
    // first scrolling one.
    EnsureVisible(row, col);
    RECT rect;
    if (!IsCellEditable(row, col) || !IsCellVisible(row, col) || !GetCellRect(row, col, &rect))
        return;
    if (const CGridCellRecord* cell = GetCell(row, col); cell->InBlock()) {
        const CellId master = cell->covered ? CellId{cell->masterRow, cell->masterCol} : CellId{row, col};
        const CGridCellRecord* top = GetCell(master.row, master.col);
        RECT masterRect;
        // A master that is scrolled off has no rectangle; the rectangle of the requested cell then
        // stays as the starting point.
        if (GetCellRect(master.row, master.col, &masterRect))
            rect = masterRect;
        row = master.row;
        col = master.col;
        RECT last;
        // Spans count the cells beyond the master: a master in row 3 with rowSpan 2 ends in row 5,
        // and a span of 0 means a single row.
        if (top && GetCellRect(row + top->rowSpan, col + top->colSpan, &last)) {
            const CellId first = GetTopLeftScrollingCell();
            POINT shown;
            if (GetCellOrigin(std::max(row, first.row), std::max(col, first.col), &shown)) {
                rect.left = std::max(rect.left, shown.x) - 1;
                rect.top = std::max(rect.top, shown.y) - 1;
            }
            rect.right = last.right;
            rect.bottom = last.bottom;
        }
    }
    NotifyParent(row, col, GVN_BEGINLABELEDIT);
    const UINT format = GetItemFormat(row, col);
    // DT_LEFT is 0 and has no bit to test, so left is what remains after right and center.
    const DWORD style = (format & DT_RIGHT) ? ES_RIGHT : (format & DT_CENTER) ? ES_CENTER : ES_LEFT;
    CreateCellEditor(rect, style, IDC_GRID_INPLACE_EDIT, row, col, GetItemText(row, col), firstKey);
}

void CGridCtrl::CreateCellEditor(const RECT& rect, DWORD style, UINT id, int row, int col, const std::string& text,
                                 UINT firstKey)
{
    auto* editor = new CGridInPlaceEdit(this, rect, style, id, row, col, text, firstKey, m_editLimit);
    if (!editor->IsValid()) {
        delete editor;
        return;
    }
    // The handle is stored before Begin, so whatever runs during Begin already finds the editor
    // through GetCellEditor.
    m_editor = editor->GetSafeHwnd();
    editor->Begin();
}

// A hidden editor counts as none, even while m_editor still holds its handle.
CWnd* CGridCtrl::GetCellEditor() const
{
    CWnd* editor = CWnd::FromHandle(m_editor);
    return editor && editor->IsWindowVisible() ? editor : nullptr;
}

// An empty string can mean an empty editor or no editor at all.
std::string CGridCtrl::GetEditText() const
{
    auto* editor = dynamic_cast<CEdit*>(GetCellEditor());
    return editor ? editor->GetText() : std::string();
}

void CGridCtrl::OnEditorChange() { SendGridChanged(m_currentCell.row, m_currentCell.col); }

void CGridCtrl::OnCellEditorEnd(const NMGRIDEDIT* edit)
{
    if (!m_hWnd || !edit)
        return;
    // A notice from an earlier editor must not clear the handle of a newer one, hence the
    // comparison.
    if (edit->hdr.hwndFrom == m_editor)
        m_editor = nullptr;
    const int row = edit->item.row, col = edit->item.col;
    CommitCellEdit(row, col, edit->item.text);
    InvalidateCell(CellId{row, col});
    NotifyParent(row, col, GVN_ENDLABELEDIT);
    const UINT key = static_cast<UINT>(edit->item.param);
    if (IsCellMoveKey(key)) {
        OnKeyDown(key, 1, 0);
        // OnKeyDown has moved m_currentCell by now. If it found no cell to move to, the same cell
        // is opened again.
        StartCellEdit(m_currentCell.row, m_currentCell.col, key);
    }
}

void CGridCtrl::CommitCellEdit(int row, int col, const std::string& text)
{
    // Leaving an editor without a change must not mark the grid as modified.
    if (text == GetItemText(row, col))
        return;
    MarkModified(TRUE, row, col);
    SetItemText(row, col, text);
}

BOOL CGridCtrl::GetCellTextRect(int row, int col, RECT* rect) const
{
    if (!rect || !GetCellRect(row, col, rect))
        return FALSE;
    // With an image counted as 17 pixels and a margin of 3, the text starts 20 pixels further
    // right.
    if (const CGridCellRecord* cell = GetCell(row, col); cell && ImageWidth(*cell) > 0)
        rect->left += ImageWidth(*cell) + m_margin;
    return TRUE;
}

void CGridCtrl::OfferTitleTip(POINT point)
{
    const CellId cell = HitTestCell(point, TRUE);
    const CGridCellRecord* record = GetCell(cell.row, cell.col);
    if (!record)
        return;
    // The cell being edited shows its whole text in the editor.
    if (const auto* editor = dynamic_cast<const CGridInPlaceEdit*>(GetCellEditor())) {
        const CellId edited{editor->Row(), editor->Col()};
        // StartCellEdit opens the editor on the master, so a covered cell under the pointer is
        // mapped to its master before comparing.
        const CellId master = record->covered ? CellId{record->masterRow, record->masterCol} : cell;
        if (master == edited)
            return;
    }
    if (record->InBlock()) {
        const CellId master = record->covered ? CellId{record->masterRow, record->masterCol} : cell;
        const CGridCellRecord* top = GetCell(master.row, master.col);
        if (!top)
            return;
        // The block as painted: from its first cell still shown to its last cell.
        const CellId first = GetTopLeftScrollingCell();
        // Fixed rows and columns do not scroll, so a master there keeps its own index. With one
        // fixed row, master row 4, rowSpan 3 and row 6 first on screen, the rows shown are 6 to 7.
        const CellRange shown{std::max(master.row, master.row < m_fixedRows ? master.row : first.row),
                              std::max(master.col, master.col < m_fixedCols ? master.col : first.col),
                              master.row + top->rowSpan, master.col + top->colSpan};
        RECT block;
        if (!GetCellRangeRect(shown, &block))
            return;
        m_titleTip.ShowTip(block, GetItemText(master.row, master.col), 0, &block, GetItemFont(master.row, master.col),
                           CLR_DEFAULT, CLR_DEFAULT);
        return;
    }
    RECT textRect, cellRect;
    if (GetCellTextRect(cell.row, cell.col, &textRect) && GetCellRect(cell.row, cell.col, &cellRect))
        m_titleTip.ShowTip(textRect, GetItemText(cell.row, cell.col), 0, &cellRect, GetItemFont(cell.row, cell.col),
                           CLR_DEFAULT, CLR_DEFAULT);
}

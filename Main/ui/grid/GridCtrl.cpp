// The grid's model: rows, columns, sizes, cells and their attributes, merged blocks, the selected
// set, the modified marks, the font and the system colours, and the grid's message routing.

#include "Main/ui/grid/GridCtrl.h"

#include "Platform/ui/controls/Controls.h"
#include "Platform/ui/controls/EditControl.h"
#include "Platform/ui/controls/ScrollBars.h"
#include "Platform/ui/windows/SystemSettings.h"
#include "Platform/ui/windows/WindowDc.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

int ClampToInt(long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); }

} // namespace

struct CGridCtrl::CachedFont
{
    LOGFONT logFont;
    CFont font;
};

CGridCtrl::CGridCtrl(int rows, int cols, int fixedRows, int fixedCols)
{
    ReadSystemColors();
    m_textColor = m_systemColors[0];
    m_bkColor = m_systemColors[1];
    m_ctrlBkColor = m_systemColors[3];
    m_fixedTextColor = m_systemColors[0];
    m_fixedBkColor = m_systemColors[2];
    m_wheelLines = GetWheelScrollLines();
    LOGFONT font;
    GetMessageFont(&font);
    m_font = std::make_shared<const LOGFONT>(font);
    SetRowCount(rows);
    SetColumnCount(cols);
    SetFixedRowCount(fixedRows);
    SetFixedColumnCount(fixedCols);
}

CGridCtrl::~CGridCtrl()
{
    DeleteAllItems();
    DestroyWindow();
    m_titleTip.DestroyTip();
}

void CGridCtrl::ReadSystemColors()
{
    m_systemColors[0] = GetSysColor(COLOR_WINDOWTEXT);
    m_systemColors[1] = GetSysColor(COLOR_WINDOW);
    m_systemColors[2] = GetSysColor(COLOR_BTNFACE);
    m_systemColors[3] = GetSysColor(COLOR_BTNSHADOW);
}

BOOL CGridCtrl::Create(const RECT& rect, CWnd* parent, UINT id, DWORD style)
{
    if (!CWnd::Create("", style, rect, parent, id))
        return FALSE;
    if (m_titleTips)
        m_titleTip.Create(this);
    std::fill(m_rowHeights.begin(), m_rowHeights.end(), m_defaultRowHeight);
    std::fill(m_colWidths.begin(), m_colWidths.end(), m_defaultColWidth);
    SizesChanged();
    UpdateScrollBars();
    return TRUE;
}

int CGridCtrl::OnCreate()
{
    // The window's font comes from the grid's font description, so that the margin and the default
    // sizes are known before Create fills the size arrays.
    CFont font;
    font.CreateFontIndirect(m_font.get());
    OnSetFont(&font);
    UpdateScrollBars();
    return 0;
}

void CGridCtrl::OnDestroy()
{
    if (m_selectionTimer) {
        KillTimer(m_selectionTimer);
        m_selectionTimer = 0;
    }
    m_titleTip.HideTip();
}

// ---------------------------------------------------------------------------------------------
// Rows and columns

BOOL CGridCtrl::SetRowCount(int count)
{
    if (count < 0)
        return FALSE;
    if (count == m_rowCount)
        return TRUE;
    if (count < m_fixedRows)
        m_fixedRows = count;
    if (m_currentCell.row >= count)
        SetCurrentCell(-1, -1);
    for (int row = count; row < m_rowCount; ++row) {
        for (int col = 0; col < m_colCount; ++col)
            ClearCell(m_cells[row][col].get(), row, col);
        m_cells[row].clear();
    }
    const int before = m_rowCount;
    m_rowCount = count;
    m_cells.resize(count);
    m_rowHeights.resize(count, m_defaultRowHeight);
    for (int row = before; row < count; ++row) {
        Row& cells = m_cells[row];
        cells.reserve(m_colCount);
        for (int col = 0; col < m_colCount; ++col)
            cells.push_back(NewCell(row, col));
    }
    CountChanged();
    return TRUE;
}

BOOL CGridCtrl::SetColumnCount(int count)
{
    if (count < 0)
        return FALSE;
    if (count == m_colCount)
        return TRUE;
    if (count < m_fixedCols)
        m_fixedCols = count;
    if (m_currentCell.col >= count)
        SetCurrentCell(-1, -1);
    for (int row = 0; row < m_rowCount; ++row)
        for (int col = count; col < m_colCount; ++col)
            ClearCell(m_cells[row][col].get(), row, col);
    const int before = m_colCount;
    m_colCount = count;
    m_colWidths.resize(count, m_defaultColWidth);
    for (int row = 0; row < m_rowCount; ++row) {
        Row& cells = m_cells[row];
        cells.resize(std::min(before, count));
        for (int col = before; col < count; ++col)
            cells.push_back(NewCell(row, col));
    }
    CountChanged();
    return TRUE;
}

void CGridCtrl::CountChanged()
{
    SizesChanged();
    if (m_hWnd && m_allowDraw) {
        UpdateScrollBars();
        Invalidate();
    }
}

BOOL CGridCtrl::SetFixedRowCount(int count) { return SetFixedCount(true, count); }
BOOL CGridCtrl::SetFixedColumnCount(int count) { return SetFixedCount(false, count); }

BOOL CGridCtrl::SetFixedCount(bool rows, int count)
{
    if (count < 0)
        return FALSE;
    // The table grows to hold the fixed rows (columns); a current cell among them is cleared.
    if (count > (rows ? m_rowCount : m_colCount) && !(rows ? SetRowCount(count) : SetColumnCount(count)))
        return FALSE;
    const int current = rows ? m_currentCell.row : m_currentCell.col;
    if (current >= 0 && current < count)
        SetCurrentCell(-1, -1);
    (rows ? m_fixedRows : m_fixedCols) = count;
    if (m_hWnd && m_allowDraw)
        Invalidate();
    return TRUE;
}

BOOL CGridCtrl::DeleteAllItems()
{
    SetSelectedRange(-1, -1, -1, -1);
    SetCurrentCell(-1, -1);
    m_rowHeights.clear();
    m_colWidths.clear();
    for (int row = 0; row < m_rowCount; ++row)
        for (int col = 0; col < m_colCount; ++col)
            ClearCell(m_cells[row][col].get(), row, col);
    m_cells.clear();
    m_selected.clear();
    m_previousSelected.clear();
    m_rowCount = m_colCount = m_fixedRows = m_fixedCols = 0;
    m_currentCell = CellId{};
    SizesChanged();
    UpdateScrollBars();
    return TRUE;
}

BOOL CGridCtrl::SetRowHeight(int row, int height)
{
    if (row < 0 || row >= m_rowCount || height < 0)
        return FALSE;
    m_rowHeights[row] = height;
    m_rowStartsValid = false;
    return TRUE;
}

BOOL CGridCtrl::SetColumnWidth(int col, int width)
{
    if (col < 0 || col >= m_colCount || width < 0)
        return FALSE;
    m_colWidths[col] = width;
    m_colStartsValid = false;
    return TRUE;
}

int CGridCtrl::GetRowHeight(int row) const { return row >= 0 && row < m_rowCount ? m_rowHeights[row] : -1; }
int CGridCtrl::GetColumnWidth(int col) const { return col >= 0 && col < m_colCount ? m_colWidths[col] : -1; }

const std::vector<long long>& CGridCtrl::Starts(const std::vector<int>& sizes, std::vector<long long>& starts,
                                                bool& valid)
{
    if (!valid) {
        starts.assign(sizes.size() + 1, 0);
        for (std::size_t i = 0; i < sizes.size(); ++i)
            starts[i + 1] = starts[i] + sizes[i];
        valid = true;
    }
    return starts;
}

const std::vector<long long>& CGridCtrl::RowStarts() const { return Starts(m_rowHeights, m_rowStarts, m_rowStartsValid); }
const std::vector<long long>& CGridCtrl::ColStarts() const { return Starts(m_colWidths, m_colStarts, m_colStartsValid); }

int CGridCtrl::GetFixedRowHeight() const { return ClampToInt(RowStarts()[m_fixedRows]); }
int CGridCtrl::GetFixedColumnWidth() const { return ClampToInt(ColStarts()[m_fixedCols]); }
int CGridCtrl::GetTotalHeight() const { return ClampToInt(RowStarts()[m_rowCount]); }
int CGridCtrl::GetTotalWidth() const { return ClampToInt(ColStarts()[m_colCount]); }

// ---------------------------------------------------------------------------------------------
// Cells

std::unique_ptr<CGridCellRecord> CGridCtrl::NewCell(int row, int col)
{
    auto cell = std::make_unique<CGridCellRecord>();
    if (row > 0 && col >= 0 && col < m_colCount && row - 1 < static_cast<int>(m_cells.size()) &&
        col < static_cast<int>(m_cells[row - 1].size()))
        cell->format = m_cells[row - 1][col]->format;
    cell->font = m_font;
    return cell;
}

void CGridCtrl::ClearCell(CGridCellRecord* cell, int row, int col)
{
    if (!cell)
        return;
    SetItemState(row, col, 0);
    cell->text.clear();
}

CGridCellRecord* CGridCtrl::GetCell(int row, int col) const
{
    if (row < 0 || col < 0 || row >= static_cast<int>(m_cells.size()) || col >= static_cast<int>(m_cells[row].size()))
        return nullptr;
    return m_cells[row][col].get();
}

BOOL CGridCtrl::SetItem(const GridItem* item)
{
    CGridCellRecord* cell = item ? GetCell(item->row, item->col) : nullptr;
    if (!cell)
        return FALSE;
    if (item->mask & GVIF_TEXT)
        cell->text = item->text;
    if (item->mask & GVIF_PARAM)
        cell->param = item->param;
    if (item->mask & GVIF_IMAGE)
        cell->image = item->image;
    if (item->mask & GVIF_STATE)
        cell->state = item->state;
    if (item->mask & GVIF_FORMAT)
        cell->format = item->format;
    if (item->mask & GVIF_BKCLR)
        cell->bkColor = item->bkColor;
    if (item->mask & GVIF_FGCLR)
        cell->fgColor = item->fgColor;
    if (item->mask & GVIF_FONT)
        cell->font = std::make_shared<const LOGFONT>(item->font);
    return TRUE;
}

BOOL CGridCtrl::GetItem(GridItem* item) const
{
    const CGridCellRecord* cell = item ? GetCell(item->row, item->col) : nullptr;
    if (!cell)
        return FALSE;
    if (item->mask & GVIF_TEXT)
        item->text = GetItemText(item->row, item->col);
    if (item->mask & GVIF_PARAM)
        item->param = cell->param;
    if (item->mask & GVIF_IMAGE)
        item->image = cell->image;
    if (item->mask & GVIF_STATE)
        item->state = cell->state;
    if (item->mask & GVIF_FORMAT)
        item->format = cell->format;
    if (item->mask & GVIF_BKCLR)
        item->bkColor = cell->bkColor;
    if (item->mask & GVIF_FGCLR)
        item->fgColor = cell->fgColor;
    if (item->mask & GVIF_FONT)
        item->font = *cell->font;
    return TRUE;
}

std::string CGridCtrl::GetItemText(int row, int col) const
{
    const CGridCellRecord* cell = GetCell(row, col);
    return cell ? cell->text : std::string();
}

BOOL CGridCtrl::SetItemText(int row, int col, const std::string& text)
{
    CGridCellRecord* cell = GetCell(row, col);
    if (!cell)
        return FALSE;
    cell->text = text;
    return TRUE;
}

UINT CGridCtrl::GetItemState(int row, int col) const
{
    const CGridCellRecord* cell = GetCell(row, col);
    return cell ? cell->state : 0;
}

BOOL CGridCtrl::SetItemState(int row, int col, UINT state)
{
    CGridCellRecord* cell = GetCell(row, col);
    if (!cell)
        return FALSE;
    const bool was = (cell->state & GVIS_SELECTED) != 0, is = (state & GVIS_SELECTED) != 0;
    if (was && !is)
        m_selected.erase(KeyOf(row, col));
    else if (is && !was)
        m_selected.insert(KeyOf(row, col));
    cell->state = state;
    return TRUE;
}

UINT CGridCtrl::GetItemFormat(int row, int col) const
{
    const CGridCellRecord* cell = GetCell(row, col);
    return cell ? cell->format : 0;
}

int CGridCtrl::GetItemImage(int row, int col) const
{
    const CGridCellRecord* cell = GetCell(row, col);
    return cell ? cell->image : -1;
}

const LOGFONT* CGridCtrl::GetItemFont(int row, int col) const
{
    const CGridCellRecord* cell = GetCell(row, col);
    return cell && cell->font ? cell->font.get() : m_font.get();
}

void CGridCtrl::MergeCells(int row, int col, int furtherRows, int furtherCols, std::uintptr_t tag)
{
    furtherRows = std::abs(furtherRows);
    furtherCols = std::abs(furtherCols);
    const long long lastRow = static_cast<long long>(row) + furtherRows, lastCol = static_cast<long long>(col) + furtherCols;
    if (!IsValid(row, col) || lastRow >= m_rowCount || lastCol >= m_colCount || row < m_fixedRows || col < m_fixedCols)
        return;
    for (long long r = row; r <= lastRow; ++r)
        for (long long c = col; c <= lastCol; ++c)
            if (m_cells[r][c]->InBlock())
                return;
    CGridCellRecord* master = m_cells[row][col].get();
    master->rowSpan = furtherRows;
    master->colSpan = furtherCols;
    master->interiorDown = furtherRows > 0;
    master->interiorRight = furtherCols > 0;
    master->mergeTag = tag;
    for (long long r = row; r <= lastRow; ++r) {
        for (long long c = col; c <= lastCol; ++c) {
            if (r == row && c == col)
                continue;
            CGridCellRecord* cell = m_cells[r][c].get();
            cell->mergeTag = tag;
            cell->covered = 1;
            cell->masterRow = row;
            cell->masterCol = col;
            cell->interiorRight = c < lastCol;
            cell->interiorDown = r < lastRow;
        }
    }
}

void CGridCtrl::MarkModified(BOOL modified, int row, int col)
{
    if (row >= 0 && col >= 0 && GetCell(row, col)) {
        const UINT state = GetItemState(row, col);
        if (modified) {
            SetItemState(row, col, state | GVIS_MODIFIED);
            m_modified = TRUE;
        } else {
            SetItemState(row, col, state & ~GVIS_MODIFIED);
        }
    } else {
        m_modified = modified;
    }
    if (!m_modified)
        for (Row& cells : m_cells)
            for (auto& cell : cells)
                cell->state &= ~GVIS_MODIFIED;
}

CellRange CGridCtrl::GetSelectedCellRange() const
{
    CellRange range{m_rowCount, m_colCount, -1, -1};
    for (std::uint64_t key : m_selected) {
        const CellId cell = IdOfKey(key);
        range.minRow = std::min(range.minRow, cell.row);
        range.minCol = std::min(range.minCol, cell.col);
        range.maxRow = std::max(range.maxRow, cell.row);
        range.maxCol = std::max(range.maxCol, cell.col);
    }
    return range;
}

BOOL CGridCtrl::IsValid(const CellId& cell) const
{
    return cell.row >= 0 && cell.row < m_rowCount && cell.col >= 0 && cell.col < m_colCount;
}

BOOL CGridCtrl::IsValid(const CellRange& range) const
{
    return range.minRow >= 0 && range.minCol >= 0 && range.maxRow >= 0 && range.maxCol >= 0 &&
           range.maxRow < m_rowCount && range.maxCol < m_colCount && range.minRow <= range.maxRow &&
           range.minCol <= range.maxCol;
}

// ---------------------------------------------------------------------------------------------
// Font and colours

void CGridCtrl::OnSetFont(const CFont* font)
{
    LOGFONT logFont;
    if (font && font->GetLogFont(&logFont)) {
        m_font = std::make_shared<const LOGFONT>(logFont);
        for (Row& cells : m_cells)
            for (auto& cell : cells)
                cell->font = m_font;
    }
    if (!m_hWnd)
        return;
    CClientDC dc(this);
    m_screenFont.CreateFontIndirect(m_font.get());
    dc.SelectObject(&m_screenFont);
    TEXTMETRIC tm;
    dc.GetTextMetrics(&tm);
    m_margin = dc.GetTextExtent(" ", 1).cx;
    m_defaultRowHeight = tm.tmHeight + tm.tmExternalLeading + 2 * m_margin;
    m_defaultColWidth = 2 * m_margin + 12 * tm.tmAveCharWidth;
    Invalidate();
}

const CFont* CGridCtrl::FontFor(const LOGFONT& font, LONG weight)
{
    LOGFONT wanted = font;
    if (weight > 0)
        wanted.lfWeight = weight;
    for (const auto& cached : m_fonts)
        if (std::memcmp(&cached->logFont, &wanted, sizeof wanted) == 0)
            return &cached->font;
    // Fonts set cell by cell could grow the cache without end; a fresh start costs little.
    if (m_fonts.size() >= 64)
        m_fonts.clear();
    auto cached = std::make_unique<CachedFont>();
    cached->logFont = wanted;
    cached->font.CreateFontIndirect(&wanted);
    m_fonts.push_back(std::move(cached));
    return &m_fonts.back()->font;
}

void CGridCtrl::OnSysColorChange()
{
    COLORREF* colors[] = {&m_textColor, &m_bkColor, &m_ctrlBkColor, &m_fixedTextColor, &m_fixedBkColor};
    const int source[] = {0, 1, 3, 0, 2};
    const int index[] = {COLOR_WINDOWTEXT, COLOR_WINDOW, COLOR_BTNSHADOW, COLOR_WINDOWTEXT, COLOR_BTNFACE};
    for (int i = 0; i < 5; ++i)
        if (*colors[i] == m_systemColors[source[i]])
            *colors[i] = GetSysColor(index[i]);
    ReadSystemColors();
}

// ---------------------------------------------------------------------------------------------
// Message routing: the messages the window layer has no handler for go through here.

LRESULT CGridCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SETFONT:
        CWnd::WindowProc(message, wParam, lParam);
        OnSetFont(reinterpret_cast<const CFont*>(wParam));
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(&m_screenFont);
    case WM_SYSCOLORCHANGE:
        CWnd::WindowProc(message, wParam, lParam);
        OnSysColorChange();
        return 0;
    case WM_VSCROLL: OnVScroll(LOWORD(wParam)); return 0;
    case WM_HSCROLL: OnHScroll(LOWORD(wParam)); return 0;
    case WM_SETCURSOR:
        if (LOWORD(lParam) == 1 && OnSetCursor()) // over the client area
            return TRUE;
        return CWnd::WindowProc(message, wParam, lParam);
    case WM_GETDLGCODE: return OnGetDlgCode();
    default: return CWnd::WindowProc(message, wParam, lParam);
    }
}

BOOL CGridCtrl::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    if (id == IDC_GRID_INPLACE_EDIT && HIWORD(wParam) == EN_CHANGE) {
        OnEditorChange();
        return TRUE;
    }
    if (lParam == 0) {
        switch (id) {
        case ID_EDIT_COPY: OnEditCopy(); return TRUE;
        case ID_EDIT_CUT: OnEditCut(); return TRUE;
        case ID_EDIT_PASTE: OnEditPaste(); return TRUE;
        case ID_EDIT_SELECT_ALL: OnEditSelectAll(); return TRUE;
        default: break;
        }
    }
    return CWnd::OnCommand(wParam, lParam);
}

BOOL CGridCtrl::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (LOWORD(wParam) == IDC_GRID_INPLACE_EDIT && header && header->code == GVN_ENDLABELEDIT) {
        OnCellEditorEnd(reinterpret_cast<const NMGRIDEDIT*>(lParam));
        *result = 0;
        return TRUE;
    }
    return CWnd::OnNotify(wParam, lParam, result);
}

int CGridCtrl::GetScrollPosition(int bar, BOOL track) const
{
    SCROLLINFO info;
    info.fMask = track ? SIF_TRACKPOS : SIF_POS;
    if (!m_hWnd || !GetScrollInfo(m_hWnd, bar, &info))
        return 0;
    return track ? info.nTrackPos : info.nPos;
}

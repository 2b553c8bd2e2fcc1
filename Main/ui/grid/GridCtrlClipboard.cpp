// The grid's text exchange with the clipboard, the edit commands, clearing the selection, and
// sorting the scrolling rows by one column.
//
// The clipboard text is tab-separated lines, as text editors and spreadsheets exchange tables, and
// a paste reads it back the same way: fields split at tabs and lines at line ends only, so that a
// comma stays inside its cell, an empty field keeps its place, and a table copied from a
// spreadsheet (CR LF after every line, the last one too) lands cell for cell.

#include "Main/ui/grid/GridCtrl.h"

#include "Platform/ui/windows/Clipboard.h"

#include <algorithm>
#include <numeric>
#include <string_view>

namespace {

// The lines of a pasted text: split at LF, CR LF or a lone CR; one line end at the very end starts
// no further line.
std::vector<std::string_view> SplitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    if (text.empty())
        return lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r')
            continue;
        lines.push_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

// The fields of one line, empty ones included.
std::vector<std::string_view> SplitFields(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos)
            return fields;
        start = tab + 1;
    }
}

std::string_view Trimmed(std::string_view s)
{
    constexpr std::string_view kSpace = " \t\r\n\v\f";
    const std::size_t first = s.find_first_not_of(kSpace);
    if (first == std::string_view::npos)
        return {};
    return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

} // namespace

std::unique_ptr<COleDataSource> CGridCtrl::BuildClipboardText()
{
    const CellRange range = GetSelectedCellRange();
    if (!IsValid(range))
        return nullptr;
    std::string text;
    for (int row = range.minRow; row <= range.maxRow; ++row) {
        for (int col = range.minCol; col <= range.maxCol; ++col) {
            if (GetItemState(row, col) & GVIS_SELECTED) {
                const std::string cell = GetItemText(row, col);
                text += cell.empty() ? std::string(" ") : cell;
            }
            if (col != range.maxCol)
                text += '\t';
        }
        if (row != range.maxRow)
            text += '\n';
    }
    text += '\0';
    auto source = std::make_unique<COleDataSource>();
    source->CacheGlobalData(CF_TEXT, std::move(text));
    return source;
}

void CGridCtrl::OnEditCopy()
{
    if (auto source = BuildClipboardText())
        source->SetClipboard();
}

void CGridCtrl::OnEditCut()
{
    if (!m_editable)
        return;
    auto source = BuildClipboardText();
    if (source && source->SetClipboard())
        ClearSelectedCells();
}

void CGridCtrl::ClearSelectedCells()
{
    if (!m_editable)
        return;
    // Row by row, so that the parent hears of the cells in reading order.
    std::vector<CellId> cells;
    cells.reserve(m_selected.size());
    for (std::uint64_t key : m_selected)
        cells.push_back(IdOfKey(key));
    std::sort(cells.begin(), cells.end(),
              [](const CellId& a, const CellId& b) { return a.row != b.row ? a.row < b.row : a.col < b.col; });
    for (const CellId& cell : cells) {
        if (!IsValid(cell) || !IsCellEditable(cell.row, cell.col))
            continue;
        NotifyParent(cell.row, cell.col, GVN_BEGINLABELEDIT);
        ClearCell(GetCell(cell.row, cell.col), cell.row, cell.col);
        MarkModified(TRUE, cell.row, cell.col);
        NotifyParent(cell.row, cell.col, GVN_ENDLABELEDIT);
    }
    if (m_hWnd)
        Invalidate();
}

void CGridCtrl::OnEditPaste()
{
    if (!m_editable)
        return;
    const CellId target = IsValid(m_currentCell) ? m_currentCell : GetTopLeftScrollingCell();
    if (!IsValid(target))
        return;
    COleDataObject data;
    if (data.AttachClipboard()) {
        PasteClipboardText(target, &data);
        data.Release();
    }
}

BOOL CGridCtrl::PasteClipboardText(CellId cell, COleDataObject* data)
{
    std::string text;
    if (!IsValid(cell) || !IsCellEditable(cell.row, cell.col) || !data || !data->GetData(CF_TEXT, &text))
        return FALSE;
    const std::vector<std::string_view> lines = SplitLines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const long long row = static_cast<long long>(cell.row) + static_cast<long long>(i);
        if (row >= m_rowCount)
            break;
        const std::vector<std::string_view> fields = SplitFields(lines[i]);
        for (std::size_t k = 0; k < fields.size(); ++k) {
            const long long col = static_cast<long long>(cell.col) + static_cast<long long>(k);
            if (col >= m_colCount)
                break;
            // Every destination is checked: a merged or read-only cell keeps its text, and its
            // field still takes its place.
            const int r = static_cast<int>(row), c = static_cast<int>(col);
            if (!IsCellEditable(r, c))
                continue;
            NotifyParent(r, c, GVN_BEGINLABELEDIT);
            SetItemText(r, c, std::string(Trimmed(fields[k])));
            MarkModified(TRUE, r, c);
            NotifyParent(r, c, GVN_ENDLABELEDIT);
            SetItemState(r, c, GetItemState(r, c) & ~GVIS_SELECTED);
        }
    }
    if (m_hWnd)
        Invalidate();
    return TRUE;
}

void CGridCtrl::OnEditSelectAll()
{
    if (m_enableSelection)
        SetSelectedRange(m_fixedRows, m_fixedCols, m_rowCount - 1, m_colCount - 1);
}

BOOL CGridCtrl::OnUpdateEditCopy() const
{
    const CellRange range = GetSelectedCellRange();
    return IsValid(range) && range.Count() > 0;
}

BOOL CGridCtrl::OnUpdateEditCut() const { return m_editable && OnUpdateEditCopy(); }

BOOL CGridCtrl::OnUpdateEditPaste() const
{
    COleDataObject data;
    return IsValid(m_currentCell) && IsCellEditable(m_currentCell.row, m_currentCell.col) && data.AttachClipboard() &&
           data.IsDataAvailable(CF_TEXT);
}

BOOL CGridCtrl::OnUpdateEditSelectAll() const { return m_enableSelection; }

// ---------------------------------------------------------------------------------------------
// Sorting

BOOL CGridCtrl::SortByColumn(int col, BOOL ascending)
{
    SetSelectedRange(-1, -1, -1, -1);
    SetCurrentCell(-1, -1);
    return SortRowsByText(col, ascending, m_fixedRows, -1);
}

BOOL CGridCtrl::SortRowsByText(int col, BOOL ascending, int low, int high)
{
    if (col < 0 || col >= m_colCount)
        return FALSE;
    if (high == -1)
        high = m_rowCount - 1;
    if (low < 0 || high >= m_rowCount || high <= low)
        return FALSE;
    // The rows of a merged block cannot be reordered without tearing it apart.
    for (int row = low; row <= high; ++row)
        for (const auto& cell : m_cells[row])
            if (cell->InBlock())
                return FALSE;
    // The current cell is a place too: it does not follow its record to another row.
    if (m_currentCell.row >= low && m_currentCell.row <= high)
        SetCurrentCell(-1, -1);
    std::vector<std::string> keys(high - low + 1);
    for (int row = low; row <= high; ++row)
        keys[row - low] = GetItemText(row, col);
    std::vector<int> order(keys.size());
    std::iota(order.begin(), order.end(), 0);
    // Byte by byte: UTF-8 texts then sort by their characters' numbers. Equal texts keep their order.
    if (ascending)
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return keys[a] < keys[b]; });
    else
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return keys[b] < keys[a]; });
    std::vector<Row> rows(order.size());
    std::vector<int> heights(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        rows[i] = std::move(m_cells[low + order[i]]);
        heights[i] = m_rowHeights[low + order[i]];
    }
    for (std::size_t i = 0; i < order.size(); ++i) {
        m_cells[low + i] = std::move(rows[i]);
        m_rowHeights[low + i] = heights[i];
    }
    // The selected set holds cells by place; the places in the range changed.
    for (auto it = m_selected.begin(); it != m_selected.end();) {
        const int row = IdOfKey(*it).row;
        it = row >= low && row <= high ? m_selected.erase(it) : std::next(it);
    }
    for (int row = low; row <= high; ++row)
        for (int c = 0; c < m_colCount; ++c)
            if (m_cells[row][c]->state & GVIS_SELECTED)
                m_selected.insert(KeyOf(row, c));
    m_rowStartsValid = false;
    return TRUE;
}

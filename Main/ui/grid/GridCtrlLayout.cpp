// The grid's layout: where cells lie at the current scroll positions, hit tests, the scroll bars
// and scrolling, and fitting sizes to the client area or to the cells' contents.
//
// Every sum of sizes comes from the prefix sums of the two size arrays, so that a table of many
// thousand rows places its cells without walking its rows.

#include "Main/ui/grid/GridCtrl.h"

#include "Platform/ui/controls/ScrollBars.h"
#include "Platform/ui/drawing/ImageList.h"
#include "Platform/ui/windows/WindowDc.h"

#include <algorithm>
#include <climits>

namespace {

int ClampToInt(long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); }

// The first index i >= from (up to the end) whose start, starts[i], reaches `target`.
int FirstReaching(const std::vector<long long>& starts, int from, long long target)
{
    auto it = std::lower_bound(starts.begin() + from, starts.end(), target);
    return static_cast<int>(it - starts.begin());
}

} // namespace

CellId CGridCtrl::GetTopLeftScrollingCell() const
{
    // The first scrolling row (column) whose start lies at or past the scroll position, never beyond
    // the last row (column).
    CellId cell{m_fixedRows, m_fixedCols};
    const int vpos = GetScrollPosition(SB_VERT), hpos = GetScrollPosition(SB_HORZ);
    if (vpos > 0 && m_fixedRows < m_rowCount - 1) {
        const auto& starts = RowStarts();
        cell.row = std::min(FirstReaching(starts, m_fixedRows, starts[m_fixedRows] + vpos), m_rowCount - 1);
    }
    if (hpos > 0 && m_fixedCols < m_colCount - 1) {
        const auto& starts = ColStarts();
        cell.col = std::min(FirstReaching(starts, m_fixedCols, starts[m_fixedCols] + hpos), m_colCount - 1);
    }
    return cell;
}

namespace {

// The last index visible from `first` when `fixed` pixels come before it and the client ends at
// `limit`: the one whose end reaches the limit, else the last. *end is where the visible part ends.
int LastVisible(const std::vector<long long>& starts, int count, int first, long long fixed, long long limit,
                bool fully, long long* end)
{
    if (first >= count) {
        *end = fixed;
        return count - 1;
    }
    const long long target = limit - fixed + starts[first];
    const int reaching = FirstReaching(starts, first + 1, target); // starts[i + 1] is the end of i
    if (reaching > count) {
        *end = fixed + starts[count] - starts[first];
        return count - 1;
    }
    int last = reaching - 1;
    const long long lastEnd = fixed + starts[last + 1] - starts[first];
    *end = fully ? lastEnd : limit;
    if (fully && last > 0 && lastEnd > limit)
        --last;
    return last;
}

} // namespace

CellRange CGridCtrl::GetVisibleScrollingRange(RECT* rect) const
{
    RECT client{};
    GetClientRect(&client);
    const CellId top = GetTopLeftScrollingCell();
    long long bottom = 0, right = 0;
    const int lastRow = LastVisible(RowStarts(), m_rowCount, top.row, RowStarts()[m_fixedRows], client.bottom, false,
                                    &bottom);
    const int lastCol = LastVisible(ColStarts(), m_colCount, top.col, ColStarts()[m_fixedCols], client.right, false,
                                    &right);
    if (rect)
        *rect = RECT{0, 0, ClampToInt(right), ClampToInt(bottom)};
    return CellRange{top.row, top.col, lastRow, lastCol};
}

CellRange CGridCtrl::GetFullyVisibleScrollingRange() const
{
    RECT client{};
    GetClientRect(&client);
    const CellId top = GetTopLeftScrollingCell();
    long long bottom = 0, right = 0;
    const int lastRow = LastVisible(RowStarts(), m_rowCount, top.row, RowStarts()[m_fixedRows], client.bottom, true,
                                    &bottom);
    const int lastCol = LastVisible(ColStarts(), m_colCount, top.col, ColStarts()[m_fixedCols], client.right, true,
                                    &right);
    return CellRange{top.row, top.col, lastRow, lastCol};
}

BOOL CGridCtrl::GetCellOrigin(int row, int col, POINT* point) const
{
    if (!IsValid(row, col) || !point)
        return FALSE;
    const CellId top = GetTopLeftScrollingCell();
    if ((row >= m_fixedRows && row < top.row) || (col >= m_fixedCols && col < top.col))
        return FALSE;
    const auto& rows = RowStarts();
    const auto& cols = ColStarts();
    const long long x = col < m_fixedCols ? cols[col] : cols[m_fixedCols] + cols[col] - cols[top.col];
    const long long y = row < m_fixedRows ? rows[row] : rows[m_fixedRows] + rows[row] - rows[top.row];
    *point = POINT{ClampToInt(x), ClampToInt(y)};
    return TRUE;
}

BOOL CGridCtrl::GetCellRect(int row, int col, RECT* rect) const
{
    POINT origin;
    if (!rect || !GetCellOrigin(row, col, &origin))
        return FALSE;
    *rect = RECT{origin.x, origin.y, ClampToInt(static_cast<long long>(origin.x) + m_colWidths[col] - 1),
                 ClampToInt(static_cast<long long>(origin.y) + m_rowHeights[row] - 1)};
    return TRUE;
}

BOOL CGridCtrl::GetCellRangeRect(const CellRange& range, RECT* rect) const
{
    POINT first;
    RECT last;
    if (!rect || !GetCellOrigin(range.minRow, range.minCol, &first) || !GetCellRect(range.maxRow, range.maxCol, &last))
        return FALSE;
    *rect = RECT{first.x, first.y, last.right, last.bottom};
    return TRUE;
}

BOOL CGridCtrl::IsCellVisible(int row, int col) const
{
    if (!IsValid(row, col))
        return FALSE;
    const CellId top = GetTopLeftScrollingCell();
    if ((row >= m_fixedRows && row < top.row) || (col >= m_fixedCols && col < top.col))
        return FALSE;
    POINT origin;
    RECT client{};
    GetClientRect(&client);
    return GetCellOrigin(row, col, &origin) && origin.x < client.right && origin.y < client.bottom;
}

CellId CGridCtrl::HitTestCell(POINT point, BOOL allowFixed) const
{
    // For one axis: the index whose span holds p, looking among the fixed ones when p lies in the
    // fixed part, else among the scrolling ones from the first shown; -1 beyond the last.
    auto hit = [](const std::vector<long long>& starts, int count, int fixed, int first, long long p,
                  BOOL allowFixed) -> int {
        const long long fixedSize = starts[fixed];
        if (p < 0 || (!allowFixed && p < fixedSize))
            return -1;
        long long target;
        int from;
        if (p < fixedSize) {
            target = p;
            from = 0;
        } else {
            if (first >= count)
                return -1;
            target = p - fixedSize + starts[first];
            from = first;
        }
        // The first index whose end lies beyond the point.
        auto it = std::upper_bound(starts.begin() + from + 1, starts.end(), target);
        const int index = static_cast<int>(it - starts.begin()) - 1;
        return index < count ? index : -1;
    };
    const CellId top = GetTopLeftScrollingCell();
    CellId cell;
    cell.row = hit(RowStarts(), m_rowCount, m_fixedRows, top.row, point.y, allowFixed);
    cell.col = hit(ColStarts(), m_colCount, m_fixedCols, top.col, point.x, allowFixed);
    return cell;
}

void CGridCtrl::EnsureVisible(int row, int col)
{
    const CellRange visible = GetVisibleScrollingRange();
    for (int i = visible.maxCol; i < col; ++i)
        SendMessage(WM_HSCROLL, SB_LINERIGHT, 0);
    for (int i = col; i < visible.minCol; ++i)
        SendMessage(WM_HSCROLL, SB_LINELEFT, 0);
    for (int i = visible.maxRow; i < row; ++i)
        SendMessage(WM_VSCROLL, SB_LINEDOWN, 0);
    for (int i = row; i < visible.minRow; ++i)
        SendMessage(WM_VSCROLL, SB_LINEUP, 0);
    RECT rect, client;
    if (GetCellRect(row, col, &rect)) {
        GetClientRect(&client);
        if (rect.right > client.right)
            SendMessage(WM_HSCROLL, SB_LINERIGHT, 0);
        if (rect.bottom > client.bottom)
            SendMessage(WM_VSCROLL, SB_LINEDOWN, 0);
    }
}

// ---------------------------------------------------------------------------------------------
// Scroll bars and scrolling

void CGridCtrl::UpdateScrollBars()
{
    if (!m_allowDraw || !m_hWnd)
        return;
    RECT client;
    GetClientRect(&client);
    const long long fixedWidth = ColStarts()[m_fixedCols], fixedHeight = RowStarts()[m_fixedRows];
    if (client.right <= fixedWidth || client.bottom <= fixedHeight || !IsValid(GetFullyVisibleScrollingRange()))
        return;
    const int hPage = ClampToInt(client.right - fixedWidth), vPage = ClampToInt(client.bottom - fixedHeight);
    SCROLLINFO page;
    page.fMask = SIF_PAGE;
    page.nPage = static_cast<UINT>(hPage);
    SetScrollInfo(m_hWnd, SB_HORZ, &page, FALSE);
    page.nPage = static_cast<UINT>(vPage);
    SetScrollInfo(m_hWnd, SB_VERT, &page, FALSE);
    const long long scrollHeight = RowStarts()[m_rowCount] - fixedHeight;
    const long long scrollWidth = ColStarts()[m_colCount] - fixedWidth;
    m_vScrollMax = scrollHeight > vPage ? ClampToInt(scrollHeight - 1) : 0;
    m_hScrollMax = scrollWidth > hPage ? ClampToInt(scrollWidth - 1) : 0;
    SCROLLINFO range;
    range.fMask = SIF_RANGE;
    range.nMax = m_vScrollMax;
    SetScrollInfo(m_hWnd, SB_VERT, &range, TRUE);
    // The system's own grids keep their columns within the client width and have no horizontal
    // range; a grid made with WS_HSCROLL offers one.
    if (GetStyle() & WS_HSCROLL) {
        range.nMax = m_hScrollMax;
        SetScrollInfo(m_hWnd, SB_HORZ, &range, TRUE);
    }
}

void CGridCtrl::OnVScroll(int code) { Scroll(SB_VERT, code); }
void CGridCtrl::OnHScroll(int code) { Scroll(SB_HORZ, code); }

void CGridCtrl::Scroll(int bar, int code)
{
    // Taking the focus ends an open in-place edit.
    if (GetFocus() != this)
        SetFocus();
    m_titleTip.HideTip();
    const bool vertical = bar == SB_VERT;
    const int pos = GetScrollPosition(bar);
    const CellId top = GetTopLeftScrollingCell();
    const int first = vertical ? top.row : top.col, firstScrolling = vertical ? m_fixedRows : m_fixedCols;
    const int max = vertical ? m_vScrollMax : m_hScrollMax;
    const int fixed = vertical ? GetFixedRowHeight() : GetFixedColumnWidth();
    auto size = [&](int i) { return vertical ? GetRowHeight(i) : GetColumnWidth(i); };
    // The scrolling part of the client area runs from `start` to `end` along the bar.
    RECT rect;
    GetClientRect(&rect);
    LONG& start = vertical ? rect.top : rect.left;
    LONG& end = vertical ? rect.bottom : rect.right;
    auto move = [&](int by) { ScrollWindow(m_hWnd, vertical ? 0 : by, vertical ? by : 0, &rect); };
    auto setPos = [&](long long p) { SetScrollPos(m_hWnd, bar, ClampToInt(p)); };
    switch (code) {
    case SB_LINEDOWN: // and SB_LINERIGHT
        if (pos < max) {
            // A hidden first row still moves by a row: the default height.
            const int step = vertical && top.row == 0 ? m_defaultRowHeight : size(first);
            setPos(static_cast<long long>(pos) + step);
            if (GetScrollPosition(bar) == pos)
                break;
            start = fixed;
            move(-step);
            start = end - step;
            InvalidateRect(&rect);
        }
        break;
    case SB_LINEUP:
        if (pos > 0 && first > firstScrolling) {
            const int step = size(first - 1);
            setPos(std::max(0, pos - step));
            start = fixed;
            move(step);
            end = start + step;
            InvalidateRect(&rect);
        }
        break;
    case SB_PAGEDOWN:
        if (pos < max) {
            start = fixed;
            setPos(std::min<long long>(max, static_cast<long long>(pos) + end - start));
            InvalidateRect(&rect);
        }
        break;
    case SB_PAGEUP:
        if (pos > 0) {
            start = fixed;
            setPos(std::max<long long>(0, static_cast<long long>(pos) - (end - start)));
            InvalidateRect(&rect);
        }
        break;
    case SB_TOP:
        if (pos > 0) {
            setPos(0);
            Invalidate();
        }
        break;
    case SB_BOTTOM:
        if (pos < max) {
            setPos(max);
            Invalidate();
        }
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        setPos(GetScrollPosition(bar, TRUE));
        // A drag that leaves the same row (column) first changes nothing on the screen.
        if (!(GetTopLeftScrollingCell() == top)) {
            start = fixed;
            InvalidateRect(&rect);
        }
        break;
    default: break;
    }
}

BOOL CGridCtrl::OnMouseWheel(UINT, short delta, POINT)
{
    // Posted one by one, as the system's wheel handling of the grid does, so that each step paints.
    if (m_wheelLines == -1) {
        const int pages = delta / WHEEL_DELTA;
        for (int i = 0; i < std::abs(pages); ++i)
            PostMessage(WM_VSCROLL, pages > 0 ? SB_PAGEUP : SB_PAGEDOWN, 0);
    } else {
        const int lines = delta * m_wheelLines / WHEEL_DELTA;
        for (int i = 0; i < std::abs(lines); ++i)
            PostMessage(WM_VSCROLL, lines > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
    }
    // Handled here: the parent must not scroll as well.
    return TRUE;
}

void CGridCtrl::OnSize(UINT type, int cx, int cy)
{
    // One resize at a time for all grids: updating the scroll bars may change the client size again.
    static bool resizing = false;
    if (resizing || !m_hWnd)
        return;
    resizing = true;
    // Taking the focus ends an open in-place edit; without one the focus stays where it is.
    if (GetCellEditor())
        SetFocus();
    CWnd::OnSize(type, cx, cy);
    UpdateScrollBars();
    resizing = false;
}

// ---------------------------------------------------------------------------------------------
// Sizes

void CGridCtrl::ExpandColumnsToFit()
{
    if (m_colCount <= 0)
        return;
    RECT client;
    GetClientRect(&client);
    const long long difference = client.right - ColStarts()[m_colCount];
    if (difference >= 0) {
        const long long share = difference / m_colCount, rest = difference % m_colCount;
        for (int col = 0; col < m_colCount; ++col)
            m_colWidths[col] = ClampToInt(m_colWidths[col] + share + (col < rest ? 1 : 0));
    } else {
        // A shortfall is spread evenly, the first columns giving a pixel more; a column that
        // reaches 0 gives no more, and what it could not give is spread again over the others.
        long long shortfall = -difference;
        while (shortfall > 0) {
            std::vector<int> giving;
            for (int col = 0; col < m_colCount; ++col)
                if (m_colWidths[col] > 0)
                    giving.push_back(col);
            if (giving.empty())
                break;
            const long long n = static_cast<long long>(giving.size());
            const long long share = shortfall / n, rest = shortfall % n;
            for (long long i = 0; i < n; ++i) {
                int& width = m_colWidths[giving[i]];
                const long long cut = std::min<long long>(width, share + (i < rest ? 1 : 0));
                width -= static_cast<int>(cut);
                shortfall -= cut;
            }
        }
    }
    m_colStartsValid = false;
    if (m_allowDraw && m_hWnd)
        Invalidate();
}

int CGridCtrl::ImageWidth(const CGridCellRecord& cell) const
{
    IMAGEINFO info;
    if (!m_imageList || cell.image < 0 || !m_imageList->GetImageInfo(cell.image, &info))
        return 0;
    return info.rcImage.right - info.rcImage.left + 1;
}

SIZE CGridCtrl::MeasureCell(int row, int col, CDC* dc)
{
    const CGridCellRecord* cell = GetCell(row, col);
    if (!cell || !dc)
        return SIZE{0, 0};
    const bool fixed = row < m_fixedRows || col < m_fixedCols;
    const CFont* font = FontFor(*GetItemFont(row, col), fixed ? 600 : 0);
    CFont* old = dc->SelectObject(const_cast<CFont*>(font));
    const std::string text = GetItemText(row, col);
    SIZE size = dc->GetTextExtent(text.c_str(), static_cast<int>(text.size()));
    dc->SelectObject(old);
    size.cx += 4 * m_margin;
    int imageHeight = 0;
    IMAGEINFO info;
    if (m_imageList && cell->image >= 0 && m_imageList->GetImageInfo(cell->image, &info)) {
        size.cx += info.rcImage.right - info.rcImage.left + 1;
        imageHeight = info.rcImage.bottom - info.rcImage.top + 1;
    }
    size.cy = std::max<LONG>(size.cy + 2 * m_margin, imageHeight);
    return size;
}

BOOL CGridCtrl::FitColumnWidth(int col)
{
    if (col < 0 || col >= m_colCount || !m_hWnd)
        return FALSE;
    CClientDC dc(this);
    int width = 0;
    for (int row = 0; row < m_rowCount; ++row)
        width = std::max<int>(width, MeasureCell(row, col, &dc).cx);
    m_colWidths[col] = width;
    m_colStartsValid = false;
    UpdateScrollBars();
    return TRUE;
}

BOOL CGridCtrl::FitRowHeight(int row)
{
    if (row < 0 || row >= m_rowCount || !m_hWnd)
        return FALSE;
    CClientDC dc(this);
    int height = 0;
    for (int col = 0; col < m_colCount; ++col)
        height = std::max<int>(height, MeasureCell(row, col, &dc).cy);
    m_rowHeights[row] = height;
    m_rowStartsValid = false;
    UpdateScrollBars();
    return TRUE;
}

/*
 * Computes where a grid's cells and group bands go, without touching a window. The constructor
 * fixes columns, gap and the first position of every group, and the other methods derive from
 * these. VisibleRange turns a scroll position into a first cell and a pixel offset, and PlacePage
 * turns that range into rectangles. Both must agree with GroupHeight about bands and empty groups,
 * or scrolling would drift from what is drawn.
 */
#include "Main/browser/views/BrowseGeometry.h"

#include "Platform/base/WinMessages.h"

#include <algorithm>

namespace {

int CeilDiv(int a, int b) { return b > 0 ? (a + b - 1) / b : 0; }

} // namespace

CBrowseGeometry::CBrowseGeometry(SGridMetrics metrics) : m_metrics(std::move(metrics))
{
    const int w = std::max(m_metrics.width, 0);
    const int cw = m_metrics.cellWidth;
    if (cw > 0) {
        const int n = w / cw;
        const int r = w % cw;
        // The rest of the width is spread over the gaps. Width 800 with cells of 150 gives n = 5
        // and r = 50, so g = 50 / 6 = 8 and five columns. With grid lines the gap is made even,
        // because the outer margins are half a gap.
        const int g = m_metrics.gridLines ? 2 * (r / (2 * n + 1)) : r / (n + 1);
        if (g >= 5) {
            m_gap = n == 0 ? 0 : g;
            m_columns = n == 0 ? 1 : n;
        } else if (n <= 1) {
            m_gap = 0;
            m_columns = 1;
        } else {
            // Gaps below 5 pixels are too narrow, so one column is given up and its width shared
            // out: width 760 with cells of 150 has r = 10, giving (150 + 10) / 5 = 32 and four
            // columns, and 4 * 150 + 5 * 32 = 760.
            m_gap = m_metrics.gridLines ? 2 * ((cw + r) / (2 * n - 1)) : (cw + r) / n;
            m_columns = n - 1;
        }
    }
    // The details list: one row per item, from the left edge, its columns set by the header.
    if (m_metrics.details) {
        m_columns = 1;
        m_gap = 0;
    }
    int start = 0;
    for (int n : m_metrics.groupCounts) {
        m_groupStarts.push_back(start);
        start += std::max(n, 0);
    }
}

int CBrowseGeometry::Pitch() const
{
    const int pitch = std::max(m_metrics.cellWidth, 0) + m_gap;
    return m_metrics.details ? std::max(m_metrics.width, pitch) : pitch;
}

int CBrowseGeometry::GroupStart(int g) const
{
    return g >= 0 && g < GroupCount() ? m_groupStarts[static_cast<std::size_t>(g)] : 0;
}

int CBrowseGeometry::GroupOfPosition(int position) const
{
    // An empty group spans no positions, so it can't match although it shares its start with the
    // next group.
    for (int g = 0; g < GroupCount(); ++g)
        if (position >= GroupStart(g) && position < GroupStart(g) + m_metrics.groupCounts[static_cast<std::size_t>(g)])
            return g;
    return -1;
}

int CBrowseGeometry::GroupHeight(int n) const
{
    // With 3 columns, rows of 120 and a band of 37, 7 ids need 3 rows and 397 pixels; an empty
    // group needs 157.
    const int rows = n > 0 ? CeilDiv(n, m_columns) : 1;
    return m_metrics.headerHeight + RowHeight() * rows;
}

int CBrowseGeometry::GroupTop(int g) const
{
    int top = 0;
    for (int i = 0; i < g && i < GroupCount(); ++i)
        top += GroupHeight(m_metrics.groupCounts[static_cast<std::size_t>(i)]);
    return top;
}

int CBrowseGeometry::DocHeight() const
{
    if (m_metrics.plain)
        return RowHeight() * CeilDiv(m_metrics.count, m_columns) - 1;
    if (!m_metrics.hasGroups)
        return 0;
    return GroupTop(GroupCount()) - 1;
}

// A position outside the groups answers the end of the document. *header is written only when the
// band's top is returned, so the caller must set it to 0 first.
int CBrowseGeometry::PositionTop(int position, int* header) const
{
    if (m_metrics.plain)
        return RowHeight() * (std::max(position, 0) / m_columns);
    const int g = GroupOfPosition(position);
    if (g < 0)
        return GroupTop(GroupCount());
    const int row = (position - GroupStart(g)) / m_columns;
    const int top = GroupTop(g) + m_metrics.headerHeight + RowHeight() * row;
    if (row == 0 && header) {
        *header = 1;
        return top - m_metrics.headerHeight;
    }
    return top;
}

int CBrowseGeometry::CellsPerPage() const
{
    const int ch = RowHeight();
    // Enough rows for the worst offset: a height of 500 with rows of 120 gives 499 / 120 + 2 = 6,
    // and a page that starts 119 pixels into a row does touch 6.
    return ch > 0 ? m_columns * ((std::max(m_metrics.height, 1) - 1) / ch + 2) : 0;
}

bool CBrowseGeometry::VisibleRange(int y, SVisibleRange* range) const
{
    SVisibleRange out;
    const int ch = RowHeight();
    y = std::max(y, 0);
    if (m_metrics.plain) {
        out.first = ch > 0 ? m_columns * (y / ch) : 0;
        out.offset = ch > 0 ? y % ch : 0;
    } else {
        int top = 0;
        int g = 0;
        for (; g < GroupCount(); ++g) {
            const int height = GroupHeight(m_metrics.groupCounts[static_cast<std::size_t>(g)]);
            if (y < top + height)
                break;
            top += height;
        }
        if (g >= GroupCount())
            return false;
        const int n = m_metrics.groupCounts[static_cast<std::size_t>(g)];
        // The blank row of an empty group counts as part of its band, since there is no cell to
        // start from; the offset can then exceed the band's height.
        const int band = m_metrics.headerHeight + (n > 0 ? 0 : ch);
        out.group = g;
        if (y - top < band) {
            out.header = 1;
            out.offset = y - top;
            out.first = GroupStart(g);
        } else {
            // With a band of 37, rows of 120 and 4 columns, y 300 pixels into the group gives
            // inside = 263: the page starts at the group's ninth id, 23 pixels into its row.
            const int inside = y - top - m_metrics.headerHeight;
            out.offset = ch > 0 ? inside % ch : 0;
            out.first = GroupStart(g) + (ch > 0 ? m_columns * (inside / ch) : 0);
        }
    }
    out.count = std::max(0, std::min(m_metrics.count - out.first, CellsPerPage()));
    *range = out;
    return true;
}

void CBrowseGeometry::PlacePage(const SVisibleRange& range, int cellEnd, std::vector<SPlacedCell>* cells,
                                std::vector<SPlacedBand>* bands) const
{
    cells->clear();
    bands->clear();
    const int ch = RowHeight();
    const int cw = std::max(m_metrics.cellWidth, 0);
    const int hh = m_metrics.headerHeight;
    // Placing starts at y = 0 as if the first row were whole; the page is longer by the offset
    // until the rectangles are moved up at the end.
    const int bottom = m_metrics.height + range.offset;
    cellEnd = std::min(cellEnd, m_metrics.count);
    auto placeRows = [&](int from, int groupStart, int groupEnd, int* y) {
        // Cells of one group from `from` on, row by row; answers false when the page or the cells
        // ran out.
        if (ch <= 0)
            return false;
        int pos = from;
        while (pos < groupEnd) {
            if (*y >= bottom || pos >= cellEnd)
                return false;
            // Columns count from the group's start, not from the list's, so every group begins in
            // the first column.
            const int column = (pos - groupStart) % m_columns;
            const int x = RowMargin() + column * Pitch();
            cells->push_back({pos, RECT{x, *y, x + cw, *y + ch}});
            ++pos;
            // The last row of a group takes its full height even when it isn't filled.
            if (column == m_columns - 1 || pos == groupEnd)
                *y += ch;
        }
        return true;
    };
    int y = 0;
    if (m_metrics.plain) {
        placeRows(range.first, 0, m_metrics.count, &y);
    } else {
        int g = range.group;
        int from = range.first;
        if (range.header) {
            bands->push_back({g, RECT{0, 0, m_metrics.width, hh}});
            y = hh;
        }
        while (g < GroupCount()) {
            const int n = m_metrics.groupCounts[static_cast<std::size_t>(g)];
            // The blank row GroupHeight counts for an empty group.
            if (n <= 0)
                y += ch;
            else if (!placeRows(from, GroupStart(g), GroupStart(g) + n, &y))
                break;
            if (++g >= GroupCount() || y >= bottom)
                break;
            bands->push_back({g, RECT{0, y, m_metrics.width, y + hh}});
            y += hh;
            // Only the first group can start in its middle; later ones start at their first id.
            from = GroupStart(g);
        }
    }
    for (SPlacedCell& cell : *cells)
        cell.rect.top -= range.offset, cell.rect.bottom -= range.offset;
    for (SPlacedBand& band : *bands)
        band.rect.top -= range.offset, band.rect.bottom -= range.offset;
}

int SnapToRow(int code, int position, int offset, int cellHeight, int minimum, int lastStart, int* newOffset)
{
    *newOffset = offset;
    if (position >= lastStart || offset == 0 || cellHeight <= 0 || offset >= cellHeight)
        return position;
    // With position 250, offset 10 and rows of 120, a step up gives 240 and a step down 360.
    if (code == SB_LINEUP || code == SB_PAGEUP)
        position -= offset;
    else if (code == SB_LINEDOWN || code == SB_PAGEDOWN)
        position += cellHeight - offset;
    else
        return position;
    *newOffset = 0;
    return std::max(position, minimum);
}

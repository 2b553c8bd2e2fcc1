#pragma once

// The arithmetic of a browse view's grid: columns and gap for a client width, group heights, the
// document height, the top of a list position, the range of positions a scroll position shows,
// and where the cells and group bands of a page go. Kept apart from the window so that every
// caller (scrolling, the band, drops) lays the page out the same way. A cell size of 0 or less is
// one column and no rows, so a damaged layout never divides by zero.

#include "Platform/base/WinTypes.h"

#include <vector>

struct SGridMetrics
{
    int width = 0;  // client width
    int height = 0; // client height
    int cellWidth = 0;
    int cellHeight = 0;
    int headerHeight = 37;
    bool gridLines = false; // lines drawn in the middle of the gaps
    bool details = false;   // one cell per row
    bool plain = false;     // one plain grid, no group bands
    int count = 0;          // ids in the list
    bool hasGroups = false; // grouped lists without a group array have no document
    std::vector<int> groupCounts;
};

struct SVisibleRange
{
    int first = 0;  // list position of the first cell
    int count = 0;  // cells wanted: the page's rows plus two
    int offset = 0; // pixels of the first row (or band) above the page
    int group = 0;  // grouped: the group the page starts in
    int header = 0; // grouped: 1 when the page starts inside that group's band
};

struct SPlacedCell
{
    int position;
    RECT rect; // page coordinates
};

struct SPlacedBand
{
    int group;
    RECT rect; // page coordinates
};

class CBrowseGeometry
{
public:
    explicit CBrowseGeometry(SGridMetrics metrics);

    int Columns() const { return m_columns; }
    int Gap() const { return m_gap; }
    // The left margin of a row.
    int RowMargin() const { return m_metrics.gridLines ? (m_gap >> 1) : m_gap; }
    // The distance from one cell's left to the next one's.
    int Pitch() const;
    // The page height placement fills (the band's height when a band is laid out).
    void SetPageHeight(int height) { m_metrics.height = height; }
    int RowHeight() const { return m_metrics.cellHeight > 0 ? m_metrics.cellHeight : 0; }

    int GroupCount() const { return static_cast<int>(m_metrics.groupCounts.size()); }
    int GroupStart(int g) const;
    // The group holding the position; -1 beyond the last group.
    int GroupOfPosition(int position) const;
    // The band plus the rows of n ids; an empty group keeps one empty row.
    int GroupHeight(int n) const;
    int GroupTop(int g) const;
    // The vertical document height (the last pixel's y): 0 for no rows, -1 for an empty group array.
    int DocHeight() const;
    // The top of the row of a position; with `header` given and the position in its group's first
    // row, the top of the group's band instead (and *header = 1).
    int PositionTop(int position, int* header = nullptr) const;
    // False when y lies beyond the last group.
    bool VisibleRange(int y, SVisibleRange* range) const;
    // Cells wanted for a page: its rows plus two, in cells.
    int CellsPerPage() const;
    // Lays out a page from the range: cells from range.first up to (not including) `cellEnd`, and
    // the group bands, until the page is full. Rectangles are moved up by the range's offset.
    void PlacePage(const SVisibleRange& range, int cellEnd, std::vector<SPlacedCell>* cells,
                   std::vector<SPlacedBand>* bands) const;

private:
    SGridMetrics m_metrics;
    std::vector<int> m_groupStarts;
    int m_columns = 1;
    int m_gap = 0;
};

// Row snapping of line and page scrolls: a partly hidden first row (offset o, 0 < o < ch) shows
// whole after a step up and gives way to the next row after a step down. Answers the new position;
// other codes, positions at or past the last page start and whole rows are left as they are.
int SnapToRow(int code, int position, int offset, int cellHeight, int minimum, int lastStart, int* newOffset);

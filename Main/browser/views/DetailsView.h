#pragma once

// The details list of the right pane: one row per media under a column header whose column widths
// and order place the layout's text lines. A click on a column sorts the list by that column's
// field (again: the other way round); a divider or a column dragged with the mouse moves the rows'
// texts while the mouse moves, and the new widths and order are written to the layout file when the
// button is released. Rows scroll as the thumbnail view's do; the columns scroll sideways with the
// horizontal bar. UI thread only.

#include "Main/browser/views/ThumbnailView.h"

#include <functional>
#include <vector>

class CColumnHeader;

class CDetailsView : public CThumbnailView
{
public:
    static constexpr int kHeaderBarHeight = 20;
    static constexpr UINT kHeaderId = 1;

    explicit CDetailsView(std::uint32_t backgroundColour);
    ~CDetailsView() override;

    // ---- the browse view's operations, for one row per item below the header
    void ScrollToSelection(int redraw, int mode) override;
    void Redraw() override;
    int HitTest(int x, int y) override;
    int IsCellFullyVisible(int position) override;
    int GetColumns() override;
    int GetDocHeight(int bar) override;
    int GetPageSize(int bar) override;
    int ScrollTo(int position, int code) override;
    void ScrollHeader(int x) override;
    void ReadCellSize() override;
    void TrackSelectionRect(POINT point) override;
    // bar 0: the client width; 1: the client height below the header; others 0.
    int GetRowPageSize(int bar) const;

    // ---- columns and sorting
    // The columns again from the layout's lines (shown left to right in the order of their x).
    void ResetColumns();
    CColumnHeader* Header() const { return columnHeader.get(); }
    // The sort key (CMediaLibrary::eSortKey) of a column showing the field.
    static int SortKeyOfField(int field);
    // Sorts by the column as a click on it does.
    void SortByColumn(int column);
    int SortColumn() const { return sortColumn; }
    int SortAscending() const { return sortAscending; }
    // Who shows a sorted list (the right pane); without one the view's list takes the ids.
    void SetSortedListHandler(std::function<void(std::vector<std::int32_t>)> handler) { showSorted = std::move(handler); }

protected:
    int OnCreate() override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    // Where the columns stand unscrolled: x and width per line, as last written to the file.
    std::vector<std::pair<int, int>> ColumnPlaces() const;
    void WriteColumnsIfChanged();

    std::unique_ptr<CColumnHeader> columnHeader;
    int headerBarHeight = kHeaderBarHeight;
    // No column until the first click: the list shows the library's order, so the first click on
    // any column sorts it up.
    int sortColumn = -1;
    int sortAscending = 1;
    int hPos = 0;
    std::vector<std::pair<int, int>> writtenColumns;
    std::function<void(std::vector<std::int32_t>)> showSorted;
};

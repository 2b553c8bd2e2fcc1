/*
 * Shows a media list as rows under a column header and keeps the header's items, the layout's
 * lines and the placed cells in step. Item i of the header stands for line i of the layout:
 * ResetColumns fills the header from the lines, and ScrollHeader copies the header's places back
 * into them. Size changes, drops and redraws send the view a WM_HSCROLL, and ScrollHeader ends by
 * sending a WM_VSCROLL for the rows. The base class counts rows from y 0, so the overrides here
 * account for the header bar's height.
 */
#include "Main/browser/views/DetailsView.h"

#include "Main/browser/cells/GroupHeader.h"
#include "Main/browser/cells/ThumbCell.h"
#include "Main/browser/host/BrowserHost.h"
#include "Main/browser/items/MediaItemList.h"
#include "Main/browser/layouts/ThumbLayout.h"
#include "Main/browser/views/ColumnHeader.h"
#include "Main/library/database/PropertyFields.h"
#include "Main/library/database/TagTable.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Platform/ui/controls/ScrollBars.h"
#include "Platform/ui/windows/Cursor.h"

#include <algorithm>
#include <numeric>

namespace {

// The rows sorted before a sorted list is first drawn: more than a screen holds.
constexpr int kFirstSortedRows = 1000;

} // namespace

CDetailsView::CDetailsView(std::uint32_t background) : CThumbnailView(background) {}

CDetailsView::~CDetailsView()
{
    if (columnHeader && columnHeader->GetSafeHwnd())
        columnHeader->DestroyWindow();
}

// ---- window

int CDetailsView::OnCreate()
{
    if (CThumbnailView::OnCreate() == -1)
        return -1;
    // A header window left from an earlier creation is destroyed before its object is replaced.
    if (columnHeader && columnHeader->GetSafeHwnd())
        columnHeader->DestroyWindow();
    columnHeader = std::make_unique<CColumnHeader>(backgroundColour);
    const DWORD style = WS_CHILD | WS_VISIBLE | CCS_TOP | HDS_BUTTONS | HDS_HOTTRACK | HDS_DRAGDROP | HDS_FULLDRAG;
    // The client width can still be 0 at this point, so the header gets at least one pixel.
    if (!columnHeader->Create(style, RECT{0, 0, std::max(clientWidth, 1), headerBarHeight}, this, kHeaderId)) {
        columnHeader.reset();
        // An answer of -1 to WM_CREATE makes the creation of the window fail.
        return -1;
    }
    ResetColumns();
    return 0;
}

void CDetailsView::OnSize(UINT type, int cx, int cy)
{
    // The pictures for the new size; the header, the columns and then the rows follow.
    CScrollBaseView::OnSize(type, cx, cy);
    headerWidth = clientWidth;
    if (ready && columnHeader && columnHeader->GetSafeHwnd()) {
        UpdateScrollRanges();
        columnHeader->MoveWindow(0, 0, std::max(clientWidth, 1), headerBarHeight);
        UpdateAndScrollTo(1, 0);
        SendMessage(WM_HSCROLL, SB_THUMBPOSITION, 0);
    }
}

BOOL CDetailsView::OnNotify(WPARAM, LPARAM lParam, LRESULT* result)
{
    const auto* header = reinterpret_cast<const NMHEADER*>(lParam);
    // Notifications from other child windows are left unhandled; the window handle tells them
    // apart.
    if (!header || !columnHeader || header->hdr.hwndFrom != columnHeader->GetSafeHwnd())
        return FALSE;
    *result = 0;
    switch (header->hdr.code) {
    case HDN_ITEMCLICK:
        // Button 0 is the left one; clicks with other buttons are taken but do not sort.
        if (header->iButton == 0)
            SortByColumn(header->iItem);
        return TRUE;
    // TRUE marks the message as handled, while the result of 0 lets the header carry out the drag
    // itself.
    case HDN_BEGINDRAG: return TRUE;
    case HDN_ENDDRAG: SendMessage(WM_HSCROLL, SB_THUMBPOSITION, 0); return TRUE;
    default: return FALSE;
    }
}

// ---- columns

void CDetailsView::ResetColumns()
{
    if (!columnHeader || !columnHeader->GetSafeHwnd())
        return;
    while (columnHeader->GetItemCount() > 0)
        columnHeader->DeleteItem(0);
    CMediaItemList* list = List();
    CThumbLayout* layout = list ? list->GetLayout() : nullptr;
    if (!layout)
        return;
    CMediaLibrary* library = list->GetLibrary();
    const CTagTable* tags = library ? library->GetTagTable() : nullptr;
    const int lines = layout->GetLineCount();
    // The items go in by line index, not by place on screen, because SortByColumn and ScrollHeader
    // use an item's index as a line index. The order array below sets the places.
    for (int i = 0; i < lines; ++i) {
        const CThumbFieldLayout& line = *layout->GetLine(i);
        const char* name = tags ? tags->GetFieldName(line.fieldId) : nullptr;
        std::string text = name ? name : "";
        HDITEM item;
        item.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT;
        item.pszText = text.data();
        item.cchTextMax = 260;
        item.cxy = line.width;
        item.fmt = HDF_OWNERDRAW | HDF_STRING;
        columnHeader->InsertItem(i, &item);
    }
    // A column the user moved keeps its place: the lines' x give the order.
    std::vector<int> order(static_cast<std::size_t>(lines));
    std::iota(order.begin(), order.end(), 0);
    // Lines with x 200, 0 and 100 give the order 1, 2, 0. Lines with the same x keep their index
    // order.
    std::stable_sort(order.begin(), order.end(),
                     [layout](int a, int b) { return layout->GetLine(a)->posX < layout->GetLine(b)->posX; });
    columnHeader->SetOrderArray(order);
    // The places just loaded count as written, so WriteColumnsIfChanged stays idle until they
    // differ.
    writtenColumns = ColumnPlaces();
}

// Adds the scroll offset back to each line's x, so that scrolling sideways alone does not look
// like a change of columns. Without a list or layout the result is empty.
std::vector<std::pair<int, int>> CDetailsView::ColumnPlaces() const
{
    std::vector<std::pair<int, int>> places;
    CMediaItemList* list = List();
    CThumbLayout* layout = list ? list->GetLayout() : nullptr;
    for (int i = 0; layout && i < layout->GetLineCount(); ++i)
        places.emplace_back(layout->GetLine(i)->posX + hPos, layout->GetLine(i)->width);
    return places;
}

void CDetailsView::WriteColumnsIfChanged()
{
    CMediaItemList* list = List();
    CThumbLayout* layout = list ? list->GetLayout() : nullptr;
    const std::vector<std::pair<int, int>> places = ColumnPlaces();
    if (!layout || places == writtenColumns)
        return;
    // The file keeps the columns as they stand unscrolled.
    for (int i = 0; i < layout->GetLineCount(); ++i)
        layout->GetLine(i)->posX += hPos;
    // The lines hold unscrolled x values only around this call.
    layout->Write();
    // The rows are drawn with scrolled x values, so the offset comes off again at once.
    for (int i = 0; i < layout->GetLineCount(); ++i)
        layout->GetLine(i)->posX -= hPos;
    writtenColumns = places;
}

// Moves the header for the scroll offset x, then takes the columns' places from it into the
// layout. The order matters: the header is placed, the lines are updated, the file is written if
// needed, and only then are the rows asked to follow.
void CDetailsView::ScrollHeader(int x)
{
    // This is set before the lines change, because ColumnPlaces and WriteColumnsIfChanged add it
    // to x values that ScrollHeader has reduced by the same amount.
    hPos = x;
    if (!columnHeader || !columnHeader->GetSafeHwnd())
        return;
    RECT client{0, 0, clientWidth, clientHeight};
    HDLAYOUT place;
    place.prc = &client;
    if (columnHeader->Layout(&place)) {
        // The header slides left by x and grows by x, so its right edge stays put: for a client
        // 400 wide and x 50 it stands at -50 and is 450 wide.
        columnHeader->MoveWindow(place.placed.left - x, place.placed.top, place.placed.right - place.placed.left + x,
                                 place.placed.bottom - place.placed.top);
        columnHeader->ShowWindow(SW_SHOW);
    }
    UpdateScrollRanges();
    if (CMediaItemList* list = List())
        if (CThumbLayout* layout = list->GetLayout())
            for (int i = 0; i < layout->GetLineCount() && i < columnHeader->GetItemCount(); ++i) {
                RECT item{};
                columnHeader->GetItemRect(i, &item);
                // Item rectangles count from the header's own left edge, which lies x pixels
                // outside the client. An item at 120 with x 50 gives the line an x of 70.
                layout->GetLine(i)->posX = item.left - x;
                layout->GetLine(i)->width = item.right - item.left;
            }
    // While a divider or a column is still held the file waits for the release.
    if (CWnd::GetCapture() != columnHeader.get())
        WriteColumnsIfChanged();
    SendMessage(WM_VSCROLL, SB_THUMBPOSITION, 0);
}

// ---- sorting

int CDetailsView::SortKeyOfField(int field)
{
    switch (field) {
    case kPropertyFileName: return CMediaLibrary::eSortByName;
    case kPropertyTaken: return CMediaLibrary::eSortByDateTaken;
    case kPropertyFileSize: return CMediaLibrary::eSortBySize;
    case kPropertyCreated: return CMediaLibrary::eSortByCreated;
    case kPropertyModified: return CMediaLibrary::eSortByModified;
    case kPropertyDimensions: return CMediaLibrary::eSortByDimensions;
    // Fields without a key of their own sort by their text; SortByColumn passes the field id along
    // with the key.
    default: return CMediaLibrary::eSortByFieldText;
    }
}

// Sorts in two steps so that the first rows appear early: a first page is sorted, shown and
// painted, then the full order is fetched and handed to the list. A column outside the layout's
// lines changes nothing.
void CDetailsView::SortByColumn(int column)
{
    CMediaItemList* list = List();
    CThumbLayout* layout = list ? list->GetLayout() : nullptr;
    CMediaLibrary* library = list ? list->GetLibrary() : nullptr;
    if (!layout || !library || column < 0 || column >= layout->GetLineCount())
        return;
    // The same column again turns the direction round; another column starts ascending.
    if (column == sortColumn) {
        sortAscending = sortAscending ? 0 : 1;
    } else {
        sortColumn = column;
        sortAscending = 1;
    }
    const int field = layout->GetFieldId(column);
    CWaitCursor wait;
    std::vector<std::int32_t> ids;
    const int showHidden = BrowserHost() ? BrowserHost()->ShowAllHideItem() : 0;
    // The top page is sorted before it is drawn, the rest of the order before any input is taken.
    int first = 0;
    // The library fills in where the sorted page begins, which TakeFinishedOrder needs below to
    // fit the full order to it.
    if (!library->SortCurrentListPage(SortKeyOfField(field), &ids, sortAscending, field, showHidden, -1, kFirstSortedRows,
                                      &first))
        return;
    if (showSorted) {
        showSorted(std::move(ids));
    } else {
        // With no handler set, the view gives its own list the ids, rebuilds the cells and goes
        // back to the top.
        list->SetIds(std::move(ids), nullptr);
        ResetCells();
        SetOption(1);
        UpdateScrollRanges();
        ScrollToTop(1);
    }
    // Paints now, since the rest of the sort would otherwise hold the first page back.
    if (GetSafeHwnd())
        UpdateWindow();
    std::vector<std::int32_t> whole;
    // The list is asked for again because the handler may have replaced it while showing the ids.
    if (library->FinishSort(&whole) && List())
        List()->TakeFinishedOrder(whole, first, kFirstSortedRows);
}

// ---- rows

void CDetailsView::ReadCellSize()
{
    CThumbnailView::ReadCellSize();
    // The columns come from the layout's lines, so they are rebuilt whenever the cell size is read
    // again.
    ResetColumns();
}

int CDetailsView::GetRowPageSize(int bar) const
{
    if (bar == SB_HORZ)
        return clientWidth;
    // A client lower than the header bar gives 0, not a negative page: 15 pixels under a bar of 20
    // leave none.
    return bar == SB_VERT ? std::max(clientHeight - headerBarHeight, 0) : 0;
}

int CDetailsView::GetPageSize(int bar) { return GetRowPageSize(bar); }

int CDetailsView::GetColumns()
{
    // Rows stand without a gap, and the shared field is cleared here as a side effect of asking
    // for the column count.
    gap = 0;
    return 1;
}

int CDetailsView::GetDocHeight(int bar)
{
    if (bar != SB_HORZ)
        return CThumbnailView::GetDocHeight(bar);
    if (!columnHeader || !columnHeader->GetSafeHwnd())
        return 0;
    // The horizontal extent is the last pixel of all columns together: widths 100, 150 and 80 make
    // 330 and return 329.
    int sum = 0;
    for (int i = 0; i < columnHeader->GetItemCount(); ++i) {
        RECT item{};
        columnHeader->GetItemRect(i, &item);
        sum += item.right - item.left;
    }
    return sum < 2 ? 0 : sum - 1;
}

int CDetailsView::ScrollTo(int position, int code)
{
    // The base class places cells and bands first, and the shift below must run once per
    // placement: a second pass would push the rows down by another bar. With a bar of 20, a row
    // from 0 to 30 ends up from 20 to 50.
    const int result = CThumbnailView::ScrollTo(position, code);
    // The rows and group bands start below the header bar.
    for (int i = 0; i < visibleCount; ++i)
        if (CThumbCell* cell = PlacedCell(i)) {
            const RECT r = cell->GetRect();
            cell->SetRect(r.left, r.top + headerBarHeight, r.right, r.bottom + headerBarHeight);
        }
    for (auto& header : headers)
        if (header->IsPlaced()) {
            RECT r = header->GetRect();
            r.top += headerBarHeight;
            r.bottom += headerBarHeight;
            header->SetRect(r);
        }
    return result;
}

void CDetailsView::ScrollToSelection(int redraw, int mode)
{
    int y = std::min(AnchorTop(0), LastStart());
    SetVertical(y);
    // The scroll has to come before AnchorOutOfSight, which looks for the anchor among the cells
    // now placed.
    ScrollTo(std::max(y, 0), SB_THUMBPOSITION);
    if (mode != 0 && AnchorOutOfSight()) {
        y = std::min(PositionTop(anchor), LastStart());
        // The selected row is still out of sight, so the view goes to that row's own top, capped
        // at the last start and never below 0.
        SetVertical(std::max(y, 0));
    }
    if (redraw) {
        SendMessage(WM_HSCROLL, SB_THUMBPOSITION, 0);
        if (mode != 0)
            NotifySelection(0);
    }
}

void CDetailsView::Redraw() { SendMessage(WM_HSCROLL, SB_THUMBPOSITION, 0); }

int CDetailsView::HitTest(int x, int y)
{
    for (int i = 0; i < visibleCount; ++i)
        if (CThumbCell* cell = PlacedCell(i)) {
            const RECT r = cell->GetRect();
            // Right and bottom edges are outside, so a point on the border of two rows belongs to
            // the lower one.
            if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
                return PlacedPosition(i);
        }
    return -1;
}

void CDetailsView::TrackSelectionRect(POINT point)
{
    // The band's corners count from the top of the rows, below the header bar.
    const POINT click = clickPoint;
    clickPoint.y -= headerBarHeight;
    point.y -= headerBarHeight;
    CThumbnailView::TrackSelectionRect(point);
    // The click point is put back because the next mouse move uses it again; otherwise the band's
    // start would creep up by a header height on each move.
    clickPoint = click;
}

// A row partly behind the header bar counts as not fully visible: with a bar of 20, a top of 10
// fails.
int CDetailsView::IsCellFullyVisible(int position) { return IsCellShownBelow(position, headerBarHeight); }

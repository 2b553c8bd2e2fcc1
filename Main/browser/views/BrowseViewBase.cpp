/*
 * Shows a media list as a scrolling grid of thumbnails, with cell objects for only a window of
 * list positions. OnVScroll turns a scroll code into a position; ScrollTo finds the range through
 * Geometry, brings the cell window to it, places cells and bands and saves the anchor; DrawAll
 * composes the frame buffer and Present copies it to the screen. Redraw sends the current position
 * down the same path, so code that moves the view sets the scroll bar first. While ready is 0,
 * scrolling places cells without drawing. Thumbnails and preview frames arrive as window messages.
 */
#include "Main/browser/views/BrowseViewBase.h"
#include "Main/browser/views/BrowseDropTarget.h"
#include "Main/core/util/AppMessages.h"
#include "Platform/ui/windows/Input.h"

#include "Main/browser/cells/GroupHeader.h"
#include "Main/browser/cells/ThumbCell.h"
#include "Main/browser/commands/SelectionMenu.h"
#include "Main/browser/host/BrowserHost.h"
#include "Main/browser/items/MediaItemList.h"
#include "Main/browser/layouts/ThumbLayout.h"
#include "Main/browser/loader/ThumbnailLoader.h"
#include "Main/core/display/DDrawDisplay.h"
#include "Main/core/display/SurfaceImage.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/imageops/ImageOps.h"
#include "Main/core/resources/AppResources.h"
#include "Main/core/util/MyError.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/mediafiles/MediaFileStatus.h"
#include "Main/ui/controls/GraphButton.h"
#include "Platform/base/WinMessages.h"
#include "Platform/ui/controls/ScrollBars.h"

#include <algorithm>

// Shared by all views, so a drop target can tell a drag of media or of a tag from files of another
// program. The drop target tests the tag flag first.
int g_mediaDragActive = 0;
int g_tagDragging = 0;

CBrowseViewBase::CBrowseViewBase(std::uint32_t background, bool inVideoMemory)
    : CScrollBaseView(background, inVideoMemory)
{
    // The qualified name says which version runs: during construction a derived class's override
    // can't be reached. There is no window yet, so ResetView skips its window calls.
    CBrowseViewBase::ResetView();
}

CBrowseViewBase::~CBrowseViewBase()
{
    previewPlayer.reset();
    DeleteCells();
    headers.clear();
}

// ---- model and layout

void CBrowseViewBase::SetModel(void* newModel)
{
    model = newModel;
    ReadCellSize();
}

// Without a list or a layout the size is 0 x 0, which the geometry takes as one column and no
// rows.
void CBrowseViewBase::ReadCellSize()
{
    CMediaItemList* list = List();
    CThumbLayout* layout = list ? list->GetLayout() : nullptr;
    cellWidth = layout ? layout->width : 0;
    cellHeight = layout ? layout->height : 0;
}

// Built anew from the current list, layout and client size on each call, so there is no cached
// layout to go stale. It walks all groups; code that needs several answers should keep one object,
// as ScrollTo does.
CBrowseGeometry CBrowseViewBase::Geometry() const
{
    SGridMetrics m;
    m.width = clientWidth;
    m.height = clientHeight;
    m.cellWidth = cellWidth;
    m.cellHeight = cellHeight;
    m.headerHeight = headerHeight;
    CMediaItemList* list = List();
    if (CThumbLayout* layout = list ? list->GetLayout() : nullptr) {
        m.gridLines = (layout->listViewMode & kViewHalfMargins) != 0;
        m.details = (layout->listViewMode & kViewDetails) != 0;
    }
    m.plain = plainGrid == 1;
    m.count = list ? list->GetCount() : 0;
    if (CGroupArray* groups = list ? list->GetGroups() : nullptr) {
        m.hasGroups = true;
        for (int g = 0; g < groups->usedCount; ++g) {
            const CCaptionEntry* entry = groups->At(g);
            // A missing entry still takes a place with 0 ids, so that group numbers stay equal to
            // indexes in the group array.
            m.groupCounts.push_back(entry ? entry->count : 0);
        }
    }
    return CBrowseGeometry(std::move(m));
}

int CBrowseViewBase::GetColumns()
{
    // Also refreshes gap, which DrawAll uses to put the grid lines in the middle between cells.
    const CBrowseGeometry geometry = Geometry();
    gap = geometry.Gap();
    return geometry.Columns();
}

int CBrowseViewBase::GetCellGap()
{
    const CBrowseGeometry geometry = Geometry();
    gap = geometry.Gap();
    return geometry.RowMargin();
}

int CBrowseViewBase::GetDocHeight(int bar)
{
    if (bar != SB_VERT || (plainGrid != 0 && plainGrid != 1))
        return 0;
    return Geometry().DocHeight();
}

int CBrowseViewBase::GetPageSize(int bar)
{
    if (bar == SB_HORZ)
        return clientWidth;
    return bar == SB_VERT ? clientHeight : 0;
}

int CBrowseViewBase::PositionTop(int position, int* header) { return Geometry().PositionTop(position, header); }

// ---- the scroll anchor

int CBrowseViewBase::LoadFocusState()
{
    if (CMediaItemList* list = List())
        list->GetScrollAnchor(&savedTopId, &topGroupKey, &topOffset);
    return 1;
}

void CBrowseViewBase::StoreFocusState()
{
    CMediaItemList* list = List();
    if (!list)
        return;
    // The anchor is the id of the first visible media, not its position, so it still finds the
    // place after the list was reordered. firstVisible must already be up to date here.
    list->SetScrollAnchor(list->GetAt(WindowFirst() + firstVisible), topGroupKey, topOffset);
}

int CBrowseViewBase::AnchorTop(int headerWanted)
{
    LoadFocusState();
    CMediaItemList* list = List();
    if (!list)
        return 0;
    const CBrowseGeometry geometry = Geometry();
    // A group key other than -1 means the page began inside that group's band, and topOffset
    // counts from the band's top: a group at 600 with offset 12 gives 612. If the group is gone,
    // the saved media is looked for instead.
    if (plainGrid == 0 && topGroupKey != -1)
        if (CGroupArray* groups = list->GetGroups())
            for (int g = 0; g < groups->usedCount; ++g)
                if (const CCaptionEntry* entry = groups->At(g); entry && entry->owner == topGroupKey)
                    return geometry.GroupTop(g) + topOffset;
    const int pos = list->IndexOf(savedTopId);
    // A list never scrolled (or whose top media went) starts at its top, its first band shown.
    if (pos < 0 || (pos == 0 && topOffset == 0))
        return 0;
    int header = 0;
    const int y = geometry.PositionTop(pos, headerWanted ? &header : nullptr);
    // An offset that was measured from a band isn't added to the top of a row.
    return topGroupKey == -1 ? y + topOffset : y;
}

// ---- scroll bars and positions

int CBrowseViewBase::ScrollInfo(SCROLLINFO* info)
{
    info->fMask = SIF_ALL;
    // Without a window or scroll information callers get an empty range and the last known
    // position; vPos is -1 after a reset, hence the lower limit.
    if (!GetSafeHwnd() || !::GetScrollInfo(GetSafeHwnd(), SB_VERT, info)) {
        *info = SCROLLINFO{};
        info->nPos = std::max(vPos, 0);
        return 0;
    }
    return 1;
}

int CBrowseViewBase::LastStart()
{
    SCROLLINFO info;
    ScrollInfo(&info);
    // nMax is the last pixel, not the height: a document of 2000 pixels has nMax 1999, and with a
    // page of 500 the last start is 1500. A document shorter than the page gives 0.
    return std::max(info.nMax - static_cast<int>(info.nPage) + 1, 0);
}

void CBrowseViewBase::SetVertical(int position)
{
    if (GetSafeHwnd())
        SetScrollPos(SB_VERT, std::max(position, 0), 1);
}

void CBrowseViewBase::UpdateScrollRanges()
{
    if (!GetSafeHwnd())
        return;
    const int wasReady = ready;
    // Setting a range can resize the client at once, and OnSize would call back into this method
    // if ready were still set.
    ready = 0;
    // Showing or hiding the bar narrows or widens the client, which changes the rows: a second
    // pass settles it.
    for (int pass = 0; pass < 2; ++pass) {
        const int width = clientWidth;
        SCROLLINFO v;
        v.fMask = SIF_RANGE | SIF_PAGE;
        v.nMin = 0;
        v.nPage = static_cast<UINT>(std::max(GetPageSize(SB_VERT), 0));
        // The document height can be -1 for an empty list, which is no valid end for the range.
        v.nMax = std::max(GetDocHeight(SB_VERT), 0);
        ::SetScrollInfo(GetSafeHwnd(), SB_VERT, &v, TRUE);
        SCROLLINFO h;
        h.fMask = SIF_RANGE | SIF_PAGE;
        h.nMin = 0;
        h.nPage = static_cast<UINT>(std::max(GetPageSize(SB_HORZ), 0));
        h.nMax = GetDocHeight(SB_HORZ);
        ::SetScrollInfo(GetSafeHwnd(), SB_HORZ, &h, TRUE);
        if (clientWidth == width)
            break;
    }
    headerWidth = clientWidth;
    ready = wasReady;
}

void CBrowseViewBase::UpdateAndScrollTo(int redraw, int mode)
{
    UpdateScrollRanges();
    ScrollToSelection(redraw, mode);
}

void CBrowseViewBase::Relayout(int paint)
{
    UpdateScrollRanges();
    SetVertical(LastStart());
    // ScrollTo rebuilds the bands when their number differs from the groups', so an emptied list
    // gets fresh counts and rectangles.
    headers.clear();
    headerGroups.clear();
    const int wasReady = ready;
    // With ready at 0 the redraw below places cells and bands but leaves the screen alone.
    if (!paint)
        ready = 0;
    Redraw();
    ready = wasReady;
}

// SB_THUMBPOSITION keeps the scroll bar's position, so this places, draws and presents the current
// page again. ScrollTo also knows a plain redraw by this code.
void CBrowseViewBase::Redraw() { OnVScroll(SB_THUMBPOSITION); }

void CBrowseViewBase::PauseScan()
{
    // A resume still waiting from an earlier scroll would otherwise restart the scan in the middle
    // of this one.
    if (resumeTimer)
        KillTimer(kResumeTimer);
    resumeTimer = 0;
    if (IBrowserHost* host = BrowserHost())
        host->SetScanPaused(1);
}

void CBrowseViewBase::ResumeScanLater()
{
    if (!GetSafeHwnd())
        return;
    // Each call starts the second anew, so the scan waits until scrolling has been quiet for that
    // long.
    if (resumeTimer)
        KillTimer(kResumeTimer);
    resumeTimer = SetTimer(kResumeTimer, 1000);
}

void CBrowseViewBase::OnVScroll(UINT code)
{
    SCROLLINFO info;
    ScrollInfo(&info);
    // Handed to each cell's Draw. It stays 0 while the thumb is dragged, when pages pass quickly,
    // and is set for the codes that come to rest on a page.
    requestLarge = 0;
    StopPreview();
    // The last position that still fills the page; nMin when the whole document fits.
    const int last = std::max(info.nMax - static_cast<int>(info.nPage) + 1, info.nMin);
    int pos = info.nPos;
    switch (code) {
    case SB_LINEUP: pos = std::max(pos - cellHeight, info.nMin), requestLarge = 1, PauseScan(); break;
    case SB_LINEDOWN: pos = std::min(pos + cellHeight, last), requestLarge = 1, PauseScan(); break;
    case SB_PAGEUP: pos = std::max(pos - static_cast<int>(info.nPage), info.nMin), requestLarge = 1, PauseScan(); break;
    case SB_PAGEDOWN: pos = std::min(pos + static_cast<int>(info.nPage), last), requestLarge = 1, PauseScan(); break;
    case SB_THUMBPOSITION: requestLarge = 1; break;
    case SB_THUMBTRACK: pos = info.nTrackPos, PauseScan(); break;
    case SB_TOP: pos = info.nMin, requestLarge = 1; break;
    case SB_BOTTOM: pos = std::max(pos, last), requestLarge = 1; break;
    // The end of a scroll changes no position, so nothing is placed or drawn again.
    case SB_ENDSCROLL: ResumeScanLater(); return;
    default: return;
    }
    // A picture that cannot be composed shows the cell's miss mark; nothing escapes to the caller.
    try {
        // ScrollTo answers 0 when there is no page to show, for example without a list or with no
        // groups; then the bare background replaces the old picture.
        if (ScrollTo(pos, static_cast<int>(code))) {
            if (ready) {
                DrawAll(nullptr);
                Present();
            }
        } else if (ready && FrameBuffer()) {
            ComposeBackground(FrameBuffer());
            Present();
        }
    } catch (const EMyError&) {
        // What was composed before the error is still shown.
        if (ready)
            Present();
    }
    requestLarge = 0;
}

void CBrowseViewBase::OnHScroll(UINT code)
{
    SCROLLINFO info;
    info.fMask = SIF_ALL;
    if (!GetSafeHwnd() || !::GetScrollInfo(GetSafeHwnd(), SB_HORZ, &info))
        info = SCROLLINFO{};
    const int last = std::max(info.nMax - static_cast<int>(info.nPage) + 1, info.nMin);
    int pos = info.nPos;
    switch (code) {
    case SB_LINELEFT: --pos; break;
    case SB_LINERIGHT: ++pos; break;
    case SB_PAGELEFT: pos -= static_cast<int>(info.nPage); break;
    case SB_PAGERIGHT: pos += static_cast<int>(info.nPage); break;
    case SB_THUMBTRACK: pos = info.nTrackPos; break;
    case SB_LEFT: pos = info.nMin; break;
    case SB_RIGHT: pos = last; break;
    case SB_THUMBPOSITION: break;
    default: return;
    }
    // last was raised to nMin above, so the limits are in the order std::clamp requires.
    pos = std::clamp(pos, info.nMin, last);
    if (GetSafeHwnd())
        SetScrollPos(SB_HORZ, pos, 1);
    ScrollHeader(pos);
}

int CBrowseViewBase::ApplyScrollCode(int, int position, int*)
{
    // vPos is -1 after a reset, so the first scroll sets the bar even for position 0.
    if (position != vPos) {
        SetVertical(position);
        vPos = position;
    }
    return position;
}

// Places the page for a position and answers 0 when that can't be done. It draws nothing, so
// EnsureVisible can use it to measure a page before choosing the final position.
int CBrowseViewBase::ScrollTo(int position, int code)
{
    CMediaItemList* list = List();
    if (!list)
        return 0;
    CBrowseGeometry geometry = Geometry();
    gap = geometry.Gap();
    SVisibleRange range;
    if (!geometry.VisibleRange(position, &range))
        return 0;
    position = ApplyScrollCode(code, position, &range.offset);
    // ApplyScrollCode may answer another position than the one asked for, so the range is taken
    // again from its result.
    if (!geometry.VisibleRange(position, &range))
        return 0;
    // The cells must exist before they are placed, since a cell's index in the window is its
    // position minus WindowFirst().
    if (!SyncCells(range.first, range.first + range.count))
        return 0;
    firstVisible = range.first - WindowFirst();
    visibleCount = 0;
    std::vector<SPlacedCell> placed;
    std::vector<SPlacedBand> bands;
    // Placement stops at windowEnd, as there are no cell objects beyond it.
    geometry.PlacePage(range, windowEnd, &placed, &bands);
    for (const SPlacedCell& p : placed) {
        const int index = p.position - WindowFirst();
        if (index < 0 || index >= static_cast<int>(cells.size()))
            break;
        cells[static_cast<std::size_t>(index)]->SetRect(p.rect.left, p.rect.top, p.rect.right, p.rect.bottom);
        ++visibleCount;
    }
    if (plainGrid == 1) {
        StoreFocusState();
    } else {
        CGroupArray* groups = list->GetGroups();
        const int groupCount = groups ? groups->usedCount : 0;
        // Bands are made again only when their number changed. A change of groups that keeps the
        // number needs headers emptied first, as Relayout and ResetCells do.
        if (static_cast<int>(headers.size()) != groupCount) {
            headers.clear();
            for (int g = 0; g < groupCount; ++g) {
                auto header = std::make_unique<CGroupHeader>(groups->At(g));
                const int top = geometry.GroupTop(g);
                const CCaptionEntry* entry = groups->At(g);
                header->SetDocRect(RECT{0, top, clientWidth, top + geometry.GroupHeight(entry ? entry->count : 0)});
                headers.push_back(std::move(header));
            }
        }
        // All bands are marked as off the page before those of this page are marked as placed;
        // DrawAll draws just the placed ones.
        for (auto& header : headers)
            header->SetPlaced(0);
        for (const SPlacedBand& band : bands)
            if (band.group >= 0 && band.group < static_cast<int>(headers.size())) {
                headers[static_cast<std::size_t>(band.group)]->SetRect(
                    RECT{0, band.rect.top, headerWidth, band.rect.bottom});
                headers[static_cast<std::size_t>(band.group)]->SetPlaced(1);
            }
        // The key is set only when the page starts inside a band, which tells AnchorTop what
        // topOffset is measured from. Both must be set before StoreFocusState saves them.
        topGroupKey = -1;
        if (range.header && range.group < static_cast<int>(headers.size()))
            topGroupKey = headers[static_cast<std::size_t>(range.group)]->GetKey();
        topOffset = range.offset;
        StoreFocusState();
    }
    PlaceMovieButton();
    // A plain redraw leaves the tree where it is; real scrolling lets it follow the first visible
    // media.
    if (code != static_cast<int>(SB_THUMBPOSITION) && visibleCount > 0)
        list->LocateInTree(list->GetAt(WindowFirst() + firstVisible), vPos == 0 ? 1 : 0);
    CMediaLibrary* library = list->GetLibrary();
    // Selection belongs to the library, so the placed cells take it over again on every pass. A
    // cell without an item counts as not selected.
    for (int i = 0; i < visibleCount; ++i)
        if (CThumbCell* cell = PlacedCell(i))
            cell->SetSelected(library && cell->Item() && library->IsSelected(cell->Item()->mediaId) ? 1 : 0);
    return 1;
}

// ---- the cell window

std::unique_ptr<CThumbCell> CBrowseViewBase::CreateCell(int position)
{
    CMediaItemList* list = List();
    CMediaLibrary* library = list ? list->GetLibrary() : nullptr;
    std::unique_ptr<CMediaItem> item;
    if (library) {
        try {
            // A failure leaves the cell without an item, so code that reads Item() must test it
            // for null.
            item = library->CreateMediaItem(list->GetAt(position));
        } catch (const EMyError&) {
            // The cell keeps its place and shows the placeholder.
            item.reset();
        }
    }
    ++cellsMade;
    return std::make_unique<CThumbCell>(std::move(item), list ? list->GetLayout() : nullptr, backgroundColour, library);
}

void CBrowseViewBase::DeleteCells()
{
    cells.clear();
    windowEnd = windowCount = firstVisible = visibleCount = 0;
}

// Appends to cells and then declares the window to be first to end, so cells must be empty on
// entry, as SyncCells makes sure.
int CBrowseViewBase::FillCells(int first, int end)
{
    CMediaItemList* list = List();
    if (!list || first < 0 || end < first || end > list->GetCount())
        return 0;
    for (int pos = first; pos < end; ++pos)
        cells.push_back(CreateCell(pos));
    windowEnd = end;
    windowCount = end - first;
    return 1;
}

// Moves the window of cells to the range and keeps the cells both have in common, so their
// pictures needn't be fetched again. end is exclusive. A range outside the list answers 0 and
// changes nothing.
int CBrowseViewBase::SyncCells(int first, int end)
{
    CMediaItemList* list = List();
    if (!list || first < 0 || end < first || end > list->GetCount())
        return 0;
    const int wFirst = WindowFirst();
    const int wEnd = windowEnd;
    // A range inside the window needs no work; the window may stay larger than the page.
    if (first >= wFirst && end <= wEnd && windowCount > 0)
        return 1;
    // No overlap, nothing to keep: the window is made from scratch.
    if (windowCount == 0 || end <= wFirst || first >= wEnd) {
        DeleteCells();
        return FillCells(first, end);
    }
    // Moving up, for example from 20..60 to 10..50: ten cells leave at the back, then 19 down to
    // 10 go in at the front, backwards so that the order stays ascending.
    if (first < wFirst) {
        if (end > wEnd) {
            for (int pos = wEnd; pos < end; ++pos)
                cells.push_back(CreateCell(pos));
        } else {
            for (int pos = wEnd; pos > end; --pos)
                cells.pop_back();
        }
        for (int pos = wFirst - 1; pos >= first; --pos)
            cells.push_front(CreateCell(pos));
        // Cells put in front shift every index, so the old visible span no longer means anything;
        // ScrollTo sets it again.
        firstVisible = visibleCount = 0;
    } else {
        // Moving down, for example from 20..60 to 30..70: ten cells leave at the front and ten
        // join at the back. end lies beyond wEnd here, or the range would have been inside the
        // window.
        for (int pos = wFirst; pos < first; ++pos)
            cells.pop_front();
        for (int pos = wEnd; pos < end; ++pos)
            cells.push_back(CreateCell(pos));
    }
    windowEnd = end;
    windowCount = end - first;
    return 1;
}

// i counts from the first visible cell, not from the window's start. Null for an index off the
// page, so loops over visibleCount test the result.
CThumbCell* CBrowseViewBase::PlacedCell(int i) const
{
    const int index = firstVisible + i;
    if (i < 0 || i >= visibleCount || index < 0 || index >= static_cast<int>(cells.size()))
        return nullptr;
    return cells[static_cast<std::size_t>(index)].get();
}

int CBrowseViewBase::PlacedBandCount() const
{
    return static_cast<int>(std::count_if(headers.begin(), headers.end(), [](const auto& h) { return h->IsPlaced(); }));
}

void CBrowseViewBase::PlaceMovieButton()
{
    CMediaItemList* list = List();
    // Ids below -1 mark a list of scenes; -1 itself stands for no media, as in GetFirstSelected.
    // The first entry decides for the whole list.
    const bool sceneList = list && list->GetCount() > 0 && list->GetAt(0) < -1;
    const CGroupHeader* band = plainGrid != 1 && !headers.empty() ? headers.front().get() : nullptr;
    bool shown = false;
    if (sceneList && band && band->IsPlaced() && GetSafeHwnd()) {
        if (!movieButton) {
            movieButton = std::make_unique<CGraphButton>(static_cast<int>(kCmdBackToVideo));
            movieButton->LoadImages(AppResources().GetUIFolder().c_str(), "BtnMovie");
        }
        const RECT r = band->GetRect();
        const int w = movieButton->width, h = movieButton->height;
        // 40 pixels in from the band's right end and centred in its height: in a band from 0 to
        // 37, a button 21 high starts at y = 8.
        const int x = r.right - w - 40, y = r.top + (r.bottom - r.top - h) / 2;
        // The button must lie wholly inside the client and leave a cell's width free at the left;
        // a band partly scrolled off the top therefore hides it.
        shown = w > 0 && h > 0 && x >= cellWidth && x + w <= clientWidth && y >= 0 && y + h <= clientHeight;
        if (shown) {
            if (movieButton->GetSafeHwnd())
                movieButton->MoveWindow(x, y, w, h);
            else
                movieButton->CreateAt(this, x, y);
            movieButton->ShowWindow(SW_SHOW);
        }
    }
    // The button is destroyed, not hidden, and made again when its band has room for it.
    if (!shown && movieButton) {
        if (movieButton->GetSafeHwnd())
            movieButton->DestroyWindow();
        movieButton.reset();
    }
}

int CBrowseViewBase::ResetCells()
{
    StopPreview();
    DeleteCells();
    headers.clear();
    if (movieButton && movieButton->GetSafeHwnd())
        movieButton->DestroyWindow();
    movieButton.reset();
    bandPicture.reset();
    bandBackground.reset();
    return ResetView();
}

// Returns the view to its state before any scroll and drops the cells. The window calls are
// guarded because the constructor comes here too. The list and its saved anchor stay as they are.
int CBrowseViewBase::ResetView()
{
    if (GetSafeHwnd())
        CScrollBaseView::ResetView();
    DeleteCells();
    headerWidth = clientWidth;
    vPos = anchor = markPosition = markGroup = -1;
    gap = 5;
    headerHeight = kHeaderHeight;
    tracking = 0;
    clickPoint = POINT{0, 0};
    clickScroll = 1;
    if (resumeTimer && GetSafeHwnd())
        KillTimer(kResumeTimer);
    resumeTimer = 0;
    dragArmed = 0;
    return 1;
}

// ---- selection

int CBrowseViewBase::SelectAndShow(std::int32_t id, int notify)
{
    CMediaItemList* list = List();
    const int pos = list ? list->IndexOf(id) : -1;
    if (pos < 0)
        return 0;
    list->ClearSelection();
    list->SetItemSelected(id, 1);
    // Redraw reads its position from the scroll bar, so the bar is set first. The limit keeps a
    // media near the end from leaving an empty part below the last row.
    SetVertical(std::min(PositionTop(pos), LastStart()));
    Redraw();
    anchor = pos;
    if (notify)
        NotifySelection(1);
    return 1;
}

std::int32_t CBrowseViewBase::GetFirstSelected()
{
    CMediaItemList* list = List();
    return list ? list->GetFirstSelected(0) : -1;
}

std::unique_ptr<MediaIdList> CBrowseViewBase::GetSelectedIds()
{
    CMediaItemList* list = List();
    if (!list)
        return nullptr;
    return std::make_unique<MediaIdList>(list->GetSelectedIds());
}

void CBrowseViewBase::RefreshCellOfId(std::int32_t id)
{
    if (static_cast<int>(cells.size()) < firstVisible + visibleCount)
        return;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        CThumbCell* cell = cells[i].get();
        if (cell->Item() && cell->Item()->mediaId == id) {
            // The media's record changed (a new path, size or thumbnail): the cell takes it again.
            auto made = CreateCell(WindowFirst() + static_cast<int>(i));
            // The new cell takes over place and selection, so the page needn't be laid out again
            // before it is drawn.
            made->SetRect(cell->GetRect().left, cell->GetRect().top, cell->GetRect().right, cell->GetRect().bottom);
            made->SetSelected(cell->IsSelected());
            cells[i] = std::move(made);
            Redraw();
            return;
        }
    }
}

void CBrowseViewBase::EnsureVisible(std::int32_t id, int notify)
{
    CMediaItemList* list = List();
    if (id == -1 || !list)
        return;
    const int pos = list->IndexOf(id);
    // A media that isn't in the list leaves position and anchor alone; the page is just drawn
    // again.
    if (pos < 0) {
        Redraw();
        return;
    }
    int header = 0;
    // For the first row of a group this is the top of its band, so that the band shows too if
    // there is room.
    const int y = std::min(PositionTop(pos, &header), LastStart());
    SetVertical(y);
    ScrollTo(std::max(y, 0), SB_THUMBPOSITION);
    // The page was placed just above so that this can be measured. If band and cell don't fit
    // together, the band gives way: with a band of 37, a cell of 200 and a page of 220, the view
    // moves 37 pixels further down.
    if (!IsCellFullyVisible(pos) && header)
        SetVertical(y + headerHeight);
    anchor = pos;
    Redraw();
    NotifySelection(notify);
}

int CBrowseViewBase::NotifySelection(int)
{
    if (IBrowserHost* host = BrowserHost())
        host->ShowSelectionInPanes();
    return 1;
}

void CBrowseViewBase::FocusFirstSelected()
{
    CMediaItemList* list = List();
    anchor = list ? list->GetFirstSelectedPos() : -1;
}

int CBrowseViewBase::HasChangedCells()
{
    if (cells.empty() || firstVisible < 0 || visibleCount < 0 ||
        static_cast<int>(cells.size()) < firstVisible + visibleCount)
        return 0;
    // Every visible cell is checked even after a change was found, because UpdateMissingMark also
    // updates the mark; one redraw then covers them all.
    int changed = 0;
    for (int i = 0; i < visibleCount; ++i) {
        CThumbCell* cell = PlacedCell(i);
        if (cell && cell->Item() && UpdateMissingMark(cell->Item()->mediaId, cell->Item()->fileInfo.path.c_str()))
            changed = 1;
    }
    // The marks are drawn over the pictures: a changed one shows at once.
    if (changed)
        Redraw();
    return changed;
}

void CBrowseViewBase::SelectFirst()
{
    CMediaItemList* list = List();
    if (!list || list->GetCount() == 0)
        return;
    list->SelectRange(0, 0);
    anchor = 0;
}

// Answers a position in the list, not an index in the window; -1 for gaps, bands and empty space.
int CBrowseViewBase::HitTest(int x, int y)
{
    for (int i = 0; i < visibleCount; ++i)
        if (CThumbCell* cell = PlacedCell(i); cell && cell->HitTest(x, y))
            return PlacedPosition(i);
    return -1;
}

// ---- drawing

void CBrowseViewBase::ComposeBackground(CImageBase* target)
{
    CSurfaceImage* background = BackgroundBuffer();
    if (!target || !background || target->kind != eImageSurface)
        return;
    auto* surface = static_cast<CSurfaceImage*>(target);
    const int hb = background->height;
    const int w = std::min(background->width, target->width);
    // The tile row at the top of the page: a background 600 high at position 1450 gives a = 250,
    // so rows 250 to 599 fill the first 350 pixels and rows 0 to 249 follow below.
    const int a = hb > 0 ? std::max(vPos, 0) % hb : 0;
    if (a == 0) {
        surface->Blit(background, nullptr, nullptr);
        return;
    }
    // The background moves with the document: a vertical tile starting at row a.
    const RECT lowerDst{0, 0, w, std::min(hb - a, target->height)};
    const RECT lowerFrom{0, a, w, a + lowerDst.bottom};
    if (lowerDst.bottom > 0)
        surface->Blit(background, &lowerDst, &lowerFrom);
    if (hb - a < target->height) {
        const int rows = std::min(a, target->height - (hb - a));
        const RECT upperDst{0, hb - a, w, hb - a + rows};
        const RECT upperFrom{0, 0, w, rows};
        surface->Blit(background, &upperDst, &upperFrom);
    }
}

// Errors are caught for each cell, so that one bad picture doesn't keep the rest of the page from
// being drawn.
void CBrowseViewBase::DrawCellSafely(CThumbCell* cell, CImageBase* target)
{
    try {
        cell->Draw(Display(), target, 0, requestLarge);
    } catch (const EMyError&) {
        // The picture could not be made: the cell shows the miss mark in its place.
        try {
            cell->ShowMissing(Display());
            cell->DrawContent(target, cell->GetRect(), 0, cell->Picture());
            cell->DrawFrame(target);
        } catch (const EMyError&) {
            // Not even the mark: the cell stays empty this time.
        }
    }
}

int CBrowseViewBase::DrawAll(CImageBase* target)
{
    // Surfaces in video memory can be lost, for example on a change of display mode. They are made
    // again before target is read from FrameBuffer(), which this may replace.
    if ((FrameBuffer() && FrameBuffer()->IsLost()) || (BackgroundBuffer() && BackgroundBuffer()->IsLost()) ||
        !FrameBuffer())
        RecreateBackBuffers();
    if (!target)
        target = FrameBuffer();
    if (!target)
        return 0;
    ComposeBackground(target);
    if (plainGrid == 0)
        for (auto& header : headers)
            if (header->IsPlaced())
                header->Draw(Display(), target, backgroundDirty == 0, 0);
    CMediaItemList* list = List();
    CThumbLayout* layout = list ? list->GetLayout() : nullptr;
    if (layout && (layout->listViewMode & kViewHalfMargins)) {
        // The layout keeps its colours as COLORREF, while FillImageRect takes red and blue the
        // other way round.
        const std::uint32_t colours[2] = {SwapRedBlue(layout->lineColour1), SwapRedBlue(layout->lineColour2)};
        for (int i = 0; i < visibleCount; ++i) {
            CThumbCell* cell = PlacedCell(i);
            if (!cell)
                continue;
            const RECT r = cell->GetRect();
            for (int k = 0; k < 2; ++k) {
                // Lines run half a gap past the cell and so meet in the middle between two
                // columns. Each line is two pixels, one in each colour. The cells are drawn
                // afterwards, over the lines.
                const int lineEnd = r.left + cellWidth + gap / 2;
                FillImageRect(target, 0, r.bottom + k, lineEnd, 1, colours[k]);
                FillImageRect(target, 0, r.top + k, lineEnd, 1, colours[k]);
                FillImageRect(target, r.right + gap / 2 + k, r.top, 1, cellHeight, colours[k]);
            }
        }
    }
    for (int i = 0; i < visibleCount; ++i)
        if (CThumbCell* cell = PlacedCell(i))
            DrawCellSafely(cell, target);
    return visibleCount;
}

void CBrowseViewBase::Present()
{
    if (!GetSafeHwnd() || !Display() || !FrameBuffer())
        return;
    RECT client{};
    GetClientRect(&client);
    try {
        Display()->BlitImage(FrameBuffer(), 0, 0, &client, client.right, client.bottom);
    } catch (const EMyError&) {
        // The copy to the screen failed, so a later paint message gets to try again.
        Invalidate(FALSE);
    }
}

CImageBase* CBrowseViewBase::RenderSnapshot()
{
    if (!Display() || !BackgroundBuffer())
        return nullptr;
    CImageBase* picture =
        Display()->CreateSurfaceImage(BackgroundBuffer()->width, BackgroundBuffer()->height, 0, 0, 0);
    if (picture)
        DrawAll(picture);
    return picture;
}

void CBrowseViewBase::OnThumbnailReady(std::int32_t id)
{
    // This value isn't a media id but the view's own posted request to draw. The flag is cleared
    // first, so that pictures arriving from now on can post the next request.
    if (id == kDrawTakenPictures) {
        redrawPosted = 0;
        DrawTakenPictures();
        return;
    }
    std::unique_ptr<CImageBase> picture = CThumbnailLoader::Lookup(id);
    if (!picture)
        return;
    // Only visible cells are offered the picture; one that comes after its cell scrolled away is
    // dropped here.
    for (int i = 0; i < visibleCount; ++i) {
        CThumbCell* cell = PlacedCell(i);
        if (cell && cell->CCellItem::TakeThumbnail(Display(), FrameBuffer(), id, picture.get())) {
            // A page's pictures arrive one message each: they are drawn together once the messages
            // waiting now are handled, instead of the whole page again for every picture.
            if (redrawPosted)
                return;
            // If the queue takes no message the page is drawn at once, or the new picture would
            // stay unseen.
            if (PostMessage(UM_THUMBNAIL_READY, static_cast<WPARAM>(kDrawTakenPictures), 0))
                redrawPosted = 1;
            else
                DrawTakenPictures();
            return;
        }
    }
}

void CBrowseViewBase::DrawTakenPictures()
{
    if (!ready || !FrameBuffer())
        return;
    try {
        DrawAll(nullptr);
    } catch (const EMyError&) {
        // The cells drew what they could.
    }
    Present();
}

// ---- window messages

int CBrowseViewBase::OnCreate()
{
    if (CScrollBaseView::OnCreate() == -1)
        return -1;
    dropTarget = MakeDropTarget();
    LoadFocusState();
    RECT client{};
    GetClientRect(&client);
    clientWidth = client.right;
    clientHeight = client.bottom;
    RecreateBackBuffers();
    headerWidth = clientWidth;
    return 0;
}

void CBrowseViewBase::OnSize(UINT type, int cx, int cy)
{
    CScrollBaseView::OnSize(type, cx, cy);
    headerWidth = clientWidth;
    // Before the view is ready only the sizes are kept. The ranges come first, because scrolling
    // to the selection depends on the new page size.
    if (ready) {
        UpdateScrollRanges();
        ScrollToSelection(1, 0);
    }
}

void CBrowseViewBase::OnDestroy()
{
    // The window still exists while it handles its destruction, so timers and drop target are let
    // go here and not in the destructor.
    StopPreview();
    if (resumeTimer)
        KillTimer(kResumeTimer);
    resumeTimer = 0;
    KillTimer(kBandScrollTimer);
    dropTarget.reset();
}

BOOL CBrowseViewBase::OnMouseWheel(UINT flags, short delta, POINT point)
{
    // While the left button is held the wheel doesn't scroll, so the page stays put under a
    // running drag. The resume timer is started either way.
    const BOOL result = (flags & MK_LBUTTON) ? FALSE : CScrollBaseView::OnMouseWheel(flags, delta, point);
    ResumeScanLater();
    return result;
}

void CBrowseViewBase::OnTimer(UINT_PTR id)
{
    if (id == kResumeTimer) {
        if (IBrowserHost* host = BrowserHost())
            host->SetScanPaused(0);
        return;
    }
    if (id == kPreviewTimer) {
        // The preview timer is meant to fire once; it is stopped before Play, which may fail and
        // end the preview.
        KillTimer(kPreviewTimer);
        if (previewPlayer && !previewPlayer->Play())
            StopPreview();
        return;
    }
    if (id == kDragScrollTimer) {
        // A drag that has ended, or a pointer away from the scrolling zones, gives 0 and stops the
        // timer's work.
        const int direction = g_mediaDragActive ? dragScroll.Tick(*this) : 0;
        if (!direction) {
            StopDragScroll();
            return;
        }
        // Sent, not posted: the page has already moved when the drop mark is drawn for the
        // pointer's new surroundings.
        SendMessage(WM_VSCROLL, direction < 0 ? SB_LINEUP : SB_LINEDOWN, 0);
        // The mark follows the groups that came under the resting pointer.
        POINT cursor{};
        ::GetCursorPos(&cursor);
        ScreenToClient(&cursor);
        DrawDropMark(cursor);
        return;
    }
    // A selection band being pulled has tracking set and no anchor. Repeating the mouse move lets
    // the band go on growing while the pointer rests.
    if (id == kBandScrollTimer && tracking && anchor == -1) {
        POINT cursor{};
        ::GetCursorPos(&cursor);
        ScreenToClient(&cursor);
        OnMouseMove(MK_LBUTTON, cursor);
    }
}

void CBrowseViewBase::DragScrollAt(POINT point)
{
    if (g_mediaDragActive)
        dragScroll.At(*this, point);
    else
        dragScroll.Stop(*this);
}

void CBrowseViewBase::StopDragScroll()
{
    dragScroll.Stop(*this);
}

LRESULT CBrowseViewBase::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_VSCROLL: OnVScroll(LOWORD(wParam)); return 0;
    case WM_HSCROLL: OnHScroll(LOWORD(wParam)); return 0;
    // The cast back to 32 bits restores negative ids, which travel widened in the message
    // parameter.
    case UM_THUMBNAIL_READY: OnThumbnailReady(static_cast<std::int32_t>(wParam)); return 0;
    case UM_PLAYER_POSITION:
        // Reports of a preview already stopped may still be queued.
        if (previewPlayer)
            if (std::unique_ptr<CRasterImage> frame = previewPlayer->CopyFrame())
                DrawFocusCell(frame.get());
        return 0;
    case UM_PLAYER_FINISHED:
        // A report that arrives after the preview ended is ignored. Otherwise the player goes
        // first, and the redraw puts the cell's own picture back.
        if (previewPlayer) {
            StopPreview();
            Redraw();
        }
        return 0;
    default: return CScrollBaseView::WindowProc(message, wParam, lParam);
    }
}

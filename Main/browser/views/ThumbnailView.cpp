/*
 * Brings the selection into view, snaps scrolling to rows and selects cells with a rubber band.
 * The scrolling methods place cells first and then test those placed cells for visibility, so
 * their steps cannot be swapped. The band works in list coordinates, which are client coordinates
 * plus the scroll position. It lays out the rows it covers on its own, so it also reaches cells
 * that are not placed on screen.
 */
#include "Main/browser/views/ThumbnailView.h"

#include "Main/browser/cells/ThumbCell.h"
#include "Main/browser/items/MediaItemList.h"
#include "Main/browser/layouts/ThumbLayout.h"
#include "Platform/base/WinMessages.h"
#include "Platform/ui/controls/ScrollBars.h"

#include <algorithm>

int CThumbnailView::IsCellFullyVisible(int position) { return IsCellShownBelow(position, 0); }

bool CThumbnailView::AnchorOutOfSight()
{
    CMediaItemList* list = List();
    // The shared anchor is changed even when the answer is false, and becomes -1 when there is no
    // list.
    anchor = list ? list->GetFirstSelectedPos() : -1;
    return anchor >= 0 && !IsCellFullyVisible(anchor);
}

int CThumbnailView::IsCellShownBelow(int position, int top)
{
    // No position means there is nothing to bring into view, so it counts as visible.
    if (position < 0)
        return 1;
    for (int i = 0; i < PlacedCount(); ++i)
        if (PlacedPosition(i) == position) {
            const CThumbCell* cell = PlacedCell(i);
            // In a client 600 high with top 0, a cell from 550 to 650 fails because its bottom is
            // cut off.
            return cell && cell->GetRect().top >= top && cell->GetRect().bottom <= clientHeight ? 1 : 0;
        }
    return 0;
}

void CThumbnailView::ScrollToSelection(int redraw, int mode)
{
    int y = std::min(AnchorTop(mode == 2), LastStart());
    SetVertical(y);
    // Places the cells for the new position, which the visibility test below depends on.
    ScrollTo(std::max(y, 0), SB_THUMBPOSITION);
    if (mode != 0 && AnchorOutOfSight()) {
        int header = 0;
        // Mode 1 asks for the cell's position alone; other modes also pass a place for the header
        // value.
        y = std::min(PositionTop(anchor, mode == 1 ? nullptr : &header), LastStart());
        SetVertical(y);
    }
    if (redraw) {
        Redraw();
        if (mode != 0)
            NotifySelection(0);
    } else {
        // Without a redraw the cells are still placed for the final position, which may have
        // changed above.
        ScrollTo(std::max(y, 0), SB_THUMBPOSITION);
    }
}

void CThumbnailView::ScrollToTop(int paint)
{
    const int wasReady = ready;
    if (!paint)
        ready = 0;
    OnVScroll(SB_TOP);
    // The earlier value is restored, not 1, because the view may already have been not ready.
    ready = wasReady;
}

int CThumbnailView::ApplyScrollCode(int code, int position, int* offset)
{
    int snapped = *offset;
    // Snapping may change both the position and the offset, so the base class gets both adjusted
    // values.
    position = SnapToRow(code, position, *offset, cellHeight, 0, LastStart(), &snapped);
    *offset = snapped;
    return CBrowseViewBase::ApplyScrollCode(code, position, offset);
}

void CThumbnailView::TrackSelectionRect(POINT point)
{
    CMediaItemList* list = List();
    CThumbLayout* layout = list ? list->GetLayout() : nullptr;
    const int top = std::max(vPos, 0);
    // The click point is already in list coordinates. At scroll position 300 a pointer at y 50
    // becomes 350.
    const POINT release{point.x, point.y + top};
    if (!list || !layout || (release.x == clickPoint.x && release.y == clickPoint.y))
        return;
    // The corners are sorted, so the band may be drawn in any direction.
    RECT band{std::min(release.x, clickPoint.x), std::min(release.y, clickPoint.y),
              std::max(release.x, clickPoint.x), std::max(release.y, clickPoint.y)};
    band.right = std::min<LONG>(band.right, clientWidth);
    band.top = std::max<LONG>(band.top, 0);
    CBrowseGeometry geometry = Geometry();
    SVisibleRange range;
    if (!geometry.VisibleRange(band.top, &range))
        return;
    // The rows the band covers, laid out as a page as tall as the band, without cell objects.
    geometry.SetPageHeight(band.bottom - band.top + 1);
    std::vector<SPlacedCell> placed;
    std::vector<SPlacedBand> bands;
    geometry.PlacePage(range, list->GetCount(), &placed, &bands);
    const bool details = (layout->listViewMode & kViewDetails) != 0;
    for (const SPlacedCell& cell : placed) {
        RECT thumb{};
        const LONG l = cell.rect.left;
        // Placed cells count from the top of this page, so the band's top brings them back to list
        // coordinates.
        const LONG t = cell.rect.top + band.top;
        // In the details view the first text line stands in for the thumbnail, so a band beside
        // that column selects nothing.
        if (details && layout->GetLineCount() > 0) {
            const CThumbFieldLayout* line = layout->GetLine(0);
            thumb = RECT{l + line->posX, t + line->posY, l + line->posX + line->width, t + line->posY + line->height};
        } else {
            thumb = RECT{l + layout->thumbPosX, t + layout->thumbPosY, l + layout->thumbPosX + layout->thumbWidth,
                         t + layout->thumbPosY + layout->thumbHeight};
        }
        // The tests are strict: a band that only meets a thumbnail's edge does not select it.
        if (thumb.left < band.right && band.left < thumb.right && thumb.top < band.bottom && band.top < thumb.bottom) {
            list->SelectRange(cell.position, cell.position);
            // The anchor ends on the last cell hit.
            anchor = cell.position;
        }
    }
}

RECT CThumbnailView::GetDragImageRect(const POINT* centre)
{
    const int w = IsLargeCells() ? cellWidth : 3 * (cellWidth + gap);
    const int h = IsLargeCells() ? cellHeight : 3 * cellHeight;
    if (!centre)
        return RECT{0, 0, w, h};
    // The right edge is the left plus w, so an odd size loses no pixel: w 101 around 200 runs from
    // 150 to 251.
    return RECT{centre->x - w / 2, centre->y - h / 2, centre->x - w / 2 + w, centre->y - h / 2 + h};
}

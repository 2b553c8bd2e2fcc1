// How a browse view answers the mouse and the keys: selection by click, Shift and Ctrl, the rubber
// band on empty space, key moves, dragging the selection out and dropping files and its own media
// in. The selection changes only through the item list; `anchor` is the current item.

#include "Main/browser/host/BrowserHost.h"
#include "Main/browser/cells/GroupHeader.h"
#include "Main/browser/cells/ThumbCell.h"
#include "Main/browser/commands/SelectionMenu.h"
#include "Main/browser/items/MediaItemList.h"
#include "Main/browser/layouts/ThumbLayout.h"
#include "Main/browser/views/BrowseDropTarget.h"
#include "Main/core/display/DDrawDisplay.h"
#include "Main/core/display/SurfaceImage.h"
#include "Main/core/display/TextDrawing.h"
#include "Main/core/imageops/ImageOps.h"
#include "Main/core/resources/AppResources.h"
#include "Main/core/util/MyError.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/ui/controls/DragSource.h"
#include "Main/ui/dialogs/DeleteConfirmDlg.h"
#include "Platform/ui/dialogs/MessageBox.h"
#include "Platform/base/WinMessages.h"
#include "Platform/ui/controls/ScrollBars.h"
#include "Platform/ui/windows/DragDrop.h"
#include "Platform/ui/windows/Input.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// COLORREF keeps red in the low byte, then green, then blue, so this value is full red plus full
// green: yellow.
constexpr COLORREF kBandFrameColour = 0x00FFFF;
constexpr std::uint32_t kBandTint = 0x7B7B7B;
constexpr int kBandTintWeight = 65;
constexpr int kDropMarkWidth = 4;
// String ids for the questions DeleteSelection asks. A "%d" in either media text is replaced there
// by the number of items; the scenes text is shown as loaded.
constexpr unsigned kRemoveMediaText = 12069;
constexpr unsigned kRemoveOneMediaText = 12951;
constexpr unsigned kRemoveScenesText = 15051;

// Orders two opposite corners so that left <= right and top <= bottom whichever way the mouse was
// dragged: (80,20) and (30,60) give {30,20,80,60}.
RECT Normalised(POINT a, POINT b)
{
    return RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

} // namespace

// The caller owns the returned target. When registration fails the new object is destroyed on the
// way out and the caller gets null, so it has to test the result.
std::unique_ptr<CBrowseDropTarget> CBrowseViewBase::MakeDropTarget()
{
    auto target = std::make_unique<CBrowseDropTarget>(this);
    if (!target->Register(this))
        return nullptr;
    return target;
}

// ---- the left button

void CBrowseViewBase::OnLButtonDown(UINT flags, POINT point)
{
    StopPreview();
    CMediaItemList* list = List();
    // The keys go to the view that was clicked.
    if (GetFocus() != this)
        SetFocus();
    // Every press starts with no drag possible; only the plain click on an item, at the end of
    // this method, arms one.
    dragArmed = 0;
    // With the mouse captured, moves and the release still arrive here when the pointer leaves the
    // window, which the band needs for scrolling past an edge.
    SetCapture();
    const int p = HitTest(point.x, point.y);
    tracking = 1;
    clickPending = 0;
    if (p < 0) {
        // On empty space the point is kept in document coordinates, scroll offset included, so the
        // band's start stays on the same spot of the page while MoveBand scrolls. On a cell,
        // further down, it is kept in client coordinates for the drag threshold.
        clickPoint = POINT{point.x, point.y + std::max(vPos, 0)};
    } else {
        CThumbCell* cell = PlacedCell(p - WindowFirst() - firstVisible);
        const RECT r = cell ? cell->GetRect() : RECT{};
        if (cell && clickScroll && (r.top < 0 || r.bottom > clientHeight)) {
            // A cell half hidden at an edge first comes fully into view.
            const int old = std::max(vPos, 0);
            // Scrolls by just the hidden part. With old at 200 and the cell's top at -30, moved
            // becomes 170; the clamp keeps it within the scroll range.
            const int moved = std::clamp(old + (r.top < 0 ? r.top : r.bottom - clientHeight), 0, LastStart());
            // Cleared before the call below so that the repeated press can't scroll again. A cell
            // taller than the window would otherwise never count as fully visible and the calls
            // would not end.
            clickScroll = 0;
            if (moved != old) {
                SetVertical(moved);
                vPos = moved;
                Redraw();
                // Handles the press again at the place where the cell now lies. Scrolling from 200
                // to 170 moves the page down by 30, so a click at y 10 is replayed at y 40 and
                // hits the same item.
                OnLButtonDown(flags, POINT{point.x, point.y - (moved - old)});
                return;
            }
        }
        clickPoint = point;
    }
    clickScroll = 1;
    if (!list)
        return;
    const bool shift = (flags & MK_SHIFT) != 0;
    const bool control = (flags & MK_CONTROL) != 0;
    if (p < 0) {
        PauseScan();
        // Shift or Ctrl on empty space keeps the present selection, and MoveBand goes on showing
        // those items as marked beside the ones the band touches.
        if (!shift && !control) {
            list->ClearSelection();
            Redraw();
        }
        // The band draws over a copy of the page.
        bandPicture.reset();
        bandBackground.reset();
        if (Display() && FrameBuffer()) {
            try {
                // bandBackground holds the clean page and bandPicture is where each step of the
                // band is composed. If creating either throws, both are dropped: MoveBand then
                // draws no band, while the release still calls TrackSelectionRect.
                bandPicture.reset(Display()->CreateSurfaceImage(FrameBuffer()->width, FrameBuffer()->height, 0, 1, 0));
                bandBackground.reset(
                    Display()->CreateSurfaceImage(FrameBuffer()->width, FrameBuffer()->height, 0, 1, 0));
                if (bandBackground)
                    static_cast<CSurfaceImage*>(bandBackground.get())->Blit(FrameBuffer(), nullptr, nullptr);
            } catch (const EMyError&) {
                bandPicture.reset();
                bandBackground.reset();
            }
        }
        // An anchor of -1 while tracking is what tells OnMouseMove and OnLButtonUp that a rubber
        // band is being drawn rather than an item pressed.
        anchor = -1;
        NotifySelection(0);
        return;
    }
    HasChangedCells();
    if (shift) {
        PauseScan();
        if (anchor < 0) {
            list->SelectRange(p, p);
            anchor = p;
        } else {
            // The anchor stays where it is, so repeated Shift clicks pivot on it. With the anchor
            // at 5, a click on 2 selects 2 to 5, and a following click on 8 selects 5 to 8.
            list->ClearSelection();
            list->SelectRange(std::min(anchor, p), std::max(anchor, p));
        }
        Redraw();
        NotifySelection(0);
    } else if (control) {
        PauseScan();
        // Ctrl toggles the one item. Only adding an item moves the anchor; taking one out leaves
        // it where it was.
        if (list->IsSelectedAt(p)) {
            list->SetItemSelected(list->GetAt(p), 0);
        } else {
            list->SelectRange(p, p);
            anchor = p;
        }
        Redraw();
        NotifySelection(0);
    } else {
        dragAllowed = 1;
        // Pressing an item that is already selected leaves a multiple selection whole, so that all
        // of it can be dragged. If no drag follows, OnLButtonUp reduces the selection to this
        // item, which is what clickPending stands for.
        if (!list->IsSelectedAt(p)) {
            list->ClearSelection();
            list->SelectRange(p, p);
            Redraw();
            NotifySelection(0);
        }
        anchor = p;
        clickPending = 1;
        dragArmed = 1;
    }
}

// Sends a move with the button held to one of two places: the band when the press was on empty
// space, or the start of a drag when it was on an item and a plain click armed it.
void CBrowseViewBase::OnMouseMove(UINT flags, POINT point)
{
    if (!(flags & MK_LBUTTON) || !tracking)
        return;
    if (anchor == -1) {
        MoveBand(point);
        return;
    }
    CMediaItemList* list = List();
    const MediaId id = list ? list->GetAt(anchor) : -1;
    if (!dragArmed || id == -1)
        return;
    // Both distances must be under the threshold for the press to remain a click; going far enough
    // along either axis alone starts the drag.
    if (std::abs(point.x - clickPoint.x) < kDragThreshold && std::abs(point.y - clickPoint.y) < kDragThreshold) {
        clickPending = 1;
        return;
    }
    // Ids below -1 are scenes. The flag holds its value only while BeginDrag runs and is cleared
    // right after; the drag itself is started either way.
    dragAllowed = (plainGrid == 1 || id < -1) ? 0 : 1;
    BeginDrag(point.x, point.y);
    dragAllowed = 0;
}

void CBrowseViewBase::OnLButtonUp(UINT flags, POINT point)
{
    ReleaseCapture();
    if (!tracking)
        return;
    CMediaItemList* list = List();
    IBrowserHost* host = BrowserHost();
    if (anchor == -1) {
        // The selection has to be settled first, because the new anchor is read from it two lines
        // below.
        TrackSelectionRect(point);
        // The button may be released outside the window, where MoveBand has left this timer
        // running.
        KillTimer(kBandScrollTimer);
        anchor = list ? list->GetFirstSelectedPos() : -1;
        NotifySelection(0);
        tracking = 0;
        bandPicture.reset();
        bandBackground.reset();
        Redraw();
        if (host)
            host->SetScanPaused(0);
        return;
    }
    if (flags & (MK_SHIFT | MK_CONTROL)) {
        if (host)
            host->SetScanPaused(0);
    } else if (clickPending && list) {
        // A click on an item of a multiple selection keeps that item alone.
        list->DeselectAllExcept(anchor);
        Redraw();
        NotifySelection(0);
        PreparePreview();
        // The timer is started only when PreparePreview really made a player. StopPreview kills it
        // again, so a new press within the 300 ms cancels the wait.
        if (previewPlayer)
            SetTimer(kPreviewTimer, 300);
    }
    tracking = 0;
}

// ---- the in-cell preview

void CBrowseViewBase::SetPreviewAllowed(bool allowed)
{
    // Withdrawing the permission ends a running preview; granting it starts nothing until the next
    // click. OnLButtonDblClk reads the same flag to choose how an item is opened.
    previewAllowed = allowed;
    if (!allowed)
        StopPreview();
}

// Replaces any earlier preview with one for the anchor's item. It looks for the item among the
// placed cells, so an anchor outside the placed cells gets none, and neither do scenes, whose ids
// are negative.
void CBrowseViewBase::PreparePreview()
{
    StopPreview();
    IBrowserHost* host = BrowserHost();
    CThumbCell* cell = nullptr;
    for (int i = 0; i < PlacedCount() && !cell; ++i)
        if (PlacedPosition(i) == anchor)
            cell = PlacedCell(i);
    const CMediaItem* item = cell ? cell->Item() : nullptr;
    if (!previewAllowed || !host || !item || item->mediaId < 0)
        return;
    // Music always; in the details view nothing else; videos that have a picture size.
    const bool music = item->kind == eMediaMusic;
    const CThumbLayout* layout = List() ? List()->GetLayout() : nullptr;
    const bool details = layout && (layout->listViewMode & kViewDetails);
    const bool video = (item->kind == eMediaVideo || item->kind == eMediaVideoScene) && !details &&
                       item->fileInfo.width > 0 && item->fileInfo.height > 0;
    if (music || video)
        previewPlayer = host->MakeCellPreview(item->mediaId, GetSafeHwnd());
}

// Can be called at any time, since it returns at once when there is no player. The timer goes
// first so that it doesn't outlive the player it was set for.
void CBrowseViewBase::StopPreview()
{
    if (!previewPlayer)
        return;
    KillTimer(kPreviewTimer);
    previewPlayer->Stop();
    previewPlayer.reset();
}

// Draws the given picture in the anchor's cell of the frame buffer. Nothing is drawn once that
// item has been deselected or has no placed cell.
void CBrowseViewBase::DrawFocusCell(CImageBase* picture)
{
    CMediaItemList* list = List();
    if (!picture || !list || anchor < 0 || !list->IsSelectedAt(anchor) || !FrameBuffer())
        return;
    for (int i = 0; i < PlacedCount(); ++i)
        if (PlacedPosition(i) == anchor) {
            if (CThumbCell* cell = PlacedCell(i))
                cell->DrawWithPicture(Display(), FrameBuffer(), 1, 0, picture);
            return;
        }
}

void CBrowseViewBase::OnLButtonDblClk(UINT flags, POINT point)
{
    // A press still in progress is left alone. tracking stays 0 here, so the release that follows
    // a double click returns early in OnLButtonUp and doesn't start a preview.
    if (tracking)
        return;
    StopPreview();
    CMediaItemList* list = List();
    const int p = HitTest(point.x, point.y);
    if (!list || p < 0)
        return;
    (void)flags;
    list->ClearSelection();
    list->SelectRange(p, p);
    anchor = p;
    NotifySelection(0);
    Redraw();
    // From browsing a video starts playing in the edit mode's player; in the strip it only shows.
    list->OpenInEditor(previewAllowed ? 1 : 0);
}

// ---- the rubber band

void CBrowseViewBase::MoveBand(POINT point)
{
    RECT client{0, 0, clientWidth, clientHeight};
    const bool inside = point.x >= 0 && point.y >= 0 && point.x < clientWidth && point.y < clientHeight;
    if (inside)
        KillTimer(kBandScrollTimer);
    else
        SetTimer(kBandScrollTimer, 10);
    // Beyond the top or bottom edge the page follows, a cell height at a time.
    const int old = std::max(vPos, 0);
    // Each call moves at most one cell height and stops at the ends: with old at 50 and a cell
    // height of 120, moving up gives 0, not -70.
    int moved = old;
    if (point.y < 0)
        moved = std::max(old - cellHeight, 0);
    else if (point.y >= clientHeight)
        moved = std::min(old + cellHeight, LastStart());
    if (moved != old) {
        SetVertical(moved);
        ScrollTo(moved, SB_THUMBTRACK);
        // The page is redrawn at its new offset and then copied to the background, in this order,
        // because the frame buffer still holds the band from the last step until DrawAll paints
        // over it.
        DrawAll(nullptr);
        if (bandBackground && FrameBuffer())
            static_cast<CSurfaceImage*>(bandBackground.get())->Blit(FrameBuffer(), nullptr, nullptr);
        vPos = moved;
    }
    // Brings the start of the band back to client coordinates. A press at document y 100 with the
    // page scrolled by 240 gives -140, and the clipping below cuts the band off at the top edge.
    POINT corner{clickPoint.x, clickPoint.y - std::max(vPos, 0)};
    if (point.y + std::max(vPos, 0) < clickPoint.y)
        corner.y = std::max<LONG>(corner.y, 0);
    else
        corner.y = std::min<LONG>(corner.y, clientHeight);
    RECT band = Normalised(corner, point);
    band.left = std::max(band.left, client.left);
    band.right = std::min(band.right, client.right);
    band.top = std::max(band.top, client.top);
    band.bottom = std::min(band.bottom, client.bottom);
    CMediaItemList* list = List();
    if (!bandPicture || !bandBackground || !FrameBuffer() || !list)
        return;
    auto* picture = static_cast<CSurfaceImage*>(bandPicture.get());
    // Each step begins from the clean page, which erases the previous band and keeps its tint from
    // building up.
    picture->Blit(static_cast<CSurfaceImage*>(bandBackground.get()), nullptr, nullptr);
    for (int i = 0; i < visibleCount; ++i) {
        CThumbCell* cell = PlacedCell(i);
        if (!cell)
            continue;
        // Only the cells are marked here, not the list. A cell the band has left therefore falls
        // back to its state in the list, and the list itself is changed on release through
        // TrackSelectionRect.
        const int mark = list->IsSelectedAt(PlacedPosition(i)) || cell->IntersectsPicture(band, 1) ? 1 : 0;
        cell->SetSelected(mark);
        if (mark) {
            const RECT r = cell->GetPictureRect(1);
            DrawImageFrame(picture, r.left, r.top, r.right, r.bottom, 3, kBandFrameColour);
        }
    }
    if (band.right > band.left && band.bottom > band.top)
        TintRect(picture, band.left, band.top, band.right - band.left, band.bottom - band.top, kBandTint,
                 kBandTintWeight);
    FrameBuffer()->Blit(picture, nullptr, nullptr);
    Present();
}

// ---- keys

void CBrowseViewBase::MoveSelection(UINT key)
{
    CMediaItemList* list = List();
    const int count = list ? list->GetCount() : 0;
    if (count == 0)
        return;
    // After a press on empty space there may be no current item, so the move starts from the first
    // selected one. This must be read before the selection is cleared.
    if (anchor == -1)
        anchor = list->GetFirstSelectedPos();
    list->ClearSelection();
    const int columns = GetColumns();
    int moved = anchor;
    switch (key) {
    case VK_LEFT: moved = anchor >= 2 ? anchor - 1 : 0; break;
    // Up and Down stop at the first and last item instead of staying in the column. With 4 columns
    // and 10 items, Up from 6 gives 2 and from 3 gives 0; Down from 7 gives 9.
    case VK_UP: moved = anchor - columns >= 1 ? anchor - columns : 0; break;
    case VK_DOWN: moved = anchor + columns < count - 1 ? anchor + columns : count - 1; break;
    // Space arrives here as well as Right, so both step to the next item.
    default: moved = std::min(anchor + 1, count - 1); break;
    }
    anchor = moved;
    list->SelectRange(moved, moved);
    // The page moves only when the new item isn't fully in view; its row then goes to the top, or
    // as near to it as the end of the page allows.
    if (!IsCellFullyVisible(moved))
        SetVertical(std::min(PositionTop(moved), LastStart()));
    Redraw();
    list->LocateTopItemInTree();
    NotifySelection(0);
}

void CBrowseViewBase::OnKeyDown(UINT key, UINT, UINT)
{
    // The window layer hands Ctrl+letter over as its key alone, without the control character:
    // the shortcuts the menus show (Ctrl+A, C, D, L, R, V) run here as the characters would, and
    // the selection menu's Ctrl+I, M and P as its commands.
    if (key >= 'A' && key <= 'Z' && GetKeyState(VK_CONTROL) < 0 && GetKeyState(VK_MENU) >= 0) {
        if (std::strchr("ACDLRV", static_cast<int>(key)))
            OnChar(key - 'A' + 1, 0, 0);
        else if (std::strchr("IMP", static_cast<int>(key)))
            RunSelectionShortcut(key);
        // A letter with Ctrl ends here even when it has no shortcut.
        return;
    }
    switch (key) {
    case VK_F1 + 1: // F2, the selection menu's Slideshow
        StopPreview();
        RunSelectionShortcut(key);
        break;
    case VK_SPACE:
    case VK_RIGHT:
    case VK_LEFT:
    case VK_UP:
    case VK_DOWN:
        StopPreview();
        MoveSelection(key);
        break;
    case VK_PRIOR:
    case VK_NEXT:
        StopPreview();
        OnVScroll(key == VK_PRIOR ? SB_PAGEUP : SB_PAGEDOWN);
        if (IBrowserHost* host = BrowserHost())
            host->SetScanPaused(0);
        break;
    case VK_HOME:
    case VK_END:
        StopPreview();
        OnVScroll(key == VK_HOME ? SB_TOP : SB_BOTTOM);
        break;
    case VK_DELETE:
    case VK_BACK:
        StopPreview();
        DeleteSelection();
        break;
    case VK_ESCAPE:
        // The strip beside the editing place: Escape goes back to browsing.
        StopPreview();
        if (IBrowserHost* host = BrowserHost(); host && host->IsEditing())
            host->OpenInEditor();
        break;
    default: break;
    }
}

void CBrowseViewBase::RunSelectionShortcut(UINT key)
{
    CMediaItemList* list = List();
    CMediaLibrary* library = list ? list->GetLibrary() : nullptr;
    // The selection menu that shows these keys opens only on a selected media, not on scenes.
    if (!library || list->GetSelectedCount() == 0 || list->GetFirstSelected(0) < -1)
        return;
    const bool picture = library->GetMediaKind(list->GetFirstSelected(0)) == eMediaPicture;
    int command = 0;
    switch (key) {
    // The picture menu's Fix and the other media's Open in the editor are both shown as Ctrl+I.
    case 'I': command = picture ? kCmdFixMode : kCmdOpenInEditor; break;
    case 'M': command = kCmdEmail; break;
    case 'P': command = kCmdPrint; break;
    case VK_F1 + 1: command = kCmdSlideshow; break;
    default: return;
    }
    // The key does what the menu's row does, and nothing where the row is grey.
    const std::unique_ptr<SSelectionMenu> menu = list->BuildShownContextMenu(picture ? 0 : 1);
    const CGraphMenuItem* row = menu ? menu->Find(command) : nullptr;
    if (row && row->enabled)
        ExecuteCommand(static_cast<unsigned>(command));
}

void CBrowseViewBase::DeleteSelection()
{
    CMediaItemList* list = List();
    IBrowserHost* host = BrowserHost();
    if (!list || !host || list->GetSelectedCount() == 0)
        return;
    // The count was checked above, so front() has an element to return. The first id also decides
    // whether the scene or the media question is asked.
    const CMediaIdList ids = list->GetSelectedIds();
    int deleteFiles = 0;
    if (ids.front() < -1) {
        if (MessageBoxA(GetSafeHwnd(), AppResources().LoadUIString(kRemoveScenesText), "Tavelor",
                        MB_OKCANCEL | MB_ICONQUESTION) == IDCANCEL)
            return;
    } else {
        // One media is named in the singular.
        std::string text = AppResources().LoadUIString(ids.size() == 1 ? kRemoveOneMediaText : kRemoveMediaText);
        // The number is put in only where the text has a place for it, so a singular text may do
        // without one.
        if (const std::size_t at = text.find("%d"); at != std::string::npos)
            text.replace(at, 2, std::to_string(ids.size()));
        CDeleteConfirmDlg dialog(this);
        dialog.SetText(text.c_str(), nullptr);
        if (dialog.DoModal() != IDOK)
            return;
        // The dialog's box says whether the files go too. Scenes never get this choice and pass 0.
        deleteFiles = dialog.BoxState();
    }
    host->RemoveMedia(ids, deleteFiles);
}

void CBrowseViewBase::OnChar(UINT character, UINT, UINT)
{
    CMediaItemList* list = List();
    if (!list)
        return;
    // The cases are control characters: 1 is Ctrl+A, 3 is Ctrl+C, 4 is Ctrl+D, 13 is Enter and 22
    // is Ctrl+V. Ctrl+M would also be 13, but OnKeyDown sends it to the e-mail command instead.
    switch (character) {
    case 1:
        list->SelectRange(0, list->GetCount() - 1);
        NotifySelection(0);
        Redraw();
        break;
    case 3:
        if (list->GetSelectedCount() > 0) {
            COleDataSource source;
            list->CopySelectionToClipboard(&source, 0, 0);
        }
        break;
    case 4:
        list->ClearSelection();
        NotifySelection(0);
        Redraw();
        break;
    case 13:
        list->OpenInEditor(0);
        // Takes the keyboard focus back after opening the item, so that the next keys still reach
        // this view.
        SetFocus();
        break;
    case 22: PasteFiles(); break;
    // Ctrl+R and Ctrl+L, the shortcuts the selection menu shows for turning pictures.
    case 18: ExecuteCommand(kCmdRotateRight); break;
    case 12: ExecuteCommand(kCmdRotateLeft); break;
    default: break;
    }
}

// ---- files coming in

void CBrowseViewBase::PasteFiles()
{
    COleDataObject clipboard;
    if (!clipboard.AttachClipboard())
        return;
    // Only a list of files is accepted from the clipboard. It then takes the same path as files
    // dropped on the view.
    if (clipboard.IsDataAvailable(CF_HDROP))
        DropFiles(&clipboard);
    clipboard.Release();
}

void CBrowseViewBase::DropFiles(const COleDataObject* data)
{
    std::string block;
    if (!data || !data->GetData(CF_HDROP, &block))
        return;
    IBrowserHost* host = BrowserHost();
    HDROP drop = DragHandleFromBlock(block);
    if (!drop)
        return;
    // The frame imports them as files dropped on it; it frees the handle.
    if (!host || !host->ImportDroppedFiles(drop))
        DragFinish(drop);
}

// ---- dragging the selection

void CBrowseViewBase::BeginDrag(int x, int y)
{
    CMediaItemList* list = List();
    if (!list)
        return;
    PauseScan();
    COleDataSource source;
    list->CopySelectionToClipboard(&source, x, y);
    CDragSource dragSource;
    POINT screen{x, y};
    ClientToScreen(&screen);
    // A square around the pointer in screen coordinates, reaching kDragThreshold to each side,
    // which is why the point is converted first.
    const RECT start{screen.x - kDragThreshold, screen.y - kDragThreshold, screen.x + kDragThreshold,
                     screen.y + kDragThreshold};
    // Raised only for the duration of DoDragDrop, so that code running during the drag can tell
    // that the view's own media are being dragged.
    g_mediaDragActive = 1;
    clickPending = 1;
    DoDragDrop(source, DROPEFFECT_COPY, &start, &dragSource);
    g_mediaDragActive = 0;
    // The drag took the button's release: the press ends here.
    ReleaseCapture();
    tracking = 0;
    dragArmed = 0;
    // If the flag is still set after the drag, the selection shrinks to the anchor, as it does
    // after a plain click.
    if (clickPending) {
        list->DeselectAllExcept(anchor);
        Redraw();
    }
    if (IBrowserHost* host = BrowserHost())
        host->SetScanPaused(0);
}

// Finds where a drop would insert. A result of 0 or more is the position to insert before; -1 with
// a group key means the end of that group; -1 with a key of -1 means there is no target, as in a
// plain grid or over a group's header.
int CBrowseViewBase::DropTarget(POINT point, int* groupKey)
{
    *groupKey = -1;
    if (plainGrid != 0)
        return -1;
    // Group rectangles are in document coordinates, so the scroll offset is added for them. The
    // cell rectangles further down are in client coordinates and are compared with the point
    // itself.
    const int docY = point.y + std::max(vPos, 0);
    const CGroupHeader* target = nullptr;
    int group = -1;
    for (std::size_t g = 0; g < headers.size(); ++g) {
        const RECT& r = headers[g]->GetDocRect();
        if (docY >= r.top + headerHeight && docY < r.bottom) {
            target = headers[g].get();
            group = static_cast<int>(g);
            break;
        }
    }
    if (!target)
        return -1;
    *groupKey = target->GetKey();
    const CBrowseGeometry geometry = Geometry();
    const int groupEnd = geometry.GroupStart(group) + (List() && List()->GetGroups() && List()->GetGroups()->At(group)
                                                           ? List()->GetGroups()->At(group)->count
                                                           : 0);
    int last = -1;
    for (int i = 0; i < visibleCount; ++i) {
        CThumbCell* cell = PlacedCell(i);
        const int pos = PlacedPosition(i);
        if (!cell || pos < geometry.GroupStart(group) || pos >= groupEnd)
            continue;
        const RECT& r = cell->GetRect();
        if (point.y < r.top || point.y >= r.bottom)
            continue;
        // The left half of a cell inserts before it, the right half after it. With positions 4, 5
        // and 6 centred at 50, 150 and 250, x 160 gives 6. At x 300 the loop ends with last at 6,
        // giving 7, or -1 if the group ends there.
        if ((r.left + r.right) / 2 >= point.x)
            return pos;
        last = pos;
    }
    if (last < 0 || last + 1 >= groupEnd)
        return -1;
    return last + 1;
}

void CBrowseViewBase::DrawDropMark(POINT point)
{
    int group = -1;
    const int d = DropTarget(point, &group);
    if (d == -1 && group == -1) {
        // Leaving the groups erases the mark once; with no mark remembered there is nothing to
        // repaint.
        if (markPosition != -1 || markGroup != -1) {
            markPosition = markGroup = -1;
            DrawAll(nullptr);
            Present();
        }
        return;
    }
    if ((d == markPosition && group == markGroup) || (d == anchor && d == markPosition))
        return;
    // Repainting the page removes the old mark, since the mark is drawn straight into the frame
    // buffer.
    DrawAll(nullptr);
    int x = -1;
    int top = 0;
    if (d >= 0) {
        for (int i = 0; i < visibleCount; ++i)
            if (PlacedPosition(i) == d)
                if (CThumbCell* cell = PlacedCell(i)) {
                    // Puts the mark in the middle of the gap before the cell. With left at 10 and
                    // a gap of 8, x is 6 and the 4 pixel bar covers 4 to 8.
                    x = cell->GetRect().left - gap / 2;
                    top = cell->GetRect().top;
                }
    } else {
        // After the group's last placed cell, or below the band of an empty group.
        for (std::size_t g = 0; g < headers.size(); ++g)
            if (headers[g]->GetKey() == group && headers[g]->IsPlaced()) {
                x = 0;
                top = headers[g]->GetRect().bottom;
            }
        // The loop has no break, so each cell of the group overwrites the one before and the last
        // placed one decides. The place under the header remains only when the group has no placed
        // cell.
        for (int i = 0; i < visibleCount; ++i) {
            CThumbCell* cell = PlacedCell(i);
            const CBrowseGeometry geometry = Geometry();
            const int g = geometry.GroupOfPosition(PlacedPosition(i));
            if (cell && g >= 0 && g < static_cast<int>(headers.size()) && headers[static_cast<std::size_t>(g)]->GetKey() == group) {
                x = cell->GetRect().right + gap / 2;
                top = cell->GetRect().top;
            }
        }
    }
    // x is still -1 when no cell or header to mark against was found.
    if (x >= 0 && FrameBuffer() && cellHeight >= 3)
        FillImageRect(FrameBuffer(), x - kDropMarkWidth / 2, top, kDropMarkWidth, cellHeight, 0x000000);
    Present();
    markPosition = d;
    markGroup = group;
}

// Returns 1 only when the point is on an item and the list accepts it; the view is refreshed in
// that case alone.
int CBrowseViewBase::DropTag(POINT point)
{
    CMediaItemList* list = List();
    const int position = HitTest(point.x, point.y);
    if (!list || position < 0 || !list->ClickItem(position))
        return 0;
    NotifySelection(0);
    Redraw();
    return 1;
}

void CBrowseViewBase::DropIntoGroup(POINT point)
{
    int group = -1;
    const int d = DropTarget(point, &group);
    CMediaItemList* list = List();
    if (!list || (d == -1 && group == -1) || (d == anchor && d == markPosition))
        return;
    // Letting go over the dragged item's own cell counts as no move.
    for (int i = 0; i < visibleCount; ++i)
        if (PlacedPosition(i) == anchor)
            if (CThumbCell* cell = PlacedCell(i); cell && cell->HitTest(point.x, point.y))
                return;
    // Position d means "insert before d", so for an anchor of 5 both 5 and 6 leave the order as it
    // is.
    if (d >= 0 && (d == anchor || d == anchor + 1))
        return;
    if (!list->MoveNodeMediaTo(d, group))
        return;
    // The placed cells still show the old order after the move. The focus state is stored before
    // they are deleted, and the host's views are refreshed before this one redraws.
    StoreFocusState();
    DeleteCells();
    if (IBrowserHost* host = BrowserHost())
        host->RefreshViews(0);
    Redraw();
}

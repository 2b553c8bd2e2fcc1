/*
 * Shows an album as a scrolling grid of pictures from which entries are selected, activated and
 * dragged out. OnSize chooses the columns and gaps, and LayoutAt places the entries in view for
 * the scroll position m_scroll, which is in pixels; painting and band selection then use those
 * cells. A press on empty ground starts a selection band, a plain press on an entry arms a drag,
 * and the mouse moves that follow carry on with whichever it was. m_focus is the entry that shift
 * selections start from and that a double click or the menu activates; it is -1 when there is
 * none.
 */
#include "Main/sequence/albums/ResourceAlbumView.h"

#include "Main/core/display/TextDrawing.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/imageops/FittedImage.h"
#include "Main/core/imageops/ImageOps.h"
#include "Main/core/resources/AppResources.h"
#include "Main/sequence/albums/AlbumDrag.h"
#include "Main/sequence/albums/AlbumDragBlock.h"
#include "Main/ui/skin/DrawHelpers.h"
#include "Platform/ui/controls/Menu.h"
#include "Platform/ui/controls/ScrollBars.h"
#include "Platform/ui/resources/LanguageModule.h"
#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/windows/DragDrop.h"
#include "Platform/ui/windows/Input.h"
#include "Platform/ui/windows/Clipboard.h"
#include "Platform/ui/windows/WindowDc.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr std::uint32_t kBackground = 0xEDE8E2;  // 0xRRGGBB
constexpr std::uint32_t kSelectedFrame = 0xFFFF00;
constexpr std::uint32_t kBandTint = 0x7B7B7B;
constexpr int kBandAlpha = 65;
constexpr COLORREF kLabelColour = RGB(0x56, 0x7A, 0xA3);
// The mouse must leave this square around the press before a drag begins.
constexpr int kDragDistance = 5;

bool Contains(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// Rectangles that only share an edge do not meet, as right and bottom lie outside.
bool Meet(const RECT& a, const RECT& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

} // namespace

CResourceAlbumView::CResourceAlbumView(CThumbnailStore* store, int albumKind)
    : m_album(std::make_unique<CResourceAlbum>(store, albumKind))
{
}

CResourceAlbumView::~CResourceAlbumView()
{
    // The window has to go here, while the album and this class's message handlers still exist; in
    // the base destructor both would be gone.
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CResourceAlbumView::Create(CWnd* parent, const RECT& rect, UINT id)
{
    LOGFONT font;
    InitLogFont(&font, -12, 400, 0, 0, 0, 6, 0, "Tahoma");
    m_labelFont = std::make_unique<CFont>();
    m_labelFont->CreateFontIndirect(&font);
    // The cells follow the dialog base units of the label font's size: a 10-unit wide cell and
    // a line and a half of text under the picture.
    m_album->SetCellMetrics(7, 13);
    return CWnd::Create("", WS_CHILD | WS_VISIBLE | WS_VSCROLL, rect, parent, id);
}

// ---- layout and scrolling

int CResourceAlbumView::ScrollMax() const
{
    const int columns = std::max(m_album->columns, 1);
    // Rounds up so that a part-filled last row counts: 10 entries in 4 columns make 3 rows.
    const int rows = (m_album->GetCount() + columns - 1) / columns;
    // The result is the last pixel of the grid, not its height, because the range of a scroll bar
    // includes its maximum.
    return std::max(rows * RowHeight() - 1, 0);
}

void CResourceAlbumView::OnSize(UINT, int cx, int cy)
{
    // A window without an area keeps its earlier buffer and grid.
    if (cx <= 0 || cy <= 0)
        return;
    // The client area is the grid's: the scroll bar lies outside it.
    m_width = cx;
    m_height = cy;
    m_buffer = std::make_unique<CRasterImage>(cx, cy, 32);
    CResourceAlbum& a = *m_album;
    // Columns are counted with the smallest gap, and the space left over is then shared among
    // them. With cells of 70 in a width of 400, the pitch is 75 and 5 columns fit; the 20 pixels
    // left add 4 to each gap, making gapX 9.
    const int pitch = a.cellWidth + 5;
    // A view narrower than one cell still shows one column.
    a.columns = std::max((m_width - 5) / pitch, 1);
    const int leftover = std::max(m_width - 5 - a.columns * pitch, 0);
    a.gapX = 5 + leftover / a.columns;
    m_gridLeft = a.gapX;
    // The range depends on the new column count, and it clamps m_scroll, so both come before the
    // layout that uses them.
    UpdateScrollRange();
    LayoutAt(m_scroll);
    Invalidate();
}

void CResourceAlbumView::UpdateScrollRange()
{
    if (!GetSafeHwnd())
        return;
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = 0;
    info.nMax = ScrollMax();
    info.nPage = static_cast<UINT>(std::max(m_height, 1));
    // The furthest position puts the last pixel at the bottom of the view: a maximum of 899 with a
    // height of 300 allows 600. A grid shorter than the view stays at 0.
    m_scroll = std::clamp(m_scroll, 0, std::max(0, info.nMax - m_height + 1));
    info.nPos = m_scroll;
    SetScrollInfo(GetSafeHwnd(), SB_VERT, &info, TRUE);
}

void CResourceAlbumView::ScrollTo(int position)
{
    // Callers may pass a position beyond either end, as the line and page steps do; it is clamped
    // here.
    m_scroll = std::clamp(position, 0, std::max(0, ScrollMax() - m_height + 1));
    if (GetSafeHwnd()) {
        SCROLLINFO info;
        info.fMask = SIF_POS;
        info.nPos = m_scroll;
        SetScrollInfo(GetSafeHwnd(), SB_VERT, &info, TRUE);
    }
    LayoutAt(m_scroll);
    Invalidate();
}

void CResourceAlbumView::LayoutAt(int p)
{
    CResourceAlbum& a = *m_album;
    const int h = RowHeight();
    const int firstRow = p / h;
    // Counts the rows touched by the view, part rows included. With rows of 100, a position of 250
    // and a height of 300, this is 649 / 100 - 2 = 4, for rows 2 to 5.
    a.visibleRows = (p + m_height + h - 1) / h - firstRow;
    const int firstY = p % h == 0 ? a.gapY : -(p % h);
    a.firstVisible = firstRow * a.columns;
    // The last row may be short: with 10 entries and the first visible at 8, only 2 are placed.
    a.visibleCount = std::clamp(a.visibleRows * a.columns, 0, std::max(a.GetCount() - a.firstVisible, 0));
    // Placing an entry also loads its picture. Entries out of view keep an outdated cell, so
    // cellRect may be used only for those from firstVisible on, visibleCount in number.
    for (int k = 0; k < a.visibleCount; ++k)
        a.PlaceItem(a.firstVisible + k, m_gridLeft + (k % a.columns) * (a.cellWidth + a.gapX),
                    firstY + (k / a.columns) * (a.cellHeight + a.gapY));
}

void CResourceAlbumView::EnsureVisible(int i)
{
    CResourceAlbumItem* item = m_album->GetItem(i);
    if (!item)
        return;
    const int top = (i / std::max(m_album->columns, 1)) * RowHeight();
    // A cell that is only partly in view counts as hidden, and its row is then scrolled towards
    // the top.
    if (top >= m_scroll && top + m_album->cellHeight <= m_scroll + m_height)
        return;
    ScrollTo(std::min(top, std::max(ScrollMax() - m_height, 0)));
}

LRESULT CResourceAlbumView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The wheel and the keys send this message too, so their steps are worked out here and clamped
    // in ScrollTo like those of the scroll bar.
    if (message == WM_VSCROLL) {
        const int h = RowHeight();
        switch (LOWORD(wParam)) {
        case SB_LINEUP: ScrollTo(m_scroll - h); break;
        case SB_LINEDOWN: ScrollTo(m_scroll + h); break;
        case SB_PAGEUP: ScrollTo(m_scroll - m_height); break;
        case SB_PAGEDOWN: ScrollTo(m_scroll + m_height); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: ScrollTo(static_cast<short>(HIWORD(wParam))); break;
        case SB_TOP: ScrollTo(0); break;
        case SB_BOTTOM: ScrollTo(ScrollMax() - m_height + 1); break;
        default: ScrollTo(m_scroll); break;
        }
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

// ---- drawing

BOOL CResourceAlbumView::OnEraseBkgnd(CDC*) { return TRUE; }

void CResourceAlbumView::OnPaint()
{
    CPaintDC dc(this);
    if (!m_buffer)
        return;
    CResourceAlbum& a = *m_album;
    CImageBase* buffer = m_buffer.get();
    // The pictures, frames and band are composed in the buffer and reach the window in one copy,
    // which, with the background erase turned off, avoids flicker.
    FillImageRect(buffer, 0, 0, buffer->width, buffer->height, kBackground);
    for (int k = 0; k < a.visibleCount; ++k) {
        CResourceAlbumItem* item = a.GetItem(a.firstVisible + k);
        if (!item)
            continue;
        const RECT& cell = item->cellRect;
        if (item->picture) {
            if (a.showLabels) {
                // Centres the picture box in the cell: a box of 66 in a cell of 70 starts 2 pixels
                // in.
                const int x = cell.left + (a.cellWidth - a.pictureWidth) / 2;
                DrawImageFitted(buffer, item->picture.get(),
                                RECT{x, cell.top + 4, x + a.pictureWidth, cell.top + 4 + a.pictureHeight}, -1, false);
            } else {
                DrawImageFitted(buffer, item->picture.get(), cell, 0x000000, false);
            }
        }
        if (item->selected) {
            // A two-pixel frame around the cell; FillImageRect clips to the buffer.
            const int w = cell.right - cell.left + 4, h = cell.bottom - cell.top + 4;
            FillImageRect(buffer, cell.left - 2, cell.top - 2, w, 2, kSelectedFrame);
            FillImageRect(buffer, cell.left - 2, cell.bottom, w, 2, kSelectedFrame);
            FillImageRect(buffer, cell.left - 2, cell.top - 2, 2, h, kSelectedFrame);
            FillImageRect(buffer, cell.right, cell.top - 2, 2, h, kSelectedFrame);
        }
    }
    if (m_band) {
        // The band's y values are kept in grid coordinates, so that its anchor stays with the
        // entries while the view scrolls; taking off m_scroll brings them back to the window. The
        // x values need no such step.
        const int top = std::min(m_anchor.y, m_bandPoint.y) - m_scroll;
        const int bottom = std::max(m_anchor.y, m_bandPoint.y) - m_scroll;
        const int left = std::min(m_anchor.x, m_bandPoint.x), right = std::max(m_anchor.x, m_bandPoint.x);
        TintRect(buffer, left, top, right - left, bottom - top, kBandTint, kBandAlpha);
    }
    // The labels go straight to the window, so they have to follow this copy, which would paint
    // over them.
    DrawPicture(&dc, buffer, 0, 0);
    if (!a.showLabels)
        return;
    CFont* old = dc.SelectObject(m_labelFont.get());
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(kLabelColour);
    for (int k = 0; k < a.visibleCount; ++k) {
        CResourceAlbumItem* item = a.GetItem(a.firstVisible + k);
        if (!item)
            continue;
        RECT r{item->cellRect.left + 4, item->cellRect.top + a.pictureHeight + 4, item->cellRect.right, item->cellRect.bottom};
        // The name is centred under the picture box, cut with an ellipsis.
        r.left = item->cellRect.left;
        // DT_NOPREFIX keeps an "&" in a name from turning into an underline.
        dc.DrawText(item->name, -1, &r, DT_CENTER | DT_END_ELLIPSIS | DT_NOPREFIX | DT_SINGLELINE);
    }
    // The label font must not stay selected in the device context when that is released.
    dc.SelectObject(old);
}

// ---- the mouse and the keys

int CResourceAlbumView::HitTest(POINT point) const
{
    const CResourceAlbum& a = *m_album;
    if (point.x < 0 || point.y < 0 || point.x >= m_width)
        return -1;
    const int row = (point.y + m_scroll) / RowHeight();
    // The gap to the left of a column counts with it. With cells of 70 and gaps of 9, x = 80 falls
    // in column 1, whose cell starts at 88, and the box test at the end turns it down.
    const int column = (point.x - m_gridLeft + a.gapX) / (a.cellWidth + a.gapX);
    if (column < 0 || column >= a.columns)
        return -1;
    const int i = row * a.columns + column;
    const CResourceAlbumItem* item = a.GetItem(i);
    if (!item)
        return -1;
    // The entry's own rectangle at this scroll position.
    const int cellLeft = m_gridLeft + column * (a.cellWidth + a.gapX);
    const int cellTop = row * RowHeight() + a.gapY - m_scroll;
    RECT box{cellLeft, cellTop, cellLeft + a.cellWidth, cellTop + a.cellHeight};
    // With labels shown only the picture box counts, so a press on the name or beside the picture
    // is a press on empty ground.
    if (a.showLabels) {
        box.left = cellLeft + (a.cellWidth - a.pictureWidth) / 2;
        box.right = box.left + a.pictureWidth;
        box.top = cellTop + 4;
        box.bottom = box.top + a.pictureHeight;
    }
    return Contains(box, point) ? i : -1;
}

void CResourceAlbumView::Notify()
{
    int start = 0;
    const bool any = !m_album->GetSelectedItems().empty();
    (void)m_album->GetSelection(&start);
    // Without a selection there is no entry to extend from or to activate.
    if (!any)
        m_focus = -1;
    if (onSelection)
        onSelection(any);
}

void CResourceAlbumView::OnLButtonDown(UINT flags, POINT point)
{
    SetFocus();
    // With the mouse captured, moves and the release still arrive once the pointer has left the
    // window, which the band's scrolling relies on.
    SetCapture();
    CResourceAlbum& a = *m_album;
    const int i = HitTest(point);
    const bool ctrl = flags & MK_CONTROL, shift = flags & MK_SHIFT;
    m_dragArmed = false;
    if (i < 0) {
        m_band = true;
        m_anchor = POINT{point.x, point.y + m_scroll};
        m_bandPoint = m_anchor;
        if (!ctrl && !shift)
            a.SetSelected(-1, false);
    } else if (ctrl && !shift) {
        // A ctrl press toggles the entry; switching one off leaves m_focus where it was.
        const bool on = a.IsSelected(i) != 1;
        a.SetSelected(i, on);
        if (on)
            m_focus = i;
    } else if (shift) {
        if (m_focus < 0) {
            a.SetSelected(i, true);
            m_focus = i;
        } else {
            // Selects from m_focus to the pressed entry and clears nothing, then moves m_focus to
            // the higher end. From 2, a shift press on 6 selects 2 to 6 and puts m_focus at 6; one
            // on 4 after that starts from 6.
            for (int k = std::min(m_focus, i); k <= std::max(m_focus, i); ++k)
                a.SetSelected(k, true);
            m_focus = std::max(m_focus, i);
        }
    } else {
        // Pressing a selected entry keeps the others, so that several can be dragged together.
        if (a.IsSelected(i) != 1)
            a.SetSelected(-1, false);
        a.SetSelected(i, true);
        m_focus = i;
        // Only a press without ctrl or shift can lead to a drag.
        m_dragArmed = true;
        m_pressPoint = point;
    }
    Invalidate();
    Notify();
}

void CResourceAlbumView::SelectInBand(POINT point)
{
    CResourceAlbum& a = *m_album;
    // The pointer may be far outside the window, so its y is held to the view before it becomes a
    // grid coordinate.
    m_bandPoint = POINT{point.x, std::clamp<LONG>(point.y, 0, std::max(m_height - 1, 0)) + m_scroll};
    // The extra pixel on the right and bottom gives a band of no size an area, so that it can meet
    // the cell under it.
    const RECT band{std::min(m_anchor.x, m_bandPoint.x), std::min(m_anchor.y, m_bandPoint.y) - m_scroll,
                    std::max(m_anchor.x, m_bandPoint.x) + 1, std::max(m_anchor.y, m_bandPoint.y) - m_scroll + 1};
    bool first = true;
    for (int k = 0; k < a.visibleCount; ++k) {
        const int i = a.firstVisible + k;
        CResourceAlbumItem* item = a.GetItem(i);
        const bool in = item && Meet(item->cellRect, band);
        // Entries in view are switched on or off with each move, so shrinking the band drops them
        // again; those scrolled out of view keep their flags.
        a.SetSelected(i, in);
        // m_focus goes to the first entry in view that the band meets.
        if (in && first) {
            m_focus = i;
            first = false;
        }
    }
}

void CResourceAlbumView::OnMouseMove(UINT flags, POINT point)
{
    if (!(flags & MK_LBUTTON))
        return;
    if (m_dragArmed) {
        if (std::abs(point.x - m_pressPoint.x) > kDragDistance || std::abs(point.y - m_pressPoint.y) > kDragDistance) {
            // Disarmed before the drag, which runs until the drop, so that a later move cannot
            // start it again.
            m_dragArmed = false;
            StartDrag(point);
        }
        return;
    }
    if (!m_band)
        return;
    // At either end of the grid there is nothing left to scroll, so both tests fail and the timer
    // stops.
    const bool above = point.y < 0 && m_scroll > 0;
    const bool below = point.y >= m_height && m_scroll < ScrollMax() - m_height + 1;
    if (above || below) {
        if (!m_timerOn)
            SetTimer(kBandTimer, 10);
        m_timerOn = true;
        ScrollTo(m_scroll + (above ? -RowHeight() : RowHeight()));
    } else if (m_timerOn) {
        KillTimer(kBandTimer);
        m_timerOn = false;
    }
    // This follows the scrolling, because it compares the band with the cells at their new places.
    SelectInBand(point);
    Invalidate();
}

void CResourceAlbumView::OnTimer(UINT_PTR id)
{
    if (id != kBandTimer)
        return;
    // While the pointer rests outside the window no moves arrive, so the timer sends one from the
    // present cursor position and the scrolling goes on. MK_LBUTTON is passed because OnMouseMove
    // ignores moves without it.
    POINT point;
    GetCursorPos(&point);
    ScreenToClient(&point);
    SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(point.x, point.y));
}

void CResourceAlbumView::OnLButtonUp(UINT, POINT point)
{
    ReleaseCapture();
    if (m_timerOn) {
        KillTimer(kBandTimer);
        m_timerOn = false;
    }
    if (m_band) {
        // The release point is taken into the band before it ends. Moves do not call onSelection,
        // so the owner hears of the result here.
        SelectInBand(point);
        m_band = false;
        Notify();
    }
    m_dragArmed = false;
    Invalidate();
}

void CResourceAlbumView::OnLButtonDblClk(UINT, POINT)
{
    // The first press of the double click has already set m_focus, or a plain one on empty ground
    // has cleared it, so the point is not tested again.
    if (onActivate && m_focus >= 0)
        onActivate(m_album->GetItem(m_focus));
}

void CResourceAlbumView::OnRButtonDown(UINT flags, POINT point)
{
    LanguageModule* module = AppResources().GetLanguageModule();
    const int i = HitTest(point);
    // Without menu resources, on empty ground or during a band, the press gets the default
    // handling and the selection stays.
    if (!module || i < 0 || m_band) {
        CWnd::OnRButtonDown(flags, point);
        return;
    }
    // The menu acts on the entry under the mouse alone.
    m_album->SetSelected(-1, false);
    m_album->SetSelected(i, true);
    m_focus = i;
    Invalidate();
    // Paints the new selection at once, before the menu opens and waits for the user.
    UpdateWindow();
    Notify();
    CMenu menu;
    if (!menu.LoadMenu(module, kContextMenu))
        return;
    CMenu* popup = menu.GetSubMenu(0);
    if (!popup)
        return;
    // Without a handler for activation the command is shown greyed.
    popup->EnableMenuItem(kActivateCommand, MF_BYCOMMAND | (onActivate ? MF_ENABLED : MF_GRAYED));
    POINT screen = point;
    // The menu is placed in screen coordinates; its choice comes back to this window through
    // OnCommand.
    ClientToScreen(&screen);
    popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, screen.x, screen.y, this);
}

BOOL CResourceAlbumView::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == kActivateCommand) {
        if (onActivate && m_focus >= 0)
            onActivate(m_album->GetItem(m_focus));
        return TRUE;
    }
    return CWnd::OnCommand(wParam, lParam);
}

BOOL CResourceAlbumView::OnMouseWheel(UINT, short delta, POINT)
{
    if (m_band)
        return TRUE;
    // A wheel notch is 120, so a delta of -240 sends two line-down steps.
    const int steps = delta / 120;
    for (int k = 0; k < std::abs(steps); ++k)
        SendMessage(WM_VSCROLL, steps > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
    return TRUE;
}

void CResourceAlbumView::OnKeyDown(UINT key, UINT, UINT)
{
    if (m_band)
        return;
    // A negative state means that the key is down.
    if (key == 'A' && GetKeyState(VK_CONTROL) < 0) {
        m_album->SelectAll();
        m_focus = m_album->GetCount() > 0 ? 0 : -1;
        if (onSelection)
            onSelection(m_album->GetCount() > 0);
        Invalidate();
        return;
    }
    // -1 stands for no scrolling, as SB_LINEUP is itself 0.
    int code = -1;
    switch (key) {
    case VK_PRIOR: code = SB_PAGEUP; break;
    case VK_NEXT: code = SB_PAGEDOWN; break;
    case VK_END: code = SB_BOTTOM; break;
    case VK_HOME: code = SB_TOP; break;
    case VK_UP: code = SB_LINEUP; break;
    case VK_DOWN: code = SB_LINEDOWN; break;
    default: break;
    }
    if (code >= 0)
        SendMessage(WM_VSCROLL, static_cast<WPARAM>(code), 0);
}

void CResourceAlbumView::SelectOnly(int i)
{
    // An index out of range leaves the present selection alone.
    if (!m_album->GetItem(i))
        return;
    m_album->SetSelected(-1, false);
    m_album->SetSelected(i, true);
    m_focus = i;
    EnsureVisible(i);
    if (onSelection)
        onSelection(true);
    Invalidate();
}

// ---- dragging out

SAlbumDragBlock CResourceAlbumView::SelectedEntries() const
{
    SAlbumDragBlock block;
    block.kind = m_album->albumKind;
    // The stored id travels, not the position in the album, since the two can differ. Length and
    // path stay empty, as only music uses them.
    for (const CResourceAlbumItem* item : m_album->GetSelectedItems())
        block.entries.push_back(SAlbumDragEntry{item->storedIndex, 0, std::string()});
    return block;
}

// Gives the same text as a drag would carry, and an empty string when nothing is selected.
std::string CResourceAlbumView::GetSelectedBlock() const { return WriteAlbumDragBlock(SelectedEntries()); }

// The press point is passed, not the present one. The pointer is by now more than 5 pixels from
// it, outside the start rectangle DragAlbumEntries builds around it, so the drag need not wait for
// a further move.
void CResourceAlbumView::StartDrag(POINT) { DragAlbumEntries(this, SelectedEntries(), m_pressPoint); }

#include "Main/publish/output/AlbumPageCanvas.h"

#include "Main/core/display/SurfaceImage.h"
#include "Main/core/display/TextDrawing.h"
#include "Main/core/imageops/ImageOps.h"
#include "Main/core/resources/AppResources.h"
#include "Main/publish/album/PagePresenter.h"
#include "Main/publish/album/PageTextDrawing.h"
#include "Main/ui/controls/GraphMenu.h"
#include "Main/ui/controls/SizingTracker.h"
#include "Platform/base/WinMessages.h"
#include "Platform/ui/controls/ScrollBars.h"
#include "Platform/ui/dialogs/MessageBox.h"
#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/windows/Cursor.h"
#include "Platform/ui/windows/Input.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int kCutCommand = 501;
constexpr int kPasteCommand = 502;
constexpr int kAlignFirstCommand = 503;
constexpr unsigned kCutText = 15015;
constexpr unsigned kPasteText = 15016;
constexpr unsigned kAlignTexts[4] = {15052, 15012, 15013, 15014};
constexpr unsigned kDeletePicturesText = 17700;
constexpr unsigned kDeletePageText = 15023;
// A press moved no further than this is a click.
constexpr int kDragSlack = 5;

} // namespace

CAlbumPageCanvas::CAlbumPageCanvas(std::uint32_t background, IPageCanvasOwner* owner)
    : CAlbumThumbView(background), m_owner(owner), m_tracker(std::make_unique<CSizingTracker>())
{
    m_tracker->m_style = CSizingTracker::resizeOutside | CSizingTracker::dottedLine;
}

CAlbumPageCanvas::~CAlbumPageCanvas()
{
    ResetCells();
    m_tracker.reset();
}

// ---- pages

int CAlbumPageCanvas::CreatePresenter(int page)
{
    ReleasePresenter();
    CPageLayout* layout = Pages() ? Pages()->GetPage(page) : nullptr;
    if (!layout)
        return 0;
    m_presenter = std::make_unique<CPagePresenter>(layout, 0);
    return 1;
}

int CAlbumPageCanvas::GetPageCount() { return Pages() ? Pages()->GetSize() : 0; }

int CAlbumPageCanvas::GetPageSize(int* width, int* height)
{
    *width = *height = 0;
    return Pages() ? Pages()->GetFirstPageSize(width, height) : 0;
}

int CAlbumPageCanvas::GetScrollMax(int bar)
{
    int w = 0, h = 0;
    GetPageSize(&w, &h);
    if (bar == 1) {
        m_vMargin = clientHeight + 10 < h ? 10 : (clientHeight - h) / 2;
        const int pages = GetPageCount();
        return pages >= 2 ? pages - 1 : 0;
    }
    m_hMargin = w < clientWidth ? (clientWidth - w) / 2 : 10;
    return std::max(clientWidth, w + 2 * m_hMargin) - 1;
}

RECT CAlbumPageCanvas::PageRect()
{
    int w = 0, h = 0;
    if (!GetPageSize(&w, &h))
        return RECT{};
    GetScrollMax(0);
    GetScrollMax(1);
    const int left = m_hMargin + m_panX, top = m_vMargin + m_panY;
    return RECT{left, top, left + w, top + h};
}

int CAlbumPageCanvas::ShowPage(int position, int)
{
    if (ShowClampedPage(position) < 0) {
        if (GetPageCount() <= 0)
            m_paperRect = RECT{};
        return 0;
    }
    const RECT r = PageRect();
    m_presenter->SetPageRect(r);
    int pw = 0, ph = 0, ox = 0, oy = 0;
    Pages()->GetPaper(&pw, &ph, &ox, &oy);
    m_paperRect = pw > 0 && ph > 0 ? RECT{r.left - ox, r.top - oy, r.left - ox + pw, r.top - oy + ph} : RECT{};
    CopySelectionMarks();
    return 1;
}

void CAlbumPageCanvas::CopySelectionMarks()
{
    if (!m_presenter || !Pages())
        return;
    const CPageLayout* page = m_presenter->Page();
    for (int i = 0; i < static_cast<int>(page->items.size()); ++i)
        m_presenter->SetItemSelected(page->items[static_cast<std::size_t>(i)]->selected, i, 1);
}

RECT CAlbumPageCanvas::TrackerRect()
{
    if (!m_editing || !m_presenter || m_currentKind != 1 || m_currentPage != m_shownPage || m_currentItem < 0)
        return RECT{};
    const CPageLayout* page = m_presenter->Page();
    if (m_currentItem >= static_cast<int>(page->items.size()))
        return RECT{};
    const CPageItem* item = page->items[static_cast<std::size_t>(m_currentItem)].get();
    if (!item->selected)
        return RECT{};
    const RECT r = PageRect();
    const SPageRect f = m_presenter->ShownFrame(m_currentItem);
    return RECT{r.left + f.left, r.top + f.top, r.left + f.right, r.top + f.bottom};
}

void CAlbumPageCanvas::DrawPage(CImageBase* target)
{
    CImageBase* into = target ? target : frameBuffer.get();
    if (!into)
        return;
    FillImageRect(into, 0, 0, into->width, into->height, backgroundColour);
    if (m_paperRect.right > m_paperRect.left)
        FillImageRect(into, m_paperRect.left, m_paperRect.top, m_paperRect.right - m_paperRect.left,
                      m_paperRect.bottom - m_paperRect.top, 0xFFFFFF);
    if (m_presenter) {
        const int pages = GetPageCount();
        m_presenter->SetOverlaySelection(CPagePresenter::OverlaySelectionOf(m_shownPage, pages));
        CopySelectionMarks();
        m_presenter->Draw(display.get(), into, m_args);
    }
    if (m_owner && m_owner->IsPrintKind() && !m_pageCounter.empty())
        DrawCornerText(into, m_pageCounter, clientWidth, display.get());
    const RECT t = TrackerRect();
    if (t.right > t.left && !target && frameBuffer) {
        m_tracker->m_rect = t;
        if (CDC* dc = frameBuffer->GetDC()) {
            m_tracker->Draw(dc);
            frameBuffer->ReleaseDC(dc);
        }
    }
    if (m_dragEntered && m_feedback.right > m_feedback.left)
        DrawImageFrame(into, m_feedback.left, m_feedback.top, m_feedback.right, m_feedback.bottom, 1, 0x000000);
}

// ---- hit testing and selection

int CAlbumPageCanvas::HitTest(int x, int y, int* page, int* item, int* kind)
{
    *page = -1, *item = -1, *kind = 1;
    if (!m_presenter)
        return 0;
    const RECT r = PageRect();
    int index = -1, k = 1;
    // Rows moved down by long captions may stand below the page's end.
    const int hit = m_presenter->HitTest(x - r.left, y - r.top, &index, &k);
    if (!hit && (x < r.left || x >= r.right || y < r.top || y >= r.bottom))
        return 1;
    *page = m_shownPage;
    if (hit)
        *item = index, *kind = k;
    return 1;
}

void CAlbumPageCanvas::ClearSelection()
{
    if (Pages())
        Pages()->ClearAllSelections();
}

void CAlbumPageCanvas::SelectOnly(int item)
{
    ClearSelection();
    Pages()->SetItemSelected(m_shownPage, item, 1);
}

void CAlbumPageCanvas::ClickItem(int page, int item, int kind, int x, int y)
{
    if (page < 0 || item < 0) {
        ClearSelection();
        m_currentPage = page, m_currentItem = -1, m_currentKind = 0;
        Redraw();
        return;
    }
    if (kind == 1 && !Pages()->IsItemSelected(page, item))
        SelectOnly(item);
    m_currentPage = page, m_currentItem = item, m_currentKind = kind;
    Redraw();
    StartItemDrag(x, y);
}

void CAlbumPageCanvas::ToggleItem(int page, int item, int kind, int, int)
{
    if (kind != 1 || m_currentKind != 1)
        return;
    TogglePicture(page, item);
}

void CAlbumPageCanvas::TogglePicture(int page, int item)
{
    Pages()->SetItemSelected(page, item, Pages()->IsItemSelected(page, item) ? 0 : 1);
    m_currentPage = page, m_currentItem = item, m_currentKind = 1;
    Redraw();
}

void CAlbumPageCanvas::SelectRange(int page, int item, int kind, int, int)
{
    if (kind != 1 || m_currentKind != 1 || !m_presenter)
        return;
    CPageLayout* layout = m_presenter->Page();
    if (m_currentItem < 0 || m_currentPage != page || m_currentItem >= static_cast<int>(layout->items.size())) {
        Pages()->SetItemSelected(page, item, 1);
        m_currentPage = page, m_currentItem = item, m_currentKind = 1;
        Redraw();
        return;
    }
    ClearSelection();
    const SPageRect a = layout->items[static_cast<std::size_t>(m_currentItem)]->frame;
    const SPageRect h = layout->items[static_cast<std::size_t>(item)]->frame;
    auto cx = [](const SPageRect& r) { return (r.left + r.right) / 2; };
    auto cy = [](const SPageRect& r) { return (r.top + r.bottom) / 2; };
    SPageRect f, s;
    bool oneRow = false;
    if (cx(a) >= cx(h)) {
        if (cy(a) >= h.top)
            f = h, s = a, oneRow = cy(a) < h.bottom;
        else
            f = a, s = h;
    } else {
        if (cy(h) < a.top)
            f = h, s = a;
        else
            f = a, s = h, oneRow = a.bottom >= cy(h);
    }
    for (int i = 0; i < static_cast<int>(layout->items.size()); ++i) {
        const SPageRect& p = layout->items[static_cast<std::size_t>(i)]->frame;
        const int px = cx(p), py = cy(p);
        bool taken;
        if (oneRow)
            taken = cx(f) <= px && px <= cx(s) && std::min(f.top, s.top) <= py && py < s.bottom;
        else
            taken = (f.top <= py && py < f.bottom && px >= cx(f)) || (f.bottom <= py && py <= s.top) ||
                    (s.top <= py && py < s.bottom && px <= cx(s));
        if (taken || i == item || i == m_currentItem)
            Pages()->SetItemSelected(page, i, 1);
    }
    Redraw();
}

void CAlbumPageCanvas::SelectInBand(int x, int y)
{
    if (!m_presenter)
        return;
    const RECT band{std::min<LONG>(m_press.x, x), std::min<LONG>(m_press.y, y), std::max<LONG>(m_press.x, x), std::max<LONG>(m_press.y, y)};
    const RECT r = PageRect();
    CPageLayout* layout = m_presenter->Page();
    for (int i = 0; i < static_cast<int>(layout->items.size()); ++i) {
        SPageRect f = m_presenter->ShownFrame(i);
        f.Offset(r.left, r.top);
        if (f.left < band.right && f.right > band.left && f.top < band.bottom && f.bottom > band.top)
            Pages()->SetItemSelected(m_shownPage, i, 1);
    }
}

// ---- the mouse

void CAlbumPageCanvas::OnLButtonDown(UINT flags, POINT point)
{
    SetFocus();
    const RECT t = TrackerRect();
    if (t.right > t.left) {
        m_tracker->m_rect = t;
        const int hit = m_tracker->HitTest(point);
        if (hit != CSizingTracker::hitNothing && hit != CSizingTracker::hitMiddle) {
            if (m_tracker->Track(this, point, FALSE)) {
                RECT n = m_tracker->m_rect;
                const RECT r = PageRect();
                int w = 0, h = 0;
                GetPageSize(&w, &h);
                // The tracker stands where the item is shown; its frame is that place less the drop.
                const LONG drop = m_presenter->ItemDrop(m_currentItem);
                SPageRect frame{std::max<int>(n.left - r.left, 0), std::max<int>(n.top - r.top - drop, 0),
                                std::min<int>(n.right - r.left, w), std::min<int>(n.bottom - r.top - drop, h)};
                if (!frame.IsEmpty())
                    m_presenter->Page()->items[static_cast<std::size_t>(m_currentItem)]->SetFrame(frame);
                m_presenter->SetBackgroundStale();
                Redraw();
            }
            return;
        }
    }
    PressDispatch(flags, point);
}

void CAlbumPageCanvas::StartItemDrag(int x, int y)
{
    m_dragMovesSelection = Pages() && Pages()->CountSelected(m_shownPage, 1) > 0 ? 1 : 0;
    m_feedback = RECT{};
    if (m_dragMovesSelection && m_currentKind == 1 && m_currentPage == m_shownPage) {
        const RECT r = PageRect();
        const SPageRect f = m_presenter->ShownFrame(m_currentItem);
        m_feedback = RECT{r.left + f.left, r.top + f.top, r.left + f.right, r.top + f.bottom};
        m_grab = POINT{x - m_feedback.left, y - m_feedback.top};
    }
    m_dragging = 1;
    m_dragEntered = 0;
}

void CAlbumPageCanvas::OnMouseMove(UINT flags, POINT point)
{
    if (!m_dragging) {
        CAlbumThumbView::OnMouseMove(flags, point);
        return;
    }
    if (!(flags & MK_LBUTTON))
        return;
    if (!m_dragEntered && std::abs(point.x - m_press.x) <= kDragSlack && std::abs(point.y - m_press.y) <= kDragSlack)
        return;
    m_dragEntered = 1;
    if (m_feedback.right > m_feedback.left) {
        const int w = m_feedback.right - m_feedback.left, h = m_feedback.bottom - m_feedback.top;
        m_feedback = RECT{point.x - m_grab.x, point.y - m_grab.y, point.x - m_grab.x + w, point.y - m_grab.y + h};
    }
    // A drop moves the pictures, with or without Ctrl: the cursor says so.
    ::SetCursor(LoadCursor(m_dragMovesSelection ? IDC_SIZEALL : IDC_ARROW));
    Redraw();
}

void CAlbumPageCanvas::OnLButtonUp(UINT flags, POINT point)
{
    if (!m_dragging) {
        CAlbumThumbView::OnLButtonUp(flags, point);
        return;
    }
    m_dragging = 0;
    ReleaseCapture();
    m_buttonDown = 0;
    if (m_dragEntered && m_dragMovesSelection && m_presenter) {
        CPageLayout* page = m_presenter->Page();
        SPageRect bounds;
        if (page->GetSelectionBounds(&bounds)) {
            const int dx = std::clamp<int>(point.x - m_press.x, -bounds.left, page->width - bounds.right);
            const int dy = std::clamp<int>(point.y - m_press.y, -bounds.top, page->height - bounds.bottom);
            page->OffsetSelected(dx, dy);
        }
    } else if (!m_dragEntered && m_currentKind == 1 && m_currentItem >= 0 && m_currentPage == m_shownPage) {
        SelectOnly(m_currentItem);
    }
    m_dragEntered = 0;
    m_dragMovesSelection = 0;
    m_feedback = RECT{};
    Redraw();
}

// ---- keys

void CAlbumPageCanvas::OnKeyDown(UINT key, UINT repeat, UINT flags)
{
    switch (key) {
    // The workspace around the pages takes Escape as its way back.
    case VK_ESCAPE: CWnd::OnKeyDown(key, repeat, flags); return;
    case VK_PRIOR: SendMessage(WM_VSCROLL, SB_PAGEUP, 0); return;
    case VK_NEXT: SendMessage(WM_VSCROLL, SB_PAGEDOWN, 0); return;
    case VK_END: SendMessage(WM_VSCROLL, SB_BOTTOM, 0); return;
    case VK_HOME: SendMessage(WM_VSCROLL, SB_TOP, 0); return;
    case VK_DELETE: DeleteWithQuestion(); return;
    default: break;
    }
    const int direction = key == VK_UP ? eDirUp : key == VK_LEFT ? eDirLeft : key == VK_RIGHT ? eDirRight : key == VK_DOWN ? eDirDown : 0;
    if (!direction || !m_presenter)
        return;
    CPageLayout* page = m_presenter->Page();
    if (page->MoveSelected(direction, 1) || page->CountSelected(1) > 0)
        Redraw();
}

void CAlbumPageCanvas::OnChar(UINT character, UINT, UINT)
{
    if (!m_presenter || (character != 1 && character != 4))
        return;
    if (character == 1) {
        for (int i = 0; i < static_cast<int>(m_presenter->Page()->items.size()); ++i)
            Pages()->SetItemSelected(m_shownPage, i, 1);
    } else {
        ClearSelection();
    }
    Redraw();
}

void CAlbumPageCanvas::DeleteWithQuestion()
{
    CAlbumPageList* pages = Pages();
    if (!pages || m_shownPage < 0 || m_shownPage >= pages->GetSize())
        return;
    const int pictures = pages->CountSelected(m_shownPage, 1) > 0;
    if (!pictures && pages->GetSize() <= 0)
        return;
    const unsigned text = pictures ? kDeletePicturesText : kDeletePageText;
    if (MessageBoxA(GetSafeHwnd(), AppResources().LoadUIString(text), "Tavelor", MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    std::unique_ptr<CPageMediaIds> ids = pictures ? pages->GetSelectedMediaIds(m_shownPage) : pages->GetPageMediaIds(m_shownPage);
    ReleasePresenter();
    if (pictures)
        pages->DeleteSelectedItems(m_shownPage);
    else
        pages->DeletePage(m_shownPage);
    AfterDeletion(std::move(ids), pictures ? 0 : 1);
}

void CAlbumPageCanvas::AfterDeletion(std::unique_ptr<CPageMediaIds> ids, int)
{
    CAlbumPageList* pages = Pages();
    if (!pages->HasItems())
        pages->RemoveAll();
    m_shownPage = -1;
    m_lastScrollPos = -1;
    m_currentPage = m_currentItem = -1;
    m_currentKind = 0;
    m_panX = m_panY = 0;
    UpdateScrollRanges();
    Redraw();
    Invalidate(FALSE);
    if (m_owner)
        m_owner->ItemsRemoved(ids.get());
}

// ---- the menu and its commands

int CAlbumPageCanvas::RightPressSelection(UINT flags, POINT point)
{
    int page = -1, item = -1, kind = 1;
    HitTest(point.x, point.y, &page, &item, &kind);
    if (item >= 0 || (flags & (MK_SHIFT | MK_CONTROL))) {
        if (item >= 0 && kind == 1 && !Pages()->IsItemSelected(page, item)) {
            SelectOnly(item);
            m_currentPage = page, m_currentItem = item, m_currentKind = 1;
            Redraw();
        }
        return 1;
    }
    ClearSelection();
    m_currentPage = page, m_currentItem = -1, m_currentKind = 0;
    Redraw();
    return 0;
}

void CAlbumPageCanvas::OnRButtonDown(UINT flags, POINT point)
{
    if (!Pages())
        return;
    RightPressSelection(flags, point);
    ShowMenu(point);
}

void CAlbumPageCanvas::MenuState(int* cut, int* paste, int* align)
{
    CAlbumPageList* pages = Pages();
    const int selected = pages && m_shownPage >= 0 ? pages->CountSelected(m_shownPage, 1) : 0;
    *cut = selected >= 1;
    *paste = pages && pages->HasMarked();
    *align = selected >= 2;
}

void CAlbumPageCanvas::ShowMenu(POINT point)
{
    int cut = 0, paste = 0, align = 0;
    MenuState(&cut, &paste, &align);
    CGraphMenuItemList items;
    auto add = [&](int id, unsigned text, int enabled) {
        items.push_back(std::make_unique<CGraphMenuItem>(id, AppResources().LoadUIString(text), nullptr));
        items.back()->SetEnabled(enabled);
    };
    add(kCutCommand, kCutText, cut);
    add(kPasteCommand, kPasteText, paste);
    for (int i = 0; i < 4; ++i)
        add(kAlignFirstCommand + i, kAlignTexts[i], align);
    ClientToScreen(&point);
    TrackSkinPopupMenu(this, point.x, point.y, &items, AppResources().GetUIFolder().c_str(), -1, 1, nullptr);
}

BOOL CAlbumPageCanvas::OnCommand(WPARAM wParam, LPARAM)
{
    const int id = LOWORD(wParam);
    if (id == kCutCommand)
        Cut();
    else if (id == kPasteCommand)
        Paste();
    else if (id >= kAlignFirstCommand && id < kAlignFirstCommand + 4)
        Align(id - kAlignFirstCommand);
    else
        return FALSE;
    return TRUE;
}

void CAlbumPageCanvas::Cut()
{
    CAlbumPageList* pages = Pages();
    if (!pages || m_shownPage < 0)
        return;
    pages->ClearAllMarks();
    if (pages->CountSelected(m_shownPage, 0) > 0) {
        pages->MarkSelection(m_shownPage, 0);
    } else if (pages->CountSelected(m_shownPage, 1) > 0) {
        pages->MarkSelection(m_shownPage, 1);
        Redraw();
    }
}

void CAlbumPageCanvas::Paste()
{
    CAlbumPageList* pages = Pages();
    if (!pages || m_shownPage < 0)
        return;
    int markPage = -1, markKind = 0;
    pages->GetMark(&markPage, &markKind);
    if (markPage < 0)
        return;
    if (markPage == m_shownPage) {
        pages->ClearAllMarks();
        pages->ClearMark();
        Redraw();
        return;
    }
    const int target = m_shownPage;
    pages->MoveMarked(target);
    ReleasePresenter();
    m_shownPage = -1;
    SetScrollPos(SB_VERT, target, 1);
    m_lastScrollPos = -1;
    Redraw();
}

void CAlbumPageCanvas::Align(int kind)
{
    if (!m_presenter)
        return;
    if (m_presenter->Page()->CountSelected(1) >= 2 && m_presenter->Page()->AlignSelected(kind))
        Redraw();
}

// ---- the view's slots

void CAlbumPageCanvas::OnSize(UINT type, int cx, int cy)
{
    const int oldW = clientWidth, oldH = clientHeight;
    CScrollBaseView::OnSize(type, cx, cy);
    if (!ready || !Pages())
        return;
    int w = 0, h = 0;
    GetPageSize(&w, &h);
    if (cx > oldW && m_panX) {
        m_panX += (cx - oldW) / 2;
        const int range = std::abs(clientWidth - (w + 2 * m_hMargin));
        m_panX = std::clamp(m_panX, -range, 0);
    }
    if (cy > oldH && m_panY) {
        m_panY += (cy - oldH) / 2;
        const int range = std::abs(clientHeight - (h + m_vMargin));
        m_panY = std::clamp(m_panY, -range, 0);
    }
    UpdateAndScrollTo(1, 0);
}

void CAlbumPageCanvas::UpdateAndScrollTo(int redraw, int)
{
    UpdateScrollRanges();
    if (redraw)
        Redraw();
}

void CAlbumPageCanvas::ScrollToSelection(int redraw, int)
{
    int pos = 0, minimum = 0, maximum = 0, page = 0;
    GetVerticalState(&pos, &minimum, &maximum, &page);
    SetScrollPos(SB_VERT, std::min(std::max(m_shownPage, 0), maximum - page + 1), 1);
    if (redraw)
        Redraw();
}

int CAlbumPageCanvas::ResetCells()
{
    ReleasePresenter();
    m_paperRect = RECT{};
    m_shownPage = -1;
    m_lastScrollPos = -1;
    m_currentPage = m_currentItem = -1;
    m_panX = m_panY = 0;
    return 1;
}

LRESULT CAlbumPageCanvas::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_SETCURSOR && LOWORD(lParam) == HTCLIENT) {
        const RECT t = TrackerRect();
        if (t.right > t.left) {
            m_tracker->m_rect = t;
            if (m_tracker->SetCursor(this, HTCLIENT))
                return TRUE;
        }
    }
    return CAlbumThumbView::WindowProc(message, wParam, lParam);
}

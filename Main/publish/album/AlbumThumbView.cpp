/*
 * Shows an album one page at a time, with the vertical scroll position as the page index. Scroll
 * messages and redraws alike pass through OnVScroll, which works out a position, and ApplyScroll,
 * which calls ShowPage and then draws into the frame buffer. While the scroll thumb is dragged, a
 * popup with a small page is drawn instead. Mouse presses are hit-tested and become selection
 * calls; a press on empty space leads to panning when the page does not fit the window and to a
 * band selection when it does. ApplyScroll does nothing while the ready flag is 0.
 */
#include "Main/publish/album/AlbumThumbView.h"

#include "Main/core/codecs/JpegCodec.h"
#include "Main/core/display/DDrawDisplay.h"
#include "Main/core/display/SurfaceImage.h"
#include "Main/core/display/TextDrawing.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/imageops/ConvertImage.h"
#include "Main/core/imageops/ImageOps.h"
#include "Main/core/resources/AppResources.h"
#include "Main/publish/album/EdgeCache.h"
#include "Main/publish/album/PagePresenter.h"
#include "Main/publish/album/PageTextDrawing.h"
#include "Platform/base/WinMessages.h"
#include "Platform/ui/controls/ScrollBars.h"
#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/windows/Input.h"
#include "Platform/ui/windows/WindowDc.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr unsigned kPageText = 15097;
constexpr int kPopupWidth = 176;
constexpr int kPopupTextBand = 32;
constexpr std::uint32_t kPopupColour = 0x6B97BA;

} // namespace

// A child window that only paints its picture, centred.
class CPagePopup : public CWnd
{
public:
    explicit CPagePopup(CAlbumThumbView* view) : m_view(view) {}
    // The display was made for this window's handle, so it is let go before the window is
    // destroyed.
    ~CPagePopup() override
    {
        m_display.reset();
        if (GetSafeHwnd())
            DestroyWindow();
    }

protected:
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnPaint() override
    {
        // Made before the early return on purpose: it validates the update region, and without
        // that Windows would keep sending WM_PAINT.
        CPaintDC dc(this);
        RECT client{};
        GetClientRect(&client);
        CImageBase* picture = m_view->PagePopupPicture();
        if (!picture || client.right <= 0 || client.bottom <= 0)
            return;
        if (!m_display)
            m_display = std::make_unique<CDDrawDisplay>(m_hWnd, 8);
        m_display->BlitImageFitted(picture, 0, 0, client.right, client.bottom, 0, 0, nullptr);
    }

private:
    // Not owned. The view owns the popup and drops it first in its own destructor, so the pointer
    // stays valid for the popup's life.
    CAlbumThumbView* m_view;
    std::unique_ptr<CDDrawDisplay> m_display;
};

CAlbumThumbView::CAlbumThumbView(std::uint32_t background)
    : CScrollBaseView(background, false), m_edges(std::make_unique<CEdgeCache>())
{
    // A plain pointer into m_edges, so the cache must not be replaced without setting this again.
    m_args.edges = m_edges.get();
}

CAlbumThumbView::~CAlbumThumbView()
{
    m_popup.reset();
    m_presenter.reset();
}

CWnd* CAlbumThumbView::PagePopup() const { return m_popup.get(); }

CImageBase* CAlbumThumbView::PagePopupPicture() const { return m_popupPicture.get(); }

void CAlbumThumbView::ReleasePresenter() { m_presenter.reset(); }

// Reports zeros for all four values when there is no window or the bar cannot be read, so callers
// need no check of their own.
void CAlbumThumbView::GetVerticalState(int* position, int* minimum, int* maximum, int* page)
{
    SCROLLINFO info{};
    info.fMask = SIF_ALL;
    if (!GetSafeHwnd() || !::GetScrollInfo(GetSafeHwnd(), SB_VERT, &info))
        info = SCROLLINFO{};
    *position = info.nPos, *minimum = info.nMin, *maximum = info.nMax, *page = static_cast<int>(info.nPage);
}

void CAlbumThumbView::UpdateScrollRanges()
{
    if (!GetSafeHwnd())
        return;
    // SetScrollInfo can show or hide a bar, which changes the client area and sends WM_SIZE at
    // once. With ready at 0, OnSize returns early and does not come back into this method. The
    // former value is restored, not set to 1, so a caller that had drawing switched off keeps it
    // off.
    const int wasReady = ready;
    ready = 0;
    SCROLLINFO v{};
    v.fMask = SIF_RANGE | SIF_PAGE;
    v.nMin = 0;
    v.nPage = static_cast<UINT>(std::max(GetScrollPage(1), 0));
    v.nMax = std::max(GetScrollMax(1), 0);
    ::SetScrollInfo(GetSafeHwnd(), SB_VERT, &v, TRUE);
    SCROLLINFO h{};
    h.fMask = SIF_RANGE | SIF_PAGE;
    h.nMin = 0;
    h.nPage = static_cast<UINT>(std::max(GetScrollPage(0), 0));
    h.nMax = std::max(GetScrollMax(0), 0);
    ::SetScrollInfo(GetSafeHwnd(), SB_HORZ, &h, TRUE);
    ready = wasReady;
}

// Runs the scroll path without moving: for SB_THUMBPOSITION OnVScroll keeps the position read from
// the bar and ignores the one in the message. As side effects the page popup is closed and
// StopClickTimer is called.
void CAlbumThumbView::Redraw()
{
    if (GetSafeHwnd())
        SendMessage(WM_VSCROLL, SB_THUMBPOSITION, 0);
}

int CAlbumThumbView::HasChangedCells()
{
    if (!m_presenter || !m_presenter->UpdateMissingMarks())
        return 0;
    Redraw();
    return 1;
}

void CAlbumThumbView::ScrollToTop(int paint) { ScrollToEnd(SB_TOP, paint); }

void CAlbumThumbView::ScrollToEnd(UINT code, int paint)
{
    UpdateScrollRanges();
    const int wasReady = ready;
    if (!paint)
        ready = 0;
    SendMessage(WM_VSCROLL, code, 0);
    ready = wasReady;
}

// Makes the page at the position current and returns its index: with 5 pages, position 9 gives
// page 4. The presenter is made again only for another page or when there is none. Returns -1 when
// there are no pages, which also clears the state, or when the presenter cannot be made, which
// leaves m_shownPage as it was.
int CAlbumThumbView::ShowClampedPage(int position)
{
    const int pages = GetPageCount();
    if (pages <= 0) {
        ReleasePresenter();
        m_shownPage = -1;
        m_pageCounter.clear();
        return -1;
    }
    const int page = std::clamp(position, 0, pages - 1);
    if (page != m_shownPage || !m_presenter) {
        if (!CreatePresenter(page))
            return -1;
        // m_shownPage still holds the former page here. A presenter made again for the same page
        // keeps its pan offset.
        if (page != m_shownPage)
            m_panX = m_panY = 0;
    }
    m_shownPage = page;
    if (page != m_lastScrollPos) {
        SetScrollPos(SB_VERT, page, 1);
        m_lastScrollPos = page;
    }
    FormatPageCounter(page);
    return page;
}

LRESULT CAlbumThumbView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_VSCROLL) {
        OnVScroll(LOWORD(wParam));
        return 0;
    }
    return CScrollBaseView::WindowProc(message, wParam, lParam);
}

void CAlbumThumbView::OnVScroll(UINT code)
{
    int pos = 0, minimum = 0, maximum = 0, page = 0;
    GetVerticalState(&pos, &minimum, &maximum, &page);
    StopClickTimer();
    const int step = GetScrollStep();
    // The highest position a scroll bar can reach: a maximum of 9 with a page size of 3 gives 7,
    // with a page size of 1 it gives 9.
    const int last = maximum - page + 1;
    switch (code) {
    case SB_LINEUP:
    case SB_PAGEUP: pos = std::max(pos - step, minimum); break;
    case SB_LINEDOWN:
    case SB_PAGEDOWN: pos = std::min(pos + step, std::max(last, minimum)); break;
    // The end of a thumb drag. The popup has to be gone before ApplyScroll, which would otherwise
    // draw only the popup and not the page.
    case SB_THUMBPOSITION: HidePagePopup(); break;
    case SB_THUMBTRACK: {
        SCROLLINFO info{};
        // During a drag the thumb's place is in nTrackPos; nPos does not follow the thumb by
        // itself.
        info.fMask = SIF_TRACKPOS;
        ::GetScrollInfo(GetSafeHwnd(), SB_VERT, &info);
        pos = info.nTrackPos;
        if (!ShowPagePopup())
            return;
        break;
    }
    case SB_TOP: pos = minimum; break;
    case SB_BOTTOM:
        if (last >= pos)
            pos = last;
        break;
    default: return;
    }
    ApplyScroll(static_cast<int>(code), pos);
}

void CAlbumThumbView::ApplyScroll(int code, int position)
{
    if (!frameBuffer || !ready)
        return;
    // When no page can be shown, the view is covered with its plain background, so that the former
    // page does not stay visible.
    if (!ShowPage(position, code)) {
        ClearBackBuffer();
        frameBuffer->Blit(backgroundBuffer.get(), nullptr, nullptr);
    } else if (m_popup) {
        // While the thumb is dragged only the popup follows; the page is drawn at its release.
        RenderPagePopup();
        m_popup->Invalidate(FALSE);
        return;
    } else {
        DrawPage(nullptr);
    }
    Invalidate(FALSE);
}

bool CAlbumThumbView::ShowPagePopup()
{
    int pageWidth = 0, pageHeight = 0;
    GetPageSize(&pageWidth, &pageHeight);
    if (pageWidth <= 0 || pageHeight <= 0)
        return false;
    if (!m_popupFrame || !m_popupMask) {
        const std::string ui = AppResources().GetUIFolder();
        m_popupFrame = LoadJpegImage((ui + "/artAlbumThumbnail.jp").c_str(), 32);
        m_popupMask = LoadJpegImage((ui + "/artAlbumThumbnail_mask.jp").c_str(), 32);
        if (!m_popupFrame || !m_popupMask)
            return false;
    }
    const int frameWidth = m_popupFrame->width;
    // Text band, page scaled to the frame's width, and frame height together. A frame 160 wide and
    // 20 high with a page of 800 by 1000 gives 32 + 200 + 20 = 252.
    const int height = kPopupTextBand + frameWidth * pageHeight / pageWidth + m_popupFrame->height;
    POINT pointer{};
    ::GetCursorPos(&pointer);
    ScreenToClient(&pointer);
    // Centred on the pointer but kept inside the view: with a height of 252, a client height of
    // 600 and the pointer at 580, top is 348 and not 454. The upper limit is applied last, so a
    // popup taller than the view starts at 0.
    int top = std::min(pointer.y - height / 2, clientHeight - height);
    if (top < 1)
        top = 0;
    const RECT place{clientWidth - kPopupWidth, top, clientWidth, top + height};
    if (m_popup) {
        m_popup->MoveWindow(place, TRUE);
        return true;
    }
    // The picture comes before the window, because the window is created visible and its painting
    // reads the picture. If either fails, both are dropped and the next drag step tries again.
    m_popupPicture = std::make_unique<CRasterImage>(kPopupWidth, height, 32);
    if (!m_popupPicture->pixels) {
        m_popupPicture.reset();
        return false;
    }
    m_popup = std::make_unique<CPagePopup>(this);
    if (!m_popup->Create(nullptr, WS_CHILD | WS_VISIBLE, place, this)) {
        m_popup.reset();
        m_popupPicture.reset();
        return false;
    }
    return true;
}

// Stacks the popup from top to bottom: the frame's height, the scaled page, then the text band,
// the same sum that ShowPagePopup used for the picture's height. The page is drawn by the current
// presenter, so ShowPage must have run first, as it does in ApplyScroll.
void CAlbumThumbView::RenderPagePopup()
{
    CRasterImage* picture = m_popupPicture.get();
    int pageWidth = 0, pageHeight = 0;
    GetPageSize(&pageWidth, &pageHeight);
    if (!picture || !m_popupFrame || pageWidth <= 0 || pageHeight <= 0)
        return;
    FillImageRect(picture, 0, 0, picture->width, picture->height, kPopupColour);
    const int frameWidth = m_popupFrame->width, frameHeight = m_popupFrame->height;
    const int left = (kPopupWidth - frameWidth) / 2;
    const int thumbHeight = frameWidth * pageHeight / pageWidth;
    if (m_presenter && thumbHeight > 0) {
        // The page small: its background, then its pictures with their edges.
        CRasterImage thumbnail(frameWidth, thumbHeight, 32);
        if (thumbnail.pixels) {
            // White stays wherever no background is drawn, for example when the presenter has
            // none.
            FillImageRect(&thumbnail, 0, 0, frameWidth, thumbHeight, 0xFFFFFF);
            if (CImageBase* background = m_presenter->GetBackground(display.get()))
                ConvertImage(&thumbnail, nullptr, background, nullptr);
            const RECT all{0, 0, frameWidth, thumbHeight};
            m_presenter->DrawItems(display.get(), &thumbnail, &all, m_args);
            const RECT to{left, frameHeight, left + frameWidth, frameHeight + thumbHeight};
            ConvertImage(picture, &to, &thumbnail, nullptr);
        }
    }
    MaskBlendImage(picture, left, 0, m_popupFrame.get(), m_popupMask.get(), nullptr, nullptr);
    FormatPageCounter(std::max(m_shownPage, 0));
    LOGFONT font{};
    InitLogFont(&font, 12, 400, 0, 0, 0, 0, 0, nullptr);
    // Centres the 12 high text in the band of 32, which leaves 10 above it.
    DrawTextOnImage(picture, left, picture->height - kPopupTextBand + (kPopupTextBand - 12) / 2, m_pageCounter.c_str(),
                    &font, 0x000000, display.get());
}

// The window goes before the picture that its painting reads.
void CAlbumThumbView::HidePagePopup()
{
    m_popup.reset();
    m_popupPicture.reset();
}

// Draws into the frame buffer when no target is given. The whole image is filled first, so that
// nothing of the former page remains around a smaller or panned one.
void CAlbumThumbView::DrawPage(CImageBase* target)
{
    CImageBase* into = target ? target : frameBuffer.get();
    if (!into)
        return;
    FillImageRect(into, 0, 0, into->width, into->height, backgroundColour);
    if (m_presenter)
        m_presenter->Draw(display.get(), into, m_args);
}

// Takes a zero-based index: 2 of 12 pages ends in "3/12". Without pages the text is left empty.
void CAlbumThumbView::FormatPageCounter(int index)
{
    const int count = GetPageCount();
    m_pageCounter.clear();
    if (count > 0) {
        char text[300];
        std::snprintf(text, sizeof text, "%s %d/%d", AppResources().LoadUIString(kPageText), index + 1, count);
        m_pageCounter = text;
    }
}

// Nonzero when the page with its margins exceeds the client area in either direction. The
// horizontal margin counts twice and the vertical one once: a page 800 wide with a margin of 10
// needs a client width of 820.
int CAlbumThumbView::IsPanMode()
{
    int w = 0, h = 0;
    if (!m_presenter || !GetPageSize(&w, &h))
        return 0;
    return clientWidth < w + 2 * m_hMargin || clientHeight < h + m_vMargin ? 1 : 0;
}

void CAlbumThumbView::OnSize(UINT type, int cx, int cy)
{
    CScrollBaseView::OnSize(type, cx, cy);
    if (!ready)
        return;
    UpdateScrollRanges();
    Redraw();
}

// The button state and capture are set before the hit test, so the release reaches this view even
// if the pointer leaves it. A negative item means empty space; OnMouseMove and OnLButtonUp later
// rely on m_pressOnEmpty to pan or to select.
void CAlbumThumbView::PressDispatch(UINT flags, POINT point)
{
    m_buttonDown = 1;
    SetCapture();
    int page = -1, item = -1, kind = 1;
    if (!HitTest(point.x, point.y, &page, &item, &kind))
        return;
    m_press = point;
    m_pressOnEmpty = item < 0 ? 1 : 0;
    if (m_pressOnEmpty)
        m_panAtPress = POINT{m_panX, m_panY};
    else
        HasChangedCells();
    // Ctrl alone toggles the item; Shift, with or without Ctrl, selects a range. On empty space a
    // modifier makes no selection call at the press.
    if (flags & (MK_SHIFT | MK_CONTROL)) {
        if (item < 0)
            return;
        if ((flags & MK_CONTROL) && !(flags & MK_SHIFT))
            ToggleItem(page, item, kind, point.x, point.y);
        else
            SelectRange(page, item, kind, point.x, point.y);
        return;
    }
    ClickItem(page, item, kind, point.x, point.y);
}

void CAlbumThumbView::OnLButtonDown(UINT flags, POINT point) { PressDispatch(flags, point); }

void CAlbumThumbView::OnMouseMove(UINT flags, POINT point)
{
    if (!(flags & MK_LBUTTON) || !m_buttonDown || !m_pressOnEmpty || !IsPanMode())
        return;
    int w = 0, h = 0;
    GetPageSize(&w, &h);
    const int rangeX = std::abs(clientWidth - (w + 2 * m_hMargin));
    const int rangeY = std::abs(clientHeight - (h + m_vMargin));
    // The offset is counted from the press and not from the last move, so passing a limit adds no
    // drift. With a client width of 600 and 820 needed, m_panX stays between -220 and 0.
    m_panX = std::clamp(static_cast<int>(point.x - m_press.x + m_panAtPress.x), -rangeX, 0);
    m_panY = std::clamp(static_cast<int>(point.y - m_press.y + m_panAtPress.y), -rangeY, 0);
    Redraw();
}

void CAlbumThumbView::OnLButtonUp(UINT, POINT point)
{
    ReleaseCapture();
    // m_buttonDown rules out a release whose press did not start here. In pan mode the drag has
    // already moved the page, so no band is selected.
    if (m_pressOnEmpty && m_buttonDown && !IsPanMode()) {
        SelectInBand(point.x, point.y);
        NotifySelection(1);
        Redraw();
    }
    m_buttonDown = 0;
    m_pressOnEmpty = 0;
}

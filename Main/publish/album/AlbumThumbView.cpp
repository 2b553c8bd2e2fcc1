#include "Main/publish/album/AlbumThumbView.h"

#include "Main/core/display/DDrawDisplay.h"
#include "Main/core/display/SurfaceImage.h"
#include "Main/core/imageops/ImageOps.h"
#include "Main/core/util/AppResources.h"
#include "Main/publish/album/EdgeCache.h"
#include "Main/publish/album/PagePresenter.h"
#include "Main/publish/album/PageTextDrawing.h"
#include "Platform/base/WinMessages.h"
#include "Platform/ui/controls/ScrollBars.h"
#include "Platform/ui/windows/Input.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr unsigned kPageText = 15097;

} // namespace

CAlbumThumbView::CAlbumThumbView(std::uint32_t background)
    : CScrollBaseView(background, false), m_edges(std::make_unique<CEdgeCache>())
{
    m_args.edges = m_edges.get();
}

CAlbumThumbView::~CAlbumThumbView() { m_presenter.reset(); }

void CAlbumThumbView::ReleasePresenter() { m_presenter.reset(); }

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

void CAlbumThumbView::Redraw()
{
    if (GetSafeHwnd())
        SendMessage(WM_VSCROLL, SB_THUMBPOSITION, 0);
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
    const int last = maximum - page + 1;
    switch (code) {
    case SB_LINEUP:
    case SB_PAGEUP: pos = std::max(pos - step, minimum); break;
    case SB_LINEDOWN:
    case SB_PAGEDOWN: pos = std::min(pos + step, std::max(last, minimum)); break;
    case SB_THUMBPOSITION: break;
    case SB_THUMBTRACK: {
        SCROLLINFO info{};
        info.fMask = SIF_TRACKPOS;
        ::GetScrollInfo(GetSafeHwnd(), SB_VERT, &info);
        pos = info.nTrackPos;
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
    if (!ShowPage(position, code)) {
        ClearBackBuffer();
        frameBuffer->Blit(backgroundBuffer.get(), nullptr, nullptr);
    } else {
        DrawPage(nullptr);
    }
    Invalidate(FALSE);
}

void CAlbumThumbView::DrawPage(CImageBase* target)
{
    CImageBase* into = target ? target : frameBuffer.get();
    if (!into)
        return;
    FillImageRect(into, 0, 0, into->width, into->height, backgroundColour);
    if (m_presenter)
        m_presenter->Draw(display.get(), into, m_args);
}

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
    m_panX = std::clamp(static_cast<int>(point.x - m_press.x + m_panAtPress.x), -rangeX, 0);
    m_panY = std::clamp(static_cast<int>(point.y - m_press.y + m_panAtPress.y), -rangeY, 0);
    Redraw();
}

void CAlbumThumbView::OnLButtonUp(UINT, POINT point)
{
    ReleaseCapture();
    if (m_pressOnEmpty && m_buttonDown && !IsPanMode()) {
        SelectInBand(point.x, point.y);
        NotifySelection(1);
        Redraw();
    }
    m_buttonDown = 0;
    m_pressOnEmpty = 0;
}

/*
 * Puts QScrollBar children on a window's widget and turns their signals into scroll messages. The
 * set and get functions find a bar by its object name among the host's direct children, and
 * SetScrollInfo makes it when it is not there yet. User input runs from Qt's slider signals
 * through OnAction and Send to the CWnd that owns the widget, which answers by setting a position.
 * ScrollWindow does not touch the bars: it shifts pixels in the widget's backing image together
 * with the region that waits for painting.
 */
#include "Platform/ui/controls/ScrollBars.h"

#include "Platform/ui/windows/UiApplication.h"
#include "Platform/ui/windows/WndWidget.h"

#include <QEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

#include <algorithm>

namespace {

// Indexed by SB_HORZ (0) and SB_VERT (1). Of finds a bar by these names, so the constructor has to
// set the same ones.
const char* const kBarNames[2] = {"window-hscroll", "window-vscroll"};

QRect ToQRect(const RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

// One scroll bar of a window. It keeps the range in the window's terms and shows the part of it
// the thumb can reach; every click or drag becomes a scroll message, and the window decides where
// the bar goes.
class CWindowScrollBar final : public QScrollBar
{
public:
    CWindowScrollBar(CWndWidget* host, int bar)
        : QScrollBar(bar == SB_VERT ? Qt::Vertical : Qt::Horizontal, host), m_host(host), m_bar(bar)
    {
        setObjectName(kBarNames[bar]);
        setFocusPolicy(Qt::NoFocus);
        hide();
        host->installEventFilter(this);
        connect(this, &QAbstractSlider::actionTriggered, this, [this](int action) { OnAction(action); });
        connect(this, &QAbstractSlider::sliderReleased, this, [this] {
            Send(SB_THUMBPOSITION, sliderPosition());
            Send(SB_ENDSCROLL, 0);
        });
    }

    static CWindowScrollBar* Of(QWidget* host, int bar)
    {
        return host ? host->findChild<CWindowScrollBar*>(kBarNames[bar], Qt::FindDirectChildrenOnly) : nullptr;
    }

    void SetRange(int min, int max, UINT page)
    {
        m_min = min;
        // A maximum below the minimum is raised to it, which keeps the bounds of the clamp in
        // LastPosition in order.
        m_max = std::max(min, max);
        m_page = page;
        const int lastPos = LastPosition();
        setRange(m_min, lastPos);
        setPageStep(static_cast<int>(std::clamp<UINT>(std::max<UINT>(page, 1), 1, 0x7FFFFFFF)));
        // The bar shows while the page is smaller than the number of positions: for 0 to 99, page
        // 99 shows it and page 100 hides it. The wide type keeps the subtraction from overflowing
        // on extreme ranges.
        const bool show = m_max > m_min && static_cast<long long>(m_page) <= static_cast<long long>(m_max) - m_min;
        // isHidden is the bar's own flag; isVisible would also be false while the host itself is
        // not shown.
        if (show != !isHidden()) {
            setVisible(show);
            Layout(m_host);
        }
    }

    int Min() const { return m_min; }
    int Max() const { return m_max; }
    UINT Page() const { return m_page; }

    // Places the window's bars at its edges and gives the rest to the client area.
    static void Layout(QWidget* host)
    {
        CWindowScrollBar* vert = Of(host, SB_VERT);
        CWindowScrollBar* horz = Of(host, SB_HORZ);
        const int extent = host->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, host);
        const bool v = vert && !vert->isHidden(), h = horz && !horz->isHidden();
        const int w = host->width(), ht = host->height();
        // With both bars shown each stops short of the shared corner: in a host of 200 by 100 with
        // an extent of 16, the vertical bar is 84 high and the horizontal one 184 wide.
        if (v)
            vert->setGeometry(w - extent, 0, extent, std::max(ht - (h ? extent : 0), 0));
        if (h)
            horz->setGeometry(0, ht - extent, std::max(w - (v ? extent : 0), 0), extent);
        const QMargins kept = host->contentsMargins(); // a menu bar above stays
        // Right and bottom are set afresh, so hiding a bar gives its strip back.
        host->setContentsMargins(kept.left(), kept.top(), v ? extent : 0, h ? extent : 0);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_host && event->type() == QEvent::Resize)
            Layout(m_host);
        return false;
    }

    // Wheel turns belong to the window, which scrolls by its own rules.
    void wheelEvent(QWheelEvent* event) override { event->ignore(); }

private:
    // The last position that still shows a full page: 0 to 99 with page 10 gives 90. Page 0 counts
    // as 1 and gives 99, and a page larger than the range gives the minimum.
    int LastPosition() const
    {
        const long long last = static_cast<long long>(m_max) - std::max<UINT>(m_page, 1) + 1;
        return static_cast<int>(std::clamp<long long>(last, m_min, m_max));
    }

    void OnAction(int action)
    {
        UINT code;
        switch (action) {
        case SliderSingleStepAdd: code = SB_LINEDOWN; break;
        case SliderSingleStepSub: code = SB_LINEUP; break;
        case SliderPageStepAdd: code = SB_PAGEDOWN; break;
        case SliderPageStepSub: code = SB_PAGEUP; break;
        case SliderToMinimum: code = SB_TOP; break;
        case SliderToMaximum: code = SB_BOTTOM; break;
        case SliderMove: Send(SB_THUMBTRACK, sliderPosition()); return;
        default: return;
        }
        // Qt has already moved the thumb; the window's answer decides where it goes.
        setSliderPosition(value());
        // Sent after the thumb is put back, because Qt takes the slider position as the value once
        // this slot returns: a position the window sets while handling the message stays.
        Send(code, 0);
    }

    void Send(UINT code, int position)
    {
        if (CWnd* wnd = m_host->Owner())
            wnd->SendMessage(m_bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL, MAKESCROLLWPARAM(code, position), 0);
    }

    CWndWidget* m_host;
    int m_bar;
    int m_min = 0;
    int m_max = 0;
    UINT m_page = 0;
};

// Rejects other bar numbers before they can index kBarNames, and calls from outside the UI thread.
CWndWidget* HostOf(HWND window, int bar)
{
    if (bar != SB_HORZ && bar != SB_VERT)
        return nullptr;
    return IsUiThread() ? WidgetOfHandle(window) : nullptr;
}

} // namespace

int SetScrollInfo(HWND window, int bar, const SCROLLINFO* info, BOOL)
{
    CWndWidget* host = HostOf(window, bar);
    if (!host || !info)
        return 0;
    CWindowScrollBar* sb = CWindowScrollBar::Of(host, bar);
    if (!sb)
        sb = new CWindowScrollBar(host, bar);
    // Range and page go in before the position, since setValue clamps to the range in force. A
    // field the mask leaves out keeps its present value.
    if (info->fMask & (SIF_RANGE | SIF_PAGE))
        sb->SetRange((info->fMask & SIF_RANGE) ? info->nMin : sb->Min(), (info->fMask & SIF_RANGE) ? info->nMax : sb->Max(),
                     (info->fMask & SIF_PAGE) ? info->nPage : sb->Page());
    if (info->fMask & SIF_POS)
        sb->setValue(info->nPos);
    return sb->value();
}

BOOL GetScrollInfo(HWND window, int bar, SCROLLINFO* info)
{
    CWindowScrollBar* sb = CWindowScrollBar::Of(HostOf(window, bar), bar);
    if (!sb || !info)
        return FALSE;
    if (info->fMask & SIF_RANGE) {
        info->nMin = sb->Min();
        info->nMax = sb->Max();
    }
    if (info->fMask & SIF_PAGE)
        info->nPage = sb->Page();
    if (info->fMask & SIF_POS)
        info->nPos = sb->value();
    if (info->fMask & SIF_TRACKPOS)
        info->nTrackPos = sb->sliderPosition();
    return TRUE;
}

int GetScrollPos(HWND window, int bar)
{
    SCROLLINFO info;
    info.fMask = SIF_POS;
    return GetScrollInfo(window, bar, &info) ? info.nPos : 0;
}

int SetScrollPos(HWND window, int bar, int position, BOOL redraw)
{
    // Read first, as SetScrollInfo answers the new position.
    const int before = GetScrollPos(window, bar);
    SCROLLINFO info;
    info.fMask = SIF_POS;
    info.nPos = position;
    SetScrollInfo(window, bar, &info, redraw);
    return before;
}

BOOL ScrollWindow(HWND window, int dx, int dy, const RECT* scroll, const RECT* clip)
{
    CWnd* wnd = IsUiThread() ? CWnd::FromHandle(window) : nullptr;
    CWndWidget* w = wnd ? WidgetOfHandle(window) : nullptr;
    if (!w)
        return FALSE;
    RECT client;
    wnd->GetClientRect(&client);
    QRect area = ToQRect(client);
    if (scroll)
        area &= ToQRect(*scroll);
    if (clip)
        area &= ToQRect(*clip);
    if (area.isEmpty())
        return TRUE;
    QImage& backing = w->Backing();
    // The pixels that are still inside the area after the move. For an area 100 wide and dx 10,
    // columns 0 to 89 move to 10 to 99, and 0 to 9 are uncovered.
    const QRect from = area.translated(-dx, -dy) & area;
    const QRect to = from.translated(dx, dy);
    if (!from.isEmpty()) {
        // Copied out first because source and target overlap in the same image.
        const QImage part = backing.copy(from);
        QPainter painter(&backing);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(to.topLeft(), part);
    }
    const QRegion waiting = w->invalid & area;
    // Waiting parts follow their pixels; what moves out of the area is dropped.
    w->invalid -= waiting;
    w->invalid += waiting.translated(dx, dy) & area;
    // When the move is larger than the area, `to` is empty and the whole area counts as uncovered.
    const QRegion uncovered = QRegion(area) - QRegion(to);
    if (!uncovered.isEmpty()) {
        w->invalid += uncovered;
        w->eraseNeeded = true;
    }
    w->update(area);
    return TRUE;
}

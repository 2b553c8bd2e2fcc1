#include "Platform/ui/windows/WindowDc.h"

#include "Platform/ui/windows/Wnd.h"
#include "Platform/ui/windows/WndWidget.h"

#include <QImage>
#include <QRegion>

#include <utility>

namespace {

// The window's pixels as its client coordinates see them: the whole backing picture, or, below a
// menu bar, a picture sharing the backing's rows from the client area's top on.
QImage* ClientPixels(CWndWidget* widget, std::unique_ptr<QImage>& view)
{
    QImage& backing = widget->Backing();
    const QPoint origin = ClientOrigin(widget);
    if (origin.isNull() || backing.isNull())
        return &backing;
    const QRect client = QRect(origin, widget->contentsRect().size()).intersected(backing.rect());
    if (client.isEmpty())
        return &backing;
    uchar* first = backing.bits() + client.top() * backing.bytesPerLine() + client.left() * 4;
    view = std::make_unique<QImage>(first, client.width(), client.height(), backing.bytesPerLine(), backing.format());
    return view.get();
}

} // namespace

CPaintDC::CPaintDC(CWnd* window) : m_window(window)
{
    CWndWidget* widget = window ? static_cast<CWndWidget*>(window->Widget()) : nullptr;
    if (!widget)
        return;
    QRegion area = widget->invalid.translated(-ClientOrigin(widget));
    QRect bounds = area.boundingRect();
    rcPaint = RECT{bounds.left(), bounds.top(), bounds.left() + bounds.width(), bounds.top() + bounds.height()};
    Attach(ClientPixels(widget, m_clientView));
    if (!IsValid())
        return;
    ClipTo(area);
    if (std::exchange(widget->eraseNeeded, false))
        window->WindowProc(WM_ERASEBKGND, reinterpret_cast<WPARAM>(static_cast<CDC*>(this)), 0);
    widget->invalid = QRegion();
}

CPaintDC::~CPaintDC()
{
    Finish();
    // Outside a paint event (a direct WM_PAINT) the result must still reach the screen.
    if (auto* widget = m_window ? static_cast<CWndWidget*>(m_window->Widget()) : nullptr; widget && !widget->painting)
        widget->Flush(QRect(rcPaint.left, rcPaint.top, rcPaint.right - rcPaint.left, rcPaint.bottom - rcPaint.top)
                          .translated(ClientOrigin(widget)));
}

CClientDC::CClientDC(CWnd* window) : m_window(window)
{
    if (auto* widget = window ? static_cast<CWndWidget*>(window->Widget()) : nullptr)
        Attach(ClientPixels(widget, m_clientView));
}

CClientDC::~CClientDC()
{
    Finish();
    if (auto* widget = m_window ? static_cast<CWndWidget*>(m_window->Widget()) : nullptr)
        widget->Flush(widget->rect());
}

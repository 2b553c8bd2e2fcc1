/*
 * Runs a nested Qt event loop and shows its input to a caller's filter as Win32 messages. Run
 * installs Impl as an event filter on the application; eventFilter translates each mouse or key
 * event and Offer hands it over as an MSG, whose answer decides whether Qt still delivers the
 * event. Exit, the timeout and a lost window or capture all meet in End, which records the result
 * that Run returns. A timeout has to be set before Run, which is where its timer starts.
 */
#include "Platform/ui/windows/InputLoop.h"

#include "Platform/ui/windows/WndWidget.h"

#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>

namespace {

// Moves are tested first because Qt reports no button for them, and the switch would answer 0.
// That 0 is kept for buttons without a message here, and eventFilter then leaves the event to Qt.
UINT MouseMessageOf(const QMouseEvent* event)
{
    const bool press = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
    const bool dbl = event->type() == QEvent::MouseButtonDblClick;
    if (event->type() == QEvent::MouseMove)
        return WM_MOUSEMOVE;
    switch (event->button()) {
    case Qt::LeftButton: return dbl ? WM_LBUTTONDBLCLK : press ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    case Qt::RightButton: return dbl ? WM_RBUTTONDBLCLK : press ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    case Qt::MiddleButton: return dbl ? WM_MBUTTONDBLCLK : press ? WM_MBUTTONDOWN : WM_MBUTTONUP;
    default: return 0;
    }
}

// A hidden window whose timer ends the loop, so that the time runs on the layer's clock.
class CTimeoutWnd : public CWnd
{
public:
    std::function<void()> expired;

protected:
    void OnTimer(UINT_PTR) override
    {
        KillTimer(1);
        if (expired)
            expired();
    }
};

} // namespace

struct CInputLoop::Impl : QObject
{
    CWnd* window = nullptr;
    HWND handle = nullptr;
    bool captured = false;
    Filter filter;
    QEventLoop* loop = nullptr;
    int result = -1;
    bool ended = false;
    UINT timeout = 0;
    int timeoutCode = 0;
    bool hasTimeout = false;
    CTimeoutWnd timer;

    // The first end wins: once `ended` is set, a later Exit or timeout cannot replace the code.
    void End(int code)
    {
        if (ended)
            return;
        ended = true;
        result = code;
        if (loop)
            loop->exit(code);
    }

    // IsWindow is asked first, by handle. Capture counts only if the window held it when Run
    // began, so an operation without capture is not ended for lacking it.
    bool StillValid()
    {
        if (!IsWindow(handle) || (captured && CWnd::GetCapture() != window)) {
            End(-1);
            return false;
        }
        return true;
    }

    bool Offer(UINT message, WPARAM wParam, LPARAM lParam, POINT pt)
    {
        MSG m;
        m.hwnd = handle;
        m.message = message;
        m.wParam = wParam;
        m.lParam = lParam;
        m.pt = pt;
        return filter && filter(m);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (ended)
            return false;
        // Checked on events of every kind, not just input, so a window that goes away ends the
        // loop at the next event to pass through.
        if (!StillValid())
            return false;
        // Input reaches a desktop window once, before the window hands it to its widgets (and a
        // widget that ignores it hands it on to its parent): it is offered at the window.
        if (!watched->isWindowType())
            return false;
        switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            const UINT message = MouseMessageOf(mouse);
            if (!message)
                return false;
            const QPoint global = mouse->globalPosition().toPoint();
            POINT screen{global.x(), global.y()};
            POINT client = screen;
            window->ScreenToClient(&client);
            const bool taken =
                Offer(message, MouseKeyFlags(mouse->buttons(), mouse->modifiers()), MAKELPARAM(client.x, client.y), screen);
            // The filter may have destroyed the window or released the capture, so this ends the
            // loop now instead of at the next event.
            StillValid();
            return taken;
        }
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            auto* key = static_cast<QKeyEvent*>(event);
            // Key events carry no position, so `pt` is taken from the cursor.
            const QPoint global = QCursor::pos();
            const POINT screen{global.x(), global.y()};
            bool taken = false;
            if (const UINT vk = VirtualKeyOfQtKey(key->key())) {
                const bool down = event->type() == QEvent::KeyPress;
                // A release carries the Win32 bits for repeat count 1, key previously down (bit
                // 30) and key going up (bit 31): 0xC0000001.
                const LPARAM flags = down ? KeyMessageFlags(key->isAutoRepeat())
                                          : static_cast<LPARAM>(1u | (1u << 30) | (1u << 31));
                taken = Offer(down ? WM_KEYDOWN : WM_KEYUP, vk, flags, screen);
            }
            // Characters follow only a press that the filter left and that did not end the loop.
            // Offer stands before `|| taken` so that each character is offered even after an
            // earlier one was taken.
            if (!taken && !ended && event->type() == QEvent::KeyPress) {
                for (QChar c : KeyMessageCharacters(key))
                    taken = Offer(WM_CHAR, c.unicode(), KeyMessageFlags(key->isAutoRepeat()), screen) || taken;
            }
            StillValid();
            return taken;
        }
        case QEvent::ShortcutOverride:
            // Shortcuts of menus and dialogs wait until the operation ends.
            event->accept();
            return true;
        default: return false;
        }
    }
};

CInputLoop::CInputLoop(CWnd* window) : m_impl(std::make_unique<Impl>())
{
    m_impl->window = window;
    m_impl->handle = window ? window->GetSafeHwnd() : nullptr;
}

CInputLoop::~CInputLoop()
{
    if (m_impl->timer.GetSafeHwnd())
        m_impl->timer.DestroyWindow();
}

void CInputLoop::SetTimeout(UINT ms, int code)
{
    m_impl->hasTimeout = true;
    m_impl->timeout = ms;
    m_impl->timeoutCode = code;
}

int CInputLoop::Run(Filter filter)
{
    Impl& d = *m_impl;
    // A non-null `loop` means Run is already active, so a call from inside the filter is refused
    // with -1.
    if (!IsWindow(d.handle) || d.loop || !qApp)
        return -1;
    d.filter = std::move(filter);
    d.captured = CWnd::GetCapture() == d.window;
    // Ending state is reset for each run, so an Exit made before Run has no effect on it.
    d.ended = false;
    d.result = -1;
    if (d.hasTimeout && !d.timer.GetSafeHwnd()) {
        d.timer.Create("", WS_POPUP, RECT{0, 0, 1, 1}, nullptr);
        d.timer.expired = [this] { m_impl->End(m_impl->timeoutCode); };
        d.timer.SetTimer(1, d.timeout);
    }
    QEventLoop loop;
    d.loop = &loop;
    qApp->installEventFilter(&d);
    // QEventLoop::exit does nothing to a loop that is not yet running, so if End has already been
    // called, exec must be skipped.
    if (!d.ended)
        loop.exec(QEventLoop::AllEvents);
    qApp->removeEventFilter(&d);
    // The loop lives on this stack frame; clearing the pointer keeps a later Exit from reaching
    // it.
    d.loop = nullptr;
    if (d.timer.GetSafeHwnd())
        d.timer.DestroyWindow();
    // Taken from End's record, not from exec, so a loop that the application's quit ended still
    // answers -1.
    return d.result;
}

void CInputLoop::Exit(int code) { m_impl->End(code); }

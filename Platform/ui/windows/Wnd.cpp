#include "Platform/ui/windows/Wnd.h"

#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/windows/UiApplication.h"
#include "Platform/ui/windows/WindowDc.h"
#include "Platform/ui/windows/WndWidget.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWheelEvent>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <unordered_map>
#include <map>
#include <vector>

namespace {

// Handles are never reused, so a stale handle can only miss, never reach another window.
std::mutex g_registryMutex;
std::unordered_map<HWND, CWndWidget*> g_registry;
std::uintptr_t g_lastHandle = 0;
// Posted messages are numbered; RemovePostedMessages drops those of a window and number posted
// before its call (Qt cannot take one kind of message out of its queue).
std::uint64_t g_postSerial = 0;
std::map<std::pair<HWND, UINT>, std::uint64_t> g_dropBefore;

bool IsDropped(HWND window, UINT message, std::uint64_t serial)
{
    std::lock_guard lock(g_registryMutex);
    auto it = g_dropBefore.find({window, message});
    return it != g_dropBefore.end() && serial < it->second;
}

// The manual timer clock (UI thread only): its time, and the timers that run on it.
struct ManualTimer
{
    HWND window;
    UINT_PTR id;
    UINT elapse;
    std::uint64_t due;
    std::uint64_t order; // ties go in the order the timers were set
};
bool g_manualTimers = false;
std::uint64_t g_manualNow = 0;
std::uint64_t g_manualOrder = 0;
std::vector<ManualTimer> g_manualTimerList;

bool EraseManualTimer(HWND window, UINT_PTR id)
{
    auto it = std::find_if(g_manualTimerList.begin(), g_manualTimerList.end(),
                           [&](const ManualTimer& t) { return t.window == window && t.id == id; });
    if (it == g_manualTimerList.end())
        return false;
    g_manualTimerList.erase(it);
    return true;
}

HWND g_captureWindow = nullptr; // UI thread only
HWND g_focusWindow = nullptr;   // UI thread only: the window WM_SETFOCUS last went to

constexpr QEvent::Type kPostedMessageEvent = static_cast<QEvent::Type>(QEvent::User + 101);
constexpr QEvent::Type kSentMessageEvent = static_cast<QEvent::Type>(QEvent::User + 102);
constexpr QEvent::Type kPresentEvent = static_cast<QEvent::Type>(QEvent::User + 103);

// Pixels a worker thread hands to the UI thread to draw into a window.
struct PresentPixelsEvent : QEvent
{
    PresentPixelsEvent(QImage image, QRect destination)
        : QEvent(kPresentEvent), image(std::move(image)), destination(destination)
    {
    }
    QImage image;
    QRect destination;
};

QImage::Format FormatOfDepth(int bitsPerPixel)
{
    switch (bitsPerPixel) {
    case 32: return QImage::Format_RGB32;
    case 24: return QImage::Format_BGR888;
    case 16: return QImage::Format_RGB16;
    default: return QImage::Format_Invalid;
    }
}

struct PostedMessage : QEvent
{
    PostedMessage(UINT message, WPARAM wParam, LPARAM lParam, QEvent::Type type = kPostedMessageEvent)
        : QEvent(type), message(message), wParam(wParam), lParam(lParam)
    {
    }
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::uint64_t serial = 0;
};

// What a sending worker waits on. The event that carries it completes it when handled, and also
// when it is dropped unhandled (the window went away), so the sender never waits forever.
struct SendState
{
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    LRESULT result = 0;

    void Finish(LRESULT value)
    {
        std::lock_guard lock(mutex);
        if (finished)
            return;
        result = value;
        finished = true;
        done.notify_all();
    }
};

struct SentMessage : PostedMessage
{
    SentMessage(UINT message, WPARAM wParam, LPARAM lParam, std::shared_ptr<SendState> state)
        : PostedMessage(message, wParam, lParam, kSentMessageEvent), state(std::move(state))
    {
    }
    ~SentMessage() override { state->Finish(0); }
    std::shared_ptr<SendState> state;
};

HWND Register(CWndWidget* widget)
{
    std::lock_guard lock(g_registryMutex);
    HWND handle = reinterpret_cast<HWND>(++g_lastHandle);
    g_registry[handle] = widget;
    return handle;
}

void Unregister(HWND handle)
{
    std::lock_guard lock(g_registryMutex);
    g_registry.erase(handle);
    for (auto it = g_dropBefore.lower_bound({handle, 0}); it != g_dropBefore.end() && it->first.first == handle;)
        it = g_dropBefore.erase(it);
}

} // namespace

WPARAM MouseKeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    WPARAM flags = 0;
    if (buttons & Qt::LeftButton)
        flags |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        flags |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton)
        flags |= MK_MBUTTON;
    if (modifiers & Qt::ShiftModifier)
        flags |= MK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        flags |= MK_CONTROL;
    return flags;
}

UINT VirtualKeyOfQtKey(int qtKey)
{
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
        return static_cast<UINT>(qtKey); // same codes as the virtual keys
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12)
        return VK_F1 + static_cast<UINT>(qtKey - Qt::Key_F1);
    switch (qtKey) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    default: return 0;
    }
}

namespace {

CWndWidget* AsWndWidget(QWidget* widget) { return dynamic_cast<CWndWidget*>(widget); }

CWnd* OwnerOf(QWidget* widget)
{
    CWndWidget* w = AsWndWidget(widget);
    return w ? w->Owner() : nullptr;
}

QRect ToQRect(const RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

// Where a child stands in Qt's coordinates: the parent's client area may start below its menu bar.
QPoint ChildOffset(const QWidget* widget)
{
    const QWidget* parent = widget->isWindow() ? nullptr : widget->parentWidget();
    return parent ? ClientOrigin(parent) : QPoint(0, 0);
}

} // namespace

QPoint ClientOrigin(const QWidget* widget)
{
    const QMargins m = widget->contentsMargins();
    return QPoint(m.left(), m.top());
}

CWnd* WindowOfWidget(QWidget* widget)
{
    for (; widget; widget = widget->isWindow() ? nullptr : widget->parentWidget())
        if (CWnd* wnd = OwnerOf(widget))
            return wnd;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------

struct CWnd::Impl
{
    CWndWidget* widget = nullptr;
    std::string text;
    QSize lastSize{-1, -1};
    QSize lastClient{-1, -1};
    QEventLoop* modalLoop = nullptr;
    CFont* font = nullptr;

    // WM_SIZE is sent when the client size changes, whether Qt reports it now or on the next show,
    // or because scroll bars came or went (they take the right and bottom edges of the widget).
    void SizeChanged(CWnd* wnd)
    {
        QSize size = widget->size();
        QSize client = ClientSize(widget);
        if (size == lastSize && client == lastClient)
            return;
        if (size != lastSize) {
            QImage& backing = widget->Backing();
            QImage resized(std::max(size.width(), 1), std::max(size.height(), 1), QImage::Format_RGB32);
            resized.fill(Qt::white);
            if (!backing.isNull()) {
                QPainter p(&resized);
                p.drawImage(0, 0, backing);
            }
            backing = std::move(resized);
            widget->invalid = QRegion(0, 0, size.width(), size.height());
            widget->eraseNeeded = true;
        }
        lastSize = size;
        lastClient = client;
        wnd->WindowProc(WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.width(), client.height()));
    }

    // The client area leaves out the bars at the edges: scroll bars right and below, a menu bar above.
    static QSize ClientSize(const QWidget* w)
    {
        QRect c = w->contentsRect();
        return QSize(std::max(c.width(), 0), std::max(c.height(), 0));
    }
};

CWndWidget* WidgetOfHandle(HWND window)
{
    std::lock_guard lock(g_registryMutex);
    auto it = g_registry.find(window);
    return it == g_registry.end() ? nullptr : it->second;
}

BOOL IsWindow(HWND window) { return WidgetOfHandle(window) != nullptr; }

LPARAM KeyMessageFlags(bool autoRepeat) { return 1 | (autoRepeat ? (1 << 30) : 0); }

QString KeyMessageCharacters(const QKeyEvent* key)
{
    // Shift+Tab comes as a key of its own without text.
    if (key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && key->text().isEmpty()))
        return QStringLiteral("\t");
    QString typed;
    for (QChar c : key->text()) {
        const char16_t code = c.unicode();
        const bool control = code < 0x20 && code != 0x08 && code != 0x09 && code != 0x0D && code != 0x1B;
        if (!control && code != 0x7F)
            typed += c;
    }
    return typed;
}

BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The registry lock is held while posting so that the window cannot be deleted in between.
    std::lock_guard lock(g_registryMutex);
    auto it = g_registry.find(window);
    if (it == g_registry.end())
        return FALSE;
    auto* posted = new PostedMessage(message, wParam, lParam);
    posted->serial = ++g_postSerial;
    QCoreApplication::postEvent(it->second, posted);
    return TRUE;
}

void RemovePostedMessages(HWND window, UINT message)
{
    std::lock_guard lock(g_registryMutex);
    if (g_registry.count(window))
        g_dropBefore[{window, message}] = g_postSerial + 1;
}

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (IsUiThread()) {
        CWnd* wnd = CWnd::FromHandle(window);
        return wnd ? wnd->WindowProc(message, wParam, lParam) : 0;
    }
    auto state = std::make_shared<SendState>();
    {
        std::lock_guard lock(g_registryMutex);
        auto it = g_registry.find(window);
        if (it == g_registry.end())
            return 0;
        QCoreApplication::postEvent(it->second, new SentMessage(message, wParam, lParam, state));
    }
    std::unique_lock lock(state->mutex);
    state->done.wait(lock, [&] { return state->finished; });
    return state->result;
}

BOOL PresentPixels(HWND window, int x, int y, int width, int height, const void* pixels, int pixelWidth,
                   int pixelHeight, int pitch, int bitsPerPixel, const RECT& source)
{
    QImage::Format format = FormatOfDepth(bitsPerPixel);
    QRect src(source.left, source.top, source.right - source.left, source.bottom - source.top);
    if (!pixels || format == QImage::Format_Invalid || pixelWidth <= 0 || pixelHeight <= 0 || width <= 0 ||
        height <= 0 || pitch < pixelWidth * (bitsPerPixel / 8) || src.isEmpty() ||
        !QRect(0, 0, pixelWidth, pixelHeight).contains(src))
        return FALSE;
    if (IsUiThread()) {
        CWnd* wnd = CWnd::FromHandle(window);
        if (!wnd)
            return FALSE;
        CClientDC dc(wnd);
        dc.SetStretchBltMode(4); // averaged, as scaled video should look
        return dc.DrawPixels(x, y, width, height, pixels, pixelWidth, pixelHeight, pitch, bitsPerPixel, src.left(),
                             src.top(), src.width(), src.height());
    }
    QImage copy = QImage(static_cast<const uchar*>(pixels), pixelWidth, pixelHeight, pitch, format)
                      .copy(src)
                      .convertToFormat(QImage::Format_RGB32);
    std::lock_guard lock(g_registryMutex);
    auto it = g_registry.find(window);
    if (it == g_registry.end())
        return FALSE;
    QCoreApplication::postEvent(it->second, new PresentPixelsEvent(std::move(copy), QRect(x, y, width, height)));
    return TRUE;
}

BOOL ReleaseCapture()
{
    HWND had = g_captureWindow;
    g_captureWindow = nullptr;
    if (CWndWidget* widget = WidgetOfHandle(had)) {
        widget->releaseMouse();
        if (CWnd* wnd = widget->Owner())
            wnd->WindowProc(WM_CAPTURECHANGED, 0, 0);
    }
    return TRUE;
}

void ReleaseMouseForModal(const CWnd* loopWindow)
{
    if (CWnd* held = CWnd::GetCapture(); held && held != loopWindow)
        ReleaseCapture();
    const QWidget* own = loopWindow ? loopWindow->Widget() : nullptr;
    if (QWidget* grabber = QWidget::mouseGrabber(); grabber && grabber != own)
        grabber->releaseMouse();
    if (QWidget* grabber = QWidget::keyboardGrabber(); grabber && grabber != own)
        grabber->releaseKeyboard();
}

int RunModalDialog(QDialog& dialog)
{
    ReleaseMouseForModal();
    return dialog.exec();
}

// ---------------------------------------------------------------------------------------------

CWndWidget::CWndWidget(CWnd* owner, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), m_owner(owner)
{
    // Every pixel comes from the backing picture: Qt need not clear anything first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
}

CWndWidget::~CWndWidget()
{
    if (m_owner && m_owner->m_impl && m_owner->m_impl->widget == this) {
        // Qt deleted the widget without DestroyWindow (its parent went away): the window ends here.
        Unregister(m_owner->m_hWnd);
        m_owner->m_hWnd = nullptr;
        m_owner->m_impl->widget = nullptr;
    }
}

LRESULT CWndWidget::Deliver(UINT message, WPARAM wParam, LPARAM lParam)
{
    return m_owner ? m_owner->WindowProc(message, wParam, lParam) : 0;
}

// ---- Handling one window's messages only ----------------------------------------------------------

namespace {

constexpr QEvent::Type kReleaseHeldEvent = static_cast<QEvent::Type>(QEvent::User + 104);

// While only one window's messages are handled, the messages posted to others wait here, in order.
HWND g_dispatchOnly = nullptr; // UI thread only
struct HeldMessage
{
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<HeldMessage> g_heldMessages; // UI thread only

void DeliverHeldMessages()
{
    std::vector<HeldMessage> held;
    held.swap(g_heldMessages);
    for (const HeldMessage& m : held)
        if (CWnd* wnd = CWnd::FromHandle(m.window))
            wnd->WindowProc(m.message, m.wParam, m.lParam);
}

// Hands the held messages out from the message loop, once the filtered handling is over.
class CHeldMessageRelease : public QObject
{
protected:
    bool event(QEvent* event) override
    {
        if (event->type() != kReleaseHeldEvent)
            return QObject::event(event);
        if (!g_dispatchOnly)
            DeliverHeldMessages();
        return true;
    }
};

// True when the message waits instead: another window's messages are being handled alone. Before a
// message is handed out, those held earlier go first, so the order of posting is kept.
bool HoldPostedMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (g_dispatchOnly && window != g_dispatchOnly) {
        g_heldMessages.push_back({window, message, wParam, lParam});
        return true;
    }
    if (!g_dispatchOnly && !g_heldMessages.empty()) {
        g_heldMessages.push_back({window, message, wParam, lParam});
        DeliverHeldMessages();
        return true;
    }
    return false;
}

bool SkipsTimerTick(HWND window)
{
    return g_dispatchOnly && window != g_dispatchOnly;
}

} // namespace

void DispatchWindowMessages(HWND window)
{
    const HWND outer = g_dispatchOnly;
    g_dispatchOnly = window;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    g_dispatchOnly = outer;
    if (!g_dispatchOnly && !g_heldMessages.empty()) {
        static CHeldMessageRelease* release = new CHeldMessageRelease; // lives for the process
        QCoreApplication::postEvent(release, new QEvent(kReleaseHeldEvent));
    }
}

void DispatchPendingMessages()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool CWndWidget::event(QEvent* event)
{
    if (event->type() == kPostedMessageEvent) {
        auto* m = static_cast<PostedMessage*>(event);
        if (m->serial && IsDropped(m_owner ? m_owner->m_hWnd : nullptr, m->message, m->serial))
            return true;
        if (HoldPostedMessage(m_owner ? m_owner->m_hWnd : nullptr, m->message, m->wParam, m->lParam))
            return true;
        Deliver(m->message, m->wParam, m->lParam);
        return true;
    }
    if (event->type() == kPresentEvent) {
        auto* p = static_cast<PresentPixelsEvent*>(event);
        {
            QPainter painter(&m_backing);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, p->image.size() != p->destination.size());
            painter.drawImage(p->destination.translated(ClientOrigin(this)), p->image);
        }
        update(p->destination.translated(ClientOrigin(this)));
        return true;
    }
    if (event->type() == kSentMessageEvent) {
        // The sender made the state and posted it under the registry lock: taking that lock orders
        // the state's making before its use here for thread checkers too, which do not see into
        // the toolkit's event queue.
        {
            std::lock_guard lock(g_registryMutex);
        }
        auto* m = static_cast<SentMessage*>(event);
        m->state->Finish(Deliver(m->message, m->wParam, m->lParam));
        return true;
    }
    if (event->type() == QEvent::ContentsRectChange && m_owner && m_owner->m_impl->widget == this)
        m_owner->m_impl->SizeChanged(m_owner);
    // A window enabled or disabled with its parent draws itself again in its new state (its
    // picture would otherwise keep the old look until something else made it paint).
    if (event->type() == QEvent::EnabledChange && m_owner) {
        invalid += rect();
        update();
    }
    return QWidget::event(event);
}

void CWndWidget::paintEvent(QPaintEvent* event)
{
    painting = true;
    if (m_owner && !invalid.isEmpty())
        Deliver(WM_PAINT, 0, 0);
    painting = false;
    // A handler that drew nothing still leaves the area valid, or WM_PAINT would never stop.
    invalid = QRegion();
    QPainter painter(this);
    painter.drawImage(event->rect(), m_backing, event->rect());
}

void CWndWidget::resizeEvent(QResizeEvent*)
{
    if (m_owner)
        m_owner->m_impl->SizeChanged(m_owner);
}

void CWndWidget::moveEvent(QMoveEvent*)
{
    QPoint p = isWindow() ? geometry().topLeft() : pos();
    Deliver(WM_MOVE, 0, MAKELPARAM(p.x(), p.y()));
}

void CWndWidget::showEvent(QShowEvent*) { Deliver(WM_SHOWWINDOW, TRUE, 0); }
void CWndWidget::hideEvent(QHideEvent*) { Deliver(WM_SHOWWINDOW, FALSE, 0); }

void CWndWidget::closeEvent(QCloseEvent* event)
{
    // The window decides: WM_CLOSE's default destroys it.
    event->ignore();
    Deliver(WM_CLOSE, 0, 0);
}

void CWndWidget::MouseMessage(QMouseEvent* event, UINT message)
{
    QPoint p = event->position().toPoint() - ClientOrigin(this);
    Deliver(message, MouseKeyFlags(event->buttons(), event->modifiers()), MAKELPARAM(p.x(), p.y()));
}

void CWndWidget::mousePressEvent(QMouseEvent* event)
{
    switch (event->button()) {
    case Qt::LeftButton: MouseMessage(event, WM_LBUTTONDOWN); break;
    case Qt::RightButton: MouseMessage(event, WM_RBUTTONDOWN); break;
    case Qt::MiddleButton: MouseMessage(event, WM_MBUTTONDOWN); break;
    default: break;
    }
}

void CWndWidget::mouseReleaseEvent(QMouseEvent* event)
{
    switch (event->button()) {
    case Qt::LeftButton: MouseMessage(event, WM_LBUTTONUP); break;
    case Qt::RightButton: MouseMessage(event, WM_RBUTTONUP); break;
    case Qt::MiddleButton: MouseMessage(event, WM_MBUTTONUP); break;
    default: break;
    }
}

void CWndWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    switch (event->button()) {
    case Qt::LeftButton: MouseMessage(event, WM_LBUTTONDBLCLK); break;
    case Qt::RightButton: MouseMessage(event, WM_RBUTTONDBLCLK); break;
    case Qt::MiddleButton: MouseMessage(event, WM_MBUTTONDBLCLK); break;
    default: break;
    }
}

void CWndWidget::mouseMoveEvent(QMouseEvent* event)
{
    // The window may choose its cursor first; one that does not gets the arrow.
    if (m_owner && !Deliver(WM_SETCURSOR, reinterpret_cast<WPARAM>(m_owner->m_hWnd), MAKELPARAM(1, WM_MOUSEMOVE)))
        setCursor(Qt::ArrowCursor);
    MouseMessage(event, WM_MOUSEMOVE);
}

void CWndWidget::wheelEvent(QWheelEvent* event)
{
    QPoint screen = event->globalPosition().toPoint();
    WPARAM w = MouseKeyFlags(event->buttons(), event->modifiers()) |
               (static_cast<WPARAM>(static_cast<WORD>(event->angleDelta().y())) << 16);
    Deliver(WM_MOUSEWHEEL, w, MAKELPARAM(screen.x(), screen.y()));
}

void CWndWidget::leaveEvent(QEvent*) { Deliver(WM_MOUSELEAVE, 0, 0); }

void CWndWidget::keyPressEvent(QKeyEvent* event)
{
    const UINT vk = VirtualKeyOfQtKey(event->key());
    const LPARAM flags = KeyMessageFlags(event->isAutoRepeat());
    if (vk)
        Deliver(WM_KEYDOWN, vk, flags);
    for (QChar c : KeyMessageCharacters(event))
        Deliver(WM_CHAR, c.unicode(), flags);
}

void CWndWidget::keyReleaseEvent(QKeyEvent* event)
{
    if (UINT vk = VirtualKeyOfQtKey(event->key()))
        Deliver(WM_KEYUP, vk, static_cast<LPARAM>(1u | (1u << 30) | (1u << 31)));
}

void CWndWidget::focusInEvent(QFocusEvent*)
{
    HWND old = g_focusWindow;
    g_focusWindow = m_owner ? m_owner->m_hWnd : nullptr;
    Deliver(WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
}

void CWndWidget::focusOutEvent(QFocusEvent*)
{
    // Qt has already made the next widget the focus widget when it tells this one.
    CWnd* next = CWnd::GetFocus();
    Deliver(WM_KILLFOCUS, reinterpret_cast<WPARAM>(next ? next->m_hWnd : nullptr), 0);
}

bool CWndWidget::focusNextPrevChild(bool next)
{
    // A window that takes Tab for itself gets it as a key instead of losing the focus.
    if (m_owner && (Deliver(WM_GETDLGCODE, VK_TAB, 0) & DLGC_WANTTAB))
        return false;
    return QWidget::focusNextPrevChild(next);
}

void CWndWidget::timerEvent(QTimerEvent* event)
{
    auto it = qtTimerToId.find(event->timerId());
    if (it == qtTimerToId.end())
        return QWidget::timerEvent(event);
    // A tick that falls while only another window's messages are handled is not made at all.
    if (SkipsTimerTick(m_owner ? m_owner->m_hWnd : nullptr))
        return;
    Deliver(WM_TIMER, it->second, 0);
}

// ---------------------------------------------------------------------------------------------

CWnd::CWnd() : m_impl(std::make_unique<Impl>()) {}

CWnd::~CWnd()
{
    // No messages from here on: the derived parts of the object are gone already.
    if (m_impl->modalLoop)
        m_impl->modalLoop->exit(-1);
    if (CWndWidget* widget = m_impl->widget) {
        Unregister(m_hWnd);
        widget->Detach();
        m_impl->widget = nullptr;
        widget->hide();
        widget->deleteLater();
    }
}

QWidget* CWnd::Widget() const { return m_impl->widget; }

CWnd* CWnd::FromHandle(HWND window)
{
    CWndWidget* widget = WidgetOfHandle(window);
    return widget ? widget->Owner() : nullptr;
}

BOOL CWnd::Create(const char* text, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (m_impl->widget || !EnsureUiApplication())
        return FALSE;
    QWidget* parentWidget = parent ? parent->Widget() : nullptr;
    Qt::WindowFlags flags = Qt::Widget;
    if (!(style & WS_CHILD) || !parentWidget) {
        if ((style & WS_CAPTION) == WS_CAPTION) // WS_BORDER alone is no caption
            flags = parentWidget ? Qt::Dialog : Qt::Window;
        else if (style & WS_POPUP)
            flags = Qt::Tool | Qt::FramelessWindowHint;
        else
            flags = Qt::Window;
    }
    auto* widget = new CWndWidget(this, parentWidget, flags);
    widget->ctrlId = id;
    widget->style = style;
    widget->setFocusPolicy(widget->isWindow() ? Qt::StrongFocus : Qt::NoFocus);
    m_impl->widget = widget;
    m_impl->text = text ? text : "";
    if (widget->isWindow())
        widget->setWindowTitle(QString::fromUtf8(m_impl->text.c_str()));
    widget->setGeometry(ToQRect(rect).translated(ChildOffset(widget)));
    if (widget->isWindow() && (style & WS_CAPTION) == WS_CAPTION) {
        // A window's place is its frame's, as the rectangle's corner is its outer corner: a window
        // at the screen's top keeps its title bar on the screen. Moved before it is shown, the
        // window's frame is put there once a window manager has made it.
        widget->move(rect.left, rect.top);
        // Made maximized, it shows maximized whichever command shows it first.
        if (style & WS_MAXIMIZE)
            widget->setWindowState(widget->windowState() | Qt::WindowMaximized);
    }
    if (style & WS_DISABLED)
        widget->setEnabled(false);
    m_hWnd = Register(widget);

    if (WindowProc(WM_CREATE, 0, 0) == -1) {
        DestroyWindow();
        return FALSE;
    }
    if (!m_impl->widget)
        return FALSE;
    if (widget->isWindow()) {
        // The smallest size holds from the window's first showing on.
        MINMAXINFO limits{};
        WindowProc(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
        if (limits.ptMinTrackSize.x > 0 || limits.ptMinTrackSize.y > 0)
            widget->setMinimumSize(std::max<int>(limits.ptMinTrackSize.x, 0), std::max<int>(limits.ptMinTrackSize.y, 0));
    }
    m_impl->SizeChanged(this);
    if (style & WS_VISIBLE)
        widget->show();
    else if (!widget->isWindow())
        widget->hide();
    return TRUE;
}

BOOL CWnd::DestroyWindow()
{
    CWndWidget* widget = m_impl->widget;
    if (!widget)
        return FALSE;
    WindowProc(WM_DESTROY, 0, 0);
    for (QObject* child : widget->children())
        if (CWnd* childWnd = OwnerOf(qobject_cast<QWidget*>(child)))
            childWnd->DestroyWindow();
    if (g_captureWindow == m_hWnd)
        ReleaseCapture();
    if (m_impl->modalLoop) {
        m_impl->modalLoop->exit(-1);
        m_impl->modalLoop = nullptr;
    }
    // The widget may be in the middle of delivering the message that led here, so it goes later.
    Unregister(m_hWnd);
    widget->Detach();
    m_impl->widget = nullptr;
    widget->hide();
    widget->deleteLater();
    m_hWnd = nullptr;
    m_impl->lastSize = QSize(-1, -1);
    m_impl->lastClient = QSize(-1, -1);
    WindowProc(WM_NCDESTROY, 0, 0);
    PostNcDestroy(); // may delete this
    return TRUE;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::SendMessage(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::PostMessage(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    UINT flags = static_cast<UINT>(wParam);
    switch (message) {
    case WM_CREATE: return OnCreate();
    case WM_DESTROY: OnDestroy(); return 0;
    case WM_PAINT: OnPaint(); return 0;
    case WM_ERASEBKGND: return OnEraseBkgnd(reinterpret_cast<CDC*>(wParam));
    case WM_SIZE: OnSize(flags, LOWORD(lParam), HIWORD(lParam)); return 0;
    case WM_MOVE: OnMove(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); return 0;
    case WM_SHOWWINDOW: OnShowWindow(static_cast<BOOL>(wParam)); return 0;
    case WM_CLOSE: OnClose(); return 0;
    case WM_MOUSEMOVE: OnMouseMove(flags, point); return 0;
    case WM_LBUTTONDOWN: OnLButtonDown(flags, point); return 0;
    case WM_LBUTTONUP: OnLButtonUp(flags, point); return 0;
    case WM_LBUTTONDBLCLK: OnLButtonDblClk(flags, point); return 0;
    case WM_RBUTTONDOWN: OnRButtonDown(flags, point); return 0;
    case WM_RBUTTONUP: OnRButtonUp(flags, point); return 0;
    case WM_RBUTTONDBLCLK: OnRButtonDblClk(flags, point); return 0;
    case WM_MBUTTONDOWN: OnMButtonDown(flags, point); return 0;
    case WM_MBUTTONUP: OnMButtonUp(flags, point); return 0;
    case WM_MOUSEWHEEL:
        if (OnMouseWheel(LOWORD(wParam), static_cast<short>(HIWORD(wParam)), point))
            return 1;
        return DefWindowProc(message, wParam, lParam);
    case WM_MOUSELEAVE: OnMouseLeave(); return 0;
    case WM_KEYDOWN: OnKeyDown(flags, LOWORD(lParam), HIWORD(lParam)); return 0;
    case WM_KEYUP: OnKeyUp(flags, LOWORD(lParam), HIWORD(lParam)); return 0;
    case WM_CHAR: OnChar(flags, LOWORD(lParam), HIWORD(lParam)); return 0;
    case WM_TIMER: OnTimer(wParam); return 0;
    case WM_SETFOCUS: OnSetFocus(FromHandle(reinterpret_cast<HWND>(wParam))); return 0;
    case WM_KILLFOCUS: OnKillFocus(FromHandle(reinterpret_cast<HWND>(wParam))); return 0;
    case WM_CAPTURECHANGED: OnCaptureChanged(FromHandle(reinterpret_cast<HWND>(lParam))); return 0;
    case WM_COMMAND:
        if (OnCommand(wParam, lParam))
            return 0;
        return DefWindowProc(message, wParam, lParam);
    case WM_NOTIFY: {
        LRESULT result = 0;
        if (OnNotify(wParam, lParam, &result))
            return result;
        return DefWindowProc(message, wParam, lParam);
    }
    default: return DefWindowProc(message, wParam, lParam);
    }
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_ERASEBKGND: {
        auto* dc = reinterpret_cast<CDC*>(wParam);
        if (!dc)
            return 0;
        RECT client;
        GetClientRect(&client);
        dc->FillSolidRect(client, 0xFFFFFF);
        return 1;
    }
    case WM_CLOSE:
        DestroyWindow();
        return 0;
    case WM_MOUSEWHEEL:
        // Unhandled wheel turns go to the parent, as the system's scrolling panes expect.
        if (CWnd* parent = GetParent(); parent && (GetStyle() & WS_CHILD))
            return parent->WindowProc(message, wParam, lParam);
        return 0;
    case WM_SETFONT:
        m_impl->font = reinterpret_cast<CFont*>(wParam);
        if (lParam)
            Invalidate();
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(m_impl->font);
    case WM_SETTEXT: {
        const char* text = reinterpret_cast<const char*>(lParam);
        m_impl->text = text ? text : "";
        if (m_impl->widget && m_impl->widget->isWindow())
            m_impl->widget->setWindowTitle(QString::fromUtf8(m_impl->text.c_str()));
        return TRUE;
    }
    default:
        return 0;
    }
}

int CWnd::OnCreate() { return 0; }

void CWnd::OnPaint() { CPaintDC dc(this); }

BOOL CWnd::OnEraseBkgnd(CDC* dc)
{
    return static_cast<BOOL>(DefWindowProc(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0));
}

void CWnd::OnClose() { DefWindowProc(WM_CLOSE, 0, 0); }

BOOL CWnd::OnMouseWheel(UINT, short, POINT) { return FALSE; }

BOOL CWnd::OnCommand(WPARAM, LPARAM) { return FALSE; }

BOOL CWnd::OnNotify(WPARAM, LPARAM, LRESULT*) { return FALSE; }

void CWnd::GetClientRect(RECT* rect) const
{
    QWidget* w = m_impl->widget;
    QSize client = w ? Impl::ClientSize(w) : QSize(0, 0);
    *rect = RECT{0, 0, client.width(), client.height()};
}

void CWnd::GetWindowRect(RECT* rect) const
{
    GetClientRect(rect);
    ClientToScreen(rect);
}

void CWnd::ClientToScreen(POINT* point) const
{
    if (QWidget* w = m_impl->widget) {
        QPoint p = w->mapToGlobal(QPoint(point->x, point->y) + ClientOrigin(w));
        *point = POINT{p.x(), p.y()};
    }
}

void CWnd::ClientToScreen(RECT* rect) const
{
    POINT a{rect->left, rect->top}, b{rect->right, rect->bottom};
    ClientToScreen(&a);
    ClientToScreen(&b);
    *rect = RECT{a.x, a.y, b.x, b.y};
}

void CWnd::ScreenToClient(POINT* point) const
{
    if (QWidget* w = m_impl->widget) {
        QPoint p = w->mapFromGlobal(QPoint(point->x, point->y)) - ClientOrigin(w);
        *point = POINT{p.x(), p.y()};
    }
}

void CWnd::ScreenToClient(RECT* rect) const
{
    POINT a{rect->left, rect->top}, b{rect->right, rect->bottom};
    ScreenToClient(&a);
    ScreenToClient(&b);
    *rect = RECT{a.x, a.y, b.x, b.y};
}

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint)
{
    CWndWidget* w = m_impl->widget;
    if (!w)
        return;
    const QPoint offset = ChildOffset(w);
    w->setGeometry(x + offset.x(), y + offset.y(), std::max(width, 0), std::max(height, 0));
    // Qt tells a hidden widget of its new size only when shown; the window must know now.
    m_impl->SizeChanged(this);
    if (repaint)
        Invalidate();
}

void CWnd::MoveWindow(const RECT& rect, BOOL repaint)
{
    MoveWindow(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, repaint);
}

BOOL CWnd::ShowWindow(int command)
{
    QWidget* w = m_impl->widget;
    if (!w)
        return FALSE;
    BOOL wasVisible = w->isVisible();
    switch (command) {
    case SW_HIDE: w->hide(); break;
    case SW_SHOWMAXIMIZED: w->showMaximized(); break;
    case SW_SHOWMINIMIZED: w->showMinimized(); break;
    case SW_RESTORE: w->showNormal(); break;
    default: w->show(); break;
    }
    return wasVisible;
}

BOOL CWnd::IsWindowVisible() const { return m_impl->widget && m_impl->widget->isVisible(); }

BOOL CWnd::IsZoomed() const { return m_impl->widget && m_impl->widget->isMaximized(); }

BOOL CWnd::IsIconic() const { return m_impl->widget && m_impl->widget->isMinimized(); }

BOOL CWnd::SetForegroundWindow()
{
    QWidget* w = m_impl->widget;
    if (!w)
        return FALSE;
    if (w->isMinimized())
        w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    w->show();
    w->raise();
    w->activateWindow();
    return TRUE;
}

BOOL CWnd::EnableWindow(BOOL enable)
{
    QWidget* w = m_impl->widget;
    if (!w)
        return FALSE;
    BOOL wasDisabled = !w->isEnabled();
    // The windows this one owns keep their own state, as the system's owned windows do: a
    // progress popup over a disabled owner still takes its keys. Qt would disable them with it.
    std::vector<QWidget*> owned;
    if (!enable)
        for (QWidget* child : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (child->isWindow() && child->isEnabled())
                owned.push_back(child);
    w->setEnabled(enable != FALSE);
    for (QWidget* child : owned)
        child->setEnabled(true);
    if (wasDisabled == (enable != FALSE))
        WindowProc(WM_ENABLE, enable, 0);
    return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const { return m_impl->widget && m_impl->widget->isEnabled(); }

void CWnd::SetWindowText(const char* text)
{
    WindowProc(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

std::string CWnd::GetWindowText() const { return m_impl->text; }

void CWnd::OnKeyDown(UINT key, UINT repeat, UINT flags)
{
    QWidget* w = m_impl->widget;
    if (key != VK_ESCAPE || !w || w->isWindow())
        return;
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_KEYDOWN, key, MAKELPARAM(repeat, flags));
}

CWnd* CWnd::GetParent() const
{
    QWidget* w = m_impl->widget;
    return w ? OwnerOf(w->parentWidget()) : nullptr;
}

CWnd* CWnd::SetParent(CWnd* newParent)
{
    CWndWidget* w = m_impl->widget;
    QWidget* target = newParent ? newParent->Widget() : nullptr;
    if (!w || !target || w->isWindow())
        return nullptr;
    CWnd* old = GetParent();
    const QPoint at = w->pos() - ChildOffset(w);
    const bool visible = !w->isHidden();
    w->setParent(target);
    w->move(at + ClientOrigin(target));
    if (visible)
        w->show();
    return old;
}

UINT CWnd::GetDlgCtrlID() const { return m_impl->widget ? m_impl->widget->ctrlId : 0; }

CWnd* CWnd::GetDlgItem(UINT id) const
{
    QWidget* w = m_impl->widget;
    if (!w)
        return nullptr;
    for (QObject* child : w->children())
        if (CWndWidget* c = AsWndWidget(qobject_cast<QWidget*>(child)); c && c->ctrlId == id && c->Owner())
            return c->Owner();
    return nullptr;
}

DWORD CWnd::GetStyle() const
{
    CWndWidget* w = m_impl->widget;
    if (!w)
        return 0;
    DWORD style = w->style & ~(WS_VISIBLE | WS_DISABLED);
    if (w->isVisible())
        style |= WS_VISIBLE;
    if (!w->isEnabled())
        style |= WS_DISABLED;
    return style;
}

void CWnd::Invalidate(BOOL erase) { InvalidateRect(nullptr, erase); }

void CWnd::InvalidateRect(const RECT* rect, BOOL erase)
{
    CWndWidget* w = m_impl->widget;
    if (!w)
        return;
    QRect area = rect ? ToQRect(*rect).translated(ClientOrigin(w)).intersected(w->rect()) : w->rect();
    if (area.isEmpty())
        return;
    w->invalid += area;
    if (erase)
        w->eraseNeeded = true;
    w->update(area);
}

void CWnd::ValidateRect(const RECT* rect)
{
    if (CWndWidget* w = m_impl->widget)
        w->invalid = rect ? w->invalid.subtracted(ToQRect(*rect).translated(ClientOrigin(w))) : QRegion();
}

void CWnd::UpdateWindow()
{
    CWndWidget* w = m_impl->widget;
    if (w && !w->invalid.isEmpty() && w->isVisible())
        w->repaint(w->invalid);
}

BOOL CWnd::GetUpdateRect(RECT* rect) const
{
    CWndWidget* w = m_impl->widget;
    QRect r = w ? w->invalid.boundingRect().translated(-ClientOrigin(w)) : QRect();
    if (rect)
        *rect = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    return !r.isEmpty();
}

CWnd* CWnd::SetFocus()
{
    CWnd* old = GetFocus();
    if (QWidget* w = m_impl->widget) {
        if (!w->window()->isActiveWindow())
            w->window()->activateWindow();
        w->setFocus(Qt::OtherFocusReason);
    }
    return old;
}

// Controls such as the edit hand their focus to a Qt widget inside their window, which still counts
// as the window having the focus.
CWnd* CWnd::GetFocus() { return WindowOfWidget(QApplication::focusWidget()); }

CWnd* CWnd::SetCapture()
{
    CWnd* old = FromHandle(g_captureWindow);
    if (old == this)
        return old;
    if (old) {
        g_captureWindow = nullptr;
        old->Widget()->releaseMouse();
        old->WindowProc(WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(m_hWnd));
    }
    if (QWidget* w = m_impl->widget) {
        w->grabMouse();
        g_captureWindow = m_hWnd;
    }
    return old;
}

CWnd* CWnd::GetCapture() { return FromHandle(g_captureWindow); }

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse)
{
    CWndWidget* w = m_impl->widget;
    if (!w)
        return 0;
    KillTimer(id);
    if (g_manualTimers) {
        const UINT interval = std::max<UINT>(elapse, 1);
        g_manualTimerList.push_back({m_hWnd, id, interval, g_manualNow + interval, g_manualOrder++});
        return id;
    }
    // The system's timers never fire before their time; Qt's default coarse ones may, by 5%.
    int qtId = w->startTimer(static_cast<int>(std::max<UINT>(elapse, 1)), Qt::PreciseTimer);
    if (qtId == 0)
        return 0;
    w->qtTimerToId[qtId] = id;
    w->idToQtTimer[id] = qtId;
    return id;
}

BOOL CWnd::KillTimer(UINT_PTR id)
{
    CWndWidget* w = m_impl->widget;
    if (!w)
        return FALSE;
    if (EraseManualTimer(m_hWnd, id))
        return TRUE;
    auto it = w->idToQtTimer.find(id);
    if (it == w->idToQtTimer.end())
        return FALSE;
    w->killTimer(it->second);
    w->qtTimerToId.erase(it->second);
    w->idToQtTimer.erase(it);
    return TRUE;
}

namespace {
// The windows running modal loops, outermost first.
std::vector<HWND> g_modalLoops;
} // namespace

int CWnd::RunModalLoop()
{
    if (!m_impl->widget || m_impl->modalLoop)
        return -1;
    ReleaseMouseForModal(this);
    QEventLoop loop;
    m_impl->modalLoop = &loop;
    const HWND handle = m_hWnd;
    g_modalLoops.push_back(handle);
    const int result = loop.exec(QEventLoop::DialogExec);
    if (auto it = std::find(g_modalLoops.begin(), g_modalLoops.end(), handle); it != g_modalLoops.end())
        g_modalLoops.erase(it);
    // A handler may have deleted this object: it is touched only while its window still exists.
    // A loop ended by the application quitting leaves no pointer to itself behind.
    if (FromHandle(handle) == this && m_impl->modalLoop == &loop)
        m_impl->modalLoop = nullptr;
    return result;
}

void CWnd::EndModalLoop(int result)
{
    if (QEventLoop* loop = m_impl->modalLoop) {
        m_impl->modalLoop = nullptr;
        loop->exit(result);
    }
}

bool CWnd::IsInModalLoop() const { return m_impl->modalLoop != nullptr; }

CWnd* CWnd::InnermostModalLoop()
{
    for (auto it = g_modalLoops.rbegin(); it != g_modalLoops.rend(); ++it)
        if (CWnd* window = FromHandle(*it); window && window->IsInModalLoop())
            return window;
    return nullptr;
}

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add)
{
    CWndWidget* w = m_impl->widget;
    if (!w)
        return FALSE;
    const DWORD before = w->style;
    w->style = (before & ~remove) | add;
    return w->style != before;
}

CFont* CWnd::GetFont() const { return m_impl->font; }

void UseManualTimerClock(bool on)
{
    g_manualTimers = on;
    g_manualTimerList.clear();
    g_manualNow = 0;
}

void AdvanceTimerClock(UINT ms)
{
    const std::uint64_t until = g_manualNow + ms;
    for (;;) {
        // Handlers may set and kill timers, so the next one is looked up afresh each time.
        auto next = std::min_element(g_manualTimerList.begin(), g_manualTimerList.end(),
                                     [](const ManualTimer& a, const ManualTimer& b) {
                                         return a.due != b.due ? a.due < b.due : a.order < b.order;
                                     });
        if (next == g_manualTimerList.end() || next->due > until)
            break;
        g_manualNow = next->due;
        next->due += next->elapse;
        next->order = g_manualOrder++;
        const HWND window = next->window;
        const UINT_PTR id = next->id;
        if (!IsWindow(window)) {
            g_manualTimerList.erase(next);
            continue;
        }
        ::SendMessage(window, WM_TIMER, id, 0);
    }
    g_manualNow = until;
}

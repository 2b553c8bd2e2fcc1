#include "Platform/ui/windows/KeyboardOwner.h"

#include "Platform/ui/windows/WndWidget.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace {

HWND g_keyboardOwner = nullptr;

// Sends the keys of disabled windows on to the keyboard's owner. Qt drops input to a disabled
// widget, but the application's filters see it first.
class CKeyboardOwnerFilter : public QObject
{
public:
    // Once the current event is handled, and only when the window still exists and is shown.
    static void Activate(QWidget* owner)
    {
        if (!owner)
            return;
        QTimer::singleShot(0, owner, [window = QPointer<QWidget>(owner)] {
            if (window && window->isVisible() && !window->isActiveWindow()) {
                window->raise();
                window->activateWindow();
            }
        });
    }

    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::WindowActivate && g_keyboardOwner) {
            // A click on a disabled window activates the keyboard's owner in its place.
            auto* window = qobject_cast<QWidget*>(receiver);
            if (window && window->isWindow() && !window->isEnabled())
                Activate(WidgetOfHandle(g_keyboardOwner));
            return false;
        }
        if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || !g_keyboardOwner)
            return false;
        CWndWidget* owner = WidgetOfHandle(g_keyboardOwner);
        auto* widget = qobject_cast<QWidget*>(receiver);
        if (!owner || !widget || widget->window() == owner->window())
            return false;
        // The window the owner stands over is held as a whole, though only the part of it the
        // operation disabled may show so: its enabled frame has the keyboard after a click on it.
        const QWidget* over = owner->parentWidget() ? owner->parentWidget()->window() : nullptr;
        if (widget->isEnabled() && widget->window() != over)
            return false;
        const std::unique_ptr<QEvent> copy(event->clone());
        QCoreApplication::sendEvent(owner, copy.get());
        return true;
    }
};

} // namespace

void SetKeyboardOwner(CWnd* window)
{
    static CKeyboardOwnerFilter* filter = nullptr;
    if (window && !filter && QCoreApplication::instance()) {
        filter = new CKeyboardOwnerFilter; // lives for the process
        QCoreApplication::instance()->installEventFilter(filter);
    }
    g_keyboardOwner = window ? window->m_hWnd : nullptr;
    // A window just shown may not be mapped yet: its activation is asked again once it is.
    if (window)
        CKeyboardOwnerFilter::Activate(WidgetOfHandle(g_keyboardOwner));
}

CWnd* GetKeyboardOwner() { return CWnd::FromHandle(g_keyboardOwner); }

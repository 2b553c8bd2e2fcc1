/*
 * Answers Win32-style input queries from what Qt tracks for the application: modifier and button
 * state, the cursor's position, and the widget under a point, mapped back to its CWnd.
 */
#include "Platform/ui/windows/Input.h"

#include "Platform/ui/windows/WndWidget.h"

#include <QApplication>
#include <QCursor>

short GetKeyState(int virtualKey)
{
    // Only the high bit is set, which makes the short negative (-32768), so callers may test
    // either the sign or the bit.
    constexpr short kDown = static_cast<short>(0x8000);
    const Qt::KeyboardModifiers modifiers = QGuiApplication::keyboardModifiers();
    const Qt::MouseButtons buttons = QGuiApplication::mouseButtons();
    switch (virtualKey) {
    case VK_SHIFT: return (modifiers & Qt::ShiftModifier) ? kDown : 0;
    case VK_CONTROL: return (modifiers & Qt::ControlModifier) ? kDown : 0;
    case VK_MENU: return (modifiers & Qt::AltModifier) ? kDown : 0;
    case VK_LBUTTON: return (buttons & Qt::LeftButton) ? kDown : 0;
    case VK_RBUTTON: return (buttons & Qt::RightButton) ? kDown : 0;
    case VK_MBUTTON: return (buttons & Qt::MiddleButton) ? kDown : 0;
    default: return 0;
    }
}

BOOL GetCursorPos(POINT* point)
{
    if (!point)
        return FALSE;
    const QPoint p = QCursor::pos();
    *point = POINT{p.x(), p.y()};
    return TRUE;
}

CWnd* WindowFromPoint(POINT point) { return WindowOfWidget(QApplication::widgetAt(point.x, point.y)); }

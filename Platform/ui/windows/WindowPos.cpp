/*
 * Resolves the handle to its window and applies the call in order: geometry through MoveWindow,
 * then the top-level window's activation and stacking attributes, and showing or hiding last.
 */
#include "Platform/ui/windows/WindowPos.h"

#include "Platform/ui/windows/WndWidget.h"

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    CWnd* wnd = CWnd::FromHandle(window);
    QWidget* w = wnd ? wnd->Widget() : nullptr;
    if (!w)
        return FALSE;
    if (!(flags & (SWP_NOMOVE | SWP_NOSIZE))) {
        wnd->MoveWindow(x, y, cx, cy, FALSE);
    } else if (!(flags & SWP_NOMOVE)) {
        wnd->MoveWindow(x, y, w->width(), w->height(), FALSE);
    } else if (!(flags & SWP_NOSIZE)) {
        // MoveWindow adds a child's client origin again, so it is taken off here: under a 30-pixel
        // menu bar, a child at y 40 passes 10 and stays at 40.
        const QPoint at = w->isWindow() ? w->geometry().topLeft()
                                        : w->pos() - (w->parentWidget() ? ClientOrigin(w->parentWidget()) : QPoint());
        wnd->MoveWindow(at.x(), at.y(), cx, cy, FALSE);
    }
    if (w->isWindow()) {
        // Set before show() below, because Qt consults it while showing.
        w->setAttribute(Qt::WA_ShowWithoutActivating, (flags & SWP_NOACTIVATE) != 0);
        // Changing a window's flags hides it again: only a change is made.
        if (!(flags & SWP_NOZORDER) && insertAfter == HWND_TOPMOST && !(w->windowFlags() & Qt::WindowStaysOnTopHint))
            w->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    }
    if (flags & SWP_HIDEWINDOW) {
        w->hide();
    } else if (flags & SWP_SHOWWINDOW) {
        w->show();
        if (!(flags & SWP_NOZORDER))
            w->raise();
    }
    return TRUE;
}

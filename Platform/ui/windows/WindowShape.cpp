/*
 * Applies full-screen state and masks to the Qt widget behind a handle, and hides the pointer
 * through Qt's application-wide override cursor. The window functions keep no state here; the
 * pointer's counter is shared by all callers.
 */
#include "Platform/ui/windows/WindowShape.h"

#include "Platform/ui/windows/Wnd.h"

#include <QApplication>
#include <QBitmap>
#include <QCursor>
#include <QImage>
#include <QRegion>
#include <QWidget>

namespace {

int g_cursorCount = 0;

QWidget* WidgetOf(HWND window)
{
    CWnd* wnd = CWnd::FromHandle(window);
    return wnd ? wnd->Widget() : nullptr;
}

} // namespace

BOOL SetWindowFullScreen(HWND window, bool fullScreen)
{
    QWidget* widget = WidgetOf(window);
    if (!widget)
        return FALSE;
    // Only the full-screen bit changes, so a maximized window is still maximized on return.
    if (fullScreen)
        widget->setWindowState(widget->windowState() | Qt::WindowFullScreen);
    else
        widget->setWindowState(widget->windowState() & ~Qt::WindowFullScreen);
    return TRUE;
}

bool IsWindowFullScreen(HWND window)
{
    QWidget* widget = WidgetOf(window);
    return widget && (widget->windowState() & Qt::WindowFullScreen);
}

BOOL SetWindowMask(HWND window, const std::vector<std::uint8_t>& mask, int width, int height)
{
    QWidget* widget = WidgetOf(window);
    if (!widget)
        return FALSE;
    // A mask too short for its size also clears the shape and answers TRUE: 4 x 3 needs 12 bytes,
    // so 11 clear it.
    if (mask.empty() || width <= 0 || height <= 0 ||
        mask.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
        widget->clearMask();
        return TRUE;
    }
    QImage bits(width, height, QImage::Format_MonoLSB);
    bits.setColor(0, qRgb(255, 255, 255));
    // Black is a bitmap's set bit, which setMask keeps visible.
    bits.setColor(1, qRgb(0, 0, 0));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bits.setPixel(x, y, mask[static_cast<std::size_t>(y) * width + x] ? 1 : 0);
    widget->setMask(QBitmap::fromImage(bits));
    return TRUE;
}

int ShowCursor(BOOL show)
{
    // Qt stacks override cursors, so only crossing 0 sets or restores one. From 0, two hides give
    // -1 and -2 with one cursor set; two shows give -1, then 0, where it is restored.
    const bool wasHidden = g_cursorCount < 0;
    g_cursorCount += show ? 1 : -1;
    const bool hidden = g_cursorCount < 0;
    if (hidden && !wasHidden)
        QApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
    else if (!hidden && wasHidden)
        QApplication::restoreOverrideCursor();
    return g_cursorCount;
}

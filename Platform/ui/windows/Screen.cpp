/*
 * Reports screen measurements and copies pixels out of windows or the primary screen. The metrics
 * and screen reads go through PrimaryScreen, which starts the UI application if needed, and have a
 * fallback when there is no screen. Both pixel readers build a QImage and a wanted rectangle, then
 * share CopyRows for clipping and format.
 */
#include "Platform/ui/windows/Screen.h"

#include "Platform/ui/windows/UiApplication.h"
#include "Platform/ui/windows/WndWidget.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMenuBar>
#include <QPixmap>
#include <QScreen>
#include <QStyle>

#include <cstring>

namespace {

QScreen* PrimaryScreen() { return EnsureUiApplication() ? QGuiApplication::primaryScreen() : nullptr; }

// Clips first, then copies row by row to the start of `pixels`. For example, an area with left -5
// and width 20 on a 100-pixel-wide image keeps columns 0 to 14, so each row is 60 bytes and
// `pitch` must be at least 60. Bytes between the row's end and the pitch are left untouched.
bool CopyRows(const QImage& image, const QRect& area, void* pixels, int pitch)
{
    QRect inside = area.intersected(image.rect());
    if (inside.isEmpty() || !pixels || pitch < inside.width() * 4)
        return false;
    // RGB32 is four bytes per pixel, which the offsets and lengths below count on.
    QImage rgb = image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < inside.height(); ++y)
        std::memcpy(static_cast<unsigned char*>(pixels) + static_cast<std::size_t>(y) * pitch,
                    rgb.constScanLine(inside.top() + y) + inside.left() * 4, static_cast<std::size_t>(inside.width()) * 4);
    return true;
}

} // namespace

int GetSystemMetrics(int index)
{
    QScreen* screen = PrimaryScreen();
    if (!screen)
        return 0;
    switch (index) {
    case SM_CXSCREEN: return screen->size().width();
    case SM_CYMENU: return GetMenuBarHeight();
    case SM_CYSCREEN: return screen->size().height();
    case SM_CXVSCROLL: return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    default: return 0;
    }
}

int GetMenuBarHeight()
{
    // Measured once, from a throwaway menu bar with one menu, and kept; a later style or font
    // change does not alter the answer.
    static int height = [] {
        if (!EnsureUiApplication())
            return 0;
        QMenuBar probe;
        probe.addMenu(QStringLiteral("&File"));
        return probe.sizeHint().height();
    }();
    return height;
}

int GetScreenDepth()
{
    QScreen* screen = PrimaryScreen();
    return screen ? screen->depth() : 32;
}

bool ReadWindowPixels(HWND window, const RECT& area, void* pixels, int pitch)
{
    CWndWidget* widget = WidgetOfHandle(window);
    if (!widget)
        return false;
    // The caller counts from the client area's corner; ClientOrigin shifts that into the
    // coordinates of the backing image.
    const QRect wanted =
        QRect(area.left, area.top, area.right - area.left, area.bottom - area.top).translated(ClientOrigin(widget));
    return CopyRows(widget->Backing(), wanted, pixels, pitch);
}

bool ReadScreenPixels(const RECT& area, void* pixels, int pitch)
{
    QScreen* screen = PrimaryScreen();
    if (!screen)
        return false;
    QRect rect(area.left, area.top, area.right - area.left, area.bottom - area.top);
    QImage shot = screen->grabWindow(0, rect.left(), rect.top(), rect.width(), rect.height()).toImage();
    if (shot.isNull())
        return false;
    // The grabbed image already begins at the area's corner, so the rectangle starts at 0,0 and
    // not at the screen position.
    return CopyRows(shot, QRect(0, 0, rect.width(), rect.height()), pixels, pitch);
}

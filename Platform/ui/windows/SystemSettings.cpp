/*
 * Reads the wheel, double-click and font settings from Qt, with fixed defaults where they cannot
 * be asked for. HaveDesktop decides between the two for each function.
 */
#include "Platform/ui/windows/SystemSettings.h"

#include "Platform/ui/windows/UiApplication.h"

#include <QApplication>
#include <QFont>
#include <QScreen>
#include <QStyleHints>

#include <cmath>
#include <cstring>

namespace {

// A plain QCoreApplication has no style hints or fonts, so the instance must be a QGuiApplication,
// and the caller must be on its thread.
bool HaveDesktop() { return IsUiThread() && qobject_cast<QGuiApplication*>(QCoreApplication::instance()); }

} // namespace

int GetWheelScrollLines()
{
    if (!HaveDesktop())
        return 3;
    const int lines = QGuiApplication::styleHints()->wheelScrollLines();
    return lines > 0 ? lines : 3;
}

UINT GetDoubleClickTime()
{
    if (!HaveDesktop())
        return 500;
    const int ms = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    return ms > 0 ? static_cast<UINT>(ms) : 500;
}

void GetMessageFont(LOGFONT* font)
{
    if (!font)
        return;
    *font = LOGFONT{};
    font->lfWeight = FW_NORMAL;
    font->lfCharSet = DEFAULT_CHARSET;
    if (!HaveDesktop()) {
        font->lfHeight = -11;
        std::strcpy(font->lfFaceName, "Tahoma");
        return;
    }
    const QFont f = QGuiApplication::font();
    int pixels = f.pixelSize();
    // Qt answers -1 here for a font sized in points, which is then converted: 10 pt at 96 dpi
    // gives 13.33, rounded to 13, and lfHeight becomes -13.
    if (pixels <= 0) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
        pixels = static_cast<int>(std::lround(f.pointSizeF() * dpi / 72.0));
    }
    font->lfHeight = -std::max(pixels, 1);
    font->lfWeight = f.weight() > 0 ? f.weight() : FW_NORMAL;
    font->lfItalic = f.italic() ? 1 : 0;
    const std::string face = f.family().toStdString();
    // Copies at most LF_FACESIZE - 1 bytes; the struct was cleared above, so the last byte stays
    // as the terminator.
    std::strncpy(font->lfFaceName, face.c_str(), LF_FACESIZE - 1);
}

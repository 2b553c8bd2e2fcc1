/*
 * Shows Qt's colour dialog modally for a request and writes the chosen colour back into it. An
 * installed hook answers first, on whatever thread the call came from; otherwise a call off the UI
 * thread gets FALSE. The two converters translate between COLORREF and QColor on the way in and
 * out.
 */
#include "Platform/ui/dialogs/ColorChooser.h"

#include "Platform/ui/windows/UiApplication.h"
#include "Platform/ui/windows/Wnd.h"

#include <QColorDialog>

#include <atomic>

namespace {

std::atomic<ChooseColorHook> g_hook{nullptr};

// For example 0x00FF8000 gives red 0, green 128, blue 255.
QColor ToQColor(COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

COLORREF FromQColor(const QColor& c)
{
    return static_cast<COLORREF>(c.red()) | (static_cast<COLORREF>(c.green()) << 8) |
           (static_cast<COLORREF>(c.blue()) << 16);
}

} // namespace

// Returns the previous hook, so a caller can put it back.
ChooseColorHook SetChooseColorHook(ChooseColorHook hook) { return g_hook.exchange(hook); }

BOOL ChooseColorA(CHOOSECOLORA* request)
{
    if (!request)
        return FALSE;
    if (ChooseColorHook hook = g_hook.load())
        return hook(request);
    if (!IsUiThread())
        return FALSE;
    // The dialog's custom colours are shared by every chooser of the program: ours go in and come back.
    if (request->lpCustColors)
        for (int i = 0; i < 16 && i < QColorDialog::customCount(); ++i)
            QColorDialog::setCustomColor(i, ToQColor(request->lpCustColors[i]));
    CWnd* owner = CWnd::FromHandle(request->hwndOwner);
    QColorDialog dialog(owner ? owner->Widget() : nullptr);
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    if (request->Flags & CC_RGBINIT)
        dialog.setCurrentColor(ToQColor(request->rgbResult));
    if (request->x >= 0 && request->y >= 0)
        dialog.move(request->x, request->y);
    const bool ok = RunModalDialog(dialog) == QDialog::Accepted;
    // Copied back before the result is looked at, so custom colours edited in a cancelled dialog
    // are kept too.
    if (request->lpCustColors)
        for (int i = 0; i < 16 && i < QColorDialog::customCount(); ++i)
            request->lpCustColors[i] = FromQColor(QColorDialog::customColor(i));
    if (!ok)
        return FALSE;
    request->rgbResult = FromQColor(dialog.selectedColor());
    return TRUE;
}

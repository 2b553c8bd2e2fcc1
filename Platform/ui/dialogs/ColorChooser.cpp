#include "Platform/ui/dialogs/ColorChooser.h"

#include "Platform/ui/windows/UiApplication.h"
#include "Platform/ui/windows/Wnd.h"

#include <QColorDialog>

#include <atomic>

namespace {

std::atomic<ChooseColorHook> g_hook{nullptr};

QColor FromColorRef(COLORREF c) { return QColor(static_cast<int>(c & 255), static_cast<int>((c >> 8) & 255), static_cast<int>((c >> 16) & 255)); }

COLORREF ToColorRef(const QColor& c)
{
    return static_cast<COLORREF>(c.red()) | static_cast<COLORREF>(c.green()) << 8 | static_cast<COLORREF>(c.blue()) << 16;
}

} // namespace

ChooseColorHook SetChooseColorHook(ChooseColorHook hook) { return g_hook.exchange(hook); }

bool ChooseColor(ChooseColorRequest& request)
{
    if (ChooseColorHook hook = g_hook.load())
        return hook(request);
    if (!IsUiThread())
        return false;
    if (request.customColors)
        for (int i = 0; i < 16; ++i)
            QColorDialog::setCustomColor(i, FromColorRef(request.customColors[i]));
    CWnd* owner = CWnd::FromHandle(request.owner);
    QColorDialog dialog(request.flags & CC_RGBINIT ? FromColorRef(request.result) : QColor(Qt::white), owner ? owner->Widget() : nullptr);
    // The same dialog on every desktop, as the folder browser does.
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    request.result = ToColorRef(dialog.currentColor());
    if (request.customColors)
        for (int i = 0; i < 16; ++i)
            request.customColors[i] = ToColorRef(QColorDialog::customColor(i));
    return true;
}

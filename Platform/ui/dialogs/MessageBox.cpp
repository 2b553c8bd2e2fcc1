/*
 * Shows message boxes through QMessageBox and answers with the Windows button ids.
 * InstallWindowMessageBox hooks ShowBox in; from then on each call picks a parent window, reads
 * button set, icon and default button from separate bit fields of the type, runs the box modally
 * and maps the pressed button back. Beeps take their own path, through a hook kept in a file-wide
 * variable.
 */
#include "Platform/ui/dialogs/MessageBox.h"

#include "Platform/ui/windows/UiApplication.h"
#include "Platform/ui/windows/Wnd.h"

#include <QApplication>
#include <QMessageBox>

#include <utility>

namespace {

// The box goes over the nearest shown window of the owner's line: one owned by a window that
// hid itself (a dialog making way for its progress) would stand behind the others, unseen, while
// they wait for it.
QWidget* ShownOwner(QWidget* owner)
{
    while (owner && !owner->isVisible())
        owner = owner->parentWidget();
    return owner;
}

int ShowBox(void* owner, const char* text, const char* caption, UINT type)
{
    // The answer when no button was pressed. A box with just OK has no Cancel to report, so it
    // answers IDOK; the others answer IDCANCEL, even MB_YESNO, whose callers must expect it from
    // another thread.
    int cancelled = (type & 0x0F) == MB_OK ? IDOK : IDCANCEL;
    if (!IsUiThread())
        return cancelled;
    QMessageBox box;
    box.setText(QString::fromUtf8(text ? text : ""));
    box.setWindowTitle(QString::fromUtf8(caption ? caption : ""));
    CWnd* ownerWnd = CWnd::FromHandle(static_cast<HWND>(owner));
    QWidget* parent = ownerWnd ? ShownOwner(ownerWnd->Widget()) : nullptr;
    if (!parent)
        parent = QApplication::activeWindow();
    if (parent) {
        // Without the Qt::Dialog flag, setParent would embed the box in the parent as a plain
        // child widget.
        box.setParent(parent, Qt::Dialog);
        box.setWindowModality(Qt::WindowModal);
    }
    switch (type & 0xF0) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    switch (type & 0x0F) {
    case MB_OKCANCEL: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MB_YESNOCANCEL: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel); break;
    case MB_YESNO: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    default: box.setStandardButtons(QMessageBox::Ok); break;
    }
    // The second button is Cancel beside OK, but No in both Yes/No sets.
    if ((type & 0xF00) == MB_DEFBUTTON2)
        box.setDefaultButton((type & 0x0F) == MB_OKCANCEL ? QMessageBox::Cancel : QMessageBox::No);
    switch (RunModalDialog(box)) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: return cancelled;
    }
}

} // namespace

void InstallWindowMessageBox()
{
    SetMessageBoxHook(&ShowBox);
}

namespace {

MessageBeepHook g_beepHook = nullptr;

} // namespace

BOOL MessageBeep(UINT type)
{
    if (g_beepHook)
        g_beepHook(type);
    else if (qApp)
        QApplication::beep();
    return TRUE;
}

MessageBeepHook SetMessageBeepHook(MessageBeepHook hook) { return std::exchange(g_beepHook, hook); }

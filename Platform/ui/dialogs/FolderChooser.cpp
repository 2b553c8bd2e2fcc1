/*
 * Settles a folder request in a single call: an installed hook takes it whole, on whatever thread
 * the caller runs, and otherwise a directory-only Qt dialog runs modally, on the UI thread alone.
 * The dialog path writes the output string last, after an accepted and non-empty choice, so its
 * early returns leave it as it was.
 */
#include "Platform/ui/dialogs/FolderChooser.h"

#include "Platform/ui/windows/UiApplication.h"
#include "Platform/ui/windows/Wnd.h"

#include <QDir>
#include <QFileDialog>
#include <QToolButton>

#include <atomic>

namespace {

std::atomic<BrowseFolderHook> g_hook{nullptr};

} // namespace

BrowseFolderHook SetBrowseFolderHook(BrowseFolderHook hook) { return g_hook.exchange(hook); }

bool BrowseForFolder(const BrowseFolderRequest& request, std::string& folder)
{
    if (BrowseFolderHook hook = g_hook.load())
        return hook(request, folder);
    if (!IsUiThread())
        return false;
    CWnd* owner = CWnd::FromHandle(request.owner);
    QFileDialog dialog(owner ? owner->Widget() : nullptr);
    // The desktop's own dialog may not exist under every session; ours looks the same everywhere.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (request.title)
        dialog.setWindowTitle(QString::fromUtf8(request.title));
    const QString start = request.initialFolder ? QString::fromUtf8(request.initialFolder) : QString();
    // The empty test has to come first: QDir of an empty string stands for the current directory,
    // which exists and would be shown instead of home.
    dialog.setDirectory(!start.isEmpty() && QDir(start).exists() ? start : QDir::homePath());
    if (request.flags & BIF_NONEWFOLDERBUTTON)
        if (auto* button = dialog.findChild<QToolButton*>(QStringLiteral("newFolderButton")))
            button->hide();
    if (RunModalDialog(dialog) != QDialog::Accepted)
        return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return false;
    QString path = QDir::cleanPath(QDir(chosen.front()).absolutePath());
    folder = path.toUtf8().toStdString();
    return true;
}

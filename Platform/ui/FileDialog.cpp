#include "Platform/ui/FileDialog.h"

#include "Platform/ui/UiApplication.h"
#include "Platform/ui/Wnd.h"

#include <QFileDialog>

#include <atomic>
#include <cstring>
#include <string>

namespace {

std::atomic<OpenFileDialogHook> g_hook{nullptr};

// "Pictures\0*.jpg;*.bmp\0" becomes "Pictures (*.jpg *.bmp)".
QStringList QtFilters(const char* filter)
{
    QStringList out;
    if (!filter)
        return out;
    while (*filter) {
        QString description = QString::fromUtf8(filter);
        filter += std::strlen(filter) + 1;
        if (!*filter)
            break;
        QString patterns = QString::fromUtf8(filter).replace(';', ' ').trimmed();
        filter += std::strlen(filter) + 1;
        out << QStringLiteral("%1 (%2)").arg(description, patterns);
    }
    return out;
}

void AppendText(std::string& out, const QString& text)
{
    out += text.toUtf8().toStdString();
    out.push_back('\0');
}

} // namespace

OpenFileDialogHook SetOpenFileDialogHook(OpenFileDialogHook hook) { return g_hook.exchange(hook); }

BOOL GetOpenFileName(OpenFileRequest* request)
{
    if (!request || !request->file || request->fileSize < 2)
        return FALSE;
    std::memset(request->file, 0, request->fileSize);
    if (OpenFileDialogHook hook = g_hook.load())
        return hook(request);
    if (!IsUiThread())
        return FALSE;

    CWnd* owner = CWnd::FromHandle(request->owner);
    QFileDialog dialog(owner ? owner->Widget() : nullptr);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    bool multi = request->flags & OFN_ALLOWMULTISELECT;
    dialog.setFileMode(multi ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (request->initialFolder && *request->initialFolder)
        dialog.setDirectory(QString::fromUtf8(request->initialFolder));
    QStringList filters = QtFilters(request->filter);
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    if (dialog.exec() != QDialog::Accepted)
        return FALSE;
    QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return FALSE;

    std::string result;
    if (!multi || chosen.size() == 1) {
        AppendText(result, chosen.front());
    } else {
        AppendText(result, dialog.directory().absolutePath());
        for (const QString& path : chosen)
            AppendText(result, QFileInfo(path).fileName());
    }
    result.push_back('\0');
    if (result.size() > request->fileSize)
        return FALSE; // the system's dialog also fails when its buffer is too small
    std::memcpy(request->file, result.data(), result.size());
    return TRUE;
}

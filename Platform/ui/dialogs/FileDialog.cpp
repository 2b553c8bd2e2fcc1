/*
 * Offers the system's file dialogs, the GetOpenFileName call and the CFileDialog class, on top of
 * Qt's own QFileDialog. DoModal sets the Qt dialog up from m_ofn and m_files, may put a template
 * area beside the file list, turns the dialog's signals into the virtual On... notices and waits
 * for the end. While it runs, m_files->dialog is set and the getters read the live dialog;
 * afterwards they answer from the stored path of the chosen file. A hook, when one is set, answers
 * in place of the dialog.
 */
#include "Platform/ui/dialogs/FileDialog.h"

#include "Platform/ui/windows/UiApplication.h"
#include "Platform/ui/windows/Wnd.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QLineEdit>
#include <QListView>
#include <QMimeDatabase>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <set>
#include <string>

namespace {

// Null means that the real dialog is shown. Both setters return the hook that was there before, so
// a caller can put it back.
std::atomic<OpenFileDialogHook> g_hook{nullptr};
std::atomic<SaveFileDialogHook> g_saveHook{nullptr};

// "Pictures" and "*.jpg;*.bmp" become "Pictures (*.jpg *.bmp)". Most of the language module's
// descriptions already show their patterns in brackets: those are replaced, not repeated, so the
// dialog filters by the real patterns and shows them once.
QString QtFilter(QString description, QString patterns)
{
    description = description.trimmed();
    // Only the last bracket at the very end is cut: "Raw (old) (*.raw)" keeps "(old)". A
    // description that is nothing but a bracket is kept, since cutting it would leave no text.
    const qsizetype open = description.lastIndexOf('(');
    if (description.endsWith(')') && open > 0)
        description = description.left(open).trimmed();
    // Both texts go into one arg call, so a "%1" or "%2" inside a description is not replaced in
    // turn.
    return QStringLiteral("%1 (%2)").arg(description, patterns.replace(';', ' ').trimmed());
}

// "Pictures\0*.jpg;*.bmp\0\0"
QStringList QtFilters(const char* filter)
{
    QStringList out;
    if (!filter)
        return out;
    // Each round reads one pair and steps over both ends: "Pictures" moves the pointer by 9, its 8
    // letters and the null. An empty string where a description is due ends the list, and a
    // description without patterns is dropped. The caller's text must therefore end with two
    // nulls.
    while (*filter) {
        QString description = QString::fromUtf8(filter);
        filter += std::strlen(filter) + 1;
        if (!*filter)
            break;
        out << QtFilter(description, QString::fromUtf8(filter));
        filter += std::strlen(filter) + 1;
    }
    return out;
}

void AppendText(std::string& out, const QString& text)
{
    // The null ends this entry; the one that closes the whole list is added by the caller.
    out += text.toUtf8().toStdString();
    out.push_back('\0');
}

} // namespace

OpenFileDialogHook SetOpenFileDialogHook(OpenFileDialogHook hook) { return g_hook.exchange(hook); }

std::string MimeTypeFilter(const char* description, const char* topType)
{
    // The slash keeps the match to the whole top type: "image" takes "image/png" but no type whose
    // first part is merely longer. A null topType leaves "/", which no type name starts with, so
    // the result falls back to "*".
    const QString prefix = QString::fromUtf8(topType ? topType : "") + '/';
    // The set sorts the suffixes and drops the repeats that come from several types sharing one,
    // after they are put in lower case.
    std::set<std::string> suffixes;
    for (const QMimeType& type : QMimeDatabase().allMimeTypes())
        if (type.name().startsWith(prefix))
            for (const QString& suffix : type.suffixes())
                // A pattern separator inside a suffix would split it.
                if (!suffix.isEmpty() && !suffix.contains(';') && !suffix.contains(' '))
                    suffixes.insert(suffix.toLower().toStdString());
    std::string patterns;
    for (const std::string& suffix : suffixes)
        patterns += (patterns.empty() ? "*." : ";*.") + suffix;
    if (patterns.empty())
        patterns = "*";
    // The result holds nulls inside, as in "Images\0*.bmp;*.png\0\0", so it must be handled with
    // its length; passing data() on gives the form QtFilters reads.
    std::string filter = description ? description : "";
    filter += '\0';
    filter += patterns;
    filter += '\0';
    filter += '\0';
    return filter;
}

BOOL GetOpenFileName(OpenFileRequest* request)
{
    // Two bytes are the least that can hold an empty list, the end of a name and the end of the
    // list.
    if (!request || !request->file || request->fileSize < 2)
        return FALSE;
    // Cleared before anything can fail, so after a cancel or an error the caller finds an empty
    // name and not an old one.
    std::memset(request->file, 0, request->fileSize);
    // Asked before the thread check, so a hook can answer on a thread where the dialog could not
    // be shown.
    if (OpenFileDialogHook hook = g_hook.load())
        return hook(request);
    if (!IsUiThread())
        return FALSE;

    CWnd* owner = CWnd::FromHandle(request->owner);
    QFileDialog dialog(owner ? owner->Widget() : nullptr);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    bool multi = request->flags & OFN_ALLOWMULTISELECT;
    // Both modes accept only files that exist.
    dialog.setFileMode(multi ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (request->initialFolder && *request->initialFolder)
        dialog.setDirectory(QString::fromUtf8(request->initialFolder));
    QStringList filters = QtFilters(request->filter);
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    if (RunModalDialog(dialog) != QDialog::Accepted)
        return FALSE;
    QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return FALSE;

    std::string result;
    // One file is given as a full path even when several were allowed. Several are given as the
    // folder followed by bare names: "/home/a" with x.jpg and y.jpg becomes
    // "/home/a\0x.jpg\0y.jpg\0\0", 21 bytes. A caller tells the two forms apart by whether a
    // second string follows the first.
    if (!multi || chosen.size() == 1) {
        AppendText(result, chosen.front());
    } else {
        AppendText(result, dialog.directory().absolutePath());
        for (const QString& path : chosen)
            AppendText(result, QFileInfo(path).fileName());
    }
    // Closes the list. It is counted in the size check below, so a result that just fits still has
    // both nulls.
    result.push_back('\0');
    if (result.size() > request->fileSize)
        return FALSE; // the system's dialog also fails when its buffer is too small
    std::memcpy(request->file, result.data(), result.size());
    return TRUE;
}

// ---- CFileDialog --------------------------------------------------------------------------------

namespace {

// "Pictures (*.jpg)|*.jpg;*.png|All|*.*||" becomes "Pictures (*.jpg *.png)" and "All (*.*)".
QStringList QtFiltersOfBars(const char* filter)
{
    QStringList out;
    if (!filter)
        return out;
    // "A|*.a||" splits into "A", "*.a", "" and "": the first pair is taken and the empty
    // description ends the list. A last part without a partner is left out by the loop's bound.
    const QStringList parts = QString::fromUtf8(filter).split('|');
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty())
            break;
        out << QtFilter(parts[i], parts[i + 1]);
    }
    return out;
}

// The window that holds the derived dialog's area inside the desktop's dialog and keeps the area
// as tall as itself.
class CTemplateHost : public CWnd
{
public:
    // Set once the area's window exists and not owned here. The handle is checked as well, because
    // the area can be destroyed before its host.
    CWnd* area = nullptr;

protected:
    void OnSize(UINT, int cx, int cy) override
    {
        if (area && area->GetSafeHwnd())
            area->MoveWindow(0, 0, cx, cy);
    }
};

} // namespace

// The desktop's dialog, telling the framework's dialog object what happens to it.
class CFileDialogWidget : public QFileDialog
{
public:
    CFileDialogWidget(QWidget* parent, CFileDialog* owner) : QFileDialog(parent), m_owner(owner) {}

    void accept() override
    {
        // A true answer from OnFileNameOK keeps the dialog open, so a derived class can refuse the
        // choice or act on it itself. With nothing chosen, Qt's own accept decides.
        const QStringList chosen = selectedFiles();
        // A folder typed or chosen is opened by the dialog itself.
        if (chosen.size() == 1 && QFileInfo(chosen.front()).isDir()) {
            QFileDialog::accept();
            return;
        }
        if (!chosen.isEmpty() && m_owner->OnFileNameOK())
            return;
        QFileDialog::accept();
    }
    // Ends the dialog through done and not accept, so closing from code does not ask OnFileNameOK
    // again.
    void Finish(bool accepted) { QFileDialog::done(accepted ? QDialog::Accepted : QDialog::Rejected); }

private:
    CFileDialog* m_owner;
};

// What one dialog object keeps between and during its runs: the constructor's arguments, the live
// Qt dialog and the last result.
struct CFileDialog::Files
{
    BOOL open = TRUE;
    std::string defaultExt;
    std::string fileName;
    std::string filter;
    CWnd* parent = nullptr;
    // Set only while DoModal runs. The getters use it to choose between the live dialog and the
    // stored result, and DoModal uses it to refuse a second run inside the first.
    QPointer<CFileDialogWidget> dialog;
    CTemplateHost host;
    // The folder on show while the dialog runs, without a slash at the end except for the root
    // itself.
    std::string folder;
    // Full path of the chosen file, the first one when there are several; empty after a cancel.
    std::string chosen;

    // Both are found by the object names Qt gives the parts of its own dialog. A native dialog has
    // no such parts, which is why DontUseNativeDialog is set. Null while no dialog runs.
    QLineEdit* NameBox() const { return dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr; }
    QListView* List() const { return dialog ? dialog->findChild<QListView*>(QStringLiteral("listView")) : nullptr; }
};

// The base class gets template number 0: the template for the extra area is taken from m_ofn when
// DoModal runs. Null texts are kept as empty ones.
CFileDialog::CFileDialog(BOOL open, const char* defaultExt, const char* fileName, DWORD flags, const char* filter,
                         CWnd* parent)
    : CDialog(0, parent), m_files(std::make_unique<Files>())
{
    m_ofn.Flags = flags;
    m_files->open = open;
    m_files->defaultExt = defaultExt ? defaultExt : "";
    m_files->fileName = fileName ? fileName : "";
    m_files->filter = filter ? filter : "";
    m_files->parent = parent;
}

CFileDialog::~CFileDialog()
{
    // The area goes before the host window it stands in.
    if (GetSafeHwnd())
        DestroyWindow();
    if (m_files->host.GetSafeHwnd())
        m_files->host.DestroyWindow();
}

SaveFileDialogHook SetSaveFileDialogHook(SaveFileDialogHook hook) { return g_saveHook.exchange(hook); }

int CFileDialog::DoModal()
{
    // Answers IDOK or IDCANCEL, or -1 when called off the UI thread, while this object's dialog is
    // already running, or when the template area cannot be made.
    Files& f = *m_files;
    if (!IsUiThread() || f.dialog)
        return -1;
    // The hook replaces save dialogs only. It is offered folder and name joined, "/tmp" and
    // "a.txt" as "/tmp/a.txt", and its yes counts only when it also gives a path.
    if (SaveFileDialogHook hook = g_saveHook.load(); hook && !f.open) {
        f.chosen.clear();
        const std::string offered = m_ofn.initialDir.empty() ? f.fileName : m_ofn.initialDir + "/" + f.fileName;
        return hook(offered, m_ofn.Flags, &f.chosen) && !f.chosen.empty() ? IDOK : IDCANCEL;
    }
    QWidget* parentWidget = f.parent ? f.parent->Widget() : nullptr;
    CFileDialogWidget dialog(parentWidget, this);
    f.dialog = &dialog;
    f.chosen.clear();
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(f.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    // Several files can be chosen only when opening; the flag has no effect on a save dialog.
    const bool multi = f.open && (m_ofn.Flags & OFN_ALLOWMULTISELECT);
    // AnyFile lets the user type a name that does not exist yet, which saving needs and opening
    // allows unless OFN_FILEMUSTEXIST is set.
    dialog.setFileMode(multi ? QFileDialog::ExistingFiles
                             : f.open && (m_ofn.Flags & OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile
                                                                           : QFileDialog::AnyFile);
    if (!f.open && !(m_ofn.Flags & OFN_OVERWRITEPROMPT))
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!f.defaultExt.empty()) {
        std::string ext = f.defaultExt;
        // Accepts the extension written as a pattern: "*.txt" becomes "txt". Both "*" and "*.*"
        // come down to "*", which names no extension, so no suffix is set.
        if (ext.rfind("*.", 0) == 0)
            ext = ext.substr(2);
        if (ext != "*")
            dialog.setDefaultSuffix(QString::fromUtf8(ext.c_str()));
    }
    const QStringList filters = QtFiltersOfBars(f.filter.empty() ? nullptr : f.filter.c_str());
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    if (!m_ofn.title.empty())
        dialog.setWindowTitle(QString::fromUtf8(m_ofn.title.c_str()));
    if (!m_ofn.initialDir.empty())
        dialog.setDirectory(QString::fromUtf8(m_ofn.initialDir.c_str()));
    // Read back from the dialog after its folder is set, so GetFolderPath has an answer before the
    // first folder signal and also when no start folder was given.
    f.folder = dialog.directory().absolutePath().toUtf8().toStdString();
    if (!f.fileName.empty())
        dialog.selectFile(QString::fromUtf8(f.fileName.c_str()));

    if ((m_ofn.Flags & OFN_ENABLETEMPLATE) && m_ofn.templateId) {
        // The area is made inside a window of this layer, which sits in the dialog's grid beside
        // the file list.
        if (!f.host.GetSafeHwnd() && !f.host.Create("", WS_CHILD | WS_VISIBLE, RECT{0, 0, 1, 1}, nullptr)) {
            f.dialog = nullptr;
            return -1;
        }
        f.host.Widget()->setParent(&dialog);
        if (!CDialog::Create(m_ofn.templateId, &f.host)) {
            f.dialog = nullptr;
            f.host.DestroyWindow();
            return -1;
        }
        // From here on the host passes its size on to the area.
        f.host.area = this;
        RECT area;
        GetClientRect(&area);
        // The width stays that of the template while the height may grow with the dialog; the
        // host's OnSize then stretches the area.
        f.host.Widget()->setFixedWidth(area.right);
        f.host.Widget()->setMinimumHeight(area.bottom);
        // The column count is the number of the first free column, so the area lands to the right
        // of everything and spans all rows.
        if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
            grid->addWidget(f.host.Widget(), 0, grid->columnCount(), grid->rowCount(), 1);
        // Qt hides a widget when its parent changes, so it has to be shown again.
        f.host.Widget()->show();
    }

    if (auto* model = dialog.findChild<QFileSystemModel*>()) {
        // The dialog tells of a new folder before it has shown it: the notice waits until it has.
        QObject::connect(model, &QFileSystemModel::rootPathChanged, &dialog, [this](const QString& path) {
            // The path is stored at once and only the notice is put off, so GetFolderPath is
            // already right when OnFolderChange runs. The timer is tied to the dialog and does not
            // fire after its end.
            m_files->folder = path.toUtf8().toStdString();
            QTimer::singleShot(0, m_files->dialog.data(), [this] { OnFolderChange(); });
        });
    }
    // Stays null unless several files may be chosen; then the dialog's currentChanged signal below
    // tells of the choice.
    QListView* list = multi ? f.List() : nullptr;
    if (list && list->selectionModel()) {
        // Folders are picked together with files: the list's selection is what counts, also for a
        // band or Shift range that moves no current entry.
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        QObject::connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, &dialog,
                         [this](const QItemSelection&, const QItemSelection&) { OnFileNameChange(); });
    } else {
        QObject::connect(&dialog, &QFileDialog::currentChanged, &dialog, [this](const QString&) { OnFileNameChange(); });
    }
    // The folder the dialog opens in counts as a change, as on the system the dialog comes from.
    QTimer::singleShot(0, &dialog, [this] { OnFolderChange(); });

    // The event loop runs in here, so the notices, the first OnFolderChange included, arrive
    // during this call.
    const int result = RunModalDialog(dialog) == QDialog::Accepted ? IDOK : IDCANCEL;
    if (result == IDOK && !dialog.selectedFiles().isEmpty())
        f.chosen = dialog.selectedFiles().front().toUtf8().toStdString();
    // The area is destroyed while m_files->dialog is still set, so its closing handlers can still
    // ask for the folder and the name.
    if (GetSafeHwnd())
        DestroyWindow();
    if (f.host.GetSafeHwnd()) {
        // Taken out of the dialog first: Qt deletes the children of a widget together with it, and
        // the host's window is to be ended by its own DestroyWindow.
        f.host.Widget()->setParent(nullptr);
        f.host.DestroyWindow();
    }
    // From now on the getters answer from the stored path.
    f.dialog = nullptr;
    return result;
}

std::string CFileDialog::GetFolderPath() const
{
    if (m_files->dialog)
        return m_files->folder;
    const std::string& chosen = m_files->chosen;
    // "/home/a.txt" gives "/home", and "/a.txt" gives "/" because the root keeps its slash. A path
    // without a slash gives an empty folder.
    const std::size_t slash = chosen.rfind('/');
    return slash == std::string::npos ? std::string() : chosen.substr(0, slash == 0 ? 1 : slash);
}

std::string CFileDialog::GetFileName() const
{
    if (const Files& f = *m_files; f.dialog) {
        // Text in the name box goes before the selection and is returned as it stands, so it can
        // be a path and not only a name.
        if (QLineEdit* box = f.NameBox(); box && !box->text().isEmpty())
            return box->text().toUtf8().toStdString();
        const QStringList selected = f.dialog->selectedFiles();
        return selected.isEmpty() ? std::string() : QFileInfo(selected.front()).fileName().toUtf8().toStdString();
    }
    const std::size_t slash = m_files->chosen.rfind('/');
    return slash == std::string::npos ? m_files->chosen : m_files->chosen.substr(slash + 1);
}

std::string CFileDialog::GetPathName() const
{
    if (!m_files->dialog)
        return m_files->chosen;
    const std::string folder = GetFolderPath(), name = GetFileName();
    // A full path typed in the box is taken as it is and not joined to the folder. The test on the
    // last character below keeps the root from giving "//name".
    if (name.empty() || name.front() == '/')
        return name;
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

void CFileDialog::EndDialog(int result)
{
    // IDOK accepts and other results cancel, so DoModal answers IDOK or IDCANCEL and not the
    // number given here. Does nothing when no dialog runs.
    if (CFileDialogWidget* dialog = m_files->dialog)
        dialog->Finish(result == IDOK);
}

// The name box is the one control that can be set, and only while the dialog runs. A null text
// empties it.
BOOL CFileDialog::SetControlText(UINT id, const char* text)
{
    QLineEdit* box = m_files->NameBox();
    if (id != kFileDialogNameBox || !box)
        return FALSE;
    const QString shown = QString::fromUtf8(text ? text : "");
    // The dialog follows a typed name by choosing that file in its list and writing the file's bare
    // name back into the box; a path below the folder must stay as it was given.
    box->setText(shown);
    // Drops the file the dialog may have picked by itself after the first write, so the typed text
    // alone counts.
    if (QListView* list = m_files->List())
        list->selectionModel()->clearSelection();
    // With the box's signals held back, the dialog does not notice the second write and cannot
    // replace the text again.
    const QSignalBlocker quiet(box);
    box->setText(shown);
    return TRUE;
}

// Makes the first entry that starts with the prefix, in either case, the current one and scrolls
// to it. FALSE also covers an entry that may still be found once the folder has been read.
BOOL CFileDialog::FocusListEntry(const char* prefix)
{
    QListView* list = m_files->List();
    if (!list || !prefix || !*prefix)
        return FALSE;
    const QString wanted = QString::fromUtf8(prefix);
    auto find = [list, wanted]() -> bool {
        QAbstractItemModel* model = list->model();
        const QModelIndex root = list->rootIndex();
        for (int row = 0; model && row < model->rowCount(root); ++row) {
            const QModelIndex entry = model->index(row, 0, root);
            if (model->data(entry).toString().startsWith(wanted, Qt::CaseInsensitive)) {
                // NoUpdate moves the current entry only; the files already selected stay selected.
                list->selectionModel()->setCurrentIndex(entry, QItemSelectionModel::NoUpdate);
                list->scrollTo(entry);
                return true;
            }
        }
        return false;
    };
    if (find())
        return TRUE;
    // The desktop's dialog reads folders in the background: look again once this one is read.
    if (auto* model = m_files->dialog->findChild<QFileSystemModel*>()) {
        const QString folder = QString::fromUtf8(m_files->folder.c_str());
        // Shared, so that the slot can hold the very connection it has to cut, which is known only
        // after the connect call has returned.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(model, &QFileSystemModel::directoryLoaded, list,
                                       [find, folder, connection](const QString& loaded) {
                                           // The model also reports other folders. Only the one
                                           // shown when this method was called ends the wait, and
                                           // the search is then made once more and not repeated.
                                           if (loaded != folder)
                                               return;
                                           QObject::disconnect(*connection);
                                           find();
                                       });
    }
    return FALSE;
}

std::vector<CFileDialog::SListEntry> CFileDialog::GetSelectedEntries() const
{
    std::vector<SListEntry> entries;
    QListView* list = m_files->List();
    if (!list || !list->selectionModel())
        return entries;
    QModelIndexList rows = list->selectionModel()->selectedRows();
    // Selected rows come in the order of selecting; sorting gives the order of the list.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    auto* model = m_files->dialog->findChild<QFileSystemModel*>();
    const QDir shown(QString::fromUtf8(m_files->folder.c_str()));
    for (const QModelIndex& row : rows) {
        SListEntry entry;
        const QString name = row.data().toString();
        QString path = shown.filePath(name);
        bool elsewhere = false;
        // A full path typed in the name box selects its file wherever it is: that file, not one
        // of its name in the folder shown.
        if (model && row.model() == model) {
            const QString full = model->filePath(row);
            // With "/home/a" on show and "/tmp/x.jpg" typed, the path built from the name is
            // "/home/a/x.jpg" but the model says "/tmp/x.jpg": the folders differ, so the entry
            // gets the full path as its name. Entries of the folder shown keep their bare name.
            elsewhere = QFileInfo(full).absolutePath() != QFileInfo(path).absolutePath();
            if (elsewhere)
                path = full;
        }
        entry.name = (elsewhere ? path : name).toUtf8().toStdString();
        entry.folder = model ? QFileInfo(path).isDir() : false;
        entries.push_back(std::move(entry));
    }
    return entries;
}

namespace {

QPushButton* OpenButton(QFileDialog* dialog)
{
    // Null when no dialog runs or when its button box has no Open button; both users below allow
    // for that.
    auto* box = dialog ? dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox")) : nullptr;
    return box ? box->button(QDialogButtonBox::Open) : nullptr;
}

} // namespace

void CFileDialog::EnableOpenButton(bool enable)
{
    if (QPushButton* button = OpenButton(m_files->dialog))
        button->setEnabled(enable);
}

bool CFileDialog::IsOpenButtonEnabled() const
{
    QPushButton* button = OpenButton(m_files->dialog);
    return button && button->isEnabled();
}

BOOL CFileDialog::SetFolder(const char* folder)
{
    // Works only while the dialog runs. The stored folder is not touched here: it follows when the
    // model reports its new root.
    if (!m_files->dialog || !folder)
        return FALSE;
    m_files->dialog->setDirectory(QString::fromUtf8(folder));
    return TRUE;
}

// Replaces the selection with the entries named and answers how many rows matched. Names must
// match the shown text exactly, case included. Names not in the list are passed over, and an empty
// list of names clears the selection.
int CFileDialog::SelectEntries(const std::vector<std::string>& names)
{
    QListView* list = m_files->List();
    if (!list || !list->selectionModel())
        return 0;
    int found = 0;
    QAbstractItemModel* model = list->model();
    const QModelIndex root = list->rootIndex();
    QItemSelection selection;
    for (int row = 0; model && row < model->rowCount(root); ++row) {
        const QModelIndex entry = model->index(row, 0, root);
        const std::string name = model->data(entry).toString().toUtf8().toStdString();
        if (std::find(names.begin(), names.end(), name) != names.end()) {
            // Each match is added as a whole row, from the first column to the last. The selection
            // is applied in one step after the loop, so the list goes from the old choice to the
            // new one without states in between.
            selection.select(entry, model->index(row, model->columnCount(root) - 1, root));
            ++found;
        }
    }
    list->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    return found;
}

int CFileDialog::FileListHeight() const
{
    QListView* list = m_files->List();
    // In pixels; 0 when no dialog runs.
    return list ? list->height() : 0;
}

// FALSE lets the dialog close with the choice. The three defaults leave the dialog to itself until
// a derived class replaces them.
BOOL CFileDialog::OnFileNameOK() { return FALSE; }
void CFileDialog::OnFileNameChange() {}
void CFileDialog::OnFolderChange() {}

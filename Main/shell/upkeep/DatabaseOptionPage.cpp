/*
 * Collects an action and its settings in a modal dialog, then carries the action out after the
 * dialog has closed. RunDatabaseDialog fills the page's options, shows it and calls RunAction on
 * OK. Clicks update m_action and m_options at once, while the folder text is captured only when
 * Start is pressed. RunAction copies the settings to the global options, keeps the old database
 * folder there, runs the chosen action and writes the options.
 */
#include "Main/shell/upkeep/DatabaseOptionPage.h"

#include "Main/core/util/AppMessages.h"
#include "Main/shell/app/MediaApp.h"
#include "Main/shell/app/UIMessage.h"
#include "Main/shell/upkeep/LibraryBackup.h"
#include "Main/shell/upkeep/UpkeepLibrary.h"
#include "Platform/base/DriveType.h"
#include "Platform/base/FileSystem.h"
#include "Platform/base/Folders.h"
#include "Platform/ui/dialogs/DialogControls.h"
#include "Platform/ui/dialogs/FolderChooser.h"

namespace {

constexpr UINT kFolderEdit = 2223;
constexpr UINT kBackupThumbnailBox = 2267;
constexpr UINT kOverwriteFileBox = 2272;
constexpr UINT kBrowseButton = 2206;
constexpr UINT kMoveRadio = 2122;
constexpr UINT kBackupRadio = 2121;
constexpr UINT kMissingRadio = 2120;
constexpr UINT kStartButton = 2123;

// An empty folder stays empty, so callers can still test for it. "/data/db" becomes "/data/db/",
// and a path that already ends in a slash is unchanged.
std::string WithSlash(std::string folder)
{
    if (!folder.empty() && folder.back() != '/')
        folder.push_back('/');
    return folder;
}

std::string Trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    // For "  /db " the first kept character is at 2 and the last at 4, so 4 - 2 + 1 = 3 characters
    // are taken. The last position always exists here because a text of blanks has already
    // returned.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

} // namespace

CDatabaseOptionPage::CDatabaseOptionPage(CWnd* parent) : CDialog(IDD_DATABASE_OPTIONS, parent) {}

BOOL CDatabaseOptionPage::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetDlgItemText(kFolderEdit, m_options.defaultPath.c_str());
    CheckDlgButton(kBackupThumbnailBox, m_options.backupThumbnail ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(kOverwriteFileBox, m_options.overwriteFile ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(m_action == eMoveDatabase ? kMoveRadio : m_action == eBackUpDatabase ? kBackupRadio : kMissingRadio,
                   BST_CHECKED);
    EnableByAction();
    return TRUE;
}

// Must run after each change of m_action: the folder controls belong to the move and the two check
// boxes to the backup, so finding missing files disables all four.
void CDatabaseOptionPage::EnableByAction()
{
    const auto enable = [this](UINT id, bool on) {
        if (CWnd* control = GetDlgItem(id))
            control->EnableWindow(on);
    };
    enable(kFolderEdit, m_action == eMoveDatabase);
    enable(kBrowseButton, m_action == eMoveDatabase);
    enable(kBackupThumbnailBox, m_action == eBackUpDatabase);
    enable(kOverwriteFileBox, m_action == eBackUpDatabase);
}

BOOL CDatabaseOptionPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) != BN_CLICKED)
        return CDialog::OnCommand(wParam, lParam);
    switch (LOWORD(wParam)) {
    case kBackupThumbnailBox: m_options.backupThumbnail = IsDlgButtonChecked(kBackupThumbnailBox) ? 1 : 0; return TRUE;
    case kOverwriteFileBox: m_options.overwriteFile = IsDlgButtonChecked(kOverwriteFileBox) ? 1 : 0; return TRUE;
    case kMoveRadio: m_action = eMoveDatabase; EnableByAction(); return TRUE;
    case kBackupRadio: m_action = eBackUpDatabase; EnableByAction(); return TRUE;
    case kMissingRadio: m_action = eFindMissingFiles; EnableByAction(); return TRUE;
    case kBrowseButton: {
        char title[260];
        BrowseFolderRequest request;
        request.owner = GetSafeHwnd();
        request.title = theApp.LoadUIString(kChooseDatabaseFolderText, title);
        request.flags = BIF_RETURNONLYFSDIRS;
        request.initialFolder = m_options.defaultPath.c_str();
        std::string chosen;
        if (BrowseForFolder(request, chosen)) {
            m_folderChosen = 1;
            // This also makes the chosen folder the starting point of the next browse. The global
            // database folder is not touched here.
            m_options.defaultPath = WithSlash(chosen);
            SetDlgItemText(kFolderEdit, m_options.defaultPath.c_str());
        }
        return TRUE;
    }
    case kStartButton:
        // The text has to be taken while the edit still exists, since RunAction runs after the
        // dialog's window has closed.
        m_editedFolder = Trimmed(GetDlgItemText(kFolderEdit));
        EndDialog(IDOK);
        return TRUE;
    default: return CDialog::OnCommand(wParam, lParam);
    }
}

void CDatabaseOptionPage::MoveDatabase(CWnd* frame, IUpkeepLibrary& library)
{
    COptions* global = theApp.options;
    // The folder moved to is the one the edit shows when Start is pressed, browsed or typed; the
    // database folder recorded is that same folder, and only once its database is open.
    const std::string folder = WithSlash(m_editedFolder);
    // Both sides get a trailing slash before they are compared, so "/data/db" and "/data/db/"
    // count as the same folder and no move starts. An empty edit also means no move.
    if (folder.empty() || folder == WithSlash(m_oldFolder))
        return;
    if (folder[0] != '/') {
        ShowUIMessage(frame, kFolderNotMadeText, MB_OK | MB_ICONWARNING);
        return;
    }
    const std::string mediaFile = folder + "Media.hmd";
    // A folder that already holds the database file is accepted on any kind of drive. Without that
    // file a new database would have to be made there, so CD and removable drives are refused.
    if (!PathExists(mediaFile.c_str())) {
        const unsigned kind = GetDriveTypeA(folder.c_str());
        if (kind == DRIVE_CDROM || kind == DRIVE_REMOVABLE) {
            ShowUIMessage(frame, kNoDatabaseOnDiscText, MB_OK | MB_ICONWARNING);
            return;
        }
    }
    if (!CreateFolderChain(folder)) {
        ShowUIMessage(frame, kFolderNotMadeText, MB_OK | MB_ICONWARNING);
        return;
    }
    // The folder is recorded only after the switch succeeds; recording it earlier would leave the
    // options naming a database that did not open.
    if (library.SwitchLibrary(mediaFile.c_str()) && global)
        global->defaultPath = folder;
}

void CDatabaseOptionPage::RunAction(CWnd* frame, IUpkeepLibrary& library)
{
    COptions* global = theApp.options;
    if (!global)
        return;
    // Saved before the copy below, because MoveDatabase compares against it and the global folder
    // is restored from it.
    m_oldFolder = global->defaultPath;
    global->CopyFrom(m_options);
    // The browse button changed only the dialog's copy; the move decides what is recorded.
    global->defaultPath = m_oldFolder;
    switch (m_action) {
    case eMoveDatabase: MoveDatabase(frame, library); break;
    case eBackUpDatabase: BackupLibrary(frame, library); break;
    case eFindMissingFiles:
        // Posted, not sent, so the options are written and this method has returned before the
        // search begins. The -1 asks OnFindMissingFiles to collect the missing files itself
        // instead of taking a given id.
        if (frame)
            frame->PostMessage(UM_FIND_MISSING_FILES, static_cast<WPARAM>(-1), 0);
        break;
    default: break;
    }
    // Reached after each action, even a refused move, so changed check boxes are kept.
    global->Write();
}

int RunDatabaseDialog(CWnd* frame, IUpkeepLibrary& library)
{
    if (library.IsScanRunning() || !theApp.options)
        return -1;
    // Declared before the page so that it stays in force while the dialog and its action run, and
    // ends after the page is destroyed.
    CResourceHandleScope scope(theApp.languageModule);
    CDatabaseOptionPage page(frame);
    // Has to come before DoModal, because OnInitDialog fills the controls from these options.
    page.Options().CopyFrom(*theApp.options);
    const int result = page.DoModal();
    if (result == IDOK)
        page.RunAction(frame, library);
    return result;
}

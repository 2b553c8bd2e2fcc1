/*
 * Offers a disc writer or a folder as the backup's destination and closes with OK only once that
 * choice passes its checks. The opening step looks for a recorder and preselects the disc when
 * there is one; clicks then switch the choice, and OnOK settles the target. An empty m_recorder
 * means no writer was found, and both folder checks depend on that. Callers should read the target
 * only after OK, because until then m_target holds just a suggested or browsed folder.
 */
#include "Main/shell/upkeep/BackupDatabaseDlg.h"

#include "Main/shell/app/MediaApp.h"
#include "Main/shell/app/UIMessage.h"
#include "Platform/base/DriveType.h"
#include "Platform/base/FileSystem.h"
#include "Platform/base/Folders.h"
#include "Platform/base/MessageBoxHook.h"
#include "Platform/burn/DiscStaging.h"
#include "Platform/ui/dialogs/DialogControls.h"
#include "Platform/ui/dialogs/FolderChooser.h"

namespace {

constexpr UINT kFolderLabel = 2230;
constexpr UINT kFolderEdit = 2226;
constexpr UINT kBrowseButton = 2209;
constexpr UINT kDiscRadio = 2228;
constexpr UINT kFolderRadio = 2229;

} // namespace

CBackupDatabaseDlg::CBackupDatabaseDlg(CWnd* parent) : CDialog(IDD_BACKUP_DATABASE, parent) {}

void CBackupDatabaseDlg::EnableFolder(bool on)
{
    for (UINT id : {kFolderLabel, kFolderEdit, kBrowseButton})
        if (CWnd* control = GetDlgItem(id))
            control->EnableWindow(on);
}

BOOL CBackupDatabaseDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    {
        // The staging object lives only in this block, so it is gone before the controls are set
        // up. Clearing the name on failure keeps "empty" as the single test for a machine without
        // a writer.
        CDiscStaging staging;
        if (!staging.GetRecorderDrive(&m_recorder))
            m_recorder.clear();
    }
    const bool recorder = !m_recorder.empty();
    if (CWnd* disc = GetDlgItem(kDiscRadio))
        disc->EnableWindow(recorder);
    CheckDlgButton(recorder ? kDiscRadio : kFolderRadio, BST_CHECKED);
    std::string documents;
    if (GetShellFolder(eShellDocuments, documents, true))
        m_target = documents;
    SetDlgItemText(kFolderEdit, m_target.c_str());
    EnableFolder(!recorder);
    m_toDisc = recorder ? 1 : 0;
    return TRUE;
}

BOOL CBackupDatabaseDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) != BN_CLICKED)
        return CDialog::OnCommand(wParam, lParam);
    switch (LOWORD(wParam)) {
    case kDiscRadio:
        m_toDisc = 1;
        EnableFolder(false);
        return TRUE;
    case kFolderRadio:
        m_toDisc = 0;
        EnableFolder(true);
        return TRUE;
    case kBrowseButton: {
        BrowseFolderRequest request;
        request.owner = GetSafeHwnd();
        request.title = "Select the location to backup the database";
        request.flags = BIF_RETURNONLYFSDIRS | BIF_DONTGOBELOWDOMAIN;
        request.initialFolder = m_target.c_str();
        std::string chosen;
        if (!BrowseForFolder(request, chosen))
            return TRUE;
        // A CD drive is turned down only when no recorder was found. The earlier folder and the
        // edit's text stay as they were.
        if (m_recorder.empty() && GetDriveTypeA(chosen.c_str()) == DRIVE_CDROM) {
            ShowUIMessage(this, kNoDiscWriterText, MB_OK | MB_ICONWARNING);
            return TRUE;
        }
        m_target = chosen;
        SetDlgItemText(kFolderEdit, chosen.c_str());
        return TRUE;
    }
    default: return CDialog::OnCommand(wParam, lParam);
    }
}

void CBackupDatabaseDlg::OnOK()
{
    if (m_toDisc) {
        m_target = m_recorder;
        CDialog::OnOK();
        return;
    }
    // The edit is read again because a typed folder reaches m_target only here; browsing is the
    // only other way to change it.
    const std::string folder = GetDlgItemText(kFolderEdit);
    // Only absolute paths pass: "/home/backup" goes on, while "backup" or a path with a leading
    // blank keeps the dialog open.
    if (folder.empty() || folder[0] != '/') {
        ShowUIMessage(this, kBackupFolderNotMadeText, MB_OK | MB_ICONWARNING);
        return;
    }
    if (m_recorder.empty() && GetDriveTypeA(folder.c_str()) == DRIVE_CDROM) {
        ShowUIMessage(this, kNoDiscWriterText, MB_OK | MB_ICONWARNING);
        return;
    }
    if (!IsFolder(folder.c_str())) {
        if (ShowUIMessage(this, kBackupFolderMissingText, MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
        // Success is judged by looking for the folder again, not by this call's result.
        CreateFolderChain(folder);
        if (!IsFolder(folder.c_str())) {
            ShowUIMessage(this, kBackupFolderNotMadeText, MB_OK | MB_ICONWARNING);
            return;
        }
    }
    m_target = folder;
    CDialog::OnOK();
}

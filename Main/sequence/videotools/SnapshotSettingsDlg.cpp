/*
 * Edits the snapshot options on the dialog's own copy. The constructor loads the copy,
 * OnInitDialog shows it in the controls, and OnCommand changes controls without touching it. OnOK
 * alone reads the controls back into m_settings and writes the file, so leaving the dialog another
 * way changes neither.
 */
#include "Main/sequence/videotools/SnapshotSettingsDlg.h"

#include "Platform/base/FileSystem.h"
#include "Platform/ui/controls/Controls.h"
#include "Platform/ui/controls/EditControl.h"
#include "Platform/ui/dialogs/FolderChooser.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kFolderLimit = 258;
constexpr int kNumberLimit = 30;

std::string Number(int value)
{
    // The longest int, "-2147483648", needs 12 bytes with its terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return text;
}

} // namespace

// m_settings is loaded from m_optionPath, which must stay declared before it in the class, since
// members are initialised in declaration order.
CSnapshotSettingsDlg::CSnapshotSettingsDlg(CWnd* parent, std::string optionPath)
    : CBaseDialog(IDD_SNAPSHOT_SETTINGS, parent),
      m_optionPath(optionPath.empty() ? SnapshotOptionsPath() : std::move(optionPath)),
      m_settings(LoadSnapshotSettings(m_optionPath))
{
}

BOOL CSnapshotSettingsDlg::OnInitDialog()
{
    const BOOL result = CBaseDialog::OnInitDialog();
    // EM_LIMITTEXT limits what the user types, not text set by the program, so a longer stored
    // path still shows whole.
    if (CWnd* folder = GetDlgItem(kSnapshotFolderEdit))
        folder->SendMessage(EM_LIMITTEXT, kFolderLimit, 0);
    SetDlgItemText(kSnapshotFolderEdit, m_settings.savePath.c_str());
    CheckDlgButton(m_settings.keepSize == 1 ? kSnapshotKeepSizeRadio : kSnapshotOwnSizeRadio, BST_CHECKED);
    for (UINT id : {kSnapshotWidthEdit, kSnapshotHeightEdit})
        if (CWnd* edit = GetDlgItem(id))
            edit->SendMessage(EM_LIMITTEXT, kNumberLimit, 0);
    SetDlgItemText(kSnapshotWidthEdit, Number(m_settings.width).c_str());
    SetDlgItemText(kSnapshotHeightEdit, Number(m_settings.height).c_str());
    EnableSizeEdits(m_settings.keepSize != 1);
    // The box means the opposite of the field: ticked is showDialog 0.
    CheckDlgButton(kSnapshotNoDialogBox, m_settings.showDialog ? BST_UNCHECKED : BST_CHECKED);
    return result;
}

void CSnapshotSettingsDlg::EnableSizeEdits(bool enable)
{
    for (UINT id : {kSnapshotWidthEdit, kSnapshotHeightEdit})
        if (CWnd* edit = GetDlgItem(id))
            edit->EnableWindow(enable ? TRUE : FALSE);
}

BOOL CSnapshotSettingsDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case kSnapshotKeepSizeRadio: EnableSizeEdits(false); return TRUE;
        case kSnapshotOwnSizeRadio: EnableSizeEdits(true); return TRUE;
        case kSnapshotBrowseButton: {
            // The request keeps a pointer into this string, so it must outlive the BrowseForFolder
            // call.
            const std::string current = GetDlgItemText(kSnapshotFolderEdit);
            BrowseFolderRequest request;
            request.owner = GetSafeHwnd();
            request.title = "Open a folder.";
            request.flags = BIF_RETURNONLYFSDIRS | BIF_NONEWFOLDERBUTTON;
            request.initialFolder = current.c_str();
            std::string chosen;
            if (BrowseForFolder(request, chosen) && IsFolder(chosen.c_str()))
                SetDlgItemText(kSnapshotFolderEdit, chosen.c_str());
            return TRUE;
        }
        default: break;
        }
    }
    return CBaseDialog::OnCommand(wParam, lParam);
}

void CSnapshotSettingsDlg::OnOK()
{
    // A folder typed that does not exist is ignored: the snapshots keep going where they went.
    const std::string folder = GetDlgItemText(kSnapshotFolderEdit);
    if (!folder.empty() && IsFolder(folder.c_str()))
        m_settings.savePath = folder;
    m_settings.keepSize = IsDlgButtonChecked(kSnapshotKeepSizeRadio) == BST_CHECKED ? 1 : 0;
    // atoi reads "640px" as 640 and empty text as 0. A 0 is saved as it stands, and
    // SnapshotKeepsFrameSize then keeps the frame's own size.
    m_settings.width = std::atoi(GetDlgItemText(kSnapshotWidthEdit).c_str());
    m_settings.height = std::atoi(GetDlgItemText(kSnapshotHeightEdit).c_str());
    m_settings.showDialog = IsDlgButtonChecked(kSnapshotNoDialogBox) == BST_CHECKED ? 0 : 1;
    // TakeSnapshot loads the file again after IDOK, so the values must be written before the
    // dialog ends.
    SaveSnapshotSettings(m_optionPath, m_settings);
    CBaseDialog::OnOK();
}

#include "Main/ui/dialogs/CaptionToFileNameDlg.h"

#include "Platform/ui/controls/Controls.h"

namespace {

ICaptionRenameOptions* g_options = nullptr;

SCaptionRenameChoice CurrentChoice() { return g_options ? g_options->CaptionRenameChoice() : SCaptionRenameChoice(); }

} // namespace

void SetCaptionRenameOptions(ICaptionRenameOptions* options) { g_options = options; }

SCaptionRenameChoice GetCaptionRenameChoice() { return CurrentChoice(); }

CCaptionToFileNameDlg::CCaptionToFileNameDlg(CWnd* parent)
    : CBaseDialog(IDD_CAPTION_TO_FILE_NAME, parent), m_renameChoice(CurrentChoice().fileNameChange ? 1 : 0)
{
}

BOOL CCaptionToFileNameDlg::OnInitDialog()
{
    const BOOL result = CBaseDialog::OnInitDialog();
    CheckDlgButton(kCaptionRenameId, m_renameChoice == 1 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(kCaptionKeepNameId, m_renameChoice == 0 ? BST_CHECKED : BST_UNCHECKED);
    return result;
}

BOOL CCaptionToFileNameDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case kCaptionRenameId:
        CheckDlgButton(kCaptionRenameId, BST_CHECKED);
        CheckDlgButton(kCaptionKeepNameId, BST_UNCHECKED);
        m_renameChoice = 1;
        return TRUE;
    case kCaptionKeepNameId:
        CheckDlgButton(kCaptionRenameId, BST_UNCHECKED);
        CheckDlgButton(kCaptionKeepNameId, BST_CHECKED);
        m_renameChoice = 0;
        return TRUE;
    default: return CBaseDialog::OnCommand(wParam, lParam);
    }
}

void CCaptionToFileNameDlg::OnOK()
{
    m_renameChoice = IsDlgButtonChecked(kCaptionRenameId) == BST_CHECKED ? 1 : 0;
    SCaptionRenameChoice choice;
    choice.fileNameChange = m_renameChoice;
    choice.showAgain = IsDlgButtonChecked(kCaptionNoAskId) == BST_CHECKED ? 0 : 1;
    if (g_options)
        g_options->SaveCaptionRenameChoice(choice);
    CBaseDialog::OnOK();
}

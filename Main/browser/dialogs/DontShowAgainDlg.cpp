#include "Main/browser/dialogs/DontShowAgainDlg.h"

#include "Platform/ui/controls/Controls.h"

CDontShowAgainDlg::CDontShowAgainDlg(CWnd* parent) : CBaseDialog(IDD_DONT_SHOW_AGAIN, parent) {}

BOOL CDontShowAgainDlg::OnInitDialog()
{
    const BOOL result = CBaseDialog::OnInitDialog();
    CheckDlgButton(kDontShowAgainCheckId, BST_UNCHECKED);
    return result;
}

void CDontShowAgainDlg::OnOK()
{
    m_showAgain = IsDlgButtonChecked(kDontShowAgainCheckId) != BST_UNCHECKED ? 0 : 1;
    CBaseDialog::OnOK();
}

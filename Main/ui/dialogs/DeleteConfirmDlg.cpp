#include "Main/ui/dialogs/DeleteConfirmDlg.h"

#include "Platform/ui/controls/Controls.h"

CDeleteConfirmDlg::CDeleteConfirmDlg(CWnd* parent) : CBaseDialog(IDD_DELETE_CONFIRM, parent) {}

void CDeleteConfirmDlg::SetText(const char* message, const char* caption)
{
    if (!message)
        return;
    if (GetSafeHwnd()) {
        if (GetDlgItem(kDeleteConfirmMessageId))
            SetDlgItemText(kDeleteConfirmMessageId, message);
        if (caption)
            SetWindowText(caption);
        return;
    }
    m_message = message;
    if (caption)
        m_caption = caption;
}

BOOL CDeleteConfirmDlg::OnInitDialog()
{
    const BOOL result = CBaseDialog::OnInitDialog();
    CheckDlgButton(kDeleteConfirmCheckId, BST_UNCHECKED);
    if (!m_message.empty() && GetDlgItem(kDeleteConfirmMessageId))
        SetDlgItemText(kDeleteConfirmMessageId, m_message.c_str());
    if (!m_caption.empty())
        SetWindowText(m_caption.c_str());
    return result;
}

void CDeleteConfirmDlg::OnOK()
{
    m_boxState = IsDlgButtonChecked(kDeleteConfirmCheckId) != BST_UNCHECKED ? 1 : 0;
    CBaseDialog::OnOK();
}

#include "Main/import/pipeline/SmartDetectionDlg2.h"

#include "Platform/ui/controls/Controls.h"

#include <utility>

CSmartDetectionDlg2::CSmartDetectionDlg2(CWnd* parent, std::function<void(int)> askAgain)
    : CDialog(IDD_SMART_DETECTION, parent), m_askAgain(std::move(askAgain))
{
}

BOOL CSmartDetectionDlg2::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == kSmartDetectionNoAskId) {
        if (m_askAgain)
            m_askAgain(IsDlgButtonChecked(kSmartDetectionNoAskId) == BST_CHECKED ? 0 : 1);
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

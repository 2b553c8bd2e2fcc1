/*
 * Shows an import's two counts and carries the "do not show again" answer both ways. OnInitDialog
 * fills the text and sets the box from the caller's flag; OnOK turns the box back into the flag
 * and stores it. The format is scanned by hand, not given to printf, so stray specifiers in it are
 * harmless text.
 */
#include "Main/import/pipeline/ImportEndDlg.h"

#include "Main/core/io/IniFunctions.h"
#include "Platform/ui/controls/Controls.h"

#include <utility>

std::string FormatImportSummary(const std::string& format, int added, int failed)
{
    const int numbers[] = {added, failed};
    std::string text;
    std::size_t used = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        // After two replacements a further "%d" is copied as text, and so is a lone "%" at the
        // end.
        if (used < 2 && format.compare(i, 2, "%d") == 0) {
            text += std::to_string(numbers[used++]);
            ++i;
        } else {
            text += format[i];
        }
    }
    return text;
}

CImportEndDlg::CImportEndDlg(int added, int failed, CWnd* parent, std::string format, std::string optionPath,
                             int& showAgain)
    : CBaseDialog(IDD_IMPORT_END, parent), m_added(added), m_failed(failed), m_format(std::move(format)),
      m_optionPath(std::move(optionPath)), m_showAgain(showAgain)
{
}

BOOL CImportEndDlg::OnInitDialog()
{
    const BOOL result = CBaseDialog::OnInitDialog();
    const std::string format =
        m_format.empty() ? std::string("%d media were added. %d files could not be imported.") : m_format;
    SetDlgItemText(kImportEndTextId, FormatImportSummary(format, m_added, m_failed).c_str());
    CheckDlgButton(kImportEndNoShowId, m_showAgain == 0 ? BST_CHECKED : BST_UNCHECKED);
    return result;
}

void CImportEndDlg::OnOK()
{
    // The box means the opposite of the flag: checked stores 0. An empty option path changes the
    // flag alone.
    m_showAgain = IsDlgButtonChecked(kImportEndNoShowId) == BST_CHECKED ? 0 : 1;
    if (!m_optionPath.empty())
        WriteIniBool(m_optionPath.c_str(), "ImportEnd", "DlgAgainShow", m_showAgain);
    CBaseDialog::OnOK();
}

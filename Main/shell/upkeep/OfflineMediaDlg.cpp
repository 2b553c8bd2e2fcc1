/*
 * Puts up the disc import question and carries the answer back to AskOfflineCopies. The handlers
 * keep the label, width and copies choice in members as the user changes them, so they can still
 * be read once DoModal has returned and the window is gone. A newly picked size goes into the
 * application options at once, while the copies choice is stored there on OK.
 */
#include "Main/shell/upkeep/OfflineMediaDlg.h"

#include "Main/shell/app/HelpTopics.h"
#include "Main/shell/app/MediaApp.h"
#include "Main/shell/options/AppOptions.h"
#include "Platform/ui/controls/EditControl.h"
#include "Platform/ui/dialogs/DialogControls.h"
#include "Platform/ui/dialogs/PropertySheet.h"

#include <cstdio>

namespace {

constexpr UINT kLabelEdit = 2250;
constexpr UINT kCopiesRadio = 2251;
constexpr UINT kNoCopiesRadio = 2252;
constexpr UINT kSizeList = 2232;
// Must equal the number of entries in kWidths, since it bounds each index used on that table.
constexpr int kWidthCount = 7;

} // namespace

COfflineMediaDlg::COfflineMediaDlg(CWnd* parent, const char* discLabel)
    : CDialog(IDD_OFFLINE_MEDIA, parent), m_label(discLabel ? discLabel : "")
{
    BindControl(kSizeList, &m_sizes);
    if (const CAppOptions* options = theApp.appOptions)
        m_makeCopies = options->copyProxy;
}

BOOL COfflineMediaDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    char format[260];
    theApp.LoadUIString(kCopySizeText, format);
    for (int width : kWidths) {
        char text[300];
        // The loaded text has to take two ints, width then height. The offered widths all divide
        // by 4, so nothing is lost: 640 / 4 * 3 is 480.
        std::snprintf(text, sizeof text, format, width, width / 4 * 3);
        m_sizes.AddString(text);
    }
    // Without options, or with a stored index outside 0 to 6, entry 3 (640 wide) is used.
    int index = theApp.appOptions ? theApp.appOptions->offlineProxySize : 3;
    if (index < 0 || index >= kWidthCount)
        index = 3;
    m_sizes.SetCurSel(index);
    // Selecting from code sends no CBN_SELCHANGE, so the width is set here as well.
    m_width = kWidths[index];
    SetDlgItemText(kLabelEdit, m_label.c_str());
    CheckDlgButton(m_makeCopies ? kCopiesRadio : kNoCopiesRadio, BST_CHECKED);
    EnableChoices();
    return TRUE;
}

void COfflineMediaDlg::EnableChoices()
{
    m_sizes.EnableWindow(m_makeCopies != 0);
    if (CWnd* label = GetDlgItem(kLabelEdit))
        label->EnableWindow(m_makeCopies != 0);
}

BOOL COfflineMediaDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    if (id == kSizeList && code == CBN_SELCHANGE) {
        const int index = m_sizes.GetCurSel();
        if (index >= 0 && index < kWidthCount) {
            m_width = kWidths[index];
            if (CAppOptions* options = theApp.appOptions)
                options->offlineProxySize = index;
        }
        return TRUE;
    }
    if (id == kLabelEdit && code == EN_CHANGE) {
        m_label = GetDlgItemText(kLabelEdit);
        return TRUE;
    }
    if (code == BN_CLICKED && (id == kCopiesRadio || id == kNoCopiesRadio)) {
        const int checked = IsDlgButtonChecked(id) ? 1 : 0;
        // Either radio can report the click: a checked kNoCopiesRadio gives checked = 1 and so
        // m_makeCopies = 0.
        m_makeCopies = id == kCopiesRadio ? checked : !checked;
        EnableChoices();
        return TRUE;
    }
    if (code == BN_CLICKED && id == IDHELP) {
        ShowHelpTopic(kOfflineMediaHelpTopic);
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

void COfflineMediaDlg::OnOK()
{
    m_makeCopies = IsDlgButtonChecked(kCopiesRadio) ? 1 : 0;
    if (CAppOptions* options = theApp.appOptions)
        options->copyProxy = m_makeCopies;
    CDialog::OnOK();
}

int AskOfflineCopies(CWnd* frame, const char* discLabel, int* copyWidth, std::string* label)
{
    CResourceHandleScope scope(theApp.languageModule);
    COfflineMediaDlg dialog(frame, discLabel);
    if (dialog.DoModal() != IDOK)
        return 0;
    // Both outputs are optional and stay untouched on cancel; a width of 0 tells the caller that
    // no copies are wanted.
    if (copyWidth)
        *copyWidth = dialog.MakeCopies() ? dialog.CopyWidth() : 0;
    if (label)
        *label = dialog.MakeCopies() ? dialog.DiscLabel() : std::string();
    return 1;
}

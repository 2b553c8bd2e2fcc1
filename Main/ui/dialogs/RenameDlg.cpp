#include "Main/ui/dialogs/RenameDlg.h"

#include "Main/core/resources/AppResources.h"
#include "Platform/base/MessageBoxHook.h"
#include "Platform/ui/drawing/GdiTypes.h"

namespace {

// The marker of a name without a counter: '?' cannot be typed into a file name.
constexpr char kNoCounter = '?';

bool IsBlank(const std::string& text) { return text.find_first_not_of(" \t") == std::string::npos; }

} // namespace

CRenameDlg::CRenameDlg(IBatchRenamer* owner, const char* name, CWnd* parent)
    : CBaseDialog(IDD_RENAME, parent), m_name(name ? std::string(name).substr(0, 259) : "oldfile"), m_owner(owner)
{
    BindControl(kRenameNameId, &m_nameEdit);
    m_label.SetColors(RGB(0, 0, 0), BackColor());
    BindControl(kRenameLabelId, [this](const SDialogItem& item, const RECT& rect) {
        // The label is a sentence, not a path: it wraps instead of losing its middle.
        if (!m_label.Create(item.text.c_str(), item.style | SS_OWNERDRAW, rect, this, item.id))
            return FALSE;
        m_label.SetText(item.text.c_str(), DT_WORDBREAK);
        return TRUE;
    });
}

BOOL CRenameDlg::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    m_nameEdit.SendMessage(EM_LIMITTEXT, 260, 0);
    m_nameEdit.SetText(m_name.c_str());
    m_nameEdit.SetFocus();
    m_nameEdit.SendMessage(EM_SETSEL, 0, 0xFFFF);
    m_nameEdit.SendMessage(EM_SCROLLCARET, 0, 0);
    return 0;
}

void CRenameDlg::OnOK()
{
    if (m_renamed)
        return; // the file has its new name already
    const std::string text = m_nameEdit.GetText().substr(0, 260);
    // A blank name would leave the file only its extension.
    if (IsBlank(text)) {
        char message[260];
        MessageBoxA(GetSafeHwnd(), AppResources().LoadUIString(kEmptyNameTextId, message), "", MB_OK);
        return;
    }
    if (!m_owner || !m_owner->BatchRename(text.c_str(), kNoCounter, 0, 1, 0))
        return; // the list has shown why
    m_renamed = true;
    m_name = text;
    CBaseDialog::OnOK();
}

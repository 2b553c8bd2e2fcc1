#include "Main/ui/dialogs/NameTemplateDlg.h"

#include "Main/core/resources/AppResources.h"
#include "Main/ui/dialogs/NameEntryServices.h"
#include "Platform/base/MessageBoxHook.h"

#include <initializer_list>
#include <string>

namespace {

constexpr char kCounterMark = '#';
// The start box takes 7 digits: 9999999 is the largest number that can be typed.
constexpr int kStartDigits = 7;

// The text with its "%d" marks replaced by the numbers in turn (texts come from the language
// module, so they are never used as a format).
std::string WithNumbers(std::string text, std::initializer_list<int> numbers)
{
    std::size_t at = 0;
    for (int n : numbers) {
        at = text.find("%d", at);
        if (at == std::string::npos)
            break;
        const std::string digits = std::to_string(n);
        text.replace(at, 2, digits);
        at += digits.size();
    }
    return text;
}

} // namespace

CNameTemplateDlg::CNameTemplateDlg(CWnd* owner, const char* baseName, int alsoSetTitle)
    : CBaseDialog(IDD_NAME_TEMPLATE, owner),
      m_template(baseName ? std::string(baseName).substr(0, 258) + "#" : "pTemplate#"), m_owner(owner),
      m_alsoSetTitle(alsoSetTitle)
{
    BindControl(kTemplateNameId, &m_nameEdit);
    BindControl(kTemplateNumberId, &m_numberEdit);
    BindControl(kTemplateSpinId, [this](const SDialogItem& item, const RECT& rect) {
        return m_spin.Create(item.style | UDS_SETBUDDYINT | UDS_AUTOBUDDY | UDS_ARROWKEYS | UDS_NOTHOUSANDS, rect,
                             this, item.id);
    });
    for (int i = 0; i < 3; ++i) {
        m_labels[i].SetColors(RGB(0, 0, 0), BackColor());
        BindControl(kTemplateLabelIds[i], [this, i](const SDialogItem& item, const RECT& rect) {
            // The labels are sentences, not paths: they wrap instead of losing their middle.
            if (!m_labels[i].Create(item.text.c_str(), item.style | SS_OWNERDRAW, rect, this, item.id))
                return FALSE;
            m_labels[i].SetText(item.text.c_str(), DT_WORDBREAK);
            return TRUE;
        });
    }
    m_count.SetColors(RGB(0, 0, 0), BackColor());
    BindControl(kTemplateCountId, [this](const SDialogItem& item, const RECT& rect) {
        return m_count.Create(item.text.c_str(), item.style | SS_OWNERDRAW, rect, this, item.id);
    });
}

BOOL CNameTemplateDlg::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    m_numberEdit.owner = this;
    m_numberEdit.SendMessage(EM_LIMITTEXT, kStartDigits, 0);
    SetWindowNumber(&m_numberEdit, m_start);
    m_spin.SendMessage(UDM_SETRANGE32, static_cast<WPARAM>(m_minimum), m_maximum);
    m_spin.SendMessage(UDM_SETBASE, 10, 0);
    m_spin.SendMessage(UDM_SETPOS, 0, MAKELPARAM(m_start & 0xFFFF, 0));
    // The user sees how many files the renaming takes before any is renamed: the list's selection,
    // which may reach beyond the media on the screen.
    INameEntryServices* services = GetNameEntryServices();
    const IBatchRenamer* list = services ? services->RightPaneList() : nullptr;
    char text[260];
    const int count = list ? list->RenameCount() : 0;
    m_count.SetText(WithNumbers(AppResources().LoadUIString(kRenameCountTextId, text), {count}).c_str());
    m_nameEdit.SendMessage(EM_LIMITTEXT, 260, 0);
    m_nameEdit.SetText(m_template.c_str());
    m_nameEdit.SetFocus();
    m_nameEdit.SendMessage(EM_SETSEL, 0, 0xFFFF);
    m_nameEdit.SendMessage(EM_SCROLLCARET, 0, 0);
    return 0;
}

void CNameTemplateDlg::OnOK()
{
    if (m_renamed)
        return;
    char message[260];
    const int start = m_numberEdit.GetWindowNumber();
    const int digits = m_numberEdit.textLength;
    // The start number is checked before anything is renamed, so that a renaming that ran is never
    // followed by a refusal that keeps the dialog open for a second run.
    if (start < m_minimum || start > m_maximum) {
        const std::string text = WithNumbers(AppResources().LoadUIString(kStartOutOfRangeTextId, message), {m_minimum, m_maximum});
        MessageBoxA(GetSafeHwnd(), text.c_str(), "", MB_OK);
        m_numberEdit.SetFocus();
        return;
    }
    const std::string text = m_nameEdit.GetText().substr(0, 260);
    if (text.find(kCounterMark) == std::string::npos) {
        MessageBoxA(GetSafeHwnd(), AppResources().LoadUIString(kNoCounterMarkTextId, message), "", MB_OK);
        return;
    }
    INameEntryServices* services = GetNameEntryServices();
    IBatchRenamer* list = services ? services->RightPaneList() : nullptr;
    const int renamed = list ? list->BatchRename(text.c_str(), kCounterMark, start, digits, m_alsoSetTitle) : 0;
    if (!renamed && !m_alsoSetTitle)
        return; // nothing or not everything was renamed; the list has said why
    m_renamed = true;
    m_start = start;
    m_template = text;
    EndDialog(IDOK);
}

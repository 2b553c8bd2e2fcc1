#include "Main/browser/dialogs/DatePickDlg.h"

#include "Main/core/resources/AppResources.h"
#include "Main/core/text/CaseBlindCompare.h"
#include "Main/library/database/AgeList.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Platform/base/MessageBoxHook.h"
#include "Platform/base/OleDateTime.h"
#include "Platform/base/WinMessages.h"

namespace {

constexpr unsigned kNameTakenText = 12058;
constexpr unsigned kNoNameText = 12060;

bool IsBlank(const std::string& text) { return text.find_first_not_of(" \t") == std::string::npos; }

} // namespace

CDatePickDlg::CDatePickDlg(int index, CWnd* parent, CAgeList* list)
    : CBaseDialog(IDD_DATE_PICK, parent), editIndex(index),
      m_list(list ? list : (g_mediaLibrary ? g_mediaLibrary->GetAgeList() : nullptr))
{
    BindControl(kDatePickDateId, &dateEdit);
}

BOOL CDatePickDlg::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    DATE value = 0;
    const BOOL converted = SystemTimeToVariantTime(&date, &value);
    dateEdit.SetDateTime(value, converted ? 0 : 1);
    SetDlgItemText(kDatePickNameId, name.c_str());
    if (CWnd* edit = GetDlgItem(kDatePickNameId)) {
        edit->SetFocus();
        edit->SendMessage(EM_SETSEL, 0, -1);
        edit->SendMessage(EM_SCROLLCARET, 0, 0);
    }
    return 0;
}

void CDatePickDlg::OnOK()
{
    const std::string typed = GetDlgItemText(kDatePickNameId).substr(0, 259);
    if (IsBlank(typed)) {
        MessageBoxA(GetSafeHwnd(), AppResources().LoadUIString(kNoNameText), "Tavelor", MB_OK | MB_ICONWARNING);
        if (CWnd* edit = GetDlgItem(kDatePickNameId))
            edit->SetFocus();
        return;
    }
    name = typed;
    COleDateTime parsed;
    SYSTEMTIME read{};
    if (dateEdit.GetDateTime(parsed) && parsed.GetAsSystemTime(read)) {
        date = read;
        date.wHour = date.wMinute = date.wSecond = date.wMilliseconds = 0;
    }
    if (m_list)
        for (int i = 0; i < m_list->entries.usedCount; ++i) {
            const CAgeEntry* person = m_list->GetAt(i);
            if (person && i != editIndex && CaseBlindCompare(person->name, name.c_str()) == 0) {
                MessageBoxA(GetSafeHwnd(), AppResources().LoadUIString(kNameTakenText), "Tavelor", MB_OK | MB_ICONWARNING);
                return;
            }
        }
    CBaseDialog::OnOK();
}

#include "Main/ui/dialogs/NameInputDlg.h"

#include "Main/core/resources/AppResources.h"
#include "Main/ui/dialogs/NameEntryServices.h"
#include "Platform/base/MessageBoxHook.h"
#include "Platform/ui/controls/EditControl.h"
#include "Platform/ui/windows/Screen.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr std::size_t kMostNameBytes = 255;

std::string Trimmed(std::string text)
{
    auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && blank(text.back()))
        text.pop_back();
    std::size_t first = 0;
    while (first < text.size() && blank(text[first]))
        ++first;
    return text.substr(first);
}

} // namespace

CNameInputDlg::CNameInputDlg(CWnd* parent) : CBaseDialog(IDD_NAME_INPUT, parent)
{
    INameEntryServices* services = GetNameEntryServices();
    field = services ? services->EventField() : -1;
}

BOOL CNameInputDlg::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    CWnd* edit = GetDlgItem(kNameInputEditId);
    if (mode == modeRename) {
        SetDlgItemText(kNameInputEditId, currentName.c_str());
        char caption[260];
        SetWindowText(AppResources().LoadUIString(kRenameTagCaptionTextId, caption));
        // Near the navigation pane, whose tag is being renamed: centred on it, on the screen.
        INameEntryServices* services = GetNameEntryServices();
        RECT pane;
        if (services && services->NavigationPaneRect(&pane)) {
            RECT own;
            GetWindowRect(&own);
            const int w = own.right - own.left, h = own.bottom - own.top;
            const int x = std::clamp((pane.left + pane.right - w) / 2, 0, std::max(0, GetSystemMetrics(SM_CXSCREEN) - w));
            const int y = std::clamp((pane.top + pane.bottom - h) / 2, 0, std::max(0, GetSystemMetrics(SM_CYSCREEN) - h));
            MoveWindow(x, y, w, h, TRUE);
        }
    }
    if (edit) {
        edit->SetFocus();
        edit->SendMessage(EM_SETSEL, 0, -1);
        edit->SendMessage(EM_SCROLLCARET, 0, 0);
    }
    return 0;
}

void CNameInputDlg::OnOK()
{
    char message[260];
    name = Trimmed(GetDlgItemText(kNameInputEditId).substr(0, kMostNameBytes));
    if (name.empty()) {
        const UINT text = mode == modeRename ? kEmptyTagRenameTextId : kEmptyTagNameTextId;
        MessageBoxA(GetSafeHwnd(), AppResources().LoadUIString(text, message), "", MB_OK);
        return;
    }
    if (mode == modeRename) {
        CBaseDialog::OnOK();
        return;
    }
    INameEntryServices* services = GetNameEntryServices();
    const int found = services ? services->FindTag(field, name.c_str(), -1) : 0;
    const bool unique = services && ((found & 0xFFFF) == 0xFFFF || found == editedTag);
    if (!unique) {
        MessageBoxA(GetSafeHwnd(), AppResources().LoadUIString(kDuplicateTagNameTextId, message), "", MB_OK);
        return;
    }
    CBaseDialog::OnOK();
}

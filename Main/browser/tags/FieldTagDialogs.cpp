/*
 * Runs two dialogs for naming things in the tag table: one asks for a new field and its first tag,
 * the other edits a field's name, or a tag's name and parent. Both fill their controls in
 * OnInitDialog and check the input in OnOK, where a refused name brings up a message and leaves
 * the dialog open. The table is reached through a const pointer and only read here; accepted input
 * is left in the dialog's members. For the tag editor, Setup has to run before the dialog opens,
 * because the list, the proposed name and the check depend on its three values.
 */
#include "Main/browser/tags/FieldTagDialogs.h"

#include "Main/browser/host/BrowserHost.h"
#include "Main/browser/tags/TagNames.h"
#include "Main/core/resources/AppResources.h"
#include "Main/library/database/TagField.h"
#include "Main/library/database/TagTable.h"

#include "Platform/base/MessageBoxHook.h"
#include "Platform/ui/controls/ComboBox.h"
#include "Platform/ui/controls/EditControl.h"

#include <cstdio>

namespace {

constexpr UINT kFieldNameEdit = 2224;
constexpr UINT kNameEdit = 2214;
constexpr UINT kParentList = 2212;
constexpr UINT kParentLabel = 2211;
constexpr UINT kNameLabel = 2213;
constexpr UINT kHelpButton = 9;
// The text ids below double as results of the name checks, so 0 has to stay free to mean
// "accepted".
constexpr unsigned kEmptyFieldText = 12145;
constexpr unsigned kEmptyNameText = 12146;
constexpr unsigned kFieldTakenText = 12147;
constexpr unsigned kTagTakenText = 12149;
constexpr unsigned kFieldCaptionText = 12150;
constexpr unsigned kFieldLabelText = 12151;
// The tag panel's page of the help.
constexpr int kTagPanelHelpTopic = 1900;
// Pixels, not dialog units: it is subtracted from window rectangles.
constexpr int kFieldLayoutShift = 70;
constexpr std::size_t kMostNameBytes = 255;

void Complain(CWnd* owner, unsigned text)
{
    char message[260];
    MessageBoxA(owner->GetSafeHwnd(), AppResources().LoadUIString(text, message), "Tavelor", MB_OK);
}

// The range 0 to -1 selects the whole text, so typing replaces the proposal. A missing control is
// skipped.
void SelectAll(CWnd* dialog, UINT id)
{
    if (CWnd* edit = dialog->GetDlgItem(id)) {
        edit->SendMessage(EM_SETSEL, 0, -1);
        edit->SendMessage(EM_SCROLLCARET, 0, 0);
    }
}

void ShowTagPanelHelp()
{
    if (IBrowserHost* host = BrowserHost())
        host->ShowHelp(kTagPanelHelpTopic);
}

} // namespace

// ---- new field

CNewFieldDlg::CNewFieldDlg(CWnd* parent, const CTagTable* tags) : CBaseDialog(IDD_NEW_FIELD, parent), m_tags(tags) {}

BOOL CNewFieldDlg::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    SetDlgItemText(kNameEdit, "Tag 1");
    SelectAll(this, kNameEdit);
    SetDlgItemText(kFieldNameEdit, "New Field");
    SelectAll(this, kFieldNameEdit);
    if (CWnd* edit = GetDlgItem(kFieldNameEdit))
        edit->SetFocus();
    // Zero tells Windows that the focus is already set; a nonzero result would move it to the
    // default control.
    return 0;
}

// Changes both strings in place and returns 0 or the text id of the first complaint. The field
// comes first, so when it is empty the tag is left as typed. Without a table the duplicate test is
// skipped.
unsigned CNewFieldDlg::CheckNames(const CTagTable* tags, std::string& field, std::string& tag)
{
    // The cut comes before the trim, so whatever TrimName removes still counts toward the 255
    // bytes.
    field = TrimName(field.substr(0, kMostNameBytes));
    if (field.empty())
        return kEmptyFieldText;
    tag = TrimName(tag.substr(0, kMostNameBytes));
    if (tag.empty())
        return kEmptyNameText;
    if (tags && FindFieldByName(*tags, field) >= 0)
        return kFieldTakenText;
    return 0;
}

void CNewFieldDlg::OnOK()
{
    fieldName = GetDlgItemText(kFieldNameEdit);
    firstTagName = GetDlgItemText(kNameEdit);
    const unsigned complaint = CheckNames(m_tags, fieldName, firstTagName);
    // Shows the field name as cut and trimmed, even when it is refused.
    SetDlgItemText(kFieldNameEdit, fieldName.c_str());
    if (complaint) {
        Complain(this, complaint);
        return;
    }
    CBaseDialog::OnOK();
}

BOOL CNewFieldDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == kHelpButton) {
        ShowTagPanelHelp();
        return TRUE;
    }
    return CBaseDialog::OnCommand(wParam, lParam);
}

// ---- tag editor

CTagEditorDlg::CTagEditorDlg(CWnd* parent, const CTagTable* tags) : CBaseDialog(IDD_TAG_EDITOR, parent), m_tags(tags) {}

void CTagEditorDlg::Setup(int field, int tag, int tagMode)
{
    m_field = field;
    m_tag = tag;
    m_tagMode = tagMode;
}

// Row 0 is the field itself with data -1, meaning top level; the other rows carry the tag's slot
// index. Row and slot differ once slots are skipped: with tags 0, 1 and 3, editing tag 1 with
// nothing below it gives data -1, 0, 3, so parent 3 selects row 2.
std::vector<CTagEditorDlg::ParentEntry> CTagEditorDlg::ParentList(int* selected) const
{
    std::vector<ParentEntry> list;
    if (selected)
        *selected = 0;
    const CTagField* record = m_tags ? m_tags->GetField(m_field) : nullptr;
    if (!record)
        return list;
    const char* fieldName = m_tags->GetFieldName(m_field);
    list.push_back({fieldName ? fieldName : "", -1});
    const int slots = static_cast<int>(record->tags.usedCount);
    for (int i = 0; i < slots; ++i) {
        if (!record->GetTag(i))
            continue;
        // A tag cannot move below itself.
        if (!IsNewTag() && (i == m_tag || record->IsTagUnder(i, m_tag)))
            continue;
        const char* name = m_tags->GetTagName(m_field, i);
        list.push_back({name ? name : "", i});
    }
    // A parent of 0xFFFF means none and becomes -1, which matches row 0. A wanted parent that is
    // not in the list also leaves row 0 selected.
    int want = -1;
    if (IsNewTag())
        want = proposedParent;
    else
        want = record->GetParent(m_tag) & 0xFFFF;
    if (want == 0xFFFF)
        want = -1;
    for (std::size_t k = 0; selected && k < list.size(); ++k)
        if (list[k].data == want)
            *selected = static_cast<int>(k);
    return list;
}

// An existing tag or field proposes its current name. A new tag gets the field's name and a 1, so
// "Places" gives "Places 1".
std::string CTagEditorDlg::ProposedName() const
{
    if (!m_tags)
        return {};
    if (!IsNewTag() && m_tagMode) {
        const char* name = m_tags->GetTagName(m_field, m_tag);
        return name ? name : "";
    }
    if (m_field == -1)
        return {};
    const char* fieldName = m_tags->GetFieldName(m_field);
    if (!fieldName)
        return {};
    if (!m_tagMode)
        return fieldName;
    char buffer[300];
    std::snprintf(buffer, sizeof buffer, "%s %d", fieldName, 1);
    return buffer;
}

unsigned CTagEditorDlg::CheckName(std::string& name) const
{
    name = TrimName(name.substr(0, kMostNameBytes));
    if (name.empty())
        return kEmptyNameText;
    // The entry's own index goes along to the name test; a new tag has none yet and passes -1.
    // Without a table the name is reported as taken.
    const int self = m_tagMode ? (IsNewTag() ? -1 : m_tag) : m_field;
    if (m_tags && IsNameFree(*m_tags, m_tagMode, m_field, self, name))
        return 0;
    return m_tagMode ? kTagTakenText : kFieldTakenText;
}

BOOL CTagEditorDlg::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    char text[260];
    if (m_tagMode && m_field >= 0) {
        if (auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(kParentList))) {
            int selected = 0;
            for (const ParentEntry& entry : ParentList(&selected)) {
                const int index = combo->AddString(entry.name.c_str());
                // The cast through intptr_t keeps the sign, so the -1 of the top row reads back as
                // -1 in OnOK.
                combo->SetItemData(index, static_cast<std::uintptr_t>(static_cast<std::intptr_t>(entry.data)));
            }
            // The selection is a position in ParentList, so the combo box must keep the rows in
            // the order they were added.
            combo->SetCurSel(selected);
        }
    } else if (!m_tagMode) {
        // Field mode has no parent to choose: the list and its label are hidden, the remaining
        // controls move up by 70 pixels and the window loses the same height. A control at 100
        // ends at 30.
        SetWindowText(AppResources().LoadUIString(kFieldCaptionText, text));
        for (UINT id : {kParentList, kParentLabel})
            if (CWnd* control = GetDlgItem(id))
                control->ShowWindow(SW_HIDE);
        SetDlgItemText(kNameLabel, AppResources().LoadUIString(kFieldLabelText, text));
        for (UINT id : {kNameLabel, kNameEdit, static_cast<UINT>(IDOK), static_cast<UINT>(IDCANCEL), kHelpButton})
            if (CWnd* control = GetDlgItem(id)) {
                RECT r;
                control->GetWindowRect(&r);
                ScreenToClient(&r);
                control->MoveWindow(r.left, r.top - kFieldLayoutShift, r.right - r.left, r.bottom - r.top);
            }
        RECT own;
        GetWindowRect(&own);
        MoveWindow(own.left, own.top, own.right - own.left, own.bottom - own.top - kFieldLayoutShift);
    }
    SetDlgItemText(kNameEdit, ProposedName().c_str());
    if (CWnd* edit = GetDlgItem(kNameEdit))
        edit->SetFocus();
    SelectAll(this, kNameEdit);
    return 0;
}

void CTagEditorDlg::OnOK()
{
    // Stays -1, top level, when nothing is selected in the parent list.
    chosenParent = -1;
    if (auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(kParentList)); combo && combo->GetCurSel() >= 0)
        chosenParent = static_cast<int>(static_cast<std::intptr_t>(combo->GetItemData(combo->GetCurSel())));
    std::string name = GetDlgItemText(kNameEdit);
    const unsigned complaint = CheckName(name);
    if (complaint) {
        Complain(this, complaint);
        return;
    }
    // Stored only once the name has passed, whereas chosenParent is already overwritten by a
    // refused attempt.
    m_name = name;
    CBaseDialog::OnOK();
}

BOOL CTagEditorDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == kHelpButton) {
        ShowTagPanelHelp();
        return TRUE;
    }
    return CBaseDialog::OnCommand(wParam, lParam);
}

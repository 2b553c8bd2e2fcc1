/*
 * Edits a list of people with birth dates in place and reports the chosen one by its slot in that
 * list. AddPersonNode is the way in: it asks for a first person directly or runs the dialog, and
 * it alone writes the list to its file or reads it back. In the dialog, m_slots translates a row
 * into a list slot, and FillEntries builds rows and m_slots together. Any add or delete must
 * therefore be followed by FillEntries before a row is used again.
 */
#include "Main/browser/dialogs/NamedDatesDlg.h"

#include "Main/browser/dialogs/DatePickDlg.h"
#include "Main/core/resources/AppResources.h"
#include "Main/core/util/AppMessages.h"
#include "Main/library/database/AgeList.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Platform/base/MessageBoxHook.h"

#include <cstring>
#include <memory>

namespace {

constexpr unsigned kDateColumnText = 12053;
constexpr unsigned kSelectFirstText = 12057;
constexpr unsigned kNameColumnText = 12059;
// Room for the list's vertical scroll bar.
constexpr int kScrollBarWidth = 18;

// Asks for one more person (the date pick dialog) and adds them to the list: their slot, -1 when
// cancelled or not stored.
int AskForPerson(CWnd* parent, CAgeList* list)
{
    // EditEntry passes the slot of the person being edited here; -1 marks a person not in the list
    // yet.
    CDatePickDlg pick(-1, parent, list);
    if (pick.DoModal() != IDOK)
        return -1;
    auto person = std::make_unique<CAgeEntry>();
    std::strncpy(person->name, pick.name.c_str(), sizeof person->name - 1);
    person->birthDate = pick.date;
    // The list takes over the entry only when Put answers a slot. With a negative answer the
    // unique_ptr still owns the entry and deletes it on return.
    const int slot = list->entries.Put(person.get());
    if (slot >= 0)
        person.release();
    return slot;
}

} // namespace

int AddPersonNode(CWnd* parent, CAgeList* list)
{
    if (!list)
        return -1;
    // With nobody to show, the date entry comes up without the list dialog. Cancelling it has
    // stored nothing, so unlike below there is nothing to read back.
    if (list->GetCount() == 0) {
        const int slot = AskForPerson(parent, list);
        if (slot >= 0)
            list->Save();
        return slot;
    }
    CNamedDatesDlg dialog(parent, list);
    if (dialog.DoModal() != IDOK) {
        // Cancel drops every edit: the list is read again from its file.
        list->entries.Clear();
        list->Load();
        return -1;
    }
    list->Save();
    return dialog.chosenIndex;
}

// m_list stays null when there is neither a list nor a library. FillEntries, AddEntry and
// DeleteEntries test for that; EditEntry never reaches it because there are no rows then.
CNamedDatesDlg::CNamedDatesDlg(CWnd* parent, CAgeList* list)
    : CBaseDialog(IDD_NAMED_DATES, parent), m_list(list ? list : (g_mediaLibrary ? g_mediaLibrary->GetAgeList() : nullptr))
{
    BindControl(kNamedDatesListId, &entryList);
}

std::string CNamedDatesDlg::DateText(const SYSTEMTIME& date)
{
    return std::to_string(date.wYear) + "-" + std::to_string(date.wMonth) + "-" + std::to_string(date.wDay);
}

BOOL CNamedDatesDlg::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    RECT client{};
    entryList.GetClientRect(&client);
    // The scroll bar's width is set aside first, so the columns still fit once it appears: a
    // client 318 wide gives two columns of 150.
    const int half = (client.right - client.left - kScrollBarWidth) / 2;
    entryList.InsertColumn(AppResources().LoadUIString(kNameColumnText), 0, half);
    entryList.InsertColumn(AppResources().LoadUIString(kDateColumnText), 0, half);
    FillEntries(0);
    return TRUE;
}

// The argument is a row, not a list slot; a value outside the rows, such as the -1 from
// DeleteEntries, selects nothing.
void CNamedDatesDlg::FillEntries(int select)
{
    entryList.DeleteAllItems();
    m_slots.clear();
    if (!m_list)
        return;
    for (int i = 0; i < m_list->entries.usedCount; ++i) {
        const CAgeEntry* person = m_list->GetAt(i);
        // An empty slot gets no row, so rows and slots can drift apart: with slots 0 and 2 in use,
        // m_slots is {0, 2} and row 1 means slot 2.
        if (!person)
            continue;
        const int row = static_cast<int>(m_slots.size());
        entryList.SetCellText(row, 0, person->name, nullptr);
        entryList.SetCellText(row, 1, DateText(person->birthDate).c_str(), nullptr);
        m_slots.push_back(i);
    }
    if (select >= 0 && select < static_cast<int>(m_slots.size()))
        entryList.SelectItem(select);
}

std::vector<std::string> CNamedDatesDlg::Rows() const
{
    std::vector<std::string> rows;
    for (int row = 0; row < static_cast<int>(m_slots.size()); ++row) {
        const SListCell* name = entryList.Cell(row, 0);
        const SListCell* date = entryList.Cell(row, 1);
        rows.push_back((name ? name->text : std::string()) + "|" + (date ? date->text : std::string()));
    }
    return rows;
}

int CNamedDatesDlg::FirstSelectedRow() const { return entryList.GetNextItem(-1, LVNI_SELECTED); }

void CNamedDatesDlg::AddEntry()
{
    if (!m_list)
        return;
    // The row count before the add is the row of a person appended at the end: with three rows,
    // that is row 3, which FillEntries then selects.
    const int count = static_cast<int>(m_slots.size());
    if (AskForPerson(nullptr, m_list) >= 0)
        FillEntries(count);
}

void CNamedDatesDlg::EditEntry()
{
    const int row = FirstSelectedRow();
    CAgeEntry* person = row >= 0 && row < static_cast<int>(m_slots.size()) ? m_list->GetAt(m_slots[static_cast<std::size_t>(row)]) : nullptr;
    if (!person) {
        MessageBoxA(GetSafeHwnd(), AppResources().LoadUIString(kSelectFirstText), "Tavelor", MB_OK | MB_ICONWARNING);
        return;
    }
    // The pick dialog works on its own name and date, so the person in the list stays untouched
    // until OK.
    CDatePickDlg pick(m_slots[static_cast<std::size_t>(row)], this, m_list);
    pick.name = person->name;
    pick.date = person->birthDate;
    if (pick.DoModal() != IDOK)
        return;
    // strncpy writes at most one byte less than the array holds. The zeros set here keep the last
    // byte a terminator, so a name that is too long is cut.
    std::memset(person->name, 0, sizeof person->name);
    std::strncpy(person->name, pick.name.c_str(), sizeof person->name - 1);
    person->birthDate = pick.date;
    // The person keeps the same slot, so rewriting the two cells is enough and m_slots remains
    // valid without a refill.
    entryList.SetCellText(row, 0, person->name, nullptr);
    entryList.SetCellText(row, 1, DateText(person->birthDate).c_str(), nullptr);
    entryList.Invalidate();
}

void CNamedDatesDlg::DeleteEntries()
{
    // The rows are gathered before anything is removed, in rising order. For slots 1 and 3 the
    // loop below removes 3, then 1; starting with 1 would move the person of slot 3 to slot 2 and
    // the second removal would hit someone else.
    std::vector<int> rows;
    for (int row = entryList.GetNextItem(-1, LVNI_SELECTED); row >= 0; row = entryList.GetNextItem(row, LVNI_SELECTED))
        rows.push_back(row);
    if (rows.empty() || !m_list) {
        MessageBoxA(GetSafeHwnd(), AppResources().LoadUIString(kSelectFirstText), "Tavelor", MB_OK | MB_ICONWARNING);
        return;
    }
    // From the highest slot down: each removal moves the later people up.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        if (*it < static_cast<int>(m_slots.size()))
            m_list->entries.RemoveAt(m_slots[static_cast<std::size_t>(*it)]);
    // The removals have made m_slots stale, so rows and slots are built anew, with no row
    // selected.
    FillEntries(-1);
}

BOOL CNamedDatesDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case kNamedDatesAddId: AddEntry(); return TRUE;
    case kNamedDatesEditId: EditEntry(); return TRUE;
    case kNamedDatesDeleteId: DeleteEntries(); return TRUE;
    default: return CBaseDialog::OnCommand(wParam, lParam);
    }
}

LRESULT CNamedDatesDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A click on a cell selects its row.
    if (message == UM_LIST_CELL_CLICK) {
        // The message carries the row in wParam. A row out of range or already selected changes
        // nothing.
        const int row = static_cast<int>(wParam);
        if (row >= 0 && row < entryList.GetItemCount() && !(entryList.GetItemState(row, LVIS_SELECTED) & LVIS_SELECTED))
            entryList.SelectItem(row);
        return 0;
    }
    return CBaseDialog::WindowProc(message, wParam, lParam);
}

void CNamedDatesDlg::OnOK()
{
    // Without a selection the first person counts as chosen, so -1 is left for an empty list. With
    // m_slots {0, 2} and row 1 selected the result is 2. It is set before the base class closes
    // the dialog, as AddPersonNode reads it right after.
    const int row = FirstSelectedRow();
    if (row >= 0 && row < static_cast<int>(m_slots.size()))
        chosenIndex = m_slots[static_cast<std::size_t>(row)];
    else
        chosenIndex = m_slots.empty() ? -1 : m_slots.front();
    CBaseDialog::OnOK();
}

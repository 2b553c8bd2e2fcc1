#include "Main/browser/dialogs/FieldCheckList.h"

#include "Main/library/database/TagTable.h"
#include "Platform/ui/controls/ListCtrl.h"

namespace {

// Room for the list's vertical scroll bar.
constexpr int kScrollBarWidth = 18;

} // namespace

void CFieldCheckList::PrepareColumn()
{
    RECT client{};
    GetClientRect(&client);
    InsertColumn("FieldName", 0, client.right - client.left - kScrollBarWidth);
    SetExtendedStyle(GetExtendedStyle() | LVS_EX_CHECKBOXES);
}

void CFieldCheckList::AddField(const CTagTable* tags, int field, bool checked)
{
    const char* name = tags ? tags->GetFieldName(field) : nullptr;
    if (!name || !*name)
        return;
    const int row = GetItemCount();
    SetCellText(row, 0, name, nullptr);
    SetItemData(row, field);
    SetCheck(row, checked ? TRUE : FALSE);
}

std::vector<std::string> CFieldCheckList::Rows() const
{
    std::vector<std::string> rows;
    for (int row = 0; row < GetItemCount(); ++row)
        rows.push_back(std::string(GetCheck(row) ? "[x] " : "[ ] ") + GetItemText(row, 0));
    return rows;
}

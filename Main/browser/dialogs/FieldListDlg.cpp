#include "Main/browser/dialogs/FieldListDlg.h"

#include "Main/browser/host/BrowserHost.h"
#include "Main/core/image/ImageBase.h"
#include "Main/core/resources/AppResources.h"
#include "Main/core/util/AppMessages.h"
#include "Main/library/database/PropertyFields.h"
#include "Main/library/database/TagTable.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/library/tree/Collection.h"
#include "Platform/ui/controls/ComboBox.h"
#include "Platform/ui/controls/ListCtrl.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr unsigned kCollectionNameText = 12021;
constexpr int kUserCollections = 3;

} // namespace

CFieldListDlg::CFieldListDlg(CWnd* parent, CMediaLibrary* library)
    : CBaseDialog(IDD_FIELD_LIST, parent), m_library(library ? library : g_mediaLibrary),
      collections(m_library ? m_library->GetCollectionList() : nullptr)
{
    BindControl(kFieldListListId, &fieldList);
    BindControl(kFieldListComboId, &collectionCombo);
}

BOOL CFieldListDlg::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    FillCollectionCombo();
    fieldList.PrepareColumn();
    FillFieldList();
    return TRUE;
}

void CFieldListDlg::FillCollectionCombo()
{
    collectionCombo.ResetContent();
    if (collections)
        for (int j = 0; j < collections->GetCount(); ++j) {
            const CCollection* collection = collections->GetAt(j);
            if (collection && collection->userDefined) {
                const int index = collectionCombo.AddItem(nullptr, collection->name.c_str());
                collectionCombo.SetItemValue(index, j);
            }
        }
    const std::string format = AppResources().LoadUIString(kCollectionNameText);
    while (collectionCombo.GetCount() < kUserCollections) {
        char name[128];
        std::snprintf(name, sizeof name, format.c_str(), collectionCombo.GetCount() + 1);
        const int index = collectionCombo.AddItem(nullptr, name);
        collectionCombo.SetItemValue(index, -1);
    }
    collectionCombo.SetCurSel(0);
    comboIndex = 0;
}

void CFieldListDlg::FillFieldList()
{
    fieldList.DeleteAllItems();
    const CTagTable* tags = m_library ? m_library->GetTagTable() : nullptr;
    const int value = comboIndex >= 0 ? collectionCombo.GetItemValue(comboIndex) : -1;
    const CCollection* collection = collections && value >= 0 ? collections->GetAt(value) : nullptr;
    std::vector<int> levels;
    if (collection)
        for (int level = 0; level < collection->levelCount; ++level) {
            const int field = collection->GetLevelField(level);
            levels.push_back(field);
            fieldList.AddField(tags, field, true);
        }
    if (tags) {
        auto unlisted = [&levels](int field) { return std::find(levels.begin(), levels.end(), field) == levels.end(); };
        for (int field = 0; field < CTagTable::kMaxFields; ++field)
            if (tags->GetField(field) && tags->GetFieldFlag04(field) && unlisted(field))
                fieldList.AddField(tags, field, false);
        for (int field = kFirstPropertyField; field <= kLastPropertyField; ++field)
            if (tags->GetBuiltInField(field) && tags->GetFieldFlag04(field) && unlisted(field))
                fieldList.AddField(tags, field, false);
    }
    if (fieldList.GetItemCount() > 0)
        fieldList.SelectItem(0);
    UpdateButtons();
}

int CFieldListDlg::SelectedRow() const { return fieldList.GetNextItem(-1, LVNI_SELECTED); }

void CFieldListDlg::UpdateButtons()
{
    const int row = SelectedRow();
    const int count = fieldList.GetItemCount();
    const bool checked = row >= 0 && fieldList.GetCheck(row);
    const std::pair<UINT, bool> states[] = {
        {kFieldListUpId, row > 0}, {kFieldListDownId, row >= 0 && row < count - 1},
        {kFieldListCheckId, row >= 0 && !checked}, {kFieldListUncheckId, row >= 0 && checked}};
    for (const auto& [id, enabled] : states)
        if (CWnd* button = GetDlgItem(id))
            button->EnableWindow(enabled ? TRUE : FALSE);
}

void CFieldListDlg::MoveRow(int step)
{
    const int row = SelectedRow();
    const int other = row + step;
    if (row < 0 || other < 0 || other >= fieldList.GetItemCount())
        return;
    const std::string text = fieldList.GetItemText(row, 0);
    const LPARAM data = fieldList.GetItemData(row);
    const BOOL check = fieldList.GetCheck(row);
    fieldList.SetCellText(row, 0, fieldList.GetItemText(other, 0).c_str(), nullptr);
    fieldList.SetItemText(row, 0, fieldList.GetItemText(other, 0).c_str());
    fieldList.SetItemData(row, fieldList.GetItemData(other));
    fieldList.SetCheck(row, fieldList.GetCheck(other));
    fieldList.SetCellText(other, 0, text.c_str(), nullptr);
    fieldList.SetItemText(other, 0, text.c_str());
    fieldList.SetItemData(other, data);
    fieldList.SetCheck(other, check);
    fieldList.SetItemState(row, 0, LVIS_SELECTED | LVIS_FOCUSED);
    fieldList.SelectItem(other);
    fieldList.Invalidate();
    UpdateButtons();
}

void CFieldListDlg::Commit()
{
    if (!collections || comboIndex < 0 || !m_library)
        return;
    const std::string name = collectionCombo.GetText().substr(0, CCollection::kMaxName);
    int value = collectionCombo.GetItemValue(comboIndex);
    std::vector<int> levels;
    for (int row = 0; row < fieldList.GetItemCount() && static_cast<int>(levels.size()) < CCollection::kMaxLevels; ++row)
        if (fieldList.GetCheck(row))
            levels.push_back(static_cast<int>(fieldList.GetItemData(row)));
    if (!levels.empty()) {
        if (value < 0) {
            value = collections->AddUserCollection(m_library->GetMediaTree(), m_library->GetTagTable());
            collectionCombo.SetItemValue(comboIndex, value);
        }
        if (CCollection* collection = collections->GetAt(value))
            collection->Set(name.c_str(), static_cast<int>(levels.size()), levels.data());
    } else if (value >= 0) {
        // A field array (of no levels) is what makes Set change the level count.
        const int none[1] = {-1};
        if (CCollection* collection = collections->GetAt(value))
            collection->Set(name.c_str(), 0, none);
    }
    // A typed name replaces the entry's text.
    if (collectionCombo.GetCurSel() != comboIndex) {
        collectionCombo.DeleteItem(comboIndex);
        collectionCombo.InsertItem(nullptr, name.c_str(), comboIndex);
        collectionCombo.SetItemValue(comboIndex, value);
        collectionCombo.SetCurSel(comboIndex);
    }
}

BOOL CFieldListDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    switch (id) {
    case kFieldListUpId: MoveRow(-1); return TRUE;
    case kFieldListDownId: MoveRow(1); return TRUE;
    case kFieldListCheckId:
    case kFieldListUncheckId:
        if (const int row = SelectedRow(); row >= 0) {
            fieldList.SetCheck(row, id == kFieldListCheckId ? TRUE : FALSE);
            fieldList.Invalidate();
        }
        return TRUE;
    case kFieldListHelpId:
        if (IBrowserHost* host = BrowserHost())
            host->ShowHelp(kFieldListHelpTopic);
        return TRUE;
    case kFieldListComboId:
        if (code == CBN_DROPDOWN) {
            Commit();
            return TRUE;
        }
        if (code == CBN_SELCHANGE) {
            comboIndex = collectionCombo.GetCurSel();
            FillFieldList();
            return TRUE;
        }
        break;
    default: break;
    }
    return CBaseDialog::OnCommand(wParam, lParam);
}

LRESULT CFieldListDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    const LRESULT result = CBaseDialog::WindowProc(message, wParam, lParam);
    // A click on a row (or its check box) changes what the buttons can do.
    if (message == UM_LIST_CELL_CLICK)
        UpdateButtons();
    return result;
}

void CFieldListDlg::OnOK()
{
    Commit();
    if (comboIndex >= 0)
        chosenCollection = collectionCombo.GetItemValue(comboIndex);
    CBaseDialog::OnOK();
}

std::vector<std::string> CFieldListDlg::Rows() const { return fieldList.Rows(); }

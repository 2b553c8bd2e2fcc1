#pragma once

// The user's own collections (template 2113 of the language module): up to three named, ordered
// sets of grouping fields, each field one level of the media tree. The combo chooses and names a
// collection; the check list orders and picks its fields (at most eight levels). After IDOK the
// caller saves the collection list and selects GetChosenCollection().

#include "Main/browser/dialogs/FieldCheckList.h"
#include "Main/ui/controls/GraphCombo.h"
#include "Main/ui/dialogs/BaseDialog.h"

class CCollectionList;
class CMediaLibrary;

constexpr UINT IDD_FIELD_LIST = 2113;
constexpr UINT kFieldListCaption1Id = 2238;
constexpr UINT kFieldListCaption2Id = 2270;
constexpr UINT kFieldListListId = 2273;
constexpr UINT kFieldListComboId = 2269;
constexpr UINT kFieldListUpId = 2234;
constexpr UINT kFieldListDownId = 2235;
constexpr UINT kFieldListCheckId = 2236;
constexpr UINT kFieldListUncheckId = 2237;
constexpr UINT kFieldListHelpId = 2249;
// The help page of the dialog.
constexpr int kFieldListHelpTopic = 2180;

class CFieldListDlg : public CBaseDialog
{
public:
    // The library's collections and tag table (the program's library when null).
    explicit CFieldListDlg(CWnd* parent, CMediaLibrary* library = nullptr);
    // After IDOK: the collection of the entry edited last; -1 when it has none.
    int GetChosenCollection() const { return chosenCollection; }
    // The rows as shown: "[x] name" or "[ ] name" (tests).
    std::vector<std::string> Rows() const;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void FillCollectionCombo();
    void FillFieldList();
    void UpdateButtons();
    void MoveRow(int step);
    void Commit();
    int SelectedRow() const;

    CMediaLibrary* m_library;
    CCollectionList* collections;
    int comboIndex = -1;
    int chosenCollection = -1;
    CFieldCheckList fieldList;
    CGraphCombo collectionCombo;
};

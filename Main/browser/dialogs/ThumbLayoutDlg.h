#pragma once

// The user's own thumbnail layouts (template 5104 of the language module): up to three layouts of
// layout.cfg after the program's, each with a name, the fields shown as text lines and where the
// lines sit beside the thumbnail. OK writes the layout chosen in the layout combo (a new one into
// the next free section) and the layout count; GetLayoutIndex() then names it.

#include "Main/browser/dialogs/FieldCheckList.h"
#include "Main/ui/controls/GraphCombo.h"
#include "Main/ui/dialogs/BaseDialog.h"

#include <memory>
#include <string>

class CThumbLayout;
class CTagTable;

constexpr UINT IDD_THUMB_LAYOUT = 5104;
constexpr UINT kThumbLayoutListId = 5217;
constexpr UINT kThumbLayoutPositionId = 5202;
constexpr UINT kThumbLayoutComboId = 5210;

class CThumbLayoutDlg : public CBaseDialog
{
public:
    // The layouts of the file; the fields named from the tag table (the library's when null).
    CThumbLayoutDlg(CWnd* parent, const char* layoutFile, CTagTable* tags = nullptr);
    ~CThumbLayoutDlg() override;
    // Starts from the right pane's current layout when it is a user layout, else from the last one.
    void PrepareLayout(int currentIndex);
    // After IDOK: the index of the layout written.
    int GetLayoutIndex() const;
    // The rows as shown: "[x] name" or "[ ] name" (tests).
    std::vector<std::string> Rows() const;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void FillFieldRows();
    void ShowUserSlot(int slot);

    std::string m_file;
    CTagTable* m_tags;
    int userDefineStart;
    int layoutTotal;
    int userSlot = 0;
    std::unique_ptr<CThumbLayout> layout;
    CFieldCheckList fieldList;
    CGraphCombo positionCombo;
    CGraphCombo layoutCombo;
};

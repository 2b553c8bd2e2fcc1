#pragma once

// One person of the age list: a name and a birth date (template 2115 of the language module). The
// caller sets `name` and `date` before DoModal and reads them after IDOK. A name that is blank, or
// that another person of the list has already (letter case ignored), is refused; a date left
// unreadable keeps the one given.

#include "Main/ui/controls/DateTimeEdit.h"
#include "Main/ui/dialogs/BaseDialog.h"

#include <string>

class CAgeList;

constexpr UINT IDD_DATE_PICK = 2115;
constexpr UINT kDatePickNameId = 2300;
constexpr UINT kDatePickDateId = 2304;

// The date edit of the dialog: "YYYY-MM-DD" without a time; leaving it does only what any edit does.
class CDateDayEdit : public CDateTimeEdit
{
public:
    CDateDayEdit() : CDateTimeEdit("YYYY-MM-DD") {}

protected:
    void OnKillFocus(CWnd* next) override { CGraphEdit::OnKillFocus(next); }
};

class CDatePickDlg : public CBaseDialog
{
public:
    // editIndex: the list slot of the person edited, -1 for a new one. The names are checked
    // against `list` (the library's age list when null).
    CDatePickDlg(int editIndex, CWnd* parent, CAgeList* list = nullptr);
    const std::string& GetName() const { return name; }

    SYSTEMTIME date{2000, 1, 0, 1, 0, 0, 0, 0};
    std::string name;
    int editIndex;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    CAgeList* m_list;
    CDateDayEdit dateEdit;
};

#pragma once

// The people of the age list with their birth dates (template 2116 of the language module): add,
// edit and delete change the list in place; OK chooses the person the dates are grouped by. The
// caller saves the list after IDOK and loads it again from Age.cfg after Cancel.

#include "Main/ui/controls/GraphList.h"
#include "Main/ui/dialogs/BaseDialog.h"

#include <vector>

class CAgeList;

constexpr UINT IDD_NAMED_DATES = 2116;
constexpr UINT kNamedDatesListId = 2257;
constexpr UINT kNamedDatesAddId = 2295;
constexpr UINT kNamedDatesEditId = 2297;
constexpr UINT kNamedDatesDeleteId = 2298;

class CNamedDatesDlg : public CBaseDialog
{
public:
    // The library's age list when null.
    explicit CNamedDatesDlg(CWnd* parent, CAgeList* list = nullptr);

    // After IDOK: the list slot of the person chosen; -1 when the list is empty.
    int chosenIndex = -1;
    // The rows as shown: "name|date" each (tests).
    std::vector<std::string> Rows() const;
    // The date as the list writes it: year, month and day without leading zeros ("1975-5-7").
    static std::string DateText(const SYSTEMTIME& date);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void FillEntries(int select);
    void AddEntry();
    void EditEntry();
    void DeleteEntries();
    int FirstSelectedRow() const;

    CAgeList* m_list;
    CGraphList entryList;
    std::vector<int> m_slots; // the list slot of each row
};

// The command of the media tree's menu and the main menu that adds the people whose birthdays group
// the dates by age: their list, or while it is empty the first person's entry. OK saves the list to
// its file; Cancel drops the list's edits by reading the file again. Answers the list slot of the
// person chosen (the one entered when the list was empty), -1 for none or without a list.
int AddPersonNode(CWnd* parent, CAgeList* list);

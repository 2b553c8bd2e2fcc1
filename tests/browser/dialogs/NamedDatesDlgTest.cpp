#include "Main/browser/dialogs/DatePickDlg.h"
#include "Main/browser/dialogs/NamedDatesDlg.h"
#include "Main/library/database/AgeList.h"
#include "Platform/ui/controls/Controls.h"
#include "Platform/ui/controls/ListCtrl.h"
#include "tests/support/TempFolder.h"
#include "tests/ui/dialogs/DialogTestSupport.h"

#include <QTimer>

#include <cstring>
#include <functional>

namespace {

int RunModal(CDialog& dialog, std::function<void()> act)
{
    QTimer::singleShot(0, [act] { act(); });
    return dialog.DoModal();
}

void Press(CDialog& dialog, UINT id) { dialog.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<int>(id), BN_CLICKED), 0); }

void AddPerson(CAgeList& list, const char* name, int year, int month, int day)
{
    auto person = std::make_unique<CAgeEntry>();
    std::strncpy(person->name, name, sizeof person->name - 1);
    person->birthDate = SYSTEMTIME{static_cast<WORD>(year), static_cast<WORD>(month), 0, static_cast<WORD>(day), 0, 0, 0, 0};
    ASSERT_GE(list.entries.Put(person.release()), 0);
}

std::string Date(const SYSTEMTIME& t) { return CNamedDatesDlg::DateText(t); }

struct NamedDatesTest : ::testing::Test
{
    CEnglishDialogScope english;
    CTempFolder folder;
    CAgeList ages{folder.Path("Age.cfg").c_str()};
};

} // namespace

TEST_F(NamedDatesTest, ThePickDialogTakesANameAndADate)
{
    AddPerson(ages, "Ann", 1980, 3, 4);
    struct SCase
    {
        int editIndex;
        const char* name;
        const char* date; // typed into the date edit; null leaves it as shown
        int result;
        const char* savedDate;
    } cases[] = {
        {-1, "Bob", "1975-05-07", IDOK, "1975-5-7"},
        {-1, "bob ", "1975-05-07", IDOK, "1975-5-7"},
        {-1, "ANN", "1975-05-07", IDCANCEL, nullptr}, // another person's name, whatever the case
        {0, "Ann", "1981-12-31", IDOK, "1981-12-31"},  // an entry keeps its own name
        {-1, "Cy", "", IDOK, "2000-1-1"},             // an empty date keeps the one given
        {-1, "   ", "1975-05-07", IDCANCEL, nullptr},  // a blank name is refused
    };
    for (const SCase& c : cases) {
        CDatePickDlg pick(c.editIndex, nullptr, &ages);
        CEnglishDialogScope::Messages().clear();
        const int result = RunModal(pick, [&] {
            pick.SetDlgItemText(kDatePickNameId, c.name);
            if (c.date)
                pick.SetDlgItemText(kDatePickDateId, c.date);
            Press(pick, IDOK);
            // A refused entry says why and keeps the dialog open: it is then cancelled.
            if (!CEnglishDialogScope::Messages().empty())
                Press(pick, IDCANCEL);
        });
        EXPECT_EQ(result, c.result) << c.name;
        if (c.result == IDOK)
            EXPECT_EQ(Date(pick.date), c.savedDate) << c.name;
        else
            EXPECT_EQ(CEnglishDialogScope::Messages().size(), 1u) << c.name;
    }
}

TEST_F(NamedDatesTest, TheListShowsPeopleDeletesTheSelectedAndChooses)
{
    AddPerson(ages, "Ann", 1975, 5, 7);
    AddPerson(ages, "Bob", 2001, 11, 23);
    AddPerson(ages, "Cy", 1999, 1, 2);
    {
        CNamedDatesDlg dialog(nullptr, &ages);
        RunModal(dialog, [&] {
            EXPECT_EQ(dialog.Rows(), (std::vector<std::string>{"Ann|1975-5-7", "Bob|2001-11-23", "Cy|1999-1-2"}));
            auto* list = dynamic_cast<CListCtrl*>(dialog.GetDlgItem(kNamedDatesListId));
            ASSERT_NE(list, nullptr);
            list->SetItemState(-1, 0, LVIS_SELECTED);
            list->SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
            list->SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
            Press(dialog, kNamedDatesDeleteId);
            EXPECT_EQ(dialog.Rows(), (std::vector<std::string>{"Bob|2001-11-23"}));
            // Nothing selected: OK chooses the first person.
            list->SetItemState(-1, 0, LVIS_SELECTED);
            Press(dialog, IDOK);
        });
        EXPECT_EQ(dialog.chosenIndex, 0);
        ASSERT_EQ(ages.GetCount(), 1);
        EXPECT_STREQ(ages.GetAt(0)->name, "Bob");
    }
    {
        CNamedDatesDlg dialog(nullptr, &ages);
        CEnglishDialogScope::Messages().clear();
        RunModal(dialog, [&] {
            auto* list = dynamic_cast<CListCtrl*>(dialog.GetDlgItem(kNamedDatesListId));
            list->SetItemState(-1, 0, LVIS_SELECTED);
            Press(dialog, kNamedDatesEditId);
            Press(dialog, kNamedDatesDeleteId);
            EXPECT_EQ(CEnglishDialogScope::Messages().size(), 2u) << "edit and delete ask for a row first";
            ages.entries.Clear();
            Press(dialog, IDCANCEL);
        });
    }
    // The list dialog of an empty list chooses no one.
    CNamedDatesDlg empty(nullptr, &ages);
    RunModal(empty, [&] { Press(empty, IDOK); });
    EXPECT_EQ(empty.chosenIndex, -1);
}

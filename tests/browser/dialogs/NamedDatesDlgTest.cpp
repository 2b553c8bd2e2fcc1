#include "Main/browser/dialogs/DatePickDlg.h"
#include "Main/browser/dialogs/NamedDatesDlg.h"
#include "Main/library/database/AgeList.h"
#include "Platform/ui/controls/Controls.h"
#include "Platform/ui/controls/ListCtrl.h"
#include "Platform/ui/windows/UiApplication.h"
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

// A dialog other than the one expected fails the test and is closed, so that nothing waits on it.
void Dismiss(CWnd* shown, const char* expected)
{
    ADD_FAILURE() << expected << " did not open";
    if (auto* dialog = dynamic_cast<CDialog*>(shown))
        dialog->EndDialog(IDCANCEL);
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

// The named-dates command asks for the first person while the list is empty and shows the list
// otherwise; what it answers is the person chosen, and the file keeps only what OK confirmed.
TEST_F(NamedDatesTest, AddPersonNodeSavesWhatOkConfirmsAndRereadsOnCancel)
{
    auto pick = [](const char* name, UINT button) {
        return [name, button](CWnd* shown) {
            auto* dialog = dynamic_cast<CDatePickDlg*>(shown);
            if (!dialog)
                return Dismiss(shown, "the first person's entry");
            dialog->SetDlgItemText(kDatePickNameId, name);
            dialog->SetDlgItemText(kDatePickDateId, "1975-05-07");
            Press(*dialog, button);
        };
    };
    auto list = [](int row, bool deleteIt, UINT button) {
        return [row, deleteIt, button](CWnd* shown) {
            auto* dialog = dynamic_cast<CNamedDatesDlg*>(shown);
            if (!dialog)
                return Dismiss(shown, "the list");
            auto* rows = dynamic_cast<CListCtrl*>(dialog->GetDlgItem(kNamedDatesListId));
            rows->SetItemState(-1, 0, LVIS_SELECTED);
            rows->SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
            if (deleteIt)
                Press(*dialog, kNamedDatesDeleteId);
            Press(*dialog, button);
        };
    };
    struct SCase
    {
        const char* name;
        std::vector<const char*> before; // the people in the list and its file
        std::function<void(CWnd*)> answer;
        int chosen;
        std::vector<std::string> after; // the people in the list and in the file afterwards
    } cases[] = {
        {"first person entered", {}, pick("Ann", IDOK), 0, {"Ann"}},
        {"first person cancelled", {}, pick("Ann", IDCANCEL), -1, {}},
        {"second person chosen", {"Ann", "Bob"}, list(1, false, IDOK), 1, {"Ann", "Bob"}},
        {"deletion confirmed", {"Ann", "Bob"}, list(0, true, IDOK), 0, {"Bob"}},
        {"deletion cancelled", {"Ann", "Bob"}, list(0, true, IDCANCEL), -1, {"Ann", "Bob"}},
    };
    auto names = [](const CAgeList& people) {
        std::vector<std::string> found;
        for (int i = 0; i < people.entries.usedCount; ++i)
            if (const CAgeEntry* person = people.GetAt(i))
                found.push_back(person->name);
        return found;
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        ages.entries.Clear();
        for (const char* name : c.before)
            AddPerson(ages, name, 1980, 3, 4);
        ASSERT_EQ(ages.Save(), 1);
        QTimer::singleShot(0, [&c] { c.answer(GetActiveModalWindow()); });
        EXPECT_EQ(AddPersonNode(nullptr, &ages), c.chosen);
        EXPECT_EQ(names(ages), c.after);
        CAgeList stored(ages.path.c_str());
        stored.Load();
        EXPECT_EQ(names(stored), c.after);
    }
    EXPECT_EQ(AddPersonNode(nullptr, nullptr), -1) << "no list, no dialog";
}

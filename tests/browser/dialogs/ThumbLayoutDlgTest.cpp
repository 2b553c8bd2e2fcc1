/*
 * Runs two dialogs modally, the thumbnail layout one and the caption line one, by sending them the
 * messages a user's clicks would cause, then checks what they leave behind. RunModal queues a
 * test's actions before the dialog's own event loop starts, and those actions have to close the
 * dialog with an accepted OK. The layout tests work on a copy of layout.cfg made anew for each
 * test, and later dialogs in a test build on what earlier ones wrote. User layouts are numbered
 * after the program's three, so the dialog's slot 0 is section 3.
 */
#include "Main/browser/dialogs/FieldChoiceDlg.h"
#include "Main/browser/dialogs/ThumbLayoutDlg.h"
#include "Main/browser/layouts/ThumbLayout.h"
#include "Main/core/io/IniFunctions.h"
#include "Platform/base/FileSystem.h"
#include "Platform/ui/controls/ComboBox.h"
#include "Platform/ui/controls/Controls.h"
#include "Platform/ui/controls/EditControl.h"
#include "Platform/ui/controls/ListCtrl.h"
#include "tests/library/LibraryFixture.h"
#include "tests/ui/dialogs/DialogTestSupport.h"

#include <QTimer>

#include <functional>

namespace {

int RunModal(CDialog& dialog, std::function<void()> act)
{
    // DoModal blocks, so the actions are queued first: the timer fires once the dialog's event
    // loop runs, when its controls can be reached. DoModal returns only after the actions have
    // ended the dialog.
    QTimer::singleShot(0, [act] { act(); });
    return dialog.DoModal();
}

// SendMessage returns after the handler has run, so a test can check the effect of a press on its
// next line.
void Press(CDialog& dialog, UINT id) { dialog.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<int>(id), BN_CLICKED), 0); }

// Null when the control is absent or of another class.
CComboBox* Combo(CDialog& dialog, UINT id) { return dynamic_cast<CComboBox*>(dialog.GetDlgItem(id)); }

// Types the layout's name into the combo's edit field.
void TypeName(CDialog& dialog, const char* name)
{
    // The edit field is a child of the combo with an id of its own, so the name changes while the
    // chosen slot stays.
    auto* edit = dynamic_cast<CEdit*>(Combo(dialog, kThumbLayoutComboId)->GetDlgItem(kComboEditId));
    ASSERT_NE(edit, nullptr);
    edit->SetText(name);
}

void ChooseSlot(CDialog& dialog, int slot)
{
    // As in Win32, a selection set from code sends no notification, so CBN_SELCHANGE is sent by
    // hand, after the selection so that the handler finds the new slot.
    Combo(dialog, kThumbLayoutComboId)->SetCurSel(slot);
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(kThumbLayoutComboId, CBN_SELCHANGE), 0);
}

struct ThumbLayoutDlgTest : ::testing::Test
{
    void SetUp() override
    {
        library = folders.MakeLoaded();
        file = folders.root.Path("layout.cfg");
        // The program's three layouts, without user layouts yet.
        ASSERT_TRUE(CopyFileTo(TAVELOR_DATA "/Config0/layout.cfg", file.c_str(), false));
        // -1 stands for no user layouts; the first save is expected to turn it into 3, the index
        // of the first user section.
        WriteIniInt(file.c_str(), "Layout_total", "UserDefineStart", -1);
    }
    // A missing key reads as 0 here and in Start, a value no test expects, so it cannot pass for a
    // good one.
    int Total() const { return ReadIniInt(file.c_str(), "Layout_total", "thumbnail", 0); }
    int Start() const { return ReadIniInt(file.c_str(), "Layout_total", "UserDefineStart", 0); }
    std::string Name(int index) const
    {
        char section[32];
        // Two digits with a leading zero: index 3 gives "thumbnail03". A section that is not there
        // yields an empty name, which shows that nothing was written to it.
        std::snprintf(section, sizeof section, "thumbnail%02d", index);
        std::string name;
        ReadIniString(file.c_str(), section, "NAME", "", name);
        return name;
    }

    CEnglishDialogScope english;
    // Declared before the library, so it is destroyed after it and the folders outlast their user.
    library_fixture::CLibraryFolders folders;
    std::unique_ptr<CMediaLibrary> library;
    std::string file;
};

} // namespace

TEST_F(ThumbLayoutDlgTest, UserLayoutsFillTheSectionsAfterTheProgramsOwn)
{
    {
        CThumbLayoutDlg dialog(nullptr, file.c_str(), library->GetTagTable());
        // Index 0 is one of the program's own layouts, so OK makes a new user layout instead of
        // changing that one.
        dialog.PrepareLayout(0);
        EXPECT_EQ(RunModal(dialog, [&] {
            CComboBox* combo = Combo(dialog, kThumbLayoutComboId);
            ASSERT_NE(combo, nullptr);
            EXPECT_EQ(combo->GetCount(), 3);
            EXPECT_EQ(combo->GetLBText(0), "My layout 1");
            // A blank name is refused and nothing is written.
            TypeName(dialog, "  ");
            // The refusal leaves the dialog open, which is why the same run can type a name and
            // press OK again.
            Press(dialog, IDOK);
            EXPECT_EQ(CEnglishDialogScope::Messages().size(), 1u);
            EXPECT_EQ(Total(), 3);
            TypeName(dialog, "Mine");
            Press(dialog, IDOK);
        }), IDOK);
        EXPECT_EQ(dialog.GetLayoutIndex(), 3);
    }
    EXPECT_EQ(Total(), 4);
    EXPECT_EQ(Start(), 3);
    EXPECT_EQ(Name(3), "Mine");
    // Read back through the layout class, so the test also shows that the written section can be
    // loaded.
    CThumbLayout written(file.c_str(), "thumbnail", 3);
    written.ReadChecked();
    EXPECT_EQ(written.listViewMode, kViewHalfMargins);
    EXPECT_GT(written.width, 0);
    EXPECT_GT(written.maxWidth, written.width) << "zooming in enlarges the cell";

    // The third slot chosen while only one exists: the next free section is written.
    {
        CThumbLayoutDlg dialog(nullptr, file.c_str(), library->GetTagTable());
        dialog.PrepareLayout(3);
        RunModal(dialog, [&] {
            EXPECT_EQ(Combo(dialog, kThumbLayoutComboId)->GetLBText(0), "Mine");
            // Slot 2 would be section 3 + 2 = 5, but sections must stay without gaps: with four in
            // the file the new one becomes 4, and section 5 stays empty.
            ChooseSlot(dialog, 2);
            TypeName(dialog, "Third");
            Press(dialog, IDOK);
        });
        EXPECT_EQ(dialog.GetLayoutIndex(), 4);
    }
    EXPECT_EQ(Total(), 5);
    EXPECT_EQ(Name(4), "Third");
    EXPECT_EQ(Name(5), "");

    // An existing slot is written over in place.
    {
        CThumbLayoutDlg dialog(nullptr, file.c_str(), library->GetTagTable());
        // Section 3 is slot 0, already chosen when the dialog opens, so the new name goes there
        // and the total stays 5.
        dialog.PrepareLayout(3);
        RunModal(dialog, [&] {
            TypeName(dialog, "Renamed");
            Press(dialog, IDOK);
        });
    }
    EXPECT_EQ(Total(), 5);
    EXPECT_EQ(Name(3), "Renamed");
}

// A layout in the details form: offered as the fifth position, written as a details list without
// zoom, and opened again in that form, so that OK keeps it a list.
TEST_F(ThumbLayoutDlgTest, ADetailsLayoutIsWrittenAndReopensAsOne)
{
    // Both rounds share one file, since SetUp runs once per test: the second opens the section the
    // first wrote and presses OK without a change.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "made" : "opened again");
        CThumbLayoutDlg dialog(nullptr, file.c_str(), library->GetTagTable());
        dialog.PrepareLayout(round == 0 ? 0 : 3);
        RunModal(dialog, [&] {
            CComboBox* position = Combo(dialog, kThumbLayoutPositionId);
            ASSERT_NE(position, nullptr);
            ASSERT_EQ(position->GetCount(), 5);
            EXPECT_EQ(position->GetLBText(4), "A list: one line per media");
            if (round == 0) {
                EXPECT_EQ(position->GetCurSel(), 0);
                position->SetCurSel(4);
                TypeName(dialog, "My list");
            } else {
                EXPECT_EQ(position->GetCurSel(), 4);
            }
            Press(dialog, IDOK);
        });
        EXPECT_EQ(dialog.GetLayoutIndex(), 3);
        CThumbLayout written(file.c_str(), "thumbnail", 3);
        written.ReadChecked();
        EXPECT_EQ(written.listViewMode, kViewDetails);
        EXPECT_EQ(written.alignAllMode, 4);
        EXPECT_EQ(written.zoomInLevel, 0);
        // The raw key is checked beside the parsed field, so the number stored in the file is
        // fixed too; -1 would mean the key is missing.
        EXPECT_EQ(ReadIniInt(file.c_str(), "thumbnail03", "ListViewMode", -1), 1);
    }
    EXPECT_EQ(Total(), 4);
    EXPECT_EQ(Name(3), "My list");
}

// The caption-line choice: the caller's lines ticked first; five ticked of at most three asks, No
// keeps the dialog open, Yes keeps the first three in row order.
TEST_F(ThumbLayoutDlgTest, FieldChoiceKeepsAtMostTheLimit)
{
    CFieldLines lines;
    lines.push_back(std::make_unique<CThumbFieldLayout>());
    lines.back()->fieldId = 3;
    // Static, so that the hook can use them without a capture. They outlive a run of the test,
    // hence the reset of the counter below.
    static int answer = IDNO;
    static int asked = 0;
    asked = 0;
    const MessageBoxHook before = SetMessageBoxHook([](void*, const char*, const char*, UINT) {
        ++asked;
        return answer;
    });
    CFieldChoiceDlg dialog(nullptr, 3, &lines, library->GetTagTable());
    std::vector<std::string> rows;
    std::vector<int> order;
    EXPECT_EQ(RunModal(dialog, [&] {
        // Taken before any row is ticked here, so the first row shows the state the dialog opened
        // with.
        rows = dialog.Rows();
        ASSERT_GE(rows.size(), 5u);
        auto* list = dynamic_cast<CListCtrl*>(dialog.GetDlgItem(kFieldChoiceListId));
        ASSERT_NE(list, nullptr);
        for (int row = 0; row < 5; ++row) {
            // The item data is the row's field id; kept in row order, it is what the saved lines
            // are compared with at the end.
            order.push_back(static_cast<int>(list->GetItemData(row)));
            list->SetCheck(row, TRUE);
        }
        answer = IDNO;
        // Five ticks exceed the limit of 3, so the question comes and its No leaves the dialog
        // open for the second press.
        Press(dialog, IDOK);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(lines.size(), 1u) << "No keeps the dialog open and the lines as they were";
        answer = IDYES;
        Press(dialog, IDOK);
    }), IDOK);
    SetMessageBoxHook(before);
    EXPECT_EQ(rows.front(), "[x] Role 3") << "the caller's line comes first, ticked";
    EXPECT_EQ(order.front(), 3);
    // Stops the test before the loop indexes lines that are not there. Rows 0 to 2 are kept, rows
    // 3 and 4 dropped.
    ASSERT_EQ(lines.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(lines[static_cast<std::size_t>(i)]->fieldId, order[static_cast<std::size_t>(i)]);
}

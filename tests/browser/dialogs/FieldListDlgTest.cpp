#include "Main/browser/dialogs/FieldListDlg.h"
#include "Main/library/tree/Collection.h"
#include "Platform/ui/controls/Controls.h"
#include "Platform/ui/controls/ListCtrl.h"
#include "tests/library/LibraryFixture.h"
#include "tests/ui/dialogs/DialogTestSupport.h"

#include <QTimer>

#include <functional>

namespace {

int RunModal(CDialog& dialog, std::function<void()> act)
{
    QTimer::singleShot(0, [act] { act(); });
    return dialog.DoModal();
}

void Press(CDialog& dialog, UINT id) { dialog.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<int>(id), BN_CLICKED), 0); }

CListCtrl* List(CDialog& dialog) { return dynamic_cast<CListCtrl*>(dialog.GetDlgItem(kFieldListListId)); }

void Select(CDialog& dialog, int row)
{
    List(dialog)->SetItemState(-1, 0, LVIS_SELECTED);
    List(dialog)->SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

struct FieldListTest : ::testing::Test
{
    void SetUp() override
    {
        library = folders.MakeLoaded();
        // Ten grouping fields of the user's own, F0 .. F9.
        for (int i = 0; i < 10; ++i)
            fields.push_back(library->AddField(("F" + std::to_string(i)).c_str(), 0x04, -1));
    }
    // The rows of the user fields F0 .. F9 only, in list order.
    std::vector<std::string> OwnRows(const CFieldListDlg& dialog) const
    {
        std::vector<std::string> rows;
        for (const std::string& row : dialog.Rows())
            if (row.size() == 6 && row[4] == 'F')
                rows.push_back(row);
        return rows;
    }
    int RowOf(const CFieldListDlg& dialog, const std::string& name) const
    {
        const std::vector<std::string> rows = dialog.Rows();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].substr(4) == name)
                return static_cast<int>(i);
        return -1;
    }

    CEnglishDialogScope english;
    library_fixture::CLibraryFolders folders;
    std::unique_ptr<CMediaLibrary> library;
    std::vector<int> fields;
};

} // namespace

TEST_F(FieldListTest, CheckedFieldsInOrderBecomeANewCollection)
{
    CCollectionList& collections = *library->GetCollectionList();
    const int before = collections.GetCount();
    CFieldListDlg dialog(nullptr, library.get());
    EXPECT_EQ(RunModal(dialog, [&] {
        EXPECT_EQ(dialog.GetDlgItemText(kFieldListComboId), "My collection 1");
        // F3 checked, then F1 checked and moved above it.
        Select(dialog, RowOf(dialog, "F3"));
        Press(dialog, kFieldListCheckId);
        Select(dialog, RowOf(dialog, "F1"));
        Press(dialog, kFieldListCheckId);
        while (RowOf(dialog, "F1") > 0) {
            Select(dialog, RowOf(dialog, "F1"));
            Press(dialog, kFieldListUpId);
        }
        Press(dialog, IDOK);
    }), IDOK);
    ASSERT_EQ(collections.GetCount(), before + 1);
    EXPECT_EQ(dialog.GetChosenCollection(), before);
    const CCollection* made = collections.GetAt(before);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->levelCount, 2);
    EXPECT_EQ(made->GetLevelField(0), fields[1]);
    EXPECT_EQ(made->GetLevelField(1), fields[3]);
    EXPECT_EQ(made->name, "My collection 1");

    // Opened again, its levels come first, checked, in level order.
    CFieldListDlg again(nullptr, library.get());
    RunModal(again, [&] {
        const std::vector<std::string> rows = again.Rows();
        ASSERT_GE(rows.size(), 2u);
        EXPECT_EQ(rows[0], "[x] F1");
        EXPECT_EQ(rows[1], "[x] F3");
        // Every field checked: only eight become levels.
        for (int row = 0; row < static_cast<int>(again.Rows().size()); ++row) {
            Select(again, row);
            Press(again, kFieldListCheckId);
        }
        Press(again, IDOK);
    });
    EXPECT_EQ(collections.GetAt(before)->levelCount, 8);

    // Every field unchecked: the collection stays, without levels.
    CFieldListDlg emptied(nullptr, library.get());
    RunModal(emptied, [&] {
        for (int row = 0; row < static_cast<int>(emptied.Rows().size()); ++row) {
            Select(emptied, row);
            Press(emptied, kFieldListUncheckId);
        }
        Press(emptied, IDOK);
    });
    ASSERT_EQ(collections.GetCount(), before + 1);
    EXPECT_EQ(collections.GetAt(before)->levelCount, 0);
}

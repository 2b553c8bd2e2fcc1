#include "Main/browser/dialogs/ThumbLayoutDlg.h"
#include "Main/browser/layouts/ThumbLayout.h"
#include "Main/core/io/IniFunctions.h"
#include "Platform/base/FileSystem.h"
#include "Platform/ui/controls/ComboBox.h"
#include "Platform/ui/controls/Controls.h"
#include "Platform/ui/controls/EditControl.h"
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

CComboBox* Combo(CDialog& dialog, UINT id) { return dynamic_cast<CComboBox*>(dialog.GetDlgItem(id)); }

// Types the layout's name into the combo's edit field.
void TypeName(CDialog& dialog, const char* name)
{
    auto* edit = dynamic_cast<CEdit*>(Combo(dialog, kThumbLayoutComboId)->GetDlgItem(kComboEditId));
    ASSERT_NE(edit, nullptr);
    edit->SetText(name);
}

void ChooseSlot(CDialog& dialog, int slot)
{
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
        WriteIniInt(file.c_str(), "Layout_total", "UserDefineStart", -1);
    }
    int Total() const { return ReadIniInt(file.c_str(), "Layout_total", "thumbnail", 0); }
    int Start() const { return ReadIniInt(file.c_str(), "Layout_total", "UserDefineStart", 0); }
    std::string Name(int index) const
    {
        char section[32];
        std::snprintf(section, sizeof section, "thumbnail%02d", index);
        std::string name;
        ReadIniString(file.c_str(), section, "NAME", "", name);
        return name;
    }

    CEnglishDialogScope english;
    library_fixture::CLibraryFolders folders;
    std::unique_ptr<CMediaLibrary> library;
    std::string file;
};

} // namespace

TEST_F(ThumbLayoutDlgTest, UserLayoutsFillTheSectionsAfterTheProgramsOwn)
{
    {
        CThumbLayoutDlg dialog(nullptr, file.c_str(), library->GetTagTable());
        dialog.PrepareLayout(0);
        EXPECT_EQ(RunModal(dialog, [&] {
            CComboBox* combo = Combo(dialog, kThumbLayoutComboId);
            ASSERT_NE(combo, nullptr);
            EXPECT_EQ(combo->GetCount(), 3);
            EXPECT_EQ(combo->GetLBText(0), "My layout 1");
            // A blank name is refused and nothing is written.
            TypeName(dialog, "  ");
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
        dialog.PrepareLayout(3);
        RunModal(dialog, [&] {
            TypeName(dialog, "Renamed");
            Press(dialog, IDOK);
        });
    }
    EXPECT_EQ(Total(), 5);
    EXPECT_EQ(Name(3), "Renamed");
}

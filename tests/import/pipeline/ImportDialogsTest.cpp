// The import's own dialogs: the summary with its "do not show again" box, and the Open dialog that
// imports files and folders chosen together.

#include "Main/core/io/IniFunctions.h"
#include "Main/import/pipeline/ImportEndDlg.h"
#include "Main/import/pipeline/ImportFileDialog.h"
#include "Platform/ui/dialogs/DialogControls.h"
#include "tests/library/TestPictures.h"
#include "tests/support/TempFolder.h"
#include "tests/ui/dialogs/DialogTestSupport.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

namespace {

int RunModal(CDialog& dialog, std::function<void()> act)
{
    QTimer::singleShot(0, [act] { act(); });
    return dialog.DoModal();
}

void Click(CDialog& dialog, UINT id)
{
    auto* control = dynamic_cast<CDialogControl*>(dialog.GetDlgItem(id));
    ASSERT_NE(control, nullptr) << id;
    control->Click();
}

} // namespace

TEST(ImportSummary, FormatTakesTwoNumbersAndLeavesOtherSignsAlone)
{
    const struct
    {
        const char* format;
        const char* text;
    } cases[] = {
        {"%d added, %d failed", "7 added, 2 failed"},
        {"%d only", "7 only"},
        {"%s %d %n %d %d", "%s 7 %n 2 %d"},
        {"100% done: %d/%d", "100% done: 7/2"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatImportSummary(c.format, 7, 2), c.text) << c.format;
}

// Ticking the box and OK writes DlgAgainShow=0 and clears the flag; Esc changes neither; the box
// shows the flag as it stands.
TEST(ImportSummary, DoNotShowAgainHoldsOnlyAfterOk)
{
    CEnglishDialogScope english;
    CTempFolder folder;
    const std::string options = folder.Path("option.cfg");
    int showAgain = 1;
    {
        CImportEndDlg summary(3, 2, nullptr, CEnglishDialogScope::Text(kImportEndFormatText), options, showAgain);
        EXPECT_EQ(RunModal(summary, [&] {
                      EXPECT_EQ(summary.GetDlgItemText(kImportEndTextId),
                                "The import is finished: 3 media were added, 2 files could not be imported.");
                      EXPECT_EQ(summary.IsDlgButtonChecked(kImportEndNoShowId), BST_UNCHECKED);
                      Click(summary, kImportEndNoShowId);
                      QTest::keyClick(summary.Widget(), Qt::Key_Escape);
                  }),
                  IDCANCEL);
    }
    EXPECT_EQ(showAgain, 1);
    EXPECT_FALSE(std::filesystem::exists(options)) << "Esc writes nothing";
    {
        CImportEndDlg summary(3, 2, nullptr, "", options, showAgain);
        EXPECT_EQ(RunModal(summary, [&] {
                      Click(summary, kImportEndNoShowId);
                      Click(summary, IDOK);
                  }),
                  IDOK);
    }
    EXPECT_EQ(showAgain, 0);
    EXPECT_EQ(ReadIniBool(options.c_str(), "ImportEnd", "DlgAgainShow", 1), 0);
    CImportEndDlg again(1, 1, nullptr, "", options, showAgain);
    RunModal(again, [&] {
        EXPECT_EQ(again.IsDlgButtonChecked(kImportEndNoShowId), BST_CHECKED);
        Click(again, kImportEndNoShowId);
        Click(again, IDOK);
    });
    EXPECT_EQ(showAgain, 1);
    EXPECT_EQ(ReadIniBool(options.c_str(), "ImportEnd", "DlgAgainShow", 0), 1);
}

namespace {

struct ImportFileDialogFixture : ::testing::Test
{
    CEnglishDialogScope english;
    CTempFolder root;
    std::vector<std::string> expanded; // the folders the dialog asked to expand

    void SetUp() override
    {
        for (const char* sub : {"trip/day1", "trip/day2", "party"})
            std::filesystem::create_directories(root.Path(sub));
        auto picture = MakeGradient(120, 90);
        for (const char* name : {"a.jpg", "b.jpg", "trip/day1/c.jpg", "trip/day2/d.jpg", "party/e.jpg"})
            ASSERT_TRUE(WriteJpegFile(root.Path(name), picture.get()));
    }

    CImportFileDialog::FolderExpander Expander()
    {
        return [this](const std::string& folder, std::vector<std::string>& files) {
            expanded.push_back(folder);
            for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
                if (entry.is_regular_file())
                    files.push_back(entry.path().string());
        };
    }

    // Selects the entries once the folder is read; false when they never show.
    static bool Select(CImportFileDialog& dialog, const std::vector<std::string>& names)
    {
        return QTest::qWaitFor([&] { return dialog.SelectEntries(names) == static_cast<int>(names.size()); }, 5000);
    }
    static CWnd* ImportButton(CImportFileDialog& dialog) { return dialog.GetDlgItem(kImportButtonId); }
};

// Ends the dialog when it is still open, so that a failed check does not leave it waiting.
struct SEndOpenDialog
{
    CImportFileDialog& dialog;
    ~SEndOpenDialog()
    {
        if (dialog.Widget() && dialog.Widget()->window()->isVisible())
            dialog.EndDialog(IDCANCEL);
    }
};

} // namespace

// Two folders and a file selected together: Import takes the file and every media file below the
// folders without the Open button; the counts and the preview follow the selection.
TEST_F(ImportFileDialogFixture, ImportTakesFilesAndFoldersTogether)
{
    CImportFileDialog dialog(nullptr, root.Path().c_str(), "All media files|*.jpg||", Expander());
    const int result = RunModal(dialog, [&] {
        // A failed check ends the dialog rather than leaving it open.
        SEndOpenDialog end{dialog};
        ASSERT_TRUE(Select(dialog, {"trip"}));
        EXPECT_TRUE(dialog.IsOpenButtonEnabled()) << "one folder: Open opens it";
        EXPECT_TRUE(ImportButton(dialog)->IsWindowEnabled());
        EXPECT_EQ(dialog.GetDlgItemText(kImportCountId), "Folders: 1\nFiles: 0");
        EXPECT_TRUE(dialog.PreviewPath().empty());
        ASSERT_TRUE(Select(dialog, {"trip", "party", "b.jpg"}));
        EXPECT_FALSE(dialog.IsOpenButtonEnabled()) << "several entries";
        EXPECT_EQ(dialog.GetDlgItemText(kImportCountId), "Folders: 2\nFiles: 1");
        EXPECT_EQ(dialog.PreviewPath(), root.Path("b.jpg"));
        EXPECT_TRUE(expanded.empty()) << "counting walks no folder";
        ASSERT_TRUE(Select(dialog, {"a.jpg"}));
        EXPECT_FALSE(dialog.IsOpenButtonEnabled()) << "a file is taken by Import";
        ASSERT_TRUE(Select(dialog, {"trip", "party", "b.jpg"}));
        dialog.Import();
    });
    EXPECT_EQ(result, IDOK);
    std::vector<std::string> paths = dialog.Paths();
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{root.Path("b.jpg"), root.Path("party/e.jpg"), root.Path("trip/day1/c.jpg"),
                                               root.Path("trip/day2/d.jpg")}));
    EXPECT_EQ(expanded.size(), 2u);
}

// Nothing selected: Import and Open are off. Cancel imports nothing, whatever was selected.
TEST_F(ImportFileDialogFixture, CancelImportsNothing)
{
    CImportFileDialog dialog(nullptr, root.Path().c_str(), nullptr, Expander());
    const int result = RunModal(dialog, [&] {
        SEndOpenDialog end{dialog};
        ASSERT_TRUE(Select(dialog, {}));
        EXPECT_FALSE(ImportButton(dialog)->IsWindowEnabled());
        EXPECT_FALSE(dialog.IsOpenButtonEnabled());
        EXPECT_EQ(dialog.GetDlgItemText(kImportCountId), "Select files and folders to import.");
        ASSERT_TRUE(Select(dialog, {"a.jpg", "trip"}));
        auto* desktop = qobject_cast<QFileDialog*>(dialog.Widget()->window());
        ASSERT_NE(desktop, nullptr);
        desktop->reject();
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(dialog.Paths().empty());
    EXPECT_TRUE(expanded.empty());
}

// A name typed in the name box and taken by Import, as the user types it: a full path is the file or
// folder it names wherever the dialog stands, not one of its name in the folder shown; a bare name
// is the folder's own.
TEST_F(ImportFileDialogFixture, ATypedFullPathIsTakenAsItIs)
{
    const struct
    {
        const char* typed; // below the root, made full unless bare
        bool full;
        std::vector<std::string> imported;
    } rows[] = {
        {"a.jpg", true, {"a.jpg"}},
        {"party/e.jpg", true, {"party/e.jpg"}},
        {"party", true, {"party/e.jpg"}},
        {"c.jpg", false, {"trip/day1/c.jpg"}},
    };
    // A file of the same name in the folder shown: the one a joined path would take.
    ASSERT_TRUE(WriteJpegFile(root.Path("trip/day1/a.jpg"), MakeGradient(120, 90).get()));
    ASSERT_TRUE(WriteJpegFile(root.Path("trip/day1/e.jpg"), MakeGradient(120, 90).get()));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        CImportFileDialog dialog(nullptr, root.Path("trip/day1").c_str(), "All media files|*.jpg||", Expander());
        const std::string typed = row.full ? root.Path(row.typed) : std::string(row.typed);
        const int result = RunModal(dialog, [&] {
            SEndOpenDialog end{dialog};
            auto* desktop = qobject_cast<QFileDialog*>(dialog.Widget()->window());
            ASSERT_NE(desktop, nullptr);
            auto* box = desktop->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(box, nullptr);
            // The folder's entries are read before the name is typed, as a user sees them first.
            ASSERT_TRUE(Select(dialog, {"c.jpg"}));
            ASSERT_TRUE(Select(dialog, {}));
            box->setText(QString::fromStdString(typed));
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return ImportButton(dialog)->IsWindowEnabled() && dialog.FileCount() + dialog.FolderCount() == 1; },
                5000));
            dialog.Import();
        });
        EXPECT_EQ(result, IDOK);
        std::vector<std::string> expected;
        for (const std::string& name : row.imported)
            expected.push_back(root.Path(name));
        EXPECT_EQ(dialog.Paths(), expected);
    }
}

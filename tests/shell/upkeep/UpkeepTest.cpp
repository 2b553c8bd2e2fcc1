#include "Main/core/util/AppMessages.h"
#include "Main/shell/upkeep/DatabaseOptionPage.h"
#include "Main/shell/upkeep/LibraryBackup.h"
#include "Main/shell/upkeep/OfflineMediaDlg.h"
#include "Main/shell/upkeep/UpkeepLibrary.h"
#include "Platform/base/FileSystem.h"
#include "Platform/base/Folders.h"
#include "Platform/burn/DiscStaging.h"
#include "Platform/ui/dialogs/FolderChooser.h"
#include "tests/shell/ShellDialogSupport.h"

#include <gtest/gtest.h>

#include <ostream>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The library manager and the application as the upkeep dialogs see them.
class CFakeUpkeep : public IUpkeepLibrary
{
public:
    int SwitchLibrary(const char* mediaFilePath) override
    {
        switched.push_back(mediaFilePath);
        return switchAnswer;
    }
    int ExportLibrary(const char* destination, int includeMedia, int overwrite, int includeThumbnails,
                      const std::function<int(int, int)>& progress) override
    {
        exports.push_back(std::string(destination) + " media " + std::to_string(includeMedia) + " overwrite " +
                          std::to_string(overwrite) + " thumbnails " + std::to_string(includeThumbnails));
        // What an export leaves: a file per step, each reported.
        for (int i = 0; i < 3; ++i) {
            std::ofstream(std::string(destination) + "/file" + std::to_string(i)) << i;
            if (progress && !progress(i + 1, 3))
                return 0;
        }
        return 1;
    }
    int IsScanRunning() override { return scanRunning; }

    int switchAnswer = 1;
    int scanRunning = 0;
    std::vector<std::string> switched;
    std::vector<std::string> exports;
};

// The folder the browse button's folder browser answers with.
std::string& BrowseAnswer()
{
    static std::string answer;
    return answer;
}

class CBrowseScope
{
public:
    explicit CBrowseScope(std::string answer)
    {
        BrowseAnswer() = std::move(answer);
        m_before = SetBrowseFolderHook([](const BrowseFolderRequest&, std::string& folder) {
            if (BrowseAnswer().empty())
                return false;
            folder = BrowseAnswer();
            return true;
        });
    }
    ~CBrowseScope() { SetBrowseFolderHook(m_before); }

private:
    BrowseFolderHook m_before;
};

// A window that keeps the program messages posted to it.
class CRecordingFrame : public CWnd
{
public:
    CRecordingFrame() { Create("frame", WS_POPUP, RECT{0, 0, 100, 100}, nullptr); }
    ~CRecordingFrame() override { DestroyWindow(); }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message >= WM_USER)
            received.push_back({message, wParam});
        return CWnd::WindowProc(message, wParam, lParam);
    }
    std::vector<std::pair<UINT, WPARAM>> received;
};

// Runs the database dialog as menu command 1674 does, with `act` inside it.
int RunDatabase(CFakeUpkeep& upkeep, CWnd* frame, const std::function<void(CDatabaseOptionPage&)>& act)
{
    return RunDriven([&] { return RunDatabaseDialog(frame, upkeep); }, [act] {
        CWnd* focus = CWnd::GetFocus();
        ASSERT_NE(focus, nullptr);
        auto* page = dynamic_cast<CDatabaseOptionPage*>(focus->GetParent());
        ASSERT_NE(page, nullptr);
        act(*page);
    });
}

struct SMoveCase
{
    const char* name;
    const char* browsed; // below the test's folder; null: no browsing
    const char* typed;   // typed over the edit afterwards; null: as it stands
    int switchAnswer;
    const char* expectedSwitch; // null: no switch
    const char* expectedFolder; // the database folder recorded; null: the old one
};

// Test names show the case's name, not the structure's bytes.
inline void PrintTo(const SMoveCase& c, std::ostream* out) { *out << c.name; }

const SMoveCase kMoveCases[] = {
    {"Browsed", "new/lib", nullptr, 1, "new/lib/Media.hmd", "new/lib/"},
    // The edit holds the path the move takes, and the same path is recorded.
    {"BrowsedThenTyped", "new/lib", "typed/deep/lib", 1, "typed/deep/lib/Media.hmd", "typed/deep/lib/"},
    {"TypedOnly", nullptr, "typed/lib/", 1, "typed/lib/Media.hmd", "typed/lib/"},
    {"NothingChosen", nullptr, nullptr, 1, nullptr, nullptr},
    {"OpenFails", "new/lib", nullptr, 0, "new/lib/Media.hmd", nullptr},
};

class DatabaseMove : public ::testing::TestWithParam<SMoveCase>
{
};

} // namespace

// Moving the database: the folder in the edit when Start is pressed is made, its Media.hmd opened,
// and that same folder recorded as the database folder (in option.cfg, so the next start opens
// it) only when it opened; without a new folder nothing moves, but the options are written.
TEST_P(DatabaseMove, OpensAndRecordsTheEditedFolder)
{
    const SMoveCase& c = GetParam();
    CShellRun run;
    const std::string old = run.options->defaultPath;
    CFakeUpkeep upkeep;
    upkeep.switchAnswer = c.switchAnswer;
    CBrowseScope browse(c.browsed ? run.home.Path(c.browsed) : std::string());
    const int result = RunDatabase(upkeep, nullptr, [&](CDatabaseOptionPage& page) {
        EXPECT_EQ(page.GetDlgItemText(2223), old);
        EXPECT_TRUE(page.GetDlgItem(2223)->IsWindowEnabled());
        EXPECT_FALSE(page.GetDlgItem(2267)->IsWindowEnabled()) << "backup choices wait for the backup";
        if (c.browsed) {
            Click(&page, 2206);
            EXPECT_EQ(page.GetDlgItemText(2223), run.home.Path(c.browsed) + "/");
        }
        if (c.typed)
            Type(&page, 2223, run.home.Path(c.typed).c_str());
        Click(&page, 2123);
    });
    EXPECT_EQ(result, IDOK);
    if (c.expectedSwitch) {
        ASSERT_EQ(upkeep.switched.size(), 1u);
        EXPECT_EQ(upkeep.switched[0], run.home.Path(c.expectedSwitch));
        EXPECT_TRUE(IsFolder(fs::path(upkeep.switched[0]).parent_path().c_str())) << "the folder chain is made";
    } else {
        EXPECT_TRUE(upkeep.switched.empty());
    }
    const std::string recorded = c.expectedFolder ? run.home.Path(c.expectedFolder) : old;
    EXPECT_EQ(run.options->defaultPath, recorded);
    ASSERT_TRUE(PathExists(run.options->FilePath().c_str())) << "Start writes the options";
    COptions nextStart;
    nextStart.ReadDatabaseSection();
    EXPECT_EQ(nextStart.defaultPath, recorded);
}

INSTANTIATE_TEST_SUITE_P(Cases, DatabaseMove, ::testing::ValuesIn(kMoveCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The check boxes reach the options only through Start; Cancel changes nothing; looking for
// missing files posts the frame's message; a running folder scan keeps the dialog closed.
TEST(DatabaseDialog, ChoicesCancelAndMissingFiles)
{
    CShellRun run;
    CFakeUpkeep upkeep;
    CRecordingFrame frame;
    run.options->backupThumbnail = 1;
    EXPECT_EQ(RunDatabase(upkeep, &frame, [](CDatabaseOptionPage& page) {
                  Click(&page, 2121);
                  EXPECT_TRUE(page.GetDlgItem(2267)->IsWindowEnabled());
                  EXPECT_FALSE(page.GetDlgItem(2223)->IsWindowEnabled());
                  Click(&page, 2267);
                  Click(&page, IDCANCEL);
              }),
              IDCANCEL);
    EXPECT_EQ(run.options->backupThumbnail, 1);
    EXPECT_FALSE(PathExists(run.options->FilePath().c_str()));

    EXPECT_EQ(RunDatabase(upkeep, &frame, [](CDatabaseOptionPage& page) {
                  Click(&page, 2121);
                  Click(&page, 2267);
                  Click(&page, 2120);
                  EXPECT_FALSE(page.GetDlgItem(2267)->IsWindowEnabled());
                  Click(&page, 2123);
              }),
              IDOK);
    EXPECT_EQ(run.options->backupThumbnail, 0);
    DispatchPendingMessages();
    ASSERT_EQ(frame.received.size(), 1u);
    EXPECT_EQ(frame.received[0].first, UM_FIND_MISSING_FILES);
    EXPECT_EQ(frame.received[0].second, static_cast<WPARAM>(-1));
    EXPECT_TRUE(upkeep.switched.empty());
    EXPECT_TRUE(upkeep.exports.empty());

    upkeep.scanRunning = 1;
    EXPECT_EQ(RunDatabaseDialog(&frame, upkeep), -1);
}

namespace {

// The machine's disc drives as the kernel lists them: one that writes discs, or none.
class CDriveTable
{
public:
    explicit CDriveTable(bool writer)
    {
        m_folder.Put("info", writer ? "CD-ROM information\n\ndrive name:\t\tsr0\nCan write CD-R:\t\t1\n"
                                    : "CD-ROM information\n\ndrive name:\t\tsr0\nCan write CD-R:\t\t0\n");
        CDiscStaging::SetDriveTablePath(m_folder.Path("info").c_str());
    }
    ~CDriveTable() { CDiscStaging::SetDriveTablePath(nullptr); }

private:
    CTempFolder m_folder;
};

// Message boxes that agree: Yes to questions, OK otherwise; their texts kept as the English
// scope keeps them.
class CAgreeingMessages
{
public:
    CAgreeingMessages()
    {
        m_before = SetMessageBoxHook([](void*, const char* text, const char*, UINT type) {
            CEnglishDialogScope::Messages().push_back(text);
            return (type & 0xF) == MB_YESNO ? IDYES : IDOK;
        });
    }
    ~CAgreeingMessages() { SetMessageBoxHook(m_before); }

private:
    MessageBoxHook m_before;
};

// The backup command with `act` inside its dialog.
int RunBackup(CFakeUpkeep& upkeep, const std::function<void(CDialog&)>& act)
{
    return RunDriven([&] { return BackupLibrary(nullptr, upkeep); }, [act] {
        CWnd* focus = CWnd::GetFocus();
        ASSERT_NE(focus, nullptr);
        auto* dialog = dynamic_cast<CDialog*>(focus->GetParent());
        ASSERT_NE(dialog, nullptr);
        act(*dialog);
    });
}

} // namespace

// A backup to a folder that does not exist asks once, makes the whole chain and exports there with
// the media and the options' choices; without a disc writer the disc choice is off.
TEST(Backup, ToANewFolder)
{
    CShellRun run;
    CAgreeingMessages agree;
    theApp.uiFolder = TAVELOR_TEST_SKIN;
    CDriveTable drives(false);
    CFakeUpkeep upkeep;
    run.options->overwriteFile = 0;
    run.options->backupThumbnail = 1;
    const std::string target = run.home.Path("backups/2024/library");
    std::string documents;
    ASSERT_TRUE(GetShellFolder(eShellDocuments, documents, false));
    EXPECT_EQ(RunBackup(upkeep, [&](CDialog& dialog) {
                  EXPECT_FALSE(dialog.GetDlgItem(2228)->IsWindowEnabled());
                  EXPECT_TRUE(Checked(&dialog, 2229));
                  EXPECT_EQ(dialog.GetDlgItemText(2226), documents);
                  Type(&dialog, 2226, target.c_str());
                  Click(&dialog, IDOK);
              }),
              1);
    theApp.uiFolder.clear();
    ASSERT_EQ(CEnglishDialogScope::Messages().size(), 2u);
    EXPECT_EQ(CEnglishDialogScope::Messages()[0], CEnglishDialogScope::Text(12023));
    EXPECT_EQ(CEnglishDialogScope::Messages()[1], "The library was backed up to " + target + ": 3 files, 3 bytes.")
        << "the end says where and how much";
    ASSERT_EQ(upkeep.exports.size(), 1u);
    EXPECT_EQ(upkeep.exports[0], target + " media 1 overwrite 0 thumbnails 1");
    EXPECT_TRUE(PathExists((target + "/file2").c_str()));
}

// The backup's end in words: where, how many files and how much, for each way it can end.
TEST(Backup, ReportSaysWhereAndHowMuch)
{
    const auto text = [](unsigned id) { return "[" + std::to_string(id) + " %s %s %s]"; };
    struct SCase
    {
        int result;
        int files;
        std::uint64_t bytes;
        int staged;
        const char* expected;
    };
    const SCase cases[] = {
        {1, 12, 900, 0, "[11479 /b 12 900 bytes]"},
        {1, 12, 1536, 0, "[11479 /b 12 1.5 KB]"},
        {1, 3, 5u << 20, 0, "[11479 /b 3 5.0 MB]"},
        {1, 3, 5u << 20, 1, "[11480 /b 3 5.0 MB]"},
        {1, 3, 5u << 20, 2, "[18003 /b 3 5.0 MB]"},
        {0, 1, 1, 0, "[11481 /b %s %s]"},
        {-1, 1, 1, 0, "[11482 /b %s %s]"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(BackupReportText(c.result, "/b", c.files, c.bytes, c.staged, text), c.expected);
    }
}

// A backup to the disc is staged in the program's staging folder: what the program staged before
// goes, files the program did not put there stay.
TEST(Backup, ToTheDiscStagesWithoutTouchingOtherFiles)
{
    CShellRun run;
    theApp.uiFolder = TAVELOR_TEST_SKIN;
    CDriveTable drives(true);
    CFakeUpkeep upkeep;
    std::string staging;
    ASSERT_TRUE(GetShellFolder(eShellBurnStaging, staging, true));
    const std::string staged = staging + "/Dravisk/";
    std::ofstream(staging + "/someone-elses.txt") << "keep me";
    fs::create_directories(staging + "/Dravisk/theirs");
    std::ofstream(staging + "/Dravisk/theirs/notes.txt") << "keep me too";

    for (int run = 0; run < 2; ++run) {
        EXPECT_EQ(RunBackup(upkeep, [](CDialog& dialog) {
                      EXPECT_TRUE(dialog.GetDlgItem(2228)->IsWindowEnabled());
                      EXPECT_TRUE(Checked(&dialog, 2228));
                      EXPECT_FALSE(dialog.GetDlgItem(2226)->IsWindowEnabled());
                      Click(&dialog, IDOK);
                  }),
                  1);
        if (run == 0)
            std::ofstream(staging + "/Dravisk-2/file1", std::ios::app) << "changed after staging";
    }
    theApp.uiFolder.clear();
    // The program's own folder name holds someone else's files: the backup goes beside it.
    const std::string ours = staging + "/Dravisk-2/";
    ASSERT_EQ(upkeep.exports.size(), 2u);
    EXPECT_EQ(upkeep.exports[0], ours + " media 1 overwrite 1 thumbnails 1");
    EXPECT_EQ(upkeep.exports[1], upkeep.exports[0]);
    EXPECT_TRUE(PathExists((staging + "/someone-elses.txt").c_str()));
    EXPECT_TRUE(PathExists((staged + "theirs/notes.txt").c_str()));
    std::string content;
    ASSERT_TRUE(ReadWholeFile((ours + "file1").c_str(), content, 100));
    EXPECT_EQ(content, "1") << "the earlier staged file was replaced, not appended to";
}

// The staging record: only what it lists goes, deepest first, and never a path outside the
// staging folder even when the record names one.
TEST(Backup, StagingRecordDeletesOnlyItsOwn)
{
    CShellRun run;
    CDiscStaging staging;
    const std::string root = staging.StagingFolder();
    ASSERT_FALSE(root.empty());
    fs::create_directories(root + "/Dravisk/a/b");
    std::ofstream(root + "/Dravisk/a/b/x") << "x";
    ASSERT_TRUE(staging.RecordStaged(root + "/Dravisk"));
    std::ofstream(root + "/Dravisk/a/foreign") << "f";
    const std::string outside = run.home.Path("outside.txt");
    std::ofstream(outside) << "o";
    std::ofstream(root + ".staged", std::ios::app) << outside << "\n" << root << "/../outside.txt\n";
    EXPECT_TRUE(staging.ClearStagedFiles());
    EXPECT_FALSE(PathExists((root + "/Dravisk/a/b").c_str()));
    EXPECT_TRUE(PathExists((root + "/Dravisk/a/foreign").c_str()));
    EXPECT_TRUE(PathExists(outside.c_str()));
    EXPECT_EQ(CDiscStaging::FindRecorder("drive name:\t\tsr1\tsr0\nCan write CD-R:\t\t0\t1\n"), "/dev/sr0");
    EXPECT_EQ(CDiscStaging::FindRecorder(""), "");
}

// The question of a disc import: seven 4:3 sizes, the stored size chosen and changed at once,
// the label and size only while copies are made; OK stores the choice to make copies.
TEST(OfflineMedia, SizesLabelAndChoice)
{
    CShellRun run;
    run.appOptions->offlineProxySize = 5;
    run.appOptions->copyProxy = 1;
    int width = -1;
    std::string label;
    EXPECT_EQ(RunDriven([&] { return AskOfflineCopies(nullptr, "HOLIDAY", &width, &label); }, [&] {
                  CWnd* focus = CWnd::GetFocus();
                  ASSERT_NE(focus, nullptr);
                  auto* dialog = dynamic_cast<COfflineMediaDlg*>(focus->GetParent());
                  ASSERT_NE(dialog, nullptr);
                  auto* sizes = dynamic_cast<CComboBox*>(dialog->GetDlgItem(2232));
                  ASSERT_NE(sizes, nullptr);
                  ASSERT_EQ(sizes->GetCount(), 7);
                  EXPECT_EQ(sizes->GetCurSel(), 5);
                  EXPECT_EQ(sizes->GetLBText(0), "200 x 150 pixels");
                  EXPECT_EQ(sizes->GetLBText(6), "1280 x 960 pixels");
                  EXPECT_EQ(dialog->GetDlgItemText(2250), "HOLIDAY");
                  Click(dialog, 2252);
                  EXPECT_FALSE(sizes->IsWindowEnabled());
                  EXPECT_FALSE(dialog->GetDlgItem(2250)->IsWindowEnabled());
                  Click(dialog, 2251);
                  EXPECT_TRUE(sizes->IsWindowEnabled());
                  sizes->SetCurSel(1);
                  dialog->SendMessage(WM_COMMAND, MAKEWPARAM(2232, CBN_SELCHANGE), 0);
                  EXPECT_EQ(run.appOptions->offlineProxySize, 1) << "stored at once";
                  Type(dialog, 2250, "SUMMER 2004");
                  Click(dialog, IDOK);
              }),
              1);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(label, "SUMMER 2004");
    EXPECT_EQ(run.appOptions->copyProxy, 1);

    EXPECT_EQ(RunDriven([&] { return AskOfflineCopies(nullptr, "X", &width, &label); }, [] {
                  auto* dialog = dynamic_cast<COfflineMediaDlg*>(CWnd::GetFocus()->GetParent());
                  ASSERT_NE(dialog, nullptr);
                  Click(dialog, 2252);
                  Click(dialog, IDOK);
              }),
              1);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(run.appOptions->copyProxy, 0);
    EXPECT_EQ(RunDriven([&] { return AskOfflineCopies(nullptr, "X", &width, &label); }, [] {
                  Click(CWnd::GetFocus()->GetParent(), IDCANCEL);
              }),
              0);
}

#include "Main/import/folders/MediaDetectManager.h"
#include "Main/shell/app/HTMLViewDlg.h"
#include "Main/shell/welcome/WelcomeSheet.h"
#include "Platform/base/FileSystem.h"
#include "Platform/base/Folders.h"
#include "Platform/base/MessageBoxHook.h"
#include "tests/shell/ShellDialogSupport.h"
#include "tests/support/Command.h"

#include <QCursor>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class CQuietDetectHost : public IDetectSetHost
{
public:
    int RunImportOptions(CWnd*) override
    {
        ++optionRuns;
        if (onOptions)
            onOptions();
        return result;
    }
    std::function<void()> onOptions;
    // How the options sheet ended.
    int result = IDOK;
    std::string FirstMediaFileIn(const std::string&) override { return std::string(); }
    int optionRuns = 0;
};

// A first launch in a private home whose documents folder holds two folders.
class WelcomeFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        documents = run.home.Path("Documents");
        fs::create_directories(documents + "/Holiday");
        fs::create_directories(documents + "/Work");
        fs::create_directories(run.home.Path("config"));
        std::ofstream(run.home.Path("config/user-dirs.dirs")) << "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n";
        theApp.uiFolder = GetProgramFolder() + "/UI0";
    }
    void TearDown() override
    {
        theApp.uiFolder.clear();
        SetMessageBoxHook([](void*, const char*, const char*, UINT) { return IDOK; });
    }

    std::map<std::string, std::string> Config() { return ReadWithConfigParser(detect.ConfigPath()); }

    // The message boxes shown during the run.
    static std::vector<std::string>& Messages()
    {
        static std::vector<std::string> messages;
        return messages;
    }
    static void RecordMessages()
    {
        Messages().clear();
        SetMessageBoxHook([](void*, const char* text, const char*, UINT) {
            Messages().emplace_back(text ? text : "");
            return IDOK;
        });
    }

    // Runs the first launch with `act` driving the wizard.
    int Launch(const std::function<void(CWelcomeSheet&)>& act)
    {
        return RunDriven([&] { return RunFirstLaunch(nullptr, detect, &host, nullptr, nullptr, movie); }, [act] {
            CWelcomeSheet* sheet = nullptr;
            for (CWnd* at = CWnd::GetFocus(); at && !sheet; at = at->GetParent())
                sheet = dynamic_cast<CWelcomeSheet*>(at);
            if (!sheet) {
                ADD_FAILURE() << "no wizard";
                return;
            }
            act(*sheet);
            // A failed step may leave the wizard open: the test must not wait for it.
            if (::testing::Test::HasFailure())
                sheet->EndDialog(-2);
        });
    }

    CShellRun run;
    std::string documents;
    CMediaDetectManager detect;
    CQuietDetectHost host;
    std::unique_ptr<CHTMLViewDlg> movie;
};

bool Enabled(CWnd* sheet, UINT id) { return sheet->GetDlgItem(id) && sheet->GetDlgItem(id)->IsWindowEnabled(); }
bool Shown(CWnd* sheet, UINT id) { return sheet->GetDlgItem(id) && (sheet->GetDlgItem(id)->GetStyle() & WS_VISIBLE); }

} // namespace

// The typical set-up goes straight to the last page and back; Finish applies the options and sets
// up the default folders: the documents folder and every fixed drive imported once, the system's
// folders left out; no message stands in the way of their scan. With the movie cleared the movie
// window is not shown.
TEST_F(WelcomeFixture, TypicalSetUp)
{
    RecordMessages();
    const int result = Launch([&](CWelcomeSheet& sheet) {
        EXPECT_EQ(sheet.GetWindowText(), "Tavelor");
        EXPECT_EQ(sheet.GetActiveIndex(), 0);
        EXPECT_FALSE(Enabled(&sheet, ID_WIZBACK));
        EXPECT_TRUE(Enabled(&sheet, ID_WIZNEXT));
        EXPECT_TRUE(Enabled(&sheet, IDCANCEL));
        EXPECT_TRUE(Checked(sheet.GetPage(0), 1307));
        sheet.PressButton(PSBTN_NEXT);
        EXPECT_EQ(sheet.GetActiveIndex(), 5) << "the typical set-up skips the custom pages";
        EXPECT_TRUE(Shown(&sheet, ID_WIZFINISH));
        EXPECT_FALSE(Shown(&sheet, ID_WIZNEXT));
        EXPECT_FALSE(Enabled(&sheet, IDCANCEL));
        sheet.PressButton(PSBTN_BACK);
        EXPECT_EQ(sheet.GetActiveIndex(), 0);
        EXPECT_TRUE(Enabled(&sheet, IDCANCEL));
        sheet.PressButton(PSBTN_NEXT);
        sheet.WorkingCopy().minWidth = 123;
        Click(sheet.GetPage(5), 1329);
        sheet.PressButton(PSBTN_FINISH);
    });
    EXPECT_EQ(result, static_cast<int>(ID_WIZFINISH));
    EXPECT_EQ(run.options->minWidth, 123) << "Finish applies the working copy";
    EXPECT_TRUE(PathExists(run.options->FilePath().c_str()));
    ASSERT_NE(movie, nullptr) << "the window is kept for later";
    EXPECT_FALSE(movie->IsWindowVisible());

    const auto config = Config();
    ASSERT_FALSE(config.count("!error"));
    std::map<std::string, int> saved;
    const int total = std::atoi(config.at("Main.Total").c_str());
    for (int i = 0; i < total; ++i)
        saved[config.at("Node" + std::to_string(i) + ".Path")] = std::atoi(config.at("Node" + std::to_string(i) + ".Status").c_str());
    // The home has no pictures, videos or music folder; the disks are not imported.
    EXPECT_EQ(saved, (std::map<std::string, int>{{documents, eFolderScanOnce}}));
    EXPECT_EQ(config.at("Main.TreeSelPath"), documents);
    EXPECT_TRUE(Messages().empty());
}

// The custom set-up walks through the watched folders, the file types, the import limits and the
// metadata; a folder set to watched on the folder page is saved with its documents folder marked a
// part node; Back on the last page returns to the metadata page.
TEST_F(WelcomeFixture, CustomSetUp)
{
    run.options->supportAvFileType = 0;
    const int result = Launch([&](CWelcomeSheet& sheet) {
        Click(sheet.GetPage(0), 1308);
        sheet.PressButton(PSBTN_NEXT);
        ASSERT_EQ(sheet.GetActiveIndex(), 1);
        auto* folders = dynamic_cast<CDetectSetDlg*>(sheet.GetPage(1));
        ASSERT_NE(folders, nullptr);
        CDirTreeCtrl* tree = folders->Tree();
        HTREEITEM root = tree->GetRootItem();
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(tree->GetItemPath(root), documents);
        tree->Expand(root, TVE_EXPAND);
        HTREEITEM holiday = tree->GetChildItem(root);
        ASSERT_NE(holiday, nullptr);
        EXPECT_EQ(tree->GetItemPath(holiday), documents + "/Holiday");
        tree->SelectItem(holiday);
        EXPECT_EQ(folders->GetDlgItemText(1305), documents + "/Holiday");
        EXPECT_TRUE(Checked(folders, 1202)) << "nothing is imported yet";
        Click(folders, 1203);
        EXPECT_TRUE(Checked(folders, 1203));
        EXPECT_EQ(tree->GetItemData(holiday), eFolderWatch);
        EXPECT_EQ(tree->GetItemData(root), eFolderPartRemove);
        Click(folders, 1117);
        sheet.PressButton(PSBTN_NEXT);
        ASSERT_EQ(sheet.GetActiveIndex(), 2);
        Click(sheet.GetPage(2), 1265); // AVI
        sheet.PressButton(PSBTN_NEXT);
        EXPECT_EQ(sheet.GetActiveIndex(), 3);
        sheet.PressButton(PSBTN_NEXT);
        EXPECT_EQ(sheet.GetActiveIndex(), 4);
        sheet.PressButton(PSBTN_NEXT);
        EXPECT_EQ(sheet.GetActiveIndex(), 5);
        sheet.PressButton(PSBTN_BACK);
        EXPECT_EQ(sheet.GetActiveIndex(), 4) << "back to the metadata page";
        sheet.PressButton(PSBTN_NEXT);
        Click(sheet.GetPage(5), 1329);
        sheet.PressButton(PSBTN_FINISH);
    });
    EXPECT_EQ(result, static_cast<int>(ID_WIZFINISH));
    EXPECT_EQ(host.optionRuns, 1);
    EXPECT_EQ(run.options->supportAvFileType, 0x02);
    const auto config = Config();
    ASSERT_FALSE(config.count("!error"));
    EXPECT_EQ(config.at("Main.Total"), "2");
    EXPECT_EQ(config.at("Node0.Path"), documents + "/Holiday");
    EXPECT_EQ(config.at("Node0.Status"), "2");
    EXPECT_EQ(config.at("Node1.Path"), documents);
    EXPECT_EQ(config.at("Node1.Status"), "240");
    EXPECT_EQ(config.at("Main.TreeSelPath"), documents + "/Holiday");
    EXPECT_EQ(detect.WatchedPaths(), std::vector<std::string>{documents + "/Holiday"});
}

// The folder page shows the user's folders that exist (pictures, music, documents; a user folder
// not named is home and not shown twice), then home by its whole path, at the top of the tree;
// home lists none of them again. A click on a folder's mark imports an excluded folder once and
// excludes it again; a click on its name changes nothing.
TEST_F(WelcomeFixture, FolderPageShowsTheUsersFoldersAndTakesClicksOnMarks)
{
    fs::create_directories(run.home.Path("Pictures/2023"));
    fs::create_directories(run.home.Path("Music"));
    fs::create_directories(run.home.Path("Other"));
    std::ofstream(run.home.Path("config/user-dirs.dirs"))
        << "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\nXDG_PICTURES_DIR=\"$HOME/Pictures\"\n"
        << "XDG_MUSIC_DIR=\"$HOME/Music\"\nXDG_VIDEOS_DIR=\"$HOME/Films\"\n";
    const std::string home = run.home.Path();
    Launch([&](CWelcomeSheet& sheet) {
        Click(sheet.GetPage(0), 1308);
        sheet.PressButton(PSBTN_NEXT);
        auto* folders = dynamic_cast<CDetectSetDlg*>(sheet.GetPage(1));
        ASSERT_NE(folders, nullptr);
        CDirTreeCtrl* tree = folders->Tree();
        std::vector<std::string> paths, labels;
        for (HTREEITEM root = tree->GetRootItem(); root && paths.size() < 4; root = tree->GetNextSiblingItem(root)) {
            paths.push_back(tree->GetItemPath(root));
            labels.push_back(tree->GetItemText(root));
        }
        EXPECT_EQ(paths, (std::vector<std::string>{run.home.Path("Pictures"), run.home.Path("Music"), documents, home}));
        EXPECT_EQ(labels, (std::vector<std::string>{"Pictures", "Music", "Documents", home}));
        HTREEITEM homeItem = tree->GetRootItem();
        for (int i = 0; i < 3; ++i)
            homeItem = tree->GetNextSiblingItem(homeItem);
        tree->Expand(homeItem, TVE_EXPAND);
        std::vector<std::string> below;
        for (HTREEITEM child = tree->GetChildItem(homeItem); child; child = tree->GetNextSiblingItem(child))
            below.push_back(tree->GetItemText(child));
        for (const char* name : {"Pictures", "Music", "Documents"})
            EXPECT_EQ(std::count(below.begin(), below.end(), name), 0) << name << " is not shown twice";
        EXPECT_EQ(std::count(below.begin(), below.end(), "Other"), 1);

        // Clicks as the pointer makes them, on the mark and on the name of Documents/Holiday.
        HTREEITEM root = tree->GetNextSiblingItem(tree->GetNextSiblingItem(tree->GetRootItem()));
        tree->Expand(root, TVE_EXPAND);
        HTREEITEM holiday = tree->GetChildItem(root);
        ASSERT_EQ(tree->GetItemPath(holiday), documents + "/Holiday");
        auto* widget = tree->Widget()->findChild<QTreeWidget*>();
        ASSERT_NE(widget, nullptr);
        const auto click = [&](int x) {
            RECT row{};
            ASSERT_TRUE(tree->GetItemRect(holiday, &row));
            POINT at{row.left + x, (row.top + row.bottom) / 2};
            tree->ClientToScreen(&at);
            QCursor::setPos(at.x, at.y);
            QTest::mouseClick(widget->viewport(), Qt::LeftButton, {}, widget->viewport()->mapFromGlobal(QPoint(at.x, at.y)));
        };
        ASSERT_EQ(tree->GetItemData(holiday), eFolderRemove);
        click(8);
        EXPECT_EQ(tree->GetItemData(holiday), eFolderScanOnce) << "the mark imports it once";
        EXPECT_TRUE(Checked(folders, 1201));
        click(60);
        EXPECT_EQ(tree->GetItemData(holiday), eFolderScanOnce) << "the name changes nothing";
        click(8);
        EXPECT_EQ(tree->GetItemData(holiday), eFolderRemove) << "the mark excludes it again";
        sheet.EndDialog(IDCANCEL);
    });
}

// The folder page shows the selected folder's path whole while it has at most as many characters as
// its text holds at the page's average letter width (the text 20 pixels wider on the welcome pages,
// without the page's own buttons beside it), and one more character cut to that many and "...";
// letters of two bytes count as one.
TEST_F(WelcomeFixture, ALongPathShowsItsBeginningAndDots)
{
    Launch([&](CWelcomeSheet& sheet) {
        Click(sheet.GetPage(0), 1308);
        sheet.PressButton(PSBTN_NEXT);
        auto* folders = dynamic_cast<CDetectSetDlg*>(sheet.GetPage(1));
        ASSERT_NE(folders, nullptr);
        RECT placed{}, client{}, unit{0, 0, 4, 0};
        ASSERT_TRUE(folders->GetItemRect(1305, &placed));
        folders->GetDlgItem(1305)->GetClientRect(&client);
        EXPECT_EQ(client.right - client.left, placed.right - placed.left + 20);
        folders->MapDialogRect(&unit);
        ASSERT_GT(unit.right, 0);
        const int holds = static_cast<int>(client.right - client.left - 10) / static_cast<int>(unit.right);
        const int letters = holds - static_cast<int>(documents.size()) - 1;
        ASSERT_GT(letters, 1);
        std::string fits;
        for (int i = 0; i < letters; ++i)
            fits += "\xC3\xA9";
        const std::string longer = fits + "\xC3\xA9";
        fs::create_directories(documents + "/" + fits);
        fs::create_directories(documents + "/" + longer);
        CDirTreeCtrl* tree = folders->Tree();
        HTREEITEM root = tree->GetRootItem();
        ASSERT_EQ(tree->GetItemPath(root), documents);
        tree->Expand(root, TVE_EXPAND);
        const std::map<std::string, std::string> shown = {
            {documents + "/" + fits, documents + "/" + fits},
            {documents + "/" + longer, documents + "/" + fits + "..."},
            {documents + "/Holiday", documents + "/Holiday"},
        };
        int seen = 0;
        for (HTREEITEM child = tree->GetChildItem(root); child; child = tree->GetNextSiblingItem(child)) {
            const auto it = shown.find(tree->GetItemPath(child));
            if (it == shown.end())
                continue;
            tree->SelectItem(child);
            EXPECT_EQ(folders->GetDlgItemText(1305), it->second);
            ++seen;
        }
        EXPECT_EQ(seen, 3);
        sheet.EndDialog(IDCANCEL);
    });
}

// Values set through the folder page's Import options... (the options sheet applies them) show on
// the custom pages that follow and are kept by Finish.
TEST_F(WelcomeFixture, ImportOptionsOfTheFolderPageReachTheNextPages)
{
    host.onOptions = [&] { run.options->minWidth = 777; };
    Launch([&](CWelcomeSheet& sheet) {
        Click(sheet.GetPage(0), 1308);
        sheet.PressButton(PSBTN_NEXT);
        Click(sheet.GetPage(1), 1117);
        EXPECT_EQ(sheet.WorkingCopy().minWidth, 777);
        sheet.PressButton(PSBTN_NEXT);
        sheet.PressButton(PSBTN_NEXT);
        ASSERT_EQ(sheet.GetActiveIndex(), 3);
        EXPECT_EQ(sheet.GetPage(3)->GetDlgItemText(1230), "777") << "the limits page shows the value set";
        sheet.PressButton(PSBTN_NEXT);
        sheet.PressButton(PSBTN_NEXT);
        sheet.PressButton(PSBTN_FINISH);
    });
    EXPECT_EQ(run.options->minWidth, 777);
}

// The options sheet opened from the folder page and cancelled changes nothing: the file type ticked
// on the custom page before it stays ticked, in the working copy and in what Finish keeps.
TEST_F(WelcomeFixture, CancelledImportOptionsKeepWhatTheSetUpPagesChose)
{
    run.options->supportAvFileType = 0;
    host.result = IDCANCEL;
    Launch([&](CWelcomeSheet& sheet) {
        Click(sheet.GetPage(0), 1308);
        sheet.PressButton(PSBTN_NEXT);
        sheet.PressButton(PSBTN_NEXT);
        ASSERT_EQ(sheet.GetActiveIndex(), 2);
        Click(sheet.GetPage(2), 1265); // AVI
        ASSERT_EQ(sheet.WorkingCopy().supportAvFileType, 0x02);
        sheet.PressButton(PSBTN_BACK);
        ASSERT_EQ(sheet.GetActiveIndex(), 1);
        Click(sheet.GetPage(1), 1117);
        EXPECT_EQ(host.optionRuns, 1);
        EXPECT_EQ(sheet.WorkingCopy().supportAvFileType, 0x02);
        sheet.PressButton(PSBTN_NEXT);
        EXPECT_TRUE(Checked(sheet.GetPage(2), 1265));
        for (int page = 2; page < 5; ++page)
            sheet.PressButton(PSBTN_NEXT);
        ASSERT_EQ(sheet.GetActiveIndex(), 5);
        sheet.PressButton(PSBTN_FINISH);
    });
    EXPECT_EQ(run.options->supportAvFileType, 0x02);
}

// Cancel on the first page leaves option.cfg and the watched folders as they were and ends the
// movie window; changes on the folder page before a Cancel are taken back too.
TEST_F(WelcomeFixture, CancelChangesNothing)
{
    EXPECT_EQ(Launch([](CWelcomeSheet& sheet) { sheet.PressButton(PSBTN_CANCEL); }), IDCANCEL);
    EXPECT_FALSE(PathExists(run.options->FilePath().c_str()));
    EXPECT_FALSE(PathExists(detect.ConfigPath().c_str()));
    EXPECT_EQ(movie, nullptr);

    EXPECT_EQ(Launch([](CWelcomeSheet& sheet) {
                  Click(sheet.GetPage(0), 1308);
                  sheet.PressButton(PSBTN_NEXT);
                  auto* folders = dynamic_cast<CDetectSetDlg*>(sheet.GetPage(1));
                  ASSERT_NE(folders, nullptr);
                  folders->Tree()->SelectItem(folders->Tree()->GetRootItem());
                  Click(folders, 1201);
                  EXPECT_EQ(folders->Tree()->GetItemData(folders->Tree()->GetRootItem()), eFolderScanOnce);
                  sheet.PressButton(PSBTN_CANCEL);
              }),
              IDCANCEL);
    EXPECT_TRUE(detect.FolderRecords().empty());
    EXPECT_FALSE(PathExists(run.options->FilePath().c_str()));
}

// The folder records in MediaDetect.cfg: saved twice alike, loaded back (a folder that is gone kept,
// offline, so that an unplugged disk loses nothing), statuses that are no status dropped; the
// default set marks the ancestors of a left-out folder part nodes up to its default folder.
TEST(MediaDetect, RecordsAndDefaultSet)
{
    CPrivateHome home;
    CTempFolder tree;
    for (const char* folder : {"docs", "driveA/usr/lib", "driveA/photos", "driveB/opt", "driveB/music"})
        fs::create_directories(tree.Path(folder));
    CMediaDetectManager detect;
    detect.BuildDefaultFolderSet({tree.Path("docs"), tree.Path("driveA"), tree.Path("driveB") + "/"},
                                 {tree.Path("driveA/usr"), tree.Path("driveB/opt"), tree.Path("missing"), tree.Path("docs"),
                                  tree.Path("")});
    const std::vector<std::pair<std::string, int>> expected = {
        {tree.Path("docs"), eFolderScanOnce},       {tree.Path("driveA"), eFolderPartScanOnce},
        {tree.Path("driveB"), eFolderPartScanOnce}, {tree.Path("driveA/usr"), eFolderRemove},
        {tree.Path("driveB/opt"), eFolderRemove},
    };
    ASSERT_EQ(detect.FolderRecords().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(detect.FolderRecords()[i].path, expected[i].first);
        EXPECT_EQ(detect.FolderRecords()[i].status, expected[i].second) << expected[i].first;
    }
    EXPECT_EQ(detect.CountFolders(3), 3);
    EXPECT_EQ(detect.FirstUse(), 1);

    detect.SetFolderStatus(eFolderWatch, tree.Path("driveA/photos"));
    detect.SetFolderStatus(eFolderWatch, tree.Path("gone"));
    detect.SetTreeSelPath(tree.Path("docs"));
    detect.SaveConfig();
    std::string first;
    ASSERT_TRUE(ReadWholeFile(detect.ConfigPath().c_str(), first, 1 << 20));
    detect.RemoveFolderRecord(tree.Path("driveB/opt"));
    detect.SaveConfig();
    const auto shorter = ReadWithConfigParser(detect.ConfigPath());
    EXPECT_EQ(shorter.at("Main.Total"), "6");
    EXPECT_FALSE(shorter.count("Node6.Path")) << "a removed record leaves no section";

    // A hand-edited file: a status that is none and a folder that is gone.
    const std::string file = detect.ConfigPath();
    std::ofstream(file) << first << "[Node7]\nPath=" << tree.Path("docs") << "\nStatus=5\n";
    WritePrivateProfileString("Main", "Total", "8", file.c_str());
    CMediaDetectManager loaded;
    loaded.Initialize(1, 0);
    EXPECT_EQ(loaded.TreeSelPath(), tree.Path("docs"));
    ASSERT_EQ(loaded.FolderRecords().size(), 7u) << "the folder that is gone keeps its record";
    EXPECT_EQ(loaded.FolderRecords()[5].path, tree.Path("driveA/photos"));
    EXPECT_FALSE(loaded.FolderRecords()[5].offline);
    EXPECT_EQ(loaded.FolderRecords()[6].path, tree.Path("gone"));
    EXPECT_TRUE(loaded.FolderRecords()[6].offline);
    EXPECT_EQ(loaded.BuildFolderList(2).size(), 1u) << "an offline folder is neither walked nor watched";
    EXPECT_EQ(loaded.FolderRecords()[0].status, eFolderScanOnce) << "status 5 does not replace the record's";
    EXPECT_EQ(loaded.WatchedPaths(), (std::vector<std::string>{tree.Path("driveA/photos"), tree.Path("gone")}));
    EXPECT_EQ(loaded.IsInWatchedFolder(tree.Path("driveA/photos").c_str()), 1);
    EXPECT_EQ(loaded.IsInWatchedFolder(tree.Path("driveA").c_str()), 0);
    loaded.SaveConfig();
    std::string again;
    ASSERT_TRUE(ReadWholeFile(file.c_str(), again, 1 << 20));
    loaded.SaveConfig();
    std::string twice;
    ASSERT_TRUE(ReadWholeFile(file.c_str(), twice, 1 << 20));
    EXPECT_EQ(again, twice) << "saving twice writes identical files";
}

// The welcome movie plays every frame of the clip, one per tick of its clock, to its end, which is
// black, and its window closes there.
TEST(WelcomeMovie, PlaysToItsEnd)
{
    CShellRun run;
    const std::string path = CHTMLViewDlg::MoviePath();
    ASSERT_TRUE(PathExists(path.c_str())) << path;
    const int frames = std::atoi(RunCommand("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                            "stream=nb_read_frames -of csv=p=0 " + ShellQuote(path)).c_str());
    ASSERT_GT(frames, 100);
    UseManualTimerClock(true);
    {
        CHTMLViewDlg window(nullptr);
        ASSERT_TRUE(window.Create(IDD_WELCOME_MOVIE, nullptr));
        ASSERT_TRUE(window.LoadWelcomeMovie());
        window.ShowWindow(SW_SHOW);
        CWelcomeMovieView* view = window.View();
        EXPECT_EQ(view->Width(), 320);
        EXPECT_EQ(view->Height(), 240);
        EXPECT_EQ(view->FrameInterval(), 40);
        RECT client, own;
        window.GetClientRect(&client);
        view->GetClientRect(&own);
        EXPECT_EQ(own.right, client.right) << "the view fills the window";
        EXPECT_EQ(view->FramesShown(), 1);
        AdvanceTimerClock(static_cast<UINT>(view->FrameInterval() * (frames / 2 - 1)));
        EXPECT_EQ(view->FramesShown(), frames / 2);
        EXPECT_TRUE(view->Playing());
        // Half way the titles are on the screen: the picture is not black.
        int bright = 0;
        for (std::size_t i = 0; i < view->Frame().size(); i += 4)
            bright += view->Frame()[i + 1] > 60;
        EXPECT_GT(bright, 1000);
        AdvanceTimerClock(static_cast<UINT>(view->FrameInterval() * (frames + 10)));
        EXPECT_EQ(view->FramesShown(), frames);
        EXPECT_TRUE(view->Ended());
        EXPECT_FALSE(view->Playing());
        int lit = 0;
        for (std::size_t i = 0; i < view->Frame().size(); i += 4)
            lit += view->Frame()[i + 1] > 40;
        EXPECT_LT(lit, 50) << "the clip ends on black";
        EXPECT_FALSE(window.IsWindowVisible()) << "closed at the end";
    }
    UseManualTimerClock(false);
}

// A home named with a slash at its end ("/home/ann/") is the same folder: after the typical set-up
// the Watched Folders page shows the user's folders it imported as imported, and watching one of
// them keeps the others, as MediaDetect.cfg on disk says.
TEST_F(WelcomeFixture, TypicalSetUpThenWatchingOneOfItsFolders)
{
    fs::create_directories(run.home.Path("Pictures/2023"));
    fs::create_directories(run.home.Path("Music"));
    std::ofstream(run.home.Path("config/user-dirs.dirs"))
        << "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\nXDG_PICTURES_DIR=\"$HOME/Pictures\"\n"
        << "XDG_MUSIC_DIR=\"$HOME/Music\"\n";
    const std::string pictures = run.home.Path("Pictures"), music = run.home.Path("Music");
    const auto saved = [this] {
        const auto config = Config();
        std::map<std::string, int> folders;
        const int total = std::atoi(config.at("Main.Total").c_str());
        for (int i = 0; i < total; ++i)
            folders[config.at("Node" + std::to_string(i) + ".Path")] =
                std::atoi(config.at("Node" + std::to_string(i) + ".Status").c_str());
        return folders;
    };
    for (const char* end : {"", "/"}) {
        SCOPED_TRACE(std::string("HOME=") + run.home.Path() + end);
        CScopedEnv home("HOME", (run.home.Path() + end).c_str());
        detect.ReplaceFolderRecords({});
        fs::remove(detect.ConfigPath());
        Launch([&](CWelcomeSheet& sheet) {
            sheet.PressButton(PSBTN_NEXT);
            sheet.PressButton(PSBTN_FINISH);
        });
        detect.StopScan();
        const std::map<std::string, int> typical = {
            {pictures, eFolderScanOnce}, {music, eFolderScanOnce}, {documents, eFolderScanOnce}};
        ASSERT_EQ(saved(), typical);

        CDetectSetDlg page(&detect, &host);
        page.SetEmbedded(0);
        RunDriven([&] { return page.DoModal(); }, [&] {
            CDirTreeCtrl* tree = page.Tree();
            HTREEITEM item = tree->GetRootItem();
            EXPECT_EQ(tree->GetItemPath(item), pictures);
            tree->SelectItem(item);
            EXPECT_TRUE(Checked(&page, 1201)) << "imported once";
            EXPECT_FALSE(Checked(&page, 1202));
            Click(&page, 1203);
            Click(&page, IDOK);
        });
        detect.StopScan();
        EXPECT_EQ(saved(), (std::map<std::string, int>{{pictures, eFolderWatch}, {music, eFolderScanOnce},
                                                       {documents, eFolderScanOnce}}));
    }
}

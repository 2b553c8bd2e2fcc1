#include "Main/core/io/SettingsDamage.h"
#include "Main/core/util/MyError.h"
#include "Main/library/database/FieldRoles.h"
#include "Main/library/database/PropertyFields.h"
#include "Main/library/tree/MediaFilter.h"
#include "Main/library/database/MediaTable.h"
#include "Main/library/tree/MediaTree.h"
#include "Main/library/database/TagTable.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/import/devices/DeviceManager.h"
#include "Main/import/folders/MediaDetectManager.h"
#include "Main/sequence/storyboard/StoryboardPane.h"
#include "Main/shell/options/AppOptions.h"
#include "Main/shell/frame/FrameSplitters.h"
#include "Main/shell/app/HTMLViewDlg.h"
#include "Main/shell/frame/MarginWnd.h"
#include "Main/shell/options/Options.h"
#include "Main/mediafiles/ShellServices.h"
#include "Main/shell/frame/TopRightBar.h"
#include "Main/browser/panes/LeftPane.h"
#include "Main/browser/panes/RightPane.h"
#include "Main/ui/controls/GraphButton.h"
#include "Platform/base/Folders.h"
#include "Platform/ui/dialogs/Dialog.h"
#include "Platform/ui/controls/Menu.h"
#include "Platform/ui/controls/MenuBar.h"
#include "Platform/ui/windows/Screen.h"
#include "Platform/ui/windows/WndWidget.h"
#include "tests/library/TestPictures.h"
#include "tests/shell/start/StartedProgram.h"
#include "tests/support/PhotoLibraryFolder.h"
#include "tests/support/TestSeed.h"

#include <QApplication>
#include <QTimer>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

using StartUp = CStartedProgram;

bool Enabled(CMainFrame* frame, const char* element)
{
    CLayoutElement* e = frame->Layout().FindElement(element);
    return e && e->enabled;
}

// Writes a seed folder "Config<number>" of the build's program folder for one test.
class CSeedFolder
{
public:
    CSeedFolder(int number, std::initializer_list<std::pair<const char*, const char*>> files)
        : m_path(GetProgramFolder() + "/Config" + std::to_string(number))
    {
        fs::create_directories(m_path);
        for (const auto& [name, content] : files)
            std::ofstream(m_path + "/" + name, std::ios::binary) << content;
    }
    ~CSeedFolder()
    {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }

private:
    std::string m_path;
};

} // namespace

// A first start in an empty home seeds the data folder from the English seed, makes the library's
// folder with the tag-table template, and builds the window: the panes tile the client area below
// the top bar, the top right bar ends at the right edge, the menu bar is on.
TEST_F(StartUp, FirstStartSeedsAndBuildsTheWindow)
{
    ASSERT_TRUE(Start());
    EXPECT_EQ(theApp.exitCode, 0);
    EXPECT_EQ(theApp.dataFolder, m_home.Path("data/Dravisk"));
    ASSERT_NE(theApp.appOptions, nullptr);
    EXPECT_EQ(theApp.appOptions->version, 1500);
    EXPECT_EQ(theApp.appOptions->firstLaunch, 1);
    EXPECT_TRUE(fs::exists(DataPath("Main.cfg")));
    ASSERT_TRUE(IsLibraryOpen());
    EXPECT_EQ(LibraryFolder(), theApp.dataFolder);
    EXPECT_TRUE(Read(DataPath("Tag.tab")) == Read(GetProgramFolder() + "/DefaultTag0.tab"));
    EXPECT_FALSE(Read(DataPath("Tag.tab")).empty());

    // The library of the run: its filters named from the language module (pictures, videos and
    // music by the media-type field), the first current; its built-in fields named too.
    ASSERT_NE(g_mediaLibrary, nullptr);
    EXPECT_EQ(g_mediaLibrary->GetDatabaseFolder(), theApp.dataFolder + "/");
    const CMediaFilterList* filters = g_mediaLibrary->GetFilterList();
    ASSERT_EQ(filters->GetCount(), 4);
    EXPECT_EQ(filters->GetCurrentIndex(), 0);
    const struct
    {
        const char* name;
        int field, tag;
    } expectedFilters[] = {{"All media", -1, -1}, {"Pictures", 0, 0}, {"Videos", 0, 1}, {"Music", 0, 2}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(filters->GetAt(i), nullptr);
        EXPECT_EQ(filters->GetAt(i)->name, expectedFilters[i].name);
        EXPECT_EQ(filters->GetAt(i)->field, expectedFilters[i].field);
        EXPECT_EQ(filters->GetAt(i)->tag, expectedFilters[i].tag);
    }
    const CTagTable* tags = g_mediaLibrary->GetTagTable();
    for (int field = kFirstBuiltInField; field <= kLastBuiltInField; ++field)
        EXPECT_STRNE(tags->GetFieldName(field), "") << "the language module names built-in field " << field;
    EXPECT_STREQ(tags->GetFieldName(kPropertyFileName), "File name");
    EXPECT_STREQ(tags->GetFieldName(kPropertyTaken), "Date taken");

    CMainFrame* frame = GetMainFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(AfxGetMainWnd(), frame);
    EXPECT_TRUE(frame->IsWindowVisible());
    CMenu* menu = GetMenu(frame->GetSafeHwnd());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetMenuItemCount(), 7);
    EXPECT_EQ(menu->GetMenuState(1690, MF_BYCOMMAND), static_cast<UINT>(-1)) << "no web site: no web site item";

    const RECT client = Client(frame);
    const RECT left = Place(frame->LeftPane());
    const RECT bar = Place(frame->MainSplitter());
    const RECT margin = Place(frame->MarginWindow());
    const RECT right = Place(frame->RightPane());
    const RECT top = Place(frame->TopRightBar());
    EXPECT_EQ(left.left, 0);
    EXPECT_EQ(left.top, 44);
    EXPECT_EQ(left.right, 220);
    EXPECT_EQ(left.bottom, client.bottom);
    EXPECT_EQ(bar.left, 220);
    EXPECT_EQ(bar.right, 227);
    EXPECT_EQ(margin.left, 227);
    EXPECT_EQ(margin.right, client.right);
    EXPECT_EQ(margin.top, 44);
    EXPECT_EQ(margin.bottom, client.bottom);
    EXPECT_EQ(right.left, 0);
    EXPECT_EQ(right.right, margin.right - margin.left - frame->MarginWindow()->BorderWidth());
    EXPECT_EQ(frame->MarginWindow()->BorderWidth(), 7);
    EXPECT_EQ(top.right, client.right);
    EXPECT_EQ(top.top, 0);
    EXPECT_EQ(top.bottom, 44);
    EXPECT_GE(top.right - top.left, frame->TopRightBar()->layout.width);
    EXPECT_FALSE(Enabled(frame, "LeftToggle2")) << "the left pane is shown";
    EXPECT_FALSE(Enabled(frame, "TagToggle2")) << "the information panel is shown";
    EXPECT_EQ(frame->LeftPane()->GetInfoPanelState(), 1);

    // The first launch's message shows the welcome pages; their typical set-up sets up the folder
    // watching and shows the welcome movie.
    Witness().welcome = [](CWelcomeSheet& sheet) {
        sheet.PressButton(PSBTN_NEXT);
        sheet.PressButton(PSBTN_FINISH);
    };
    EXPECT_TRUE(PumpMessagesUntil([] { return Witness().welcomePages > 0; }, 5000));
    Pump();
    EXPECT_EQ(Witness().welcomePages, 1);
    ASSERT_NE(theApp.mediaDetectManager, nullptr);
    EXPECT_TRUE(theApp.mediaDetectManager->IsInitialized());
    EXPECT_TRUE(fs::exists(DataPath("MediaDetect.cfg")));
    ASSERT_NE(frame->WelcomeWindow(), nullptr);
    EXPECT_TRUE(frame->WelcomeWindow()->IsWindowVisible());
    EXPECT_NE(theApp.deviceManager, nullptr);
    EXPECT_TRUE(theApp.deviceManager->WiaEventsRegistered());
}

// Closing saves the window's size and the options; a second start reads them and seeds nothing:
// a user's own key in the versioned Main.cfg stays.
TEST_F(StartUp, SecondStartKeepsWhatTheFirstSaved)
{
    ASSERT_TRUE(Start());
    CMainFrame* frame = GetMainFrame();
    ASSERT_NE(frame, nullptr);
    frame->TopRightBar()->OnToggleMenuBar();
    EXPECT_EQ(GetMenu(frame->GetSafeHwnd()), nullptr);
    const RECT client = Client(frame);
    Close();
    EXPECT_EQ(GetMainFrame(), nullptr);
    // The stored size: the window's, or the screen's for a maximized window; never below the smallest.
    EXPECT_GE(theApp.appOptions->mainWndWidth, std::max<int>(client.right, 792));
    EXPECT_LE(theApp.appOptions->mainWndWidth, std::max<int>(GetSystemMetrics(SM_CXSCREEN), client.right));
    theApp.ExitInstance();
    const std::string saved = Read(DataPath("Main.cfg"));
    EXPECT_NE(saved.find("FirstLaunch=0"), std::string::npos) << saved;
    EXPECT_NE(saved.find("MenuOn=0"), std::string::npos) << saved;
    EXPECT_NE(saved.find("Version=1500"), std::string::npos) << saved;
    std::ofstream(DataPath("Main.cfg"), std::ios::app) << "[Mine]\nKept=1\n";

    ASSERT_TRUE(Start());
    EXPECT_EQ(theApp.appOptions->firstLaunch, 0);
    EXPECT_EQ(theApp.appOptions->menuOn, 0);
    ASSERT_NE(GetMainFrame(), nullptr);
    EXPECT_EQ(GetMenu(GetMainFrame()->GetSafeHwnd()), nullptr) << "the menu bar stays off";
    EXPECT_NE(Read(DataPath("Main.cfg")).find("Kept=1"), std::string::npos);
    EXPECT_TRUE(IsLibraryOpen());
}

// The library's own changes outlive the run: a field and a media added during one start are
// loaded by the next, and the tag table they were saved in is never replaced by the template.
TEST_F(StartUp, LibraryChangesReachTheNextStart)
{
    ASSERT_TRUE(Start());
    ASSERT_NE(g_mediaLibrary, nullptr);
    const int field = g_mediaLibrary->GetTagTable()->AddField("Trips", CTagTable::kDefaultFlag, -1);
    ASSERT_GE(field, 0);
    CMediaFileInfo info("/home/ann/Pictures/2023-05-01 Coast/IMG_0001.JPG");
    ASSERT_EQ(g_mediaLibrary->GetMediaTable()->AddRecord(nullptr, 0, info), 0);
    g_mediaLibrary->MarkDirty();
    ASSERT_TRUE(Restart());
    ASSERT_NE(g_mediaLibrary, nullptr);
    EXPECT_STREQ(g_mediaLibrary->GetTagTable()->GetFieldName(field), "Trips");
    EXPECT_EQ(g_mediaLibrary->GetMediaTable()->GetRecordCount(), 1);
    EXPECT_STREQ(g_mediaLibrary->GetMediaTable()->GetPath(0), "/home/ann/Pictures/2023-05-01 Coast/IMG_0001.JPG");
    EXPECT_TRUE(Witness().messages.empty());
}

// An import batch still open when the program ends places its media in the tree before the save.
TEST_F(StartUp, ExitClosesAnOpenImportBatch)
{
    ASSERT_TRUE(Start());
    ASSERT_NE(g_mediaLibrary, nullptr);
    const std::string folder = m_home.Path("Pictures");
    fs::create_directories(folder);
    const std::string path = folder + "/a.jpg";
    auto picture = MakeGradient(320, 240);
    ASSERT_TRUE(WriteJpegFile(path, picture.get()));
    g_mediaLibrary->BeginImportSession(nullptr, nullptr, nullptr, 0);
    const MediaId id = g_mediaLibrary->AddMedia(path.c_str(), nullptr, 0, 0, 0, 0, 0, nullptr);
    ASSERT_GE(id, 0);
    ASSERT_EQ(g_mediaLibrary->GetMediaTree()->GetNodeOfMedia(id), -1) << "placed only when the batch closes";
    Close();
    ASSERT_NE(g_mediaLibrary, nullptr);
    EXPECT_EQ(g_mediaLibrary->IsImportSessionOpen(), 0);
    EXPECT_GE(g_mediaLibrary->GetMediaTree()->GetNodeOfMedia(id), 0);
    EXPECT_EQ(g_mediaLibrary->IsDirty(), 0) << "saved after the batch closed";
}

// Seeding copies the language's Main.cfg when the data folder's is missing or unversioned, and
// every other seed file only where the user has none; a versioned Main.cfg stops it. An
// unversioned Main.cfg that holds settings is kept aside and named for what it is. The note waits
// for the next start's window: the fixture takes it, or the next test that starts the program in
// this process shows it beside its own message (StartUp.DamagedDatabaseMessages after this test).
TEST_F(StartUp, SeedingNeverReplacesTheUsersOtherSettings)
{
    CSeedFolder seed(9, {{"Main.cfg", "[UIConfig]\nVersion=1500\nTagEditH=99\n"},
                         {"layout.cfg", "[seed]\nlayout=1\n"},
                         {"Collection.cfg", "[seed]\ncollection=1\n"}});
    struct SCase
    {
        const char* name;
        const char* mainCfg; // null: missing
        bool seeded;
        bool keptAside;
    };
    const SCase cases[] = {
        {"missing Main.cfg", nullptr, true, false},
        {"unversioned Main.cfg", "[UIConfig]\nVersion=0\nTagEditH=50\n", true, true},
        {"versioned Main.cfg", "[UIConfig]\nVersion=1500\nTagEditH=50\n", false, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        theApp.dataFolder = m_home.Path("data/Dravisk");
        fs::remove_all(theApp.dataFolder);
        fs::create_directories(theApp.dataFolder);
        std::ofstream(DataPath("layout.cfg"), std::ios::binary) << "[mine]\nlayout=7\n";
        if (c.mainCfg)
            std::ofstream(DataPath("Main.cfg"), std::ios::binary) << c.mainCfg;
        theApp.languageNumber = 9;
        theApp.appOptions = new CAppOptions;
        theApp.SeedConfigFiles();
        EXPECT_EQ(theApp.appOptions->tagEditHeight, c.seeded ? 99 : 50);
        EXPECT_EQ(Read(DataPath("layout.cfg")), "[mine]\nlayout=7\n") << "the user's own file stays";
        EXPECT_EQ(fs::exists(DataPath("Collection.cfg")), c.seeded) << "a missing seed file is copied";
        // Seeding again with the versioned Main.cfg it left changes nothing.
        std::ofstream(DataPath("Collection.cfg"), std::ios::binary | std::ios::trunc) << "changed";
        theApp.SeedConfigFiles();
        EXPECT_EQ(Read(DataPath("Collection.cfg")), "changed");
        const std::vector<std::string> notes = TakeDamagedSettings();
        ASSERT_EQ(notes.size(), c.keptAside ? 1u : 0u);
        if (c.keptAside) {
            EXPECT_NE(notes[0].find("carries no version"), std::string::npos) << notes[0];
            EXPECT_EQ(Read(DataPath("Main.cfg.damaged")), c.mainCfg) << "the user's file is kept whole";
        } else {
            EXPECT_FALSE(fs::exists(DataPath("Main.cfg.damaged")));
        }
        delete theApp.appOptions;
        theApp.appOptions = nullptr;
    }
    theApp.languageNumber = 0;
}

// A damaged database shows the roll-back or reset text and the program starts all the same; a
// database that cannot be repaired ends the start after its message, and a load that fails ends
// it silently.
TEST_F(StartUp, DamagedDatabaseMessages)
{
    struct SCase
    {
        const char* name;
        int code; // -1: the load answers 0 without raising
        const char* message;
        bool starts;
    };
    const SCase cases[] = {
        {"rolled back", 1, "Current database file is wrong, \nTavelor will rollback to last correct file.", true},
        {"reset", 2, "Current database file is wrong, \nTavelor will reset the file.", true},
        {"beyond repair", 0, "Fatal error occurs, please reinstall.", false},
        {"load failed", -1, nullptr, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        Witness().messages.clear();
        SetLibraryLoadHook([code = c.code]() -> int {
            if (code < 0)
                return 0;
            EMyUserDataError error;
            error.code = code;
            throw error;
        });
        ASSERT_TRUE(Start()) << "the program ends in its message loop";
        if (c.message) {
            ASSERT_EQ(Witness().messages.size(), 1u);
            EXPECT_EQ(Witness().messages[0].text, c.message);
        } else {
            EXPECT_TRUE(Witness().messages.empty());
        }
        EXPECT_EQ(GetMainFrame() != nullptr, c.starts);
        EXPECT_EQ(IsLibraryOpen() != 0, c.starts);
        EXPECT_EQ(theApp.exitCode, c.starts ? 0 : 1);
        Close();
        theApp.ExitInstance();
    }
}

// A damaged Media.hmd in a real library: with the backup of the last good load the start shows the
// roll-back text and goes on with the backup's media; without a backup it shows the reset text and
// goes on with an empty library. A damaged thumbnail page is named and costs no media. Either way
// the damaged file is moved aside, never deleted.
TEST_F(StartUp, DamagedDatabaseRollsBackOrResets)
{
    const std::uint32_t seed = TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::string folder = m_home.Path("data/Dravisk");
    const std::string templatePath = GetProgramFolder() + "/DefaultTag0.tab";
    const std::string damaged = "Avren 1.1 media tag file, but cut short";
    struct SCase
    {
        const char* name;
        bool backup;
        const char* message;
        int media;
        std::string file = "Media.hmd";
    };
    const SCase cases[] = {
        {"with a backup", true, "Current database file is wrong, \nTavelor will rollback to last correct file.", 12},
        {"without a backup", false, "Current database file is wrong, \nTavelor will reset the file.", 0},
        {"a thumbnail page", false,
         "Some thumbnails of the library were damaged.\nTavelor makes them again from the media files.", 12,
         "Thumbnail/thumb00000.tlb"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& entry : fs::directory_iterator(folder))
            fs::remove_all(entry.path());
        ASSERT_EQ(AddPhotosToLibrary(folder, templatePath, 12, seed), 12);
        // A good start loads the library and backs it up.
        ASSERT_TRUE(Start());
        ASSERT_NE(g_mediaLibrary, nullptr);
        EXPECT_EQ(g_mediaLibrary->GetMediaTable()->GetRecordCount(), 12);
        Close();
        theApp.ExitInstance();
        ASSERT_TRUE(fs::exists(DataPath("Backup/Media.hmd")));
        if (!c.backup)
            fs::remove_all(DataPath("Backup"));
        std::ofstream(DataPath(c.file.c_str()), std::ios::binary | std::ios::trunc) << damaged;
        Witness().messages.clear();

        ASSERT_TRUE(Start());
        ASSERT_EQ(Witness().messages.size(), 1u);
        // The message names the damaged file and where it was kept.
        const std::string& text = Witness().messages[0].text;
        EXPECT_EQ(text.rfind(c.message, 0), 0u) << text;
        EXPECT_NE(text.find("Damaged file: " + c.file + " in " + folder), std::string::npos) << text;
        EXPECT_NE(text.find("It was kept in " + folder + "/Damaged-"), std::string::npos) << text;
        EXPECT_EQ(text.find("The library is now empty.") != std::string::npos, c.media == 0) << text;
        ASSERT_NE(GetMainFrame(), nullptr) << "the program starts all the same";
        ASSERT_TRUE(IsLibraryOpen());
        EXPECT_EQ(g_mediaLibrary->GetMediaTable()->GetRecordCount(), c.media);
        std::vector<std::string> aside;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().rfind("Damaged-", 0) == 0)
                aside.push_back(entry.path().string());
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(Read(aside[0] + "/" + c.file), damaged);
        Close();
        theApp.ExitInstance();
        EXPECT_NE(Read(DataPath(c.file.c_str())), damaged);
    }
}

// A save that fails at exit is told to the user; the files already on the disk stay whole, and the
// next start loads them.
TEST_F(StartUp, FailedSaveAtExitIsReported)
{
    ASSERT_TRUE(Start());
    Close();
    theApp.ExitInstance();
    const std::string media = Read(DataPath("Media.hmd"));
    ASSERT_FALSE(media.empty());

    ASSERT_TRUE(Start());
    ASSERT_NE(g_mediaLibrary, nullptr);
    CMediaFileInfo info("/home/ann/Pictures/IMG_0002.JPG");
    ASSERT_GE(g_mediaLibrary->GetMediaTable()->AddRecord(nullptr, 0, info), 0);
    g_mediaLibrary->MarkDirty();
    // A folder where the tree file should go: its new file cannot take that name.
    fs::remove(DataPath("Mediatree.tre"));
    fs::create_directories(DataPath("Mediatree.tre/in the way"));
    Witness().messages.clear();
    Close();
    ASSERT_EQ(Witness().messages.size(), 1u);
    // The message says which file failed and the system's reason.
    EXPECT_EQ(Witness().messages[0].text,
              "The media library could not be saved.\nIts files keep the changes of the last successful save."
              "\n\nMediatree.tre: Is a directory");
    EXPECT_NE(Witness().messages[0].type & MB_ICONWARNING, 0u);
    theApp.ExitInstance();
    EXPECT_TRUE(fs::is_directory(DataPath("Mediatree.tre/in the way")));
    for (const char* name : {"Tag.tab", "Media.hmd", "Active.abm"})
        EXPECT_TRUE(fs::is_regular_file(DataPath(name))) << name;

    fs::remove_all(DataPath("Mediatree.tre"));
    Witness().messages.clear();
    ASSERT_TRUE(Start());
    EXPECT_TRUE(Witness().messages.empty());
    ASSERT_TRUE(IsLibraryOpen());
    EXPECT_EQ(g_mediaLibrary->GetMediaTable()->GetRecordCount(), 1) << "the media written before the failure";
}

// The shell's helpers and the options reach the open library through its adapters: the options
// of option.cfg are handed to it at start, and a file status set through the helpers' interface is
// stored as the tag the tag table names for it.
TEST_F(StartUp, AdaptersReachTheOpenLibrary)
{
    fs::create_directories(m_home.Path("config/Dravisk"));
    std::ofstream(m_home.Path("config/Dravisk/option.cfg"))
        << "[FileType]\nMinWidth=640\nMinHeight=480\nMinAudioDuration=5\n[MetaData]\nMetaData=3\n";
    ASSERT_TRUE(Start());
    ASSERT_NE(g_mediaLibrary, nullptr);
    EXPECT_EQ(OptionsLibrary() != nullptr, true);
    EXPECT_EQ(theApp.options->minWidth, 640);
    int width = 0, height = 0, seconds = 0, videoWidth = 0, videoHeight = 0;
    g_mediaLibrary->GetImportLimits(&width, &height, &seconds, &videoWidth, &videoHeight);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_EQ(seconds, 5);
    EXPECT_EQ(videoWidth, 160);
    EXPECT_EQ(videoHeight, 120);
    EXPECT_EQ(g_mediaLibrary->GetMetaDataOptions(), 3u);

    IShellLibrary* library = ShellLibrary();
    ASSERT_NE(library, nullptr);
    CMediaFileInfo info("/home/ann/Pictures/IMG_0003.JPG");
    const MediaId id = g_mediaLibrary->GetMediaTable()->AddRecord(nullptr, 0, info);
    ASSERT_GE(id, 0);
    EXPECT_EQ(library->GetMediaKind(id), eMediaPicture);
    EXPECT_EQ(library->GetMediaKind(id + 1), eMediaUnknown);
    ASSERT_NE(library->GetFileInfo(id), nullptr);
    EXPECT_EQ(library->GetFileInfo(id)->path, "/home/ann/Pictures/IMG_0003.JPG");
    EXPECT_EQ(library->GetFileStatus(id + 1), -1);
    const CTagTable* tags = g_mediaLibrary->GetTagTable();
    const int statusField = g_fieldRoles[kRoleFileStatus];
    const struct
    {
        int status;
        const char* tagName; // null: no tag
    } statuses[] = {{1, "Missing"}, {2, "On a Disc"}, {0, nullptr}, {7, nullptr}};
    for (const auto& c : statuses) {
        SCOPED_TRACE(c.status);
        library->SetFileStatus(id, c.status);
        const int tag = g_mediaLibrary->GetMediaTable()->GetValue(id, statusField);
        if (c.tagName) {
            EXPECT_EQ(library->GetFileStatus(id), c.status);
            EXPECT_STREQ(tags->GetTagName(statusField, tag), c.tagName);
        } else {
            EXPECT_EQ(library->GetFileStatus(id), 0) << "a present file, or a status that is not stored";
            EXPECT_EQ(tag, CMediaTable::kNoValue);
        }
    }
    Close();
    theApp.ExitInstance();
    EXPECT_EQ(ShellLibrary(), nullptr) << "the adapters go with the library";
    EXPECT_EQ(OptionsLibrary(), nullptr);
}

// The first size of the window: the stored one within the smallest window and the screen, whatever
// numbers a damaged Main.cfg holds.
TEST(FramePlacement, StoredSizeIsClampedToTheScreen)
{
    const struct
    {
        int screenWidth, screenHeight, width, height;
        long cx, cy;
    } cases[] = {
        {1920, 1080, 1000, 700, 1000, 700},
        {1920, 1080, 2147483647, 2147483647, 1920, 1080},
        {1920, 1080, -2147483647 - 1, 0, 792, 530},
        {1024, 768, 100, 5000, 792, 768},
        {0, 0, 2147483647, 600, 792, 530}, // no screen known: the smallest window
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const SIZE size = InitialFrameSize(c.screenWidth, c.screenHeight, c.width, c.height);
        EXPECT_EQ(size.cx, c.cx);
        EXPECT_EQ(size.cy, c.cy);
    }
}

// The first place of the window: centred, at the screen's edge when it (nearly) fills the screen
// or comes within 40 pixels of the top or left edge.
TEST(FramePlacement, CentredUnlessCloseToTheEdges)
{
    struct SCase
    {
        int screenWidth, screenHeight, width, height, x, y;
    };
    const SCase cases[] = {
        {1024, 768, 1024, 768, 0, 0},   {1024, 768, 900, 700, 62, 0},  {1280, 1024, 800, 600, 240, 212},
        {1024, 768, 1030, 780, 0, 0},   {1024, 768, 945, 600, 0, 84},  {1024, 768, 943, 687, 40, 40},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const POINT at = InitialFramePosition(c.screenWidth, c.screenHeight, c.width, c.height);
        EXPECT_EQ(at.x, c.x);
        EXPECT_EQ(at.y, c.y);
    }
}

// The window never gets smaller than the skin's client area with the menu bar.
TEST_F(StartUp, SmallestWindowSize)
{
    ASSERT_TRUE(Start());
    CMainFrame* frame = GetMainFrame();
    ASSERT_NE(frame, nullptr);
    MINMAXINFO info{};
    frame->SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, 792);
    EXPECT_EQ(info.ptMinTrackSize.y, 530 + GetSystemMetrics(SM_CYMENU));
    EXPECT_EQ(frame->Widget()->minimumWidth(), 792);
    EXPECT_EQ(frame->Widget()->minimumHeight(), 530 + GetSystemMetrics(SM_CYMENU));
}

// "-Language" picks the module by number; one that cannot be loaded falls back to language 0.
TEST_F(StartUp, LanguageModuleByNumber)
{
    for (const char* line : {"", "-Language 7", "-Language7 \"/a.jpg\"", "-Language 0"}) {
        SCOPED_TRACE(line);
        theApp.commandLine = line;
        ASSERT_TRUE(theApp.LoadLanguageModule());
        EXPECT_EQ(theApp.languageNumber, 0);
        EXPECT_EQ(theApp.uiFolder, GetProgramFolder() + "/UI0");
        EXPECT_TRUE(std::filesystem::is_regular_file(theApp.uiFolder + "/musicThumbnail.jp")) << "music items' picture";
        char text[260];
        EXPECT_STREQ(theApp.LoadUIString(12033, text), "All media");
        FreeLanguageModule(theApp.languageModule);
        theApp.languageModule = nullptr;
    }
}

// "Uninstall" never starts the program; only the question's Remove button empties the data folder,
// closing the question keeps every file.
TEST_F(StartUp, UninstallAsksAndOnlyRemoveDeletes)
{
    theApp.dataFolder = m_home.Path("data/Dravisk");
    theApp.commandLine = "Uninstall";
    ASSERT_TRUE(theApp.LoadLanguageModule());
    AfxSetResourceHandle(theApp.languageModule);
    for (int answer : {IDCANCEL, IDNO, IDYES}) {
        SCOPED_TRACE(answer);
        fs::create_directories(theApp.dataFolder + "/Thumbnail");
        std::ofstream(DataPath("Main.cfg")) << "[UIConfig]\n";
        QTimer::singleShot(0, [answer] {
            CDialog* dialog = nullptr;
            for (QWidget* window : QApplication::topLevelWidgets())
                if (auto* d = dynamic_cast<CDialog*>(WindowOfWidget(window)); d && d->TemplateId() == 1106)
                    dialog = d;
            ASSERT_NE(dialog, nullptr);
            if (answer == IDCANCEL)
                dialog->SendMessage(WM_CLOSE);
            else
                dialog->SendMessage(WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED));
        });
        EXPECT_EQ(theApp.HandleUninstall(), 1);
        EXPECT_EQ(fs::exists(DataPath("Main.cfg")), answer != IDYES);
        EXPECT_EQ(fs::exists(DataPath("Thumbnail")), answer != IDYES);
        EXPECT_TRUE(fs::is_directory(theApp.dataFolder)) << "the folder itself stays";
    }
    theApp.commandLine = "";
    EXPECT_EQ(theApp.HandleUninstall(), 0);
}

// Help opens the program's HTML pages through the desktop.
TEST_F(StartUp, HelpOpensTheHtmlPages)
{
    ASSERT_TRUE(Start());
    ASSERT_NE(GetMainFrame(), nullptr);
    GetMainFrame()->SendMessage(WM_COMMAND, 1687);
    ASSERT_EQ(Witness().opened.size(), 1u);
    EXPECT_EQ(Witness().opened[0], GetProgramFolder() + "/HTML/Index.html");
    EXPECT_TRUE(fs::exists(Witness().opened[0]));
    GetMainFrame()->SendMessage(WM_COMMAND, ID_HELP);
    ASSERT_EQ(Witness().opened.size(), 2u);
    EXPECT_EQ(Witness().opened[1], Witness().opened[0]);
}

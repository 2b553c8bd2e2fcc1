// The upkeep dialogs over the real library manager, opened as the program opens it, through the
// adapters the frame gives them.

#include "Main/library/database/MediaRecord.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/library/tree/MediaTree.h"
#include "Main/shell/upkeep/DatabaseOptionPage.h"
#include "Main/shell/upkeep/FindMissingFilesDlg.h"
#include "Main/shell/upkeep/LibraryBackup.h"
#include "Main/shell/upkeep/LibraryStartup.h"
#include "Main/shell/upkeep/LibraryUpkeep.h"
#include "Platform/base/FileLock.h"
#include "Platform/base/MessageBoxHook.h"
#include "Platform/ui/dialogs/FolderChooser.h"
#include "tests/library/LibraryFixture.h"
#include "tests/library/TestPictures.h"
#include "tests/shell/ShellDialogSupport.h"
#include "tests/support/Command.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace library_fixture;

namespace {

std::string& Answer()
{
    static std::string answer;
    return answer;
}

// The program's library (g_mediaLibrary) made and loaded by the start-up on the folders, freed at
// the end.
class CStartedLibrary
{
public:
    explicit CStartedLibrary(const CLibraryFolders& folders, const std::string& database = "")
    {
        SLibraryStartup settings;
        settings.databaseFolder = database.empty() ? folders.Database() : database;
        settings.dataFolder = folders.Config();
        if (!CreateLibrary(settings))
            return;
        CopyFileIfMissing(g_mediaLibrary->GetTagTable(), folders.TemplatePath().c_str());
        loaded = LoadLibrary();
    }
    ~CStartedLibrary() { CloseLibrary(); }
    CStartedLibrary(const CStartedLibrary&) = delete;
    CStartedLibrary& operator=(const CStartedLibrary&) = delete;

    int loaded = 0;
};

// A file of the user's that no other account may read.
std::string MakePrivateFile(const std::string& path)
{
    std::ofstream(path) << "the user's notes\n";
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
    return path;
}

} // namespace

// The database moved to another folder (a copy of it the user put there) is the one the program
// switches to and the one the next start opens, with its media.
TEST(UpkeepWithManager, MoveThenStartFromIt)
{
    CShellRun run;
    CLibraryFolders folders;
    {
        CStartedLibrary started(folders);
        ASSERT_EQ(started.loaded, 1);
        AddRecord(*g_mediaLibrary, "/photos/a.jpg");
        AddRecord(*g_mediaLibrary, "/photos/b.jpg");
        ASSERT_EQ(SaveLibrary(), 1);
        const std::string moved = folders.root.Path("moved");
        fs::create_directories(moved);
        for (const char* name : {"Tag.tab", "Media.hmd", "Mediatree.tre", "Active.abm"})
            fs::copy_file(folders.File(name), moved + "/" + name);
        run.options->defaultPath = folders.Database() + "/";

        CUpkeepLibraryAdapter upkeep(nullptr);
        Answer() = moved;
        const BrowseFolderHook before = SetBrowseFolderHook([](const BrowseFolderRequest&, std::string& folder) {
            folder = Answer();
            return true;
        });
        RunDriven([&] { return RunDatabaseDialog(nullptr, upkeep); }, [] {
            auto* page = dynamic_cast<CDatabaseOptionPage*>(CWnd::GetFocus()->GetParent());
            ASSERT_NE(page, nullptr);
            Click(page, 2206);
            Click(page, 2123);
        });
        SetBrowseFolderHook(before);
        ASSERT_NE(g_mediaLibrary, nullptr);
        EXPECT_EQ(g_mediaLibrary->GetDatabaseFolder(), moved + "/");
        EXPECT_EQ(LibraryFolder(), moved);
        EXPECT_GE(g_mediaLibrary->GetMediaTable()->FindPath("/photos/a.jpg"), 0);
    }

    COptions nextStart;
    nextStart.ReadDatabaseSection();
    ASSERT_EQ(nextStart.defaultPath, folders.root.Path("moved") + "/");
    CStartedLibrary again(folders, nextStart.defaultPath);
    ASSERT_EQ(again.loaded, 1);
    EXPECT_GE(g_mediaLibrary->GetMediaTable()->FindPath("/photos/b.jpg"), 0);
}

// A backup to a folder holds every media file as it is on the disk (diff -r finds no difference)
// and the database files the next start can open.
TEST(UpkeepWithManager, BackupToAFolderMatchesItsMedia)
{
    CShellRun run;
    theApp.uiFolder = TAVELOR_TEST_SKIN;
    CLibraryFolders folders;
    const std::string photos = folders.root.Path("Pictures/2004");
    fs::create_directories(photos);
    CStartedLibrary started(folders);
    ASSERT_EQ(started.loaded, 1);
    for (const char* name : {"harbour.jpg", "beach.jpg", "garden.jpg"}) {
        std::ofstream(photos + "/" + name) << "bytes of " << name;
        AddRecord(*g_mediaLibrary, photos + "/" + name);
    }
    ASSERT_EQ(SaveLibrary(), 1);
    CUpkeepLibraryAdapter upkeep(nullptr);
    const std::string target = folders.root.Path("backup");
    fs::create_directories(target);
    const int result = RunDriven([&] { return BackupLibrary(nullptr, upkeep); }, [&] {
        auto* dialog = dynamic_cast<CDialog*>(CWnd::GetFocus()->GetParent());
        ASSERT_NE(dialog, nullptr);
        Click(dialog, 2229);
        Type(dialog, 2226, target.c_str());
        Click(dialog, IDOK);
    });
    theApp.uiFolder.clear();
    EXPECT_EQ(result, 1);
    int code = -1;
    const std::string differences =
        RunCommand("diff -r " + ShellQuote(photos) + " " + ShellQuote(target + "/Medias/2004") + " 2>&1", &code);
    EXPECT_EQ(code, 0) << differences;
    auto restored = folders.Make(target);
    EXPECT_EQ(restored->Load(), 1);
    EXPECT_EQ(restored->GetMediaTable()->GetRecordCount(), 3);
}

// Media whose files moved to another disk: the drive search finds one, its folder mapping the
// other, and "Remove missing media" keeps both relocations (new paths, refreshed thumbnails) and
// takes the media that is nowhere out of the library, its tree and the saved database.
TEST(UpkeepWithManager, MissingFilesRelocatedAndRemoved)
{
    CShellRun run;
    theApp.uiFolder = TAVELOR_TEST_SKIN;
    CLibraryFolders folders;
    CStartedLibrary started(folders);
    ASSERT_EQ(started.loaded, 1);
    const std::string old = folders.root.Path("old/Photos/2004");
    const std::string moved = folders.root.Path("disk2/Photos/2004");
    fs::create_directories(moved);
    auto picture = MakeGradient(64, 48);
    for (const char* name : {"harbour.jpg", "beach.jpg"})
        ASSERT_TRUE(WriteJpegFile(moved + "/" + name, picture.get()));
    const MediaId harbour = AddRecord(*g_mediaLibrary, old + "/harbour.jpg");
    const MediaId garden = AddRecord(*g_mediaLibrary, old + "/garden.jpg");
    const MediaId beach = AddRecord(*g_mediaLibrary, old + "/beach.jpg");
    RebuildTreeFlat(*g_mediaLibrary);
    ASSERT_EQ(SaveLibrary(), 1);

    CMissingFilesLibraryAdapter host(nullptr);
    CResourceHandleScope scope(theApp.languageModule);
    CFindMissingFilesDlg dialog(nullptr, &host);
    ASSERT_EQ(dialog.Search().CollectMissing(host, [](int, int) { return 1; }), 0);
    ASSERT_EQ(dialog.Search().entries.size(), 3u);
    dialog.SetSearchRoots({folders.root.Path("disk2")});
    const int result = RunDriven([&] { return dialog.DoModal(); }, [&] {
        Click(&dialog, 1324);
        EXPECT_EQ(dialog.GetDlgItemText(1325), "2 files found");
        Click(&dialog, 1340);
    });
    EXPECT_EQ(result, IDCANCEL);
    theApp.uiFolder.clear();

    ASSERT_NE(g_mediaLibrary, nullptr);
    CMediaTable* table = g_mediaLibrary->GetMediaTable();
    EXPECT_EQ(table->GetRecordCount(), 2);
    EXPECT_EQ(table->FindPath((moved + "/harbour.jpg").c_str()), harbour);
    EXPECT_EQ(table->FindPath((moved + "/beach.jpg").c_str()), beach);
    EXPECT_EQ(table->GetRecord(garden), nullptr);
    EXPECT_GE(table->GetRecord(harbour)->thumbnailIndex, 0) << "the thumbnail of the relocated file";
    EXPECT_EQ(table->GetFileInfo(beach)->size, static_cast<std::int64_t>(fs::file_size(moved + "/beach.jpg")));
    CMediaTree* tree = g_mediaLibrary->GetMediaTree();
    EXPECT_EQ(tree->FindCell(garden, nullptr), nullptr);
    EXPECT_NE(tree->FindCell(harbour, nullptr), nullptr);
    EXPECT_NE(tree->FindCell(beach, nullptr), nullptr);

    auto reopened = folders.Make();
    ASSERT_EQ(reopened->Load(), 1);
    EXPECT_EQ(reopened->GetMediaTable()->GetRecordCount(), 2);
    EXPECT_EQ(reopened->GetMediaTable()->FindPath((moved + "/beach.jpg").c_str()), beach);
}

// The watched-folder page's preview: the first picture by name directly in the folder.
TEST(UpkeepWithManager, FirstPictureOfAFolder)
{
    CTempFolder root;
    EXPECT_EQ(FirstPictureFileIn(root.Path("")), "");
    fs::create_directories(root.Path("a.jpg.d"));
    for (const char* name : {"notes.txt", "zebra.JPG", "clip.mpg", "boat.png"})
        std::ofstream(root.Path(name)) << name;
    EXPECT_EQ(FirstPictureFileIn(root.Path("")), root.Path("boat.png"));
    EXPECT_EQ(FirstPictureFileIn(root.Path("absent")), "");
}

// One program writes a library at a time: a start on a library another program holds (another
// session or display, where the single-instance channel does not reach) says so and does not open
// it; a switch to such a library keeps the open one; the running program holds its library's lock.
TEST(LibraryLock, ALibraryInUseIsNotOpenedTwice)
{
    static std::vector<std::string> told;
    told.clear();
    const MessageBoxHook before = SetMessageBoxHook([](void*, const char* text, const char*, UINT) {
        told.push_back(text);
        return IDOK;
    });
    CLibraryFolders folders;
    CLibraryFolders second;
    const std::string lockFile = folders.Database() + "/Library.lock";
    {
        CFileLock other;
        ASSERT_TRUE(other.Lock(lockFile));
        CStartedLibrary started(folders);
        EXPECT_EQ(started.loaded, 0);
        EXPECT_EQ(g_mediaLibrary, nullptr);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told[0].find("in use by another Tavelor"), std::string::npos) << told[0];
        EXPECT_NE(told[0].find(folders.Database()), std::string::npos) << told[0];
    }
    {
        CStartedLibrary started(folders);
        ASSERT_EQ(started.loaded, 1);
        CFileLock other;
        int error = 0;
        EXPECT_FALSE(other.Lock(lockFile, &error)) << "the running program holds it";
        EXPECT_EQ(error, EWOULDBLOCK);

        // The second library, held elsewhere, is not switched to.
        CFileLock secondHolder;
        ASSERT_TRUE(secondHolder.Lock(second.Database() + "/Library.lock"));
        told.clear();
        EXPECT_EQ(OpenLibraryDatabase(second.Database() + "/Media.hmd"), 0);
        EXPECT_EQ(told.size(), 1u);
        EXPECT_EQ(LibraryFolder(), folders.Database());
    }
    CFileLock after;
    EXPECT_TRUE(after.Lock(lockFile)) << "released at the close";
    SetMessageBoxHook(before);
}

// The lock's refusals that leave the library open without it, as a read-only disk gives them where
// no mount namespace can be made to show one (the program test of such a disk skips there): a
// read-only disk with or without its lock file, a folder where no lock file can be made; and those
// that refuse the library, because a lock file is there that this program cannot take.
TEST(LibraryLock, ARefusedLockOpensTheLibraryOnlyOnAReadOnlyDiskOrWithNoLockFile)
{
    const struct
    {
        int error;
        bool lockFileThere, opens;
    } cases[] = {
        {EROFS, true, true},   {EROFS, false, true},   {EACCES, false, true}, {EPERM, false, true},
        {EACCES, true, false}, {EPERM, true, false},   {ELOOP, true, false},  {EISDIR, true, false},
        {ENOENT, false, false}, {EIO, true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LockErrorLeavesLibraryReadOnly(c.error, c.lockFileThere), c.opens)
            << std::strerror(c.error) << (c.lockFileThere ? ", lock file there" : ", no lock file");
}

// A Library.lock that cannot be opened for writing never switches the lock off. A folder in its
// place, or a file this user may only read, is locked all the same: a second program is kept out.
// A file this user may not even read (one left by another user, mode 000), or a link that leads
// round in a loop, is named, with the reason, and the library is not opened; the superuser reads
// the file of mode 000, and so locks it like the others.
TEST(LibraryLock, ALockFileThatCannotBeWrittenStillKeepsASecondProgramOut)
{
    static std::vector<std::string> told;
    const MessageBoxHook before = SetMessageBoxHook([](void*, const char* text, const char*, UINT) {
        told.push_back(text);
        return IDOK;
    });
    struct SCase
    {
        const char* name;
        void (*make)(const std::string& path);
        int refusedWith; // the reason of the refusal, for a user other than the superuser; 0 none
        bool evenForTheSuperuser;
    };
    const SCase cases[] = {
        {"a folder in its place", [](const std::string& path) { fs::create_directory(path); }, 0, false},
        {"a file this user may only read",
         [](const std::string& path) {
             std::ofstream(path).close();
             fs::permissions(path, fs::perms::owner_read);
         },
         0, false},
        {"a file of mode 000",
         [](const std::string& path) {
             std::ofstream(path).close();
             fs::permissions(path, fs::perms::none);
         },
         EACCES, false},
        {"a link to itself", [](const std::string& path) { fs::create_symlink(path, path); }, ELOOP, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        told.clear();
        CLibraryFolders folders;
        const std::string lockFile = folders.Database() + "/Library.lock";
        c.make(lockFile);
        const bool refused = c.refusedWith && (c.evenForTheSuperuser || geteuid() != 0);
        {
            CStartedLibrary started(folders);
            if (refused) {
                EXPECT_EQ(started.loaded, 0);
                EXPECT_EQ(g_mediaLibrary, nullptr);
                ASSERT_EQ(told.size(), 1u);
                EXPECT_NE(told[0].find(lockFile), std::string::npos) << told[0];
                EXPECT_NE(told[0].find(std::strerror(c.refusedWith)), std::string::npos) << told[0];
            } else {
                EXPECT_EQ(started.loaded, 1);
                EXPECT_TRUE(told.empty());
                // The second program of the same library, from another session.
                CFileLock second;
                int error = 0;
                EXPECT_FALSE(second.Lock(lockFile, &error));
                EXPECT_EQ(error, EWOULDBLOCK);
            }
        }
        std::error_code ignored;
        fs::permissions(lockFile, fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    SetMessageBoxHook(before);
}

// A Library.lock that is not a plain file of the library's folder is never followed nor changed:
// a link (to a file that is not there, or to a private file of the user's elsewhere) refuses the
// library with a message that names it as a link, and nothing is made or changed where it leads;
// a fifo or a folder in its place is locked as it is, without holding the start; a file of the
// user's that is not an empty lock file (text in it, another name for it) is locked and keeps its
// mode. Before, a link was followed: the missing file was made and the private one made readable
// by every account.
TEST(LibraryLock, ALockFileIsNeverFollowedNorChangedOutsideTheProgramsOwn)
{
    static std::vector<std::string> told;
    const MessageBoxHook before = SetMessageBoxHook([](void*, const char* text, const char*, UINT) {
        told.push_back(text);
        return IDOK;
    });
    struct SCase
    {
        const char* name;
        // Makes the lock file; the file of the user's that must stay as it was, if any.
        std::string (*make)(const std::string& lock, const std::string& elsewhere);
        bool opens;
    };
    const SCase cases[] = {
        {"a link to a file that is not there",
         [](const std::string& lock, const std::string& elsewhere) {
             fs::create_symlink(elsewhere + "/missing", lock);
             return std::string();
         },
         false},
        {"a link to a private file of the user's",
         [](const std::string& lock, const std::string& elsewhere) {
             const std::string file = MakePrivateFile(elsewhere + "/notes.txt");
             fs::create_symlink(file, lock);
             return file;
         },
         false},
        {"a fifo",
         [](const std::string& lock, const std::string&) {
             EXPECT_EQ(::mkfifo(lock.c_str(), 0600), 0);
             return std::string();
         },
         true},
        {"a folder",
         [](const std::string& lock, const std::string&) {
             fs::create_directory(lock);
             return std::string();
         },
         true},
        {"a private file of the user's with text in it",
         [](const std::string& lock, const std::string&) { return MakePrivateFile(lock); }, true},
        {"another name of a private file of the user's",
         [](const std::string& lock, const std::string& elsewhere) {
             const std::string file = MakePrivateFile(elsewhere + "/notes.txt");
             fs::create_hard_link(file, lock);
             return file;
         },
         true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        told.clear();
        CLibraryFolders folders;
        const std::string lockFile = folders.Database() + "/Library.lock";
        const std::string elsewhere = folders.root.Path("elsewhere");
        fs::create_directories(elsewhere);
        const std::string kept = c.make(lockFile, elsewhere);
        const fs::file_status lockBefore = fs::symlink_status(lockFile);
        const auto startedAt = std::chrono::steady_clock::now();
        {
            CStartedLibrary started(folders);
            EXPECT_LT(std::chrono::steady_clock::now() - startedAt, std::chrono::seconds(3)) << "the start was held";
            EXPECT_EQ(started.loaded, c.opens ? 1 : 0);
            if (c.opens) {
                EXPECT_TRUE(told.empty()) << told[0];
                CFileLock second;
                int error = 0;
                EXPECT_FALSE(second.Lock(lockFile, &error)) << "a second program is not kept out";
                EXPECT_EQ(error, EWOULDBLOCK);
            } else {
                EXPECT_EQ(g_mediaLibrary, nullptr);
                ASSERT_EQ(told.size(), 1u);
                EXPECT_NE(told[0].find(lockFile + " is a link"), std::string::npos) << told[0];
                EXPECT_NE(told[0].find("Remove that link"), std::string::npos) << told[0];
            }
        }
        EXPECT_EQ(fs::symlink_status(lockFile).type(), lockBefore.type()) << "the lock file was replaced";
        EXPECT_FALSE(fs::exists(elsewhere + "/missing")) << "made through the link";
        if (!kept.empty()) {
            EXPECT_EQ(fs::status(kept).permissions(), fs::perms::owner_read | fs::perms::owner_write);
            EXPECT_EQ(CTempFolder::Get(kept), "the user's notes\n");
        }
    }
    SetMessageBoxHook(before);
}

// A library folder shared by two accounts: once one account's program has used it, the other's
// opens it too, without a word, and holds the lock as the first did. Before, the lock file was
// made readable by its owner only, and every other account was refused until someone removed it.
TEST(LibraryLock, ASharedLibraryFolderOpensForTheOtherAccount)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only the superuser can start a program as another account here";
    static std::vector<std::string> told;
    const MessageBoxHook before = SetMessageBoxHook([](void*, const char* text, const char*, UINT) {
        told.push_back(text);
        return IDOK;
    });
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "a lock file an earlier version made for its owner only" : "a new lock file");
        CLibraryFolders folders;
        const std::string lockFile = folders.Database() + "/Library.lock";
        if (earlier) {
            std::ofstream(lockFile).close();
            ::chmod(lockFile.c_str(), 0600);
        }
        {
            CStartedLibrary first(folders);
            ASSERT_EQ(first.loaded, 1);
        }
        // Shared as such folders are: every account may read and write the library's files (the
        // lock file stays as the program left it).
        ASSERT_EQ(RunCommand("find " + ShellQuote(folders.root.Path()) + " ! -name Library.lock -exec chmod a+rwX {} +"),
                  "");
        std::fflush(nullptr);
        const pid_t other = fork();
        ASSERT_GE(other, 0);
        if (other == 0) {
            int code = 2;
            if (setgid(65534) == 0 && setuid(65534) == 0) {
                told.clear();
                CStartedLibrary started(folders);
                code = started.loaded == 1 && told.empty() ? 0 : 1;
                // A second program meets this one's lock.
                CFileLock second;
                int error = 0;
                if (code == 0 && (second.Lock(lockFile, &error) || error != EWOULDBLOCK))
                    code = 3;
            }
            _exit(code);
        }
        int status = 0;
        ASSERT_EQ(waitpid(other, &status, 0), other);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "status " << status << " (1: the other account was refused, 3: it holds no lock)";
    }
    SetMessageBoxHook(before);
}

// A program that is closing has let go of the single-instance channel but still saves its library
// under the lock: a start right then waits for the lock instead of calling the library in use.
TEST(LibraryLock, AStartRightAfterACloseWaitsForTheClosingProgram)
{
    static int told;
    told = 0;
    const MessageBoxHook before = SetMessageBoxHook([](void*, const char*, const char*, UINT) {
        ++told;
        return IDOK;
    });
    CLibraryFolders folders;
    CFileLock closing;
    ASSERT_TRUE(closing.Lock(folders.Database() + "/Library.lock"));
    std::thread saved([&closing] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        closing.Unlock();
    });
    {
        CStartedLibrary started(folders);
        EXPECT_EQ(started.loaded, 1);
        EXPECT_NE(g_mediaLibrary, nullptr);
        EXPECT_EQ(told, 0);
    }
    saved.join();
    SetMessageBoxHook(before);
}

// The program's library on a disk that refuses part of what a save does, as the user meets it: a
// share or FUSE mount that refuses every file mode; a library that cannot be written at all, on a
// disk mounted read-only or in a folder made read-only. The test of a library that cannot be
// written runs itself again for each kind: in a mount namespace of its own (unshare), where it
// binds the folder read-only, and as another account than the superuser (who writes every folder),
// whose folder is made read-only; a kind that cannot be made here is said and left out.

#include "Main/browser/panes/LeftPane.h"
#include "Main/browser/tree/MediaTreeMenus.h"
#include "Main/browser/tree/MediaTreeView.h"
#include "Main/library/database/MediaTable.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/library/tree/MediaTree.h"
#include "Platform/base/Folders.h"
#include "tests/library/TestPictures.h"
#include "tests/library/support/WriteFaults.h"
#include "tests/shell/start/StartedProgram.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The kind of read-only library the test's own run inside makes: "mount" or "account".
constexpr const char* kInsideEnv = "TAVELOR_TEST_READ_ONLY_LIBRARY";
// The account the test runs as when the superuser may not be refused a write.
constexpr const char* kOtherAccount = "65534";

std::string Quote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string Joined(const std::vector<std::string>& texts)
{
    std::string all;
    for (const std::string& text : texts)
        all += text + "\n----\n";
    return all;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class LibraryDiskProgram : public CStartedProgram
{
protected:
    // The command that runs the current test again, in the way the kind needs ("" when it cannot
    // be made here).
    static std::string InsideCommand(const std::string& kind)
    {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string self = Quote(fs::read_symlink("/proc/self/exe").string()) + " --gtest_filter=" +
                                 Quote(std::string(test->test_suite_name()) + "." + test->name());
        const std::string env = "env " + std::string(kInsideEnv) + "=" + kind + " ";
        if (kind == "mount") {
            // A namespace of its own user where user namespaces may be made, else the superuser's.
            if (std::system("unshare --map-root-user --mount true >/dev/null 2>&1") == 0)
                return env + "unshare --map-root-user --mount " + self;
            if (::geteuid() == 0 && std::system("unshare --mount true >/dev/null 2>&1") == 0)
                return env + "unshare --mount " + self;
            return {};
        }
        // Any other account is refused a folder made read-only; the superuser is not.
        if (::geteuid() != 0)
            return env + "TMPDIR=/tmp " + self;
        const std::string account = std::string("setpriv --reuid=") + kOtherAccount + " --regid=" + kOtherAccount +
                                    " --clear-groups ";
        if (std::system((account + self + " --gtest_list_tests >/dev/null 2>&1").c_str()) != 0)
            return {};
        return account + env + "TMPDIR=/tmp " + self;
    }

    // A library the program made of pictures of two events, copied into the folder, which is then
    // made read-only as the kind says. False when it could not be made.
    void MakeReadOnlyLibrary(const std::string& disk, const std::string& kind)
    {
        std::ofstream(m_home.dataFolder + "/Main.cfg") << "[UIConfig]\nVersion=1500\nFirstLaunch=0\n";
        ASSERT_TRUE(Start());
        for (const char* name : {"2024-05-01 Garden", "2024-06-02 Coast"}) {
            const std::string folder = m_home.Path(std::string("Pictures/") + name);
            fs::create_directories(folder);
            CStringArray list(3, true);
            for (int i = 0; i < 3; ++i) {
                const std::string path = folder + "/p" + std::to_string(i) + ".jpg";
                ASSERT_TRUE(WriteJpegFile(path, MakeGradient(160, 120).get()));
                list.Put(strdup(path.c_str()));
            }
            ASSERT_EQ(GetMainFrame()->ImportFiles(list, 0, nullptr), 3);
        }
        Close();
        theApp.ExitInstance();
        ASSERT_TRUE(Told().empty()) << Joined(Told());
        fs::create_directories(disk);
        for (const fs::directory_entry& entry : fs::directory_iterator(m_home.dataFolder))
            if (entry.path().filename() != "Main.cfg" && entry.path().filename() != "trace.txt")
                fs::copy(entry.path(), fs::path(disk) / entry.path().filename(), fs::copy_options::recursive);
        if (kind == "mount") {
            ASSERT_EQ(::mount(disk.c_str(), disk.c_str(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
            ASSERT_EQ(::mount(nullptr, disk.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0)
                << std::strerror(errno);
        } else {
            ASSERT_EQ(std::system(("chmod -R a-w " + Quote(disk)).c_str()), 0);
        }
        ASSERT_NE(::access(disk.c_str(), W_OK), 0);
    }

    // Undoes MakeReadOnlyLibrary, so that the test's folder can go.
    static void MakeWritableAgain(const std::string& disk, const std::string& kind)
    {
        if (kind == "mount")
            ::umount(disk.c_str());
        else
            std::system(("chmod -R u+w " + Quote(disk)).c_str());
    }

    void StartOn(const std::string& disk)
    {
        ASSERT_TRUE(Start("\"" + disk + "/Media.hmd\""));
        ASSERT_NE(GetMainFrame(), nullptr);
        ASSERT_EQ(LibraryFolder(), disk);
    }

    CMediaTreeView* Tree() const { return GetMainFrame()->LeftPane()->MediaTree(); }

    // Lets the window's timers run long enough for the save of changes to take its turn.
    static void LetTheSaveRun() { Pump(static_cast<int>(2 * CMediaLibrary::kSaveDelay.count()) + 600); }

    std::vector<std::string> Told() const
    {
        std::vector<std::string> texts;
        for (const SShownMessage& message : Witness().messages)
            texts.push_back(message.text);
        return texts;
    }
};

} // namespace

// A library that cannot be written (a disk mounted read-only; a folder made read-only, as another
// account meets it): the user clicking through the tree's nodes changes nothing worth a word, so
// neither the session nor the close says "could not be saved"; what the user does to the library
// is told, with the system's reason: an edit (the media of a node shown again) and an import (its
// files named as not kept, and gone from the library). Before, the clicks in a read-only folder
// were tried as saves and told, the close repeating it, and an import on a read-only disk was
// neither saved nor told.
TEST_F(LibraryDiskProgram, ALibraryThatCannotBeWrittenTellsOnlyTheUsersWorkAsNotSaved)
{
    const struct
    {
        const char* kind;
        int reason;
    } kinds[] = {{"mount", EROFS}, {"account", EACCES}};
    const char* inside = std::getenv(kInsideEnv);
    if (!inside) {
        // Each kind in a run of its own, side by side.
        std::string command;
        std::vector<std::string> ran;
        for (const auto& k : kinds) {
            const std::string run = InsideCommand(k.kind);
            if (run.empty()) {
                std::printf("a library that cannot be written by its %s cannot be made here: left out\n", k.kind);
                continue;
            }
            ran.push_back(k.kind);
            const std::string out = Quote(m_home.Path(std::string(k.kind) + ".txt"));
            command += "(" + run + " >" + out + " 2>&1; echo $? >>" + out + ") & ";
        }
        if (ran.empty())
            GTEST_SKIP() << "no library that cannot be written can be made here";
        ASSERT_EQ(std::system((command + "wait").c_str()), 0);
        for (const std::string& kind : ran) {
            const std::string said = ReadAll(m_home.Path(kind + ".txt"));
            EXPECT_NE(said.find("[  PASSED  ] 1 test.\n0\n"), std::string::npos) << kind << ":\n" << said;
        }
        return;
    }
    const std::string kind = inside;
    int reason = 0;
    for (const auto& k : kinds)
        if (kind == k.kind)
            reason = k.reason;
    ASSERT_NE(reason, 0) << kind;
    const std::string disk = m_home.Path("Disk");
    MakeReadOnlyLibrary(disk, kind);
    const std::string notSaved = "could not be saved";
    {
        SCOPED_TRACE("clicks through the tree");
        StartOn(disk);
        std::vector<HTREEITEM> items;
        for (HTREEITEM item = Tree()->GetRootItem(); item; item = Tree()->GetNextSiblingItem(item))
            for (HTREEITEM child = (items.push_back(item), Tree()->GetChildItem(item)); child;
                 child = Tree()->GetNextSiblingItem(child))
                items.push_back(child);
        ASSERT_EQ(items.size(), 3u) << "All Media, Garden, Coast";
        for (int round = 0; round < 2; ++round)
            for (HTREEITEM item : items) {
                Tree()->SelectItem(item);
                Pump(60);
            }
        LetTheSaveRun();
        EXPECT_TRUE(Told().empty()) << Joined(Told());
        Close();
        EXPECT_TRUE(Told().empty()) << "the close: " << Joined(Told());
        theApp.ExitInstance();
    }
    {
        SCOPED_TRACE("an edit, then an import");
        Witness().messages.clear();
        StartOn(disk);
        Tree()->SelectItem(Tree()->GetRootItem());
        Pump(60);
        Tree()->SendMessage(WM_COMMAND, MAKEWPARAM(kTreeShowMedia, 0), 0);
        LetTheSaveRun();
        ASSERT_EQ(Told().size(), 1u) << Joined(Told());
        EXPECT_NE(Told()[0].find(notSaved), std::string::npos) << Told()[0];
        EXPECT_NE(Told()[0].find(std::string("Tag.tab: ") + std::strerror(reason)), std::string::npos) << Told()[0];

        const int before = g_mediaLibrary->GetMediaTable()->GetRecordCount();
        CStringArray list(2, true);
        for (int i = 0; i < 2; ++i) {
            const std::string path = m_home.Path("new" + std::to_string(i) + ".jpg");
            ASSERT_TRUE(WriteJpegFile(path, MakeGradient(160, 120).get()));
            list.Put(strdup(path.c_str()));
        }
        GetMainFrame()->ImportFiles(list, 0, nullptr);
        Pump(100);
        ASSERT_EQ(Told().size(), 2u) << Joined(Told());
        EXPECT_NE(Told()[1].find(notSaved), std::string::npos) << Told()[1];
        EXPECT_NE(Told()[1].find(std::string("Tag.tab: ") + std::strerror(reason)), std::string::npos) << Told()[1];
        EXPECT_NE(Told()[1].find("2 files were read but not kept"), std::string::npos) << Told()[1];
        EXPECT_EQ(g_mediaLibrary->GetMediaTable()->GetRecordCount(), before) << "media shown that are not kept";
        Close();
        theApp.ExitInstance();
    }
    MakeWritableAgain(disk, kind);
}

// A share or FUSE mount that shows every file as another account's refuses to give a new file the
// old one's mode: the import and the close still save the library whole, the next start has every
// media, and the load's backup is made. Before, each save and copy was dropped for the mode, and the
// import said it could not be saved.
TEST_F(LibraryDiskProgram, AMountThatRefusesEveryFileModeStillSavesWhole)
{
    std::ofstream(m_home.dataFolder + "/Main.cfg") << "[UIConfig]\nVersion=1500\nFirstLaunch=0\n";
    ASSERT_TRUE(Start());
    ASSERT_TRUE(IsLibraryOpen());
    Close();
    theApp.ExitInstance();
    const std::string firstSave = ReadAll(m_home.dataFolder + "/Media.hmd");
    ASSERT_FALSE(firstSave.empty());
    // The backup the next load makes is a copy of its own.
    fs::remove_all(m_home.dataFolder + "/Backup");

    FailModeChanges(EPERM);
    ASSERT_TRUE(Start());
    CStringArray list(3, true);
    std::vector<std::string> files;
    for (int i = 0; i < 3; ++i) {
        files.push_back(m_home.Path("p" + std::to_string(i) + ".jpg"));
        ASSERT_TRUE(WriteJpegFile(files.back(), MakeGradient(320, 240).get()));
        list.Put(strdup(files.back().c_str()));
    }
    EXPECT_EQ(GetMainFrame()->ImportFiles(list, 0, nullptr), 3);
    LetTheSaveRun();
    Close();
    theApp.ExitInstance();
    FailModeChanges(0);
    EXPECT_TRUE(Told().empty()) << Joined(Told());

    CMediaLibrary library(nullptr, m_home.dataFolder.c_str(), m_home.dataFolder.c_str());
    ASSERT_EQ(library.Load(), 1);
    EXPECT_EQ(library.GetMediaTable()->GetRecordCount(), 3);
    for (const std::string& file : files)
        EXPECT_GE(library.FindMedia(file.c_str()), 0) << file;
    for (const fs::directory_entry& entry : fs::directory_iterator(m_home.dataFolder))
        EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << entry.path();
    EXPECT_EQ(ReadAll(m_home.dataFolder + "/Backup/Media.hmd"), firstSave) << "the backup of the load";
    for (const char* name : {"Tag.tab", "Mediatree.tre", "Active.abm"})
        EXPECT_TRUE(fs::is_regular_file(m_home.dataFolder + "/Backup/" + name)) << name;
}

// The program itself, started as a user starts it: a private home (HOME and the XDG folders), a
// virtual X display (Xvfb; Qt's offscreen screen where Xvfb is missing), closed with SIGTERM as a
// desktop session closes it. The program says when its window was first painted through the
// descriptor named by TAVELOR_READY_FD.

#include "Main/library/manager/MediaLibrary.h"
#include "Platform/base/Folders.h"
#include "tests/library/TestPictures.h"
#include "tests/support/PhotoLibraryFolder.h"
#include "tests/support/ProgramProcess.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestSeed.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstdint>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// How long a start or an exit may take on a slow machine under the sanitizers; a hang, not slowness,
// makes the test fail.
constexpr int kWaitMs = 120000;

class ProgramRun : public ::testing::Test
{
protected:
    // Starts the program, waits for its first painted window, closes it with SIGTERM.
    SProgramRun RunOnce(int depth = 24, const std::vector<std::string>& arguments = {})
    {
        CVirtualDisplay display(depth);
        return RunProgramOnce(TAVELOR_PROGRAM, m_home.Path(), display.Display(), kWaitMs, arguments);
    }

    std::string DataFolder() const { return m_home.Path("data/Dravisk"); }
    static std::string TagTemplate() { return GetProgramFolder() + "/DefaultTag0.tab"; }

    std::string Data(const char* name) const { return CTempFolder::Get(m_home.Path("data/Dravisk/") + name); }

    // The trace's lines that start with the prefix, in order.
    std::vector<std::string> TraceLines(const std::string& prefix) const
    {
        std::vector<std::string> lines;
        std::istringstream trace(Data("trace.txt"));
        for (std::string line; std::getline(trace, line);)
            if (line.rfind(prefix, 0) == 0)
                lines.push_back(line);
        return lines;
    }

    // Waits until the trace holds a line that starts with the prefix and holds the text, while the
    // program runs.
    bool WaitForTrace(const std::string& prefix, pid_t pid, const std::string& text = "") const
    {
        const auto found = [&] {
            for (const std::string& line : TraceLines(prefix))
                if (line.find(text) != std::string::npos)
                    return true;
            return false;
        };
        for (int waited = 0; waited < kWaitMs; waited += 20) {
            if (found())
                return true;
            if (::kill(pid, 0) != 0)
                return false;
            ::usleep(20000);
        }
        return false;
    }

    void WriteLaterStartOptions() const
    {
        std::filesystem::create_directories(DataFolder());
        std::ofstream(DataFolder() + "/Main.cfg") << "[UIConfig]\nVersion=1500\nFirstLaunch=0\n";
    }

    CTempFolder m_home;
};

// Waits up to the time for the process to end by itself: its exit code, or -2 while it runs on.
int EndedWithin(pid_t pid, int ms)
{
    for (int waited = 0; waited <= ms; waited += 20) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        ::usleep(20000);
    }
    return -2;
}

// Runs xdotool on the display with the arguments, to its end.
bool Xdotool(const std::string& display, std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), "xdotool");
    const pid_t pid = SpawnProcess(arguments, {"DISPLAY=" + display}, {});
    return pid > 0 && WaitForExit(pid, 60000) == 0;
}

bool HasXdotool() { return std::system("command -v Xvfb >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1") == 0; }

} // namespace

// A first start in an empty home seeds the data folder and makes a library there, shows the
// window and, closed, saves the library's four files and ends with 0 after releasing everything in
// order; a second start finds what the first one left (and what was added to the library in
// between) and seeds nothing.
TEST_F(ProgramRun, FirstAndSecondStart)
{
    const SProgramRun first = RunOnce();
    EXPECT_TRUE(first.painted);
    EXPECT_EQ(first.exitCode, 0);
    const std::string options = Data("Main.cfg");
    EXPECT_NE(options.find("Version=1500"), std::string::npos) << options;
    EXPECT_NE(options.find("FirstLaunch=0"), std::string::npos) << options;
    EXPECT_NE(options.find("MainWndWidth="), std::string::npos) << options;
    EXPECT_EQ(Data("Tag.tab"), CTempFolder::Get(TagTemplate())) << "the library's tag table comes from the template";
    EXPECT_EQ(Data("Media.hmd").substr(0, 24), "Avren 1.1 media tag file");
    EXPECT_FALSE(Data("Mediatree.tre").empty());
    EXPECT_TRUE(std::filesystem::is_regular_file(DataFolder() + "/Active.abm"));
    EXPECT_EQ(TraceLines("Start: data folder seeded").size(), 1u);
    EXPECT_EQ(TraceLines("Library: open in " + DataFolder() + " with 0 media").size(), 1u);
    EXPECT_TRUE(TraceLines("Library: damaged").empty());

    // The order of the exit: the frame's part (size, workers, watcher, library), then the
    // application's (instance, language module, options, library, services).
    const std::vector<std::string> exit = TraceLines("Exit:");
    const std::vector<std::string> expected = {
        "Exit: the main window closes", "Exit: window size stored", "Exit: workers stopped",
        "Exit: folder scan and watcher stopped", "Exit: library saved", "Exit: instance released",
        "Exit: language module freed", "Exit: application options saved", "Exit: library freed",
        "Exit: device services freed", "Exit: program options freed"};
    EXPECT_EQ(exit, expected);

    std::ofstream(m_home.Path("data/Dravisk/Main.cfg"), std::ios::app) << "[Mine]\nKept=1\n";
    const std::uint32_t seed = TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    ASSERT_EQ(AddPhotosToLibrary(DataFolder(), TagTemplate(), 25, seed), 25);
    const std::string media = Data("Media.hmd");
    const SProgramRun second = RunOnce();
    EXPECT_TRUE(second.painted);
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_TRUE(TraceLines("Start: data folder seeded").empty()) << "a versioned Main.cfg is not seeded again";
    EXPECT_EQ(TraceLines("Library: open in " + DataFolder() + " with 25 media").size(), 1u);
    EXPECT_TRUE(TraceLines("Library: damaged").empty());
    EXPECT_TRUE(Data("Media.hmd") == media) << "an unchanged library is not written again";
    EXPECT_TRUE(Data("Backup/Media.hmd") == media) << "a good load is backed up";
    EXPECT_NE(Data("Main.cfg").find("Kept=1"), std::string::npos);
}

// A database named on the command line is opened in place of the one the options name; the
// program's own library stays as it was.
TEST_F(ProgramRun, DatabaseOnTheCommandLineIsOpened)
{
    const std::uint32_t seed = TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::string other = m_home.Path("Pictures/Holiday library");
    ASSERT_EQ(AddPhotosToLibrary(other, TagTemplate(), 7, seed), 7);
    const SProgramRun run = RunOnce(24, {other + "/Media.hmd"});
    EXPECT_TRUE(run.painted);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(TraceLines("Library: open in " + DataFolder() + " with 0 media").size(), 1u);
    EXPECT_EQ(TraceLines("Library: switched to " + other + " with 7 media").size(), 1u);
    EXPECT_TRUE(TraceLines("Library: damaged").empty());
    EXPECT_TRUE(std::filesystem::is_directory(other + "/Backup")) << "the opened database was loaded and backed up";
}

// On a screen of fewer than 24 bits per pixel the program does not try to change the display mode:
// it draws in true colour and starts as usual.
TEST_F(ProgramRun, ShallowScreenStartsWithoutChangingIt)
{
    if (std::system("command -v Xvfb >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no Xvfb to make a 16-bit screen";
    const SProgramRun run = RunOnce(16);
    EXPECT_TRUE(run.painted);
    EXPECT_EQ(run.exitCode, 0);
    const std::vector<std::string> noted = TraceLines("Start: the screen has 16 bits per pixel");
    EXPECT_EQ(noted.size(), 1u);
}

// The user's own settings files damaged by a crash or a disk, or made hostile: each start shows its
// window, names every file it could not use (and keeps a damaged Main.cfg aside), and closes when
// asked. Before, a fifo or random bytes in Main.cfg left a window that ignored its close, a huge
// stored size made a window of gigabytes, and a huge count or name in MediaDetect.cfg or log.cfg
// held the start for ever.
TEST_F(ProgramRun, HostileSettingsFilesAreNamedAndTheWindowCloses)
{
    const struct
    {
        const char* name;
        const char* file;   // in the data folder
        bool reported;
    } cases[] = {
        {"random bytes", "Main.cfg", true},
        {"fifo", "Main.cfg", true},
        {"link to a fifo", "Main.cfg", true},
        {"window of 2147483647 pixels", "Main.cfg", false},
        {"2147483647 watched folders", "MediaDetect.cfg", true},
        {"10 MB file name", "log.cfg", true},
        {"10 MB value", "Main.cfg", true},
        {"every number at 2147483647", "Main.cfg", false},
        {"100,000 field lines", "layout.cfg", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CTempFolder home;
        CVirtualDisplay display(24);
        const SProgramRun plain = RunProgramOnce(TAVELOR_PROGRAM, home.Path(), display.Display(), kWaitMs);
        ASSERT_EQ(plain.exitCode, 0);
        const std::string data = home.Path("data/Dravisk");
        const std::string path = data + "/" + c.file;
        const std::string name = c.name;
        std::size_t damagedSize = 0;
        if (name == "random bytes") {
            std::string bytes(4096, '\0');
            std::uint32_t x = 12345;
            for (char& b : bytes)
                b = static_cast<char>((x = x * 1664525u + 1013904223u) >> 24);
            home.Put("data/Dravisk/Main.cfg", bytes);
        } else if (name == "fifo") {
            std::filesystem::remove(path);
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        } else if (name == "link to a fifo") {
            ASSERT_EQ(::mkfifo(home.Path("device").c_str(), 0600), 0);
            std::filesystem::remove(path);
            std::filesystem::create_symlink(home.Path("device"), path);
        } else if (name.starts_with("window")) {
            std::string text = CTempFolder::Get(path);
            for (const char* key : {"MainWndWidth=", "MainWndHeight="}) {
                const std::size_t at = text.find(key);
                ASSERT_NE(at, std::string::npos);
                const std::size_t end = text.find_first_of("\r\n", at);
                text.replace(at, end - at, std::string(key) + "2147483647");
            }
            home.Put("data/Dravisk/Main.cfg", text);
        } else if (name == "10 MB value") {
            std::string text = CTempFolder::Get(path);
            const std::size_t at = text.find("MainWndWidth=");
            ASSERT_NE(at, std::string::npos);
            text.insert(at + 13, std::string(10 << 20, '1'));
            home.Put("data/Dravisk/Main.cfg", text);
            damagedSize = text.size();
        } else if (name.starts_with("every number")) {
            std::string text = CTempFolder::Get(path), changed;
            for (std::size_t i = 0; i < text.size();) {
                if (text[i] >= '0' && text[i] <= '9') {
                    changed += "2147483647";
                    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
                        ++i;
                } else {
                    changed += text[i++];
                }
            }
            home.Put("data/Dravisk/Main.cfg", changed);
        } else if (name.ends_with("field lines")) {
            std::string text = CTempFolder::Get(path), lines;
            const std::size_t at = text.find("[thumbnail00]");
            ASSERT_NE(at, std::string::npos);
            for (int n = 2; n < 100000; ++n) {
                const std::string key = (n < 10 ? "0" : "") + std::to_string(n);
                lines += key + "_FieldID=256\n" + key + "_Width=168\n";
            }
            text.insert(text.find('\n', at) + 1, lines);
            home.Put("data/Dravisk/layout.cfg", text);
        } else if (name.ends_with("watched folders")) {
            home.Put("data/Dravisk/MediaDetect.cfg", "[Main]\nTotal=2147483647\n");
        } else {
            home.Put("data/Dravisk/log.cfg", "[AddMedia]\nImporting=1\nFileName=/" + std::string(10 << 20, 'f') + "\n");
        }
        const SProgramRun run = RunProgramOnce(TAVELOR_PROGRAM, home.Path(), display.Display(), kWaitMs);
        EXPECT_TRUE(run.painted);
        EXPECT_EQ(run.exitCode, 0) << "the close was not answered";
        bool named = false;
        std::istringstream trace(CTempFolder::Get(data + "/trace.txt"));
        for (std::string line; std::getline(trace, line);)
            named = named || line.rfind("Settings: " + path + ": ", 0) == 0;
        EXPECT_EQ(named, c.reported);
        // The file costs memory in proportion to what it holds, never gigabytes: within 256 MB for
        // the whole release program. Here a plain start of the same build is the base, and the
        // sanitizers keep freed blocks for a while, so a copy of a 10 MB value costs more than 10 MB.
        EXPECT_LT(run.peakKb, plain.peakKb + 160 * 1024) << "peak " << run.peakKb << " KB, plain start "
                                                          << plain.peakKb << " KB";
        if (name == "10 MB value") {
            EXPECT_EQ(CTempFolder::Get(path + ".damaged").size(), damagedSize) << "the damaged file was not kept";
            EXPECT_LT(CTempFolder::Get(path).size(), 65536u) << "the close wrote the damaged value again";
        }
        if (name == "link to a fifo") {
            struct stat st;
            ASSERT_EQ(::lstat(home.Path("device").c_str(), &st), 0);
            EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "what the link named was replaced";
        }
        if (name == "random bytes") {
            EXPECT_EQ(CTempFolder::Get(path + ".damaged").size(), 4096u) << "the damaged file was not kept";
        }
    }
}

// A named pipe in the trace file's place holds neither the start nor the exit (nobody reads it):
// the trace is lost, the window is drawn, and the close ends the program; the pipe stays a pipe.
// Before, the first trace line waited for a reader for ever, before any window.
TEST_F(ProgramRun, ANamedPipeAsTheTraceHoldsNothing)
{
    WriteLaterStartOptions();
    const std::string trace = DataFolder() + "/trace.txt";
    ASSERT_EQ(::mkfifo(trace.c_str(), 0600), 0);
    const SProgramRun run = RunOnce();
    EXPECT_TRUE(run.painted);
    EXPECT_EQ(run.exitCode, 0);
    struct stat st;
    ASSERT_EQ(::lstat(trace.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A link in the trace file's place is never followed, whether the file it leads to (outside the
// data folder) is there or not: that file is neither emptied nor written nor made, the window is
// drawn and the close ends the program, and the link stays. Before, the start emptied the file the
// link led to and wrote its trace there.
TEST_F(ProgramRun, ALinkAsTheTraceIsNotFollowed)
{
    WriteLaterStartOptions();
    const std::string trace = DataFolder() + "/trace.txt";
    const std::string elsewhere = m_home.Path("notes.txt");
    for (const bool there : {true, false}) {
        SCOPED_TRACE(there ? "to a file" : "to no file");
        std::filesystem::remove(trace);
        std::filesystem::remove(elsewhere);
        if (there)
            std::ofstream(elsewhere) << "the user's notes\n";
        std::filesystem::create_symlink(elsewhere, trace);
        const SProgramRun run = RunOnce();
        EXPECT_TRUE(run.painted);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(std::filesystem::is_symlink(trace));
        if (there) {
            EXPECT_EQ(CTempFolder::Get(elsewhere), "the user's notes\n");
        } else {
            EXPECT_FALSE(std::filesystem::exists(elsewhere));
        }
    }
}

// A library on a read-only disk (a backup disc, a read-only share; here a folder bound read-only in
// a mount namespace of the program's own) opens from the command line with its media, whether the
// disk holds its lock file or none can be made there, and the program closes without a word: it
// neither refuses the library for its lock nor tries to save it, though the program changed by
// itself what it keeps of a picture recorded as an earlier version did (the mark that its
// orientation was checked, its thumbnail made to be shown). Before, those changes were tried as a
// save, and "could not be saved" was said of a library the user had not changed.
TEST_F(ProgramRun, ALibraryOnAReadOnlyDiskOpensReadOnly)
{
    // A namespace of its own user where user namespaces may be made, else the superuser's.
    std::vector<std::string> arguments;
    if (std::system("unshare --map-root-user --mount true >/dev/null 2>&1") == 0)
        arguments = {"--map-root-user", "--mount"};
    else if (::geteuid() == 0 && std::system("unshare --mount true >/dev/null 2>&1") == 0)
        arguments = {"--mount"};
    else
        GTEST_SKIP() << "no mount namespace may be made here, so no disk can be mounted read-only";
    WriteLaterStartOptions();
    const std::uint32_t seed = TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    // Binds the folder ($1) read-only over itself, then runs the rest.
    const std::string bindReadOnly =
        "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" && shift && exec \"$@\"";
    for (const bool lockFile : {true, false}) {
        SCOPED_TRACE(lockFile ? "with its lock file" : "without a lock file");
        const std::string disk = m_home.Path(lockFile ? "Disk with lock" : "Disk");
        ASSERT_EQ(AddPhotosToLibrary(disk, TagTemplate(), 5, seed), 5);
        {
            // A picture that is there, as an earlier version recorded it: no thumbnail, not checked.
            CMediaLibrary library(nullptr, disk.c_str(), disk.c_str());
            ASSERT_EQ(library.Load(), 1);
            const std::string picture = disk + "/picture.jpg";
            ASSERT_TRUE(WriteJpegFile(picture, MakeGradient(64, 48).get()));
            CMediaFileInfo info(picture.c_str());
            ASSERT_GE(library.GetMediaTable()->AddRecord(nullptr, 0, info), 0);
            library.GetMediaTree()->LoadOrBuild();
            library.MarkDirty();
            ASSERT_EQ(library.Save(), 1);
            library.WaitForBackup();
        }
        if (lockFile)
            std::ofstream(disk + "/Library.lock").close();
        std::filesystem::remove(DataFolder() + "/trace.txt");
        CVirtualDisplay display(24);
        std::vector<std::string> command = arguments;
        command.insert(command.end(), {"sh", "-c", bindReadOnly, "sh", disk, TAVELOR_PROGRAM, disk + "/Media.hmd"});
        CRunningProgram program("unshare", m_home.Path(), display.Display(), command);
        ASSERT_GT(program.pid, 0);
        // The switch, or its refusal (whose message would hold the window).
        ASSERT_TRUE(WaitForTrace("Library: ", program.pid, disk));
        ASSERT_TRUE(TraceLines("Library: " + disk + "/Library.lock cannot be opened").empty());
        EXPECT_EQ(TraceLines("Library: switched to " + disk + " with 6 media").size(), 1u);
        EXPECT_TRUE(program.WaitPainted(kWaitMs));
        EXPECT_EQ(program.End(SIGTERM, kWaitMs), 0);
        EXPECT_TRUE(TraceLines("Library: not saved").empty());
        EXPECT_EQ(TraceLines("Exit: library saved").size(), 1u);
    }
}

// A desktop helper that takes its time (the xdg-mime query of a slow desktop; here a stand-in that
// sleeps) holds neither the window, which is drawn and imports while the query still runs, nor a
// logout's SIGTERM, which leads to the exit save at once: the imported media and the options are
// on the disk. Before, the window's thread waited for the query at the start and again after the
// import, and the signal that came then ended the program from its watchdog, 143, unsaved.
TEST_F(ProgramRun, SlowDesktopHelperHoldsNeitherTheWindowNorTheSignal)
{
    CTempFolder bin;
    const std::string asked = bin.Path("asked");
    bin.PutProgram("xdg-email", "#!/bin/sh\nexit 0\n");
    bin.PutProgram("xdg-mime", "#!/bin/sh\necho $$ >> " + asked + "\nexec sleep 300\n");
    // The stand-ins go with the test, whatever becomes of it.
    struct SKillAsked
    {
        std::string file;
        ~SKillAsked()
        {
            std::ifstream in(file);
            for (pid_t pid = 0; in >> pid;)
                ::kill(pid, SIGKILL);
        }
    } killAsked{asked};

    WriteLaterStartOptions();
    const std::string pictures = m_home.Path("Pictures/Trip");
    std::filesystem::create_directories(pictures);
    auto picture = MakeGradient(320, 240);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(WriteJpegFile(pictures + "/p" + std::to_string(i) + ".jpg", picture.get()));

    CVirtualDisplay display(24);
    const char* path = std::getenv("PATH");
    CRunningProgram program(TAVELOR_PROGRAM, m_home.Path(), display.Display(), {pictures},
                            {"PATH=" + bin.Path() + ":" + (path ? path : "/usr/bin:/bin")});
    ASSERT_GT(program.pid, 0);
    ASSERT_TRUE(program.WaitPainted(kWaitMs));
    pid_t query = 0;
    for (int i = 0; i < 3000 && !query; ++i) {
        std::ifstream(asked) >> query;
        if (!query)
            ::usleep(10000);
    }
    ASSERT_GT(query, 0) << "the menus asked the desktop for its mail program";
    EXPECT_TRUE(ProcessRuns(query)) << "the window was drawn only once the query had ended";
    ASSERT_TRUE(WaitForTrace("Import: finished", program.pid));
    EXPECT_TRUE(ProcessRuns(query));
    EXPECT_EQ(program.End(SIGTERM, kWaitMs), 0);
    EXPECT_EQ(TraceLines("Exit: library saved").size(), 1u);
    EXPECT_EQ(TraceLines("Exit: application options saved").size(), 1u);
    EXPECT_NE(Data("Main.cfg").find("MainWndWidth="), std::string::npos);
    CMediaLibrary library(nullptr, DataFolder().c_str(), DataFolder().c_str());
    ASSERT_EQ(library.Load(), 1);
    EXPECT_EQ(library.GetMediaTable()->GetRecordCount(), 3);
}

// A second program on the same library from another session (its own runtime folder) says the
// library is in use and, after OK, ends with 1 and lets go of its session's single-instance
// channel: the next start in that session is not handed to it but says the same and ends too.
// Before, the refused program kept running without a window, and later starts in its session
// handed it their command lines and ended with 0, showing nothing.
TEST_F(ProgramRun, RefusedByALibraryInUseElsewhereTheProgramEnds)
{
    if (!HasXdotool())
        GTEST_SKIP() << "needs Xvfb and xdotool to answer the message";
    WriteLaterStartOptions();
    CVirtualDisplay display(24);
    CRunningProgram first(TAVELOR_PROGRAM, m_home.Path(), display.Display(), {});
    ASSERT_GT(first.pid, 0);
    ASSERT_TRUE(first.WaitPainted(kWaitMs));

    CTempFolder session;
    ::chmod(session.Path().c_str(), 0700);
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE("later start " + std::to_string(start + 1));
        // Each start writes its trace afresh; the first program goes on adding to it.
        std::filesystem::remove(DataFolder() + "/trace.txt");
        auto picture = MakeGradient(64, 48);
        const std::string file = m_home.Path("later" + std::to_string(start) + ".jpg");
        ASSERT_TRUE(WriteJpegFile(file, picture.get()));
        CRunningProgram later(TAVELOR_PROGRAM, m_home.Path(), display.Display(), {file},
                              {"XDG_RUNTIME_DIR=" + session.Path()});
        ASSERT_GT(later.pid, 0);
        ASSERT_TRUE(WaitForTrace("Library: " + DataFolder(), later.pid, " is in use by another program"));
        // OK on the message, once it is up.
        int code = -2;
        for (int tries = 0; tries < 60 && code == -2; ++tries) {
            Xdotool(display.Display(), {"key", "Return"});
            code = EndedWithin(later.pid, 1000);
        }
        if (code != -2)
            later.pid = -1; // ended and reaped
        EXPECT_EQ(code, 1);
        EXPECT_FALSE(std::filesystem::exists(session.Path("Dravisk_Tavelor.socket")))
            << "the refused program still listens for later starts";
        EXPECT_TRUE(TraceLines("Start: main window shown").empty());
    }
    EXPECT_TRUE(ProcessRuns(first.pid));
    EXPECT_EQ(first.End(SIGTERM, kWaitMs), 0);
}

// The welcome pages, once finished, do not come back, even when the program is killed right after
// them: their end saves the first launch as done. Before, only a clean close saved it.
TEST_F(ProgramRun, FinishedWelcomePagesStayDoneAfterAKill)
{
    if (!HasXdotool())
        GTEST_SKIP() << "needs Xvfb and xdotool to go through the pages";
    CVirtualDisplay display(24);
    {
        CRunningProgram program(TAVELOR_PROGRAM, m_home.Path(), display.Display(), {});
        ASSERT_GT(program.pid, 0);
        ASSERT_TRUE(WaitForTrace("Start: welcome pages shown", program.pid));
        // Enter takes Next on the first page (the typical set-up goes straight to the last page),
        // then Finish.
        for (int tries = 0; tries < 60 && TraceLines("Start: welcome pages done").empty(); ++tries) {
            Xdotool(display.Display(), {"key", "Return"});
            ::usleep(500000);
        }
        ASSERT_EQ(TraceLines("Start: welcome pages done").size(), 1u);
        // The scan the pages set up saves the new library first: a library never saved is not
        // what this is about.
        ASSERT_TRUE(WaitForTrace("Import: finished", program.pid));
        EXPECT_EQ(program.End(SIGKILL, kWaitMs), 128 + SIGKILL);
    }
    EXPECT_NE(Data("Main.cfg").find("FirstLaunch=0"), std::string::npos) << Data("Main.cfg");
    EXPECT_TRUE(std::filesystem::exists(DataFolder() + "/MediaDetect.cfg")) << "the folders the pages set up";

    const std::string killedTrace = Data("trace.txt");
    CRunningProgram again(TAVELOR_PROGRAM, m_home.Path(), display.Display(), {});
    ASSERT_TRUE(again.WaitPainted(kWaitMs)) << killedTrace << "----\n" << Data("trace.txt");
    EXPECT_EQ(again.End(SIGTERM, kWaitMs), 0);
    EXPECT_TRUE(TraceLines("Start: welcome pages shown").empty());
    EXPECT_EQ(TraceLines("Start: main window painted").size(), 1u);
}

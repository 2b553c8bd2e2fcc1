#include "Main/core/util/AppMessages.h"
#include "Main/shell/app/CommandLine.h"
#include "Main/shell/app/MediaApp.h"
#include "Main/shell/app/SingleInstance.h"
#include "Platform/base/InstanceChannel.h"
#include "Platform/ui/windows/UiApplication.h"
#include "Platform/ui/windows/Wnd.h"
#include "tests/shell/frame/RecordingTarget.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// A peer process with its standard output read line by line.
class CPeer
{
public:
    explicit CPeer(const std::vector<std::string>& arguments)
    {
        std::vector<char*> argv;
        std::string program = INSTANCE_PEER;
        argv.push_back(program.data());
        std::vector<std::string> copies = arguments;
        for (std::string& argument : copies)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        int ends[2];
        if (::pipe(ends) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
        posix_spawn_file_actions_addclose(&actions, ends[0]);
        posix_spawn_file_actions_addclose(&actions, ends[1]);
        if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(ends[1]);
        m_out = ::fdopen(ends[0], "r");
    }
    ~CPeer()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            Wait();
        }
        if (m_out)
            std::fclose(m_out);
    }
    CPeer(const CPeer&) = delete;
    CPeer& operator=(const CPeer&) = delete;

    // The next line of output; empty at its end (the peer ended).
    std::string Line()
    {
        char buffer[4096];
        if (!m_out || !std::fgets(buffer, sizeof buffer, m_out))
            return "";
        std::string line = buffer;
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        return line;
    }
    // The exit code, or -1 for a process killed by a signal.
    int Wait()
    {
        int status = 0;
        if (m_pid <= 0 || ::waitpid(m_pid, &status, 0) != m_pid)
            return -2;
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void Kill() { ::kill(m_pid, SIGKILL); }

private:
    pid_t m_pid = -1;
    FILE* m_out = nullptr;
};

class CFrame : public CWnd
{
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == UM_SECOND_INSTANCE && wParam == 1) {
            ran += RunHandedOverCommandLines();
            ++messages;
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
    int ran = 0;
    int messages = 0;
};

} // namespace

// A second start hands its command line (paths with blanks and upper case) to the running one and
// exits 0; the first raises its window and runs the line as its own. The lock and the socket are
// private to the user, in the runtime folder.
TEST(SingleInstance, SecondStartHandsOverAndExitsZero)
{
    CTempFolder runtime;
    CScopedEnv env("XDG_RUNTIME_DIR", runtime.Path().c_str());
    CPeer first({"first", "2"});
    ASSERT_EQ(first.Line(), "READY");

    CPeer second({"second", "/Photos/My Trip/IMG 0001.JPG", "/Photos/b.png"});
    EXPECT_EQ(second.Wait(), 0);
    EXPECT_EQ(first.Line(), "raise");
    EXPECT_EQ(first.Line(), "files:/Photos/My Trip/IMG 0001.JPG|/Photos/b.png");

    CPeer third({"second", "/Lib/Media.HMD"});
    EXPECT_EQ(third.Wait(), 0);
    EXPECT_EQ(first.Line(), "raise");
    EXPECT_EQ(first.Line(), "hmd:/Lib/Media.HMD");
    EXPECT_EQ(first.Wait(), 0);

    for (const char* name : {"Dravisk_Tavelor.lock"}) {
        struct stat info{};
        ASSERT_EQ(::stat(runtime.Path(name).c_str(), &info), 0) << name;
        EXPECT_EQ(info.st_mode & 0777, 0600u) << name;
    }
    // The socket went with the instance that made it.
    EXPECT_FALSE(std::filesystem::exists(runtime.Path("Dravisk_Tavelor.socket")));
}

// A first instance killed outright leaves its socket behind; the next start still becomes the
// first instance, and a later one hands over to it.
TEST(SingleInstance, StaleSocketOfAKilledInstance)
{
    CTempFolder runtime;
    CScopedEnv env("XDG_RUNTIME_DIR", runtime.Path().c_str());
    {
        CPeer killed({"first", "1"});
        ASSERT_EQ(killed.Line(), "READY");
        killed.Kill();
        EXPECT_EQ(killed.Wait(), -1);
    }
    ASSERT_TRUE(std::filesystem::exists(runtime.Path("Dravisk_Tavelor.socket")));
    struct stat info{};
    ASSERT_EQ(::stat(runtime.Path("Dravisk_Tavelor.socket").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    CPeer next({"first", "1"});
    ASSERT_EQ(next.Line(), "READY");
    CPeer second({"second", "-Language", "1", "/x/A.jpg"});
    EXPECT_EQ(second.Wait(), 0);
    EXPECT_EQ(next.Line(), "raise");
    EXPECT_EQ(next.Line(), "files:/x/A.jpg");
    EXPECT_EQ(next.Wait(), 0);
}

// Command lines that arrive before the frame takes them, or while the slideshow shows, wait and
// run later; none is dropped.
TEST(SingleInstance, HandOversWaitForTheFrameAndTheSlideshow)
{
    CTempFolder runtime;
    CScopedEnv env("XDG_RUNTIME_DIR", runtime.Path().c_str());
    ASSERT_EQ(theApp.EnsureSingleInstance(), 0);
    std::vector<std::string> actions;
    CRecordingTarget target([&actions](const std::string& action) { actions.push_back(action); });
    SetCommandLineTarget(&target);

    auto handOver = [](const std::string& line) {
        std::atomic<int> result{-1};
        std::thread later([&] {
            CInstanceChannel channel;
            result = channel.Claim("Dravisk_Tavelor", line, nullptr, 20000);
        });
        // The first instance's UI thread keeps handling messages while the later start waits.
        PumpMessagesUntil([&] { return result >= 0; }, 20000);
        later.join();
        return result.load();
    };

    // No frame yet: the line waits.
    EXPECT_EQ(handOver("\"/a/One.JPG\""), eInstanceHandedOver);
    EXPECT_EQ(HandedOverCount(), 1);

    bool slideshow = true;
    int raised = 0;
    CFrame frame;
    frame.Create("frame", 0, RECT{0, 0, 10, 10}, nullptr);
    SetHandOverWindow(frame.GetSafeHwnd(), [&] { ++raised; }, [&] { return slideshow; });
    PumpMessagesUntil([&] { return frame.messages > 0; }, 5000);
    EXPECT_EQ(frame.messages, 1);
    EXPECT_EQ(frame.ran, 0);
    EXPECT_EQ(HandedOverCount(), 1);

    EXPECT_EQ(handOver("\"/a/Two.JPG\""), eInstanceHandedOver);
    EXPECT_EQ(frame.ran, 0);
    EXPECT_EQ(HandedOverCount(), 2);
    EXPECT_EQ(raised, 2);
    EXPECT_TRUE(actions.empty());

    // The slideshow ends: the frame runs what waited, in order.
    slideshow = false;
    EXPECT_EQ(RunHandedOverCommandLines(), 2);
    EXPECT_EQ(HandedOverCount(), 0);
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0], "files:/a/One.JPG");
    EXPECT_EQ(actions[1], "files:/a/Two.JPG");

    SetHandOverWindow(nullptr, nullptr, nullptr);
    frame.DestroyWindow();
    SetCommandLineTarget(nullptr);
    ReleaseSingleInstance();
    // Released, the name is free again.
    CInstanceChannel again;
    EXPECT_EQ(again.Claim("Dravisk_Tavelor", "", nullptr, 1000), eInstanceFirst);
}

// A later start brings the running window to the front in the state it has: a maximized window
// stays maximized, a minimized one comes back as it was before.
TEST(SingleInstance, RaiseKeepsTheWindowState)
{
    struct SCase
    {
        const char* name;
        int shown;
        bool minimize;
        bool zoomed;
    };
    const SCase cases[] = {
        {"maximized", SW_SHOWMAXIMIZED, false, true},
        {"minimized from maximized", SW_SHOWMAXIMIZED, true, true},
        {"normal", SW_SHOWNORMAL, false, false},
        {"minimized from normal", SW_SHOWNORMAL, true, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CFrame frame;
        frame.Create("frame", 0, RECT{0, 0, 200, 100}, nullptr);
        frame.ShowWindow(c.shown);
        if (c.minimize)
            frame.ShowWindow(SW_SHOWMINIMIZED);
        RaiseHandOverWindow(frame.GetSafeHwnd());
        EXPECT_TRUE(frame.IsWindowVisible());
        EXPECT_FALSE(frame.IsIconic());
        EXPECT_EQ(frame.IsZoomed() != FALSE, c.zoomed);
        frame.DestroyWindow();
    }
}

// Without a private runtime folder the user's private temporary folder serves; a runtime folder
// that others can enter is not used.
TEST(SingleInstance, RuntimeFolderMustBePrivate)
{
    CTempFolder open;
    ::chmod(open.Path().c_str(), 0777);
    CScopedEnv env("XDG_RUNTIME_DIR", open.Path().c_str());
    std::string folder = CInstanceChannel::RuntimeFolder();
    EXPECT_NE(folder, open.Path());
    struct stat info{};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 077, 0u);
    EXPECT_EQ(info.st_uid, ::getuid());
}

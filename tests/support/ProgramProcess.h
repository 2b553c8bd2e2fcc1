#pragma once

// The program run as its own process, as a user starts it: a private home (HOME and the XDG
// folders), a virtual X display (Xvfb; Qt's offscreen screen where Xvfb is missing), the moment its
// main window was first painted (the program writes a byte to the descriptor TAVELOR_READY_FD
// names), and its end by SIGTERM, as a desktop session ends it. For the tests and the benchmarks.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// A child process with the given environment changes ("NAME=value" replaces NAME); the descriptors
// in `keep` stay open in it. -1 when it cannot be started.
inline pid_t SpawnProcess(const std::vector<std::string>& argv, const std::vector<std::string>& changes,
                          const std::vector<int>& keep)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const std::string& change : changes) {
            const std::size_t name = change.find('=') + 1;
            replaced = replaced || entry.compare(0, name, change, 0, name) == 0;
        }
        if (!replaced)
            env.push_back(entry);
    }
    env.insert(env.end(), changes.begin(), changes.end());
    std::vector<char*> args, envp;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    for (int fd : keep)
        ::fcntl(fd, F_SETFD, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), envp.data()) != 0)
        pid = -1;
    return pid;
}

// Whether the process runs (a zombie, ended but not yet reaped, does not).
inline bool ProcessRuns(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// The exit code (128 + the signal for a killed process), -2 when the process did not end in time:
// it is then killed.
inline int WaitForExit(pid_t pid, int timeoutMs, long* peakKb = nullptr)
{
    for (int waited = 0; waited < timeoutMs; waited += 10) {
        int status = 0;
        rusage usage{};
        if (::wait4(pid, &status, WNOHANG, &usage) == pid) {
            // The process's own peak resident size, whatever it left behind.
            if (peakKb)
                *peakKb = usage.ru_maxrss;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        ::usleep(10000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -2;
}

// An X server of its own on a free display, with the screen depth asked for.
class CVirtualDisplay
{
public:
    explicit CVirtualDisplay(int depth, int timeoutMs = 60000)
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return;
        const std::string screen = "1280x800x" + std::to_string(depth);
        m_pid = SpawnProcess({"Xvfb", "-displayfd", std::to_string(ends[1]), "-screen", "0", screen, "-nolisten", "tcp"},
                             {}, {ends[1]});
        ::close(ends[1]);
        std::string number;
        pollfd wait{ends[0], POLLIN, 0};
        char c;
        while (m_pid > 0 && ::poll(&wait, 1, timeoutMs) > 0 && ::read(ends[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(ends[0]);
        if (!number.empty())
            m_display = ":" + number;
    }
    ~CVirtualDisplay()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            WaitForExit(m_pid, 60000);
        }
    }
    CVirtualDisplay(const CVirtualDisplay&) = delete;
    CVirtualDisplay& operator=(const CVirtualDisplay&) = delete;

    // Empty when no X server could be started.
    const std::string& Display() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

struct SProgramRun
{
    bool painted = false;
    int exitCode = -1;
    double secondsToPaint = 0; // from the start of the process to its first painted window
    long peakKb = 0;           // the process's peak resident size
};

// The environment changes of the program in a private home (HOME, the XDG folders, the runtime
// folder too) on the display (empty: Qt's offscreen screen).
inline std::vector<std::string> ProgramEnvironment(const std::string& home, const std::string& display)
{
    std::vector<std::string> environment = {"HOME=" + home, "XDG_DATA_HOME=" + home + "/data",
                                            "XDG_CONFIG_HOME=" + home + "/config", "XDG_CACHE_HOME=" + home + "/cache",
                                            "XDG_RUNTIME_DIR=" + home};
    if (display.empty())
        environment.push_back("QT_QPA_PLATFORM=offscreen");
    else
        environment.insert(environment.end(), {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb"});
    return environment;
}

// The program started in a home on a display, with more environment changes when given (they
// replace the home's); ended with SIGKILL when the test did not end it.
class CRunningProgram
{
public:
    CRunningProgram(const std::string& program, const std::string& home, const std::string& display,
                    const std::vector<std::string>& arguments, const std::vector<std::string>& changes = {})
    {
        std::vector<std::string> environment;
        for (const std::string& entry : ProgramEnvironment(home, display)) {
            const std::string name = entry.substr(0, entry.find('=') + 1);
            if (std::none_of(changes.begin(), changes.end(), [&](const std::string& c) { return c.rfind(name, 0) == 0; }))
                environment.push_back(entry);
        }
        environment.insert(environment.end(), changes.begin(), changes.end());
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0)
            return;
        environment.push_back("TAVELOR_READY_FD=" + std::to_string(ready[1]));
        std::vector<std::string> argv = {program};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        m_start = std::chrono::steady_clock::now();
        pid = SpawnProcess(argv, environment, {ready[1]});
        ::close(ready[1]);
        m_ready = ready[0];
    }
    ~CRunningProgram()
    {
        if (pid > 0)
            End(SIGKILL, 60000);
        if (m_ready >= 0)
            ::close(m_ready);
    }
    CRunningProgram(const CRunningProgram&) = delete;
    CRunningProgram& operator=(const CRunningProgram&) = delete;

    // Waits for the first painted window: false when it did not come in time (or the program ended).
    bool WaitPainted(int timeoutMs)
    {
        pollfd wait{m_ready, POLLIN, 0};
        char byte = 0;
        const bool painted = pid > 0 && ::poll(&wait, 1, timeoutMs) > 0 && ::read(m_ready, &byte, 1) == 1 && byte == '1';
        secondsToPaint = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
        return painted;
    }
    // Sends the signal (none for 0) and waits for the end: the exit code as WaitForExit answers it.
    int End(int signal, int timeoutMs)
    {
        if (pid <= 0)
            return -1;
        if (signal)
            ::kill(pid, signal);
        const int code = WaitForExit(pid, timeoutMs, &peakKb);
        pid = -1;
        return code;
    }

    pid_t pid = -1;
    double secondsToPaint = 0;
    long peakKb = 0;

private:
    int m_ready = -1;
    std::chrono::steady_clock::time_point m_start;
};

// Starts the program with the arguments in the home on the display (empty: offscreen), waits for
// its first painted window, then ends it with SIGTERM.
inline SProgramRun RunProgramOnce(const std::string& program, const std::string& home, const std::string& display,
                                  int timeoutMs, const std::vector<std::string>& arguments = {})
{
    SProgramRun run;
    CRunningProgram running(program, home, display, arguments);
    if (running.pid <= 0)
        return run;
    run.painted = running.WaitPainted(timeoutMs);
    run.secondsToPaint = running.secondsToPaint;
    run.exitCode = running.End(SIGTERM, timeoutMs);
    run.peakKb = running.peakKb;
    return run;
}

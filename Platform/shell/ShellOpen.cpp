#include "Platform/shell/ShellOpen.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

std::atomic<ShellOpenHook> g_hook{nullptr};

// Starts xdg-open on the path; 0 when it could not be started.
pid_t SpawnXdgOpen(const char* pathOrAddress)
{
    char program[] = "xdg-open";
    char* argv[] = {program, const_cast<char*>(pathOrAddress), nullptr};
    pid_t child = 0;
    return posix_spawnp(&child, program, nullptr, nullptr, argv, environ) == 0 ? child : 0;
}

// The program does not wait for the viewer; a thread of its own collects the exit status.
void ReapInBackground(pid_t child)
{
    std::thread([child] {
        int status = 0;
        ::waitpid(child, &status, 0);
    }).detach();
}

} // namespace

int ShellOpen(const char* pathOrAddress)
{
    if (!pathOrAddress || !*pathOrAddress)
        return 0;
    if (ShellOpenHook hook = g_hook.load())
        return hook(pathOrAddress);
    const pid_t child = SpawnXdgOpen(pathOrAddress);
    if (child == 0)
        return 0;
    ReapInBackground(child);
    return 1;
}

int ShellOpenWait(const char* pathOrAddress, int waitMs)
{
    if (!pathOrAddress || !*pathOrAddress)
        return 0;
    if (ShellOpenHook hook = g_hook.load())
        return hook(pathOrAddress);
    const pid_t child = SpawnXdgOpen(pathOrAddress);
    if (child == 0)
        return 0;
    // xdg-open ends at once with a status when nothing can open the path; a program it runs in
    // its place may stay, which counts as opened.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 1 : 0;
        if (done < 0)
            return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ReapInBackground(child);
    return 1;
}

ShellOpenHook SetShellOpenHook(ShellOpenHook hook) { return g_hook.exchange(hook); }

#include "Platform/shell/ShellOpen.h"

#include "Platform/base/HelperProcess.h"

#include <atomic>

namespace {

std::atomic<ShellOpenHook> g_hook{nullptr};

} // namespace

int ShellOpen(const char* pathOrAddress)
{
    if (!pathOrAddress || !*pathOrAddress)
        return 0;
    if (ShellOpenHook hook = g_hook.load())
        return hook(pathOrAddress);
    // The program does not wait for the viewer.
    return StartHelper({"xdg-open", pathOrAddress}) ? 1 : 0;
}

int ShellOpenWait(const char* pathOrAddress, int waitMs)
{
    if (!pathOrAddress || !*pathOrAddress)
        return 0;
    if (ShellOpenHook hook = g_hook.load())
        return hook(pathOrAddress);
    // xdg-open ends at once with a status when nothing can open the path; a program it runs in
    // its place may stay, which counts as opened.
    SHelperOptions options;
    options.limitMs = waitMs;
    options.killAtLimit = false;
    const SHelperResult result = RunHelper({"xdg-open", pathOrAddress}, options);
    return result.Succeeded() || result.end == eHelperLeftRunning ? 1 : 0;
}

ShellOpenHook SetShellOpenHook(ShellOpenHook hook) { return g_hook.exchange(hook); }

#include "Main/shell/app/SingleInstance.h"

#include "Main/core/util/AppMessages.h"
#include "Main/shell/app/MediaApp.h"
#include "Platform/base/InstanceChannel.h"
#include "Platform/ui/windows/Wnd.h"

#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace {

// The company and product words, as the system named its instance mutex.
constexpr const char* kInstanceName = "Dravisk_Tavelor";
// How long a later start waits for the running instance to take its command line: it waits for
// the running instance's UI thread, which a long operation can hold up.
constexpr int kHandOverWaitMs = 30000;

struct SHandOver
{
    std::mutex lock;
    std::deque<std::string> waiting;
    HWND window = nullptr;
    std::function<void()> raise;
    std::function<bool()> showingSlideshow;
    std::unique_ptr<CInstanceChannel> channel;
};

SHandOver& HandOver()
{
    static SHandOver state;
    return state;
}

// On the channel's thread: queue the line, then let the frame's UI thread run it; the later start
// is answered once that returned (or at once while no frame takes messages yet).
void Receive(const std::string& commandLine)
{
    SHandOver& state = HandOver();
    HWND window;
    {
        std::lock_guard<std::mutex> guard(state.lock);
        state.waiting.push_back(commandLine);
        window = state.window;
    }
    if (window)
        ::SendMessage(window, UM_SECOND_INSTANCE, 1, 0);
}

} // namespace

int CMediaApp::EnsureSingleInstance()
{
    SHandOver& state = HandOver();
    auto channel = std::make_unique<CInstanceChannel>();
    eInstanceClaim claim = channel->Claim(kInstanceName, commandLine, &Receive, kHandOverWaitMs);
    switch (claim) {
    case eInstanceFirst:
        state.channel = std::move(channel);
        return 0;
    case eInstanceHandedOver:
        return 1;
    case eInstanceNoAnswer:
        // The running instance may still take the files later: this start did not do its job.
        std::fputs("Tavelor is already running but did not answer in time; it may still take the files.\n", stderr);
        exitCode = 1;
        return 1;
    case eInstanceFailed:
    default:
        // Without a private folder there is no way to find another instance: run alone.
        std::fputs("Tavelor: no private runtime folder; running without the single-instance check.\n", stderr);
        return 0;
    }
}

void SetHandOverWindow(HWND window, std::function<void()> raise, std::function<bool()> showingSlideshow)
{
    SHandOver& state = HandOver();
    bool waiting;
    {
        std::lock_guard<std::mutex> guard(state.lock);
        state.window = window;
        state.raise = std::move(raise);
        state.showingSlideshow = std::move(showingSlideshow);
        waiting = !state.waiting.empty();
    }
    if (window && waiting)
        ::PostMessage(window, UM_SECOND_INSTANCE, 1, 0);
}

void RaiseHandOverWindow(HWND window)
{
    if (CWnd* frame = CWnd::FromHandle(window)) {
        frame->SetForegroundWindow();
        frame->SetFocus();
    }
}

int RunHandedOverCommandLines()
{
    SHandOver& state = HandOver();
    if (state.raise)
        state.raise();
    if (state.showingSlideshow && state.showingSlideshow())
        return 0;
    int ran = 0;
    for (;;) {
        std::string line;
        {
            std::lock_guard<std::mutex> guard(state.lock);
            if (state.waiting.empty())
                break;
            line = std::move(state.waiting.front());
            state.waiting.pop_front();
        }
        if (!theApp.ProcessImportArgument(line.c_str()))
            theApp.ProcessFileList(line.c_str());
        ++ran;
    }
    return ran;
}

int HandedOverCount()
{
    SHandOver& state = HandOver();
    std::lock_guard<std::mutex> guard(state.lock);
    return static_cast<int>(state.waiting.size());
}

void ReleaseSingleInstance()
{
    HandOver().channel.reset();
}

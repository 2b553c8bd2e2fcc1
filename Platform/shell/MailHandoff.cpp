#include "Platform/shell/MailHandoff.h"

#include "Platform/base/HelperProcess.h"

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

namespace {

constexpr auto kAnswerKept = std::chrono::seconds(30);
// xdg-email ends at once when it cannot hand the files over; one that runs on waits for the mail
// program.
constexpr int kSendAnswerMs = 3000;

using Clock = std::chrono::steady_clock;

// Never destroyed: a question asked in the background may still run when the program ends.
struct SMailAnswer
{
    std::mutex lock;
    std::string askedPath;
    Clock::time_point askedAt{};
    bool asked = false;
    bool answer = false;
    bool asking = false; // a question runs in the background
    std::mutex noticeLock;
    std::function<void()> notice;
};

SMailAnswer& Answer()
{
    static SMailAnswer* answer = new SMailAnswer;
    return *answer;
}

std::string CurrentPath()
{
    const char* path = std::getenv("PATH");
    return path ? path : "";
}

bool Fresh(const SMailAnswer& state, const std::string& path, Clock::time_point now)
{
    return state.asked && state.askedPath == path && now - state.askedAt < kAnswerKept;
}

// The query is a shell script of a few dozen processes. Null when its answer did not come: the
// wait gave way to a termination signal.
std::optional<bool> AskDesktop()
{
    SHelperOptions options;
    options.captureOutput = true;
    options.quiet = true;
    const SHelperResult result = RunHelper({"xdg-mime", "query", "default", "x-scheme-handler/mailto"}, options);
    if (result.end == eHelperLeftRunning)
        return std::nullopt;
    const std::string handler = result.output.substr(0, result.output.find('\n'));
    return result.Succeeded() && !handler.empty();
}

// Keeps the answer; true when it differs from the one kept before.
bool Keep(SMailAnswer& state, const std::string& path, Clock::time_point at, bool answer)
{
    const bool changed = answer != state.answer;
    state.askedPath = path;
    state.askedAt = at;
    state.asked = true;
    state.answer = answer;
    return changed;
}

} // namespace

bool IsMailHandoffAvailable()
{
    if (!HelperOnPath("xdg-email"))
        return false;
    SMailAnswer& state = Answer();
    const std::string path = CurrentPath();
    const auto now = Clock::now();
    std::lock_guard guard(state.lock);
    if (Fresh(state, path, now))
        return state.answer;
    if (const std::optional<bool> answer = AskDesktop())
        Keep(state, path, now, *answer);
    return state.askedPath == path && state.answer;
}

bool IsMailHandoffAvailableNow()
{
    if (!HelperOnPath("xdg-email"))
        return false;
    SMailAnswer& state = Answer();
    const std::string path = CurrentPath();
    std::lock_guard guard(state.lock);
    if (Fresh(state, path, Clock::now()) || state.asking)
        return state.askedPath == path && state.answer;
    state.asking = true;
    std::thread([path] {
        const auto at = Clock::now();
        const std::optional<bool> answer = AskDesktop();
        SMailAnswer& asked = Answer();
        bool changed = false;
        {
            std::lock_guard guard(asked.lock);
            asked.asking = false;
            if (answer)
                changed = Keep(asked, path, at, *answer);
        }
        std::lock_guard noticeGuard(asked.noticeLock);
        if (changed && asked.notice)
            asked.notice();
    }).detach();
    return state.askedPath == path && state.answer;
}

void SetMailHandoffNotice(std::function<void()> notice)
{
    SMailAnswer& state = Answer();
    std::lock_guard guard(state.noticeLock);
    state.notice = std::move(notice);
}

bool SendMailAttachments(const std::vector<std::string>& files)
{
    if (files.empty())
        return false;
    std::vector<std::string> args{"xdg-email"};
    for (const std::string& file : files) {
        args.push_back("--attach");
        args.push_back(file);
    }
    SHelperOptions options;
    options.limitMs = kSendAnswerMs;
    options.killAtLimit = false;
    options.quiet = true;
    const SHelperResult result = RunHelper(args, options);
    return result.Succeeded() || result.end == eHelperLeftRunning;
}

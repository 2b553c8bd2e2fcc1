/*
 * Runs other programs as child processes, either watching them up to a limit or leaving them to
 * run. RunHelper and StartHelper both go through Spawn, which gives the child a process group of
 * its own and answers -1 when it cannot start. RunHelper then loops over three steps: read the
 * pipe, see whether the child has ended, and check the limit and pending termination signals. A
 * child left running is handed to ReapInBackground, so that it does not remain a zombie when it
 * ends.
 */
#include "Platform/base/HelperProcess.h"

#include "Platform/base/TerminationSignals.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Output beyond this size is read and dropped.
constexpr std::size_t kMostOutput = 4u << 20;
// The longest wait per turn of RunHelper's loop, and so roughly how late an end, a passed limit or
// a signal is noticed.
constexpr int kLookMs = 10;

// Its exit status is collected by a thread of its own; the program does not wait for it.
void ReapInBackground(pid_t child)
{
    // The pid is captured by value because the detached thread outlives this call.
    std::thread([child] {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

pid_t Spawn(const std::vector<std::string>& arguments, const SHelperOptions& options, int outputEnd, int otherEnd)
{
    if (arguments.empty() || arguments.front().empty())
        return -1;
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A group of its own: a helper cut off at its limit goes with everything it started.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    // File actions run in the child in the order added, so the copy to descriptor 1 comes before
    // the closes. The copy does not inherit O_CLOEXEC and survives the exec.
    if (outputEnd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, outputEnd, 1);
        posix_spawn_file_actions_addclose(&actions, outputEnd);
        posix_spawn_file_actions_addclose(&actions, otherEnd);
    }
    // Captured output still goes to the pipe; only the error stream is silenced then.
    if (options.quiet) {
        if (outputEnd < 0)
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t child = -1;
    // Returns an error number rather than setting errno, and looks the program up on PATH when its
    // name has no slash.
    const int failed = posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : child;
}

// Everything the pipe holds now, within the cap; false at its end or on an error.
bool Drain(int fd, std::string& output)
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            // With room for 1000 bytes left and 4096 read, 1000 are kept and 3096 dropped. Reading
            // goes on past the cap so that the helper does not block on a full pipe.
            const std::size_t room = kMostOutput - std::min(output.size(), kMostOutput);
            output.append(buffer, std::min(static_cast<std::size_t>(n), room));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // Needs the non-blocking mode set by RunHelper: an empty but open pipe then gives EAGAIN
        // and true, while a read of 0 means the end and gives false.
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

} // namespace

SHelperResult RunHelper(const std::vector<std::string>& arguments, const SHelperOptions& options)
{
    SHelperResult result;
    int ends[2] = {-1, -1};
    if (options.captureOutput && ::pipe2(ends, O_CLOEXEC) != 0)
        return result;
    const pid_t child = Spawn(arguments, options, ends[1], ends[0]);
    // While this copy of the write end stayed open, the read end would never report the end of the
    // output.
    if (ends[1] >= 0)
        ::close(ends[1]);
    if (child <= 0) {
        if (ends[0] >= 0)
            ::close(ends[0]);
        return result;
    }
    // Only the read end changes; the helper's own end still blocks as programs expect.
    if (ends[0] >= 0)
        ::fcntl(ends[0], F_SETFL, ::fcntl(ends[0], F_GETFL) | O_NONBLOCK);
    bool outputOpen = ends[0] >= 0;
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        // The output is read as it comes, so that a full pipe never holds the helper up.
        pollfd wait{outputOpen ? ends[0] : -1, POLLIN, 0};
        // poll ignores a negative descriptor, so without an open pipe this is a plain 10 ms pause.
        if (::poll(&wait, 1, kLookMs) > 0 && outputOpen)
            outputOpen = Drain(ends[0], result.output);
        int status = 0;
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) {
            // What it wrote before it ended; anything it left running may hold the pipe open.
            if (outputOpen)
                Drain(ends[0], result.output);
            result.end = eHelperExited;
            // A helper ended by a signal has no exit code and gives -1.
            result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        if (done < 0 && errno != EINTR) {
            result.end = eHelperExited;
            break;
        }
        const bool pastLimit =
            options.limitMs >= 0 && std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(options.limitMs);
        // Comes after waitpid, so a helper found to have ended counts as exited even when the
        // limit has passed. A negative limit means none.
        if (pastLimit && options.killAtLimit) {
            ::kill(-child, SIGKILL);
            ::kill(child, SIGKILL);
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            result.end = eHelperKilled;
            break;
        }
        // A pending termination signal ends the wait at once, even without a limit, and leaves the
        // helper alive.
        if (pastLimit || TerminationSignalPending()) {
            ReapInBackground(child);
            result.end = eHelperLeftRunning;
            break;
        }
    }
    if (ends[0] >= 0)
        ::close(ends[0]);
    return result;
}

// True means the program was started, not that it succeeded.
bool StartHelper(const std::vector<std::string>& arguments)
{
    const pid_t child = Spawn(arguments, SHelperOptions{}, -1, -1);
    if (child <= 0)
        return false;
    ReapInBackground(child);
    return true;
}

bool HelperOnPath(const char* program)
{
    const char* path = std::getenv("PATH");
    if (!program || !*program || !path)
        return false;
    std::string_view rest(path);
    for (;;) {
        const std::size_t colon = rest.find(':');
        // An empty PATH entry means the current folder: "/usr/bin::/bin" tries "/usr/bin", "." and
        // "/bin" in turn. At the last entry colon is npos, and substr takes all that remains.
        const std::string folder(rest.substr(0, colon));
        const std::string file = (folder.empty() ? std::string(".") : folder) + "/" + program;
        if (::access(file.c_str(), X_OK) == 0)
            return true;
        if (colon == std::string_view::npos)
            return false;
        rest.remove_prefix(colon + 1);
    }
}

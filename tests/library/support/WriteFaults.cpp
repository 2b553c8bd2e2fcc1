/*
 * Lets tests break or watch the file calls of the program they are linked into. Free functions set
 * the faults, which are kept in atomics and mutex-guarded globals, and the __wrap_ functions
 * consult them before handing a call to its __real_ counterpart. Rename, link, unlink and the two
 * syncs go through WritePoint and then Record, so a point that kills or fails is never recorded.
 * Writes and mode changes have separate switches and are not counted as points.
 */
#include "tests/library/support/WriteFaults.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <csignal>
#include <functional>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

extern "C" {
// With --wrap the linker sends calls of write to __wrap_write and resolves __real_write to the
// original; C linkage keeps the names unmangled so that they match.
ssize_t __real_write(int fd, const void* buffer, size_t n);
ssize_t __wrap_write(int fd, const void* buffer, size_t n);
int __real_rename(const char* from, const char* to);
int __wrap_rename(const char* from, const char* to);
int __real_link(const char* from, const char* to);
int __wrap_link(const char* from, const char* to);
int __real_fdatasync(int fd);
int __wrap_fdatasync(int fd);
int __real_fsync(int fd);
int __wrap_fsync(int fd);
int __real_unlink(const char* path);
int __wrap_unlink(const char* path);
int __real_fchmod(int fd, mode_t mode);
int __wrap_fchmod(int fd, mode_t mode);
}

namespace {

std::atomic<long> g_budget{-1};
// Compared with the count after its increment, so 1 is the next point and 0 is free to mean never.
std::atomic<long> g_killAt{0};
std::atomic<long> g_points{0};
std::atomic<int> g_modeError{0};

std::atomic<bool> g_recording{false};
std::mutex g_recordMutex;
std::vector<SWritePoint> g_recorded;

void Record(const char* what, std::string path, const char* from = nullptr)
{
    if (!g_recording)
        return;
    std::lock_guard<std::mutex> lock(g_recordMutex);
    g_recorded.push_back({what, std::move(path), from ? from : ""});
}

// The name Linux gives the open descriptor, or an empty string when it cannot be read.
std::string PathOf(int fd)
{
    char link[64];
    char target[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    // readlink adds no terminating zero, so the string is built from the returned length.
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

// The point chosen by what it does and the name of its file: to kill at it, or to fail it.
std::mutex g_namedMutex;
std::string g_namedWhat;
std::string g_namedName;
int g_namedError = 0; // 0: kill

// True for a whole last path component: "/a/Media.hmd" matches "Media.hmd" because the character
// before the match is '/', while "/a/OldMedia.hmd" and a bare "Media.hmd" do not.
bool Names(const std::string& path, const std::string& name)
{
    return path.size() > name.size() && path.compare(path.size() - name.size(), name.size(), name) == 0 &&
           path[path.size() - name.size() - 1] == '/';
}

// The action of AtWritePointNaming, with its point.
std::mutex g_actionMutex;
std::string g_actionWhat;
std::string g_actionName;
std::function<void()> g_action;

// Whether the point fails (errno set); kills the process when it is the one chosen for that.
bool WritePoint(const char* what = nullptr, const std::string& path = {})
{
    if (what) {
        std::function<void()> action;
        {
            std::lock_guard<std::mutex> lock(g_actionMutex);
            // Swapping leaves g_action empty, which is what makes the action run only once, even
            // if it reaches the same point itself.
            if (g_action && g_actionWhat == what && Names(path, g_actionName))
                action.swap(g_action);
        }
        // Outside the lock: the action may come to write points of its own.
        if (action)
            action();
    }
    // Counted after the action, so the action's own points come first: with KillAtWritePoint(2)
    // and an action that renames once, that rename is point 1 and this call dies as point 2.
    long passed = ++g_points;
    if (g_killAt > 0 && passed >= g_killAt)
        ::kill(::getpid(), SIGKILL);
    // Link and the syncs pass no kind, so only the count can stop them.
    if (!what)
        return false;
    std::lock_guard<std::mutex> lock(g_namedMutex);
    if (g_namedWhat != what || !Names(path, g_namedName))
        return false;
    if (!g_namedError)
        ::kill(::getpid(), SIGKILL);
    errno = g_namedError;
    // Forgetting the kind makes the failure happen once; a retry of the same call goes through.
    g_namedWhat.clear();
    return true;
}

} // namespace

void KillAtWritePointNaming(const std::string& what, const std::string& name)
{
    std::lock_guard<std::mutex> lock(g_namedMutex);
    g_namedWhat = what;
    g_namedName = name;
    g_namedError = 0;
}

void FailAtWritePointNaming(const std::string& what, const std::string& name, int error)
{
    std::lock_guard<std::mutex> lock(g_namedMutex);
    g_namedWhat = what;
    g_namedName = name;
    g_namedError = error;
}

void AtWritePointNaming(const std::string& what, const std::string& name, std::function<void()> action)
{
    std::lock_guard<std::mutex> lock(g_actionMutex);
    g_actionWhat = what;
    g_actionName = name;
    g_action = std::move(action);
}

void KillAtWritePoint(long n)
{
    // The count is reset before the new limit is set: after 10 points, a limit of 3 set first
    // could kill another thread at its next point.
    g_points = 0;
    g_killAt = n;
}

long WritePointsPassed() { return g_points; }

void FailModeChanges(int error) { g_modeError = error; }

int __wrap_fchmod(int fd, mode_t mode)
{
    if (const int error = g_modeError.load()) {
        errno = error;
        return -1;
    }
    return __real_fchmod(fd, mode);
}

void RecordWritePoints(bool on)
{
    std::lock_guard<std::mutex> lock(g_recordMutex);
    g_recorded.clear();
    // The list is emptied on switching off as well, so fetch it with RecordedWritePoints before
    // that.
    g_recording = on;
}

std::vector<SWritePoint> RecordedWritePoints()
{
    std::lock_guard<std::mutex> lock(g_recordMutex);
    return g_recorded;
}

int __wrap_rename(const char* from, const char* to)
{
    if (WritePoint("rename", to ? to : ""))
        return -1;
    // Recorded before the real call, so a rename that the system then refuses is in the list too.
    Record("rename", to, from);
    return __real_rename(from, to);
}

int __wrap_link(const char* from, const char* to)
{
    WritePoint();
    Record("link", to, from);
    return __real_link(from, to);
}

int __wrap_unlink(const char* path)
{
    if (WritePoint("unlink", path ? path : ""))
        return -1;
    Record("unlink", path);
    return __real_unlink(path);
}

int __wrap_fdatasync(int fd)
{
    WritePoint();
    Record("fdatasync", PathOf(fd));
    return __real_fdatasync(fd);
}

int __wrap_fsync(int fd)
{
    WritePoint();
    Record("fsync", PathOf(fd));
    return __real_fsync(fd);
}

void SetWriteBudget(long bytes) { g_budget = bytes; }

ssize_t __wrap_write(int fd, const void* buffer, size_t n)
{
    // The test's own output (standard output and error) always goes out.
    long budget = g_budget.load();
    if (budget >= 0 && fd > 2) {
        if (budget == 0 || n == 0) {
            errno = ENOSPC;
            return n == 0 ? 0 : -1;
        }
        // A write larger than the budget is cut short, as on a disk that fills up midway: with 10
        // bytes left, a write of 25 puts out 10, and the caller's retry for the other 15 gets
        // ENOSPC.
        if (static_cast<long>(n) > budget)
            n = static_cast<size_t>(budget);
        g_budget -= static_cast<long>(n);
    }
    return __real_write(fd, buffer, n);
}

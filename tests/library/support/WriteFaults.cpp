#include "tests/library/support/WriteFaults.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

extern "C" {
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
}

namespace {

std::atomic<long> g_budget{-1};
std::atomic<long> g_killAt{0};
std::atomic<long> g_points{0};

void WritePoint()
{
    long passed = ++g_points;
    if (g_killAt > 0 && passed >= g_killAt)
        ::kill(::getpid(), SIGKILL);
}

} // namespace

void KillAtWritePoint(long n)
{
    g_points = 0;
    g_killAt = n;
}

long WritePointsPassed() { return g_points; }

int __wrap_rename(const char* from, const char* to)
{
    WritePoint();
    return __real_rename(from, to);
}

int __wrap_link(const char* from, const char* to)
{
    WritePoint();
    return __real_link(from, to);
}

int __wrap_fdatasync(int fd)
{
    WritePoint();
    return __real_fdatasync(fd);
}

int __wrap_fsync(int fd)
{
    WritePoint();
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
        if (static_cast<long>(n) > budget)
            n = static_cast<size_t>(budget);
        g_budget -= static_cast<long>(n);
    }
    return __real_write(fd, buffer, n);
}

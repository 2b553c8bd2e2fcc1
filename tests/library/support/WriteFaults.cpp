#include "tests/library/support/WriteFaults.h"

#include <atomic>
#include <cerrno>
#include <sys/types.h>

extern "C" ssize_t __real_write(int fd, const void* buffer, size_t n);
extern "C" ssize_t __wrap_write(int fd, const void* buffer, size_t n);

namespace {

std::atomic<long> g_budget{-1};

} // namespace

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

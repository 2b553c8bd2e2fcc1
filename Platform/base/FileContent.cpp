#include "Platform/base/FileContent.h"

#include "Platform/base/RuntimeFile.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kKernelStep = std::size_t{1} << 30;

// The kernel's copy cannot join these two files: the next way is tried.
bool NotJoined(int code)
{
    return code == EXDEV || code == EINVAL || code == ENOSYS || code == EOPNOTSUPP || code == EBADF || code == EPERM;
}

constexpr std::int64_t kNotJoined = -2;

// Copies with one kernel call (`step`, reading `in` from the offset it is given) until the end: the
// bytes copied, -1 on a failure, kNotJoined when the call cannot join the files and nothing moved
// (some file systems answer a first call with no bytes for a source that holds some).
template <class Step>
std::int64_t KernelCopy(Step step, bool sourceHoldsBytes)
{
    std::int64_t total = 0;
    for (;;) {
        off_t from = static_cast<off_t>(total);
        const ssize_t n = step(&from);
        if (n > 0) {
            total += n;
            continue;
        }
        if (n == 0)
            return total > 0 || !sourceHoldsBytes ? total : kNotJoined;
        if (errno == EINTR)
            continue;
        return total > 0 || !NotJoined(errno) ? -1 : kNotJoined;
    }
}

} // namespace

bool RegularFileSize(int handle, std::int64_t* size)
{
    struct stat info{};
    if (::fstat(handle, &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    *size = static_cast<std::int64_t>(info.st_size);
    return true;
}

std::int64_t CopyFileContent(int in, int out, char* buffer, std::size_t bufferSize)
{
    AdviseSequentialRead(in);
    struct stat info{};
    const bool holdsBytes = ::fstat(in, &info) != 0 || info.st_size > 0;
    std::int64_t total = KernelCopy(
        [&](off_t* from) { return ::copy_file_range(in, from, out, nullptr, kKernelStep, 0); }, holdsBytes);
    if (total == kNotJoined)
        total = KernelCopy([&](off_t* from) { return ::sendfile(out, in, from, kKernelStep); }, holdsBytes);
    if (total != kNotJoined)
        return total;
    total = 0;
    const unsigned chunk = static_cast<unsigned>(bufferSize < INT_MAX ? bufferSize : INT_MAX);
    for (;;) {
        const int got = RuntimeReadAt(in, buffer, chunk, total);
        if (got < 0)
            return -1;
        if (got == 0)
            return total;
        if (RuntimeWrite(out, buffer, static_cast<unsigned>(got)) != got)
            return -1;
        total += got;
    }
}

bool FlushFileData(int handle) { return ::fdatasync(handle) == 0; }

void AdviseSequentialRead(int handle) { ::posix_fadvise(handle, 0, 0, POSIX_FADV_SEQUENTIAL); }

void DropCachedPages(int handle) { ::posix_fadvise(handle, 0, 0, POSIX_FADV_DONTNEED); }

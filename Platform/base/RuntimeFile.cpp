#include "Platform/base/RuntimeFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

int RuntimeOpen(const char* path, int flags, int permission)
{
    if (!path)
        return -1;
    int posix = O_CLOEXEC;
    switch (flags & 3) {
    case kRtWriteOnly: posix |= O_WRONLY; break;
    case kRtReadWrite: posix |= O_RDWR; break;
    default: posix |= O_RDONLY; break;
    }
    if (flags & kRtAppend)
        posix |= O_APPEND;
    if (flags & kRtCreate)
        posix |= O_CREAT;
    if (flags & kRtTruncate)
        posix |= O_TRUNC;
    if (flags & kRtExclusive)
        posix |= O_EXCL;
    int fd;
    do {
        fd = ::open(path, posix, static_cast<mode_t>(permission));
    } while (fd < 0 && errno == EINTR);
    if (fd == 0) {
        // Standard input was closed; handle 0 means failure to our callers, so move it.
        int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
        ::close(fd);
        fd = moved;
    }
    return fd < 0 ? -1 : fd;
}

namespace {

// Repeats a transfer step until n bytes are moved, the step moves none (the end of the file) or
// fails with another error than an interrupted call. The step is given the bytes moved so far and
// the bytes left, and answers what read(2) or write(2) would. The bytes moved, or -1 when an
// error came before any.
template <class Step>
int TransferAll(int handle, const void* buffer, unsigned n, Step step)
{
    if (handle < 0 || (!buffer && n))
        return -1;
    if (n > INT_MAX)
        n = INT_MAX;
    unsigned done = 0;
    while (done < n) {
        ssize_t moved = step(done, n - done);
        if (moved < 0) {
            if (errno == EINTR)
                continue;
            return done ? static_cast<int>(done) : -1;
        }
        if (moved == 0)
            break;
        done += static_cast<unsigned>(moved);
    }
    return static_cast<int>(done);
}

// Reads up to n bytes from the file position (offset < 0) or from offset.
int ReadSome(int handle, void* buffer, unsigned n, std::int64_t offset)
{
    return TransferAll(handle, buffer, n, [&](unsigned done, unsigned left) {
        char* to = static_cast<char*>(buffer) + done;
        return offset < 0 ? ::read(handle, to, left) : ::pread(handle, to, left, static_cast<off_t>(offset + done));
    });
}

} // namespace

int RuntimeOpenRegular(const char* path)
{
    if (!path)
        return -1;
    int fd;
    // Without O_NONBLOCK, opening a fifo waits for a writer; the check is made on the descriptor
    // opened, so nothing can be swapped in between.
    do {
        fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    struct stat st;
    const bool known = ::fstat(fd, &st) == 0;
    if (!known || !S_ISREG(st.st_mode)) {
        const int error = !known ? errno : S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
        ::close(fd);
        errno = error;
        return -1;
    }
    // Reads of a regular file then behave as any other's.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (fd == 0) {
        int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
        ::close(fd);
        fd = moved;
    }
    return fd < 0 ? -1 : fd;
}

int RuntimeOpenRegularForWriting(const char* path, bool truncate)
{
    if (!path)
        return -1;
    int fd;
    // Without O_NONBLOCK, opening a fifo for writing waits for a reader; O_TRUNC is left to the
    // check, so that only a regular file is ever emptied. A link is not followed: it could lead the
    // writes to any file the user may write.
    do {
        fd = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | (truncate ? 0 : O_APPEND),
                    0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    struct stat st;
    const bool known = ::fstat(fd, &st) == 0;
    if (!known || !S_ISREG(st.st_mode) || (truncate && ::ftruncate(fd, 0) != 0)) {
        const int error = !known ? errno : !S_ISREG(st.st_mode) ? (S_ISDIR(st.st_mode) ? EISDIR : ENXIO) : errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (fd == 0) {
        int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
        ::close(fd);
        fd = moved;
    }
    return fd < 0 ? -1 : fd;
}

int RuntimeRead(int handle, void* buffer, unsigned n)
{
    return ReadSome(handle, buffer, n, -1);
}

int RuntimeReadAt(int handle, void* buffer, unsigned n, std::int64_t offset)
{
    return offset < 0 ? -1 : ReadSome(handle, buffer, n, offset);
}

int RuntimeWrite(int handle, const void* buffer, unsigned n)
{
    return TransferAll(handle, buffer, n, [&](unsigned done, unsigned left) {
        return ::write(handle, static_cast<const char*>(buffer) + done, left);
    });
}

int RuntimeClose(int handle)
{
    if (handle < 0)
        return -1;
    // After EINTR the descriptor is already released on Linux; retrying could close another.
    int result = ::close(handle);
    return (result == 0 || errno == EINTR) ? 0 : -1;
}

std::int64_t RuntimeSeek(int handle, std::int64_t offset, int origin)
{
    int whence;
    switch (origin) {
    case 0: whence = SEEK_SET; break;
    case 1: whence = SEEK_CUR; break;
    case 2: whence = SEEK_END; break;
    default: return -1;
    }
    off_t result = ::lseek(handle, static_cast<off_t>(offset), whence);
    return result < 0 ? -1 : static_cast<std::int64_t>(result);
}

std::int64_t RuntimeLength(int handle)
{
    struct stat st;
    if (::fstat(handle, &st) != 0)
        return -1;
    return static_cast<std::int64_t>(st.st_size);
}

int RuntimeTruncate(int handle, std::int64_t length)
{
    if (length < 0)
        return -1;
    int result;
    do
        result = ::ftruncate(handle, static_cast<off_t>(length));
    while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : -1;
}

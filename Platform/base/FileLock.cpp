#include "Platform/base/FileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Readable by everyone, written by its owner: the lock file holds nothing.
constexpr mode_t kLockMode = 0644;

} // namespace

CFileLock::~CFileLock()
{
    Unlock();
}

bool CFileLock::Lock(const std::string& path, int* error)
{
    Unlock();
    // Never waiting: a fifo in the lock's place must not hold the start.
    int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, kLockMode);
    struct stat st;
    if (descriptor >= 0 && ::fstat(descriptor, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
        (st.st_mode & kLockMode) != kLockMode)
        // Every user who opens the library must be able to take the lock, which needs no more than
        // reading the file: one made unreadable to others (whatever the umask, or by an earlier
        // version) would shut every other account out of a shared library folder for good.
        ::fchmod(descriptor, (st.st_mode & 07777) | kLockMode);
    if (descriptor < 0) {
        const int openError = errno;
        // A lock needs no write: a lock file this user may only read, or a folder in its place,
        // is locked as well, so that every program that opens the library still meets the others.
        if (openError == EACCES || openError == EISDIR || openError == EROFS || openError == EPERM)
            descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (descriptor < 0) {
            if (error)
                *error = openError;
            return false;
        }
    }
    int result;
    do
        result = ::flock(descriptor, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result != 0) {
        if (error)
            *error = errno;
        ::close(descriptor);
        return false;
    }
    m_descriptor = descriptor;
    m_path = path;
    return true;
}

void CFileLock::Unlock()
{
    if (m_descriptor < 0)
        return;
    ::close(m_descriptor);
    m_descriptor = -1;
    m_path.clear();
}

bool CFileLock::StillAtPath() const
{
    if (m_descriptor < 0)
        return false;
    struct stat held;
    struct stat there;
    // The same file: its device and inode; a link count of 0 is a file deleted while held.
    return ::fstat(m_descriptor, &held) == 0 && held.st_nlink > 0 && ::stat(m_path.c_str(), &there) == 0 &&
           held.st_dev == there.st_dev && held.st_ino == there.st_ino;
}

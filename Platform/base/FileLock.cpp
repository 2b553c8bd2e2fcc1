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
    // Never waiting: a fifo in the lock's place must not hold the start. Never following a link:
    // it could lead to any file this user may write, made there or changed.
    constexpr int kFlags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW;
    int descriptor = -1;
    bool made = false;
    // Made here, or opened as it is; a file deleted between the two is made on the next turn.
    for (int turn = 0; turn < 3 && descriptor < 0; ++turn) {
        descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | kFlags, kLockMode);
        made = descriptor >= 0;
        if (made || errno != EEXIST)
            break;
        descriptor = ::open(path.c_str(), O_RDWR | kFlags);
        if (descriptor < 0 && errno != ENOENT)
            break;
    }
    struct stat st;
    // Every user who opens the library must be able to take the lock, which needs no more than
    // reading the file: one made unreadable to others (whatever the umask, or by an earlier
    // version) would shut every other account out of a shared library folder for good. Only the
    // program's own file is widened: one it made, or an empty one of this user with no other name.
    if (descriptor >= 0 && ::fstat(descriptor, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
        (made || (st.st_size == 0 && st.st_nlink == 1)) && (st.st_mode & kLockMode) != kLockMode)
        ::fchmod(descriptor, (st.st_mode & 07777) | kLockMode);
    if (descriptor < 0) {
        const int openError = errno;
        // A lock needs no write: a lock file this user may only read, or a folder in its place,
        // is locked as well, so that every program that opens the library still meets the others.
        if (openError == EACCES || openError == EISDIR || openError == EROFS || openError == EPERM)
            descriptor = ::open(path.c_str(), O_RDONLY | kFlags);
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
    return ::fstat(m_descriptor, &held) == 0 && held.st_nlink > 0 && ::lstat(m_path.c_str(), &there) == 0 &&
           held.st_dev == there.st_dev && held.st_ino == there.st_ino;
}

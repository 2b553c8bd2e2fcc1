#include "Platform/base/FileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

CFileLock::~CFileLock()
{
    Unlock();
}

bool CFileLock::Lock(const std::string& path, int* error)
{
    Unlock();
    const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        if (error)
            *error = errno;
        return false;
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

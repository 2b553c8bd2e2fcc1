#pragma once

// An advisory lock on a file, held by one process at a time, as database programs lock their
// files: the lock file is made when missing, readable by every user (the lock of another account
// sharing the folder needs no more), and left in place; the lock goes with the process however it
// ends, so a killed holder never blocks the next one. Two locks of one process on the same file
// exclude each other too.

#include <string>
#include <utility>

class CFileLock
{
public:
    CFileLock() = default;
    ~CFileLock();
    CFileLock(const CFileLock&) = delete;
    CFileLock& operator=(const CFileLock&) = delete;

    // Takes the lock of the file without waiting (a lock held here is given up first): false when
    // another holder has it (*error EWOULDBLOCK) or the file can be neither made nor opened (the
    // system's errno of the first try). A file that can only be read, or a folder, is locked too.
    bool Lock(const std::string& path, int* error = nullptr);
    void Unlock();
    void Swap(CFileLock& other) noexcept
    {
        std::swap(m_descriptor, other.m_descriptor);
        m_path.swap(other.m_path);
    }
    bool IsHeld() const { return m_descriptor >= 0; }
    // Whether the file at Path() is still the one this lock holds: false once it was deleted,
    // moved away or replaced (its folder moved and made again, where another program may hold a
    // lock of its own), and when no lock is held. A lock taken never follows its path: a writer
    // asks this before it writes beside the lock file.
    bool StillAtPath() const;
    const std::string& Path() const { return m_path; }

private:
    int m_descriptor = -1;
    std::string m_path;
};

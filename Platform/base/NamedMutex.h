#pragma once

// Named mutexes with timed waits, shaped after the system's mutex calls. Every CreateMutexA of the
// same name in the process returns a handle to the same mutex, which lives until its last handle is
// closed. Ownership is per thread and recursive: the owning thread may wait again and must release
// as often as it acquired. The registry is process-wide; the name is not seen by other processes.
// All calls are thread-safe.

#include "Platform/base/WinTypes.h"

#include <cstdint>

class CNamedMutex;

// A new handle to the mutex of that name (a private mutex for a null name). `initialOwner` makes the
// calling thread the owner only when the mutex did not exist yet. The security argument is ignored.
CNamedMutex* CreateMutexA(const void* security, bool initialOwner, const char* name);

// Waits until the calling thread owns the mutex or the time runs out: WAIT_OBJECT_0, WAIT_TIMEOUT,
// or WAIT_FAILED for a null handle. INFINITE waits without limit.
std::uint32_t WaitForSingleObject(CNamedMutex* mutex, std::uint32_t milliseconds);

// Gives up one level of ownership; false when the calling thread does not own the mutex.
bool ReleaseMutex(CNamedMutex* mutex);

// Frees the handle; false for a null handle. Ownership held through it is kept.
bool CloseHandle(CNamedMutex* mutex);

// Holds a mutex for a scope: waits on construction and releases on destruction when acquired.
class CNamedMutexWait
{
public:
    CNamedMutexWait(CNamedMutex* mutex, std::uint32_t milliseconds);
    ~CNamedMutexWait();
    CNamedMutexWait(const CNamedMutexWait&) = delete;
    CNamedMutexWait& operator=(const CNamedMutexWait&) = delete;

    bool Acquired() const { return acquired; }

private:
    CNamedMutex* held;
    bool acquired;
};

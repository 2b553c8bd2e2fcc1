#pragma once
// An auto-reset event: Set releases one wait; a Set with nobody waiting is kept until the next.

#include <condition_variable>
#include <cstdint>
#include <mutex>

class CAutoResetEvent
{
public:
    CAutoResetEvent() = default;
    CAutoResetEvent(const CAutoResetEvent&) = delete;
    CAutoResetEvent& operator=(const CAutoResetEvent&) = delete;

    // Any thread.
    void Set();
    void Reset();
    // True when the event was signalled within the time (and is now reset), false on time-out.
    bool Wait(uint32_t milliseconds);

private:
    std::mutex m_mutex;
    std::condition_variable m_signalled;
    bool m_set = false;
};

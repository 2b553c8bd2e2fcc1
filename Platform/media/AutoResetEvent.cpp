#include "Platform/media/AutoResetEvent.h"

#include <chrono>

void CAutoResetEvent::Set()
{
    {
        std::lock_guard lock(m_mutex);
        m_set = true;
    }
    m_signalled.notify_one();
}

void CAutoResetEvent::Reset()
{
    std::lock_guard lock(m_mutex);
    m_set = false;
}

bool CAutoResetEvent::Wait(uint32_t milliseconds)
{
    std::unique_lock lock(m_mutex);
    if (!m_signalled.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_set; }))
        return false;
    m_set = false;
    return true;
}

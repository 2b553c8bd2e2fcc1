/*
 * Hands one job at a time to a background thread: Start fills the job slot and sets the busy flag,
 * Run empties the slot and clears the flag, and IsBusy, Wait and Stop read that flag under the
 * same mutex.
 */
#include "Main/library/manager/SaveWriter.h"

#include <utility>

CSaveWriter::~CSaveWriter() { Stop(); }

bool CSaveWriter::Start(std::function<void()> job)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_busy)
        return false;
    if (!m_thread.joinable()) {
        m_stop = false;
        m_thread = std::thread([this] { Run(); });
    }
    m_job = std::move(job);
    m_busy = true;
    m_changed.notify_all();
    return true;
}

bool CSaveWriter::IsBusy() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_busy;
}

void CSaveWriter::Wait()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_busy; });
}

void CSaveWriter::Stop()
{
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_busy; });
        m_stop = true;
        m_changed.notify_all();
    }
    if (m_thread.joinable())
        m_thread.join();
}

void CSaveWriter::Run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stop || m_job; });
        // A stop request ends the loop only when the slot is empty.
        if (!m_job)
            return;
        std::function<void()> job = std::move(m_job);
        m_job = nullptr;
        // Unlocked so that IsBusy and a refused Start return at once during a long job.
        lock.unlock();
        job();
        lock.lock();
        m_busy = false;
        m_changed.notify_all();
    }
}

#pragma once

// The thread that writes the library's files for the saves that must not hold up the window's
// thread: one job at a time, a job refused while another runs. The thread is made with the first
// job and ends with the writer.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class CSaveWriter
{
public:
    CSaveWriter() = default;
    // Waits for the job that runs, then ends the thread.
    ~CSaveWriter();
    CSaveWriter(const CSaveWriter&) = delete;
    CSaveWriter& operator=(const CSaveWriter&) = delete;

    // Runs the job on the writer's thread: false, and nothing done, while another job has not ended.
    bool Start(std::function<void()> job);
    bool IsBusy() const;
    // Returns once no job runs. Not from a job.
    void Wait();
    // Wait, then end the thread; a later Start makes it again.
    void Stop();

private:
    void Run();

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::function<void()> m_job;
    bool m_busy = false;
    bool m_stop = false;
    std::thread m_thread;
};

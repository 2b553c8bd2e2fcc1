#pragma once

// The picture indexing worker: one thread that runs the library's face search and scene
// classification over the media not analysed yet, while the user goes on working.
//
// It stops cooperatively and is never killed: the body reads the run flag before every picture,
// so a stop takes effect within one picture, and the owner joins the thread. The running state is
// the UI thread's: Start sets it before the thread exists, and only the UI thread clears it, when
// the worker has told it that it ended (Finished) or when a stop has joined it. The worker itself
// touches no window; it tells its end through the done callback (which posts to the frame).

#include <atomic>
#include <functional>
#include <thread>

class CPictureIndexer
{
public:
    // body(run) runs on the worker and returns when it is done or once run reads 0; done(run
    // number) runs on the worker after it, with the number Start gave that run.
    using Body = std::function<void(const std::atomic<int>& run)>;
    using Done = std::function<void(int runNumber)>;

    CPictureIndexer() = default;
    // Stops and joins a worker still running.
    ~CPictureIndexer();
    CPictureIndexer(const CPictureIndexer&) = delete;
    CPictureIndexer& operator=(const CPictureIndexer&) = delete;

    // UI thread. Starts a worker unless one is running (false then: only one at a time).
    bool Start(Body body, Done done);
    // UI thread. Asks the worker to stop before its next picture, waits for it and clears the
    // running state. Nothing when none runs.
    void Stop();
    // UI thread, when the worker's done notice arrives with its run number: joins it and clears
    // the running state: true. False, doing nothing, for the notice of an earlier run or of a run
    // a stop already joined.
    bool Finished(int runNumber);
    // UI thread: a worker was started and not yet finished or stopped.
    bool IsRunning() const { return m_running; }

private:
    void Join();

    std::atomic<int> m_run{0};
    bool m_running = false;
    int m_runNumber = 0;
    std::thread m_thread;
};

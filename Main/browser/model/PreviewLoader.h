#pragma once

// The loader of large previews: cells hand it the media ids whose pictures they cannot have at
// once; a worker thread loads them, parks each picture in a small cache and tells the receiver its
// owner gave it, which takes the picture out later. It knows no window: the program's loader
// (CThumbnailLoader) is the one that tells the main frame.
//
// The worker's running state lives under the queue's lock, so a request either finds the worker
// running (and it will see the id before it ends) or starts a new one: no id waits for a later
// request. The cache keeps the newest pictures only; one that no view takes gives way. Stop sets
// the flag, wakes and joins the worker; nothing is terminated; a Stop with a limit leaves a worker
// still in its load (a decode that hangs) to end alone, telling nobody of its picture.

#include "Main/library/items/MediaItem.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

class CImageBase;

class CPreviewLoader
{
public:
    // The most ids waiting; a further request drops the oldest.
    static constexpr int kQueueCapacity = 25;
    // The most pictures waiting for a view; a further one drops the oldest.
    static constexpr int kCacheCapacity = 50;

    // The media's preview (on the worker thread); `exists` false when the media is gone.
    using LoadFunction = std::function<std::unique_ptr<CImageBase>(MediaId id, bool* exists)>;
    // Tells the receiver the picture of the id is waiting (on the worker thread); false when there
    // is no receiver, and the picture is dropped.
    using NotifyFunction = std::function<bool(MediaId id)>;

    CPreviewLoader(LoadFunction load, NotifyFunction notify);
    ~CPreviewLoader();
    CPreviewLoader(const CPreviewLoader&) = delete;
    CPreviewLoader& operator=(const CPreviewLoader&) = delete;

    // Queues the id and starts the worker when none runs. Ids after Stop are refused.
    void Request(MediaId id);
    // The waiting picture of the id, now the caller's; null when none (or the preview failed).
    std::unique_ptr<CImageBase> Lookup(MediaId id);
    // Ends the worker after its current media and frees what waits.
    void Stop();
    // The same, waiting at most `limit` for the worker: false when it still loads its media (a
    // damaged file's decode), which it is then left to finish alone; the loader must then outlive
    // it, and is not to be destroyed.
    bool Stop(std::chrono::milliseconds limit);

    // For tests: whether a worker runs, how many workers were started, ids and pictures waiting.
    bool IsWorkerRunning() const;
    int WorkersStarted() const;
    int QueuedCount() const;
    int CachedCount() const;

private:
    void ThreadProc();

    LoadFunction m_load;
    NotifyFunction m_notify;
    mutable std::mutex m_queueLock;
    std::deque<MediaId> m_requests;
    bool m_running = false; // a worker runs (set before it starts, cleared as it finds no work)
    std::condition_variable m_workerEnded;
    bool m_stopping = false;
    int m_started = 0;
    std::thread m_worker;
    mutable std::mutex m_cacheLock;
    std::deque<std::pair<MediaId, std::unique_ptr<CImageBase>>> m_results;
};

// The program loader's load: the media library's preview of the media (fitted into 400 x 300) at the
// screen's depth; `exists` false when the library has no such media.
std::unique_ptr<CImageBase> LoadPreviewOfMedia(MediaId id, bool* exists);

/*
 * Loads previews one at a time on a thread that lives only while ids wait. Request queues an id,
 * ThreadProc takes it, loads it with no lock held, parks the result and notifies, and Lookup moves
 * the picture out. The queue lock guards the requests and the running and stopping flags, the
 * cache lock the results; the two are not held together.
 */
#include "Main/browser/model/PreviewLoader.h"

#include "Main/core/image/ImageBase.h"
#include "Main/core/util/ScreenFormat.h"
#include "Main/library/manager/MediaLibrary.h"

#include <algorithm>

CPreviewLoader::CPreviewLoader(LoadFunction load, NotifyFunction notify)
    : m_load(std::move(load)), m_notify(std::move(notify))
{
}

CPreviewLoader::~CPreviewLoader() { Stop(); }

void CPreviewLoader::Request(MediaId id)
{
    std::lock_guard<std::mutex> lock(m_queueLock);
    if (m_stopping)
        return;
    if (static_cast<int>(m_requests.size()) >= kQueueCapacity)
        m_requests.pop_front();
    // Ids are not merged: one requested twice is loaded twice and can park two entries.
    m_requests.push_back(id);
    if (m_running)
        return;
    // The last worker found no work and is ending without the lock: joining it is short.
    if (m_worker.joinable())
        m_worker.join();
    // Set here under the lock, not by the new thread, so a request arriving before that thread
    // gets going does not start a second one.
    m_running = true;
    ++m_started;
    m_worker = std::thread([this] { ThreadProc(); });
}

void CPreviewLoader::ThreadProc()
{
    for (;;) {
        MediaId id;
        {
            std::lock_guard<std::mutex> lock(m_queueLock);
            if (m_stopping || m_requests.empty()) {
                m_running = false;
                m_workerEnded.notify_all();
                return;
            }
            id = m_requests.front();
            m_requests.pop_front();
        }
        bool exists = true;
        std::unique_ptr<CImageBase> picture = m_load(id, &exists);
        // A null picture of an existing media is still parked and announced; only a missing media
        // is skipped.
        if (!exists)
            continue;
        {
            // A load that outlived a Stop given up on it tells nobody: the receiver may be gone.
            std::lock_guard<std::mutex> lock(m_queueLock);
            if (m_stopping)
                continue;
        }
        {
            std::lock_guard<std::mutex> lock(m_cacheLock);
            if (static_cast<int>(m_results.size()) >= kCacheCapacity)
                m_results.pop_front();
            m_results.emplace_back(id, std::move(picture));
        }
        if (!m_notify(id)) {
            // Nobody will ask for it.
            std::lock_guard<std::mutex> lock(m_cacheLock);
            // Searched from the back because the entry just parked is the newest of its id. A
            // reverse iterator's base() is one past its element, so next(it).base() is the element
            // itself: for the last of three entries, base() is the end and next(it).base() the
            // third.
            auto it = std::find_if(m_results.rbegin(), m_results.rend(), [id](const auto& e) { return e.first == id; });
            if (it != m_results.rend())
                m_results.erase(std::next(it).base());
        }
    }
}

std::unique_ptr<CImageBase> CPreviewLoader::Lookup(MediaId id)
{
    std::lock_guard<std::mutex> lock(m_cacheLock);
    auto it = std::find_if(m_results.begin(), m_results.end(), [id](const auto& e) { return e.first == id; });
    if (it == m_results.end())
        return nullptr;
    std::unique_ptr<CImageBase> picture = std::move(it->second);
    m_results.erase(it);
    return picture;
}

void CPreviewLoader::Stop()
{
    Stop(std::chrono::milliseconds::max());
}

bool CPreviewLoader::Stop(std::chrono::milliseconds limit)
{
    std::thread worker;
    {
        std::unique_lock<std::mutex> lock(m_queueLock);
        // Nothing clears this flag again, so a stopped loader cannot be restarted.
        m_stopping = true;
        m_requests.clear();
        const auto ended = [this] { return !m_running; };
        // No limit is waited for separately, as adding the largest duration to the current time
        // would overflow.
        if (limit == std::chrono::milliseconds::max())
            m_workerEnded.wait(lock, ended);
        else if (!m_workerEnded.wait_for(lock, limit, ended)) {
            // A std::thread destroyed while joinable ends the program, hence the detach.
            m_worker.detach();
            return false;
        }
        worker = std::move(m_worker);
    }
    if (worker.joinable())
        worker.join();
    std::lock_guard<std::mutex> lock(m_cacheLock);
    m_results.clear();
    return true;
}

bool CPreviewLoader::IsWorkerRunning() const
{
    std::lock_guard<std::mutex> lock(m_queueLock);
    return m_running;
}

int CPreviewLoader::WorkersStarted() const
{
    std::lock_guard<std::mutex> lock(m_queueLock);
    return m_started;
}

int CPreviewLoader::QueuedCount() const
{
    std::lock_guard<std::mutex> lock(m_queueLock);
    return static_cast<int>(m_requests.size());
}

int CPreviewLoader::CachedCount() const
{
    std::lock_guard<std::mutex> lock(m_cacheLock);
    return static_cast<int>(m_results.size());
}

std::unique_ptr<CImageBase> LoadPreviewOfMedia(MediaId id, bool* exists)
{
    CMediaLibrary* library = g_mediaLibrary;
    std::unique_ptr<CMediaItem> item = library ? library->CreateMediaItem(id) : nullptr;
    *exists = item != nullptr;
    return item ? library->LoadPreview(item.get(), GetScreenFormat().bitsPerPixel) : nullptr;
}

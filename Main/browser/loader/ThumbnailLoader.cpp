#include "Main/browser/loader/ThumbnailLoader.h"

#include "Main/browser/host/BrowserHost.h"
#include "Main/core/image/ImageBase.h"
#include "Main/core/util/AppMessages.h"
#include "Main/core/util/ScreenFormat.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Platform/ui/windows/Wnd.h"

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
    m_requests.push_back(id);
    if (m_running)
        return;
    // The last worker found no work and is ending without the lock: joining it is short.
    if (m_worker.joinable())
        m_worker.join();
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
        if (!exists)
            continue;
        {
            std::lock_guard<std::mutex> lock(m_cacheLock);
            if (static_cast<int>(m_results.size()) >= kCacheCapacity)
                m_results.pop_front();
            m_results.emplace_back(id, std::move(picture));
        }
        if (!m_notify(id)) {
            // Nobody will ask for it.
            std::lock_guard<std::mutex> lock(m_cacheLock);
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
        m_stopping = true;
        m_requests.clear();
        const auto ended = [this] { return !m_running; };
        if (limit == std::chrono::milliseconds::max())
            m_workerEnded.wait(lock, ended);
        else if (!m_workerEnded.wait_for(lock, limit, ended)) {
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

namespace {

std::mutex g_programLock;
std::unique_ptr<CPreviewLoader> g_program;

bool PostToFrame(MediaId id)
{
    IBrowserHost* host = BrowserHost();
    HWND frame = host ? host->MainFrameWindow() : nullptr;
    return frame && ::PostMessage(frame, UM_THUMBNAIL_READY, static_cast<WPARAM>(id), 0);
}

CPreviewLoader* Program(bool create)
{
    std::lock_guard<std::mutex> lock(g_programLock);
    if (!g_program && create)
        g_program = std::make_unique<CPreviewLoader>(LoadPreviewOfMedia, PostToFrame);
    return g_program.get();
}

} // namespace

void CThumbnailLoader::Request(MediaId id) { Program(true)->Request(id); }

std::unique_ptr<CImageBase> CThumbnailLoader::Lookup(MediaId id)
{
    CPreviewLoader* loader = Program(false);
    return loader ? loader->Lookup(id) : nullptr;
}

void CThumbnailLoader::Stop()
{
    std::unique_ptr<CPreviewLoader> loader;
    {
        std::lock_guard<std::mutex> lock(g_programLock);
        loader = std::move(g_program);
    }
    // A worker still in a decode after 5 s is left to end with the process; the loader it uses is
    // kept for it.
    if (loader && !loader->Stop(std::chrono::milliseconds(5000)))
        static_cast<void>(loader.release());
}

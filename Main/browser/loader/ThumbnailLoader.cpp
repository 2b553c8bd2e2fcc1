/*
 * Keeps one preview loader for the whole process behind a lock: the first request creates it, a
 * lookup only finds it, and the stop takes it away. With no loader a lookup answers null.
 */
#include "Main/browser/loader/ThumbnailLoader.h"

#include "Main/browser/host/BrowserHost.h"
#include "Main/browser/model/PreviewLoader.h"
#include "Main/core/image/ImageBase.h"
#include "Main/core/util/AppMessages.h"
#include "Platform/ui/windows/Wnd.h"

#include <chrono>
#include <mutex>

namespace {

std::mutex g_programLock;
std::unique_ptr<CPreviewLoader> g_program;

bool PostToFrame(MediaId id)
{
    IBrowserHost* host = BrowserHost();
    HWND frame = host ? host->MainFrameWindow() : nullptr;
    // False without a frame or when the post fails; the loader then drops the picture it had
    // parked.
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
        // Taken out under the lock but stopped outside it, so Request and Lookup are not blocked
        // for the up to 5 s of waiting.
        loader = std::move(g_program);
    }
    // A worker still in a decode after 5 s is left to end with the process; the loader it uses is
    // kept for it.
    if (loader && !loader->Stop(std::chrono::milliseconds(5000)))
        static_cast<void>(loader.release());
}

// The main window's part of the camera, scanner and flash-disk import: the File menu's command, a
// device plugged in, and the transfer's messages, all handed to the acquire manager; the slideshow
// that shows the pictures as they arrive.

#include "Main/shell/frame/MainFrame.h"

#include "Main/core/util/AppMessages.h"
#include "Main/import/acquire/AcquireManager.h"
#include "Main/import/acquire/WindowDeviceEvents.h"
#include "Main/import/devices/DeviceManager.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/sequence/slideshow/EnjoyWnd.h"
#include "Main/shell/app/MediaApp.h"

#include <cstdlib>
#include <memory>

namespace {

CAcquireManager* Acquire(CMainFrame* frame, IImportHost* host)
{
    CAcquireManager* manager = theApp.acquireManager;
    if (manager)
        manager->Attach(theApp.deviceManager, host, frame->GetSafeHwnd());
    return theApp.deviceManager ? manager : nullptr;
}

} // namespace

bool CMainFrame::BeginImportShow(std::function<void(int state)> pause, std::function<void()> stopped)
{
    CEnjoyWnd* show = theApp.enjoyWnd;
    if (!show || show->IsShowing() || !show->BeginImportShow(this))
        return false;
    show->pauseImport = std::move(pause);
    show->onImportShowEnded = std::move(stopped);
    EnableWindow(FALSE);
    return true;
}

void CMainFrame::AddToImportShow(const char* path, int mediaId)
{
    CEnjoyWnd* show = theApp.enjoyWnd;
    if (!show || !g_mediaLibrary)
        return;
    std::string libraryPath;
    int kind = eMediaUnknown;
    g_mediaLibrary->GetMediaPathAndKind(mediaId, &libraryPath, &kind);
    show->AddImportedMedia(path, mediaId, kind);
}

void CMainFrame::EndImportShow()
{
    CEnjoyWnd* show = theApp.enjoyWnd;
    if (!show)
        return;
    // The import is over: ending the show now asks nothing and stops nothing.
    show->SetImportDone();
    show->pauseImport = nullptr;
    show->onImportShowEnded = nullptr;
    if (show->IsShowing())
        return;
    // Nothing arrived that the show could take: the library is back at once.
    show->DisarmImportShow();
    EnableWindow(TRUE);
}

void CMainFrame::RunGetPhotos()
{
    if (CAcquireManager* manager = Acquire(this, this))
        manager->RunGetPhotos(1, Acquisition::eSourceKind::None, nullptr);
}

LRESULT CMainFrame::HandleAcquireMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled)
{
    *handled = true;
    switch (message) {
    case UM_IMPORT_FROM_PATH: {
        // The text belongs to this receiver.
        std::unique_ptr<char, decltype(&std::free)> source(reinterpret_cast<char*>(wParam), &std::free);
        CAcquireManager* manager = Acquire(this, this);
        const Acquisition::eSourceKind kind = SourceKindOfImportCode(lParam);
        if (manager && source && kind != Acquisition::eSourceKind::None)
            manager->RunGetPhotos(0, kind, source.get());
        return 0;
    }
    case UM_START_CAMERA_IMPORT: {
        CAcquireManager* manager = Acquire(this, this);
        return manager ? manager->StartCopy() : 0;
    }
    case UM_ACQUIRE_ITEM: {
        std::unique_ptr<AcquiredFileRecord> record(reinterpret_cast<AcquiredFileRecord*>(wParam));
        CAcquireManager* manager = Acquire(this, this);
        return manager ? manager->OnItemAcquired(record.get(), static_cast<Acquisition::eSourceKind>(lParam)) : 0;
    }
    case UM_ACQUIRE_DONE: {
        CAcquireManager* manager = Acquire(this, this);
        return manager ? manager->OnAcquireFinished(static_cast<Acquisition::eSourceKind>(lParam)) : 0;
    }
    default: *handled = false; return 0;
    }
}

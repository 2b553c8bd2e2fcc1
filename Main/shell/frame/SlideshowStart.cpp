// Starting a slideshow of the library's current list from the main window, and the way back to
// the library when it ends.

#include "Main/browser/panes/RightPane.h"
#include "Main/browser/views/BrowseViewBase.h"
#include "Main/import/folders/MediaDetectManager.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/mediafiles/MediaFileStatus.h"
#include "Main/mediafiles/MediaFiles.h"
#include "Main/sequence/slideshow/EnjoyWnd.h"
#include "Main/sequence/slideshow/SlideshowPlaylist.h"
#include "Main/shell/app/MediaApp.h"
#include "Main/shell/frame/MainFrame.h"
#include "Main/shell/options/AppOptions.h"
#include "Platform/ui/dialogs/MessageBox.h"
#include "Platform/ui/windows/Cursor.h"

#include <memory>

namespace {

constexpr unsigned kFileMissingText = 15059;

// Owns the slideshow window; the application's enjoyWnd is a plain pointer to the same object, set
// and cleared along with it.
std::unique_ptr<CEnjoyWnd> g_enjoyWnd;
// The directory watcher was stopped for the show and watches again after it.
bool g_watchAgain = false;

// The current list as the show takes it; the files are looked at only until the first medium
// that can be shown (the others are looked at as their thumbnails are drawn).
std::vector<SSlideSource> ShowMedia()
{
    std::vector<MediaId> ids;
    const int showHidden = theApp.appOptions ? theApp.appOptions->showAllHideItem : 0;
    if (!g_mediaLibrary || !g_mediaLibrary->GetVisibleList(&ids, 0, showHidden))
        return {};
    std::vector<SSlideSource> media;
    media.reserve(ids.size());
    bool found = false;
    for (MediaId id : ids) {
        SSlideSource m;
        m.id = id;
        g_mediaLibrary->GetMediaPathAndKind(id, &m.path, &m.kind);
        const bool showable = m.kind == eMediaPicture || m.kind == eMediaVideo || m.kind == eMediaVideoScene;
        // Once one medium is found available, the rest are passed on with the flag as SSlideSource
        // sets it, so a long list costs few file checks at the start.
        if (!found && showable) {
            m.unavailable = IsMediaFileUnavailable(id, m.path.c_str()) != 0;
            found = !m.unavailable;
        }
        media.push_back(std::move(m));
    }
    return media;
}

// Undoes what StartEnjoy did to the frame, the scan and the watcher. It runs when a show ends and
// also when StartShow refuses, so it has to cope with a show that never ran.
void BackToLibrary()
{
    CMainFrame* frame = GetMainFrame();
    if (frame && frame->GetSafeHwnd()) {
        // Enabled before the focus is set, because Windows gives no keyboard focus to a disabled
        // window.
        frame->EnableWindow(TRUE);
        frame->SetFocus();
    }
    theApp.SetScanPaused(0);
    if (g_watchAgain && theApp.mediaDetectManager)
        theApp.mediaDetectManager->StartWatching();
    g_watchAgain = false;
    CRightPane* right = frame ? frame->RightPane() : nullptr;
    if (!right || !right->GetSafeHwnd() || !right->IsWindowVisible())
        return;
    // The medium of the slide shown last is the one selected in the library.
    const MediaId last = g_enjoyWnd ? g_enjoyWnd->GetEndedSlideMedia() : -1;
    // Scenes have ids below 0, so a show that ended on a scene leaves the library's selection as
    // it is.
    if (last >= 0)
        if (CBrowseViewBase* view = right->GetActiveView())
            view->SelectAndShow(last, 1);
    right->FocusActiveView();
}

} // namespace

void CMediaApp::CreateEnjoyWnd()
{
    try {
        g_enjoyWnd = std::make_unique<CEnjoyWnd>();
    } catch (...) {
        // A skin without the slideshow's bar: no slideshow this run.
        g_enjoyWnd.reset();
    }
    enjoyWnd = g_enjoyWnd.get();
    if (!enjoyWnd)
        return;
    enjoyWnd->playlistSource = [] { return ReadCheckedAudioAlbum(theApp.DataPath("AudioAlbum.cfg")); };
    enjoyWnd->onEnded = BackToLibrary;
}

bool CMediaApp::IsEnjoyShowing() const { return enjoyWnd && enjoyWnd->IsShowing(); }

void CMediaApp::ReleaseEnjoyWnd()
{
    // The plain pointer is cleared first, so that IsEnjoyShowing answers false while the window is
    // being destroyed.
    enjoyWnd = nullptr;
    g_enjoyWnd.reset();
}

// Starts the show at startIndex, a position in the list ShowMedia builds. A negative index still
// stops the preview but starts nothing. The checks come before the first change, so an early
// return leaves nothing to undo.
void CMediaApp::StartEnjoy(int startIndex, int slideshow)
{
    CMainFrame* frame = GetMainFrame();
    CRightPane* right = frame ? frame->RightPane() : nullptr;
    if (!right || !right->GetSafeHwnd() || !right->IsWindowVisible() || !enjoyWnd || enjoyWnd->IsShowing() ||
        !g_mediaLibrary)
        return;
    MediaCell* head = nullptr;
    int count = 0;
    if (!g_mediaLibrary->GetCurrentList(&head, &count, 0) || count <= 0)
        return;
    CWaitCursor wait;
    frame->UpdateWindow();
    right->StopPreview();
    if (startIndex < 0)
        return;
    SetScanPaused(1);
    // The watcher's state is noted before it is stopped; BackToLibrary restarts it only if it was
    // running here.
    g_watchAgain = mediaDetectManager && mediaDetectManager->IsWatching();
    if (g_watchAgain)
        mediaDetectManager->StopWatching();
    frame->EnableWindow(FALSE);
    right->ResetActiveView();
    if (!enjoyWnd->StartShow(frame, ShowMedia(), startIndex, slideshow))
        BackToLibrary();
}

// Starts the show at a given medium and answers its position in the visible list, or -1 when it is
// not listed, its file is unavailable or it is audio. An id below 0 answers 0 and starts from the
// top only with fromStart set.
int CMediaApp::EnjoyFromMedia(MediaId id, int fromStart)
{
    CMainFrame* frame = GetMainFrame();
    CRightPane* right = frame ? frame->RightPane() : nullptr;
    if (!right || !g_mediaLibrary)
        return -1;
    right->StopPreview();
    if (id < 0) {
        if (fromStart)
            StartEnjoy(0, 1);
        return 0;
    }
    std::vector<MediaId> ids;
    // The same arguments as in ShowMedia, so that the position found here means the same medium in
    // the show's list.
    g_mediaLibrary->GetVisibleList(&ids, 0, appOptions ? appOptions->showAllHideItem : 0);
    int position = -1;
    for (std::size_t i = 0; i < ids.size(); ++i)
        if (ids[i] == id) {
            position = static_cast<int>(i);
            break;
        }
    if (position < 0)
        return -1;
    std::string path;
    int kind = eMediaUnknown;
    g_mediaLibrary->GetMediaPathAndKind(id, &path, &kind);
    if (IsMediaFileUnavailable(id, path.c_str())) {
        char text[512];
        MessageBoxA(frame->GetSafeHwnd(), LoadUIString(kFileMissingText, text), "Tavelor", MB_OK | MB_ICONWARNING);
        right->RedrawActiveView();
        return -1;
    }
    if (kind == eMediaMusic || IsAudioFile(path.c_str()))
        return -1;
    // Videos and scenes always start as a running slideshow; only a picture leaves the choice to
    // fromStart.
    StartEnjoy(position, kind != eMediaPicture ? 1 : fromStart);
    return position;
}

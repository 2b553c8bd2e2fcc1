/*
 * Passes the requests of the media file operations on to theApp, the right pane and the folder
 * watcher. The pane and the watcher are looked up at each call, and a missing one makes the call
 * do nothing, or IsWatching return false.
 */
#include "Main/shell/frame/FrameShellServices.h"

#include "Main/browser/panes/RightPane.h"
#include "Main/import/folders/MediaDetectManager.h"
#include "Main/shell/app/MediaApp.h"
#include "Main/shell/frame/MainFrame.h"

void CFrameShellServices::UpdateMediaItem(CMediaItem* item) { theApp.UpdateMediaItem(item); }

void CFrameShellServices::RefreshActiveView()
{
    if (CMainFrame* frame = GetMainFrame(); frame && frame->RightPane())
        frame->RightPane()->RedrawActiveView();
}

// Neither StopWatching nor StartWatching records the earlier state here, so a caller that must
// restore it has to ask this first.
bool CFrameShellServices::IsWatching()
{
    return theApp.mediaDetectManager && theApp.mediaDetectManager->IsWatching() != 0;
}

void CFrameShellServices::StopWatching()
{
    if (theApp.mediaDetectManager)
        theApp.mediaDetectManager->StopWatching();
}

void CFrameShellServices::StartWatching()
{
    if (theApp.mediaDetectManager)
        theApp.mediaDetectManager->StartWatching();
}

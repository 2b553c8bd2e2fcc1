/*
 * Keeps one unowned pointer to the registered work; RefuseWhileIndexing asks it on each call and
 * tells the user when indexing runs.
 */
#include "Main/shell/frame/BackgroundWork.h"

#include "Main/shell/app/MediaApp.h"
#include "Main/shell/frame/MainFrame.h"
#include "Platform/base/MessageBoxHook.h"

namespace {

IBackgroundWork* g_work = nullptr;

constexpr unsigned kIndexingRunsText = 11053;

} // namespace

void SetBackgroundWork(IBackgroundWork* work, bool refreshMenus)
{
    // Stored first, so that the menu update below already sees it.
    g_work = work;
    // Its commands come and go with it.
    if (CMainFrame* frame = refreshMenus ? GetMainFrame() : nullptr)
        frame->UpdateAllMenus();
}

IBackgroundWork* BackgroundWork() { return g_work; }

int RefuseWhileIndexing(void* ownerWindow)
{
    // With nothing registered the command may go on.
    if (!g_work || !g_work->IsIndexingRunning())
        return 0;
    char text[260];
    MessageBoxA(ownerWindow, theApp.LoadUIString(kIndexingRunsText, text), "Tavelor", MB_OK | MB_ICONINFORMATION);
    return 1;
}

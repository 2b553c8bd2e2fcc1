// The main frame's commands around the library's upkeep: the database dialog, the options sheet,
// the welcome pages and movie, and the search for missing media files.

#include "Main/browser/cells/IconOverlayCache.h"
#include "Main/import/folders/DetectSetDlg.h"
#include "Main/import/folders/MediaDetectManager.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/shell/app/HTMLViewDlg.h"
#include "Main/shell/app/MediaApp.h"
#include "Main/shell/frame/MainFrame.h"
#include "Main/shell/options/OptionPropertySheet.h"
#include "Main/shell/upkeep/DatabaseOptionPage.h"
#include "Main/shell/upkeep/FindMissingFilesDlg.h"
#include "Main/shell/upkeep/LibraryStartup.h"
#include "Main/shell/upkeep/LibraryUpkeep.h"
#include "Main/shell/welcome/WelcomeSheet.h"

#include <cstdint>
#include <cstdlib>

namespace {

// What the dialogs ask of the frame's views and of the import's settings page.
class CFrameUpkeepHost final : public IOptionsViews, public IDetectSetHost
{
public:
    // Each command builds its own host on the stack inside the RunModal body, so a dialog must not
    // keep the pointer after it closes.
    explicit CFrameUpkeepHost(CMainFrame* frame) : m_frame(frame) {}

    void ReloadFieldIconOption() override
    {
        // The cached overlays are reloaded before the views refresh, so that the redraw already
        // finds the new setting.
        if (CIconOverlayCache* overlays = OverlayCache())
            overlays->ReloadFieldIconOption();
        theApp.RefreshViews(0);
    }
    void RefreshViews(int code) override { theApp.RefreshViews(code); }
    int RunImportOptions(CWnd* parent) override
    {
        // Passes itself on as the views, so changes made in a sheet opened from the import
        // settings reach the same refresh calls.
        return RunOptionsSheet(parent, COptionPropertySheet::eFormImport, OptionsLibrary(), this);
    }
    std::string FirstMediaFileIn(const std::string& folder) override { return FirstPictureFileIn(folder); }

private:
    CMainFrame* m_frame;
};

} // namespace

void CMainFrame::OnDatabaseCommand()
{
    RunModal([this] {
        CUpkeepLibraryAdapter library(theApp.mediaDetectManager);
        RunDatabaseDialog(this, library);
    });
}

void CMainFrame::OpenDetectSettings()
{
    if (!theApp.mediaDetectManager)
        return;
    RunModal([this] {
        // Declared before the page so that it is destroyed after it; the page holds a pointer to
        // this host.
        CFrameUpkeepHost host(this);
        CDetectSetDlg page(theApp.mediaDetectManager, &host);
        // Must come before DoModal, since the page runs here as a dialog of its own.
        page.SetEmbedded(0);
        page.DoModal();
    });
}

void CMainFrame::OnOptionsCommand()
{
    RunModal([this] {
        CFrameUpkeepHost host(this);
        RunOptionsSheet(this, COptionPropertySheet::eFormGeneral, OptionsLibrary(), &host);
    });
}

// The leading :: selects the free function; a plain name would find this member, which takes no
// arguments.
void CMainFrame::ShowWelcomeWindow() { ::ShowWelcomeWindow(this, m_welcome); }

LRESULT CMainFrame::OnFirstLaunch()
{
    // The manager is dereferenced below, so this test has to come first.
    if (!theApp.mediaDetectManager)
        return 0;
    RunModal([this] {
        CFrameUpkeepHost host(this);
        // The host goes in twice, once for each of the two interfaces it implements.
        RunFirstLaunch(this, *theApp.mediaDetectManager, &host, OptionsLibrary(), &host, m_welcome);
    });
    return 0;
}

LRESULT CMainFrame::OnFindMissingFiles(WPARAM wParam, LPARAM lParam)
{
    // Without a library the message still has to be cleaned up. A wParam of -1 marks lParam as not
    // being an array to free; with any other value a non-null lParam is released with free, so the
    // sender must have allocated it with malloc. The cast to a signed type makes the comparison
    // with -1 work on the unsigned WPARAM.
    if (!g_mediaLibrary) {
        // The id array belongs to this receiver whatever becomes of it.
        if (static_cast<std::intptr_t>(wParam) != -1 && lParam)
            std::free(reinterpret_cast<void*>(lParam));
        return 0;
    }
    // Nothing on this path frees the array, so its ownership passes on with wParam and lParam. The
    // views object is declared ahead of the adapter that points to it, and removals come back
    // through the callback to RemoveMediaItems.
    RunModal([this, wParam, lParam] {
        CFrameUpkeepHost views(this);
        CMissingFilesLibraryAdapter host(&views, [this](const std::vector<MediaId>& ids) {
            RemoveMediaItems(static_cast<int>(ids.size()), ids.data(), 0);
        });
        ::OnFindMissingFiles(this, host, wParam, lParam);
    });
    return 0;
}

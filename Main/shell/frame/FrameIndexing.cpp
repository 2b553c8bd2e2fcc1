// The main frame's picture indexing: face search and scene classification of the media not
// analysed yet, on the indexing worker (PictureIndexer.h), with its progress in the tips panel.

#include "Main/shell/frame/MainFrame.h"

#include "Main/browser/panes/LeftPane.h"
#include "Main/browser/tree/MediaTreeView.h"
#include "Main/core/io/Trace.h"
#include "Main/core/util/AppMessages.h"
#include "Main/import/folders/MediaDetectManager.h"
#include "Main/import/pipeline/SmartDetectionDlg2.h"
#include "Main/library/database/FieldRoles.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/shell/app/MediaApp.h"
#include "Main/shell/app/PictureIndexer.h"
#include "Main/shell/frame/LibraryProgress.h"
#include "Main/shell/options/AppOptions.h"
#include "Platform/ui/dialogs/MessageBox.h"
#include "Platform/ui/windows/Cursor.h"

namespace {

constexpr unsigned kIndexingRunsText = 11053;
constexpr unsigned kScanRunsText = 11068;

} // namespace

int CMainFrame::IsIndexingRunning()
{
    if (!m_indexer || !m_indexer->IsRunning())
        return 0;
    MessageBoxA(m_hWnd, theApp.LoadUIString(kIndexingRunsText, nullptr), "Tavelor", MB_OK);
    return 1;
}

int CMainFrame::IsIndexingActive() const { return m_indexer && m_indexer->IsRunning() ? 1 : 0; }

int CMainFrame::CheckBackgroundBusy()
{
    if (theApp.mediaDetectManager && theApp.mediaDetectManager->IsScanRunning()) {
        MessageBoxA(m_hWnd, theApp.LoadUIString(kScanRunsText, nullptr), "Tavelor", MB_OK);
        return 1;
    }
    return IsIndexingRunning();
}

int CMainFrame::StartPictureIndexing()
{
    if (CheckBackgroundBusy() || !g_mediaLibrary)
        return 1;
    CAppOptions* options = theApp.appOptions;
    if (options && options->askBeforeIndexing) {
        CSmartDetectionDlg2 question(this, [options](int askAgain) { options->askBeforeIndexing = askAgain; });
        if (question.DoModal() != IDOK)
            return 0;
    }
    OnImportStarted(1);
    if (!m_indexer)
        m_indexer = std::make_unique<CPictureIndexer>();
    CMediaLibrary* library = g_mediaLibrary;
    const int flags = options ? options->searchFaceOption : 127;
    HWND frame = m_hWnd;
    const bool started = m_indexer->Start(
        [library, flags](const std::atomic<int>& run) {
            library->DetectFacesInLibrary(run, flags,
                                          [](int seen, int analysed, int records, const CImageBase* picture,
                                             const char* path) {
                                              ReportLibraryProgress(seen, analysed, records, picture, path, 0);
                                          });
        },
        [frame](int runNumber) { ::PostMessage(frame, UM_INDEXING_DONE, static_cast<WPARAM>(runNumber)); });
    if (started)
        TraceMessage(0, "Indexing: started\n");
    return 1;
}

void CMainFrame::StopPictureIndexing()
{
    if (!m_indexer || !m_indexer->IsRunning())
        return;
    CWaitCursor wait;
    // The worker reads the stop before its next picture; the wait is one picture at most.
    m_indexer->Stop();
    TraceMessage(0, "Indexing: stopped\n");
    OnIndexingDone(-1);
}

LRESULT CMainFrame::OnIndexingDone(int runNumber)
{
    if (runNumber >= 0) {
        // The notice of a run that a stop has handled already, or of an earlier run, is dropped.
        if (!m_indexer || !m_indexer->Finished(runNumber))
            return 0;
        TraceMessage(0, "Indexing: finished\n");
    }
    ShowPendingLibraryProgress();
    if (m_leftPane && m_leftPane->GetSafeHwnd()) {
        CWaitCursor wait;
        // The run filled the picture category: a tree in sight is grouped by it.
        CMediaTreeView* tree = m_leftPane->MediaTree();
        const bool treeShown = tree && tree->GetSafeHwnd() && tree->IsWindowVisible();
        if (treeShown && g_fieldRoles[kRolePictureCategory] >= 0)
            tree->ShowByField(g_fieldRoles[kRolePictureCategory]);
        m_leftPane->RestoreInfoPanel();
        if (treeShown)
            tree->EnableWindow(TRUE);
    }
    UpdateAllMenus();
    return 0;
}

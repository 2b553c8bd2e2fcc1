// The main frame's side of the import pipeline: its program messages decoded and handed to the
// pipeline, what the pipeline asks of the frame and the shell, and the tips panel's progress.

#include "Main/shell/frame/MainFrame.h"

#include "Main/browser/panes/LeftPane.h"
#include "Main/browser/panes/RightPane.h"
#include "Main/core/util/AppMessages.h"
#include "Main/import/folders/MediaDetectManager.h"
#include "Main/import/model/ImportRefusals.h"
#include "Main/import/pipeline/ImportEndDlg.h"
#include "Main/import/pipeline/ImportPipeline.h"
#include "Main/library/database/FolderScanDiff.h"
#include "Main/library/database/MediaTable.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/library/tree/MediaTree.h"
#include "Main/mediafiles/MediaFiles.h"
#include "Main/publish/album/AlbumModeMediaView.h"
#include "Main/sequence/slideshow/SlideshowAlbums.h"
#include "Main/shell/frame/BackgroundWork.h"
#include "Main/shell/frame/DroppedProjects.h"
#include "Main/shell/upkeep/LibraryStartup.h"
#include "Main/shell/app/MediaApp.h"
#include "Main/shell/frame/FrameBrowserHost.h"
#include "Main/shell/frame/FramePictureEditHost.h"
#include "Main/shell/frame/FrameShellServices.h"
#include "Main/shell/frame/FrameMediaEdit.h"
#include "Main/shell/frame/LibraryProgress.h"
#include "Main/shell/frame/TipsPanel.h"
#include "Main/shell/options/AppOptions.h"
#include "Main/shell/options/ImportBlackList.h"
#include "Main/shell/options/Options.h"
#include "Main/shell/upkeep/OfflineMediaDlg.h"
#include "Main/ui/dialogs/AboutDialog.h"
#include "Platform/ui/dialogs/MessageBox.h"
#include "Platform/ui/windows/DragDrop.h"

#include <cstdlib>
#include <mutex>
#include <optional>

namespace {

std::string LanguageText(unsigned id) { return theApp.LoadUIString(id, nullptr); }

// The frame's import and indexing as the menu reaches them.
class CFrameBackgroundWork final : public IBackgroundWork
{
public:
    explicit CFrameBackgroundWork(CMainFrame* frame) : m_frame(frame) {}
    void OpenImportDialog() override { m_frame->OpenImportDialog(); }
    void StartPictureIndexing() override { m_frame->StartPictureIndexing(); }
    int IsIndexingRunning() const override { return m_frame->IsIndexingActive(); }

private:
    CMainFrame* m_frame;
};

// These three are filled by ConnectImportPipeline and emptied by DisconnectImportPipeline. The
// registries hold plain pointers to the objects inside, so a registration has to be withdrawn
// before its optional is reset.
std::optional<CFrameBackgroundWork> g_frameWork; // one main frame at a time
std::optional<CFrameBrowserHost> g_browserHost;
std::optional<CFramePictureEditHost> g_pictureEditHost;
CFrameShellServices g_shellServices;

// The black list is read and written by the UI thread and by the folder scan's worker.
std::mutex g_blackListLock;

// The folder scan's side of the frame and the library; called on the scan's worker.
class CFrameScanHost final : public IFolderScanHost
{
public:
    explicit CFrameScanHost(HWND frame) : m_frame(frame) {}
    bool PostToFrame(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // The answer matters when the message carries a pointer: HandleImportMessage frees the
        // payload only if the message reaches it, so after false the memory is still the sender's.
        return ::PostMessage(m_frame, message, wParam, lParam) != FALSE;
    }
    bool IsBlackListed(const std::string& path) override
    {
        // The lock covers the pointer test and the lookup together. CMainFrame::AddToBlackList and
        // CMainFrame::IsBlackListed take the same one, and a new use of the list has to do so too.
        std::lock_guard<std::mutex> guard(g_blackListLock);
        return theApp.importBlackList && theApp.importBlackList->Contains(path.c_str());
    }
    void AddToBlackList(const std::string& path) override
    {
        std::lock_guard<std::mutex> guard(g_blackListLock);
        if (theApp.importBlackList)
            theApp.importBlackList->AddPath(path.c_str());
    }
    std::int32_t FindMedia(const std::string& path) override
    {
        // With no library open the answer is -1, as it is in AddMedia.
        return g_mediaLibrary ? g_mediaLibrary->FindMedia(path.c_str()) : -1;
    }
    std::int32_t AddMedia(const std::string& path, bool importMode) override
    {
        if (!g_mediaLibrary)
            return -1;
        const CAppOptions* options = theApp.appOptions;
        // Faces are searched only when the scan is in import mode and the option is on. With
        // importMode false this passes 0, even if the user has face detection switched on.
        const int faces = importMode && options && options->detectFaceWhileImport ? options->searchFaceOption : 0;
        // The import options' limits hold for every scan: a file they refused once stays out.
        return g_mediaLibrary->AddMedia(path.c_str(), nullptr, 0, 0, 1, faces, 0, nullptr);
    }
    void BeginImportSession() override
    {
        if (g_mediaLibrary)
            g_mediaLibrary->BeginImportSession(nullptr, nullptr, nullptr, 0);
    }
    void MediaAdded(std::int32_t id, bool hidden) override
    {
        if (!g_mediaLibrary)
            return;
        // SetHidden takes an array of ids, so the single id is passed by address with a count of
        // 1.
        if (hidden)
            g_mediaLibrary->SetHidden(&id, 1, 1);
        // Music is also entered in the audio album file, as MusicImported does for files the
        // pipeline brings in. The kind is asked of the library because the scan passes only the
        // id.
        if (g_mediaLibrary->GetMediaKind(id) == eMediaMusic)
            if (const char* path = g_mediaLibrary->GetMediaPath(id))
                AddAudioAlbumEntry(theApp.DataPath("AudioAlbum.cfg"), path);
    }
    bool GetMediaFile(std::int32_t id, std::string& path, std::int64_t& size) override
    {
        // On false neither output has been touched. On success the path is copied into the
        // caller's string, so it does not depend on the library's record afterwards.
        const CMediaFileInfo* info = g_mediaLibrary ? g_mediaLibrary->GetFileInfo(id) : nullptr;
        if (!info)
            return false;
        path = info->path;
        size = info->size;
        return true;
    }
    // Without a library or its media table both result lists stay as the caller passed them. The
    // new paths are plain pointers, not copies, so the text they point at must outlive their use.
    void DiffFolderScan(const std::vector<const char*>& scanned, const std::vector<std::string>& watchedFolders,
                        std::vector<std::int32_t>& missing, std::vector<const char*>& newPaths) override
    {
        // The scan's sorted paths against the media table's own path map, without a map of the scan.
        if (g_mediaLibrary && g_mediaLibrary->GetMediaTable())
            ::DiffFolderScan(g_mediaLibrary->GetMediaTable()->GetPathMap(), scanned, watchedFolders, missing, newPaths);
    }

private:
    HWND m_frame;
};

std::optional<CFrameScanHost> g_scanHost;

} // namespace

std::string BuildImportFailureText(const std::vector<SImportRefusal>& failed, bool directX9Available)
{
    // The overload with three arguments builds the text; this one supplies LanguageText as the
    // source of its strings.
    return BuildImportFailureText(failed, directX9Available, &LanguageText);
}

// The frame's window and m_import must exist before this runs, since the window handle is copied
// into the progress target and the scan host. The registrations that carry a pointer to this frame
// are taken back by DisconnectImportPipeline.
void CMainFrame::ConnectImportPipeline()
{
    // ShowLibraryProgress and ShowImportItem cast the left pane's tips panel to CTipsPanel without
    // a check, which relies on this factory making that type. The lambda captures nothing, so it
    // does not depend on the frame's lifetime. A panel whose window cannot be created is dropped
    // and null is returned.
    CLeftPane::tipsPanelFactory = [](CWnd* parent, const RECT& rect, int state) -> std::unique_ptr<CWnd> {
        auto panel = std::make_unique<CTipsPanel>(RGB(211, 224, 234));
        if (!panel->Create(parent, rect))
            return nullptr;
        panel->SetState(state);
        return panel;
    };
    SetLibraryProgressTarget(m_hWnd, [this](const SLibraryProgress& report) { return ShowLibraryProgress(report); });
    m_import->SetDialogFont([] { return CAppOptions::CreateMenuFont(); });
    m_importReports = std::make_unique<CShellImportReports>();
    // The library gets a plain pointer while the frame keeps the object, so the pointer has to be
    // cleared before the frame lets the reports go.
    if (g_mediaLibrary)
        g_mediaLibrary->SetImportReports(m_importReports.get());
    // From here on files dropped on the window arrive as WM_DROPFILES, the same message
    // CFrameBrowserHost posts for files dropped on the browser.
    DragAcceptFiles(this, TRUE);
    g_frameWork.emplace(this);
    SetBackgroundWork(&*g_frameWork);
    g_browserHost.emplace(this);
    SetBrowserHost(&*g_browserHost);
    g_pictureEditHost.emplace(this);
    SetPictureEditHost(&*g_pictureEditHost);
    SetShellServices(ShellLibrary(), &g_shellServices);
    CRightPane::SetAlbumViewFactory(&MakeAlbumModeView);
    CRightPane::SetMediaEditFactory(&MakeFrameMediaEditPane);
    g_scanHost.emplace(m_hWnd);
}

// Null until ConnectImportPipeline has run, so a caller has to test it.
IFolderScanHost* CMainFrame::FolderScanHost() { return g_scanHost ? &*g_scanHost : nullptr; }

void CMainFrame::DisconnectImportPipeline()
{
    // The window is going away: its menus need no refresh, which would ask the desktop for its
    // mail program (a few dozen processes) during the close.
    if (g_frameWork && BackgroundWork() == &*g_frameWork)
        SetBackgroundWork(nullptr, false);
    g_frameWork.reset();
    // The registration is cleared before the host is destroyed, and only if it is still this
    // host's; one set by another owner stays.
    if (g_browserHost && BrowserHost() == &*g_browserHost)
        SetBrowserHost(nullptr);
    g_browserHost.reset();
    SetPictureEditHost(nullptr);
    g_pictureEditHost.reset();
    // The services object is a plain global that holds no frame, so only its registration is
    // withdrawn and there is nothing to reset.
    if (ShellFrame() == &g_shellServices)
        SetShellServices(ShellLibrary(), nullptr);
    DragAcceptFiles(this, FALSE);
    SetLibraryProgressTarget(nullptr, nullptr);
    if (g_mediaLibrary)
        g_mediaLibrary->SetImportReports(nullptr);
}

int CMainFrame::ShowLibraryProgress(const SLibraryProgress& report)
{
    if (!m_leftPane || !m_leftPane->GetSafeHwnd())
        return 0;
    // The total selects the panel: a non-zero total belongs to indexing, and 0 to an import. If
    // that panel is not the one showing, the report is dropped and 0 is returned.
    auto* panel = static_cast<CTipsPanel*>(m_leftPane->GetVisibleTipsPanel(report.total != 0 ? eTipsIndexing : eTipsImport));
    if (!panel)
        return 0;
    return panel->ShowProgress(report.done, report.count, report.total, report.picture.get(), report.text.c_str(),
                               report.added);
}

LRESULT CMainFrame::HandleImportMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled)
{
    *handled = true;
    // Payload pointers arrive with their ownership, and a unique_ptr takes each one so that it is
    // freed when the work ends. Plain text is released with std::free and must come from malloc or
    // its relatives; the other payloads are deleted and must come from new.
    switch (message) {
    case UM_IMPORT_STARTED: m_import->OnImportStarted(static_cast<int>(wParam)); return 0;
    case UM_IMPORT_PROGRESS:
        // The value 1 carries a progress record in lParam, and 0 marks the end of a batch and
        // carries nothing.
        if (wParam == 1) {
            std::unique_ptr<SImportProgress> progress(reinterpret_cast<SImportProgress*>(lParam));
            if (progress)
                m_import->OnScanProgress(progress->path.c_str(), progress->count);
        } else if (wParam == 0) {
            m_import->OnScanBatchEnd();
        }
        return 0;
    case UM_IMPORT_REFUSED:
        m_import->OnImportRefused(std::unique_ptr<std::vector<SImportRefusal>>(reinterpret_cast<std::vector<SImportRefusal>*>(wParam)));
        return 0;
    case UM_IMPORT_FINISHED: m_import->OnImportFinished(static_cast<int>(wParam), static_cast<int>(lParam)); return 0;
    case UM_FOLDER_CHANGE: OnFolderChange(static_cast<int>(wParam), lParam); return 0;
    case UM_INDEXING_DONE: return OnIndexingDone(static_cast<int>(wParam));
    case UM_LIBRARY_PROGRESS: ShowPendingLibraryProgress(); return 0;
    // An import pumps messages while it runs: a close then waits for it (RunModal).
    case UM_IMPORT_FILES:
        RunModal([&] {
            m_import->ImportCommandLineFiles(std::unique_ptr<CStringArray>(reinterpret_cast<CStringArray*>(wParam)));
        });
        return 0;
    case UM_IMPORT_DISC: {
        std::unique_ptr<char, decltype(&std::free)> path(reinterpret_cast<char*>(wParam), &std::free);
        RunModal([&] { m_import->ImportFromDisc(path.get()); });
        return 0;
    }
    case WM_DROPFILES: {
        // Storyboard projects among the dropped files open in the storyboard; the rest import.
        HDROP drop = SplitOffProjects(reinterpret_cast<HDROP>(wParam), [this](const std::string& project) {
            OpenProjectFile(project.c_str());
        });
        // Null means the drop held projects only, so there is nothing to import. The project has
        // already been handed to OpenProjectFile by now. The handle in wParam must not be used
        // after the split, which may have freed it.
        if (drop)
            RunModal([&] { m_import->ImportDroppedFiles(drop); });
        return 0;
    }
    case UM_THUMBNAIL_READY:
        // The message is posted, so it can arrive when the right pane or its window is already
        // gone.
        if (m_rightPane && m_rightPane->GetSafeHwnd())
            m_rightPane->OnThumbnailReady(static_cast<MediaId>(wParam));
        return 0;
    default: *handled = false; return 0;
    }
}

void CMainFrame::OnFolderChange(int kind, LPARAM payload)
{
    // The kind decides what the payload is: text for 0, 1, 6, 7 and 9, a rename record for 2,
    // media ids for 3, and records of moved media for 8. Kinds 4 and 5 read none. A new kind that
    // carries a payload needs its own case, because the default neither reads nor frees it.
    switch (kind) {
    case 0:
    case 1: {
        std::unique_ptr<char, decltype(&std::free)> path(reinterpret_cast<char*>(payload), &std::free);
        if (kind == 0)
            m_import->OnWatchedFileAdded(path.get());
        else
            m_import->OnWatchedPathRemoved(path.get());
        break;
    }
    case 2: {
        std::unique_ptr<SFolderRename> rename(reinterpret_cast<SFolderRename*>(payload));
        m_import->OnWatchedPathRenamed(rename ? rename->oldPath.c_str() : nullptr,
                                       rename ? rename->newPath.c_str() : nullptr);
        break;
    }
    case 3: {
        std::unique_ptr<std::vector<MediaId>> vanished(reinterpret_cast<std::vector<MediaId>*>(payload));
        if (vanished)
            m_import->RemoveVanishedMedia(*vanished);
        break;
    }
    case 4:
        // The watcher lost changes: a comparison of the watched folders finds them.
        if (theApp.mediaDetectManager)
            theApp.mediaDetectManager->StartSyncScan();
        break;
    case 5: m_import->IngestWatchedChanges(); break;
    case 6: {
        std::unique_ptr<char, decltype(&std::free)> path(reinterpret_cast<char*>(payload), &std::free);
        // The pipeline hears of the returned folder first, then the detect manager. Kind 7 tells
        // them in the opposite order.
        if (path)
            m_import->OnWatchedFolderBack(path.get());
        if (path && theApp.mediaDetectManager)
            theApp.mediaDetectManager->OnFolderAppeared(path.get());
        break;
    }
    case 7: {
        std::unique_ptr<char, decltype(&std::free)> path(reinterpret_cast<char*>(payload), &std::free);
        // A folder not there at all is awaited from now on, not watched.
        if (path && theApp.mediaDetectManager)
            theApp.mediaDetectManager->OnFolderLost(path.get());
        if (path)
            m_import->OnWatchedFolderEmptied(path.get());
        break;
    }
    case 9: {
        std::unique_ptr<char, decltype(&std::free)> path(reinterpret_cast<char*>(payload), &std::free);
        // This is the first half of kind 6: the pipeline is told, the detect manager is not.
        if (path)
            m_import->OnWatchedFolderBack(path.get());
        break;
    }
    case 8: {
        std::unique_ptr<std::vector<SMediaPastLimit>> moved(reinterpret_cast<std::vector<SMediaPastLimit>*>(payload));
        if (moved)
            m_import->OnMediaMovedPastLimit(*moved);
        break;
    }
    default: break;
    }
}

// ---- The pipeline as the frame's other parts and the tests reach it

void CMainFrame::OnImportStarted(int kind) { m_import->OnImportStarted(kind); }

int CMainFrame::ImportFiles(const CStringArray& list, int width, const char* label)
{
    int added = 0;
    // The lambda writes the count through its reference, so it can be returned once RunModal is
    // back.
    RunModal([&] { added = m_import->ImportFiles(list, width, label); });
    return added;
}

void CMainFrame::OpenImportDialog()
{
    RunModal([this] { m_import->OpenImportDialog(); });
}

// ---- What the pipeline asks of the frame

void CMainFrame::ShowProgressTips(int kind)
{
    if (m_leftPane && m_leftPane->GetSafeHwnd()) {
        m_leftPane->ShowProgressTips(kind);
        if (m_leftPane->GetInfoPanelState())
            EnableTagToggle(0);
    }
}

void CMainFrame::ShowImportItem(const char* folder, int count)
{
    // The item is shown only while the import tips are the visible panel; otherwise the report is
    // dropped and no panel is brought up for it.
    if (m_leftPane && m_leftPane->GetSafeHwnd())
        if (auto* panel = static_cast<CTipsPanel*>(m_leftPane->GetVisibleTipsPanel(eTipsImport)))
            panel->ShowImportItem(folder, count);
}

void CMainFrame::RestoreInfoPanel()
{
    if (m_leftPane && m_leftPane->GetSafeHwnd())
        m_leftPane->RestoreInfoPanel();
}

void CMainFrame::ShowLowerInfoPanel()
{
    // In any other mode the lower panel keeps what it is showing.
    if (m_leftPane && m_leftPane->GetLowerPanelMode() == 1)
        m_leftPane->ShowInfoPanel(1, nullptr, 0, 1);
}

void CMainFrame::ReloadMediaViews()
{
    // The tree's counts and new nodes follow the media that came or went, with the list.
    theApp.RefreshAfterLibraryChange();
}

void CMainFrame::ShowImportedMedia(int first)
{
    // The tree shows the new media's nodes and counts first; then it selects the node of the first
    // media that came in, which fills the list. The import marked what it brought (the user's
    // selection was set aside at its start): that selection follows into the node, as far as it
    // shows it.
    if (first >= 0) {
        // The hold lasts to the end of this block, so it spans both the reload and the node's
        // selection and has ended by the time TakeSelectionBack runs. A negative first skips the
        // whole block, yet the selection is still taken back and the views redrawn.
        CSelectionHold follow(g_mediaLibrary);
        ReloadMediaViews();
        const CMediaTree* tree = g_mediaLibrary ? g_mediaLibrary->GetMediaTree() : nullptr;
        const int node = tree ? tree->GetNodeOfMedia(first) : -1;
        // A media without a node gives -1, and the tree's selection is then left alone.
        if (node >= 0)
            theApp.SelectTreeNode(node);
    }
    // The user's selection comes back beside it where the list it was made in still shows.
    if (g_mediaLibrary)
        g_mediaLibrary->TakeSelectionBack();
    // The views, panes and menus show the selection as that left it.
    if (m_rightPane)
        m_rightPane->RedrawActiveView();
    theApp.ShowTreeSelection(nullptr, 0);
}

void CMainFrame::CloseSplash()
{
    // The window is destroyed before the object that wraps it. A second call finds no splash and
    // does nothing.
    if (m_splash && m_splash->GetSafeHwnd())
        m_splash->DestroyWindow();
    m_splash.reset();
}

void CMainFrame::PostImportFiles(std::unique_ptr<CStringArray> files)
{
    // Ownership passes to the message only once it is queued, where the UM_IMPORT_FILES case picks
    // it up. If posting fails, release is not reached and the list is freed here. Releasing
    // earlier would leak it on failure.
    if (files && PostMessage(UM_IMPORT_FILES, reinterpret_cast<WPARAM>(files.get())))
        files.release();
}

std::string CMainFrame::UiText(unsigned id) { return LanguageText(id); }

int CMainFrame::ShowMessage(const char* text, unsigned type) { return MessageBoxA(m_hWnd, text, "Tavelor", type); }

std::string CMainFrame::DataPath(const char* fileName) { return theApp.DataPath(fileName); }

// Without the leading "::" this would call itself without end, since the member takes the same
// arguments.
void CMainFrame::WriteImportLog(int importing, const char* fileName) { ::WriteImportLog(importing, fileName); }

void CMainFrame::AddToBlackList(const char* path)
{
    std::lock_guard<std::mutex> guard(g_blackListLock);
    if (theApp.importBlackList)
        theApp.importBlackList->AddPath(path);
}

bool CMainFrame::IsBlackListed(const char* path)
{
    std::lock_guard<std::mutex> guard(g_blackListLock);
    return theApp.importBlackList && theApp.importBlackList->Contains(path);
}

int CMainFrame::AskDiscCopies(const char* discLabel, int* width, std::string* label)
{
    return AskOfflineCopies(this, discLabel, width, label);
}

bool CMainFrame::SearchesFacesOnFirstLaunch()
{
    const CAppOptions* options = theApp.appOptions;
    // Without options the answer is false, so no face search is assumed.
    return options && options->firstLaunch && options->detectFaceWhileImport;
}

CMediaDetectManager* CMainFrame::FolderMonitor() { return theApp.mediaDetectManager; }

void CMainFrame::ShowImportSummary(int added, int failed)
{
    COptions* options = theApp.options;
    // The first launch suppresses the summary even when the prompt is switched on. If appOptions
    // is missing, the launch counts as not being the first and the prompt setting alone decides.
    if (!options || !options->importEndPromptShown || (theApp.appOptions && theApp.appOptions->firstLaunch))
        return;
    CImportEndDlg summary(added, failed, this, LanguageText(kImportEndFormatText), options->FilePath(),
                          options->importEndPromptShown);
    summary.DoModal();
}

void CMainFrame::MusicImported(const char* path)
{
    // The entry goes to the same album file that the folder scan's MediaAdded writes to, so both
    // ways in have to keep using one name.
    if (path)
        AddAudioAlbumEntry(theApp.DataPath("AudioAlbum.cfg"), path);
}

int CMainFrame::SaveMediaLibrary() { return SaveLibrary(); }

void CMainFrame::ReportMediaLibraryNotSaved() { ReportLibraryNotSaved(); }

void CMainFrame::AppendMediaFilesBelow(const char* folder, CStringArray* list)
{
    ScanFolderForMedia(folder, list, nullptr, 0);
}

bool CMainFrame::MediaFileFilter(char* filter, std::size_t size) { return AddMediaFileFilter(filter, size); }

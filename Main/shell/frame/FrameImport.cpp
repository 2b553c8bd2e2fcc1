// The main frame's program messages of the import pipeline: imports of file lists, drops and
// discs on the user-interface thread in batches, the import log and the black list after a crash,
// the batch ends of a folder scan, changes in watched folders, and the tips panel's progress.

#include "Main/shell/frame/MainFrame.h"

#include "Main/browser/LeftPane.h"
#include "Main/browser/RightPane.h"
#include "Main/core/io/IniFunctions.h"
#include "Main/core/text/StringSplit.h"
#include "Main/core/util/AppMessages.h"
#include "Main/core/util/MyError.h"
#include "Main/core/util/Trace.h"
#include "Main/import/MediaDetectManager.h"
#include "Main/library/database/MediaRecord.h"
#include "Main/library/database/MediaTable.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/media/readers/VideoFrameGrabber.h"
#include "Main/mediafiles/MediaFiles.h"
#include "Main/shell/app/BackgroundWork.h"
#include "Main/shell/app/LibraryStartup.h"
#include "Main/shell/app/MediaApp.h"
#include "Main/shell/frame/LibraryProgress.h"
#include "Main/shell/frame/TipsPanel.h"
#include "Main/shell/options/AppOptions.h"
#include "Main/shell/options/ImportBlackList.h"
#include "Main/ui/dialogs/AboutDialog.h"
#include "Main/ui/dialogs/ProgressWindow.h"
#include "Platform/base/DriveType.h"
#include "Platform/base/FileSystem.h"
#include "Platform/devices/VolumeLabel.h"
#include "Platform/ui/dialogs/FileDialog.h"
#include "Platform/ui/dialogs/MessageBox.h"
#include "Platform/ui/windows/Cursor.h"
#include "Platform/ui/windows/DragDrop.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace {

// Texts.
constexpr unsigned kBlackListQuestionStart = 11033;
constexpr unsigned kBlackListQuestionEnd = 11034;
constexpr unsigned kImportingText = 11041;
constexpr unsigned kIndexingRunsText = 11053;
constexpr unsigned kFailedFilesText = 11066;
constexpr unsigned kQuickTimeNeededText = 11067;
constexpr unsigned kWindowsMediaText = 11079;

// A batch of an import on the user-interface thread: the library places the batch's media in
// the tree at its end, and the frame saves there once enough media were added.
constexpr int kImportBatch = 100;
// The library is saved at a batch end once this many media were added since the last save.
constexpr int kSaveAfterMedia = 512;
// The failure message names at most this many files.
constexpr int kListedFailures = 20;

int MediaCount() { return g_mediaLibrary ? g_mediaLibrary->GetMediaTable()->GetRecordCount() : 0; }

bool EndsWith(const char* path, const char* extension)
{
    const std::size_t n = std::strlen(path), m = std::strlen(extension);
    return n >= m && strcasecmp(path + n - m, extension) == 0;
}

std::string UiText(unsigned id) { return theApp.LoadUIString(id, nullptr); }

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

std::optional<CFrameBackgroundWork> g_frameWork; // one main frame at a time

} // namespace

std::string BuildImportFailureText(const std::vector<std::string>& failed, bool directX9Available)
{
    std::string text = UiText(kFailedFilesText);
    bool quickTime = false, windowsMedia = false;
    for (std::size_t i = 0; i < failed.size(); ++i) {
        if (static_cast<int>(i) < kListedFailures)
            text += failed[i] + "\n";
        quickTime = quickTime || EndsWith(failed[i].c_str(), ".mov") || EndsWith(failed[i].c_str(), ".qt");
        windowsMedia = windowsMedia || EndsWith(failed[i].c_str(), ".wmv") || EndsWith(failed[i].c_str(), ".asf");
    }
    if (quickTime)
        text += UiText(kQuickTimeNeededText);
    if (windowsMedia && !directX9Available)
        text += UiText(kWindowsMediaText);
    return text;
}

void CMainFrame::ConnectImportPipeline()
{
    CLeftPane::tipsPanelFactory = [](CWnd* parent, const RECT& rect, int state) -> std::unique_ptr<CWnd> {
        auto panel = std::make_unique<CTipsPanel>(RGB(211, 224, 234));
        if (!panel->Create(parent, rect))
            return nullptr;
        panel->SetState(state);
        return panel;
    };
    SetLibraryProgressTarget(m_hWnd, [this](const SLibraryProgress& report) { return ShowLibraryProgress(report); });
    m_importReports = std::make_unique<CShellImportReports>();
    if (g_mediaLibrary)
        g_mediaLibrary->SetImportReports(m_importReports.get());
    DragAcceptFiles(this, TRUE);
    g_frameWork.emplace(this);
    SetBackgroundWork(&*g_frameWork);
}

void CMainFrame::DisconnectImportPipeline()
{
    if (g_frameWork && BackgroundWork() == &*g_frameWork)
        SetBackgroundWork(nullptr);
    g_frameWork.reset();
    DragAcceptFiles(this, FALSE);
    SetLibraryProgressTarget(nullptr, nullptr);
    if (g_mediaLibrary)
        g_mediaLibrary->SetImportReports(nullptr);
}

void CMainFrame::RunImportAfterPaint()
{
    if (m_importAfterPaint)
        PostMessage(UM_IMPORT_FILES, reinterpret_cast<WPARAM>(m_importAfterPaint.release()));
}

int CMainFrame::ShowLibraryProgress(const SLibraryProgress& report)
{
    if (!m_leftPane || !m_leftPane->GetSafeHwnd())
        return 0;
    auto* panel = static_cast<CTipsPanel*>(m_leftPane->GetVisibleTipsPanel(report.total != 0 ? eTipsIndexing : eTipsImport));
    if (!panel)
        return 0;
    return panel->ShowProgress(report.done, report.count, report.total, report.picture.get(), report.text.c_str(),
                               report.added);
}

LRESULT CMainFrame::HandleImportMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled)
{
    *handled = true;
    switch (message) {
    case UM_IMPORT_STARTED: return OnImportStarted(static_cast<int>(wParam));
    case UM_IMPORT_PROGRESS: return OnImportProgress(wParam, lParam);
    case UM_IMPORT_FINISHED: return OnImportFinished(static_cast<int>(wParam), static_cast<int>(lParam));
    case UM_FOLDER_CHANGE: return OnFolderChange(static_cast<int>(wParam), lParam);
    case UM_INDEXING_DONE: return OnIndexingDone(static_cast<int>(wParam));
    case UM_LIBRARY_PROGRESS: ShowPendingLibraryProgress(); return 0;
    case UM_IMPORT_FILES: {
        std::unique_ptr<CStringArray> list(reinterpret_cast<CStringArray*>(wParam));
        if (!list)
            return 0;
        // The import holds the UI thread: it waits for the window's first paint, so that the
        // user sees the window and its progress rather than an empty frame.
        if (!m_painted) {
            m_importAfterPaint = std::move(list);
            return 0;
        }
        ImportFiles(*ExpandFolders(*list), 0, nullptr);
        return 0;
    }
    case UM_IMPORT_DISC: ImportFromDisc(reinterpret_cast<char*>(wParam)); return 0;
    case WM_DROPFILES: ImportDroppedFiles(reinterpret_cast<HDROP>(wParam)); return 0;
    case UM_THUMBNAIL_READY:
        // FIXME: the browse views that show thumbnails are not built yet.
        return 0;
    default: *handled = false; return 0;
    }
}

// ---- The import log and the black list

void CMainFrame::ResumeInterruptedImport()
{
    const std::string log = theApp.DataPath("log.cfg");
    if (!ReadIniInt(log.c_str(), "AddMedia", "Importing", 0))
        return;
    // The question must not stand hidden behind the splash.
    if (m_splash && m_splash->GetSafeHwnd())
        m_splash->DestroyWindow();
    m_splash.reset();
    std::string file;
    ReadIniString(log.c_str(), "AddMedia", "FileName", "", file);
    if (!file.empty()) {
        const std::string question = UiText(kBlackListQuestionStart) + file + UiText(kBlackListQuestionEnd);
        TraceMessage(0, "Import: the last run ended while importing %s\n", file.c_str());
        if (MessageBoxA(m_hWnd, question.c_str(), "Tavelor", MB_YESNO | MB_ICONQUESTION) != IDNO &&
            theApp.importBlackList)
            theApp.importBlackList->AddPath(file.c_str());
    }
    WriteIniInt(log.c_str(), "AddMedia", "Importing", 0);
}

// ---- Messages of imports

LRESULT CMainFrame::OnImportStarted(int kind)
{
    if (kind == 0 && g_mediaLibrary) {
        m_saveBaseline = MediaCount();
        WriteImportLog(1, nullptr);
    }
    if (m_leftPane && m_leftPane->GetSafeHwnd()) {
        m_leftPane->ShowProgressTips(kind);
        if (m_leftPane->GetInfoPanelState())
            EnableTagToggle(0);
    }
    UpdateAllMenus();
    UpdateWindow();
    return 0;
}

void CMainFrame::EndImportBatch()
{
    if (!g_mediaLibrary)
        return;
    g_mediaLibrary->EndImportSession();
    const int n = MediaCount();
    if (m_saveBaseline >= 0 && n - m_saveBaseline >= kSaveAfterMedia) {
        if (SaveLibrary() < 0)
            TraceMessage(0, "Import: the library could not be saved at a batch end\n");
        else
            TraceMessage(0, "Import: library saved at a batch end with %d media\n", n);
        m_saveBaseline = n;
    }
    if (m_rightPane && m_rightPane->GetSafeHwnd())
        m_rightPane->ReloadItems(0);
    UpdateWindow();
}

LRESULT CMainFrame::OnImportProgress(WPARAM flag, LPARAM record)
{
    if (flag == 1) {
        std::unique_ptr<SImportProgress> progress(reinterpret_cast<SImportProgress*>(record));
        if (progress && m_leftPane && m_leftPane->GetSafeHwnd())
            if (auto* panel = static_cast<CTipsPanel*>(m_leftPane->GetVisibleTipsPanel(eTipsImport)))
                panel->ShowImportItem(progress->path.c_str(), progress->count);
        return 0;
    }
    if (flag != 0)
        return 0;
    CMediaDetectManager* detect = theApp.mediaDetectManager;
    const bool running = detect && detect->IsScanRunning();
    if (detect)
        detect->SetScanPaused(1);
    EndImportBatch();
    if (detect && running)
        detect->SetScanPaused(0);
    return 0;
}

LRESULT CMainFrame::OnImportFinished(int added, int failed)
{
    CWaitCursor wait;
    if (g_mediaLibrary) {
        g_mediaLibrary->EndImportSession();
        g_mediaLibrary->SetImportTimeTagValue(-1);
        if (SaveLibrary() < 0)
            ReportLibraryNotSaved();
        if (!g_mediaLibrary->GetImportLogPath().empty()) {
            WriteImportLog(0, nullptr);
            g_mediaLibrary->SetImportLogPath(nullptr);
        }
    }
    m_saveBaseline = -1;
    TraceMessage(0, "Import: finished with %d media in the library, %d added, %d failed\n", MediaCount(), added,
                 failed);
    UpdateAllMenus();
    CAppOptions* options = theApp.appOptions;
    if (options && options->firstLaunch && options->detectFaceWhileImport) {
        OnIndexingDone(-1);
    } else {
        if (m_leftPane && m_leftPane->GetSafeHwnd())
            m_leftPane->RestoreInfoPanel();
        if (added == 0 && m_rightPane && m_rightPane->GetSafeHwnd())
            m_rightPane->ReloadItems(0);
    }
    // FIXME: the import summary dialog of the folder scan (failed > 0) is not built yet.
    return 0;
}

// ---- Imports on the user-interface thread

std::unique_ptr<CStringArray> CMainFrame::ExpandFolders(const CStringArray& list)
{
    // A folder named on the command line stands for the media files below it.
    auto files = std::make_unique<CStringArray>(100, true);
    for (int i = 0; i < list.usedCount; ++i) {
        const char* path = list.At(i);
        if (!path)
            continue;
        if (IsFolder(path))
            ScanFolderForMedia(path, files.get(), nullptr, 0);
        else if (char* copy = strdup(path))
            files->Put(copy, files->usedCount);
    }
    return files;
}

int CMainFrame::ImportFiles(const CStringArray& list, int width, const char* label)
{
    if (IsIndexingRunning() || !g_mediaLibrary)
        return 0;
    if (CMediaDetectManager* detect = theApp.mediaDetectManager) {
        detect->StopScan();
        if (detect->IsWatching())
            detect->StopWatching();
    }
    std::vector<std::string> failed;
    int count = 0;
    for (int i = 0; i < list.usedCount; ++i)
        count += list.At(i) ? 1 : 0;
    TraceMessage(0, "Import: %d files\n", count);

    SendMessage(UM_IMPORT_STARTED, 0);
    g_mediaLibrary->BeginImportSession(nullptr, nullptr, nullptr, 1);
    std::unique_ptr<CProgressWindow> progress;
    if (!(m_output && m_videoEditor)) {
        try {
            progress = std::make_unique<CProgressWindow>(m_hWnd);
            progress->SetText(UiText(kImportingText).c_str(), 1);
            progress->SetPos(0, 100);
        } catch (const EMyError&) {
            // Without its skin pictures or a display the import runs without the popup.
            progress.reset();
        }
    }
    MediaId first = -1, last = -1;
    int added = 0, done = 0;
    for (int i = 0; i < list.usedCount; ++i) {
        const char* path = list.At(i);
        if (!path)
            continue;
        if (done > 0 && done % kImportBatch == 0) {
            // A long import is not one batch: each batch end places its media and may save them,
            // so that a crash later loses at most the media since the last save.
            EndImportBatch();
            g_mediaLibrary->BeginImportSession(nullptr, nullptr, nullptr, 1);
        }
        last = g_mediaLibrary->AddMedia(path, nullptr, width > 0, 0, 0, 0, width, label);
        ++done;
        if (last < 0) {
            failed.emplace_back(path);
        } else {
            ++added;
            if (first < 0)
                first = last;
        }
        if (progress && !progress->SetPos(static_cast<std::uint32_t>(done), static_cast<std::uint32_t>(count))) {
            TraceMessage(0, "Import: cancelled after %d files\n", done);
            break;
        }
    }
    if (progress)
        progress->SetPos(100, 100);
    SendMessage(UM_IMPORT_FINISHED, static_cast<WPARAM>(added), 0);
    progress.reset();
    if (!failed.empty())
        MessageBoxA(m_hWnd, BuildImportFailureText(failed, CVideoFrameGrabber::IsDirectX9Available()).c_str(), "Tavelor",
                    MB_OK);
    // FIXME: the media tree view is not built yet; the node of the first added media is selected
    // there (first).
    (void)first;
    if (CMediaDetectManager* detect = theApp.mediaDetectManager)
        detect->StartWatching();
    return added;
}

int CMainFrame::PrepareDiscImport(const char* path, std::string* label, int* width)
{
    label->clear();
    *width = 0;
    if (!path || GetDriveTypeA(path) != DRIVE_CDROM)
        return 1;
    char volume[260];
    GetVolumeInformationA(path, volume, sizeof volume);
    *label = volume;
    if (label->empty()) {
        // Without a label the disc is named after the first folder below its mount point.
        std::string mounts;
        SMountEntry mount;
        char resolved[4096];
        if (realpath(path, resolved) && ReadMountTable(mounts) && FindMountOf(resolved, mounts, &mount)) {
            std::string rest = std::string(resolved).substr(std::min(mount.mountPoint.size(), std::strlen(resolved)));
            rest.erase(0, rest.find_first_not_of('/'));
            *label = rest.substr(0, rest.find('/'));
            *label = label->substr(0, label->find('.'));
        }
    }
    // FIXME: the offline-copy dialog is not built yet: a disc is imported without reduced copies.
    return 1;
}

int CMainFrame::ImportFileList(const CStringArray* list)
{
    if (!list || list->liveCount == 0)
        return 0;
    std::string label;
    int width = 0;
    if (!PrepareDiscImport(list->At(0), &label, &width))
        return 0;
    const int added = ImportFiles(*list, width, label.empty() ? nullptr : label.c_str());
    if (m_leftPane && m_leftPane->GetLowerPanelMode() == 1)
        m_leftPane->ShowInfoPanel(1, nullptr, 0, 1);
    return added;
}

void CMainFrame::OpenImportDialog()
{
    // FIXME: the import's own dialog (folders chosen with files, a preview, the counts) comes with
    // the import dialogs; until then the open-file dialog chooses the files.
    char filter[kFileFilterBytes];
    if (!AddMediaFileFilter(filter, sizeof filter))
        return;
    // Room for a few thousand chosen names.
    std::vector<char> chosen(1 << 20);
    OpenFileRequest request;
    request.owner = m_hWnd;
    request.filter = filter;
    request.file = chosen.data();
    request.fileSize = chosen.size();
    request.flags = OFN_EXPLORER | OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    const BOOL ok = GetOpenFileName(&request);
    UpdateWindow();
    if (!ok)
        return;
    // One full path, or the folder and then each name; a final empty string ends the list.
    CStringArray list(100, true);
    const char* first = chosen.data();
    const char* name = first + std::strlen(first) + 1;
    auto add = [&](std::string path) {
        if (char* copy = strdup(path.c_str()))
            list.Put(copy, list.usedCount);
    };
    if (!*name)
        add(first);
    for (; *name; name += std::strlen(name) + 1)
        add(std::string(first) + (std::strcmp(first, "/") == 0 ? "" : "/") + name);
    ImportFileList(&list);
}

void CMainFrame::ImportDroppedFiles(HDROP drop)
{
    CStringArray list(100, true);
    const UINT n = DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < n; ++i) {
        const UINT length = DragQueryFile(drop, i, nullptr, 0);
        std::string name(length, '\0');
        DragQueryFile(drop, i, name.data(), length + 1);
        // Dropped folders are passed over.
        if (!name.empty() && PathExists(name.c_str()) && !IsFolder(name.c_str()))
            if (char* copy = strdup(name.c_str()))
                list.Put(copy, list.usedCount);
    }
    DragFinish(drop);
    ImportFileList(&list);
}

void CMainFrame::ImportFromDisc(char* path)
{
    std::unique_ptr<char, decltype(&std::free)> owned(path, &std::free);
    if (!path)
        return;
    CStringArray list(100, true);
    ScanFolderForMedia(path, &list, nullptr, 0);
    ImportFileList(&list);
}

// ---- Changes in watched folders

LRESULT CMainFrame::OnFolderChange(int kind, LPARAM payload)
{
    switch (kind) {
    case 0: {
        std::unique_ptr<char, decltype(&std::free)> path(reinterpret_cast<char*>(payload), &std::free);
        if (path && g_mediaLibrary)
            g_mediaLibrary->AddMedia(path.get(), nullptr, 0, 0, 0, 0, 0, nullptr);
        break;
    }
    case 1: {
        std::unique_ptr<char, decltype(&std::free)> path(reinterpret_cast<char*>(payload), &std::free);
        if (!path || !g_mediaLibrary)
            break;
        // A known media file goes alone; any other path is taken as a folder whose media go.
        const MediaId id = g_mediaLibrary->FindMedia(path.get());
        if (id >= 0)
            g_mediaLibrary->RemoveMedia(id, 1, 0);
        else
            g_mediaLibrary->RemoveFolderMedia(path.get(), nullptr);
        break;
    }
    case 2: {
        std::unique_ptr<SFolderRename> rename(reinterpret_cast<SFolderRename*>(payload));
        if (!rename || !g_mediaLibrary)
            break;
        if (IsFolder(rename->newPath.c_str())) {
            g_mediaLibrary->RemoveFolderMedia(rename->oldPath.c_str(), rename->newPath.c_str());
        } else {
            const MediaId id = g_mediaLibrary->FindMedia(rename->oldPath.c_str());
            if (id >= 0)
                g_mediaLibrary->RenameMedia(id, rename->newPath.c_str(), 0);
        }
        break;
    }
    case 3:
        // FIXME: the folder scan that reports vanished items is not built yet.
        delete reinterpret_cast<CPointerArray<int>*>(payload);
        return 0;
    default: return 0;
    }
    if (m_rightPane && m_rightPane->GetSafeHwnd())
        m_rightPane->ReloadItems(0);
    UpdateWindow();
    return 0;
}

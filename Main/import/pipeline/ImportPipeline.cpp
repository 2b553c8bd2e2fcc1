#include "Main/import/pipeline/ImportPipeline.h"

#include "Main/core/display/FileDialogs.h"
#include "Main/core/io/IniFunctions.h"
#include "Main/core/io/SettingsDamage.h"
#include "Main/core/io/Trace.h"
#include "Main/core/util/MyError.h"
#include "Main/import/folders/MediaDetectManager.h"
#include "Main/import/model/FolderPaths.h"
#include "Main/import/model/ImportRefusals.h"
#include "Main/import/pipeline/ImportFileDialog.h"
#include "Main/import/pipeline/ImportHost.h"
#include "Main/library/database/MediaTable.h"
#include "Main/library/items/MediaItem.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/library/ProgressReport.h"
#include "Main/mediafiles/MediaFiles.h"
#include "Main/media/readers/VideoFrameGrabber.h"
#include "Main/ui/dialogs/ProgressWindow.h"
#include "Platform/base/DriveType.h"
#include "Platform/base/FileSystem.h"
#include "Platform/devices/VolumeLabel.h"
#include "Platform/ui/dialogs/FileDialog.h"
#include "Platform/ui/dialogs/MessageBox.h"
#include "Platform/ui/windows/Cursor.h"
#include "Platform/ui/windows/DragDrop.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>

namespace {

// Texts.
constexpr unsigned kBlackListQuestionStart = 11033;
constexpr unsigned kBlackListQuestionEnd = 11034;
constexpr unsigned kImportingText = 11041;
constexpr unsigned kThumbnailsNotStoredText = 11483;
constexpr unsigned kFolderEmptiedText = 18170;
constexpr unsigned kUnreadFilesText = 18172;
// The files of the import under way, one path a line, in the data folder: a run that dies
// importing leaves them for the next start.
constexpr char kImportListName[] = "ImportList.txt";
// The longest path the system takes.
constexpr std::size_t kLongestPath = 4096;

// A batch of an import on the user-interface thread: the library places the batch's media in
// the tree at its end, and the pipeline saves there once enough media were added.
constexpr int kImportBatch = 100;
// The library is saved at a batch end once this many media were added since the last save.
constexpr int kSaveAfterMedia = 512;

int MediaCount() { return g_mediaLibrary ? g_mediaLibrary->GetMediaTable()->GetRecordCount() : 0; }

// The progress window as the library's progress report.
class CWindowProgress final : public IProgressReport
{
public:
    explicit CWindowProgress(CProgressWindow& window) : m_window(window) {}
    int SetPos(std::uint32_t position, std::uint32_t total) override { return m_window.SetPos(position, total); }
    void SetTextId(int id, int redraw) override { m_window.SetTextId(id, redraw); }

private:
    CProgressWindow& m_window;
};

void Append(CStringArray& list, const char* path)
{
    if (char* copy = strdup(path))
        list.Put(copy, list.usedCount);
}

} // namespace

CImportPipeline::CImportPipeline(IImportHost& host) : m_host(host) {}

CImportPipeline::~CImportPipeline() = default;

// ---- The import log and the black list

void CImportPipeline::ResumeInterruptedImport()
{
    const std::string log = m_host.DataPath("log.cfg");
    if (!ReadIniInt(log.c_str(), "AddMedia", "Importing", 0))
        return;
    m_host.CloseSplash();
    std::string file;
    ReadIniString(log.c_str(), "AddMedia", "FileName", "", file);
    // No path is that long: the log was damaged, and a question of megabytes helps nobody.
    if (file.size() > kLongestPath) {
        NoteDamagedSettings(log, "names a file of " + std::to_string(file.size()) + " bytes");
        file.clear();
        // The name goes, or every later start would read it again.
        WriteIniString(log.c_str(), "AddMedia", "FileName", "");
    }
    if (!file.empty()) {
        const std::string question =
            m_host.UiText(kBlackListQuestionStart) + file + m_host.UiText(kBlackListQuestionEnd);
        TraceMessage(0, "Import: the last run ended while decoding %s\n", file.c_str());
        // A good file must not be lost to a hasty Enter: only Yes black-lists it.
        if (m_host.ShowMessage(question.c_str(), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES)
            m_host.AddToBlackList(file.c_str());
    }
    WriteIniInt(log.c_str(), "AddMedia", "Importing", 0);
    OfferUnreadFiles();
}

void CImportPipeline::OfferUnreadFiles()
{
    const std::string listPath = m_host.DataPath(kImportListName);
    std::ifstream in(listPath, std::ios::binary);
    if (!in)
        return;
    auto unread = std::make_unique<CStringArray>(16, true);
    int total = 0;
    for (std::string path; std::getline(in, path);) {
        if (path.empty() || path.size() > kLongestPath)
            continue;
        ++total;
        // What the import read is in the library; the file it died on is asked about above.
        if (g_mediaLibrary && g_mediaLibrary->FindMedia(path.c_str()) < 0 && !m_host.IsBlackListed(path.c_str()) &&
            PathExists(path.c_str()))
            Append(*unread, path.c_str());
    }
    in.close();
    DeleteFileAt(listPath.c_str());
    const int count = unread->liveCount;
    if (count == 0)
        return;
    TraceMessage(0, "Import: the last run ended with %d of %d files not read\n", count, total);
    const std::string format = m_host.UiText(kUnreadFilesText);
    std::vector<char> text(format.size() + 64);
    std::snprintf(text.data(), text.size(), format.c_str(), count, total);
    if (m_host.ShowMessage(text.data(), MB_YESNO | MB_ICONQUESTION) == IDYES)
        m_host.PostImportFiles(std::move(unread));
}

// ---- Messages of imports

void CImportPipeline::OnImportStarted(int kind)
{
    if (kind == 0 && g_mediaLibrary) {
        m_saveBaseline = MediaCount();
        m_host.WriteImportLog(1, nullptr);
    }
    m_host.ShowProgressTips(kind);
    m_host.UpdateMenus();
    m_host.Repaint();
}

bool CImportPipeline::EndImportBatch()
{
    if (!g_mediaLibrary)
        return true;
    g_mediaLibrary->EndImportSession();
    const int n = MediaCount();
    bool saved = true;
    if (m_saveBaseline >= 0 && n - m_saveBaseline >= kSaveAfterMedia) {
        if (m_host.SaveMediaLibrary() < 0) {
            TraceMessage(0, "Import: the library could not be saved at a batch end\n");
            saved = false;
        } else {
            TraceMessage(0, "Import: library saved at a batch end with %d media\n", n);
        }
        m_saveBaseline = n;
    }
    m_host.ReloadMediaViews();
    m_host.Repaint();
    return saved;
}

void CImportPipeline::ReportThumbnailsNotStored()
{
    std::string reason;
    const int count = g_mediaLibrary ? g_mediaLibrary->TakeThumbnailsNotStored(&reason) : 0;
    if (count == 0)
        return;
    // The media are in the library; only their thumbnails are missing, and the user must hear why.
    std::string text = m_host.UiText(kThumbnailsNotStoredText);
    std::size_t at = text.find("%d");
    if (at != std::string::npos)
        text.replace(at, 2, std::to_string(count));
    at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, reason);
    else
        text += " (" + reason + ")";
    TraceMessage(0, "Import: %d thumbnails not stored: %s\n", count, reason.c_str());
    m_host.ShowMessage(text.c_str(), MB_OK | MB_ICONWARNING);
}

const char* SaveFailureAdvice(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return "Make room on the disk and import again.";
    case EROFS:
    case EACCES:
    case EPERM:
        return "The library's folder cannot be written: make it writable and import again.";
    default:
        return "Put right what the reason names and import again.";
    }
}

void CImportPipeline::ReportImportStopped(int kept, int dropped, int notLookedAt)
{
    m_saveFailureReported = true;
    std::string text = "The import stopped: the library could not be saved";
    const std::string reason = g_mediaLibrary ? g_mediaLibrary->GetSaveError() : std::string();
    text += reason.empty() ? "." : " (" + reason + ").";
    const auto files = [](int n) { return std::to_string(n) + (n == 1 ? " file was" : " files were"); };
    text += "\n";
    if (kept >= 0)
        text += "\n" + files(kept) + " added and kept.";
    if (dropped > 0)
        text += "\n" + files(dropped) + " read but not kept, since they could not be saved.";
    if (notLookedAt > 0)
        text += "\n" + files(notLookedAt) + " not looked at.";
    text += "\n\n";
    text += SaveFailureAdvice(g_mediaLibrary ? g_mediaLibrary->GetSaveErrno() : 0);
    TraceMessage(0, "Import: stopped, %d kept, %d not kept, %d not looked at: %s\n", kept, dropped, notLookedAt,
                 reason.c_str());
    m_host.ShowMessage(text.c_str(), MB_OK | MB_ICONWARNING);
}

void CImportPipeline::OnScanProgress(const char* folder, int count) { m_host.ShowImportItem(folder, count); }

void CImportPipeline::OnScanBatchEnd()
{
    CMediaDetectManager* detect = m_host.FolderMonitor();
    const bool running = detect && detect->IsScanRunning();
    if (detect)
        detect->SetScanPaused(1);
    if (!EndImportBatch()) {
        // As in an import: the media the scan would add after a failed save (a full disk) would
        // be lost as well, so the scan ends here, and the user hears why once.
        const int dropped = g_mediaLibrary ? g_mediaLibrary->DropUnsavedMedia() : 0;
        if (!m_saveFailureReported)
            ReportImportStopped(-1, dropped, -1);
        if (detect) {
            detect->StopScan();
            detect->SetScanPaused(0);
        }
        return;
    }
    if (detect && running)
        detect->SetScanPaused(0);
}

void CImportPipeline::OnImportRefused(std::unique_ptr<std::vector<SImportRefusal>> refused)
{
    if (refused)
        m_scanRefusals.insert(m_scanRefusals.end(), std::make_move_iterator(refused->begin()),
                              std::make_move_iterator(refused->end()));
}

int CImportPipeline::OnImportFinished(int added, int failed)
{
    CWaitCursor wait;
    if (g_mediaLibrary) {
        g_mediaLibrary->EndImportSession();
        g_mediaLibrary->SetImportTimeTagValue(-1);
        if (m_host.SaveMediaLibrary() < 0) {
            // What could not be saved would be gone at the next start: it goes now, and is told.
            const int dropped = g_mediaLibrary->DropUnsavedMedia();
            if (!m_saveFailureReported)
                ReportImportStopped(added - dropped, dropped, m_listsFailures ? 0 : -1);
            added -= dropped;
            if (dropped > 0)
                m_host.ReloadMediaViews();
        }
        if (!g_mediaLibrary->GetImportLogPath().empty()) {
            m_host.WriteImportLog(0, nullptr);
            g_mediaLibrary->SetImportLogPath(nullptr);
        }
        // An import that stopped for its save said why nothing more is kept; thumbnails are no
        // news beside that.
        if (m_saveFailureReported) {
            std::string reason;
            g_mediaLibrary->TakeThumbnailsNotStored(&reason);
        } else {
            ReportThumbnailsNotStored();
        }
        m_damagedAdded = g_mediaLibrary->TakeDamagedAdded();
    }
    m_saveBaseline = -1;
    m_saveFailureReported = false;
    TraceMessage(0, "Import: finished with %d media in the library, %d added, %d failed\n", MediaCount(), added,
                 failed);
    m_host.UpdateMenus();
    if (m_host.SearchesFacesOnFirstLaunch()) {
        m_host.ShowIndexingEnded();
    } else {
        m_host.RestoreInfoPanel();
        if (added == 0)
            m_host.ReloadMediaViews();
    }
    // A file list's import names each failed file itself, which says more than the summary; so
    // does a folder scan that named its files.
    std::vector<SImportRefusal> refused = std::move(m_scanRefusals);
    m_scanRefusals.clear();
    if (m_listsFailures)
        return added;
    const std::string text = ImportEndText(refused);
    if (!text.empty())
        m_host.ShowMessage(text.c_str(), MB_OK);
    else if (failed > 0)
        m_host.ShowImportSummary(added, failed);
    return added;
}

std::string CImportPipeline::ImportEndText(const std::vector<SImportRefusal>& refused)
{
    const auto uiText = [this](unsigned id) { return m_host.UiText(id); };
    std::string text;
    if (!refused.empty())
        text = BuildImportFailureText(refused, CVideoFrameGrabber::IsDirectX9Available(), uiText);
    const std::string damaged = BuildDamagedAddedText(m_damagedAdded, uiText);
    m_damagedAdded.clear();
    if (!damaged.empty())
        text += (text.empty() ? "" : "\n\n") + damaged;
    return text;
}

// ---- Imports on the user-interface thread

std::unique_ptr<CStringArray> CImportPipeline::ExpandFolders(const CStringArray& list)
{
    auto files = std::make_unique<CStringArray>(100, true);
    for (int i = 0; i < list.usedCount; ++i) {
        const char* path = list.At(i);
        if (!path)
            continue;
        if (IsFolder(path)) {
            // Every file of the folder goes to the import, so that what it cannot take (another
            // type, the black list) is named with its reason at the end instead of left out unsaid.
            CStringArray below(100, true);
            m_host.AppendMediaFilesBelow(path, &below);
            for (int j = 0; j < below.usedCount; ++j)
                if (below.At(j))
                    Append(*files, below.At(j));
            for (const std::string& other : ListOtherFilesBelow(path))
                Append(*files, other.c_str());
        } else
            Append(*files, path);
    }
    return files;
}

int CImportPipeline::ImportFiles(const CStringArray& list, int width, const char* label)
{
    if (m_host.IsIndexingRunning() || !g_mediaLibrary)
        return 0;
    // The import marks what it brings; the user's selection waits aside until its end.
    g_mediaLibrary->SetSelectionAside();
    const int mediaBefore = MediaCount();
    if (CMediaDetectManager* detect = m_host.FolderMonitor()) {
        detect->StopScan();
        if (detect->IsWatching())
            detect->StopWatching();
    }
    std::vector<SImportRefusal> failed;
    int count = 0;
    for (int i = 0; i < list.usedCount; ++i)
        count += list.At(i) ? 1 : 0;
    TraceMessage(0, "Import: %d files\n", count);
    // Kept while the import runs: a run that dies midway offers the files it never read.
    const std::string listPath = m_host.DataPath(kImportListName);
    {
        std::ofstream out(listPath, std::ios::binary | std::ios::trunc);
        for (int i = 0; i < list.usedCount && out; ++i)
            if (const char* path = list.At(i))
                out << path << '\n';
    }

    m_stopRequested = false;
    m_saveFailureReported = false;
    OnImportStarted(0);
    g_mediaLibrary->BeginImportSession(nullptr, nullptr, nullptr, 1);
    std::unique_ptr<CProgressWindow> progress;
    if (m_host.ShowsProgressPopup()) {
        try {
            progress = std::make_unique<CProgressWindow>(m_host.ImportOwner());
            progress->SetText(m_host.UiText(kImportingText).c_str(), 1);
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
        if (m_stopRequested) {
            TraceMessage(0, "Import: stopped after %d files\n", done);
            break;
        }
        if (done > 0 && done % kImportBatch == 0) {
            // A long import is not one batch: each batch end places its media and may save them,
            // so that a crash later loses at most the media since the last save. A save that
            // fails (a full disk) ends the import: the media after it would be lost as well.
            if (!EndImportBatch()) {
                const int dropped = g_mediaLibrary->DropUnsavedMedia();
                ReportImportStopped(added - dropped, dropped, count - done);
                added -= dropped;
                break;
            }
            g_mediaLibrary->BeginImportSession(nullptr, nullptr, nullptr, 1);
        }
        ++done;
        // A file black-listed after a crash in its decoder is not handed to the decoder again.
        last = m_host.IsBlackListed(path) ? -1 : g_mediaLibrary->AddMedia(path, nullptr, width > 0, 0, 0, 0, width, label);
        if (last < 0) {
            failed.push_back({path, m_host.IsBlackListed(path) ? eRefusedBlackListed : JudgeImportFailure(path)});
        } else {
            ++added;
            if (first < 0)
                first = last;
            if (g_mediaLibrary->GetMediaKind(last) == eMediaMusic)
                m_host.MusicImported(path);
        }
        if (progress && !progress->SetPos(static_cast<std::uint32_t>(done), static_cast<std::uint32_t>(count))) {
            TraceMessage(0, "Import: cancelled after %d files\n", done);
            break;
        }
    }
    if (progress)
        progress->SetPos(100, 100);
    DeleteFileAt(listPath.c_str());
    m_listsFailures = true;
    added = OnImportFinished(added, static_cast<int>(failed.size()));
    // The first media may have been taken out again with those that could not be saved.
    if (first >= 0 && !g_mediaLibrary->GetMediaTable()->GetRecord(first))
        first = -1;
    m_listsFailures = false;
    progress.reset();
    if (const std::string text = ImportEndText(failed); !text.empty())
        m_host.ShowMessage(text.c_str(), MB_OK);
    // Only new media are shown; an import that found its files already there changes nothing.
    m_host.ShowImportedMedia(MediaCount() > mediaBefore ? first : -1);
    if (CMediaDetectManager* detect = m_host.FolderMonitor())
        detect->StartWatching();
    return added;
}

int CImportPipeline::PrepareDiscImport(const char* path, std::string* label, int* width)
{
    label->clear();
    *width = 0;
    if (!path || (m_driveType ? m_driveType(path) : GetDriveTypeA(path)) != DRIVE_CDROM)
        return 1;
    char volume[260];
    GetVolumeInformationA(path, volume, sizeof volume);
    *label = volume;
    if (label->empty()) {
        // Without a label the disc is named after the first folder below its mount point.
        std::string mounts;
        SMountEntry mount;
        const std::string resolved = ResolvedPath(path);
        if (!resolved.empty() && ReadMountTable(mounts) && FindMountOf(resolved.c_str(), mounts, &mount)) {
            std::string rest = resolved.substr(std::min(mount.mountPoint.size(), resolved.size()));
            rest.erase(0, rest.find_first_not_of('/'));
            *label = rest.substr(0, rest.find('/'));
            *label = label->substr(0, label->find('.'));
        }
    }
    const std::string offered = *label;
    return m_host.AskDiscCopies(offered.c_str(), width, label);
}

int CImportPipeline::ImportFileList(const CStringArray* list)
{
    if (!list || list->liveCount == 0)
        return 0;
    std::string label;
    int width = 0;
    if (!PrepareDiscImport(list->At(0), &label, &width))
        return 0;
    const int added = ImportFiles(*list, width, label.empty() ? nullptr : label.c_str());
    m_host.ShowLowerInfoPanel();
    return added;
}

void CImportPipeline::ImportCommandLineFiles(std::unique_ptr<CStringArray> list)
{
    if (!list)
        return;
    if (!m_painted) {
        // A later start's files handed over before the paint join the own ones: none is dropped.
        if (!m_filesAfterPaint) {
            m_filesAfterPaint = std::move(list);
            return;
        }
        for (int i = 0; i < list->usedCount; ++i)
            if (const char* path = list->At(i))
                if (char* copy = strdup(path); copy && m_filesAfterPaint->Put(copy) < 0)
                    std::free(copy);
        return;
    }
    ImportFiles(*ExpandFolders(*list), 0, nullptr);
}

void CImportPipeline::OnFirstPaint()
{
    m_painted = true;
    // Not imported here: the import holds the UI thread, and the paint must end first.
    if (m_filesAfterPaint)
        m_host.PostImportFiles(std::move(m_filesAfterPaint));
}

void CImportPipeline::OpenImportDialog()
{
    char filter[kFileFilterBytes];
    if (!m_host.MediaFileFilter(filter, sizeof filter))
        return;
    // The host's filter is "description\0patterns\0...\0\0"; the dialog takes the bar form.
    std::string bars;
    for (const char* part = filter; *part; part += std::strlen(part) + 1)
        bars += std::string(part) + "|";
    bars += "|";
    // The dialog opens in the user's home, as the desktop's own open dialogs do the first time.
    const char* home = std::getenv("HOME");
    CImportFileDialog dialog(CWnd::FromHandle(m_host.ImportOwner()), home, bars.c_str(),
                             [this](const std::string& folder, std::vector<std::string>& files) {
                                 CStringArray below(100, true);
                                 m_host.AppendMediaFilesBelow(folder.c_str(), &below);
                                 for (int i = 0; i < below.usedCount; ++i)
                                     if (const char* path = below.At(i))
                                         files.emplace_back(path);
                             });
    if (m_dialogFont)
        dialog.SetFont(m_dialogFont());
    const int result = dialog.DoModal();
    m_host.Repaint();
    if (result != IDOK || dialog.Paths().empty())
        return;
    CStringArray list(static_cast<int>(std::min<std::size_t>(dialog.Paths().size(), 0x7FFFFFF)), true);
    for (const std::string& path : dialog.Paths())
        Append(list, path.c_str());
    ImportFileList(&list);
}

void CImportPipeline::ImportDroppedFiles(HDROP drop)
{
    CStringArray list(100, true);
    const UINT n = DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < n; ++i) {
        const UINT length = DragQueryFile(drop, i, nullptr, 0);
        std::string name(length, '\0');
        DragQueryFile(drop, i, name.data(), length + 1);
        if (!name.empty() && PathExists(name.c_str()))
            Append(list, name.c_str());
    }
    DragFinish(drop);
    ImportFileList(ExpandFolders(list).get());
}

void CImportPipeline::ImportFromDisc(const char* path)
{
    if (!path)
        return;
    CStringArray list(100, true);
    m_host.AppendMediaFilesBelow(path, &list);
    ImportFileList(&list);
}

// ---- Changes in watched folders

void CImportPipeline::AddWatchedFile(const char* path)
{
    if (!path || !g_mediaLibrary)
        return;
    // No record holds the path: the next start's comparison of the folders names the file once.
    if (!FitsMediaTable(path)) {
        TraceMessage(0, "Watched: not added, its path is longer than the library keeps: %s\n", path);
        return;
    }
    // A media's file back at its recorded path (copied back, its folder renamed back) loses its
    // missing mark.
    if (MarkPresentAgain(path) > 0) {
        TraceMessage(0, "Watched: %s is there again\n", path);
        return;
    }
    // The import options' size and length limits hold for files that come while the program runs.
    const MediaId id = g_mediaLibrary->AddMedia(path, nullptr, 0, 0, 1, 0, 0, nullptr);
    if (id >= 0 && g_mediaLibrary->GetMediaKind(id) == eMediaMusic)
        m_host.MusicImported(path);
    TraceMessage(0, "Watched: added %s (%d media)\n", path, MediaCount());
}

bool CImportPipeline::RemoveWatchedPath(const char* path)
{
    if (!path || !g_mediaLibrary)
        return true;
    // A known media file goes alone; any other path is taken as a folder, whose media are never
    // all taken out without asking.
    const MediaId id = g_mediaLibrary->FindMedia(path);
    if (id < 0)
        return g_mediaLibrary->FolderMedia(path).empty();
    g_mediaLibrary->RemoveMedia(id, 1, 0);
    TraceMessage(0, "Watched: removed %s (%d media)\n", path, MediaCount());
    return true;
}

int CImportPipeline::OnWatchedFolderEmptied(const char* folder)
{
    if (!folder || !g_mediaLibrary || m_askingAboutFolder)
        return 0;
    std::vector<MediaId> gone;
    for (MediaId id : g_mediaLibrary->FolderMedia(folder)) {
        const char* path = g_mediaLibrary->GetMediaPath(id);
        if (path && !PathExists(path))
            gone.push_back(id);
    }
    // Offline until the user says otherwise: marked missing, as the media of a drive not there.
    // Media marked so already were asked about when they went (or at an earlier start).
    bool fresh = false;
    for (MediaId id : gone)
        if (g_mediaLibrary->GetFileStatus(id) == 0) {
            g_mediaLibrary->SetFileStatus(id, 1);
            fresh = true;
        }
    if (!fresh)
        return 0;
    TraceMessage(0, "Watched: %s holds none of its %d media now\n", folder, static_cast<int>(gone.size()));
    m_host.ReloadMediaViews();
    m_host.Repaint();
    const std::string format = m_host.UiText(kFolderEmptiedText);
    std::vector<char> text(format.size() + std::strlen(folder) + 32);
    std::snprintf(text.data(), text.size(), format.c_str(), folder, static_cast<int>(gone.size()));
    // Watched changes wait while the question is open: they may concern the same folder.
    m_askingAboutFolder = true;
    const bool held = m_watchedHeld;
    m_watchedHeld = true;
    const int answer = m_host.ShowMessage(text.data(), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    m_watchedHeld = held;
    m_askingAboutFolder = false;
    int removed = 0;
    if (answer == IDYES)
        removed = RemoveVanishedMedia(gone);
    if (!held)
        if (CMediaDetectManager* detect = m_host.FolderMonitor())
            detect->ContinueWatchedChanges();
    return removed;
}

int CImportPipeline::MarkPresentAgain(const char* path)
{
    if (!path || !g_mediaLibrary)
        return 0;
    std::vector<MediaId> media = g_mediaLibrary->FolderMedia(path);
    if (const MediaId file = g_mediaLibrary->FindMedia(path); file >= 0)
        media.push_back(file);
    int back = 0;
    for (MediaId id : media) {
        const char* recorded = g_mediaLibrary->GetMediaPath(id);
        if (g_mediaLibrary->GetFileStatus(id) == 1 && recorded && PathExists(recorded)) {
            g_mediaLibrary->SetFileStatus(id, 0);
            ++back;
        }
    }
    return back;
}

int CImportPipeline::OnWatchedFolderBack(const char* folder)
{
    const int back = MarkPresentAgain(folder);
    if (back == 0)
        return 0;
    TraceMessage(0, "Watched: %s is back with %d media\n", folder, back);
    m_host.ReloadMediaViews();
    m_host.Repaint();
    return back;
}

void CImportPipeline::OnMediaMovedPastLimit(const std::vector<SMediaPastLimit>& moved)
{
    if (!g_mediaLibrary)
        return;
    bool marked = false;
    for (const SMediaPastLimit& media : moved) {
        const char* path = g_mediaLibrary->GetMediaPath(media.id);
        // Only a media whose file is still gone from its recorded path is kept for the new one.
        if (path && !PathExists(path) && PathExists(media.newPath.c_str())) {
            marked |= g_mediaLibrary->GetFileStatus(media.id) != 1;
            KeepMediaNotFollowed(media.id, media.newPath, media.told);
        }
    }
    // Nothing to tell: the views still show the marks.
    if (marked && m_notFollowed.empty()) {
        m_host.ReloadMediaViews();
        m_host.Repaint();
    }
    TellMediaNotFollowed();
}

int CImportPipeline::RemoveVanishedMedia(const std::vector<int>& ids)
{
    if (!g_mediaLibrary)
        return 0;
    std::vector<MediaId> gone;
    for (MediaId id : ids) {
        const char* path = g_mediaLibrary->GetMediaPath(id);
        if (path && !PathExists(path))
            gone.push_back(id);
    }
    if (gone.empty())
        return 0;
    std::unique_ptr<CProgressWindow> window;
    if (gone.size() > 1 && m_host.ShowsProgressPopup()) {
        try {
            window = std::make_unique<CProgressWindow>(m_host.ImportOwner());
        } catch (const EMyError&) {
            // Without its skin pictures or a display the removal runs without the popup.
            window.reset();
        }
    }
    std::optional<CWindowProgress> progress;
    if (window)
        progress.emplace(*window);
    g_mediaLibrary->RemoveMediaList(gone.data(), static_cast<int>(gone.size()), 0, progress ? &*progress : nullptr);
    TraceMessage(0, "Watched: %d media whose files are gone left the library (%d media)\n",
                 static_cast<int>(gone.size()), MediaCount());
    m_host.ReloadMediaViews();
    m_host.Repaint();
    return 1;
}

void CImportPipeline::KeepMediaNotFollowed(int id, const std::string& newPath, bool told)
{
    // The record keeps its former path, which names no file now; the black list keeps the scans
    // from naming the file anew at every start, since it was named here.
    g_mediaLibrary->SetFileStatus(id, 1);
    if (told)
        return;
    m_host.AddToBlackList(newPath.c_str());
    m_notFollowed.push_back(newPath);
    TraceMessage(0, "Watched: %s kept under its former path: %s is longer than the library keeps\n",
                 g_mediaLibrary->GetMediaPath(id), newPath.c_str());
}

void CImportPipeline::TellMediaNotFollowed()
{
    if (m_notFollowed.empty())
        return;
    const std::string text = BuildPathTooLongText(m_notFollowed, [this](unsigned id) { return m_host.UiText(id); });
    m_notFollowed.clear();
    m_host.ReloadMediaViews();
    // Watched changes wait while the box is open, as they do behind the other questions.
    const bool held = m_watchedHeld;
    m_watchedHeld = true;
    m_host.ShowMessage(text.c_str(), MB_OK | MB_ICONWARNING);
    m_watchedHeld = held;
}

void CImportPipeline::RenameWatchedPath(const char* oldPath, const char* newPath)
{
    if (!oldPath || !newPath || !g_mediaLibrary)
        return;
    if (IsFolder(newPath)) {
        // Each media left behind would have been the new folder followed by its path below the old.
        const std::string from = WithoutSlash(oldPath), to = WithoutSlash(newPath);
        for (MediaId id : g_mediaLibrary->RemoveFolderMedia(oldPath, newPath))
            if (const char* path = g_mediaLibrary->GetMediaPath(id); path && std::strlen(path) > from.size())
                KeepMediaNotFollowed(id, to + (path + from.size()));
        // Renamed back to where media were kept (their files went past the path limit): they are
        // there again.
        MarkPresentAgain(newPath);
    } else {
        const MediaId id = g_mediaLibrary->FindMedia(oldPath);
        if (id >= 0) {
            if (!g_mediaLibrary->RenameMedia(id, newPath, 0) && !FitsMediaTable(newPath))
                KeepMediaNotFollowed(id, newPath);
        } else if (IsSupportedMediaFile(newPath, 1)) {
            // Renamed before its coming was taken in (a copy finished under a temporary name, or
            // a backlog): the file is new to the library under its new name, or the file of a
            // media kept under that path is back.
            AddWatchedFile(newPath);
            return;
        }
    }
    TraceMessage(0, "Watched: renamed %s to %s (%d media)\n", oldPath, newPath, MediaCount());
}

void CImportPipeline::OnWatchedFileAdded(const char* path)
{
    AddWatchedFile(path);
    m_host.ReloadMediaViews();
    m_host.Repaint();
}

void CImportPipeline::OnWatchedPathRemoved(const char* path)
{
    const bool done = RemoveWatchedPath(path);
    m_host.ReloadMediaViews();
    m_host.Repaint();
    if (!done)
        OnWatchedFolderEmptied(path);
}

void CImportPipeline::OnWatchedPathRenamed(const char* oldPath, const char* newPath)
{
    RenameWatchedPath(oldPath, newPath);
    m_host.ReloadMediaViews();
    m_host.Repaint();
    TellMediaNotFollowed();
}

void CImportPipeline::HoldWatchedChanges(bool hold)
{
    m_watchedHeld = hold;
    if (!hold)
        if (CMediaDetectManager* detect = m_host.FolderMonitor())
            detect->ContinueWatchedChanges();
}

void CImportPipeline::IngestWatchedChanges()
{
    CMediaDetectManager* detect = m_host.FolderMonitor();
    if (!detect || m_watchedHeld)
        return;
    const auto start = std::chrono::steady_clock::now();
    // An import that pumps messages has its own batch open: the share joins it rather than
    // closing it under the import.
    const bool joinsImport = g_mediaLibrary && g_mediaLibrary->IsImportSessionOpen();
    bool batchOpen = false;
    int applied = 0;
    std::vector<std::string> folders; // removed folders whose media wait for the question
    SWatchedChange change;
    while (applied < kImportBatch && (applied == 0 || std::chrono::steady_clock::now() - start < m_watchedShareTime) &&
           detect->TakeWatchedChange(change)) {
        ++applied;
        if (!g_mediaLibrary)
            continue;
        if (change.kind == SWatchedChange::Added) {
            // New media are placed in the tree together when the batch closes, as in an import.
            if (!batchOpen && !joinsImport)
                g_mediaLibrary->BeginImportSession(nullptr, nullptr, nullptr, 0);
            batchOpen = !joinsImport;
            AddWatchedFile(change.path.c_str());
            continue;
        }
        // A removal or rename may touch media of the open batch: those are placed first.
        if (batchOpen)
            g_mediaLibrary->EndImportSession();
        batchOpen = false;
        if (change.kind == SWatchedChange::Removed) {
            if (!RemoveWatchedPath(change.path.c_str()))
                folders.push_back(change.path);
        } else
            RenameWatchedPath(change.path.c_str(), change.newPath.c_str());
    }
    if (batchOpen)
        g_mediaLibrary->EndImportSession();
    if (applied > 0 && g_mediaLibrary) {
        // Saved as they come, as an import saves: a kill midway loses no more than an import's
        // kill would, and the next start's comparison of the folders finds those files again.
        m_watchedUnsaved += applied;
        // The import whose batch the share joined saves at its own batch ends.
        if (!joinsImport && (m_watchedUnsaved >= kSaveAfterMedia || detect->WatchedChangesWaiting() == 0)) {
            if (m_host.SaveMediaLibrary() < 0) {
                TraceMessage(0, "Watched: the library could not be saved\n");
                if (!m_watchedSaveFailureReported)
                    m_host.ReportMediaLibraryNotSaved();
                m_watchedSaveFailureReported = true;
            } else {
                m_watchedSaveFailureReported = false;
            }
            m_watchedUnsaved = 0;
        }
        m_host.ReloadMediaViews();
        m_host.Repaint();
    }
    TellMediaNotFollowed();
    for (const std::string& folder : folders)
        OnWatchedFolderEmptied(folder.c_str());
    detect->ContinueWatchedChanges();
}

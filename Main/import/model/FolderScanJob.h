#pragma once

// One walk of the watched folders on a worker thread of its own, bringing the media library up to
// date: in import mode every supported file the library does not know (and the black list does
// not hold, and no "_fixed" copy in the library replaced) is added, in batches per folder, with progress reports; in sync mode the supported
// files found are compared with the library, new ones added and the media whose files vanished
// reported for removal. A file whose path is longer than the media table keeps is not added: it is
// named once (then black-listed), and a media whose file the sync finds moved to such a path (same
// name and size) is not reported vanished, keeping its record and tags. The folder monitor owns the job and joins its thread; the job never
// deletes itself. Stopping is cooperative: the worker looks at its busy word before every entry
// and every file, and a pause waits without polling until it is resumed or stopped.
//
// Walks follow no folder links, list a folder once, skip the kernel's file systems and stop at a
// depth bound. Which files are media the job's owner says (the program's types and options).
// Messages go to the main frame through the host: UM_IMPORT_STARTED, UM_IMPORT_PROGRESS (1 with
// an SImportProgress, 0 at the end of a whole batch or of a sync's new media), UM_FOLDER_CHANGE 3 (a heap
// std::vector<MediaId> of vanished media), UM_FOLDER_CHANGE 7 (a malloc'd path: a watched folder
// the sync walked and found without any media file; its media are not among the vanished ones), UM_FOLDER_CHANGE 8
// (media whose files moved past the path limit, below), UM_IMPORT_REFUSED (a heap std::vector<SImportRefusal>
// naming each file that could not be added with its reason, when there was one) and
// UM_IMPORT_FINISHED(added, failed).

#include "Main/import/model/ImportRefusals.h"
#include "Platform/base/WinTypes.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CFolderLister;
class CScannedPaths;

// One folder of a scan: its files, and with recurse those of every folder below it.
struct ScanFolderItem
{
    std::string path;
    int recurse = 1;
};

// What a scan needs of the program and its library; called on the scan's worker thread.
// A media whose file a sync scan found moved to a path longer than the media table keeps: it keeps
// its record under its former path (UM_FOLDER_CHANGE 8 carries a heap std::vector of these).
struct SMediaPastLimit
{
    std::int32_t id = -1;
    std::string newPath;
    // The new path was named to the user before (it is on the black list): marked, not told again.
    bool told = false;
};

class IFolderScanHost
{
public:
    // Posts the message to the main frame: false when it is gone (the payload stays the caller's).
    virtual bool PostToFrame(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    virtual bool IsBlackListed(const std::string& path) = 0;
    virtual void AddToBlackList(const std::string& path) = 0;
    // The file's media id in the library, -1 when it does not hold it.
    virtual std::int32_t FindMedia(const std::string& path) = 0;
    // Adds the file (the import options' limits applied): its id, -2 when no media can be made
    // of it, -1 when it cannot be read or the library was busy, -3 when it is a picture or video
    // smaller than the limits, -4 when it is music shorter than them.
    virtual std::int32_t AddMedia(const std::string& path, bool importMode) = 0;
    virtual void BeginImportSession() = 0;
    // The media is marked hidden (a dot-file) / joins the audio album when it is music.
    virtual void MediaAdded(std::int32_t id, bool hidden) = 0;
    // The path and the recorded file size of a media: false when the library holds no such media.
    virtual bool GetMediaFile(std::int32_t id, std::string& path, std::int64_t& size) = 0;
    // The library's files under the watched folders that the scan did not find, and the scanned
    // files the library does not know (pointers of `scanned`, which lists each file once in
    // strcmp order).
    virtual void DiffFolderScan(const std::vector<const char*>& scanned, const std::vector<std::string>& watchedFolders,
                                std::vector<std::int32_t>& missing, std::vector<const char*>& newPaths) = 0;

protected:
    ~IFolderScanHost() = default;
};

// The find-entry filter of the scans and of the folder tree: folders the user never keeps media
// in are left out when skipSystemFolders is set (the caches, the trash and the home folder's
// other dot-folders); a dot-file is hidden, not refused. `home` is the home folder.
bool AcceptFindEntry(const std::string& path, bool isFolder, bool skipSystemFolders, const std::string& home);

class CFolderScanJob
{
public:
    // Whether a file name (no folder part) is of a media type the program imports now; called on
    // the worker.
    using MediaFileTest = bool (*)(const char* name);

    CFolderScanJob(IFolderScanHost* host, std::string home, MediaFileTest isMediaFile);
    ~CFolderScanJob();
    CFolderScanJob(const CFolderScanJob&) = delete;
    CFolderScanJob& operator=(const CFolderScanJob&) = delete;

    // Starts the worker over the folders. atStart runs first on the worker (the folder monitor stops
    // watching there), atEnd last (it watches again).
    void Start(std::vector<ScanFolderItem> folders, int importMode, std::function<void()> atStart,
               std::function<void()> atEnd);
    // Asks the worker to stop: the previous busy word.
    int RequestStop();
    // 1 pauses, 0 resumes a job that is not stopping: the previous busy word.
    int SetPaused(int pause);
    // 0 stopping or idle, 1 running, 2 paused.
    int Busy() const { return m_busy.load(); }
    // The worker has returned (it can be joined without waiting).
    bool HasEnded() const { return m_ended.load(); }
    // Waits for the worker.
    void Join();
    // The worker is waiting in a pause (for tests that act at a chosen point).
    bool IsWaitingInPause() const { return m_waitingInPause.load(); }
    int ImportMode() const { return m_importMode; }
    int Added() const { return m_added; }
    int Failed() const { return m_failed; }

private:
    struct SFile
    {
        std::string path;
        bool hidden = false;
    };

    void ThreadProc(std::vector<ScanFolderItem> folders);
    // False when the walk is to stop; waits while paused. A walk answers false when it was stopped
    // or its first folder could not be listed.
    bool GoOn();
    bool WalkFolder(const std::string& folder, bool recurse, int depth, CFolderLister& lister);
    void AddBatch();
    void ReportProgress(const std::string& folder);
    void SendStarted();
    void SyncWithLibrary(const std::vector<std::string>& watchedFolders, CScannedPaths& pathSet);
    // The library holds the "_fixed" copy made of the file, which took its place.
    bool ReplacedByFixedCopy(const std::string& path);
    // Takes out of `missing` the media whose files the walk found again at paths too long for the
    // media table (`tooLong`): each as its id and the path it was found at.
    std::vector<SMediaPastLimit> KeepMediaMovedPastTheLimit(const std::vector<std::string>& tooLong,
                                                            std::vector<std::int32_t>& missing);
    // Keeps the file that AddMedia could not add (its answer) with the reason for the end's report.
    void NoteRefused(const std::string& path, std::int32_t answer);

    IFolderScanHost* m_host;
    std::string m_home;
    MediaFileTest m_isMediaFile;
    std::thread m_thread;
    std::function<void()> m_atStart, m_atEnd;
    std::vector<SFile> m_files;
    CScannedPaths* m_pathSet = nullptr; // sync mode: the supported files found
    std::string m_currentFolder;
    int m_importMode = 1;
    bool m_startedSent = false;
    int m_lastReported = -1;
    int m_counter = 0;
    int m_added = 0;
    int m_failed = 0;
    std::vector<SImportRefusal> m_refused;
    std::atomic<int> m_busy{0};
    std::atomic<bool> m_ended{false};
    std::atomic<bool> m_waitingInPause{false};
    std::mutex m_pauseLock;
    std::condition_variable m_pauseChanged;
};

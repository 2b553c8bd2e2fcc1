#pragma once

// The watched folders: which folders the program imports once, watches, or leaves out, kept in
// the data folder's MediaDetect.cfg; made by the main frame's creation and deleted by its
// destruction. It owns the two folder scan jobs (an import scan and a sync scan, each joined here,
// never left to delete itself) and the directory watcher, whose changes it queues for the main
// frame. UM_FOLDER_CHANGE: 0 a file added (a malloc'd path), 1 a path removed (likewise), 2 a path
// renamed (an SFolderRename), 3 vanished media (a std::vector<MediaId>), 4 changes were lost and a
// sync scan is wanted, 5 the watcher's changes wait in the queue (posted once, however many came),
// 6 a watched folder that was not there appeared (a malloc'd path), 7 a watched folder holds no
// media file now, or is not there (a malloc'd path; CImportPipeline::OnWatchedFolderEmptied), 8 media
// whose files a sync scan found past the media table's path limit (a std::vector<SMediaPastLimit>),
// 9 a watched folder is there as a sync scan starts (a malloc'd path; its media whose files are
// there lose their missing marks).
// UI thread only, but for the watcher's control, which the scan jobs also take, and the queue,
// which the watcher fills.
//
// A folder of the records that is not there (an unplugged disk, an unmounted share) keeps its
// record, marked offline: it is neither walked nor watched, and its media stay in the library.
//
// MediaDetect.cfg: [Main] TreeSelPath (the folder last selected in the folder tree) and Total
// (the number of node sections), then [Node0], [Node1], ... with Path (no final "/") and Status.

#include "Main/import/model/FolderScanJob.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CDirectoryWatcher;
class CDirTreeCtrl;
struct TreeItemTag;

// A folder's status: excluded, imported once, or imported and watched; a part node's own files
// have the status of its low bits, its sub-folders follow their own records.
enum eFolderStatus : std::uint8_t
{
    eFolderRemove = 0,
    eFolderScanOnce = 1,
    eFolderWatch = 2,
    eFolderPartRemove = 0xF0,
    eFolderPartScanOnce = 0xF1,
    eFolderPartWatch = 0xF2,
};

// The status a folder's files have: the low bits of a part node, the status itself otherwise.
int EffectiveStatus(int status);
bool IsValidFolderStatus(int status);

// A change of a watched folder, waiting for the UI thread.
struct SWatchedChange
{
    enum EKind { Added, Removed, Renamed } kind = Added;
    std::string path;
    std::string newPath; // of a rename
};

struct WatchedFolderRecord
{
    std::uint8_t status = eFolderRemove;
    std::string path;
    bool offline = false; // the folder was not there when the records were loaded
};

class CMediaDetectManager
{
public:
    CMediaDetectManager();
    ~CMediaDetectManager();

    // Reads TreeSelPath (the documents folder when it names nothing), then the saved folder list
    // (custom 1) or the default folders (0: the user's pictures, videos, music and documents
    // folders, the system's own folders left out); with start set, a sync scan of the watched
    // folders starts.
    void Initialize(int custom, int start);
    // Appends the saved records to those there are; a folder that is not there now is kept, offline.
    void LoadConfig();
    // Writes MediaDetect.cfg anew from the records.
    void SaveConfig();
    // The default set from the given folders: each imported once, the exclusions inside them left
    // out (with their ancestors up to the default folder marked part nodes).
    void BuildDefaultFolderSet(const std::vector<std::string>& folders, const std::vector<std::string>& exclusions);

    // Records.
    const std::vector<WatchedFolderRecord>& FolderRecords() const { return m_records; }
    WatchedFolderRecord* FindFolderRecord(const std::string& path);
    void SetFolderStatus(int status, const std::string& path);
    void RemoveFolderRecord(const std::string& path);
    // Records whose effective status has a bit of the mask (1 scan once, 2 watch).
    int CountFolders(int mask) const;
    void CopyFolderRecords(std::vector<WatchedFolderRecord>& out) const { out = m_records; }
    void ReplaceFolderRecords(const std::vector<WatchedFolderRecord>& records) { m_records = records; }
    // The paths whose effective status was watch when MediaDetect.cfg was loaded.
    const std::vector<std::string>& WatchedPaths() const { return m_watchedPaths; }
    // The folder is watched, or lies below a watched folder that is not a part node (paths compare
    // byte for byte, "below" by whole path components).
    int IsInWatchedFolder(const char* path) const;
    const std::string& TreeSelPath() const { return m_treeSelPath; }
    void SetTreeSelPath(const std::string& path) { m_treeSelPath = path; }
    int FirstUse() const { return m_firstUse.load(); }
    std::string ConfigPath() const;

    // For a folder item being put into the folder tree: its record's status, else its parent
    // item's effective status, else (a root) remove.
    int GetNodeStatus(const std::string& path, TreeItemTag* item, CDirTreeCtrl* tree);
    // The user gave the item the status in the folder tree: records, item data and the marks of
    // its ancestors and descendants follow.
    void SetTreeItemStatus(TreeItemTag* item, int status, CDirTreeCtrl* tree);

    // The folders of the records whose effective status has a bit of the mask, in record order:
    // a plain record with its whole tree; a part node's unrecorded sub-folders, each with its tree,
    // then the part node's own files. Offline records give nothing.
    std::vector<ScanFolderItem> BuildFolderList(int mask) const;

    // Scans and watching. Without a scan host (SetScanHost) nothing is scanned.
    void SetScanHost(IFolderScanHost* host) { m_host = host; }
    // An import scan of the folders of the mask (1 scan once, 2 watched, 3 both).
    void StartScan(int mode);
    // A sync scan of the watched folders; each watched folder that is not there (offline) is told
    // to the frame as holding none of its media (UM_FOLDER_CHANGE 7), each that is there as there
    // (UM_FOLDER_CHANGE 9).
    void StartSyncScan();
    // Stops both jobs and waits for them, handling the UI thread's messages meanwhile.
    void StopScan();
    int IsScanRunning() const;
    // 1 pauses a running scan, 0 resumes it.
    void SetScanPaused(int pause);
    int IsScanPaused() const;
    int IsWatching() const;
    // Watches the watched folders (nothing while already watching).
    void StartWatching();
    // Whether watching was active.
    int StopWatching();
    int IsInitialized() const { return m_initialized; }

    // The watcher's changes, in the order they came. Any thread: queues the change, posting
    // UM_FOLDER_CHANGE 5 when none was posted yet, so that a burst of changes is one message.
    void QueueWatchedChange(SWatchedChange change);
    // UI thread: the oldest change waiting, false when none does.
    bool TakeWatchedChange(SWatchedChange& change);
    // UI thread, after a share of the queue was taken: UM_FOLDER_CHANGE 5 is posted again while
    // changes wait, so that the window's other messages (a close) come between the shares.
    void ContinueWatchedChanges();
    std::size_t WatchedChangesWaiting() const;
    // Drops the changes waiting (the window closes: the next start's comparison of the folders
    // finds them). How many were dropped.
    std::size_t DiscardWatchedChanges();
    // UM_FOLDER_CHANGE 6: the folder of an offline record is there again; it is no longer
    // offline, and a sync scan (which watches it at its end) is started. 1 when a record was back.
    int OnFolderAppeared(const std::string& path);
    // UM_FOLDER_CHANGE 7: a watched folder that is not there now (renamed or moved off while
    // watched) takes its records offline, so that it is awaited rather than watched from now on.
    // 1 when a record went offline.
    int OnFolderLost(const std::string& path);

    // Called by the main frame for UM_FOLDER_CHANGE 3: every media of the list whose file is gone
    // is removed from the library. 1 when one was.
    int RemoveVanishedItems(const std::vector<std::int32_t>& ids);

private:
    void RemoveSubfolderRecords(const std::string& path);
    void MarkAncestorsPart(std::string path);
    void ApplyStatusToSubtree(int status, TreeItemTag* parent, CDirTreeCtrl* tree);
    // Joins the jobs whose workers have returned.
    void ReapJobs();
    void StartJob(std::unique_ptr<CFolderScanJob>& slot, int mask, int importMode);
    CFolderScanJob* ActiveJob() const;
    // Posts UM_FOLDER_CHANGE of the kind with a malloc'd copy of the path (any thread).
    void PostFolder(WPARAM kind, const std::string& path) const;

    class CWatchSink;

    std::vector<WatchedFolderRecord> m_records;
    std::vector<std::string> m_watchedPaths;
    std::vector<std::string> m_driveRoots; // the default folders, where the marking of part nodes stops
    std::string m_treeSelPath;
    std::atomic<int> m_firstUse{0};
    int m_initialized = 0;
    IFolderScanHost* m_host = nullptr;
    std::unique_ptr<CFolderScanJob> m_importJob;
    std::unique_ptr<CFolderScanJob> m_syncJob;
    std::unique_ptr<CWatchSink> m_sink;
    std::unique_ptr<CDirectoryWatcher> m_watcher;
    mutable std::mutex m_watchLock; // the watcher's start and stop, from the UI thread and the jobs
    mutable std::mutex m_changeLock; // the queue below, filled on the watcher's thread
    std::deque<SWatchedChange> m_changes;
    bool m_changesPosted = false; // a UM_FOLDER_CHANGE 5 is on its way
    std::atomic<bool> m_syncAgain{false}; // a folder came back during a scan
};

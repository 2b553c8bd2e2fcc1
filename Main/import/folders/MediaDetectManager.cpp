#include "Main/import/folders/MediaDetectManager.h"

#include "Main/core/io/IniFunctions.h"
#include "Main/core/io/SettingsDamage.h"
#include "Main/core/io/Trace.h"
#include "Main/core/resources/AppResources.h"
#include "Main/core/util/AppMessages.h"
#include "Main/import/folders/DirTreeCtrl.h"
#include "Main/import/model/DefaultFolders.h"
#include "Main/import/model/FolderPaths.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/mediafiles/MediaFiles.h"
#include "Platform/base/FileSystem.h"
#include "Platform/base/FolderWalk.h"
#include "Platform/base/Profile.h"
#include "Platform/base/Folders.h"
#include "Platform/shell/DirectoryWatcher.h"
#include "Platform/ui/windows/UiApplication.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// The folder records MediaDetect.cfg may hold: far beyond the folders one person keeps watched
// or left out, small enough that reading them stays within a moment.
constexpr int kMostFolderRecords = 10000;

constexpr char kConfigName[] = "MediaDetect.cfg";

// The types the options let the scans take.
bool IsImportedMediaFile(const char* name) { return IsSupportedMediaFile(name, 1) != 0; }

std::string ParentOf(const std::string& path)
{
    if (path == "/")
        return std::string();
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

} // namespace

int EffectiveStatus(int status) { return status >= eFolderPartRemove ? status - eFolderPartRemove : status; }

bool IsValidFolderStatus(int status)
{
    return (status >= eFolderRemove && status <= eFolderWatch) || (status >= eFolderPartRemove && status <= eFolderPartWatch);
}

// The watcher's changes, posted to the main frame; called on the watcher's worker.
class CMediaDetectManager::CWatchSink final : public IDirectoryWatchSink
{
public:
    explicit CWatchSink(CMediaDetectManager* owner) : m_owner(owner) {}

    void OnWatchedFileAdded(const std::string& path) override
    {
        // A folder's files are told one by one; the file is whole, as it was closed after writing.
        if (IsFolder(path.c_str()) || !IsSupportedMediaFile(path.c_str(), 1))
            return;
        m_owner->QueueWatchedChange({SWatchedChange::Added, path, {}});
    }
    void OnWatchedFileRemoved(const std::string& path) override
    {
        m_owner->QueueWatchedChange({SWatchedChange::Removed, path, {}});
    }
    void OnWatchedFileRenamed(const std::string& oldPath, const std::string& newPath) override
    {
        m_owner->QueueWatchedChange({SWatchedChange::Renamed, oldPath, newPath});
    }
    void OnWatchOverflow() override
    {
        if (IFolderScanHost* host = m_owner->m_host)
            host->PostToFrame(UM_FOLDER_CHANGE, 4, 0);
    }
    void OnWatchedFolderAppeared(const std::string& path) override { m_owner->PostFolder(6, path); }
    // The frame marks the folder's media missing and asks about them, as for a folder emptied.
    void OnWatchedFolderLost(const std::string& path) override { m_owner->PostFolder(7, path); }

private:

    CMediaDetectManager* m_owner;
};

CMediaDetectManager::CMediaDetectManager()
    : m_sink(std::make_unique<CWatchSink>(this)), m_watcher(std::make_unique<CDirectoryWatcher>(m_sink.get()))
{
}

CMediaDetectManager::~CMediaDetectManager()
{
    // The frame stopped the scans before; a job still there is stopped and joined, never left running.
    if (m_importJob)
        m_importJob->RequestStop();
    if (m_syncJob)
        m_syncJob->RequestStop();
    m_importJob.reset();
    m_syncJob.reset();
    std::lock_guard<std::mutex> guard(m_watchLock);
    m_watcher->UnwatchAll();
}

std::string CMediaDetectManager::ConfigPath() const { return AppResources().DataPath(kConfigName); }

WatchedFolderRecord* CMediaDetectManager::FindFolderRecord(const std::string& path)
{
    for (WatchedFolderRecord& record : m_records)
        if (record.path == path)
            return &record;
    return nullptr;
}

void CMediaDetectManager::SetFolderStatus(int status, const std::string& path)
{
    if (WatchedFolderRecord* record = FindFolderRecord(path))
        record->status = static_cast<std::uint8_t>(status);
    else
        m_records.push_back({static_cast<std::uint8_t>(status), path});
}

void CMediaDetectManager::RemoveFolderRecord(const std::string& path)
{
    m_records.erase(std::remove_if(m_records.begin(), m_records.end(),
                                   [&](const WatchedFolderRecord& r) { return r.path == path; }),
                    m_records.end());
}

int CMediaDetectManager::CountFolders(int mask) const
{
    return static_cast<int>(std::count_if(m_records.begin(), m_records.end(), [mask](const WatchedFolderRecord& r) {
        return (EffectiveStatus(r.status) & mask) != 0;
    }));
}

void CMediaDetectManager::Initialize(int custom, int start)
{
    std::string selected;
    ReadIniString(ConfigPath().c_str(), "Main", "TreeSelPath", "", selected);
    m_treeSelPath = selected;
    if (m_treeSelPath.empty() || !PathExists(m_treeSelPath.c_str())) {
        std::string documents;
        m_treeSelPath = GetShellFolder(eShellDocuments, documents, false) ? documents : std::string();
    }
    if (custom) {
        LoadConfig();
    } else {
        const char* home = std::getenv("HOME");
        std::string config;
        if (!GetShellFolder(eShellAppData, config, false))
            config.clear();
        BuildDefaultFolderSet(DefaultMediaFolders(home ? home : "", config + "/user-dirs.dirs"), SystemFolders());
    }
    m_initialized = 1;
    if (start)
        StartSyncScan();
}

void CMediaDetectManager::LoadConfig()
{
    const std::string file = ConfigPath();
    int total = ReadIniInt(file.c_str(), "Main", "Total", 0);
    // The file is the user's, damaged perhaps: a count beyond any real tree of folders must not
    // hold the window's thread.
    if (total < 0 || total > kMostFolderRecords) {
        NoteDamagedSettings(file, "names " + std::to_string(total) + " folders; the first " +
                                      std::to_string(kMostFolderRecords) + " are read");
        total = std::clamp(total, 0, kMostFolderRecords);
    }
    for (int i = 0; i < total; ++i) {
        const std::string section = "Node" + std::to_string(i);
        std::string path;
        ReadIniString(file.c_str(), section.c_str(), "Path", "", path);
        const int status = ReadIniInt(file.c_str(), section.c_str(), "Status", 0);
        if (path.empty() || !IsValidFolderStatus(status))
            continue;
        if (EffectiveStatus(status) == eFolderWatch)
            m_watchedPaths.push_back(path);
        SetFolderStatus(status, path);
        FindFolderRecord(path)->offline = !IsFolder(path.c_str());
    }
}

void CMediaDetectManager::SaveConfig()
{
    const std::string file = ConfigPath();
    // Written anew (no section of a removed record survives) into a temporary beside the file,
    // which replaces it only when whole: a kill or a full disk keeps the old list of folders.
    std::string temp;
    if (!CreateTempFileBeside(file.c_str(), &temp))
        return;
    const char* out = temp.c_str();
    // One write for the whole list: a write a key rewrote the file for each, which for ten
    // thousand folders held the close for a minute.
    const bool ok = EditPrivateProfile(out, [&](CProfileDocument& document) {
        if (!document.Set("Main", "TreeSelPath", m_treeSelPath))
            return false;
        int written = 0;
        for (const WatchedFolderRecord& record : m_records) {
            const std::string section = "Node" + std::to_string(written);
            // A path the file cannot hold (a line break) is left out, not a failure.
            if (!document.Set(section, "Path", record.path))
                continue;
            document.Set(section, "Status", std::to_string(record.status));
            ++written;
        }
        return document.Set("Main", "Total", std::to_string(written));
    }) != 0;
    if (!ok || !ReplaceFileWith(file.c_str(), out))
        DeleteFileAt(out);
}

void CMediaDetectManager::BuildDefaultFolderSet(const std::vector<std::string>& folders,
                                                const std::vector<std::string>& exclusions)
{
    m_firstUse = 1;
    m_driveRoots.clear();
    for (const std::string& folder : folders) {
        m_driveRoots.push_back(WithoutSlash(folder));
        SetFolderStatus(eFolderScanOnce, m_driveRoots.back());
    }
    for (const std::string& excluded : exclusions) {
        const std::string folder = WithoutSlash(excluded);
        // Only what a default folder holds needs leaving out; a default folder itself stays in.
        const bool inside = std::any_of(m_driveRoots.begin(), m_driveRoots.end(),
                                        [&](const std::string& root) { return IsPathBelow(folder, root); });
        if (!inside || !IsFolderNotLink(folder.c_str()) ||
            std::any_of(m_driveRoots.begin(), m_driveRoots.end(),
                        [&](const std::string& root) { return root == folder || IsPathBelow(root, folder); }))
            continue;
        SetFolderStatus(eFolderRemove, folder);
        RemoveSubfolderRecords(folder);
        MarkAncestorsPart(ParentOf(folder));
    }
}

void CMediaDetectManager::RemoveSubfolderRecords(const std::string& path)
{
    m_records.erase(std::remove_if(m_records.begin(), m_records.end(),
                                   [&](const WatchedFolderRecord& r) {
                                       return r.path != path && !CDirTreeCtrl::IsSpecialRoot(r.path) &&
                                              IsPathBelow(r.path, path);
                                   }),
                    m_records.end());
}

void CMediaDetectManager::MarkAncestorsPart(std::string path)
{
    while (!path.empty() && PathExists(path.c_str())) {
        path = WithoutSlash(path);
        if (WatchedFolderRecord* record = FindFolderRecord(path)) {
            if (record->status < eFolderPartRemove)
                record->status = static_cast<std::uint8_t>(record->status - 0x10);
        } else {
            m_records.push_back({eFolderPartScanOnce, path});
        }
        // A drive's root is the last folder marked.
        if (std::find(m_driveRoots.begin(), m_driveRoots.end(), path) != m_driveRoots.end())
            break;
        path = ParentOf(path);
    }
}

int CMediaDetectManager::IsInWatchedFolder(const char* folder) const
{
    if (!folder || !PathExists(folder))
        return 0;
    const std::string path = WithoutSlash(folder);
    for (const WatchedFolderRecord& record : m_records) {
        if (EffectiveStatus(record.status) != eFolderWatch)
            continue;
        if (record.path == path)
            return 1;
        if (record.status < eFolderPartRemove && IsPathBelow(path, record.path))
            return 1;
    }
    return 0;
}

int CMediaDetectManager::GetNodeStatus(const std::string& path, TreeItemTag* item, CDirTreeCtrl* tree)
{
    if (WatchedFolderRecord* record = FindFolderRecord(path))
        return record->status;
    TreeItemTag* parent = tree && item ? tree->GetParentItem(item) : nullptr;
    if (!parent)
        return eFolderRemove;
    return EffectiveStatus(static_cast<int>(tree->GetItemData(parent)));
}

void CMediaDetectManager::SetTreeItemStatus(TreeItemTag* item, int status, CDirTreeCtrl* tree)
{
    if (!tree || !item)
        return;
    TreeItemTag* parent = tree->GetParentItem(item);
    const std::string path = tree->GetItemPath(item);
    tree->SetItemData(item, status);
    if (FindFolderRecord(path))
        SetFolderStatus(status, path);
    else if (!parent || static_cast<int>(tree->GetItemData(parent)) != status)
        SetFolderStatus(status, path);
    for (TreeItemTag* above = parent; above; above = tree->GetParentItem(above))
        ApplyStatusToSubtree(status, above, tree);
    tree->SetChildrenStatus(status, item);
    RemoveSubfolderRecords(path);
    tree->Invalidate();
}

void CMediaDetectManager::ApplyStatusToSubtree(int status, TreeItemTag* parent, CDirTreeCtrl* tree)
{
    TreeItemTag* child = tree->GetChildItem(parent);
    if (!child)
        return;
    bool allSame = true;
    for (; child; child = tree->GetNextSiblingItem(child))
        if (!tree->IsDummyItem(child) && static_cast<int>(tree->GetItemData(child)) != status)
            allSame = false;
    const int own = static_cast<int>(tree->GetItemData(parent));
    const int effective = EffectiveStatus(own);
    const std::string path = tree->GetItemPath(parent);
    if (allSame && effective == status) {
        if (status != eFolderRemove) {
            // A part node whose sub-folders all follow it again is plain.
            if (own >= eFolderPartRemove) {
                tree->SetItemData(parent, status);
                SetFolderStatus(status, path);
            }
        } else {
            tree->SetItemData(parent, eFolderRemove);
            RemoveFolderRecord(path);
        }
        return;
    }
    // Sub-folders that differ from the folder make it a part node.
    if (own < eFolderPartRemove) {
        tree->SetItemData(parent, own + eFolderPartRemove);
        SetFolderStatus(own + eFolderPartRemove, path);
    }
}

std::vector<ScanFolderItem> CMediaDetectManager::BuildFolderList(int mask) const
{
    std::vector<ScanFolderItem> list;
    const char* home = std::getenv("HOME");
    const std::string homeFolder = home ? WithoutSlash(home) : std::string();
    for (const WatchedFolderRecord& record : m_records) {
        if ((EffectiveStatus(record.status) & mask) == 0 || record.offline)
            continue;
        if (record.status < eFolderPartRemove) {
            list.push_back({record.path, 1});
            continue;
        }
        CFolderLister lister;
        std::vector<SFolderEntry> entries;
        if (lister.List(record.path, true, entries)) {
            const std::string prefix = record.path == "/" ? record.path : record.path + "/";
            for (const SFolderEntry& entry : entries) {
                const std::string path = prefix + entry.name;
                if (entry.isFolder && AcceptFindEntry(path, true, true, homeFolder) &&
                    std::none_of(m_records.begin(), m_records.end(),
                                 [&](const WatchedFolderRecord& r) { return r.path == path; }))
                    list.push_back({path, 1});
            }
        }
        list.push_back({record.path, 0});
    }
    return list;
}

void CMediaDetectManager::ReapJobs()
{
    for (std::unique_ptr<CFolderScanJob>* slot : {&m_importJob, &m_syncJob})
        if (*slot && (*slot)->HasEnded()) {
            (*slot)->Join();
            slot->reset();
        }
}

void CMediaDetectManager::StartJob(std::unique_ptr<CFolderScanJob>& slot, int mask, int importMode)
{
    ReapJobs();
    if (!m_host || slot)
        return;
    const char* home = std::getenv("HOME");
    slot = std::make_unique<CFolderScanJob>(m_host, home ? WithoutSlash(home) : std::string(),
                                            IsImportedMediaFile);
    // Watching is off while a job walks, so no change of the watcher interleaves with the scan.
    slot->Start(
        BuildFolderList(mask), importMode, [this] { StopWatching(); },
        [this, importMode] {
            if (importMode)
                m_firstUse.store(0);
            StartWatching();
            // A folder that came back while this walk ran was not in its list: another sync scan.
            if (m_syncAgain.exchange(false) && m_host)
                m_host->PostToFrame(UM_FOLDER_CHANGE, 4, 0);
        });
}

void CMediaDetectManager::StartScan(int mode) { StartJob(m_importJob, mode, 1); }

void CMediaDetectManager::StartSyncScan()
{
    StartJob(m_syncJob, eFolderWatch, 0);
    // A watched folder renamed or moved away while the program was closed is not walked: its
    // media are told to the frame, which marks them missing and asks about them once. One that is
    // there (renamed back meanwhile) gives its media whose files are there their marks back.
    for (const WatchedFolderRecord& record : m_records)
        if (EffectiveStatus(record.status) == eFolderWatch)
            PostFolder(record.offline ? 7 : 9, record.path);
}

void CMediaDetectManager::PostFolder(WPARAM kind, const std::string& path) const
{
    if (!m_host)
        return;
    char* copy = static_cast<char*>(std::malloc(path.size() + 1));
    if (!copy)
        return;
    std::memcpy(copy, path.c_str(), path.size() + 1);
    if (!m_host->PostToFrame(UM_FOLDER_CHANGE, kind, reinterpret_cast<LPARAM>(copy)))
        std::free(copy);
}

int CMediaDetectManager::OnFolderLost(const std::string& path)
{
    if (IsFolder(path.c_str()))
        return 0;
    int lost = 0;
    for (WatchedFolderRecord& record : m_records)
        if (record.path == path && !record.offline) {
            record.offline = true;
            lost = 1;
        }
    if (lost)
        TraceMessage(0, "Watched: %s is not there now\n", path.c_str());
    return lost;
}

CFolderScanJob* CMediaDetectManager::ActiveJob() const
{
    if (m_syncJob && !m_syncJob->HasEnded())
        return m_syncJob.get();
    if (m_importJob && !m_importJob->HasEnded())
        return m_importJob.get();
    return nullptr;
}

void CMediaDetectManager::StopScan()
{
    for (CFolderScanJob* job : {m_syncJob.get(), m_importJob.get()})
        if (job)
            job->RequestStop();
    // A job's worker may wait for the UI thread (a sent message): the wait handles messages.
    auto ended = [this] {
        return (!m_syncJob || m_syncJob->HasEnded()) && (!m_importJob || m_importJob->HasEnded());
    };
    while (!ended())
        PumpMessagesUntil(ended, 100);
    ReapJobs();
}

int CMediaDetectManager::IsScanRunning() const
{
    return (m_syncJob && m_syncJob->Busy() == 1) || (m_importJob && m_importJob->Busy() == 1) ? 1 : 0;
}

void CMediaDetectManager::SetScanPaused(int pause)
{
    if (CFolderScanJob* job = ActiveJob())
        job->SetPaused(pause);
}

int CMediaDetectManager::IsScanPaused() const
{
    const CFolderScanJob* job = ActiveJob();
    return job && job->Busy() == 2 ? 1 : 0;
}

int CMediaDetectManager::IsWatching() const
{
    std::lock_guard<std::mutex> guard(m_watchLock);
    return m_watcher->IsRunning() ? 1 : 0;
}

void CMediaDetectManager::StartWatching()
{
    std::lock_guard<std::mutex> guard(m_watchLock);
    if (m_watcher->IsRunning())
        return;
    // Folders that cannot be watched (gone, unreadable, past the kernel's watch limit) are not.
    for (const ScanFolderItem& item : BuildFolderList(eFolderWatch))
        m_watcher->WatchDirectory(item.path, FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME, item.recurse);
    // A watched folder that is not there (an unplugged disk) is noticed when it comes back.
    std::vector<std::string> absent;
    for (const WatchedFolderRecord& record : m_records)
        if (record.offline && EffectiveStatus(record.status) == eFolderWatch)
            absent.push_back(record.path);
    m_watcher->AwaitDirectories(absent);
}

int CMediaDetectManager::OnFolderAppeared(const std::string& path)
{
    int back = 0;
    for (WatchedFolderRecord& record : m_records)
        if (record.path == path && record.offline) {
            record.offline = false;
            back = 1;
        }
    TraceMessage(0, "Watched: %s is there again\n", path.c_str());
    // The sync scan adds what the folder holds, and watches it at its end; a scan under way
    // listed its folders before, so another follows it.
    ReapJobs();
    if (ActiveJob())
        m_syncAgain.store(true);
    else
        StartSyncScan();
    return back;
}

void CMediaDetectManager::QueueWatchedChange(SWatchedChange change)
{
    // Without a window to take them the changes would only pile up.
    if (!m_host)
        return;
    std::lock_guard<std::mutex> guard(m_changeLock);
    m_changes.push_back(std::move(change));
    if (!m_changesPosted)
        m_changesPosted = m_host->PostToFrame(UM_FOLDER_CHANGE, 5, 0);
}

bool CMediaDetectManager::TakeWatchedChange(SWatchedChange& change)
{
    std::lock_guard<std::mutex> guard(m_changeLock);
    if (m_changes.empty())
        return false;
    change = std::move(m_changes.front());
    m_changes.pop_front();
    return true;
}

void CMediaDetectManager::ContinueWatchedChanges()
{
    std::lock_guard<std::mutex> guard(m_changeLock);
    m_changesPosted = !m_changes.empty() && m_host && m_host->PostToFrame(UM_FOLDER_CHANGE, 5, 0);
}

std::size_t CMediaDetectManager::WatchedChangesWaiting() const
{
    std::lock_guard<std::mutex> guard(m_changeLock);
    return m_changes.size();
}

std::size_t CMediaDetectManager::DiscardWatchedChanges()
{
    std::lock_guard<std::mutex> guard(m_changeLock);
    const std::size_t dropped = m_changes.size();
    m_changes.clear();
    return dropped;
}

int CMediaDetectManager::StopWatching()
{
    std::lock_guard<std::mutex> guard(m_watchLock);
    return m_watcher->UnwatchAll();
}

int CMediaDetectManager::RemoveVanishedItems(const std::vector<std::int32_t>& ids)
{
    if (!g_mediaLibrary)
        return 0;
    int removed = 0;
    for (std::int32_t id : ids) {
        const char* path = g_mediaLibrary->GetMediaPath(id);
        if (path && !PathExists(path)) {
            g_mediaLibrary->RemoveMedia(id, 1, 0);
            ++removed;
        }
    }
    return removed ? 1 : 0;
}

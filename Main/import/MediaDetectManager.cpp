#include "Main/import/MediaDetectManager.h"

#include "Main/core/io/IniFunctions.h"
#include "Main/core/util/AppResources.h"
#include "Main/import/DirTreeCtrl.h"
#include "Platform/base/DriveType.h"
#include "Platform/base/FileSystem.h"
#include "Platform/base/Folders.h"

#include <algorithm>
#include <cstdlib>
#include <strings.h>

namespace {

constexpr char kConfigName[] = "MediaDetect.cfg";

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

std::string WithoutSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

bool IsPathBelow(const std::string& path, const std::string& folder)
{
    if (folder.empty() || path.size() <= folder.size())
        return false;
    if (folder == "/")
        return path[0] == '/';
    return path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

std::vector<std::string> SystemFolders()
{
    // What Windows keeps in its own folder and the program-files folder lives here in the top
    // folders of the root file system; a user's media do not.
    static const char* const kFolders[] = {"/bin", "/boot", "/dev", "/etc",  "/lib", "/lib32", "/lib64",
                                           "/libx32", "/opt", "/proc", "/root", "/run", "/sbin",  "/snap",
                                           "/srv",  "/sys", "/tmp", "/usr",  "/var"};
    // A home in one of them (root's is /root) keeps it in.
    const char* home = std::getenv("HOME");
    const std::string homeFolder = home ? WithoutSlash(home) : std::string();
    std::vector<std::string> folders;
    for (const char* folder : kFolders)
        if (IsFolderNotLink(folder) && homeFolder != folder && !IsPathBelow(homeFolder, folder))
            folders.push_back(folder);
    return folders;
}

CMediaDetectManager::CMediaDetectManager() = default;
CMediaDetectManager::~CMediaDetectManager() = default;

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
        std::string documents;
        if (!GetShellFolder(eShellDocuments, documents, false))
            documents.clear();
        BuildDefaultFolderSet(documents, GetFixedDriveRoots(), SystemFolders());
    }
    m_initialized = 1;
    if (start)
        StartScan(0);
}

void CMediaDetectManager::LoadConfig()
{
    const std::string file = ConfigPath();
    const int total = ReadIniInt(file.c_str(), "Main", "Total", 0);
    for (int i = 0; i < total; ++i) {
        const std::string section = "Node" + std::to_string(i);
        std::string path;
        ReadIniString(file.c_str(), section.c_str(), "Path", "", path);
        const int status = ReadIniInt(file.c_str(), section.c_str(), "Status", 0);
        if (path.empty() || !IsValidFolderStatus(status))
            continue;
        if (EffectiveStatus(status) == eFolderWatch)
            m_watchedPaths.push_back(path);
        if (PathExists(path.c_str()))
            SetFolderStatus(status, path);
    }
}

void CMediaDetectManager::SaveConfig()
{
    const std::string file = ConfigPath();
    // Written anew, so that no section of a removed record survives.
    DeleteFileAt(file.c_str());
    WriteIniString(file.c_str(), "Main", "TreeSelPath", m_treeSelPath.c_str());
    WriteIniInt(file.c_str(), "Main", "Total", static_cast<int>(m_records.size()));
    int written = 0;
    for (const WatchedFolderRecord& record : m_records) {
        const std::string section = "Node" + std::to_string(written);
        if (!WriteIniString(file.c_str(), section.c_str(), "Path", record.path.c_str()))
            continue;
        WriteIniInt(file.c_str(), section.c_str(), "Status", record.status);
        ++written;
    }
    WriteIniInt(file.c_str(), "Main", "Total", written);
}

void CMediaDetectManager::BuildDefaultFolderSet(const std::string& documents, const std::vector<std::string>& drives,
                                                const std::vector<std::string>& exclusions)
{
    if (!documents.empty())
        SetFolderStatus(eFolderScanOnce, WithoutSlash(documents));
    m_firstUse = 1;
    m_driveRoots.clear();
    for (const std::string& drive : drives) {
        m_driveRoots.push_back(WithoutSlash(drive));
        SetFolderStatus(eFolderScanOnce, m_driveRoots.back());
    }
    const std::string documentsFolder = WithoutSlash(documents);
    for (const std::string& excluded : exclusions) {
        const std::string folder = WithoutSlash(excluded);
        // The user's own documents are never left out, wherever they are.
        if (!IsFolderNotLink(folder.c_str()) || folder == documentsFolder || IsPathBelow(documentsFolder, folder))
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
        if (::strcasecmp(record.path.c_str(), path.c_str()) == 0)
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

void CMediaDetectManager::StartScan(int)
{
    // FIXME: the folder scan job is not built yet.
}

void CMediaDetectManager::StopScan() {}

void CMediaDetectManager::SetScanPaused(int pause)
{
    if (pause)
        ++m_pauses;
    else if (m_pauses > 0)
        --m_pauses;
}

int CMediaDetectManager::StopWatching()
{
    const int was = m_watching;
    m_watching = 0;
    return was;
}

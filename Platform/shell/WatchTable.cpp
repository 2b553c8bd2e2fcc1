#include "Platform/shell/WatchTable.h"

#include <sys/inotify.h>

#include <string_view>

namespace {

bool IsBelowOrAt(const std::string& path, const std::string& folder)
{
    return path.size() >= folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           (path.size() == folder.size() || path[folder.size()] == '/' || folder == "/");
}

std::string Join(const std::string& folder, std::string_view name)
{
    std::string path = folder;
    if (path.empty() || path.back() != '/')
        path += '/';
    path.append(name);
    return path;
}

// A name a folder can hold: the kernel gives no other, and one with a slash or a dot-dot would name
// a path outside the folder.
bool IsEntryName(std::string_view name)
{
    return name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

} // namespace

const CWatchTable::Root* CWatchTable::RootOf(const Watch& watch) const
{
    const auto it = roots.find(watch.root);
    return it == roots.end() ? nullptr : &it->second;
}

int CWatchTable::AddTree(const std::string& folder, const std::string& root, bool subtree, bool follow,
                         std::vector<SWatchNotice>* notices)
{
    CFolderLister lister;
    return AddFolder(lister, folder, root, subtree, follow, 0, notices);
}

int CWatchTable::AddFolder(CFolderLister& lister, const std::string& folder, const std::string& root, bool subtree,
                           bool follow, int depth, std::vector<SWatchNotice>* notices)
{
    const int wd = m_kernel.AddWatch(folder, follow);
    if (wd < 0)
        return -wd;
    const auto known = watches.find(wd);
    // The same folder reached again (a bind mount of a folder above it) is watched once.
    if (known != watches.end() && known->second.path != folder)
        return 0;
    watches[wd] = Watch{folder, root};
    if (!subtree && !notices)
        return 0;
    std::vector<SFolderEntry> entries;
    if (!m_kernel.ListFolder(lister, folder, depth == 0, entries))
        return 0;
    for (const SFolderEntry& entry : entries) {
        const std::string path = Join(folder, entry.name);
        if (notices)
            notices->push_back({SWatchNotice::Added, path, {}});
        if (entry.isFolder && subtree && depth < kMaxDepth)
            AddFolder(lister, path, root, true, false, depth + 1, notices);
    }
    return 0;
}

void CWatchTable::RemoveTree(const std::string& folder)
{
    for (auto it = watches.begin(); it != watches.end();) {
        if (IsBelowOrAt(it->second.path, folder)) {
            m_kernel.RemoveWatch(it->first);
            it = watches.erase(it);
        } else {
            ++it;
        }
    }
    unfinished.erase(unfinished.lower_bound(folder + "/"), unfinished.lower_bound(folder + "0"));
}

void CWatchTable::RenameTree(const std::string& from, const std::string& to)
{
    for (auto& [wd, watch] : watches)
        if (IsBelowOrAt(watch.path, from))
            watch.path = to + watch.path.substr(from.size());
    std::vector<std::string> moved(unfinished.lower_bound(from + "/"), unfinished.lower_bound(from + "0"));
    for (const std::string& path : moved) {
        unfinished.erase(path);
        unfinished.insert(to + path.substr(from.size()));
    }
}

void CWatchTable::Lose(const std::string& root)
{
    RemoveTree(root);
    roots.erase(root);
    m_kernel.FolderLost(root);
}

void CWatchTable::Clear()
{
    roots.clear();
    watches.clear();
    unfinished.clear();
    move.reset();
}

void CWatchTable::FlushMove(std::vector<SWatchNotice>& notices)
{
    if (!move)
        return;
    if (move->folder)
        RemoveTree(move->path);
    unfinished.erase(move->path);
    notices.push_back({SWatchNotice::Removed, move->path, {}});
    move.reset();
}

void CWatchTable::Handle(const SChangeRecord& record, std::vector<SWatchNotice>& notices)
{
    if (record.mask & IN_Q_OVERFLOW) {
        // What the lost changes were cannot be known; a half rename among them is dropped.
        move.reset();
        notices.push_back({SWatchNotice::Overflow, {}, {}});
        return;
    }
    const bool pairs = (record.mask & IN_MOVED_TO) && move && move->cookie == record.cookie;
    if (!pairs)
        FlushMove(notices);
    const auto it = watches.find(record.wd);
    if (it == watches.end())
        return;
    const Watch watch = it->second;
    const bool isRoot = watch.path == watch.root && roots.count(watch.root) != 0;
    if (record.mask & IN_IGNORED) {
        // The watched folder itself was deleted or its disk unmounted.
        watches.erase(it);
        if (isRoot) {
            Lose(watch.root);
            notices.push_back({SWatchNotice::Lost, watch.root, {}});
        }
        return;
    }
    const Root* root = RootOf(watch);
    if (!root || record.name.empty()) {
        // The watched folder itself moved away: its path names something else now.
        if (isRoot && (record.mask & IN_MOVE_SELF)) {
            Lose(watch.root);
            notices.push_back({SWatchNotice::Lost, watch.root, {}});
        }
        return;
    }
    if (!IsEntryName(record.name))
        return;
    const bool folder = (record.mask & IN_ISDIR) != 0;
    const bool told = folder ? (root->filter & FILE_NOTIFY_CHANGE_DIR_NAME) : (root->filter & FILE_NOTIFY_CHANGE_FILE_NAME);
    const std::string path = Join(watch.path, record.name);
    if (record.mask & IN_CREATE) {
        if (!folder) {
            if (told)
                unfinished.insert(path);
            return;
        }
        if (told)
            notices.push_back({SWatchNotice::Added, path, {}});
        if (root->subtree)
            AddTree(path, watch.root, true, false, &notices);
    } else if (record.mask & IN_CLOSE_WRITE) {
        if (unfinished.erase(path) && told)
            notices.push_back({SWatchNotice::Added, path, {}});
    } else if (record.mask & IN_DELETE) {
        unfinished.erase(path);
        if (told)
            notices.push_back({SWatchNotice::Removed, path, {}});
    } else if (record.mask & IN_MOVED_FROM) {
        move = PendingMove{record.cookie, path, folder};
    } else if (record.mask & IN_MOVED_TO) {
        if (pairs) {
            const std::string from = move->path;
            move.reset();
            if (folder) {
                RenameTree(from, path);
            } else if (unfinished.erase(from)) {
                unfinished.insert(path);
            }
            if (told)
                notices.push_back({SWatchNotice::Renamed, from, path});
            return;
        }
        if (told)
            notices.push_back({SWatchNotice::Added, path, {}});
        if (folder && root->subtree)
            AddTree(path, watch.root, true, false, &notices);
    }
}

#pragma once

// Walking a folder tree on the file system's own listing: the kind of each entry comes with the
// listing, so a walk costs one listing per folder and no call per file.

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// Called with a folder's path ending in "/" and the name of a regular file in it; answers false to
// stop the walk.
using FolderFileVisitor = bool (*)(void* context, const std::string& folder, std::string_view name);

// Walks the folder and every folder below it, depth first (a folder's files, then its sub-folders
// in listing order, each before the rest), calling the visitor for each regular file. Folder paths
// handed to the visitor are the folder as given followed by "/"-joined names. A symbolic link is never
// followed (a link can lead the walk neither in circles nor out of the tree), a folder reached
// twice (through a bind mount) is walked once, the kernel's own file systems (/proc, /sys and the
// like) are skipped, and folders that cannot be read are passed over. The calling thread only.
void WalkFolderTree(const char* folder, FolderFileVisitor visitor, void* context);

template <class Visitor>
void WalkFolderTree(const char* folder, Visitor&& visitor)
{
    using V = std::remove_reference_t<Visitor>;
    WalkFolderTree(
        folder,
        [](void* context, const std::string& path, std::string_view name) {
            return static_cast<bool>((*static_cast<V*>(context))(path, name));
        },
        &visitor);
}

// One entry of a folder's listing: a regular file or a folder (links and other kinds are left out).
struct SFolderEntry
{
    std::string name;
    bool isFolder = false;
};

// The folder listings of one walk that its caller drives itself (level by level, say), under the
// rules WalkFolderTree keeps: links below the first folder are never followed, a folder is listed
// once per lister, the kernel's own file systems are skipped. With fixedDrivesOnly the walk also
// stays off every mount below its first folders that is not a fixed drive: network shares, discs,
// removable disks and memory file systems. The calling thread only.
class CFolderLister
{
public:
    explicit CFolderLister(bool fixedDrivesOnly = false);
    ~CFolderLister();
    CFolderLister(const CFolderLister&) = delete;
    CFolderLister& operator=(const CFolderLister&) = delete;

    // The folder's files and folders in listing order ("." and ".." left out). A top folder is one
    // the walk starts from: it may be reached through a link and is taken whatever drive holds it.
    // False, with no entries, when the folder is not to be listed (a link, a folder listed before,
    // a file system the walk stays off) or cannot be read. The folders along the path of the last
    // listing stay open, so that a walk going down lists each sub-folder by its name inside its
    // open parent rather than by its whole path.
    bool List(const std::string& folder, bool top, std::vector<SFolderEntry>& entries);

private:
    friend void WalkFolderTree(const char* folder, FolderFileVisitor visitor, void* context);
    // List for a folder opened by `name` inside the open folder `parent` when that is 0 or more,
    // else by its path. With `keep`, the open folder is handed back there (to be closed by the
    // caller) instead of closed; -1 when nothing was listed.
    bool ListAt(int parent, const char* name, const std::string& folder, bool top, std::vector<SFolderEntry>& entries,
                int* keep);

    struct State;
    std::unique_ptr<State> m_state;
};

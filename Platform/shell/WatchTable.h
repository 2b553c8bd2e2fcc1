#pragma once

// The directory watcher's table of watched trees and what it makes of the kernel's change records:
// a rename's halves paired by their cookie, a folder made or moved in watched as it appears, a file
// told once closed after writing, a watched folder that went away given up. The kernel's watches
// and folder listings go through IWatchKernel, so that the handling runs on any stream of records.
// Used by CDirectoryWatcher under its lock; not for other callers.

#include "Platform/base/FolderWalk.h"
#include "Platform/shell/DirectoryWatcher.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

// A change for the sink, gathered under the watcher's lock and told after it.
struct SWatchNotice
{
    enum Kind { Added, Removed, Renamed, Overflow, Appeared, Lost } kind;
    std::string path;
    std::string newPath;
};

// The kernel's side of the table.
class IWatchKernel
{
public:
    // The folder's watch descriptor, or the system's error negated.
    virtual int AddWatch(const std::string& folder, bool follow) = 0;
    virtual void RemoveWatch(int wd) = 0;
    // As CFolderLister::List.
    virtual bool ListFolder(CFolderLister& lister, const std::string& folder, bool top,
                            std::vector<SFolderEntry>& entries) = 0;
    // A watched folder went away; its watches have ended and it is no longer watched.
    virtual void FolderLost(const std::string& root) = 0;

protected:
    ~IWatchKernel() = default;
};

class CWatchTable
{
public:
    struct Root
    {
        std::uint32_t filter = 0;
        bool subtree = false;
    };
    struct Watch
    {
        std::string path;
        std::string root;
    };
    struct PendingMove
    {
        std::uint32_t cookie = 0;
        std::string path;
        bool folder = false;
    };

    // A tree deeper than this is watched down to here only: the kernel's path limit is far below it
    // anyway for real folders, and a bound keeps a bind-mount loop from recursing without end.
    static constexpr int kMaxDepth = 64;

    explicit CWatchTable(IWatchKernel& kernel) : m_kernel(kernel) {}

    // Watches the folder and, for a tree, the folders below it; with notices set, every file and
    // folder below it is told as added (a folder that came with its contents).
    // Returns the system's error of the first folder's watch, 0 when it is watched.
    int AddTree(const std::string& folder, const std::string& root, bool subtree, bool follow,
                std::vector<SWatchNotice>* notices);
    // Ends the kernel watches of the folder and of every folder below it.
    void RemoveTree(const std::string& folder);
    // A first half of a rename with no second: the entry left the watched folders.
    void FlushMove(std::vector<SWatchNotice>& notices);
    void Handle(const SChangeRecord& record, std::vector<SWatchNotice>& notices);
    void Clear();

    std::map<std::string, Root> roots;
    std::unordered_map<int, Watch> watches;
    std::set<std::string> unfinished; // files made and not yet closed
    std::optional<PendingMove> move;

private:
    int AddFolder(CFolderLister& lister, const std::string& folder, const std::string& root, bool subtree, bool follow,
                  int depth, std::vector<SWatchNotice>* notices);
    void RenameTree(const std::string& from, const std::string& to);
    void Lose(const std::string& root);
    const Root* RootOf(const Watch& watch) const;

    IWatchKernel& m_kernel;
};

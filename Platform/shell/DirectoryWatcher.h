#pragma once

// Watching folders for files that come, go and change their names, on the kernel's inotify: one
// kernel watch per folder, a folder made or moved into a watched tree watched as it appears, a
// rename told as one change with both paths (the kernel pairs the two halves by a cookie), a new
// file told once it was closed after writing, so a file still being copied is never reported.
// One worker thread reads the changes of every folder and tells a sink; when the kernel's queue
// overflowed the sink is asked to compare the folders anew, since changes were lost. A folder that
// is not there (an unplugged disk, a share not mounted) can be awaited: the sink hears once when it
// appears, whether it was made, moved in or mounted; a watched folder that goes away (deleted,
// moved off, unmounted) is awaited in the same way. Qt-free.
// The public members belong to one thread (the UI thread); the sink is called on the worker.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// What the watcher tells; called on its worker thread, never while the watcher's lock is held.
class IDirectoryWatchSink
{
public:
    // A file closed after it was made, a file or a folder moved in, a folder made; for a folder
    // made or moved into a watched tree, every file already in it follows.
    virtual void OnWatchedFileAdded(const std::string& path) = 0;
    // A file or folder deleted or moved out of the watched folders.
    virtual void OnWatchedFileRemoved(const std::string& path) = 0;
    // A file or folder renamed or moved from one watched folder to another.
    virtual void OnWatchedFileRenamed(const std::string& oldPath, const std::string& newPath) = 0;
    // The kernel dropped changes: only a new comparison of the folders brings the library up to date.
    virtual void OnWatchOverflow() = 0;
    // An awaited folder is there (a folder other than the one that went away); it is no longer
    // awaited nor, when it was watched, watched: the owner compares and watches it anew.
    virtual void OnWatchedFolderAppeared(const std::string& path) { (void)path; }
    // A watched folder itself went away (renamed, moved off, deleted, unmounted): it is no longer
    // watched, and awaited from now on.
    virtual void OnWatchedFolderLost(const std::string& path) { (void)path; }

protected:
    ~IDirectoryWatchSink() = default;
};

// What a watch reports: changes of files' names, of folders' names, or both.
constexpr std::uint32_t FILE_NOTIFY_CHANGE_FILE_NAME = 0x1;
constexpr std::uint32_t FILE_NOTIFY_CHANGE_DIR_NAME = 0x2;

// The errors WatchDirectory gives beside the system's own (errno values).
constexpr int ERROR_INVALID_PARAMETER = 87;
constexpr int ERROR_BAD_PATHNAME = 161;

class CDirectoryWatcher
{
public:
    explicit CDirectoryWatcher(IDirectoryWatchSink* sink);
    virtual ~CDirectoryWatcher();
    CDirectoryWatcher(const CDirectoryWatcher&) = delete;
    CDirectoryWatcher& operator=(const CDirectoryWatcher&) = delete;

    // Watches the folder (and, with watchSubtree, every folder below it, links not followed): 0, or
    // ERROR_INVALID_PARAMETER for an empty path or filter, ERROR_BAD_PATHNAME when it is no folder,
    // else the system's error. A folder watched already is watched anew with the new settings.
    int WatchDirectory(const std::string& path, std::uint32_t notifyFilter, int watchSubtree);
    // 1 when the folder was watched.
    int UnwatchDirectory(const std::string& path);
    // Waits for the folder, which is not there now, to appear: 0, ERROR_INVALID_PARAMETER for an
    // empty path, else the system's error. A folder there already is told at once.
    int AwaitDirectory(const std::string& path);
    // The same for many folders at once, looked at together (0 and nothing done for none): one
    // at a time, the worker would look at every folder awaited so far after each.
    int AwaitDirectories(const std::vector<std::string>& paths);
    // The folders awaited, in path order.
    std::vector<std::string> AwaitedDirectories() const;
    // Ends every watch and the worker: 0 when no worker ran.
    int UnwatchAll();
    bool IsRunning() const;
    // The folder was given to WatchDirectory (paths compare byte for byte).
    bool IsWatched(const std::string& path) const;
    // The number of kernel watches, one per folder watched.
    std::size_t WatchCount() const;

private:
    struct State;
    void ThreadProc();
    std::unique_ptr<State> m_state;
    IDirectoryWatchSink* m_sink;
};

// One change record of an inotify read.
struct SChangeRecord
{
    int wd = -1;
    std::uint32_t mask = 0;
    std::uint32_t cookie = 0;
    std::string_view name; // without its padding; empty for the watched folder itself
};

// Walks the change records of a read within the bytes returned: each record is taken only when its
// header and its name fit wholly; a record cut off ends the walk. Returns the bytes walked.
template <class Visit>
std::size_t WalkChangeRecords(const unsigned char* buffer, std::size_t length, Visit&& visit);

std::size_t WalkChangeRecordsOf(const unsigned char* buffer, std::size_t length,
                                void (*visit)(void* context, const SChangeRecord& record), void* context);

template <class Visit>
std::size_t WalkChangeRecords(const unsigned char* buffer, std::size_t length, Visit&& visit)
{
    return WalkChangeRecordsOf(
        buffer, length,
        [](void* context, const SChangeRecord& record) { (*static_cast<std::remove_reference_t<Visit>*>(context))(record); },
        &visit);
}

#include "Platform/shell/DirectoryWatcher.h"

#include "Platform/shell/WatchTable.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// The second half of a rename normally follows its first at once; one arriving later than this is
// taken as a move out of the watched folders.
constexpr int kMovePairMs = 20;

constexpr std::uint32_t kWatchMask =
    IN_CREATE | IN_CLOSE_WRITE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

std::string WithoutSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string ParentOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || path == "/")
        return std::string();
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Which folder a path names now: its device and inode, or nothing when it names no folder.
struct SFolderIdentity
{
    bool folder = false;
    dev_t device = 0;
    ino_t inode = 0;

    static SFolderIdentity Of(const std::string& path)
    {
        SFolderIdentity identity;
        struct stat info{};
        if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            identity = {true, info.st_dev, info.st_ino};
        return identity;
    }
    bool operator==(const SFolderIdentity& other) const
    {
        return folder == other.folder && device == other.device && inode == other.inode;
    }
};

// The kernel's changes of the folders above an awaited one that can make it appear.
constexpr std::uint32_t kAwaitMask = IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// Reads a file to its end: the mount table signals its next change only once it was read anew.
void ReadThrough(int fd)
{
    char buffer[16 * 1024];
    if (::lseek(fd, 0, SEEK_SET) < 0)
        return;
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
}

} // namespace

std::size_t WalkChangeRecordsOf(const unsigned char* buffer, std::size_t length,
                                void (*visit)(void* context, const SChangeRecord& record), void* context)
{
    constexpr std::size_t kHeader = sizeof(inotify_event);
    std::size_t offset = 0;
    while (buffer && length - offset >= kHeader) {
        inotify_event header;
        std::memcpy(&header, buffer + offset, kHeader);
        if (header.len > length - offset - kHeader)
            break;
        const char* name = reinterpret_cast<const char*>(buffer + offset + kHeader);
        SChangeRecord record;
        record.wd = header.wd;
        record.mask = header.mask;
        record.cookie = header.cookie;
        record.name = std::string_view(name, ::strnlen(name, header.len));
        visit(context, record);
        offset += kHeader + header.len;
    }
    return offset;
}

struct CDirectoryWatcher::State final : IWatchKernel
{
    mutable std::mutex lock;
    int inotify = -1;
    int wake = -1;
    // A second kernel queue for the folders above awaited ones, so that their watches never mix
    // with (or replace the settings of) the watches of the watched trees.
    int awaitQueue = -1;
    // The mount table, which polls with POLLPRI when a mount comes or goes.
    int mounts = -1;
    bool stopping = false;
    bool recheck = false; // the awaited folders are to be looked at on the worker
    std::thread thread;
    // An awaited folder, with what its path named when it was awaited: the same folder found
    // there again (the mount point a disk left behind) has not appeared.
    std::map<std::string, SFolderIdentity> awaited;
    std::map<std::string, int> awaitWatches; // folder above an awaited one -> its watch
    CWatchTable table{*this};

    int AddWatch(const std::string& folder, bool follow) override
    {
        const int wd = ::inotify_add_watch(inotify, folder.c_str(), kWatchMask | (follow ? 0 : IN_DONT_FOLLOW));
        return wd < 0 ? -errno : wd;
    }

    void RemoveWatch(int wd) override { ::inotify_rm_watch(inotify, wd); }

    bool ListFolder(CFolderLister& lister, const std::string& folder, bool top,
                    std::vector<SFolderEntry>& entries) override
    {
        return lister.List(folder, top, entries);
    }

    // A watched folder went away: it is awaited.
    void FolderLost(const std::string& root) override
    {
        awaited[root] = SFolderIdentity::Of(root);
        recheck = true;
    }

    // The kernel queues and the wake-up; 0 or the system's error.
    int Open()
    {
        if (inotify >= 0)
            return 0;
        inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        awaitQueue = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (inotify < 0 || wake < 0 || awaitQueue < 0) {
            const int error = errno;
            Close();
            return error;
        }
        // Without the mount table only folders made or moved in are noticed, not mounts.
        mounts = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
        if (mounts >= 0)
            ReadThrough(mounts);
        return 0;
    }

    void Close()
    {
        for (int* fd : {&inotify, &wake, &awaitQueue, &mounts}) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
    }

    // The nearest folder above each awaited one that is there.
    std::set<std::string> FoldersAboveAwaited() const
    {
        std::set<std::string> above;
        // Awaited folders mostly share their parents: each is looked at once a call.
        std::unordered_map<std::string, bool> there;
        const auto isThere = [&there](const std::string& folder) {
            auto [it, fresh] = there.try_emplace(folder, false);
            if (fresh)
                it->second = SFolderIdentity::Of(folder).folder;
            return it->second;
        };
        for (const auto& entry : awaited) {
            std::string folder = ParentOf(entry.first);
            while (!folder.empty() && !isThere(folder))
                folder = ParentOf(folder);
            if (!folder.empty())
                above.insert(folder);
        }
        return above;
    }

    void WatchFoldersAbove(const std::set<std::string>& above)
    {
        // Only watches that change are ended or made: each end queues a change of its own.
        for (auto it = awaitWatches.begin(); it != awaitWatches.end();) {
            if (above.count(it->first)) {
                ++it;
                continue;
            }
            ::inotify_rm_watch(awaitQueue, it->second);
            it = awaitWatches.erase(it);
        }
        for (const std::string& folder : above) {
            if (awaitWatches.count(folder))
                continue;
            const int wd = ::inotify_add_watch(awaitQueue, folder.c_str(), kAwaitMask);
            if (wd >= 0)
                awaitWatches[folder] = wd;
        }
    }

    // Watches the nearest folder above each awaited one, then tells those that are there. The
    // watch comes first, so that a folder made between the two is seen by the look, and one made
    // after by the watch; a folder above made meanwhile moves the watch down, and the look is
    // made again.
    void RecheckAwaited(std::vector<SWatchNotice>& notices)
    {
        recheck = false;
        for (int pass = 0; pass < CWatchTable::kMaxDepth && !awaited.empty(); ++pass) {
            const std::set<std::string> above = FoldersAboveAwaited();
            WatchFoldersAbove(above);
            bool told = false;
            for (auto it = awaited.begin(); it != awaited.end();) {
                const SFolderIdentity now = SFolderIdentity::Of(it->first);
                if (now.folder && !(now == it->second)) {
                    notices.push_back({SWatchNotice::Appeared, it->first, {}});
                    it = awaited.erase(it);
                    told = true;
                    continue;
                }
                // Once the path names nothing, any folder found there later is a new one.
                if (!now.folder)
                    it->second = now;
                ++it;
            }
            if (!told && FoldersAboveAwaited() == above)
                return;
        }
        WatchFoldersAbove(FoldersAboveAwaited());
    }
};

CDirectoryWatcher::CDirectoryWatcher(IDirectoryWatchSink* sink) : m_state(std::make_unique<State>()), m_sink(sink) {}

CDirectoryWatcher::~CDirectoryWatcher() { UnwatchAll(); }

int CDirectoryWatcher::WatchDirectory(const std::string& given, std::uint32_t notifyFilter, int watchSubtree)
{
    if (given.empty() || notifyFilter == 0)
        return ERROR_INVALID_PARAMETER;
    const std::string path = WithoutSlash(given);
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return ERROR_BAD_PATHNAME;
    UnwatchDirectory(path);
    std::lock_guard<std::mutex> guard(m_state->lock);
    State& s = *m_state;
    if (const int error = s.Open())
        return error;
    s.awaited.erase(path);
    s.table.roots[path] = CWatchTable::Root{notifyFilter, watchSubtree != 0};
    if (const int error = s.table.AddTree(path, path, watchSubtree != 0, true, nullptr)) {
        s.table.roots.erase(path);
        return error;
    }
    if (!s.thread.joinable())
        s.thread = std::thread([this] { ThreadProc(); });
    return 0;
}

int CDirectoryWatcher::UnwatchDirectory(const std::string& given)
{
    const std::string path = WithoutSlash(given);
    std::lock_guard<std::mutex> guard(m_state->lock);
    State& s = *m_state;
    if (!s.table.roots.erase(path))
        return 0;
    for (auto it = s.table.watches.begin(); it != s.table.watches.end();) {
        if (it->second.root == path) {
            s.RemoveWatch(it->first);
            it = s.table.watches.erase(it);
        } else {
            ++it;
        }
    }
    return 1;
}

int CDirectoryWatcher::AwaitDirectory(const std::string& given)
{
    return given.empty() ? ERROR_INVALID_PARAMETER : AwaitDirectories({given});
}

int CDirectoryWatcher::AwaitDirectories(const std::vector<std::string>& given)
{
    if (given.empty())
        return 0;
    for (const std::string& path : given)
        if (path.empty())
            return ERROR_INVALID_PARAMETER;
    State& s = *m_state;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        if (const int error = s.Open())
            return error;
        for (const std::string& path : given)
            s.awaited[WithoutSlash(path)] = SFolderIdentity();
        s.recheck = true;
        if (!s.thread.joinable())
            s.thread = std::thread([this] { ThreadProc(); });
    }
    // The worker looks, so that the sink hears on its thread only.
    const std::uint64_t one = 1;
    while (::write(s.wake, &one, sizeof one) < 0 && errno == EINTR) {
    }
    return 0;
}

std::vector<std::string> CDirectoryWatcher::AwaitedDirectories() const
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    std::vector<std::string> paths;
    for (const auto& entry : m_state->awaited)
        paths.push_back(entry.first);
    return paths;
}

int CDirectoryWatcher::UnwatchAll()
{
    State& s = *m_state;
    if (!s.thread.joinable())
        return 0;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        s.stopping = true;
    }
    const std::uint64_t one = 1;
    while (::write(s.wake, &one, sizeof one) < 0 && errno == EINTR) {
    }
    s.thread.join();
    std::lock_guard<std::mutex> guard(s.lock);
    s.Close();
    s.stopping = false;
    s.recheck = false;
    s.table.Clear();
    s.awaited.clear();
    s.awaitWatches.clear();
    return 1;
}

bool CDirectoryWatcher::IsRunning() const { return m_state->thread.joinable(); }

bool CDirectoryWatcher::IsWatched(const std::string& path) const
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->table.roots.count(WithoutSlash(path)) != 0;
}

std::size_t CDirectoryWatcher::WatchCount() const
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->table.watches.size();
}

void CDirectoryWatcher::ThreadProc()
{
    State& s = *m_state;
    alignas(inotify_event) unsigned char buffer[64 * 1024];
    std::vector<SWatchNotice> notices;
    for (;;) {
        pollfd fds[4] = {{s.wake, POLLIN, 0}, {s.inotify, POLLIN, 0}, {s.awaitQueue, POLLIN, 0}, {s.mounts, POLLPRI, 0}};
        int timeout = -1;
        {
            std::lock_guard<std::mutex> guard(s.lock);
            if (s.table.move)
                timeout = kMovePairMs;
        }
        const int ready = ::poll(fds, 4, timeout);
        if (ready < 0 && errno != EINTR)
            break;
        notices.clear();
        if (fds[0].revents) {
            std::uint64_t count = 0;
            while (::read(s.wake, &count, sizeof count) < 0 && errno == EINTR) {
            }
            std::lock_guard<std::mutex> guard(s.lock);
            if (s.stopping)
                break;
        }
        if (ready == 0) {
            std::lock_guard<std::mutex> guard(s.lock);
            s.table.FlushMove(notices);
        } else if (fds[1].revents & POLLIN) {
            const ssize_t got = ::read(s.inotify, buffer, sizeof buffer);
            if (got > 0) {
                std::lock_guard<std::mutex> guard(s.lock);
                WalkChangeRecords(buffer, static_cast<std::size_t>(got),
                                  [&](const SChangeRecord& record) { s.table.Handle(record, notices); });
            }
        }
        if (fds[2].revents & POLLIN) {
            // Only the end of a watch (queued when a watch above moved on) changes nothing.
            bool changed = false;
            ssize_t got;
            while ((got = ::read(s.awaitQueue, buffer, sizeof buffer)) > 0)
                WalkChangeRecords(buffer, static_cast<std::size_t>(got), [&](const SChangeRecord& record) {
                    changed = changed || (record.mask & ~IN_IGNORED) != 0;
                });
            if (changed) {
                std::lock_guard<std::mutex> guard(s.lock);
                s.recheck = true;
            }
        }
        if (fds[3].revents & (POLLPRI | POLLERR)) {
            ReadThrough(s.mounts);
            std::lock_guard<std::mutex> guard(s.lock);
            if (!s.awaited.empty())
                s.recheck = true;
        }
        {
            std::lock_guard<std::mutex> guard(s.lock);
            if (s.recheck)
                s.RecheckAwaited(notices);
        }
        if (!m_sink)
            continue;
        for (const SWatchNotice& notice : notices) {
            switch (notice.kind) {
            case SWatchNotice::Added: m_sink->OnWatchedFileAdded(notice.path); break;
            case SWatchNotice::Removed: m_sink->OnWatchedFileRemoved(notice.path); break;
            case SWatchNotice::Renamed: m_sink->OnWatchedFileRenamed(notice.path, notice.newPath); break;
            case SWatchNotice::Overflow: m_sink->OnWatchOverflow(); break;
            case SWatchNotice::Appeared: m_sink->OnWatchedFolderAppeared(notice.path); break;
            case SWatchNotice::Lost: m_sink->OnWatchedFolderLost(notice.path); break;
            }
        }
    }
}

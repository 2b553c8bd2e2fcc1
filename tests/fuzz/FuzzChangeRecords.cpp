// The directory watcher's change records on any read: the walker stays within the bytes given,
// every record it takes lies wholly inside them, and names hold no terminator. Each record then
// goes through the watcher's handling on a table of watched trees with a stand-in kernel: every
// path told lies below a watched folder and names entries (no empty, "." or ".." part), a record
// of a watch that is unknown or whose tree is no longer watched tells nothing but the end of a
// pending rename, an overflow tells only the overflow, and the watches stay bounded.

#include "Platform/shell/DirectoryWatcher.h"
#include "Platform/shell/WatchTable.h"
#include "tests/fuzz/FuzzTargets.h"

#include <algorithm>
#include <sys/inotify.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace {

// Watches 1 "/w" (a tree, files and folders told), 2 "/w/sub" below it, 3 "/f" (files only, no
// tree). A folder made or moved in is listed with a file and, at its top, a folder.
class CFakeKernel final : public IWatchKernel
{
public:
    static constexpr std::size_t kMaxWatches = 64;

    int AddWatch(const std::string&, bool) override { return m_added < kMaxWatches ? int(4 + m_added++) : -ENOSPC; }
    void RemoveWatch(int) override {}
    bool ListFolder(CFolderLister&, const std::string&, bool top, std::vector<SFolderEntry>& entries) override
    {
        entries = {{"a.jpg", false}};
        if (top)
            entries.push_back({"in", true});
        return true;
    }
    void FolderLost(const std::string&) override {}

private:
    std::size_t m_added = 0;
};

const char* const kRoots[] = {"/w", "/f"};

void Check(bool holds)
{
    if (!holds)
        std::abort();
}

// The path lies below a watched folder, and every part of it below is an entry's name.
bool NamesEntryBelowRoot(const std::string& path)
{
    for (std::string_view root : kRoots) {
        if (path.size() <= root.size() + 1 || path.compare(0, root.size(), root) != 0 || path[root.size()] != '/')
            continue;
        std::string_view rest = std::string_view(path).substr(root.size() + 1);
        for (;;) {
            const std::size_t slash = rest.find('/');
            const std::string_view part = rest.substr(0, slash);
            if (part.empty() || part == "." || part == "..")
                return false;
            if (slash == std::string_view::npos)
                return true;
            rest.remove_prefix(slash + 1);
        }
    }
    return false;
}

void CheckHandling(const SChangeRecord& record, CWatchTable& table, std::vector<SWatchNotice>& notices)
{
    const auto watch = table.watches.find(record.wd);
    const bool live = watch != table.watches.end() && table.roots.count(watch->second.root) != 0;
    const std::optional<CWatchTable::PendingMove> pending = table.move;
    notices.clear();
    table.Handle(record, notices);

    if (record.mask & IN_Q_OVERFLOW) {
        Check(notices.size() == 1 && notices[0].kind == SWatchNotice::Overflow && !table.move);
        return;
    }
    // A pending first half that this record does not pair ends as a removal, told first.
    const bool pairs = pending && (record.mask & IN_MOVED_TO) && record.cookie == pending->cookie;
    std::size_t first = 0;
    if (pending && !pairs) {
        Check(!notices.empty() && notices[0].kind == SWatchNotice::Removed && notices[0].path == pending->path);
        first = 1;
    }
    Check(live || notices.size() == first);
    for (const SWatchNotice& notice : notices) {
        Check(notice.kind != SWatchNotice::Overflow && notice.kind != SWatchNotice::Appeared);
        // A root that went away is named itself, and is no longer watched.
        if (notice.kind == SWatchNotice::Lost) {
            Check(std::find(std::begin(kRoots), std::end(kRoots), notice.path) != std::end(kRoots) &&
                  table.roots.count(notice.path) == 0);
            continue;
        }
        Check(NamesEntryBelowRoot(notice.path));
        if (notice.kind == SWatchNotice::Renamed)
            Check(pairs && notice.path == pending->path && NamesEntryBelowRoot(notice.newPath));
    }
    Check(table.watches.size() <= 3 + CFakeKernel::kMaxWatches);
}

} // namespace

int FuzzChangeRecords(const std::uint8_t* data, std::size_t size)
{
    CFakeKernel kernel;
    CWatchTable table(kernel);
    table.roots["/w"] = {FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME, true};
    table.roots["/f"] = {FILE_NOTIFY_CHANGE_FILE_NAME, false};
    table.watches[1] = {"/w", "/w"};
    table.watches[2] = {"/w/sub", "/w"};
    table.watches[3] = {"/f", "/f"};
    std::vector<SWatchNotice> notices;
    std::size_t creates = 0;

    const unsigned char* end = data + size;
    std::size_t expected = 0;
    const std::size_t walked = WalkChangeRecords(data, size, [&](const SChangeRecord& record) {
        const auto* name = reinterpret_cast<const unsigned char*>(record.name.data());
        if (name != data + expected + sizeof(inotify_event) || name + record.name.size() > end ||
            std::memchr(record.name.data(), '\0', record.name.size()))
            std::abort();
        inotify_event header;
        std::memcpy(&header, data + expected, sizeof header);
        expected += sizeof header + header.len;
        if (expected > size || record.name.size() > header.len)
            std::abort();

        CheckHandling(record, table, notices);
        creates += (record.mask & IN_CREATE) != 0;
        // A file made and never closed is remembered once; nothing else grows the list.
        Check(table.unfinished.size() <= creates);
    });
    if (walked != expected || walked > size)
        std::abort();
    // A first half left at the end of a read is told as a removal by the worker's timer.
    notices.clear();
    table.FlushMove(notices);
    Check(!table.move && notices.size() <= 1);
    return 0;
}

#ifdef TAVELOR_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return FuzzChangeRecords(data, size);
}
#endif

// From a file's close to the folder monitor's report, against inotifywait reporting the same
// close: both watch one folder at once; the program writes and closes a picture file, notes the
// time of the close, and waits until both have told of it (ours: the change taken from the
// monitor's queue by a thread standing in for the frame, on the message the monitor posts to it;
// inotifywait: its line read from its pipe). Each file is seen by both in the same round,
// so load hits both alike. Prints the medians and the 90th percentiles in ms, and ours - peer;
// then both medians counted from the file's open.
//   bench_watch_latency FOLDER [FILES]        (bench/watch_latency.sh)

#include "Main/core/util/AppMessages.h"
#include "Main/import/folders/MediaDetectManager.h"
#include "Main/import/model/FolderScanJob.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::mutex g_lock;
std::condition_variable g_seen;
std::map<std::string, Clock::time_point> g_ours, g_peer;
// The monitor posted its message that changes wait; the stand-in frame has not taken them yet.
bool g_posted = false;
bool g_stop = false;

class CHost final : public IFolderScanHost
{
public:
    bool PostToFrame(UINT message, WPARAM kind, LPARAM) override
    {
        // The monitor queues its changes and posts one message for them (kind 5); the frame
        // takes them from the queue when the message comes.
        if (message != UM_FOLDER_CHANGE || kind != 5)
            return false;
        {
            std::lock_guard<std::mutex> guard(g_lock);
            g_posted = true;
        }
        g_seen.notify_all();
        return true;
    }
    bool IsBlackListed(const std::string&) override { return false; }
    void AddToBlackList(const std::string&) override {}
    std::int32_t FindMedia(const std::string&) override { return -1; }
    std::int32_t AddMedia(const std::string&, bool) override { return -1; }
    void BeginImportSession() override {}
    void MediaAdded(std::int32_t, bool) override {}
    bool GetMediaFile(std::int32_t, std::string&, std::int64_t&) override { return false; }
    void DiffFolderScan(const std::vector<const char*>&, const std::vector<std::string>&, std::vector<std::int32_t>&,
                        std::vector<const char*>&) override
    {
    }
};

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5)];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_watch_latency FOLDER [FILES]\n");
        return 2;
    }
    const std::string folder = argv[1];
    const int files = argc > 2 ? std::atoi(argv[2]) : 200;

    // The peer: inotifywait's close-after-write events of the folder, one path a line. It watches
    // until it is told to stop: the shell's first line is its process id, which inotifywait keeps.
    const std::string command = "echo $$; exec inotifywait -m -q -e close_write --format '%w%f' '" + folder + "'";
    FILE* peer = popen(command.c_str(), "r");
    if (!peer)
        return 1;
    char first[64] = {};
    const pid_t peerId = std::fgets(first, sizeof first, peer) ? static_cast<pid_t>(std::atol(first)) : 0;
    if (peerId <= 0)
        return 1;
    std::thread reader([peer] {
        char line[4096];
        while (std::fgets(line, sizeof line, peer)) {
            const Clock::time_point now = Clock::now();
            line[std::strcspn(line, "\n")] = '\0';
            {
                std::lock_guard<std::mutex> guard(g_lock);
                g_peer.emplace(line, now);
            }
            g_seen.notify_all();
        }
    });

    CHost host;
    CMediaDetectManager monitor;
    WatchedFolderRecord record;
    record.status = eFolderWatch;
    record.path = folder;
    monitor.ReplaceFolderRecords({record});
    monitor.SetScanHost(&host);
    monitor.StartWatching();
    // The frame's part: on each message, every queued change taken, as the import's share does.
    std::thread frame([&monitor] {
        for (;;) {
            {
                std::unique_lock<std::mutex> guard(g_lock);
                g_seen.wait(guard, [] { return g_posted || g_stop; });
                if (g_stop)
                    return;
                g_posted = false;
            }
            SWatchedChange change;
            while (monitor.TakeWatchedChange(change)) {
                const Clock::time_point now = Clock::now();
                if (change.kind != SWatchedChange::Added)
                    continue;
                {
                    std::lock_guard<std::mutex> guard(g_lock);
                    g_ours.emplace(change.path, now);
                }
                g_seen.notify_all();
            }
            monitor.ContinueWatchedChanges();
        }
    });
    auto stopFrame = [&frame] {
        {
            std::lock_guard<std::mutex> guard(g_lock);
            g_stop = true;
        }
        g_seen.notify_all();
        frame.join();
    };

    // Both are ready once both saw a first file.
    Clock::time_point opened;
    auto write = [&](const std::string& path) {
        opened = Clock::now();
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        static const char bytes[4096] = {'\xFF', '\xD8', '\xFF'};
        if (fd < 0 || ::write(fd, bytes, sizeof bytes) != static_cast<ssize_t>(sizeof bytes))
            std::exit(1);
        ::close(fd);
        return Clock::now();
    };
    auto waitBoth = [&](const std::string& path, std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> guard(g_lock);
        return g_seen.wait_for(guard, limit, [&] { return g_ours.count(path) && g_peer.count(path); });
    };
    bool ready = false;
    for (int i = 0; i < 50 && !ready; ++i)
        ready = waitBoth(folder + "/warm.jpg", std::chrono::milliseconds(0)) ||
                (write(folder + "/warm.jpg"), waitBoth(folder + "/warm.jpg", std::chrono::milliseconds(200)));
    if (!ready) {
        std::lock_guard<std::mutex> guard(g_lock);
        std::fprintf(stderr, "the watchers did not start (ours %s, inotifywait %s)\n",
                     g_ours.empty() ? "silent" : "reported", g_peer.empty() ? "silent" : "reported");
        ::kill(peerId, SIGTERM);
        std::_Exit(1);
    }

    std::vector<double> ours, theirs, diff, oursFromOpen, theirsFromOpen;
    for (int i = 0; i < files; ++i) {
        const std::string path = folder + "/IMG_" + std::to_string(10000 + i) + ".jpg";
        const Clock::time_point closed = write(path);
        if (!waitBoth(path, std::chrono::seconds(5))) {
            std::fprintf(stderr, "%s was not told of\n", path.c_str());
            ::kill(peerId, SIGTERM);
            std::_Exit(1);
        }
        std::lock_guard<std::mutex> guard(g_lock);
        ours.push_back(Ms(g_ours[path] - closed));
        theirs.push_back(Ms(g_peer[path] - closed));
        diff.push_back(ours.back() - theirs.back());
        oursFromOpen.push_back(Ms(g_ours[path] - opened));
        theirsFromOpen.push_back(Ms(g_peer[path] - opened));
        ::unlink(path.c_str());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    monitor.StopWatching();
    stopFrame();
    std::printf("close to report, %d files, ms: ours median %.3f p90 %.3f; inotifywait median %.3f p90 %.3f; "
                "ours - inotifywait median %.3f p90 %.3f (goal at most 50)\n",
                files, Percentile(ours, 0.5), Percentile(ours, 0.9), Percentile(theirs, 0.5), Percentile(theirs, 0.9),
                Percentile(diff, 0.5), Percentile(diff, 0.9));
    // From the open, both figures stay above zero (a watcher may report before close() has
    // returned to the writer), which a ratio needs.
    std::printf("open to report, ms: ours median %.3f; inotifywait median %.3f\n", Percentile(oursFromOpen, 0.5),
                Percentile(theirsFromOpen, 0.5));
    ::kill(peerId, SIGTERM);
    reader.join();
    pclose(peer);
    return 0;
}

#include "Platform/shell/DirectoryWatcher.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;
namespace fs = std::filesystem;

namespace {

// A generous bound only for a failing run; a passing run waits for events, never for time.
constexpr auto kFailAfter = std::chrono::seconds(10);

// Lines gathered from another thread, waited for by content.
class CLines
{
public:
    void Add(const std::string& line)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_lines.push_back(line);
        m_changed.notify_all();
    }
    bool WaitFor(const std::function<bool(const std::vector<std::string>&)>& done)
    {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_changed.wait_for(guard, kFailAfter, [&] { return done(m_lines); });
    }
    bool WaitForLine(const std::string& line)
    {
        return WaitFor([&](const std::vector<std::string>& lines) {
            for (const std::string& l : lines)
                if (l == line)
                    return true;
            return false;
        });
    }
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_lines;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
};

class CRecorder final : public IDirectoryWatchSink
{
public:
    void OnWatchedFileAdded(const std::string& path) override { lines.Add("added " + path); }
    void OnWatchedFileRemoved(const std::string& path) override { lines.Add("removed " + path); }
    void OnWatchedFileRenamed(const std::string& from, const std::string& to) override
    {
        lines.Add("renamed " + from + " " + to);
    }
    void OnWatchOverflow() override { lines.Add("overflow"); }
    void OnWatchedFolderAppeared(const std::string& path) override { lines.Add("appeared " + path); }
    void OnWatchedFolderLost(const std::string& path) override { lines.Add("lost " + path); }
    CLines lines;
};

// inotifywait -m -r over a folder, its lines ("EVENTS path") read on a thread of their own.
class CInotifyWait
{
public:
    explicit CInotifyWait(const std::string& folder)
    {
        int out[2];
        if (::pipe(out) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, out[1], 2);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const char* argv[] = {"inotifywait", "-m", "-r", "-e", "create,close_write,delete,moved_from,moved_to",
                              "--format", "%e %w%f", folder.c_str(), nullptr};
        if (::posix_spawnp(&m_pid, "inotifywait", &actions, nullptr, const_cast<char* const*>(argv), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        m_pipe = ::fdopen(out[0], "r");
        m_reader = std::thread([this] {
            char line[4096];
            while (m_pipe && std::fgets(line, sizeof line, m_pipe)) {
                std::string text(line);
                if (!text.empty() && text.back() == '\n')
                    text.pop_back();
                lines.Add(text);
            }
        });
    }
    ~CInotifyWait()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        m_reader.join();
        if (m_pipe)
            std::fclose(m_pipe);
    }
    bool Ready() { return m_pid > 0 && lines.WaitForLine("Watches established."); }
    CLines lines;

private:
    pid_t m_pid = -1;
    FILE* m_pipe = nullptr;
    std::thread m_reader;
};

void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// The watcher's changes as inotifywait's events give them: a file is added at its close after
// writing, a folder at its making, a rename's two halves make one change, a lone half is a move
// in or out. A folder moved in brings its files (listed by the caller).
std::vector<std::string> Expected(const std::vector<std::string>& events,
                                  const std::map<std::string, std::vector<std::string>>& movedInFiles)
{
    std::vector<std::string> out;
    std::vector<std::string> made;
    std::string movedFrom;
    for (const std::string& line : events) {
        const std::size_t space = line.find(' ');
        if (space == std::string::npos || line.find(".probe") != std::string::npos)
            continue;
        const std::string flags = line.substr(0, space);
        const std::string path = line.substr(space + 1);
        const bool folder = flags.find("ISDIR") != std::string::npos;
        if (!movedFrom.empty() && flags.rfind("MOVED_TO", 0) != 0) {
            out.push_back("removed " + movedFrom);
            movedFrom.clear();
        }
        if (flags.rfind("CREATE", 0) == 0) {
            if (folder)
                out.push_back("added " + path);
            else
                made.push_back(path);
        } else if (flags.rfind("CLOSE_WRITE", 0) == 0) {
            auto it = std::find(made.begin(), made.end(), path);
            if (it != made.end()) {
                made.erase(it);
                out.push_back("added " + path);
            }
        } else if (flags.rfind("DELETE", 0) == 0) {
            out.push_back("removed " + path);
        } else if (flags.rfind("MOVED_FROM", 0) == 0) {
            movedFrom = path;
        } else if (flags.rfind("MOVED_TO", 0) == 0) {
            if (!movedFrom.empty()) {
                out.push_back("renamed " + movedFrom + " " + path);
                movedFrom.clear();
            } else {
                out.push_back("added " + path);
                if (auto it = movedInFiles.find(path); it != movedInFiles.end())
                    for (const std::string& file : it->second)
                        out.push_back("added " + file);
            }
        }
    }
    if (!movedFrom.empty())
        out.push_back("removed " + movedFrom);
    return out;
}

std::vector<std::string> WithoutProbes(std::vector<std::string> lines)
{
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const std::string& l) { return l.find(".probe") != std::string::npos; }),
                lines.end());
    return lines;
}

} // namespace

// One scripted sequence seen by the watcher and by inotifywait -m -r: the same changes, a rename
// one change with both paths, a slowly written file told once at its close, folders made, moved
// in, renamed and deleted with their files, nothing told from a folder moved out.
TEST(DirectoryWatcher, ReportsWhatInotifywaitSees)
{
    CTempFolder temp;
    const std::string root = temp.Path("watched");
    const std::string outside = temp.Path("outside");
    fs::create_directories(root + "/old/inner");
    fs::create_directories(outside + "/album");
    WriteFile(outside + "/x.jpg", "x");
    WriteFile(outside + "/album/y.jpg", "y");

    CRecorder recorder;
    CDirectoryWatcher watcher(&recorder);
    ASSERT_EQ(0, watcher.WatchDirectory(root, FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME, 1));
    EXPECT_EQ(3u, watcher.WatchCount());
    CInotifyWait reference(root);
    ASSERT_TRUE(reference.Ready()) << "inotifywait did not start";

    int told = 0;
    auto expectTold = [&](int count, const char* step) {
        told += count;
        EXPECT_TRUE(recorder.lines.WaitFor([&](const std::vector<std::string>& l) {
            return static_cast<int>(WithoutProbes(l).size()) >= told;
        })) << step;
    };
    // inotifywait watches a new folder only after it told of it: a probe file in it, made until
    // inotifywait sees one, shows that its watch is there before the script goes on.
    int probes = 0;
    auto waitWatched = [&](const std::string& folder) {
        for (int attempt = 0; attempt < 50; ++attempt) {
            const std::string probe = folder + "/.probe" + std::to_string(probes++);
            WriteFile(probe, "");
            const bool seen = reference.lines.WaitFor([&](const std::vector<std::string>& l) {
                return std::find(l.begin(), l.end(), "CLOSE_WRITE,CLOSE " + probe) != l.end();
            });
            fs::remove(probe);
            if (seen)
                return;
        }
        ADD_FAILURE() << "inotifywait never watched " << folder;
    };

    WriteFile(root + "/a.jpg", "picture");
    expectTold(1, "create");

    {
        std::ofstream slow(root + "/b.jpg", std::ios::binary);
        slow << "first half" << std::flush;
        ASSERT_TRUE(reference.lines.WaitForLine("CREATE " + root + "/b.jpg"));
        // A file closed later in the queue is told while b.jpg, still open, is not.
        WriteFile(root + "/marker.jpg", "m");
        ASSERT_TRUE(recorder.lines.WaitForLine("added " + root + "/marker.jpg"));
        for (const std::string& line : recorder.lines.Lines())
            EXPECT_NE("added " + root + "/b.jpg", line) << "told before its close";
        slow << "second half";
    }
    told += 1;
    expectTold(1, "slow write");

    fs::rename(root + "/a.jpg", root + "/c.jpg");
    expectTold(1, "rename");
    fs::create_directory(root + "/sub");
    expectTold(1, "new folder");
    waitWatched(root + "/sub");
    fs::rename(root + "/c.jpg", root + "/sub/c.jpg");
    expectTold(1, "rename across folders");
    fs::remove(root + "/sub/c.jpg");
    expectTold(1, "delete");
    fs::rename(outside + "/x.jpg", root + "/x.jpg");
    expectTold(1, "move a file in");
    fs::rename(outside + "/album", root + "/album");
    expectTold(2, "move a folder in");
    waitWatched(root + "/album");
    fs::rename(root + "/x.jpg", outside + "/x2.jpg");
    expectTold(1, "move a file out");
    fs::rename(root + "/album", outside + "/album2");
    expectTold(1, "move a folder out");
    WriteFile(outside + "/album2/gone.jpg", "not watched any more");

    fs::create_directory(root + "/new");
    expectTold(1, "new sub-folder");
    waitWatched(root + "/new");
    WriteFile(root + "/new/p.jpg", "p");
    WriteFile(root + "/new/q.jpg", "q");
    fs::create_directory(root + "/new/deeper");
    expectTold(3, "files in the new sub-folder");
    waitWatched(root + "/new/deeper");
    WriteFile(root + "/new/deeper/d.jpg", "d");
    expectTold(1, "file in a new folder below");
    fs::rename(root + "/new", root + "/renamed");
    expectTold(1, "folder renamed");
    WriteFile(root + "/renamed/deeper/r.jpg", "r");
    expectTold(1, "file in the renamed folder");
    fs::rename(root + "/old/inner", root + "/sub/inner");
    expectTold(1, "folder moved across");
    fs::remove_all(root + "/renamed");
    expectTold(6, "folder deleted with its files");

    WriteFile(root + "/end.jpg", "end");
    ASSERT_TRUE(reference.lines.WaitForLine("CLOSE_WRITE,CLOSE " + root + "/end.jpg"));
    expectTold(1, "end");

    std::map<std::string, std::vector<std::string>> movedIn{{root + "/album", {root + "/album/y.jpg"}}};
    const std::vector<std::string> expected = Expected(reference.lines.Lines(), movedIn);
    EXPECT_EQ(expected, WithoutProbes(recorder.lines.Lines()));
    // Every watch of the deleted and moved-out folders is gone: the root, old, sub and sub/inner.
    EXPECT_EQ(4u, watcher.WatchCount());
}

// Watching asks for a folder: errors, a second watch of one folder replacing the first, and the
// worker's start and end.
TEST(DirectoryWatcher, WatchAndUnwatch)
{
    CTempFolder temp;
    fs::create_directories(temp.Path("a/b"));
    WriteFile(temp.Path("file.jpg"), "x");
    CDirectoryWatcher watcher(nullptr);
    EXPECT_EQ(0, watcher.UnwatchAll());
    EXPECT_EQ(ERROR_INVALID_PARAMETER, watcher.WatchDirectory("", FILE_NOTIFY_CHANGE_FILE_NAME, 1));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, watcher.WatchDirectory(temp.Path("a"), 0, 1));
    EXPECT_EQ(ERROR_BAD_PATHNAME, watcher.WatchDirectory(temp.Path("file.jpg"), FILE_NOTIFY_CHANGE_FILE_NAME, 1));
    EXPECT_EQ(ERROR_BAD_PATHNAME, watcher.WatchDirectory(temp.Path("missing"), FILE_NOTIFY_CHANGE_FILE_NAME, 1));
    EXPECT_FALSE(watcher.IsRunning());

    ASSERT_EQ(0, watcher.WatchDirectory(temp.Path("a") + "/", FILE_NOTIFY_CHANGE_FILE_NAME, 1));
    EXPECT_TRUE(watcher.IsRunning());
    EXPECT_TRUE(watcher.IsWatched(temp.Path("a")));
    EXPECT_FALSE(watcher.IsWatched(temp.Path("A")));
    EXPECT_EQ(2u, watcher.WatchCount());
    ASSERT_EQ(0, watcher.WatchDirectory(temp.Path("a"), FILE_NOTIFY_CHANGE_FILE_NAME, 0));
    EXPECT_EQ(1u, watcher.WatchCount());

    EXPECT_EQ(1, watcher.UnwatchDirectory(temp.Path("a")));
    EXPECT_EQ(0, watcher.UnwatchDirectory(temp.Path("a")));
    EXPECT_EQ(1, watcher.UnwatchAll());
    EXPECT_FALSE(watcher.IsRunning());
    ASSERT_EQ(0, watcher.WatchDirectory(temp.Path("a"), FILE_NOTIFY_CHANGE_FILE_NAME, 1));
    EXPECT_TRUE(watcher.IsRunning());
}

// A folder that is not there is awaited and told once when it appears, however it comes: made
// several levels deep, moved in, or there already; a watched folder that is deleted or moved away
// (renamed beside itself, to a short name or a long one) is told lost once and awaited until a
// folder is there again. A file at the path or folders beside it tell nothing.
TEST(DirectoryWatcher, AwaitedFoldersAreToldWhenTheyAppear)
{
    struct SCase
    {
        const char* name;
        std::function<void(CDirectoryWatcher&, const std::string& base)> before; // the folder goes or is awaited
        std::function<void(const std::string& base)> appear;
        bool lost = false; // the watched folder went away first
    };
    auto await = [](CDirectoryWatcher& watcher, const std::string& base) {
        ASSERT_EQ(0, watcher.AwaitDirectory(base + "/disk/photos/2024/"));
    };
    auto awaitedOnce = [](CDirectoryWatcher& watcher, const std::string& folder) {
        // The watcher takes the loss on its thread: wait for it to await the folder.
        const auto until = std::chrono::steady_clock::now() + kFailAfter;
        for (;;) {
            const std::vector<std::string> awaited = watcher.AwaitedDirectories();
            if (std::find(awaited.begin(), awaited.end(), folder) != awaited.end() ||
                std::chrono::steady_clock::now() > until)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    const std::string longName = "away" + std::string(200, 'l');
    auto watchThenLose = [&](const std::string& movedTo) {
        return [&, movedTo](CDirectoryWatcher& watcher, const std::string& base) {
            fs::create_directories(base + "/disk/photos/2024/day");
            WriteFile(base + "/disk/photos/2024/day/a.jpg", "x");
            ASSERT_EQ(0, watcher.WatchDirectory(base + "/disk/photos/2024",
                                                FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME, 1));
            if (!movedTo.empty())
                fs::rename(base + "/disk/photos/2024", base + "/disk/photos/" + movedTo);
            else
                fs::remove_all(base + "/disk");
            awaitedOnce(watcher, base + "/disk/photos/2024");
            EXPECT_FALSE(watcher.IsWatched(base + "/disk/photos/2024"));
        };
    };
    const SCase cases[] = {
        {"made deep", await, [](const std::string& base) { fs::create_directories(base + "/disk/photos/2024"); }},
        {"awaited among others, made deep",
         [](CDirectoryWatcher& watcher, const std::string& base) {
             ASSERT_EQ(0, watcher.AwaitDirectories({base + "/disk/other/1", base + "/disk/photos/2024/",
                                                    base + "/disk/other/2"}));
             EXPECT_EQ(3u, watcher.AwaitedDirectories().size());
         },
         [](const std::string& base) { fs::create_directories(base + "/disk/photos/2024"); }},
        {"moved in", await,
         [](const std::string& base) {
             fs::create_directories(base + "/new/2024");
             fs::create_directories(base + "/disk/photos");
             fs::rename(base + "/new/2024", base + "/disk/photos/2024");
         }},
        {"there already",
         [&](CDirectoryWatcher& watcher, const std::string& base) {
             fs::create_directories(base + "/disk/photos/2024");
             await(watcher, base);
         },
         [](const std::string&) {}},
        {"watched, deleted, made again", watchThenLose(""),
         [](const std::string& base) { fs::create_directories(base + "/disk/photos/2024"); }, true},
        {"watched, renamed and back", watchThenLose("away"),
         [](const std::string& base) { fs::rename(base + "/disk/photos/away", base + "/disk/photos/2024"); }, true},
        {"watched, renamed long and back", watchThenLose(longName),
         [&](const std::string& base) { fs::rename(base + "/disk/photos/" + longName, base + "/disk/photos/2024"); },
         true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTempFolder temp;
        const std::string base = temp.Path("root");
        fs::create_directories(base);
        CRecorder recorder;
        CDirectoryWatcher watcher(&recorder);
        c.before(watcher, base);
        // Nothing that is not the folder itself tells it.
        fs::create_directories(base + "/disk/2024");
        fs::create_directories(base + "/disk/photos2024");
        if (!fs::exists(base + "/disk/photos/2024")) {
            WriteFile(base + "/disk/photos/2024", "a file");
            fs::remove(base + "/disk/photos/2024");
        }
        c.appear(base);
        const std::string expected = "appeared " + base + "/disk/photos/2024";
        ASSERT_TRUE(recorder.lines.WaitForLine(expected));
        // A folder beside it, made after, proves the worker went on past the change: told once.
        ASSERT_EQ(0, watcher.AwaitDirectory(base + "/marker"));
        fs::create_directories(base + "/marker");
        ASSERT_TRUE(recorder.lines.WaitForLine("appeared " + base + "/marker"));
        const std::vector<std::string> lines = recorder.lines.Lines();
        EXPECT_EQ(1, std::count_if(lines.begin(), lines.end(),
                                   [](const std::string& l) { return l.rfind("appeared ", 0) == 0 && l.find("marker") == std::string::npos; }));
        EXPECT_EQ(1, std::count(lines.begin(), lines.end(), expected));
        EXPECT_EQ(c.lost ? 1 : 0, std::count(lines.begin(), lines.end(), "lost " + base + "/disk/photos/2024"));
        // Only folders awaited beside it and never made are awaited still.
        for (const std::string& left : watcher.AwaitedDirectories())
            EXPECT_EQ(left.rfind(base + "/disk/other/", 0), 0u) << left;
    }
}

// A folder link inside a watched tree is not followed, and a link loop makes no endless watch.
TEST(DirectoryWatcher, FollowsNoFolderLinks)
{
    CTempFolder temp;
    fs::create_directories(temp.Path("tree/a"));
    fs::create_directories(temp.Path("elsewhere/b"));
    fs::create_directory_symlink(temp.Path("tree"), temp.Path("tree/a/loop"));
    fs::create_directory_symlink(temp.Path("elsewhere"), temp.Path("tree/away"));
    CDirectoryWatcher watcher(nullptr);
    ASSERT_EQ(0, watcher.WatchDirectory(temp.Path("tree"), FILE_NOTIFY_CHANGE_FILE_NAME, 1));
    EXPECT_EQ(2u, watcher.WatchCount());
}

// The change records of a read are walked within its bytes: records whose header or name would
// pass the end are not taken, names lose their padding.
TEST(DirectoryWatcher, ChangeRecordsStayWithinTheRead)
{
    auto record = [](int wd, std::uint32_t mask, const std::string& name, std::uint32_t len) {
        std::string bytes(sizeof(inotify_event) + len, '\0');
        inotify_event header{};
        header.wd = wd;
        header.mask = mask;
        header.len = len;
        std::memcpy(bytes.data(), &header, sizeof header);
        std::memcpy(bytes.data() + sizeof header, name.data(), std::min<std::size_t>(name.size(), len));
        return bytes;
    };
    const std::string two = record(1, IN_CREATE, "a.jpg", 16) + record(2, IN_DELETE, "", 0);
    const std::string bigName = record(3, IN_CREATE, "x", 4000);
    const std::string unterminated = record(4, IN_CREATE, "abcdefgh", 8);
    struct Case
    {
        std::string bytes;
        std::size_t cut; // bytes given
        std::vector<std::string> names;
        std::size_t walked;
    } cases[] = {
        {two, two.size(), {"1 a.jpg", "2 "}, two.size()},
        {two, two.size() - 1, {"1 a.jpg"}, sizeof(inotify_event) + 16},
        {two, sizeof(inotify_event) + 15, {}, 0},
        {two, 3, {}, 0},
        {bigName, 200, {}, 0},
        {unterminated, unterminated.size(), {"4 abcdefgh"}, unterminated.size()},
    };
    for (const Case& c : cases) {
        std::vector<std::string> names;
        const std::size_t walked = WalkChangeRecords(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.cut,
                                                     [&](const SChangeRecord& r) {
                                                         names.push_back(std::to_string(r.wd) + " " + std::string(r.name));
                                                     });
        EXPECT_EQ(c.names, names) << c.cut;
        EXPECT_EQ(c.walked, walked) << c.cut;
    }
}

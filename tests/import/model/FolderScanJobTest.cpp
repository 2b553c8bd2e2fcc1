#include "Main/core/text/StringMap.h"
#include "Main/core/util/AppMessages.h"
#include "Main/import/model/FolderScanJob.h"
#include "Main/import/model/ScannedPaths.h"
#include "Main/library/database/FolderScanDiff.h"
#include "Main/library/database/MediaRecord.h"
#include "Platform/base/FileSystem.h"
#include "tests/support/Command.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// The media types of these walks: the extensions the find reference names, case ignored.
bool IsTestMediaFile(const char* name)
{
    for (const char* pattern : {"*.jpg", "*.jpeg", "*.png", "*.mp3"})
        if (MatchFilePattern(pattern, name))
            return true;
    return false;
}

struct SPosted
{
    UINT message;
    WPARAM wParam;
    std::string text; // the progress folder
};

// A library of paths, a black list and the frame's queue, as the scan sees them.
class CFakeHost final : public IFolderScanHost
{
public:
    bool PostToFrame(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        std::lock_guard<std::mutex> guard(lock);
        SPosted posted{message, wParam, {}};
        if (message == UM_IMPORT_PROGRESS && wParam == 1) {
            std::unique_ptr<SImportProgress> progress(reinterpret_cast<SImportProgress*>(lParam));
            posted.text = progress->path;
        } else if (message == UM_FOLDER_CHANGE && wParam == 3) {
            std::unique_ptr<std::vector<std::int32_t>> ids(reinterpret_cast<std::vector<std::int32_t>*>(lParam));
            vanished = *ids;
        } else if (message == UM_FOLDER_CHANGE && wParam == 7) {
            emptied.emplace_back(reinterpret_cast<char*>(lParam));
            std::free(reinterpret_cast<char*>(lParam));
        } else if (message == UM_FOLDER_CHANGE && wParam == 8) {
            std::unique_ptr<std::vector<SMediaPastLimit>> list(reinterpret_cast<std::vector<SMediaPastLimit>*>(lParam));
            for (const SMediaPastLimit& media : *list)
                pastLimit[media.id] = media.newPath + (media.told ? " (told before)" : "");
        } else if (message == UM_IMPORT_REFUSED) {
            std::unique_ptr<std::vector<SImportRefusal>> list(reinterpret_cast<std::vector<SImportRefusal>*>(wParam));
            for (const SImportRefusal& r : *list)
                refused[r.path] = r.reason;
        } else if (message == UM_IMPORT_FINISHED) {
            finished = {static_cast<int>(wParam), static_cast<int>(lParam)};
        }
        posts.push_back(posted);
        return true;
    }
    bool IsBlackListed(const std::string& path) override
    {
        std::lock_guard<std::mutex> guard(lock);
        return blackList.count(path) != 0;
    }
    void AddToBlackList(const std::string& path) override
    {
        std::lock_guard<std::mutex> guard(lock);
        blackList.insert(path);
    }
    std::int32_t FindMedia(const std::string& path) override
    {
        std::lock_guard<std::mutex> guard(lock);
        const auto it = mediaIds.find(path);
        return it == mediaIds.end() ? -1 : it->second;
    }
    std::int32_t AddMedia(const std::string& path, bool) override
    {
        std::int32_t id;
        {
            std::lock_guard<std::mutex> guard(lock);
            added.push_back(path);
            if (path.find("broken") != std::string::npos)
                return -2;
            // The library's answers for files the import options' limits leave out.
            if (path.find("small") != std::string::npos)
                return -3;
            if (path.find("brief") != std::string::npos)
                return -4;
            id = static_cast<std::int32_t>(mediaIds.size()) + 100;
            mediaIds[path] = id;
        }
        if (onAdd)
            onAdd(static_cast<int>(added.size()));
        return id;
    }
    void BeginImportSession() override {}
    void MediaAdded(std::int32_t id, bool isHidden) override
    {
        if (isHidden)
            hidden.insert(id);
    }
    bool GetMediaFile(std::int32_t id, std::string& path, std::int64_t& size) override
    {
        std::lock_guard<std::mutex> guard(lock);
        for (const auto& [known, knownId] : mediaIds)
            if (knownId == id) {
                path = known;
                const auto recorded = sizes.find(known);
                size = recorded == sizes.end() ? -1 : recorded->second;
                return true;
            }
        return false;
    }
    void DiffFolderScan(const std::vector<const char*>& scanned, const std::vector<std::string>& watchedFolders,
                        std::vector<std::int32_t>& missing, std::vector<const char*>& newPaths) override
    {
        CStringMap index(true);
        for (const auto& [path, id] : mediaIds)
            index.Insert(path.c_str(), id);
        for (const char* path : scanned)
            scannedPaths.insert(path);
        walkedRoots = watchedFolders;
        ::DiffFolderScan(index, scanned, watchedFolders, missing, newPaths);
    }

    std::mutex lock;
    std::map<std::string, std::int32_t> mediaIds;
    std::map<std::string, std::int64_t> sizes; // the recorded file sizes, where a test gives them
    std::set<std::string> blackList;
    std::vector<std::string> added;
    std::set<std::int32_t> hidden;
    std::set<std::string> scannedPaths;
    std::vector<std::string> walkedRoots;
    std::vector<std::int32_t> vanished;
    std::vector<std::string> emptied;
    std::map<std::int32_t, std::string> pastLimit; // media kept under their former paths, and whether told
    std::vector<SPosted> posts;
    std::pair<int, int> finished{-1, -1};
    std::map<std::string, eImportRefusal> refused;
    std::function<void(int)> onAdd;
};

std::set<std::string> Lines(const std::string& text)
{
    std::set<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.insert(line);
    return lines;
}

void RunToEnd(CFolderScanJob& job, std::vector<ScanFolderItem> folders, int importMode)
{
    job.Start(std::move(folders), importMode, nullptr, nullptr);
    job.Join();
}

int Count(const CFakeHost& host, UINT message, WPARAM wParam)
{
    return static_cast<int>(std::count_if(host.posts.begin(), host.posts.end(), [&](const SPosted& p) {
        return p.message == message && p.wParam == wParam;
    }));
}

} // namespace

// Import and sync walks take the same files as find -type f with the media extensions, less the
// home folder's dot-folders: folder links (a loop among them) are not followed, a dot-file is taken
// and marked hidden, known and black-listed files are not handed to the library, a file no media
// can be made of is black-listed. Sync mode reports as missing only media under folders walked to
// their end: those under a folder that is not there (an unplugged disk) stay.
TEST(FolderScanJob, TakesWhatFindFinds)
{
    CTempFolder temp;
    const std::string home = temp.Path("home");
    for (const char* folder : {"home/Pictures/2024/summer", "home/Pictures/empty", "home/.cache/thumbs", "home/.config",
                               "home/Music", "home/Pictures/.hidden-folder"})
        fs::create_directories(temp.Path(folder));
    for (const char* file : {"home/Pictures/a.jpg", "home/Pictures/B.JPG", "home/Pictures/notes.txt",
                             "home/Pictures/2024/c.png", "home/Pictures/2024/summer/d.jpg", "home/Pictures/2024/summer/e.jpeg",
                             "home/Pictures/.dot.jpg", "home/Pictures/.hidden-folder/f.jpg", "home/Pictures/broken.jpg",
                             "home/Pictures/known.jpg", "home/Pictures/listed.jpg", "home/Music/song.mp3",
                             "home/Pictures/data.dat", "home/.cache/thumbs/t.png", "home/.config/g.jpg", "home/top.jpg"})
        temp.Put(file, "x");
    fs::create_directory_symlink(temp.Path("home/Pictures"), temp.Path("home/Pictures/2024/loop"));
    fs::create_symlink(temp.Path("home/Pictures/a.jpg"), temp.Path("home/Pictures/link.jpg"));

    const std::string find = RunCommand("find " + ShellQuote(home) +
                                        " -type f \\( -iname '*.jpg' -o -iname '*.jpeg' -o -iname '*.png' -o -iname "
                                        "'*.mp3' \\) -not -path '" + home + "/.*/*'");
    const std::set<std::string> reference = Lines(find);
    ASSERT_EQ(reference.size(), 12u) << find;

    const std::string known = temp.Path("home/Pictures/known.jpg");
    const std::string listed = temp.Path("home/Pictures/listed.jpg");
    {
        CFakeHost host;
        host.mediaIds[known] = 1;
        host.blackList.insert(listed);
        CFolderScanJob job(&host, home, IsTestMediaFile);
        RunToEnd(job, {{home, 1}}, 1);
        std::set<std::string> expected = reference;
        expected.erase(known);
        expected.erase(listed);
        EXPECT_EQ(std::set<std::string>(host.added.begin(), host.added.end()), expected);
        EXPECT_EQ(host.added.size(), expected.size()) << "each file once";
        EXPECT_TRUE(host.blackList.count(temp.Path("home/Pictures/broken.jpg")));
        EXPECT_EQ(host.hidden.size(), 1u);
        EXPECT_EQ(host.hidden.count(host.mediaIds[temp.Path("home/Pictures/.dot.jpg")]), 1u);
        ASSERT_FALSE(host.posts.empty());
        EXPECT_EQ(host.posts.front().message, UM_IMPORT_STARTED);
        EXPECT_EQ(host.posts.back().message, UM_IMPORT_FINISHED);
        EXPECT_EQ(host.finished, std::make_pair(static_cast<int>(expected.size()) - 1, 1));
        EXPECT_EQ(Count(host, UM_IMPORT_STARTED, 0), 1);
    }
    {
        CFakeHost host;
        host.mediaIds[known] = 1;
        host.mediaIds[temp.Path("home/Pictures/gone.jpg")] = 2;
        host.mediaIds[temp.Path("unplugged/photo.jpg")] = 3;
        host.mediaIds[temp.Path("home/Pictures2/elsewhere.jpg")] = 4;
        host.blackList.insert(listed);
        CFolderScanJob job(&host, home, IsTestMediaFile);
        RunToEnd(job, {{home + "/Pictures", 1}, {home + "/Music", 1}, {temp.Path("unplugged"), 1}}, 0);
        std::set<std::string> expected = reference;
        expected.erase(temp.Path("home/top.jpg"));
        EXPECT_EQ(host.scannedPaths, expected);
        EXPECT_EQ(host.walkedRoots, (std::vector<std::string>{home + "/Pictures", home + "/Music"}));
        EXPECT_EQ(host.vanished, std::vector<std::int32_t>{2}) << "nor Pictures2 below Pictures, nor the unplugged disk";
        EXPECT_EQ(host.added.size(), expected.size() - 2) << "known and black-listed files are not added";
        EXPECT_EQ(Count(host, UM_FOLDER_CHANGE, 3), 1);
        EXPECT_EQ(Count(host, UM_IMPORT_PROGRESS, 1), 0) << "a sync shows no progress";
        EXPECT_EQ(Count(host, UM_IMPORT_PROGRESS, 0), 1) << "its new media end as a batch that the views show";
    }
    {
        // Nothing new and nothing missing: nothing at all is posted.
        CFakeHost host;
        for (const std::string& path : reference)
            host.mediaIds[path] = static_cast<std::int32_t>(host.mediaIds.size());
        CFolderScanJob job(&host, home, IsTestMediaFile);
        RunToEnd(job, {{home, 1}}, 0);
        EXPECT_TRUE(host.posts.empty());
    }
}

// A picture whose "_fixed" copy the library holds in its place is not taken back by a scan, in
// import or sync mode; a picture without one is.
TEST(FolderScanJob, APictureReplacedByItsFixedCopyStaysOut)
{
    CTempFolder temp;
    fs::create_directories(temp.Path("w/2023"));
    for (const char* file : {"w/2023/beach.jpg", "w/2023/beach_fixed.jpg", "w/2023/scan.png", "w/2023/scan_fixed.jpg",
                             "w/2023/hill.jpg", "w/2023/lake.jpg"})
        temp.Put(file, "x");
    for (int importMode : {1, 0}) {
        SCOPED_TRACE(importMode ? "import" : "sync");
        CFakeHost host;
        host.mediaIds[temp.Path("w/2023/beach_fixed.jpg")] = 1;
        host.mediaIds[temp.Path("w/2023/scan_fixed.jpg")] = 2;
        host.mediaIds[temp.Path("w/2023/hill.jpg")] = 3;
        CFolderScanJob job(&host, temp.Path("nohome"), IsTestMediaFile);
        RunToEnd(job, {{temp.Path("w"), 1}}, importMode);
        std::sort(host.added.begin(), host.added.end());
        EXPECT_EQ(host.added, std::vector<std::string>{temp.Path("w/2023/lake.jpg")});
        EXPECT_TRUE(host.vanished.empty());
    }
    const struct
    {
        const char* path;
        const char* copy;
    } names[] = {{"/p/a.jpg", "/p/a_fixed.jpg"},   {"/p/a.b.png", "/p/a.b_fixed.jpg"}, {"/p.d/a", "/p.d/a_fixed.jpg"},
                 {"/p/a_fixed.jpg", ""},            {"/p/a_fixed_2.jpg", ""},          {"/p/.jpg", ""},
                 {"/p_fixed/a.jpg", "/p_fixed/a_fixed.jpg"}};
    for (const auto& n : names)
        EXPECT_EQ(FixedCopyPath(n.path), n.copy) << n.path;
}

// A watched folder the sync finds without a single media file (an empty mount point, a folder made
// again after it was moved away) reports none of its media missing: the frame hears of the folder
// instead. A folder that keeps one media file reports the others; one with only other files is
// empty of media.
TEST(FolderScanJob, AFolderFoundWithoutMediaIsToldNotEmptied)
{
    CTempFolder temp;
    for (const char* folder : {"mount", "moved", "kept", "notes"})
        fs::create_directories(temp.Path(folder));
    temp.Put("kept/a.jpg", "x");
    temp.Put("notes/readme.txt", "x");
    CFakeHost host;
    host.mediaIds[temp.Path("mount/2023/a.jpg")] = 1;
    host.mediaIds[temp.Path("mount/2023/b.jpg")] = 2;
    host.mediaIds[temp.Path("moved/c.jpg")] = 3;
    host.mediaIds[temp.Path("kept/a.jpg")] = 4;
    host.mediaIds[temp.Path("kept/d.jpg")] = 5;
    host.mediaIds[temp.Path("notes/e.jpg")] = 6;
    CFolderScanJob job(&host, temp.Path("nohome"), IsTestMediaFile);
    RunToEnd(job, {{temp.Path("mount"), 1}, {temp.Path("moved"), 1}, {temp.Path("kept"), 1}, {temp.Path("notes"), 1}}, 0);
    EXPECT_EQ(host.vanished, std::vector<std::int32_t>{5});
    EXPECT_EQ(host.emptied, (std::vector<std::string>{temp.Path("mount"), temp.Path("moved"), temp.Path("notes")}));
}

// Every file the library could not add is named with its reason before the scan's end, in import
// and in sync mode: a damaged one, a picture below the import options' size and music below their
// length; the files it added are not.
TEST(FolderScanJob, NamesTheFilesItCouldNotAdd)
{
    CTempFolder temp;
    fs::create_directories(temp.Path("root/sub"));
    for (const char* file : {"root/good.jpg", "root/broken.jpg", "root/sub/small.jpg", "root/sub/brief.mp3"})
        temp.Put(file, "x");
    const std::map<std::string, eImportRefusal> expected = {{temp.Path("root/broken.jpg"), eRefusedDamaged},
                                                           {temp.Path("root/sub/small.jpg"), eRefusedBelowSize},
                                                           {temp.Path("root/sub/brief.mp3"), eRefusedBelowLength}};
    for (int importMode : {1, 0}) {
        SCOPED_TRACE(importMode ? "import" : "sync");
        CFakeHost host;
        CFolderScanJob job(&host, temp.Path("nohome"), IsTestMediaFile);
        RunToEnd(job, {{temp.Path("root"), 1}}, importMode);
        EXPECT_EQ(host.refused, expected);
        EXPECT_EQ(host.finished, std::make_pair(1, 3));
        ASSERT_GE(host.posts.size(), 2u);
        EXPECT_EQ(host.posts[host.posts.size() - 2].message, UM_IMPORT_REFUSED) << "before the end";
    }
}

// A file whose path is longer than the media table keeps is named with that reason without being
// read, once (the next scan passes over it), in import and sync mode; a file exactly at the limit
// is added. A media whose file the sync finds moved to such a path (same name and size) is not
// reported vanished but kept under its former path at every sync (instead of its file being named
// refused), told the first time; one whose name or size differs is reported vanished.
TEST(FolderScanJob, PathsPastTheLimitAreNamedOnceAndKeepTheirMedia)
{
    CTempFolder temp;
    const std::string root = temp.Path("root");
    // The folder in which "a.jpg" lies `excess` bytes past the limit.
    const auto folderFor = [&](int excess) {
        const std::size_t length = CMediaRecord::kMaxStoredPath + excess - root.size() - std::strlen("//a.jpg");
        return root + "/" + std::string(length, excess > 0 ? 'p' : 'f');
    };
    const std::string at = folderFor(0) + "/a.jpg", past = folderFor(1) + "/a.jpg", pastB = folderFor(1) + "/b.jpg";
    ASSERT_EQ(at.size(), static_cast<std::size_t>(CMediaRecord::kMaxStoredPath));
    fs::create_directories(folderFor(0));
    fs::create_directories(folderFor(1));
    std::ofstream(at) << "x";
    std::ofstream(past) << "xy";
    std::ofstream(pastB) << "xyz";
    const std::map<std::string, eImportRefusal> tooLong = {{past, eRefusedPathTooLong}, {pastB, eRefusedPathTooLong}};
    for (int importMode : {1, 0}) {
        SCOPED_TRACE(importMode ? "import" : "sync");
        CFakeHost host;
        if (!importMode) {
            const struct
            {
                const char* path;
                std::int32_t id;
                std::int64_t size;
            } known[] = {{"old/a.jpg", 1, 2}, {"old/b.jpg", 2, 4}, {"old/c.jpg", 3, 3}};
            for (const auto& k : known) {
                host.mediaIds[temp.Path("root/" + std::string(k.path))] = k.id;
                host.sizes[temp.Path("root/" + std::string(k.path))] = k.size;
            }
        }
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            host.refused.clear();
            host.added.clear();
            host.vanished.clear();
            host.pastLimit.clear();
            CFolderScanJob job(&host, temp.Path("nohome"), IsTestMediaFile);
            RunToEnd(job, {{root, 1}}, importMode);
            const std::map<std::string, eImportRefusal> none, onlyB = {{pastB, eRefusedPathTooLong}};
            EXPECT_EQ(host.refused, round > 0 ? none : importMode ? tooLong : onlyB);
            using SKept = std::map<std::int32_t, std::string>;
            const SKept kept = {{1, round == 0 ? past : past + " (told before)"}};
            EXPECT_EQ(host.pastLimit, !importMode ? kept : SKept());
            EXPECT_EQ(host.added, round == 0 ? std::vector<std::string>{at} : std::vector<std::string>())
                << "nothing past the limit is read";
            EXPECT_EQ(host.blackList, (std::set<std::string>{past, pastB}));
            if (!importMode) {
                EXPECT_EQ(host.vanished, (std::vector<std::int32_t>{2, 3})) << "a.jpg moved past the limit";
            }
        }
    }
}

// Media files of kinds the program does not read are named at the scan's end as of no type it
// takes, in import and sync mode, and only once (the next scan passes over them); other files
// are passed over quietly.
TEST(FolderScanJob, NamesMediaFilesOfKindsItDoesNotTake)
{
    CTempFolder temp;
    fs::create_directories(temp.Path("root/sub"));
    for (const char* file : {"root/a.jpg", "root/clip.mp4", "root/sub/film.MKV", "root/song.ogg", "root/pic.webp",
                             "root/notes.txt", "root/sub/thumbs.db", "root/mp4"})
        temp.Put(file, "x");
    const std::map<std::string, eImportRefusal> expected = {{temp.Path("root/clip.mp4"), eRefusedType},
                                                           {temp.Path("root/sub/film.MKV"), eRefusedType},
                                                           {temp.Path("root/song.ogg"), eRefusedType},
                                                           {temp.Path("root/pic.webp"), eRefusedType}};
    for (int importMode : {1, 0}) {
        SCOPED_TRACE(importMode ? "import" : "sync");
        CFakeHost host;
        for (int round = 0; round < 2; ++round) {
            host.refused.clear();
            CFolderScanJob job(&host, temp.Path("nohome"), IsTestMediaFile);
            RunToEnd(job, {{temp.Path("root"), 1}}, importMode);
            const std::map<std::string, eImportRefusal> none;
            EXPECT_EQ(host.refused, round == 0 ? expected : none) << round;
        }
        EXPECT_EQ(host.added, std::vector<std::string>{temp.Path("root/a.jpg")});
    }
}

// A folder's files before a sub-folder form one batch, the sub-folder's its own; progress is
// reported every ten counted files, the first at zero.
TEST(FolderScanJob, BatchesAndProgress)
{
    CTempFolder temp;
    fs::create_directories(temp.Path("root/sub"));
    for (int i = 0; i < 12; ++i)
        temp.Put("root/sub/s" + std::to_string(i) + ".jpg", "x");
    temp.Put("root/a.jpg", "x");
    temp.Put("root/b.txt", "x");
    CFakeHost host;
    CFolderScanJob job(&host, temp.Path("nohome"), IsTestMediaFile);
    RunToEnd(job, {{temp.Path("root"), 1}}, 1);
    EXPECT_EQ(host.added.size(), 13u);
    EXPECT_EQ(Count(host, UM_IMPORT_PROGRESS, 0), 2) << "the root's file and the sub-folder's";
    // 14 counted files (13 added, 1 not media): reports at 0 and 10.
    EXPECT_EQ(Count(host, UM_IMPORT_PROGRESS, 1), 2);
    EXPECT_EQ(host.finished, std::make_pair(13, 0));
}

// Pausing at any file of a batch holds the job until it is resumed, and it then takes the rest;
// stopping at any file, paused or not, ends it after that file without an end-of-batch message,
// and the finished message still counts what was added.
TEST(FolderScanJob, PauseResumeAndStopAtEveryPoint)
{
    CTempFolder temp;
    constexpr int kFiles = 5;
    for (int i = 0; i < kFiles; ++i)
        temp.Put("f" + std::to_string(i) + ".jpg", "x");
    auto waitPaused = [](CFolderScanJob& job) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!job.IsWaitingInPause() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::yield();
        return job.IsWaitingInPause();
    };
    for (int at = 1; at <= kFiles; ++at) {
        // A pause after the last file of the last batch is never waited in: the job ends.
        for (int way = at == kFiles ? 2 : 0; way < 3; ++way) {
            SCOPED_TRACE("file " + std::to_string(at) + ", way " + std::to_string(way));
            CFakeHost host;
            CFolderScanJob job(&host, temp.Path("nohome"), IsTestMediaFile);
            host.onAdd = [&](int count) {
                if (count != at)
                    return;
                if (way == 2)
                    job.RequestStop();
                else
                    job.SetPaused(1);
            };
            job.Start({{temp.Path(), 1}}, 1, nullptr, nullptr);
            if (way < 2) {
                ASSERT_TRUE(waitPaused(job));
                EXPECT_EQ(static_cast<int>(host.added.size()), at);
                EXPECT_EQ(job.Busy(), 2);
                if (way == 0)
                    job.SetPaused(0);
                else
                    job.RequestStop();
            }
            job.Join();
            const int expected = way == 0 ? kFiles : at;
            EXPECT_EQ(static_cast<int>(host.added.size()), expected);
            EXPECT_EQ(host.finished, std::make_pair(expected, 0));
            const bool whole = way == 0 || at == kFiles;
            EXPECT_EQ(Count(host, UM_IMPORT_PROGRESS, 0), whole ? 1 : 0);
        }
    }
}

// The filter of the walks: home's dot-folders, its caches and trash are left out by whole path
// components, a dot-file is taken.
TEST(FolderScanJob, AcceptFindEntry)
{
    const std::string home = "/home/u";
    struct
    {
        const char* path;
        bool folder;
        bool accepted;
    } cases[] = {
        {"/home/u/.cache", true, false},         {"/home/u/.config", true, false},
        {"/home/u/.local/share/Trash", true, false}, {"/home/u/.local/share/Trash/files", true, false},
        {"/home/u/.local", true, false},          {"/home/u/Pictures/.cache", true, true},
        {"/home/u/.cachex", true, false},         {"/home/u2/.cache", true, true},
        {"/home/u/.dot.jpg", false, true},        {"/home/u/Pictures", true, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AcceptFindEntry(c.path, c.folder, true, home), c.accepted) << c.path;
    EXPECT_TRUE(AcceptFindEntry("/home/u/.cache", true, false, home));
}

// The scanned paths come out as a sorted set of them would (strcmp order, each once) whether they
// were added in order, as a walk adds them, or not (a second watched folder that sorts first, a
// folder met twice); enough of them to fill several blocks keep their bytes.
TEST(ScannedPaths, SortedOnceInStrcmpOrder)
{
    std::vector<std::string> paths;
    for (int folder = 0; folder < 300; ++folder)
        for (const char* name : {"a b.jpg", "a.jpg", "a/b.jpg", "\xC3\xA9t\xC3\xA9.png", "A.JPG", "a-1.jpg"})
            paths.push_back("/media/some long folder name to fill blocks/" + std::to_string(folder) + "/" +
                            std::string(folder % 7 * 700, 'x') + name);
    const std::set<std::string> reference(paths.begin(), paths.end());
    std::mt19937 rng(7);
    struct Case
    {
        const char* name;
        std::vector<std::string> added;
    };
    std::vector<std::string> shuffled = paths;
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    std::vector<std::string> twice(reference.begin(), reference.end());
    twice.insert(twice.end(), reference.begin(), reference.end());
    const Case cases[] = {
        {"in order", {reference.begin(), reference.end()}},
        {"shuffled", shuffled},
        {"every path twice", twice},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CScannedPaths list;
        for (const std::string& path : c.added)
            list.Add(path);
        const std::vector<const char*>& sorted = list.Sorted();
        EXPECT_TRUE(std::equal(sorted.begin(), sorted.end(), reference.begin(), reference.end(),
                               [](const char* a, const std::string& b) { return a == b; }));
    }
}

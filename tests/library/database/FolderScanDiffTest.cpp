/*
 * Checks DiffFolderScan twice: against a hand-written table of cases, and against a slow, plain
 * reckoning over 200 random path trees. Both tests go through Diff, which builds the string map
 * and the sorted scan list from standard containers and returns copies of the results. Results are
 * compared as ordered lists, so a right set of files in the wrong order also fails.
 */
#include "Main/core/text/StringMap.h"
#include "Main/library/database/FolderScanDiff.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// Holds the fresh paths as strings, so the result stays valid after the containers local to Diff
// are gone.
struct SDiff
{
    std::vector<std::int32_t> missing;
    std::vector<std::string> fresh;
};

SDiff Diff(const std::map<std::string, int>& library, const std::vector<std::string>& scan,
           const std::vector<std::string>& watched)
{
    CStringMap index(true);
    for (const auto& [path, id] : library)
        index.Insert(path.c_str(), id);
    // The set sorts the paths by byte value and drops duplicates, so a case may list its scan in
    // any order. It must outlive the calls below, because scanned holds pointers into its strings.
    const std::set<std::string> ordered(scan.begin(), scan.end());
    std::vector<const char*> scanned;
    for (const std::string& path : ordered)
        scanned.push_back(path.c_str());
    std::vector<std::int32_t> missing;
    std::vector<const char*> fresh;
    EXPECT_EQ(DiffFolderScan(index, scanned, watched, missing, fresh), 0);
    SDiff diff{missing, {}};
    for (const char* path : fresh)
        diff.fresh.push_back(path);
    return diff;
}

// Without the variable the seed is fixed, so ordinary runs draw the same trees. Text that doesn't
// start with a number gives seed 0.
std::uint32_t Seed()
{
    const char* text = std::getenv("TAVELOR_TEST_SEED");
    return text ? static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10)) : 20240601u;
}

} // namespace

// Missing files lie in a watched folder or below it, by whole path components; new files are the
// scanned ones the library lacks; paths compare exactly.
TEST(FolderScanDiff, CasesByHand)
{
    const std::map<std::string, int> library = {
        {"/photos/a.jpg", 0},   {"/photos/b.jpg", 1},   {"/photos/sub/c.jpg", 2}, {"/photos2/d.jpg", 3},
        {"/other/e.jpg", 4},    {"/photos/F.jpg", 5},   {"/music/g.mp3", 6},
    };
    struct Case
    {
        const char* name;
        std::vector<std::string> scan;
        std::vector<std::string> watched;
        // Ids in path order, not id order: 'F' sorts before 'a', so the files under /photos come
        // out as 5, 0, 1, 2.
        std::vector<std::int32_t> missing;
        std::vector<std::string> fresh;
    };
    const Case cases[] = {
        {"empty scan: watched files are missing, others not", {}, {"/photos"}, {5, 0, 1, 2}, {}},
        {"everything found", {"/photos/a.jpg", "/photos/b.jpg", "/photos/F.jpg", "/photos/sub/c.jpg"},
         {"/photos"}, {}, {}},
        {"a folder the library does not know", {"/new/x.jpg", "/new/y.jpg"}, {"/new"}, {}, {"/new/x.jpg", "/new/y.jpg"}},
        {"letter case differs: a new file and a missing one",
         {"/photos/a.jpg", "/photos/b.jpg", "/photos/f.jpg", "/photos/sub/c.jpg"}, {"/photos"}, {5}, {"/photos/f.jpg"}},
        {"a prefix of a folder name is not the folder", {}, {"/photos2"}, {3}, {}},
        {"trailing slash", {"/photos2/z.jpg"}, {"/photos2/"}, {3}, {"/photos2/z.jpg"}},
        {"the root holds everything", {"/music/g.mp3"}, {"/"}, {4, 5, 0, 1, 2, 3}, {}},
        {"two watched folders, interleaved", {"/music/h.mp3", "/photos/b.jpg", "/photos/sub/c.jpg", "/photos/z.jpg"},
         {"/music", "/photos/sub"}, {6}, {"/music/h.mp3", "/photos/z.jpg"}},
        {"no watched folder", {"/photos/new.jpg"}, {}, {}, {"/photos/new.jpg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SDiff diff = Diff(library, c.scan, c.watched);
        EXPECT_EQ(diff.missing, c.missing);
        EXPECT_EQ(diff.fresh, c.fresh);
    }
    SDiff none = Diff({}, {}, {"/photos"});
    EXPECT_TRUE(none.missing.empty() && none.fresh.empty());
}

// The merge agrees with a plain set comparison on random trees of paths.
TEST(FolderScanDiff, AgreesWithSetDifferences)
{
    const std::uint32_t seed = Seed();
    SCOPED_TRACE("seed " + std::to_string(seed) + " (TAVELOR_TEST_SEED)");
    std::mt19937 rng(seed);
    // Picked to clash: /p is a string prefix of /p2 and /pa without holding them, /p/a and /p/A
    // differ only in case, and the space in "/p/a b" sorts before a slash.
    const std::vector<std::string> folders = {"/p", "/p/a", "/p/a b", "/p/A", "/p2", "/p2/x", "/q", "/q/p", "/pa"};
    const std::vector<std::string> names = {"1.jpg", "2.JPG", "a.png", "A.png", "z.bmp", "_.jpg"};
    for (int round = 0; round < 200; ++round) {
        std::map<std::string, int> library;
        std::set<std::string> scan;
        std::vector<std::string> watched;
        for (const std::string& folder : folders)
            if (rng() % 3 == 0)
                watched.push_back(rng() % 2 ? folder : folder + "/");
        int id = 0;
        for (const std::string& folder : folders)
            for (const std::string& name : names) {
                const std::string path = folder + "/" + name;
                // Two independent bits: 0 puts the path nowhere, 1 in the library only (missing if
                // watched), 2 in the scan only (fresh), 3 in both.
                const unsigned roll = rng() % 4;
                if (roll & 1)
                    library[path] = id++;
                if (roll & 2)
                    scan.insert(path);
            }
        std::vector<std::int32_t> expectedMissing;
        std::vector<std::string> expectedFresh;
        // The map iterates in path order, which gives the order expected of the missing ids.
        for (const auto& [path, index] : library) {
            if (scan.count(path))
                continue;
            const std::string folder = path.substr(0, path.rfind('/'));
            for (std::string w : watched) {
                // The size check keeps a bare "/" from becoming empty.
                if (w.size() > 1 && w.back() == '/')
                    w.pop_back();
                // The added slash makes this a match on whole components: /p covers /p/a but not
                // /p2.
                if (folder == w || folder.rfind(w + "/", 0) == 0) {
                    expectedMissing.push_back(index);
                    // A file below two watched folders, such as /p and /p/a, is expected only
                    // once.
                    break;
                }
            }
        }
        for (const std::string& path : scan)
            if (!library.count(path))
                expectedFresh.push_back(path);
        SDiff diff = Diff(library, {scan.begin(), scan.end()}, watched);
        ASSERT_EQ(diff.missing, expectedMissing) << "round " << round;
        ASSERT_EQ(diff.fresh, expectedFresh) << "round " << round;
    }
}

#include "Platform/base/DriveType.h"
#include "Platform/base/FolderWalk.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Walk(const std::string& folder)
{
    std::vector<std::string> paths;
    WalkFolderTree(folder.c_str(), [&](const std::string& prefix, std::string_view name) {
        paths.push_back(prefix + std::string(name));
        return true;
    });
    std::sort(paths.begin(), paths.end());
    return paths;
}

} // namespace

// Paths join with one "/" whether or not the folder is given with one; the folder given may be a
// link (the user chose it), links found inside are never followed; the kernel's own file systems
// give nothing; a visitor answering false stops the walk at once.
TEST(FolderWalk, PathsLinksSystemFoldersAndStopping)
{
    CTempFolder tree;
    const std::string root = tree.Path("root");
    std::filesystem::create_directories(root + "/sub");
    std::ofstream(root + "/a.jpg") << "a";
    std::ofstream(root + "/sub/b.jpg") << "b";
    std::filesystem::create_directory_symlink(root, tree.Path("link"));
    std::filesystem::create_directory_symlink(root + "/sub", root + "/sub-link");

    const std::vector<std::string> expected{root + "/a.jpg", root + "/sub/b.jpg"};
    EXPECT_EQ(Walk(root), expected);
    EXPECT_EQ(Walk(root + "/"), expected);
    EXPECT_EQ(Walk(tree.Path("link")),
              (std::vector<std::string>{tree.Path("link") + "/a.jpg", tree.Path("link") + "/sub/b.jpg"}));

    EXPECT_EQ(Walk("/proc"), std::vector<std::string>{});
    EXPECT_EQ(Walk("/sys"), std::vector<std::string>{});
    EXPECT_EQ(Walk(tree.Path("missing")), std::vector<std::string>{});
    EXPECT_EQ(Walk(root + "/a.jpg"), std::vector<std::string>{}) << "a file is not a folder";

    int calls = 0;
    WalkFolderTree(root.c_str(), [&](const std::string&, std::string_view) { return ++calls < 1; });
    EXPECT_EQ(calls, 1);
}

// A lister a caller walks level by level: files and folders in one listing, links only as the top
// folder, each folder once; a walk of fixed drives stays off memory and system file systems
// below its top folder.
TEST(FolderWalk, ListerRules)
{
    CTempFolder tree;
    const std::string root = tree.Path("root");
    std::filesystem::create_directories(root + "/sub");
    std::ofstream(root + "/a.jpg") << "a";
    std::filesystem::create_symlink(root + "/a.jpg", root + "/file-link");
    std::filesystem::create_directory_symlink(root + "/sub", root + "/sub-link");
    std::filesystem::create_directory_symlink(root, tree.Path("link"));

    CFolderLister lister;
    std::vector<SFolderEntry> entries;
    ASSERT_TRUE(lister.List(root, true, entries));
    std::vector<std::string> names;
    for (const SFolderEntry& entry : entries)
        names.push_back(entry.name + (entry.isFolder ? "/" : ""));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.jpg", "sub/"})) << "links are left out";
    EXPECT_FALSE(lister.List(root, true, entries)) << "listed once";
    EXPECT_TRUE(entries.empty());
    EXPECT_FALSE(lister.List(root + "/sub-link", false, entries)) << "a link below the top";
    EXPECT_TRUE(lister.List(root + "/sub/", false, entries));
    CFolderLister other;
    EXPECT_TRUE(other.List(tree.Path("link"), true, entries)) << "the top folder may be a link";

    CFolderLister fixed(true);
    EXPECT_TRUE(fixed.List(root, true, entries));
    EXPECT_FALSE(fixed.List("/proc", false, entries));
    EXPECT_FALSE(fixed.List("/sys", true, entries));
    if (std::filesystem::is_directory("/dev/shm") && GetDriveTypeA("/dev/shm") == DRIVE_RAMDISK) {
        EXPECT_FALSE(fixed.List("/dev/shm", false, entries)) << "a memory file system is no fixed drive";
        CFolderLister any;
        EXPECT_TRUE(any.List("/dev/shm", false, entries));
    }
}

namespace {

int OpenDescriptors()
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

} // namespace

// Sub-folders are opened by name inside their open parent: a wide tree and a chain of folders
// deeper than the parents held open find every file under its whole path, and neither a whole
// walk nor one stopped midway leaves a folder open.
TEST(FolderWalk, WideAndDeepTreesLeaveNothingOpen)
{
    CTempFolder tree;
    const std::string root = tree.Path("root");
    std::vector<std::string> expected;
    auto addFile = [&](const std::string& folder, const std::string& name) {
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/" + name) << name;
        expected.push_back(folder + "/" + name);
    };
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            for (int c = 0; c < 3; ++c)
                addFile(root + "/w" + std::to_string(a) + "/w" + std::to_string(b) + "/w" + std::to_string(c),
                        "f" + std::to_string(a) + std::to_string(b) + std::to_string(c) + ".jpg");
    std::string deep = root;
    for (int level = 0; level < 70; ++level) {
        deep += "/d";
        addFile(deep, "level" + std::to_string(level) + ".jpg");
    }
    std::sort(expected.begin(), expected.end());

    const int before = OpenDescriptors();
    EXPECT_EQ(Walk(root), expected);
    EXPECT_EQ(OpenDescriptors(), before);
    int calls = 0;
    WalkFolderTree(root.c_str(), [&](const std::string&, std::string_view) { return ++calls < 40; });
    EXPECT_EQ(calls, 40);
    EXPECT_EQ(OpenDescriptors(), before);
}

namespace {

// A caller's own walk down a lister, depth first, as the folder scans drive it.
void ListDown(CFolderLister& lister, const std::string& folder, bool top, std::vector<std::string>& files, int& mostOpen)
{
    std::vector<SFolderEntry> entries;
    if (!lister.List(folder, top, entries))
        return;
    mostOpen = std::max(mostOpen, OpenDescriptors());
    for (const SFolderEntry& entry : entries)
        if (entry.isFolder)
            ListDown(lister, folder + "/" + entry.name, false, files, mostOpen);
        else
            files.push_back(folder + "/" + entry.name);
}

} // namespace

// A lister driven folder by folder keeps only the folders on the way down open: a wide tree and a
// chain deeper than it holds give every file, a sibling after a deep chain and a folder far from
// the last one are listed still, a link below the top stays unfollowed, and nothing stays open
// once the lister is gone.
TEST(FolderWalk, ListerGoingDownHoldsOnlyItsPath)
{
    CTempFolder tree;
    const std::string root = tree.Path("root");
    std::vector<std::string> expected;
    auto addFile = [&](const std::string& folder, const std::string& name) {
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/" + name) << name;
        expected.push_back(folder + "/" + name);
    };
    for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b)
            addFile(root + "/w" + std::to_string(a) + "/w" + std::to_string(b), "f" + std::to_string(a * 4 + b) + ".jpg");
    std::string deep = root;
    for (int level = 0; level < 70; ++level) {
        deep += "/d";
        addFile(deep, "level" + std::to_string(level) + ".jpg");
    }
    addFile(root + "/z", "last.jpg");
    std::filesystem::create_directory_symlink(root + "/w0", root + "/z/link");
    std::sort(expected.begin(), expected.end());

    const int before = OpenDescriptors();
    int mostOpen = before;
    std::vector<std::string> files;
    {
        CFolderLister lister;
        ListDown(lister, root, true, files, mostOpen);
        std::vector<SFolderEntry> entries;
        EXPECT_FALSE(lister.List(root + "/z/link", false, entries)) << "a link below the top";
        EXPECT_TRUE(lister.List(tree.Path(""), false, entries)) << "a folder above the walk";
        EXPECT_FALSE(lister.List(root + "/w1/w2", false, entries)) << "listed before";
    }
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, expected);
    EXPECT_LE(mostOpen, before + 66);
    EXPECT_EQ(OpenDescriptors(), before);
}

// Names a folder may hold whatever they look like: dots that are not "." or "..", bytes that are
// not UTF-8, a line break, a backslash, a leading dash, the longest name; a walk and a lister
// going down both give each file under its exact path.
TEST(FolderWalk, OddNamesAreWalkedAsTheyAre)
{
    CTempFolder tree;
    const std::string root = tree.Path("root");
    const std::string names[] = {"...", "..a", ".hidden", "-dash", "new\nline", "back\\slash", "\xff\xfe", "sp ace",
                                 std::string(255, 'n')};
    std::vector<std::string> expected;
    for (const std::string& folder : names)
        for (const std::string& inner : {std::string("x"), std::string("..."), std::string("\xff")}) {
            const std::string path = root + "/" + folder + "/" + inner;
            std::filesystem::create_directories(path);
            for (const std::string& file : {std::string("..."), folder.substr(0, 250) + ".jpg"}) {
                std::ofstream(path + "/" + file) << "f";
                expected.push_back(path + "/" + file);
            }
        }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Walk(root), expected);

    const int before = OpenDescriptors();
    int mostOpen = before;
    std::vector<std::string> files;
    {
        CFolderLister lister;
        ListDown(lister, root, true, files, mostOpen);
    }
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, expected);
    EXPECT_EQ(OpenDescriptors(), before);
}

#include "Main/mediafiles/MediaFiles.h"
#include "Main/shell/app/MediaApp.h"
#include "Main/shell/options/Options.h"
#include "tests/support/Command.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

void Touch(const std::string& path)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << "x";
}

std::vector<std::string> Sorted(const CStringArray& list)
{
    std::vector<std::string> paths;
    for (int i = 0; i < list.usedCount; ++i)
        if (list.At(i))
            paths.push_back(list.At(i));
    std::sort(paths.begin(), paths.end());
    return paths;
}

// What find lists as regular files with a supported extension, independently of our table code.
std::vector<std::string> FindMedia(const std::string& folder)
{
    std::string output = RunCommand("find " + ShellQuote(folder) +
                                    " -type f -regextype posix-extended -iregex "
                                    "'.*\\.(jpg|jpeg|bmp|tiff|tif|gif|png|tga|pcx|wmf|emf|mpg|mpeg|dat|vob|avi|wmv|asf|mov|qt|"
                                    "wav|mp3|wma)'");
    std::vector<std::string> paths;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        paths.push_back(output.substr(start, end - start));
        start = end + 1;
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// The media files below a folder in the walk's order, listed plainly: a folder's files in listing
// order, then each sub-folder in listing order, links left out.
void ListInWalkOrder(const std::filesystem::path& folder, std::vector<std::string>& paths)
{
    static const std::set<std::string> kExtensions{"jpg", "jpeg", "bmp", "tiff", "tif", "gif", "png", "tga",
                                                   "pcx", "wmf", "emf", "mpg", "mpeg", "dat", "vob", "avi",
                                                   "wmv", "asf", "mov", "qt",  "wav", "mp3", "wma"};
    std::vector<std::filesystem::path> folders;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.is_symlink())
            continue;
        if (entry.is_directory()) {
            folders.push_back(entry.path());
        } else if (entry.is_regular_file()) {
            // The text after the name's last dot, as the system's own extension lookup takes it
            // (a hidden ".png" has the extension "png").
            const std::string name = entry.path().filename().string();
            const std::size_t dot = name.rfind('.');
            std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
            std::transform(extension.begin(), extension.end(), extension.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (kExtensions.count(extension))
                paths.push_back(entry.path().string());
        }
    }
    for (const auto& sub : folders)
        ListInWalkOrder(sub, paths);
}

} // namespace

// Extensions in any case; the enabled-only form follows the option masks, refuses ".dat", lets
// WMA in with either audio bit and the metafiles, which no option names, always.
TEST(MediaFiles, SupportedExtensions)
{
    COptions options(CTempFolder().Path());
    theApp.options = &options;
    struct SCase
    {
        const char* path;
        int imageMask;
        int avMask;
        int any;
        int enabledOnly;
    };
    const SCase cases[] = {
        {"/a/b.JPG", -1, -1, 1, 1},
        {"/a/b.jpeg", 0x02, 0, 1, 1},
        {"/a/b.jpg", 0x01, -1, 1, 0},
        {"/a/b.dat", -1, -1, 1, 0},
        {"/a/b.DAT", -1, -1, 1, 0},
        {"/a/b.mpg", -1, 0x01, 1, 1},
        {"/a/b.wma", -1, 0x10, 1, 1},
        {"/a/b.wma", -1, 0x20, 1, 1},
        {"/a/b.wma", -1, 0x0F, 1, 0},
        {"/a/b.tif", 0x08, 0, 1, 1},
        {"/a/b.png", 0xEF, 0, 1, 0},
        {"/a/b.emf", -1, -1, 1, 1},
        {"/a/b.WMF", 0, 0, 1, 1},
        {"/a/b.psd", -1, -1, 0, 0},
        {"/a/b.txt", -1, -1, 0, 0},
        {"/a/noextension", -1, -1, 0, 0},
        {"/a.jpg/noextension", -1, -1, 0, 0},
        {"/a/b.", -1, -1, 0, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.imageMask) + " " + std::to_string(c.avMask));
        options.supportImageFileType = c.imageMask;
        options.supportAvFileType = c.avMask;
        EXPECT_EQ(IsSupportedMediaFile(c.path, 0), c.any);
        EXPECT_EQ(IsSupportedMediaFile(c.path, 1), c.enabledOnly);
    }
    theApp.options = nullptr;
    EXPECT_EQ(IsAudioFile("/x/Song.MP3"), 1);
    EXPECT_EQ(IsAudioFile("/x/clip.avi"), 0);
    char filter[kFileFilterBytes];
    ASSERT_TRUE(AddMediaFileFilter(filter));
    EXPECT_STREQ(filter, "All media files");
}

// The walk finds exactly what find lists as supported regular files, through a symbolic-link
// loop, a link to a file, a link out of the tree and a deep tree, without following any link.
TEST(MediaFiles, WalkMatchesFind)
{
    CTempFolder tree;
    CTempFolder outside;
    Touch(outside.Path("elsewhere.jpg"));
    const std::string root = tree.Path("Photos");
    Touch(root + "/a.jpg");
    Touch(root + "/B.JPEG");
    Touch(root + "/notes.txt");
    Touch(root + "/.hidden.png");
    Touch(root + "/2024 Trip/IMG 0001.JPG");
    Touch(root + "/2024 Trip/clip.MOV");
    Touch(root + "/2024 Trip/song.mp3");
    Touch(root + "/empty/.keep");
    std::filesystem::create_directory_symlink("..", root + "/2024 Trip/loop");
    std::filesystem::create_directory_symlink(outside.Path(), root + "/outside");
    std::filesystem::create_symlink(root + "/a.jpg", root + "/link.jpg");
    std::string deep = root + "/deep";
    for (int level = 0; level < 120; ++level)
        deep += "/d" + std::to_string(level);
    Touch(deep + "/bottom.png");
    ::mkfifo((root + "/pipe.jpg").c_str(), 0600);

    CStringArray list(16, true);
    int counter = 0;
    ScanFolderForMedia(root.c_str(), &list, &counter, 1);
    std::vector<std::string> found = Sorted(list);
    std::vector<std::string> expected = FindMedia(root);
    EXPECT_EQ(found, expected);
    EXPECT_EQ(counter, static_cast<int>(expected.size()));
    EXPECT_EQ(expected.size(), 7u);

    // With a counter and no list the walk stops at the limit.
    int seen = 0;
    ScanFolderForMedia(root.c_str(), nullptr, &seen, 1);
    EXPECT_EQ(seen, 1);
    seen = 0;
    ScanFolderForMedia(tree.Path("missing").c_str(), nullptr, &seen, 5);
    EXPECT_EQ(seen, 0);
}

// The list holds the same paths in the same order as a plain recursive listing, across folders
// of many files (a large walk keeps its paths in memory of another kind past its first thousands)
// and names whose dots, case and length the extension test must get right.
TEST(MediaFiles, WalkOrderMatchesPlainListing)
{
    CTempFolder tree;
    const std::string root = tree.Path("Library");
    const char* names[] = {"a.JPG", "b.jpeg", "c.txt", "d.Mp3", "no extension", "e.tiff.bak", "f.bak.tif", "g.",
                           ".png", "h.qt", "i.QT", "j.jpgg", "k.mpeg", "archive.tar.gz", "l.emf", "m.WMF", "n.psd"};
    for (int year = 0; year < 4; ++year) {
        const std::string yearFolder = root + "/" + std::to_string(2020 + year) + ".photos";
        for (const char* name : names)
            Touch(yearFolder + "/" + name);
        for (int event = 0; event < 4; ++event)
            for (int i = 0; i < 250; ++i)
                Touch(yearFolder + "/Event " + std::to_string(event) + "/IMG_" + std::to_string(i) +
                      (i % 3 == 0 ? ".JPG" : i % 3 == 1 ? ".mov" : ".xmp"));
    }
    Touch(root + "/top.png");
    std::filesystem::create_directory_symlink(root + "/2020.photos", root + "/link");

    std::vector<std::string> expected;
    ListInWalkOrder(root, expected);
    CStringArray list(16, true);
    ScanFolderForMedia(root.c_str(), &list, nullptr, 0);
    std::vector<std::string> found;
    for (int i = 0; i < list.usedCount; ++i)
        found.push_back(list.At(i) ? list.At(i) : "(empty slot)");
    EXPECT_EQ(found, expected);
    EXPECT_EQ(list.liveCount, list.usedCount);
    EXPECT_EQ(expected.size(), 4u * (10 + 4 * 167) + 1);
}

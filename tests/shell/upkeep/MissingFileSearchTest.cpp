#include "Main/library/database/MediaRecord.h"
#include "Main/mediafiles/ShellServices.h"
#include "Main/shell/upkeep/FindMissingFilesDlg.h"
#include "Main/shell/upkeep/MissingFileSearch.h"
#include "tests/mediafiles/FakeShellServices.h"
#include "tests/shell/ShellDialogSupport.h"
#include "tests/support/Command.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestSeed.h"

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

int Depth(const std::string& path, const std::string& root)
{
    return static_cast<int>(std::count(path.begin() + static_cast<std::ptrdiff_t>(root.size()), path.end(), '/'));
}

// A tree of folders d0..d3 up to five levels deep, with files named a.jpg (and look-alikes) put
// here and there, links to folders above (a walk that followed them would never end) and a
// folder the walk cannot read.
void MakeRandomTree(const std::string& root, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<std::string> folders{root};
    for (int level = 0; level < 5; ++level) {
        std::vector<std::string> next;
        for (const std::string& folder : folders) {
            const int children = static_cast<int>(random() % 4);
            for (int c = 0; c < children; ++c) {
                const std::string child = folder + "/d" + std::to_string(c);
                fs::create_directories(child);
                next.push_back(child);
            }
            const unsigned roll = random() % 10;
            if (roll < 3)
                std::ofstream(folder + "/a.jpg") << "a";
            else if (roll == 3)
                std::ofstream(folder + "/A.jpg") << "not the same name";
            else if (roll == 4)
                std::ofstream(folder + "/a.jpg.bak") << "nor this";
            if (random() % 8 == 0 && level > 0)
                fs::create_directory_symlink(root, folder + "/loop");
        }
        folders = next;
    }
    fs::create_directories(root + "/locked/inside");
    std::ofstream(root + "/locked/inside/a.jpg") << "a";
    fs::permissions(root + "/locked", fs::perms::none);
}

std::vector<std::string> FindByName(const std::string& root, const std::string& name)
{
    const std::string output = RunCommand("find " + ShellQuote(root) + " -name " + ShellQuote(name) + " -type f 2>/dev/null");
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The library and the frame as the dialog sees them, recording what is asked of them.
class CFakeMissingHost : public IMissingFilesHost
{
public:
    int GetRecordCount() override { return static_cast<int>(paths.size()); }
    bool GetMediaPath(MediaId id, std::string& path) override
    {
        if (id < 0 || id >= GetRecordCount() || paths[static_cast<std::size_t>(id)].empty())
            return false;
        path = paths[static_cast<std::size_t>(id)];
        return true;
    }
    int RenameMedia(MediaId id, const char* newPath) override
    {
        calls += "rename " + std::to_string(id) + " " + newPath + "\n";
        // As the media table: a path longer than its field is refused.
        if (!CMediaRecord::PathLengthFits(std::strlen(newPath)))
            return 0;
        paths[static_cast<std::size_t>(id)] = newPath;
        return 1;
    }
    void UpdateFolderFields(MediaId id, const char*) override { calls += "folders " + std::to_string(id) + "\n"; }
    void UpdateMediaItem(CMediaItem* item) override { calls += "update " + std::to_string(item->mediaId) + "\n"; }
    void RemoveMediaItems(const std::vector<MediaId>& ids) override
    {
        calls += "remove";
        for (MediaId id : ids)
            calls += " " + std::to_string(id);
        calls += "\n";
    }
    void RefreshViews(int code) override { calls += "refresh " + std::to_string(code) + "\n"; }
    void ResetActiveView() override { calls += "reset view\n"; }

    std::vector<std::string> paths;
    std::string calls;
};

// A library of media whose files moved from an old disk into the test's folder.
class MissingFilesFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        theApp.uiFolder = TAVELOR_TEST_SKIN;
        SetShellServices(&library, &frame);
    }
    void TearDown() override
    {
        SetShellServices(nullptr, nullptr);
        theApp.uiFolder.clear();
    }

    // Media id i at the path, with the status.
    void AddMedia(const std::string& path, int status = 0)
    {
        const MediaId id = static_cast<MediaId>(host.paths.size());
        host.paths.push_back(path);
        library.media[id].path = path;
        library.media[id].status = status;
    }

    CShellRun run;
    CTempFolder tree;
    CFakeShellLibrary library;
    CFakeShellFrame frame;
    CFakeMissingHost host;
};

} // namespace

// The drive search finds what `find ROOT -name NAME` finds, level by level: each search takes the
// shallowest file left (the test then hides it and searches again) until none is left. Look-alike
// names, links and unreadable folders give nothing.
TEST(MissingFileSearch, MatchesFindBreadthFirst)
{
    const std::uint32_t seed = TestSeed();
    std::size_t total = 0;
    for (std::uint32_t run = 0; run < 6; ++run) {
        SCOPED_TRACE("seed " + std::to_string(seed + run));
        CTempFolder folder;
        const std::string root = folder.Path("tree");
        MakeRandomTree(root, seed + run);
        const std::vector<std::string> expected = FindByName(root, "a.jpg");
        total += expected.size();

        CMissingFileSearch search;
        search.missingPath = "/gone/disk/a.jpg";
        std::vector<std::string> found;
        int lastDepth = 0;
        while (search.SearchFromRoots({root}, nullptr, 1)) {
            ASSERT_LT(found.size(), expected.size() + 1) << "more finds than find(1) has";
            const int depth = Depth(search.foundPath, root);
            EXPECT_GE(depth, lastDepth) << search.foundPath << " found after a deeper file";
            lastDepth = depth;
            EXPECT_EQ(search.matchOffset, static_cast<int>(search.missingPath.rfind('/') + 1));
            found.push_back(search.foundPath);
            fs::rename(search.foundPath, search.foundPath + ".done");
        }
        EXPECT_FALSE(search.Cancelled());
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, expected);
        fs::permissions(root + "/locked", fs::perms::owner_all);
    }
    EXPECT_GE(total, 6u) << "the trees hold files to find";
}

// A folder of the missing path found on the way leads to the file below it; accepting that find
// maps the whole folder tree, and the mapping applies, letter case of the old prefix ignored, to
// the other missing files, in sub-folders too.
TEST(MissingFileSearch, FolderMatchesAndMappings)
{
    CTempFolder folder;
    const std::string root = folder.Path("R");
    for (const char* name : {"Old/2004/a.jpg", "Old/2004/b.jpg", "Old/2004/x/c.jpg", "Old/2005/z.jpg", "Else/2004/a.jpg"}) {
        fs::create_directories(fs::path(root + "/" + name).parent_path());
        std::ofstream(root + "/" + name) << name;
    }
    CMissingFileSearch search;
    search.missingPath = "/X/Photos/2004/a.jpg";
    ASSERT_TRUE(search.SearchFromRoots({root}, nullptr, 1));
    // "Else" comes before or after "Old" in the listing; either "2004" folder leads to an a.jpg.
    EXPECT_TRUE(search.foundPath == root + "/Old/2004/a.jpg" || search.foundPath == root + "/Else/2004/a.jpg")
        << search.foundPath;
    EXPECT_EQ(search.matchOffset, static_cast<int>(std::string("/X/Photos/").size())) << "the folder's place";

    search.foundPath = root + "/Old/2004/a.jpg";
    search.AddMapping(search.missingPath, search.foundPath, search.matchOffset);
    ASSERT_EQ(search.mappings.size(), 1u);
    EXPECT_EQ(search.mappings[0].oldPrefix, "/X/Photos/");
    EXPECT_EQ(search.mappings[0].newPrefix, root + "/Old/");
    std::string result;
    ASSERT_EQ(search.TryMappings("/x/photos/2005/z.jpg", result), 1);
    EXPECT_EQ(result, root + "/Old/2005/z.jpg");
    ASSERT_EQ(search.TryMappings("/X/Photos/2004/x/c.jpg", result), 1);
    EXPECT_EQ(result, root + "/Old/2004/x/c.jpg");
    EXPECT_EQ(search.TryMappings("/X/Photos/2004/gone.jpg", result), 0) << "a candidate that does not exist";
    EXPECT_EQ(search.TryMappings("/Y/Photos/2004/b.jpg", result), 0);

    // A file found by name maps only its own folder; a path that does not end as the old one does
    // from the offset on (a file located by hand) maps by the whole components both end with.
    CMissingFileSearch byName;
    byName.AddMapping("/C/Photos/2004/a.jpg", "/D/Old/2004/a.jpg", static_cast<int>(std::string("/C/Photos/2004/").size()));
    ASSERT_EQ(byName.mappings.size(), 1u);
    EXPECT_EQ(byName.mappings[0].oldPrefix, "/C/Photos/2004/");
    EXPECT_EQ(byName.mappings[0].newPrefix, "/D/Old/2004/");
    byName.AddMapping("/C/Photos/2004/a.jpg", "/D/Old/2004/a.jpg", static_cast<int>(std::string("/C/Photos/2004/").size()));
    EXPECT_EQ(byName.mappings.size(), 1u) << "nothing new";
    struct SCase
    {
        const char* oldPath;
        const char* newPath;
        const char* oldPrefix; // null: nothing learnt
        const char* newPrefix;
    };
    const SCase cases[] = {
        {"/C/Photos/2004/a.jpg", "/D/Old/a.jpg", "/C/Photos/2004/", "/D/Old/"},
        {"/C/Photos/2004/a.jpg", "/D/2004/a.jpg", "/C/Photos/", "/D/"},
        {"/C/x2004/a.jpg", "/D/2004/a.jpg", "/C/x2004/", "/D/2004/"},
        {"/C/a.jpg", "/D/b.jpg", nullptr, nullptr},
        {"/C/a.jpg", "/D/xa.jpg", nullptr, nullptr},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.newPath);
        CMissingFileSearch byHand;
        byHand.AddMapping(c.oldPath, c.newPath, 0);
        ASSERT_EQ(byHand.mappings.size(), c.oldPrefix ? 1u : 0u);
        if (c.oldPrefix) {
            EXPECT_EQ(byHand.mappings[0].oldPrefix, c.oldPrefix);
            EXPECT_EQ(byHand.mappings[0].newPrefix, c.newPrefix);
        }
    }
}

// The drive search never offers a library's copy (a folder with a Media.hmd: the program's
// backups), and of the matches on one level it takes the folder that holds the missing file's
// siblings.
TEST(MissingFileSearch, PrefersTheMovedFolderOverCopies)
{
    CTempFolder folder;
    const std::string root = folder.Path("R");
    for (const char* name : {"Backup/Media.hmd", "Backup/Medias/Trip/a.jpg", "Backup/Medias/Trip/b.jpg",
                             "Aside/a.jpg", "Moved/a.jpg", "Moved/b.jpg", "Moved/c.jpg"}) {
        fs::create_directories(fs::path(root + "/" + name).parent_path());
        std::ofstream(root + "/" + name) << name;
    }
    CMissingFileSearch search;
    search.missingPath = "/gone/Trip/a.jpg";
    search.otherMissing = {"/gone/Trip/a.jpg", "/gone/Trip/b.jpg", "/gone/Trip/c.jpg", "/gone/Other/b.jpg"};
    ASSERT_TRUE(search.SearchFromRoots({root}, nullptr, 1));
    EXPECT_EQ(search.foundPath, root + "/Moved/a.jpg");
    fs::remove_all(root + "/Moved");
    fs::remove_all(root + "/Aside");
    EXPECT_FALSE(search.SearchFromRoots({root}, nullptr, 1)) << "the backup's copy is never offered";
}

// One folder at a time, the way the file dialog asks: the position of the match in the listing,
// nothing below the folder unless a folder of the missing path leads there, and no letter-case
// look-alikes.
TEST(MissingFileSearch, OneFolder)
{
    CTempFolder folder;
    fs::create_directories(folder.Path("top/sub/2004"));
    std::ofstream(folder.Path("top/sub/2004/a.jpg")) << "a";
    std::ofstream(folder.Path("top/A.JPG")) << "a";
    CMissingFileSearch search;
    search.missingPath = "/old/a.jpg";
    EXPECT_EQ(search.SearchFolder(folder.Path("top").c_str()), -1);
    EXPECT_GE(search.SearchFolder(folder.Path("top/sub/2004").c_str()), 0);
    EXPECT_EQ(search.foundPath, folder.Path("top/sub/2004/a.jpg"));
    search.missingPath = "/old/2004/a.jpg";
    search.foundPath.clear();
    EXPECT_GE(search.SearchFolder(folder.Path("top/sub").c_str()), 0) << "through the folder 2004";
    EXPECT_EQ(search.foundPath, folder.Path("top/sub/2004/a.jpg"));
    std::vector<std::string> below;
    search.missingPath = "/old/b.jpg";
    EXPECT_EQ(search.SearchFolder(folder.Path("top").c_str(), &below), -1);
    EXPECT_EQ(below, std::vector<std::string>{folder.Path("top/sub")});
}

// The progress bands: entry k of n owns 100 (1 - 0.5^k) / (1 - 0.5^n) to 100 (1 - 0.5^(k+1)) /
// (1 - 0.5^n); one entry runs from 0 to 99; the position never goes back; a cancelled progress
// ends the search without a find.
TEST(MissingFileSearch, ProgressBandsAndCancel)
{
    struct
    {
        int k, n, depth, i, folders, last, expected;
    } cases[] = {
        {0, 1, 0, 0, 10, 0, 0},    {0, 1, 5, 9, 10, 0, 99},  {0, 1, 4, 5, 10, 0, 40}, {0, 1, 2, 5, 10, 50, 50},
        {0, 3, 0, 0, 1, 0, 0},     {0, 3, 5, 0, 1, 0, 57},   {1, 3, 0, 0, 1, 0, 57},  {1, 3, 5, 0, 1, 0, 85},
        {2, 3, 0, 0, 1, 0, 85},    {2, 3, 5, 0, 1, 0, 99},   {0, 0, 3, 1, 2, 0, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "k " << c.k << " n " << c.n << " depth " << c.depth << " i " << c.i);
        EXPECT_EQ(CMissingFileSearch::LevelProgress(c.k, c.n, c.depth, c.i, c.folders, c.last), c.expected);
    }

    CTempFolder folder;
    fs::create_directories(folder.Path("a/b/c/d"));
    std::ofstream(folder.Path("a/b/c/d/x.jpg")) << "x";
    CMissingFileSearch search;
    search.missingPath = "/old/x.jpg";
    int calls = 0;
    std::vector<int> positions;
    EXPECT_FALSE(search.SearchFromRoots({folder.Path("a")}, [&](int position, int total) {
        positions.push_back(position);
        EXPECT_EQ(total, 100);
        return ++calls < 3 ? 1 : 0;
    }, 1));
    EXPECT_TRUE(search.Cancelled());
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    EXPECT_TRUE(search.SearchFromRoots({folder.Path("a")}, [](int, int) { return 1; }, 1));
    EXPECT_FALSE(search.Cancelled());
}

// Collecting: media whose files are gone, not those on a removable disc, not empty records.
TEST_F(MissingFilesFixture, CollectsMissingMedia)
{
    tree.Put("here.jpg", "x");
    AddMedia(tree.Path("here.jpg"));
    AddMedia(tree.Path("gone.jpg"));
    AddMedia("");
    AddMedia(tree.Path("disc.jpg"), 2);
    AddMedia(tree.Path("gone2.jpg"), 1);
    CMissingFileSearch search;
    std::vector<int> positions;
    EXPECT_EQ(search.CollectMissing(host, [&](int position, int) { positions.push_back(position); return 1; }), 0);
    ASSERT_EQ(search.entries.size(), 2u);
    EXPECT_EQ(search.entries[0].mediaId, 1);
    EXPECT_EQ(search.entries[1].mediaId, 4);
    EXPECT_EQ(positions.back(), 100);
    CMissingFileSearch cancelled;
    EXPECT_EQ(cancelled.CollectMissing(host, [](int position, int) { return position < 2 ? 1 : 0; }), -1);
    host.paths.resize(1);
    CMissingFileSearch none;
    EXPECT_EQ(none.CollectMissing(host, nullptr), 1);
}

namespace {

struct SDialogEnd
{
    const char* name;
    UINT button;
};

// Test names show the case's name, not the structure's bytes.
inline void PrintTo(const SDialogEnd& c, std::ostream* out) { *out << c.name; }

class MissingFilesDialogEnds : public MissingFilesFixture, public ::testing::WithParamInterface<SDialogEnd>
{
};

} // namespace

// The drive search relocates the first missing file, and its mapping relocates the others it
// covers; OK gives those media their new paths (status 0, refreshed) and marks the rest missing;
// Cancel marks every entry missing; "Remove" first keeps the relocations found, then removes the
// media still missing and ends as Cancel does.
TEST_P(MissingFilesDialogEnds, DriveSearchThenEnd)
{
    const UINT button = GetParam().button;
    const std::string moved = tree.Path("disk2/Pictures/2004");
    for (const char* name : {"a.jpg", "b.jpg", "x/c.jpg"}) {
        fs::create_directories(fs::path(moved + "/" + name).parent_path());
        std::ofstream(moved + "/" + name) << name;
    }
    AddMedia("/media/old/Photos/2004/a.jpg");   // found by the drive search
    AddMedia("/media/old/Photos/2004/b.jpg");   // relocated by the mapping
    AddMedia("/media/old/Photos/2005/d.jpg");   // nowhere
    AddMedia("/media/old/Photos/2004/x/c.jpg"); // relocated by the mapping, in a sub-folder
    AddMedia("/media/disc/e.jpg", 2);           // on a removable disc: stays so

    CFindMissingFilesDlg dialog(nullptr, &host);
    for (MediaId id = 0; id < 5; ++id)
        dialog.Search().AddEntry(id);
    dialog.SetSearchRoots({tree.Path("disk2")});
    const int result = RunDriven([&] { return dialog.DoModal(); }, [&] {
        EXPECT_EQ(dialog.GetDlgItemText(1321), "5 files still missing");
        EXPECT_EQ(dialog.GetDlgItemText(1325), "0 files found");
        EXPECT_EQ(dialog.List()->GetItemCount(), 5);
        EXPECT_EQ(dialog.List()->GetItemData(3), 3);
        dialog.SelectRow(2);
        Click(&dialog, 1324);
        EXPECT_EQ(dialog.CurrentRow(), 2) << "the row before the search";
        const auto& entries = dialog.Search().entries;
        EXPECT_EQ(entries[0].newPath, moved + "/a.jpg");
        EXPECT_EQ(entries[1].newPath, moved + "/b.jpg");
        EXPECT_EQ(entries[3].newPath, moved + "/x/c.jpg");
        EXPECT_EQ(entries[2].missing, 1);
        EXPECT_EQ(dialog.List()->Cell(3, 1)->text, moved + "/x/c.jpg");
        EXPECT_EQ(dialog.GetDlgItemText(1321), "2 files still missing");
        EXPECT_EQ(dialog.GetDlgItemText(1325), "3 files found");
        Click(&dialog, button);
    });
    EXPECT_EQ(result, button == IDOK ? IDOK : IDCANCEL);

    std::string expected;
    if (button == IDOK) {
        expected = "rename 0 " + moved + "/a.jpg\nfolders 0\nupdate 0\n" + "rename 1 " + moved + "/b.jpg\nfolders 1\nupdate 1\n" +
                   "rename 3 " + moved + "/x/c.jpg\nfolders 3\nupdate 3\nreset view\n";
        EXPECT_EQ(library.statusWrites, "0=0 1=0 2=1 3=0 ");
    } else if (button == IDCANCEL) {
        EXPECT_EQ(library.statusWrites, "0=1 1=1 2=1 3=1 ");
    } else {
        expected = "rename 0 " + moved + "/a.jpg\nfolders 0\nupdate 0\n" + "rename 1 " + moved + "/b.jpg\nfolders 1\nupdate 1\n" +
                   "rename 2 \n" + "rename 3 " + moved + "/x/c.jpg\nfolders 3\nupdate 3\n" + "rename 4 \n" +
                   "remove 2 4\nrefresh 0\n";
        EXPECT_EQ(library.statusWrites, "0=0 1=0 2=0 3=0 4=0 ");
    }
    EXPECT_EQ(host.calls, expected);
}

INSTANTIATE_TEST_SUITE_P(Ends, MissingFilesDialogEnds,
                         ::testing::Values(SDialogEnd{"Ok", IDOK}, SDialogEnd{"Cancel", IDCANCEL},
                                           SDialogEnd{"RemoveMissing", 1340}),
                         [](const auto& info) { return std::string(info.param.name); });

// The frame's handler: nothing missing shows message 11069 and no dialog; one media id runs the
// dialog for that media alone.
// The counts under the list speak of one file in the singular and of any other number in the
// plural.
TEST_F(MissingFilesFixture, CountsOfOneFileAreSingular)
{
    const std::string moved = tree.Path("disk2");
    fs::create_directories(moved);
    std::ofstream(moved + "/a.jpg") << "a";
    AddMedia("/media/old/a.jpg");
    AddMedia("/media/old/b.jpg");
    CFindMissingFilesDlg dialog(nullptr, &host);
    for (MediaId id = 0; id < 2; ++id)
        dialog.Search().AddEntry(id);
    dialog.SetSearchRoots({moved});
    RunDriven([&] { return dialog.DoModal(); }, [&] {
        EXPECT_EQ(dialog.GetDlgItemText(1321), "2 files still missing");
        EXPECT_EQ(dialog.GetDlgItemText(1325), "0 files found");
        Click(&dialog, 1324);
        EXPECT_EQ(dialog.GetDlgItemText(1321), "1 file still missing");
        EXPECT_EQ(dialog.GetDlgItemText(1325), "1 file found");
        Click(&dialog, IDCANCEL);
    });
}

// A file found at a path longer than the library keeps leaves its media missing under the recorded
// path: OK neither marks it present nor refreshes it from the found file, and a box names the path.
TEST_F(MissingFilesFixture, AFindPastThePathLimitStaysMissing)
{
    const std::string root = tree.Path("disk2");
    const std::string folder = root + "/" + std::string(CMediaRecord::kMaxStoredPath + 1 - root.size() - 7, 'n');
    const std::string found = folder + "/a.jpg";
    ASSERT_EQ(found.size(), static_cast<std::size_t>(CMediaRecord::kMaxStoredPath) + 1);
    fs::create_directories(folder);
    std::ofstream(found) << "a";
    AddMedia("/media/old/a.jpg");
    CFindMissingFilesDlg dialog(nullptr, &host);
    dialog.Search().AddEntry(0);
    dialog.SetSearchRoots({root});
    CEnglishDialogScope::Messages().clear();
    RunDriven([&] { return dialog.DoModal(); }, [&] {
        Click(&dialog, 1324);
        EXPECT_EQ(dialog.Search().entries[0].newPath, found);
        Click(&dialog, IDOK);
    });
    EXPECT_EQ(host.calls, "rename 0 " + found + "\nreset view\n");
    EXPECT_EQ(host.paths[0], "/media/old/a.jpg");
    EXPECT_EQ(library.statusWrites, "0=1 ");
    ASSERT_EQ(CEnglishDialogScope::Messages().size(), 1u);
    EXPECT_NE(CEnglishDialogScope::Messages()[0].find(found), std::string::npos);
}

TEST_F(MissingFilesFixture, FrameHandler)
{
    tree.Put("here.jpg", "x");
    AddMedia(tree.Path("here.jpg"));
    CEnglishDialogScope::Messages().clear();
    EXPECT_EQ(OnFindMissingFiles(nullptr, host, static_cast<WPARAM>(-1), 0), 0);
    ASSERT_EQ(CEnglishDialogScope::Messages().size(), 1u);
    EXPECT_EQ(CEnglishDialogScope::Messages()[0], CEnglishDialogScope::Text(11069));

    AddMedia(tree.Path("gone.jpg"));
    const int result = RunDriven([&] { return OnFindMissingFiles(nullptr, host, 1, 0); }, [] {
        CWnd* focus = CWnd::GetFocus();
        ASSERT_NE(focus, nullptr);
        auto* dialog = dynamic_cast<CFindMissingFilesDlg*>(focus->GetParent());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->Search().entries.size(), 1u);
        EXPECT_EQ(dialog->Search().entries[0].mediaId, 1);
        Click(dialog, IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(library.statusWrites, "1=1 ");
}

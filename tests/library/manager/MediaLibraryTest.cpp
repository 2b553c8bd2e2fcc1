#include "Main/core/image/ImageBase.h"
#include "Main/core/text/StringMap.h"
#include "Main/core/util/MyError.h"
#include "Main/library/database/AgeList.h"
#include "Main/library/database/PropertyFields.h"
#include "Main/library/scenes/SceneManager.h"
#include "Main/library/stores/FaceStore.h"
#include "Main/library/stores/ThumbnailStore.h"
#include "Main/library/tree/ActiveAlbumList.h"
#include "Main/library/tree/MediaFilter.h"
#include "tests/library/LibraryFixture.h"
#include "Platform/base/LanguageTexts.h"
#include "tests/support/MediaTreeCheck.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <map>
#include <set>

namespace {

using namespace library_fixture;
namespace fs = std::filesystem;

const char* const kDatabaseFiles[] = {"Media.hmd", "Mediatree.tre", "Tag.tab", "Active.abm"};

// Runs the load and answers the code of the EMyUserDataError it raised, or nothing.
std::optional<int> LoadCode(CMediaLibrary& library)
{
    try {
        EXPECT_EQ(library.Load(), 1);
    } catch (const EMyUserDataError& error) {
        return error.code;
    }
    // The backup is written on a thread of its own; the tests look at it as the load left it.
    library.WaitForBackup();
    return std::nullopt;
}

std::set<std::string> Paths(const CMediaLibrary& library)
{
    std::set<std::string> paths;
    const CMediaTable& table = *library.GetMediaTable();
    for (int id = 0; id < table.GetRecordSlotCount(); ++id)
        if (const CMediaRecord* record = table.GetRecord(id))
            paths.insert(record->info.path);
    return paths;
}

// A saved and loaded database of the given media paths.
void MakeDatabase(const CLibraryFolders& folders, const std::set<std::string>& paths, const std::string& database = "")
{
    auto library = folders.Make(database);
    ASSERT_EQ(LoadCode(*library), std::nullopt);
    for (const std::string& path : paths)
        AddRecord(*library, path);
    // A tree that names them, so that the next load takes all four files.
    RebuildTreeFlat(*library);
    ASSERT_EQ(library->Save(), 1);
    // Loading the saved files makes their backup.
    auto again = folders.Make(database);
    ASSERT_EQ(LoadCode(*again), std::nullopt);
    ASSERT_EQ(Paths(*again), paths);
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The child nodes of a node, in order.
std::vector<const CMediaTreeNode*> Children(const CMediaTree& tree, const CMediaTreeNode* node)
{
    std::vector<const CMediaTreeNode*> children;
    for (const CMediaTreeNode* c = tree.GetNode(node->firstChild); c; c = tree.GetNode(c->nextSibling))
        children.push_back(c);
    return children;
}

// The folders that recovery moved files into.
std::vector<std::string> AsideFolders(const std::string& database)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(database))
        if (entry.path().filename().string().rfind("Damaged-", 0) == 0)
            found.push_back(entry.path().string());
    return found;
}

} // namespace

// A new database: the folder gets its final "/", the files lie directly in it, a missing Media.hmd
// gives an empty table with one column per field of the template, and the first save writes all
// four files; a second save has nothing to write.
TEST(MediaLibrary, NewDatabaseLoadsEmptyAndSaves)
{
    CLibraryFolders folders;
    auto library = folders.Make();
    EXPECT_EQ(library->GetDatabaseFolder(), folders.Database() + "/");
    ASSERT_EQ(LoadCode(*library), std::nullopt);
    EXPECT_EQ(library->GetMediaTable()->GetColumnCount(), kRoleFields);
    EXPECT_EQ(library->GetMediaTable()->GetTablePath(), folders.File("Media.hmd"));
    EXPECT_TRUE(library->IsDirty());
    EXPECT_EQ(library->Save(), 1);
    EXPECT_FALSE(library->IsDirty());
    for (const char* name : kDatabaseFiles)
        EXPECT_TRUE(PathExists(folders.File(name).c_str())) << name;
    EXPECT_EQ(library->Save(), 0);
}

// After a good load the database's own backup folder holds copies of exactly the four files that
// were loaded, byte for byte.
TEST(MediaLibrary, GoodLoadBacksUpTheFourFiles)
{
    CLibraryFolders folders;
    MakeDatabase(folders, {"/photos/a.jpg", "/photos/b.jpg"});
    std::string backup = folders.File("Backup");
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(backup))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"Active.abm", "Media.hmd", "Mediatree.tre", "Tag.tab"}));
    for (const char* name : kDatabaseFiles)
        EXPECT_EQ(CTempFolder::Get(backup + "/" + name), CTempFolder::Get(folders.File(name))) << name;
    EXPECT_FALSE(PathExists((backup + ".new").c_str()));
    EXPECT_FALSE(PathExists((backup + ".old").c_str()));
}

// A backup that already holds the loaded files byte for byte is kept as it is (a file of our own in
// it stays); one that differs in any way is replaced whole by copies of the files loaded.
TEST(MediaLibrary, LoadReplacesTheBackupOnlyWhenItDiffers)
{
    struct SCase
    {
        const char* name;
        std::function<void(const CLibraryFolders&)> change;
        bool replaced;
    };
    const SCase cases[] = {
        {"nothing changed", [](const CLibraryFolders&) {}, false},
        {"a byte of the backup's table flipped",
         [](const CLibraryFolders& folders) {
             std::string bytes = CTempFolder::Get(folders.File("Backup/Media.hmd"));
             bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 1);
             WriteBytes(folders.File("Backup/Media.hmd"), bytes);
         },
         true},
        {"the backup's table one byte longer",
         [](const CLibraryFolders& folders) {
             WriteBytes(folders.File("Backup/Media.hmd"), CTempFolder::Get(folders.File("Backup/Media.hmd")) + "x");
         },
         true},
        {"a file missing from the backup",
         [](const CLibraryFolders& folders) { fs::remove(folders.File("Backup/Active.abm")); }, true},
        {"a media added and saved",
         [](const CLibraryFolders& folders) {
             auto library = folders.Make();
             ASSERT_EQ(LoadCode(*library), std::nullopt);
             AddRecord(*library, "/photos/c.jpg");
             RebuildTreeFlat(*library);
             ASSERT_EQ(library->Save(), 1);
         },
         true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CLibraryFolders folders;
        MakeDatabase(folders, {"/photos/a.jpg", "/photos/b.jpg"});
        c.change(folders);
        WriteBytes(folders.File("Backup/ours"), "kept?");
        auto library = folders.Make();
        ASSERT_EQ(LoadCode(*library), std::nullopt);
        EXPECT_EQ(PathExists(folders.File("Backup/ours").c_str()), !c.replaced);
        for (const char* name : kDatabaseFiles)
            EXPECT_EQ(CTempFolder::Get(folders.File(std::string("Backup/") + name)), CTempFolder::Get(folders.File(name)))
                << name;
    }
}

// The backup holds only what the load took: a tree or view file it did not use is not copied, and a
// file far larger than its content (the sparse giant of a damaged disk) is not used at all: a tree
// or view file is made again, a table is damaged and taken back from the backup, whose good copy
// stays. Before, a 4 GB tree file the load refused was copied over the backup's, and the exit waited
// minutes for it.
TEST(MediaLibrary, TheBackupKeepsOnlyWhatTheLoadTook)
{
    constexpr std::uintmax_t kGiant = std::uintmax_t{4} << 30;
    const struct
    {
        const char* name;
        const char* file;
        bool countChanged; // the tree file names one media more than the table holds
        std::optional<int> code;
    } cases[] = {
        {"a tree file of another media count", "Mediatree.tre", true, std::nullopt},
        {"a tree file far larger than its nodes", "Mediatree.tre", false, std::nullopt},
        {"a view file far larger than its records", "Active.abm", false, std::nullopt},
        {"a media table far larger than its records", "Media.hmd", false, 1},
        {"a tag table far larger than its fields", "Tag.tab", false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CLibraryFolders folders;
        MakeDatabase(folders, {"/photos/a.jpg", "/photos/b.jpg"});
        {
            auto library = folders.Make();
            ASSERT_EQ(LoadCode(*library), std::nullopt);
            // A view setting, so that Active.abm holds a record.
            library->GetActiveAlbumList()->Store(0, nullptr, nullptr, 2, 0, 0);
            if (c.countChanged)
                AddRecord(*library, "/photos/c.jpg");
            library->MarkDirty();
            ASSERT_EQ(library->Save(), 1);
        }
        const std::string path = folders.File(c.file);
        const std::string good = CTempFolder::Get(folders.File(std::string("Backup/") + c.file));
        if (c.countChanged) {
            // The table as before the media was added, beside the tree that names it.
            WriteBytes(folders.File("Media.hmd"), CTempFolder::Get(folders.File("Backup/Media.hmd")));
            WriteBytes(folders.File("Tag.tab"), CTempFolder::Get(folders.File("Backup/Tag.tab")));
        }
        fs::resize_file(path, kGiant); // sparse: no disk is filled

        const auto start = std::chrono::steady_clock::now();
        {
            auto library = folders.Make();
            EXPECT_EQ(LoadCode(*library), c.code);
            EXPECT_EQ(Paths(*library), (std::set<std::string>{"/photos/a.jpg", "/photos/b.jpg"}));
        }
        const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(seconds, 20.0) << "the load and the exit copied the giant";
        const std::string copy = folders.File(std::string("Backup/") + c.file);
        if (c.code)
            EXPECT_EQ(CTempFolder::Get(copy), good) << "the backup's good copy was replaced";
        else
            EXPECT_FALSE(fs::exists(copy)) << "a file the load did not use was backed up";
    }
}

// The backup is written on a thread of its own after the load: a save that comes before it is done
// waits for it, so the backup holds the files as they were loaded, never some of the saved ones.
TEST(MediaLibrary, SaveRightAfterTheLoadLeavesTheLoadsBackup)
{
    CLibraryFolders folders;
    MakeDatabase(folders, {"/photos/a.jpg", "/photos/b.jpg"});
    // As after a session that saved: the backup differs and is replaced.
    WriteBytes(folders.File("Backup/Active.abm"), CTempFolder::Get(folders.File("Backup/Active.abm")) + "x");
    std::map<std::string, std::string> loaded;
    for (const char* name : kDatabaseFiles)
        loaded[name] = CTempFolder::Get(folders.File(name));
    auto library = folders.Make();
    ASSERT_EQ(library->Load(), 1);
    AddRecord(*library, "/photos/c.jpg");
    ASSERT_EQ(library->Save(), 1);
    ASSERT_NE(CTempFolder::Get(folders.File("Media.hmd")), loaded["Media.hmd"]);
    library->WaitForBackup();
    for (const char* name : kDatabaseFiles)
        EXPECT_EQ(CTempFolder::Get(folders.File(std::string("Backup/") + name)), loaded[name]) << name;
}

// A file that cannot be written fails the save: it is reported, the other files are written, the
// library stays dirty, and a later save that succeeds clears the mark.
TEST(MediaLibrary, FailedSaveIsReportedAndStaysDirty)
{
    CLibraryFolders folders;
    auto library = folders.Make();
    ASSERT_EQ(LoadCode(*library), std::nullopt);
    AddRecord(*library, "/photos/a.jpg");
    // A folder where the tree file belongs: nothing can be renamed over it.
    CreateFolder(folders.File("Mediatree.tre").c_str());
    EXPECT_EQ(library->Save(), -1);
    EXPECT_TRUE(library->IsDirty());
    EXPECT_TRUE(PathExists(folders.File("Media.hmd").c_str()));
    // Another database is not opened over changes that could not be saved.
    std::string other = folders.root.Path("other");
    CreateFolder(other.c_str());
    EXPECT_EQ(library->OpenDatabase((other + "/Media.hmd").c_str()), -1);
    EXPECT_EQ(library->GetDatabaseFolder(), folders.Database() + "/");
    EXPECT_EQ(Paths(*library), (std::set<std::string>{"/photos/a.jpg"}));
    fs::remove(folders.File("Mediatree.tre"));
    EXPECT_EQ(library->Save(), 1);
    EXPECT_FALSE(library->IsDirty());
    EXPECT_EQ(library->Save(), 0);
}

// A damaged Media.hmd with a good backup: the load rolls back (code 1) and holds the backup's
// media; the damaged file is kept, moved aside byte for byte, not overwritten.
TEST(MediaLibrary, DamagedTableRollsBackToItsBackup)
{
    CLibraryFolders folders;
    MakeDatabase(folders, {"/photos/a.jpg", "/photos/b.jpg", "/photos/c.jpg"});
    const std::string damaged = "Avren 9.9 media tag file -- not a table";
    folders.root.Put("db/Media.hmd", damaged);
    auto library = folders.Make();
    EXPECT_EQ(LoadCode(*library), 1);
    EXPECT_EQ(Paths(*library), (std::set<std::string>{"/photos/a.jpg", "/photos/b.jpg", "/photos/c.jpg"}));
    EXPECT_FALSE(library->IsDirty());
    auto aside = AsideFolders(folders.Database());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(CTempFolder::Get(aside[0] + "/Media.hmd"), damaged);
    EXPECT_EQ(CTempFolder::Get(folders.File("Media.hmd")), CTempFolder::Get(folders.File("Backup/Media.hmd")));
    // The restored database loads again as it stands.
    auto again = folders.Make();
    EXPECT_EQ(LoadCode(*again), std::nullopt);
    EXPECT_EQ(Paths(*again).size(), 3u);
}

// Each database keeps its own backup: loading another database in between does not change what a
// damaged one rolls back to.
TEST(MediaLibrary, RollBackUsesOnlyTheDatabasesOwnBackup)
{
    CLibraryFolders folders;
    std::string other = folders.root.Path("other");
    CreateFolder(other.c_str());
    MakeDatabase(folders, {"/first/a.jpg"});
    MakeDatabase(folders, {"/second/x.jpg", "/second/y.jpg"}, other);
    folders.root.Put("db/Media.hmd", "broken");
    auto library = folders.Make();
    EXPECT_EQ(LoadCode(*library), 1);
    EXPECT_EQ(Paths(*library), (std::set<std::string>{"/first/a.jpg"}));
}

// A backup without its tree file still holds the media: the roll-back keeps them and rebuilds the
// tree (the tree is not needed to keep the user's media).
TEST(MediaLibrary, RollBackWithoutBackedUpTreeKeepsTheMedia)
{
    CLibraryFolders folders;
    MakeDatabase(folders, {"/photos/a.jpg", "/photos/b.jpg"});
    fs::remove(folders.File("Backup/Mediatree.tre"));
    folders.root.Put("db/Media.hmd", "broken");
    auto library = folders.Make();
    EXPECT_EQ(LoadCode(*library), 1);
    EXPECT_EQ(Paths(*library).size(), 2u);
    EXPECT_EQ(library->GetMediaTree()->GetRoot()->count, 2);
}

// A damaged database without a usable backup is reset (code 2): the library is empty with the
// template's fields, not dirty, no backup made, and the damaged files are all kept aside.
TEST(MediaLibrary, DamagedDatabaseWithoutBackupIsResetKeepingTheFiles)
{
    CLibraryFolders folders;
    auto library = folders.Make();
    ASSERT_EQ(LoadCode(*library), std::nullopt);
    AddRecord(*library, "/photos/a.jpg");
    ASSERT_EQ(library->Save(), 1);
    std::string tags = CTempFolder::Get(folders.File("Tag.tab"));
    library.reset();
    fs::remove_all(folders.File("Backup"));
    folders.root.Put("db/Media.hmd", "broken");

    library = folders.Make();
    EXPECT_EQ(LoadCode(*library), 2);
    EXPECT_EQ(library->GetMediaTable()->GetRecordCount(), 0);
    EXPECT_EQ(library->GetMediaTable()->GetColumnCount(), kRoleFields);
    EXPECT_EQ(library->GetTagTable()->GetFieldCount(), kRoleFields);
    EXPECT_FALSE(library->IsDirty());
    EXPECT_FALSE(PathExists(folders.File("Backup").c_str()));
    auto aside = AsideFolders(folders.Database());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(CTempFolder::Get(aside[0] + "/Media.hmd"), "broken");
    EXPECT_EQ(CTempFolder::Get(aside[0] + "/Tag.tab"), tags);
    EXPECT_TRUE(PathExists((aside[0] + "/Mediatree.tre").c_str()));
    EXPECT_FALSE(PathExists(folders.File("Media.hmd").c_str()));
}

// Switching databases saves the open one first, then every database file and store follows the
// new folder (the face store and the video scenes too), and the new database's media are loaded.
TEST(MediaLibrary, OpenDatabaseSwitchesEveryFileAndStore)
{
    CLibraryFolders folders;
    std::string other = folders.root.Path("other");
    CreateFolder(other.c_str());
    MakeDatabase(folders, {"/second/x.jpg"}, other);
    auto library = folders.Make();
    ASSERT_EQ(LoadCode(*library), std::nullopt);
    AddRecord(*library, "/first/unsaved.jpg");

    EXPECT_EQ(library->OpenDatabase((other + "/Media.hmd").c_str()), 1);
    EXPECT_EQ(Paths(*library), (std::set<std::string>{"/second/x.jpg"}));
    EXPECT_EQ(library->GetDatabaseFolder(), other + "/");
    EXPECT_EQ(library->GetTagTable()->GetPath(), other + "/Tag.tab");
    EXPECT_EQ(library->GetMediaTree()->GetPath(), other + "/Mediatree.tre");
    EXPECT_EQ(library->GetActiveAlbumList()->GetPath(), other + "/Active.abm");
    EXPECT_EQ(library->GetThumbnailStore()->GetStorePath(), other + "/Thumbnail");
    EXPECT_EQ(library->GetThumbnail2Store()->GetStorePath(), other + "/Thumbnail2");
    EXPECT_EQ(library->GetFaceStore()->GetStorePath(), other + "/Face");
    EXPECT_EQ(library->GetBackupFolder(), other + "/Backup");
    // Scenes stored now land in the new database's folder.
    CSceneManager& scenes = *library->GetSceneManager(0);
    scenes.OpenMedia(0);
    CVideoScene scene(0, 1000, nullptr);
    scenes.AddScene(-1, scene);
    scenes.SaveIndex();
    EXPECT_TRUE(PathExists((other + "/VideoScene/idx0000.cfg").c_str()));
    EXPECT_FALSE(PathExists(folders.File("VideoScene/idx0000.cfg").c_str()));

    // The first database was saved on the way out.
    auto first = folders.Make();
    ASSERT_EQ(LoadCode(*first), std::nullopt);
    EXPECT_EQ(Paths(*first), (std::set<std::string>{"/first/unsaved.jpg"}));
    EXPECT_EQ(library->OpenDatabase(nullptr), 0);
}

// The age person and the tree's show-hidden option and filter survive a load that rebuilds the tree.
TEST(MediaLibrary, LoadKeepsTreeSettings)
{
    CLibraryFolders folders;
    MakeDatabase(folders, {"/p/a.jpg"});
    auto library = folders.Make();
    library->GetFilterList()->Add("pictures", 0, 0, 1);
    library->GetFilterList()->SetCurrent(1);
    library->SetShowHiddenItems(1);
    DeleteFileAt(folders.File("Mediatree.tre").c_str());
    ASSERT_EQ(LoadCode(*library), std::nullopt);
    EXPECT_EQ(library->GetMediaTree()->GetShowHidden(), 1);
    EXPECT_EQ(library->GetMediaTree()->GetFilter(), library->GetFilterList()->GetAt(1));
    EXPECT_EQ(library->GetMediaTree()->GetCurrentCollection(), 0);
}

// A database whose tree file is lost or damaged builds its tree from the first collection: the
// type's top-level tags, each split by the day taken, newest first.
TEST(MediaLibrary, LostTreeIsGroupedByTheFirstCollection)
{
    constexpr int kType = 0;
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "damaged tree file" : "no tree file");
        CLibraryFolders folders;
        folders.root.Put("config/Collection.cfg", "[Default]\nCollectionNumber=1\n[Collection0]\nName=Kinds\n"
                                                  "UserDefine=0\nLevels=2\nField1=0\nField2=267\n");
        MediaId jpeg = -1;
        MediaId bmp = -1;
        MediaId clip = -1;
        {
            auto library = folders.Make();
            ASSERT_EQ(LoadCode(*library), std::nullopt);
            const CTagTable& tags = *library->GetTagTable();
            const int picture = tags.FindTag(kType, "Picture", -1);
            jpeg = AddRecord(*library, "/p/a.jpg", 0, 1000, Date(2004, 5, 1));
            bmp = AddRecord(*library, "/p/b.bmp", 0, 1000, Date(2004, 6, 1));
            clip = AddRecord(*library, "/p/c.mpg", 1, 1000, Date(2004, 5, 1));
            SetValue(*library, jpeg, kType, tags.FindTag(kType, "JPEG", picture));
            SetValue(*library, bmp, kType, tags.FindTag(kType, "BMP", picture));
            SetValue(*library, clip, kType, tags.FindTag(kType, "MPEG", tags.FindTag(kType, "Video", -1)));
            ASSERT_EQ(library->Save(), 1);
        }
        if (damaged)
            folders.root.Put("db/Mediatree.tre", std::string(300, '\x11'));
        else
            fs::remove(folders.File("Mediatree.tre"));
        auto library = folders.Make();
        ASSERT_EQ(LoadCode(*library), std::nullopt);
        const CMediaTree& tree = *library->GetMediaTree();
        const CTagTable& tags = *library->GetTagTable();
        EXPECT_EQ(CheckMediaTree(tree, true), "");
        EXPECT_EQ(tree.GetCurrentCollection(), 0);
        auto kinds = Children(tree, tree.GetRoot());
        ASSERT_EQ(kinds.size(), 2u);
        EXPECT_STREQ(tags.GetTagName(kType, kinds[0]->tag), "Picture");
        EXPECT_STREQ(tags.GetTagName(kType, kinds[1]->tag), "Video");
        auto days = Children(tree, kinds[0]);
        ASSERT_EQ(days.size(), 2u);
        EXPECT_EQ(days[0]->field, kPropertyTaken);
        EXPECT_EQ(tree.GetNodeOfMedia(bmp), days[0]->index);
        EXPECT_EQ(tree.GetNodeOfMedia(jpeg), days[1]->index);
        auto clips = Children(tree, kinds[1]);
        ASSERT_EQ(clips.size(), 1u);
        EXPECT_EQ(tree.GetNodeOfMedia(clip), clips[0]->index);
    }
}

// A tree grouped by the age of a person comes back with that person after a load.
TEST(MediaLibrary, LoadRestoresTheAgePerson)
{
    CLibraryFolders folders;
    {
        CAgeList people((folders.Config() + "/Age.cfg").c_str());
        for (const char* name : {"Ann", "Ben"}) {
            auto* person = new CAgeEntry;
            std::snprintf(person->name, sizeof person->name, "%s", name);
            person->birthDate = SYSTEMTIME{2001, 3, 0, 4, 0, 0, 0, 0};
            people.entries.Put(person);
        }
        ASSERT_EQ(people.Save(), 1);
    }
    MakeDatabase(folders, {"/p/a.jpg"});
    {
        auto library = folders.Make();
        ASSERT_EQ(LoadCode(*library), std::nullopt);
        library->SetAgePerson(1);
        EXPECT_EQ(library->GetMediaTree()->GetDateGrouping(), CMediaTree::eByAge);
        library->SetAgePerson(7);
        EXPECT_EQ(library->GetMediaTree()->GetAgePersonIndex(), 1);
        library->MarkDirty();
    }
    auto library = folders.Make();
    ASSERT_EQ(LoadCode(*library), std::nullopt);
    EXPECT_EQ(library->GetMediaTree()->GetDateGrouping(), CMediaTree::eByAge);
    ASSERT_NE(library->GetMediaTree()->GetAgePerson(), nullptr);
    EXPECT_STREQ(library->GetMediaTree()->GetAgePerson()->name, "Ben");
}

namespace {

// Media files of the export tests: two share their last folder name and file name.
struct SExportSource
{
    explicit SExportSource(const CLibraryFolders& folders)
    {
        for (const char* sub : {"src1", "src1/2004", "src2", "src2/2004", "src2/2005"})
            CreateFolder(folders.root.Path(sub).c_str());
        files = {{folders.root.Put("src1/2004/x.jpg", "first x"), "first x"},
                 {folders.root.Put("src2/2004/x.jpg", "second x"), "second x"},
                 {folders.root.Put("src2/2005/y.jpg", "y"), "y"}};
    }
    std::vector<std::pair<std::string, std::string>> files;
};

// A loaded library holding the media of the sources.
std::unique_ptr<CMediaLibrary> LibraryOf(const CLibraryFolders& folders, const SExportSource& source)
{
    auto library = folders.Make();
    EXPECT_EQ(LoadCode(*library), std::nullopt);
    for (const auto& [path, bytes] : source.files)
        AddRecord(*library, path);
    return library;
}

} // namespace

// An export with the media gives every media its own file under Medias, and the exported table,
// opened as a portable library, names each media where its own bytes were copied; the face store
// and the scenes go along, the thumbnails when asked; the library keeps its own paths.
TEST(MediaLibrary, ExportGivesEveryMediaItsOwnFile)
{
    CLibraryFolders folders;
    SExportSource source(folders);
    auto library = LibraryOf(folders, source);
    RebuildTreeFlat(*library);
    ASSERT_EQ(library->Save(), 1);
    CreateFolder(folders.File("Face").c_str());
    folders.root.Put("db/Face/thumb.cfg", "faces");
    folders.root.Put("db/VideoScene/idx0001.cfg", "scenes");
    folders.root.Put("db/Thumbnail/thumb.cfg", "thumbs");

    std::string target = folders.root.Path("export");
    std::vector<std::pair<int, int>> progress;
    library->SetExportCallback([&](int done, int total) {
        progress.emplace_back(done, total);
        return 1;
    });
    EXPECT_EQ(library->ExportLibrary(target.c_str(), 1, 0, 1), 1);
    EXPECT_EQ(CTempFolder::Get(target + "/Medias/2004/x.jpg"), "first x");
    EXPECT_EQ(CTempFolder::Get(target + "/Medias/2004/x (2).jpg"), "second x");
    EXPECT_EQ(CTempFolder::Get(target + "/Medias/2005/y.jpg"), "y");
    EXPECT_EQ(CTempFolder::Get(target + "/Face/thumb.cfg"), "faces");
    EXPECT_EQ(CTempFolder::Get(target + "/VideoScene/idx0001.cfg"), "scenes");
    EXPECT_EQ(CTempFolder::Get(target + "/Thumbnail/thumb.cfg"), "thumbs");
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().first, progress.back().second);
    for (const auto& [path, bytes] : source.files)
        EXPECT_GE(library->GetMediaTable()->FindPath(path.c_str()), 0) << path;

    auto exported = folders.Make(target);
    ASSERT_EQ(LoadCode(*exported), std::nullopt);
    ASSERT_EQ(exported->GetMediaTable()->IsPortable(), 1);
    std::multiset<std::string> copied;
    for (const std::string& path : Paths(*exported))
        copied.insert(CTempFolder::Get(path));
    EXPECT_EQ(copied, (std::multiset<std::string>{"first x", "second x", "y"}));
}

// A cancelled export stops at once: nothing after the first file, no database file at all.
TEST(MediaLibrary, CancelledExportWritesNoDatabaseFile)
{
    CLibraryFolders folders;
    SExportSource source(folders);
    auto library = LibraryOf(folders, source);
    std::string target = folders.root.Path("export");
    int calls = 0;
    library->SetExportCallback([&](int, int) { return ++calls == 1 ? 0 : 1; });
    EXPECT_EQ(library->ExportLibrary(target.c_str(), 1, 0, 0), 0);
    EXPECT_EQ(calls, 1);
    for (const char* name : kDatabaseFiles)
        EXPECT_FALSE(PathExists((target + "/" + name).c_str())) << name;
    EXPECT_FALSE(PathExists((target + "/Medias/2004/x (2).jpg").c_str()));
}

// Opening a portable library whose Tag.tab has no folder tags gives each run of media of one
// folder name a new top-level folder tag, and its tree, grouped by folder when exported, is
// grouped again by the new tags.
TEST(MediaLibrary, OpeningAPortableLibraryRebuildsFolderTags)
{
    CLibraryFolders folders;
    SExportSource source(folders);
    auto library = LibraryOf(folders, source);
    for (const auto& [path, bytes] : source.files)
        library->SetFolderFields(library->GetMediaTable()->FindPath(path.c_str()), path.c_str(), 0);
    RebuildTreeFlat(*library);
    library->GroupNodeBy(0, kRoleFolderPath);
    std::string target = folders.root.Path("export");
    ASSERT_EQ(library->ExportLibrary(target.c_str(), 1, 0, 0), 1);
    ASSERT_EQ(library->OpenDatabase((target + "/Media.hmd").c_str()), 1);
    const CMediaTable& table = *library->GetMediaTable();
    const CTagTable& tags = *library->GetTagTable();
    std::multiset<std::string> names;
    for (int id = 0; id < table.GetRecordSlotCount(); ++id)
        if (table.GetRecord(id))
            names.insert(tags.GetTagName(kRoleFolderPath, table.GetValue(id, kRoleFolderPath)));
    EXPECT_EQ(names, (std::multiset<std::string>{"2004", "2004", "2005"}));

    const CMediaTree& tree = *library->GetMediaTree();
    EXPECT_EQ(CheckMediaTree(tree, true), "");
    auto nodes = Children(tree, tree.GetRoot());
    ASSERT_EQ(nodes.size(), 2u);
    for (const CMediaTreeNode* node : nodes) {
        EXPECT_EQ(node->field, kRoleFolderPath);
        EXPECT_EQ(node->count, tags.GetTagName(kRoleFolderPath, node->tag) == std::string("2004") ? 2 : 1);
    }
    for (int id = 0; id < table.GetRecordSlotCount(); ++id) {
        if (table.GetRecord(id)) {
            EXPECT_EQ(tree.GetNode(tree.GetNodeOfMedia(id))->tag, table.GetValue(id, kRoleFolderPath)) << id;
        }
    }
}

// A folder scan is compared with the library's own paths: files of the watched folder that were
// not found are missing, scanned files the library lacks are new.
TEST(MediaLibrary, DiffFolderScanUsesTheLibrarysPaths)
{
    CLibraryFolders folders;
    auto library = folders.Make();
    ASSERT_EQ(LoadCode(*library), std::nullopt);
    AddRecord(*library, "/w/a.jpg");
    MediaId b = AddRecord(*library, "/w/b.jpg");
    AddRecord(*library, "/other/c.jpg");
    CStringMap scanned(true);
    scanned.Insert("/w/a.jpg", 0);
    scanned.Insert("/w/new.jpg", 0);
    std::vector<std::int32_t> missing;
    std::vector<const char*> added;
    library->DiffFolderScan(scanned, {"/w"}, missing, added);
    EXPECT_EQ(missing, (std::vector<std::int32_t>{b}));
    ASSERT_EQ(added.size(), 1u);
    EXPECT_STREQ(added[0], "/w/new.jpg");
}

// The face search and the scene classifier store the picture category as a number of its field:
// the load gives those numbers named tags (once: a renamed one keeps its name) and lists the field
// in the tag panel, so that the tree groups pictures under "One Face" or "Sky", not unnamed nodes.
TEST(MediaLibrary, LoadNamesThePictureCategories)
{
    const char* const kNames[] = {"One Face", "Two or More Faces", "Room", "Sky", "Beach", "Lawn", "Flowers"};
    std::string text = "[Strings]\n";
    for (int i = 0; i < 7; ++i)
        text += std::to_string(12190 + i) + " = " + kNames[i] + "\n";
    std::unique_ptr<LanguageModule, void (*)(LanguageModule*)> module(
        LoadLanguageModuleFromText(text, "Resource0.lang"), &FreeLanguageModule);
    ASSERT_NE(module, nullptr);
    CLibraryFolders folders;
    auto make = [&] {
        auto library = std::make_unique<CMediaLibrary>(module.get(), folders.Database().c_str(), folders.Config().c_str());
        CopyFileIfMissing(library->GetTagTable(), folders.TemplatePath().c_str());
        return library;
    };
    constexpr int kCategoryField = 20;
    {
        auto library = make();
        ASSERT_EQ(LoadCode(*library), std::nullopt);
        const CTagTable& tags = *library->GetTagTable();
        for (int i = 0; i < 7; ++i)
            EXPECT_STREQ(tags.GetTagName(kCategoryField, i), kNames[i]) << i;
        EXPECT_EQ(tags.GetFieldFlag20(kCategoryField), 1) << "listed in the tag panel";

        const MediaId face = AddRecord(*library, "/p/face.jpg");
        const MediaId sky = AddRecord(*library, "/p/sky.jpg");
        AddRecord(*library, "/p/other.jpg");
        SetValue(*library, face, kCategoryField, 0);
        SetValue(*library, sky, kCategoryField, 3);
        library->GetTagTable()->RenameTag(kCategoryField, 3, "Clouds");
        RebuildTreeFlat(*library);
        library->GroupNodeBy(0, kCategoryField);
        const CMediaTree& tree = *library->GetMediaTree();
        std::vector<std::string> groups;
        for (const CMediaTreeNode* child : Children(tree, tree.GetRoot()))
            if (child->tag != CMediaTreeNode::kNone)
                groups.push_back(tags.GetTagName(kCategoryField, child->tag));
        EXPECT_EQ(groups, (std::vector<std::string>{"One Face", "Clouds"}));
        ASSERT_EQ(library->Save(), 1);
    }
    auto again = make();
    ASSERT_EQ(LoadCode(*again), std::nullopt);
    EXPECT_STREQ(again->GetTagTable()->GetTagName(kCategoryField, 3), "Clouds");
    EXPECT_EQ(again->GetTagTable()->GetField(kCategoryField)->GetTagCount(), 7);
    EXPECT_EQ(again->IsDirty(), 0) << "nothing left to name";
}

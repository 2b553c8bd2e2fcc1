// A damaged, missing or unreadable database file never costs the user a saved media: the load rolls
// back what is damaged, keeps the damaged file, names it, and the library goes on saving.

#include "Main/core/util/MyError.h"
#include "Main/library/stores/ThumbnailStore.h"
#include "Main/core/image/ImageBase.h"
#include "tests/library/LibraryFixture.h"
#include "tests/library/TestPictures.h"
#include "tests/library/support/WriteFaults.h"
#include "tests/support/BlobThumbnail.h"
#include "tests/support/HangGuard.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace library_fixture;
namespace fs = std::filesystem;

// Each media's field values by field and tag name: what the user sees, whatever the tag ids.
using SValues = std::map<std::string, std::map<int, std::string>>;

// A tag's name with its parents' before it: a folder tag that gained a parent when a folder beside
// it came in is the same folder.
std::string TagPath(const CTagTable& tags, int field, int tag)
{
    const char* name = tags.GetTagName(field, tag);
    if (!name)
        return "<no tag>";
    std::string path = name;
    for (int depth = 0; depth < 64; ++depth) {
        tag = tags.GetTagParent(field, tag);
        const char* parent = tag >= 0 && tag != CTagTable::kNone ? tags.GetTagName(field, tag) : nullptr;
        if (!parent)
            break;
        path = std::string(parent) + "/" + path;
    }
    return path;
}

SValues ValuesOf(const CMediaLibrary& library)
{
    SValues values;
    const CMediaTable& table = *library.GetMediaTable();
    const CTagTable& tags = *library.GetTagTable();
    for (int id = 0; id < table.GetRecordSlotCount(); ++id) {
        const char* path = table.GetPath(id);
        if (!path)
            continue;
        auto& fields = values[path];
        for (int c = 0; c < table.GetColumnCount(); ++c) {
            int field = table.GetColumns()[c];
            int tag = table.GetValue(id, field);
            if (tag >= 0 && tag != CMediaTable::kNoValue)
                fields[field] = TagPath(tags, field, tag);
        }
    }
    return values;
}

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

std::string ThumbnailOf(const std::string& path)
{
    return "thumbnail of " + path;
}

// Media with a thumbnail each that names its path.
void AddMedia(CMediaLibrary& library, const std::string& folder, int count, int first = 0)
{
    for (int n = first; n < first + count; ++n) {
        std::string path = "/photos/" + folder + "/" + std::to_string(n) + ".jpg";
        CMediaFileInfo info(path.c_str());
        CBlobThumbnail thumbnail(ThumbnailOf(path));
        MediaId id = library.GetMediaTable()->AddRecord(&thumbnail, 0, info);
        library.MarkDirty();
        library.SetFolderFields(id, path.c_str(), 1);
    }
}

// Every media shows its own thumbnail or none, never another's, and the store keeps no thumbnail
// that no media names; answers how many media have theirs.
int CheckThumbnails(CMediaLibrary& library)
{
    const CMediaTable& table = *library.GetMediaTable();
    int shown = 0;
    for (int id = 0; id < table.GetRecordSlotCount(); ++id) {
        const CMediaRecord* record = table.GetRecord(id);
        if (!record || record->thumbnailIndex < 0)
            continue;
        CBlobThumbnail stored;
        EXPECT_GT(library.GetThumbnailStore()->Get(record->thumbnailIndex, &stored), 0) << record->info.path;
        EXPECT_EQ(stored.data, ThumbnailOf(record->info.path)) << "media " << id;
        ++shown;
    }
    EXPECT_EQ(library.GetThumbnailStore()->GetCount(), shown) << "thumbnails that no media names";
    return shown;
}

enum eDamage
{
    eCut,
    eCutInHeader,
    eEmpty,
    eZeroed,
    eMissing,
    eFolderInPlace,
    eUnreadable,
    // Not files at all: the load must neither wait on them nor read them.
    ePipeInPlace,
    eLinkToPipe,
    eLinkToDevice,
};

const char* const kDamageNames[] = {"cut",        "cut in the header", "empty",          "zeroed",
                                    "missing",    "folder in its place", "unreadable",   "pipe in its place",
                                    "link to a pipe", "link to a device"};
const eDamage kDamages[] = {eCut,        eCutInHeader, eEmpty,      eZeroed,     eMissing,
                            eFolderInPlace, eUnreadable, ePipeInPlace, eLinkToPipe, eLinkToDevice};

void Write(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The bytes a damage leaves of a file that held these.
std::string Damaged(const std::string& bytes, eDamage damage)
{
    switch (damage) {
    case eCut:
        return bytes.substr(0, bytes.size() / 2);
    case eCutInHeader:
        return bytes.substr(0, 20);
    case eEmpty:
        return {};
    case eZeroed:
        return std::string(bytes.size(), '\0');
    default:
        return bytes;
    }
}

void Damage(const std::string& path, eDamage damage)
{
    switch (damage) {
    case eCut:
    case eCutInHeader:
    case eEmpty:
    case eZeroed:
        Write(path, Damaged(CTempFolder::Get(path), damage));
        break;
    case eMissing:
        fs::remove(path);
        break;
    case eFolderInPlace:
        fs::remove(path);
        fs::create_directory(path);
        break;
    case eUnreadable:
        fs::permissions(path, fs::perms::none);
        break;
    case ePipeInPlace:
        fs::remove(path);
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        break;
    case eLinkToPipe:
        fs::remove(path);
        ASSERT_EQ(mkfifo((path + ".pipe").c_str(), 0600), 0);
        fs::create_symlink(path + ".pipe", path);
        break;
    case eLinkToDevice:
        fs::remove(path);
        fs::create_symlink("/dev/zero", path);
        break;
    }
}

// What the load kept aside of a damaged file: the same bytes, or the same kind of entry.
void ExpectKept(const std::string& kept, const std::string& bytes, eDamage damage)
{
    const fs::file_status status = fs::symlink_status(kept);
    switch (damage) {
    case eFolderInPlace:
        EXPECT_TRUE(fs::is_directory(status)) << kept;
        break;
    case ePipeInPlace:
        EXPECT_TRUE(fs::is_fifo(status)) << kept;
        break;
    case eLinkToPipe:
    case eLinkToDevice:
        EXPECT_TRUE(fs::is_symlink(status)) << kept;
        break;
    default:
        EXPECT_EQ(CTempFolder::Get(kept), Damaged(bytes, damage));
    }
}

} // namespace

// Every kind of damage to each database file and to a thumbnail page, a pipe or a device in a
// file's place among them (the load must not wait on it): the media saved before are
// all there with their values (the tree and view files are rebuilt), each shows its own thumbnail
// or none (a damaged page's are made again from the files), the damaged file is kept aside and
// named, and a next session that imports and saves loads cleanly.
TEST(LibraryDamage, NoSavedMediaIsLostWhateverFileIsDamaged)
{
    const std::string page = "Thumbnail/thumb00000.tlb";
    const char* const files[] = {"Media.hmd", "Tag.tab", "Mediatree.tre", "Active.abm", page.c_str()};
    for (const char* file : files)
        for (eDamage damage : kDamages) {
            // A header is what tells a thumbnail page; the database files are told by the whole.
            if ((damage == eCutInHeader || damage == eEmpty) && file != page)
                continue;
            SCOPED_TRACE(std::string(file) + " " + kDamageNames[damage]);
            if (damage == eUnreadable && geteuid() == 0)
                continue; // the superuser reads every file
            CLibraryFolders folders;
            SValues saved;
            {
                auto library = folders.Make();
                ASSERT_EQ(LoadCode(*library), std::nullopt);
                AddMedia(*library, "2004 Summer", 6);
                AddMedia(*library, "2005 Winter", 4);
                ASSERT_EQ(library->Save(), 1);
            }
            {
                // This load backs up; the media it adds use the tags the backup holds.
                auto library = folders.Make();
                ASSERT_EQ(LoadCode(*library), std::nullopt);
                AddMedia(*library, "2005 Winter", 3, 4);
                ASSERT_EQ(library->Save(), 1);
                saved = ValuesOf(*library);
            }
            ASSERT_EQ(saved.size(), 13u);
            const std::string path = folders.File(file);
            const std::string bytes = CTempFolder::Get(path);
            Damage(path, damage);
            const bool table = std::string(file) == "Media.hmd" || std::string(file) == "Tag.tab";

            auto library = folders.Make();
            std::optional<int> code;
            {
                CHangGuard guard(std::string("the load with ") + file + " " + kDamageNames[damage],
                                 std::chrono::seconds(30));
                code = LoadCode(*library);
            }
            std::error_code ignored;
            fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
            if (!library->GetDamagedFolder().empty())
                fs::permissions(library->GetDamagedFolder() + "/" + file, fs::perms::owner_all,
                                fs::perm_options::add, ignored);
            SValues loaded = ValuesOf(*library);
            if (file == page) {
                // The media stay; the page's thumbnails are gone and are made again when shown.
                EXPECT_EQ(code, std::nullopt);
                EXPECT_EQ(loaded, saved);
                EXPECT_EQ(library->GetDamagedFiles(), std::vector<std::string>{page});
                EXPECT_EQ(CheckThumbnails(*library), 0);
                if (damage != eMissing) {
                    ASSERT_FALSE(library->GetDamagedFolder().empty());
                    ExpectKept(library->GetDamagedFolder() + "/" + file, bytes, damage);
                }
            } else if (!table) {
                // Derived from the media: made again without a word.
                EXPECT_EQ(code, std::nullopt);
                EXPECT_EQ(loaded, saved);
            } else {
                ASSERT_EQ(code, 1);
                ASSERT_EQ(library->GetDamagedFiles(), std::vector<std::string>{file});
                // The media table of the last start comes back when its own file is what was lost.
                SValues expected = saved;
                if (std::string(file) == "Media.hmd")
                    for (int n = 4; n < 7; ++n)
                        expected.erase("/photos/2005 Winter/" + std::to_string(n) + ".jpg");
                EXPECT_EQ(loaded, expected);
                // The three media saved after the backup are lost, and the load says so, with
                // their number when the damaged table can still be read.
                if (std::string(file) == "Media.hmd") {
                    EXPECT_TRUE(library->GetMediaNotRestored() == 3 ||
                                library->GetMediaNotRestored() == CMediaLibrary::kSomeNotRestored)
                        << library->GetMediaNotRestored();
                }
                // The thumbnails of the media saved since the backup are given back with them.
                EXPECT_EQ(CheckThumbnails(*library), static_cast<int>(expected.size()));
                if (damage != eMissing) {
                    ASSERT_FALSE(library->GetDamagedFolder().empty());
                    ExpectKept(library->GetDamagedFolder() + "/" + file, bytes, damage);
                }
                saved = loaded;
            }
            const int shown = CheckThumbnails(*library);
            AddMedia(*library, "2006 Spring", 2);
            ASSERT_EQ(library->Save(), 1);
            SValues withNew = ValuesOf(*library);
            library.reset();
            auto again = folders.Make();
            EXPECT_EQ(LoadCode(*again), std::nullopt);
            EXPECT_TRUE(again->GetDamagedFiles().empty());
            EXPECT_EQ(ValuesOf(*again), withNew);
            EXPECT_EQ(ValuesOf(*again).size(), saved.size() + 2);
            EXPECT_EQ(CheckThumbnails(*again), shown + 2);
        }
}

// A Tag.tab lost after media with new tags were saved: its backup lacks their tags, so the whole
// backup comes back and the load says how many media could not be brought back; the media never
// take other tags' values.
TEST(LibraryDamage, LostTagTableWithNewerTagsRollsEverythingBack)
{
    CLibraryFolders folders;
    SValues backedUp;
    {
        auto library = folders.Make();
        ASSERT_EQ(LoadCode(*library), std::nullopt);
        AddMedia(*library, "2004 Summer", 5);
        ASSERT_EQ(library->Save(), 1);
        backedUp = ValuesOf(*library);
    }
    {
        auto library = folders.Make();
        ASSERT_EQ(LoadCode(*library), std::nullopt);
        AddMedia(*library, "2009 Autumn", 4);
        ASSERT_EQ(library->Save(), 1);
    }
    fs::remove(folders.File("Tag.tab"));
    auto library = folders.Make();
    EXPECT_EQ(LoadCode(*library), 1);
    EXPECT_EQ(ValuesOf(*library), backedUp);
    EXPECT_EQ(library->GetMediaNotRestored(), 4);
    ASSERT_FALSE(library->GetDamagedFolder().empty());
    EXPECT_TRUE(PathExists((library->GetDamagedFolder() + "/Media.hmd").c_str())) << "the newer table is kept";
}

// A library that never saved its media starts empty without a word, also when a first save was cut
// short after its tags; a Media.hmd deleted after a save (before the first backup, or with its
// backup) or a Tag.tab missing beside a saved Media.hmd is damage: with nothing to roll back to the
// library is reset, saying so, the files left are kept aside, and no backup is made of that load.
TEST(LibraryDamage, OnlyALibraryThatNeverSavedStartsEmpty)
{
    CLibraryFolders folders;
    auto library = folders.Make();
    EXPECT_EQ(LoadCode(*library), std::nullopt);
    AddMedia(*library, "2004 Summer", 2);
    ASSERT_EQ(library->Save(), 1);
    library.reset();
    // A first save that ended after the tags: neither the table nor the views were written.
    fs::remove_all(folders.File("Backup"));
    fs::rename(folders.File("Media.hmd"), folders.root.Path("Media.hmd"));
    fs::rename(folders.File("Mediatree.tre"), folders.root.Path("Mediatree.tre"));
    fs::rename(folders.File("Active.abm"), folders.root.Path("Active.abm"));
    library = folders.Make();
    EXPECT_EQ(LoadCode(*library), std::nullopt);
    EXPECT_EQ(library->GetMediaTable()->GetRecordCount(), 0);
    library.reset();

    const struct
    {
        const char* name;
        const char* lost;
        bool withBackup; // the backup is deleted with the file
    } cases[] = {
        {"Media.hmd before the first backup", "Media.hmd", false},
        {"Media.hmd with its backup", "Media.hmd", true},
        {"Tag.tab", "Tag.tab", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CLibraryFolders fresh;
        library = fresh.Make();
        ASSERT_EQ(LoadCode(*library), std::nullopt);
        AddMedia(*library, "2004 Summer", 2);
        ASSERT_EQ(library->Save(), 1);
        library.reset();
        if (c.withBackup) {
            library = fresh.Make();
            ASSERT_EQ(LoadCode(*library), std::nullopt);
            library.reset();
            ASSERT_TRUE(PathExists(fresh.File("Backup/Media.hmd").c_str()));
        }
        fs::remove_all(fresh.File("Backup"));
        fs::remove(fresh.File(c.lost));
        library = fresh.Make();
        EXPECT_EQ(LoadCode(*library), 2);
        EXPECT_EQ(library->GetMediaTable()->GetRecordCount(), 0);
        EXPECT_EQ(library->GetDamagedFiles(), std::vector<std::string>{c.lost});
        EXPECT_TRUE(library->DamagedFileWasMissing());
        ASSERT_FALSE(library->GetDamagedFolder().empty());
        EXPECT_TRUE(PathExists((library->GetDamagedFolder() + "/Mediatree.tre").c_str())) << "what is left is kept";
        if (std::string(c.lost) == "Tag.tab") {
            EXPECT_EQ(library->GetMediaNotRestored(), 2);
        }
        EXPECT_FALSE(PathExists(fresh.File("Backup").c_str())) << "no backup of a load that was not whole";
        library.reset();
    }
}

// Temporary files of writers killed before their rename are removed at the next load; a running
// writer's file and other hidden files stay.
TEST(LibraryDamage, StaleTemporaryFilesAreRemovedAtLoad)
{
    CLibraryFolders folders;
    pid_t child = fork();
    if (child == 0)
        _exit(0);
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const std::string dead = ".Media.hmd." + std::to_string(child) + ".3.tmp";
    const std::string mine = ".Tag.tab." + std::to_string(getpid()) + ".0.tmp";
    folders.root.Put("db/" + dead, "half");
    folders.root.Put("db/" + mine, "writing");
    folders.root.Put("db/.hidden.tmp", "not ours");
    auto library = folders.Make();
    EXPECT_EQ(LoadCode(*library), std::nullopt);
    EXPECT_FALSE(PathExists(folders.File(dead).c_str()));
    EXPECT_TRUE(PathExists(folders.File(mine).c_str()));
    EXPECT_TRUE(PathExists(folders.File(".hidden.tmp").c_str()));
}

// A disk that fills up: a save fails saying why and leaves the files whole, and a start on the full
// disk keeps the whole backup rather than replacing it with a partial one; with room again the
// library loads without a word and keeps every media saved before.
TEST(LibraryDamage, FullDiskKeepsTheFilesAndTheBackup)
{
    for (long room : {0L, 300L, 3000L}) {
        SCOPED_TRACE("room " + std::to_string(room));
        CLibraryFolders folders;
        {
            auto library = folders.Make();
            ASSERT_EQ(LoadCode(*library), std::nullopt);
            AddMedia(*library, "2004 Summer", 10);
            RebuildTreeFlat(*library);
            ASSERT_EQ(library->Save(), 1);
        }
        auto library = folders.Make();
        ASSERT_EQ(LoadCode(*library), std::nullopt);
        const SValues saved = ValuesOf(*library);
        const std::string table = CTempFolder::Get(folders.File("Media.hmd"));
        const std::string backup = CTempFolder::Get(folders.File("Backup/Media.hmd"));
        AddMedia(*library, "2005 Winter", 40);
        {
            CDiskFull full(room);
            EXPECT_EQ(library->Save(), -1);
            EXPECT_NE(library->GetSaveError().find("No space left on device"), std::string::npos)
                << library->GetSaveError();
            EXPECT_TRUE(library->IsDirty());
            library.reset();
            EXPECT_EQ(CTempFolder::Get(folders.File("Media.hmd")), table);
            // The program starts again on the full disk: the backup stays as it was.
            auto again = folders.Make();
            EXPECT_EQ(LoadCode(*again), std::nullopt);
        }
        EXPECT_EQ(CTempFolder::Get(folders.File("Backup/Media.hmd")), backup);
        EXPECT_FALSE(PathExists(folders.File("Backup.new").c_str()));
        for (const char* name : {"Tag.tab", "Mediatree.tre", "Active.abm"})
            EXPECT_TRUE(PathExists(folders.File(std::string("Backup/") + name).c_str())) << name;
        auto again = folders.Make();
        EXPECT_EQ(LoadCode(*again), std::nullopt);
        EXPECT_EQ(ValuesOf(*again), saved);
    }
}

// A new file takes the old one's mode, and a copy its source's, where the disk allows it: a mount
// that refuses every mode (a share or FUSE showing every file as another account's: EPERM, or
// EOPNOTSUPP) still saves and copies whole; any other error of the disk fails the save, saying why,
// and the copy, leaving the files as they were.
TEST(LibraryDamage, AModeTheDiskFailsToGiveFailsTheSaveUnlessTheMountRefusesEveryMode)
{
    const struct
    {
        int error;
        bool written;
    } cases[] = {{EPERM, true}, {EOPNOTSUPP, true}, {EIO, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::strerror(c.error));
        CLibraryFolders folders;
        auto library = folders.Make();
        ASSERT_EQ(LoadCode(*library), std::nullopt);
        AddMedia(*library, "2004 Summer", 3);
        ASSERT_EQ(library->Save(), 1);
        const std::string table = CTempFolder::Get(folders.File("Media.hmd"));
        AddMedia(*library, "2005 Winter", 2);
        const std::string copy = folders.root.Path("copy of Media.hmd");
        FailModeChanges(c.error);
        const int saved = library->Save();
        const bool copied = CopyFileTo(folders.File("Media.hmd").c_str(), copy.c_str(), false);
        FailModeChanges(0);
        EXPECT_EQ(saved, c.written ? 1 : -1) << library->GetSaveError();
        EXPECT_EQ(copied, c.written);
        if (c.written) {
            EXPECT_NE(CTempFolder::Get(folders.File("Media.hmd")), table);
            EXPECT_EQ(CTempFolder::Get(copy), CTempFolder::Get(folders.File("Media.hmd")));
        } else {
            EXPECT_NE(library->GetSaveError().find(std::strerror(c.error)), std::string::npos) << library->GetSaveError();
            EXPECT_EQ(CTempFolder::Get(folders.File("Media.hmd")), table);
            EXPECT_FALSE(PathExists(copy.c_str()));
        }
        for (const fs::directory_entry& entry : fs::directory_iterator(folders.Database()))
            EXPECT_FALSE(entry.path().extension() == ".tmp") << entry.path();
    }
}

// Media added after the last save that a full disk keeps from being saved are taken out again, so
// that nothing shows that the next start would not have, and the space of their thumbnails is
// given back in the pages on the full disk itself; the media saved before stay, with their
// thumbnails, and the pages load without damage. Whether or not the thumbnail pages' tables were
// written before the disk filled.
TEST(LibraryDamage, MediaAFullDiskKeptFromTheSaveAreTakenOutWithTheirThumbnailSpace)
{
    CTempFolder media;
    std::vector<std::string> files;
    for (int i = 0; i < 8; ++i) {
        files.push_back(media.Path("p" + std::to_string(i) + ".jpg"));
        ASSERT_TRUE(WriteJpegFile(files.back(), MakeGradient(160 + 8 * i, 120).get()));
    }
    for (bool pagesWritten : {false, true}) {
        SCOPED_TRACE(pagesWritten ? "page tables written" : "nothing written");
        CLibraryFolders folders;
        auto library = folders.Make();
        ASSERT_EQ(LoadCode(*library), std::nullopt);
        auto add = [&](int from, int to) {
            for (int i = from; i < to; ++i) {
                ASSERT_GE(library->AddMedia(files[i].c_str(), nullptr, 0, 1, 0, 0, 0, nullptr), 0) << files[i];
            }
        };
        add(0, 3);
        ASSERT_EQ(library->Save(), 1);
        const std::string page = folders.File("Thumbnail/thumb00000.tlb");
        const auto savedSize = std::filesystem::file_size(page);
        add(3, 8);
        if (pagesWritten) {
            ASSERT_EQ(library->GetThumbnailStore()->Flush(), 1);
        }
        ASSERT_GT(std::filesystem::file_size(page), savedSize);
        {
            CDiskFull full;
            EXPECT_EQ(library->Save(), -1);
            EXPECT_EQ(library->DropUnsavedMedia(), 5);
            EXPECT_EQ(std::filesystem::file_size(page), savedSize) << "the thumbnails' space is given back";
        }
        EXPECT_EQ(library->GetMediaTable()->GetRecordCount(), 3);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(library->FindMedia(files[i].c_str()) >= 0, i < 3) << files[i];
        EXPECT_EQ(library->DropUnsavedMedia(), 0) << "what was saved stays";
        ASSERT_EQ(library->Save(), 1);
        // The same files come in again once there is room, in the slots given back.
        add(3, 5);
        ASSERT_EQ(library->Save(), 1);
        library.reset();
        auto again = folders.Make();
        ASSERT_EQ(LoadCode(*again), std::nullopt);
        EXPECT_TRUE(again->GetDamagedFiles().empty());
        EXPECT_EQ(again->GetMediaTable()->GetRecordCount(), 5);
        for (int i = 0; i < 5; ++i) {
            const MediaId id = again->FindMedia(files[i].c_str());
            ASSERT_GE(id, 0) << files[i];
            const std::unique_ptr<CImageBase> thumbnail = again->LoadThumbnail(id);
            ASSERT_TRUE(thumbnail) << files[i];
            // Each media shows its own picture: the pictures' shapes differ.
            EXPECT_NEAR(thumbnail->height * 160.0 / thumbnail->width, 120.0 * 160 / (160 + 8 * i), 2.0) << files[i];
        }
    }
}

// Killed at each write point of a start's backup and a save in turn (every rename, link and flush),
// the library opens at the next start with every media saved before, each with its own thumbnail
// or none, and the thumbnails of media whose save did not land are given back.
TEST(LibraryDamage, KilledAtEveryWritePointOfASaveLosesNothingSaved)
{
    CLibraryFolders folders;
    {
        auto library = folders.Make();
        ASSERT_EQ(LoadCode(*library), std::nullopt);
        AddMedia(*library, "base", 5);
        ASSERT_EQ(library->Save(), 1);
    }
    SValues saved;
    long round = 1;
    for (;; ++round) {
        SCOPED_TRACE("killed at write point " + std::to_string(round));
        ASSERT_LT(round, 200) << "the child never got through";
        // The child's start finds a backup that differs from the files, as after a session that
        // saved, so that it replaces the backup and is killed at those write points too.
        if (IsFolder(folders.File("Backup").c_str()))
            std::ofstream(folders.File("Backup/Active.abm"), std::ios::binary | std::ios::app) << 'x';
        std::fflush(nullptr);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            KillAtWritePoint(round);
            int code = 0;
            try {
                auto library = folders.Make();
                if (LoadCode(*library).value_or(1) != 1)
                    _exit(2);
                AddMedia(*library, "round " + std::to_string(round), 3);
                code = library->Save() == 1 ? 0 : 3;
            } catch (...) {
                code = 4;
            }
            _exit(code);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        ASSERT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << "status " << status;

        auto library = folders.Make();
        std::optional<int> code = LoadCode(*library);
        ASSERT_TRUE(code == std::nullopt || code == 1) << "the library was reset";
        SValues loaded = ValuesOf(*library);
        for (const auto& [path, values] : saved) {
            auto found = loaded.find(path);
            ASSERT_NE(found, loaded.end()) << path << " was saved but is gone";
            EXPECT_EQ(found->second, values) << path;
        }
        CheckThumbnails(*library);
        if (!killed) {
            // The child got through every write point: this one's media are saved as well.
            EXPECT_EQ(loaded.size(), saved.size() + 3 + (saved.empty() ? 5 : 0));
            break;
        }
        saved = loaded;
    }
    EXPECT_GT(round, 10) << "a start and a save have more write points than that";
    std::printf("killed at each of %ld write points\n", round - 1);
}

// A damaged thumbnail page's numbers are not handed out again: a run that added pictures after
// the damage and was killed after writing their thumbnails but before its Media.hmd leaves the old
// records naming those numbers, and they must not show the new pictures. The new pictures'
// thumbnails, named by no saved media, are given back.
TEST(LibraryDamage, NumbersOfADamagedThumbnailPageAreNotHandedOutAgain)
{
    for (eDamage damage : {eZeroed, eMissing}) {
        SCOPED_TRACE(kDamageNames[damage]);
        CLibraryFolders folders;
        {
            auto library = folders.Make();
            ASSERT_EQ(LoadCode(*library), std::nullopt);
            AddMedia(*library, "2004 Summer", 5);
            ASSERT_EQ(library->Save(), 1);
        }
        Damage(folders.File("Thumbnail/thumb00000.tlb"), damage);
        std::fflush(nullptr);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto library = folders.Make();
            std::optional<int> code = LoadCode(*library);
            AddMedia(*library, "2005 Winter", 5);
            int flushed = library->GetThumbnailStore()->Flush();
            _exit(code == std::nullopt && flushed == 1 ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

        auto library = folders.Make();
        EXPECT_EQ(LoadCode(*library), std::nullopt);
        EXPECT_EQ(ValuesOf(*library).size(), 5u);
        EXPECT_EQ(CheckThumbnails(*library), 0);
        AddMedia(*library, "2006 Spring", 2);
        EXPECT_EQ(CheckThumbnails(*library), 2);
    }
}

// A media whose thumbnail page was damaged gets its thumbnail made again from its file when it is
// shown, and keeps it from then on.
TEST(LibraryDamage, ThumbnailsOfADamagedPageAreMadeAgainFromTheFiles)
{
    CLibraryFolders folders;
    const std::string picture = folders.root.Path("photo.jpg");
    ASSERT_TRUE(WriteJpegFile(picture, MakeGradient(320, 240).get()));
    MediaId id = -1;
    {
        auto library = folders.Make();
        ASSERT_EQ(LoadCode(*library), std::nullopt);
        id = library->AddMedia(picture.c_str(), nullptr, 0, 1, 0, 0, 0, nullptr);
        ASSERT_GE(id, 0);
        ASSERT_GE(library->GetMediaTable()->GetRecord(id)->thumbnailIndex, 0);
        ASSERT_EQ(library->Save(), 1);
    }
    Damage(folders.File("Thumbnail/thumb00000.tlb"), eZeroed);
    {
        auto library = folders.Make();
        ASSERT_EQ(LoadCode(*library), std::nullopt);
        EXPECT_EQ(library->GetMediaTable()->GetRecord(id)->thumbnailIndex, -1);
        std::unique_ptr<CImageBase> shown = library->LoadThumbnail(id);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->width, 96);
        EXPECT_EQ(shown->height, 72);
        EXPECT_GE(library->GetMediaTable()->GetRecord(id)->thumbnailIndex, 0);
        EXPECT_EQ(library->Save(), 1);
    }
    auto library = folders.Make();
    ASSERT_EQ(LoadCode(*library), std::nullopt);
    EXPECT_TRUE(library->GetDamagedFiles().empty());
    EXPECT_EQ(library->GetThumbnailStore()->GetCount(), 1);
    std::unique_ptr<CMediaItem> item = library->CreateMediaItem(id);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(library->GetMediaTable()->FillItem(item->mediaId, item.get(), &item->fileInfo, 0), 1)
        << "the stored thumbnail reads";
    ASSERT_NE(item->thumbnail, nullptr);
    EXPECT_EQ(item->thumbnail->width, 96);
}

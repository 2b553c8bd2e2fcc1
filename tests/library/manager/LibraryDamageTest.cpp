// A damaged, missing or unreadable database file never costs the user a saved media: the load rolls
// back what is damaged, keeps the damaged file, names it, and the library goes on saving.

#include "Main/core/util/MyError.h"
#include "tests/library/LibraryFixture.h"
#include "tests/library/support/WriteFaults.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace library_fixture;
namespace fs = std::filesystem;

// Each media's field values by field and tag name: what the user sees, whatever the tag ids.
using SValues = std::map<std::string, std::map<int, std::string>>;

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
            if (tag >= 0 && tag != CMediaTable::kNoValue) {
                const char* name = tags.GetTagName(field, tag);
                fields[field] = name ? name : "<no tag>";
            }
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
    return std::nullopt;
}

void AddMedia(CMediaLibrary& library, const std::string& folder, int count, int first = 0)
{
    for (int n = first; n < first + count; ++n) {
        std::string path = "/photos/" + folder + "/" + std::to_string(n) + ".jpg";
        library.SetFolderFields(AddRecord(library, path), path.c_str(), 1);
    }
}

enum eDamage
{
    eCut,
    eZeroed,
    eMissing,
    eFolderInPlace,
    eUnreadable,
};

const char* const kDamageNames[] = {"cut", "zeroed", "missing", "folder in its place", "unreadable"};

void Write(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void Damage(const std::string& path, eDamage damage)
{
    std::string bytes = CTempFolder::Get(path);
    switch (damage) {
    case eCut:
        Write(path, bytes.substr(0, bytes.size() / 2));
        break;
    case eZeroed:
        Write(path, std::string(bytes.size(), '\0'));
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
    }
}

} // namespace

// Every kind of damage to each database file: the media saved before are all there with their
// values (the tree and view files are rebuilt), the damaged file is kept aside and named, and a
// next session that imports and saves loads cleanly.
TEST(LibraryDamage, NoSavedMediaIsLostWhateverFileIsDamaged)
{
    const char* const files[] = {"Media.hmd", "Tag.tab", "Mediatree.tre", "Active.abm"};
    for (const char* file : files)
        for (eDamage damage : {eCut, eZeroed, eMissing, eFolderInPlace, eUnreadable}) {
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
            std::optional<int> code = LoadCode(*library);
            std::error_code ignored;
            fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
            SValues loaded = ValuesOf(*library);
            if (!table) {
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
                if (damage != eMissing) {
                    ASSERT_FALSE(library->GetDamagedFolder().empty());
                    std::string kept = library->GetDamagedFolder() + "/" + file;
                    if (damage == eFolderInPlace)
                        EXPECT_TRUE(IsFolder(kept.c_str()));
                    else
                        EXPECT_EQ(CTempFolder::Get(kept).size(), damage == eCut ? bytes.size() / 2 : bytes.size());
                }
                saved = loaded;
            }
            AddMedia(*library, "2006 Spring", 2);
            ASSERT_EQ(library->Save(), 1);
            SValues withNew = ValuesOf(*library);
            library.reset();
            auto again = folders.Make();
            EXPECT_EQ(LoadCode(*again), std::nullopt);
            EXPECT_EQ(ValuesOf(*again), withNew);
            EXPECT_EQ(ValuesOf(*again).size(), saved.size() + 2);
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
// short after its tags; a Tag.tab missing beside a saved Media.hmd is damage, and with nothing to
// roll back to the library is reset, saying so, and no backup is made of that load.
TEST(LibraryDamage, OnlyALibraryThatNeverSavedStartsEmpty)
{
    CLibraryFolders folders;
    auto library = folders.Make();
    EXPECT_EQ(LoadCode(*library), std::nullopt);
    AddMedia(*library, "2004 Summer", 2);
    ASSERT_EQ(library->Save(), 1);
    library.reset();
    fs::remove_all(folders.File("Backup"));
    fs::rename(folders.File("Media.hmd"), folders.root.Path("Media.hmd"));
    library = folders.Make();
    EXPECT_EQ(LoadCode(*library), std::nullopt);
    EXPECT_EQ(library->GetMediaTable()->GetRecordCount(), 0);
    library.reset();

    fs::remove_all(folders.File("Backup"));
    fs::rename(folders.root.Path("Media.hmd"), folders.File("Media.hmd"));
    fs::remove(folders.File("Tag.tab"));
    library = folders.Make();
    EXPECT_EQ(LoadCode(*library), 2);
    EXPECT_EQ(library->GetDamagedFiles(), std::vector<std::string>{"Tag.tab"});
    EXPECT_EQ(library->GetMediaNotRestored(), 2);
    EXPECT_FALSE(PathExists(folders.File("Backup").c_str())) << "no backup of a load that was not whole";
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

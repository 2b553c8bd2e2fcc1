// Edits saved as they are made: a child process makes an edit through the library's operations,
// lets the save of changes take its turn (as the main window's timer gives it) and is killed with
// SIGKILL; the files another library then reads hold the edit. A file renamed on disk is followed
// by its record at the next start even when the kill came before any save. When the rules say no
// save is due. A folder moved away and made again under a running library is not written by it. A
// save during an import batch leaves a tree file that names every saved media.

#include "Main/core/util/MyError.h"
#include "Main/library/database/MediaRecord.h"
#include "Main/library/database/MediaTable.h"
#include "Main/library/database/PropertyFields.h"
#include "Main/library/database/TagTable.h"
#include "Main/library/manager/FileMoveLog.h"
#include "Main/library/manager/SaveJournal.h"
#include "Main/library/tree/MediaTree.h"
#include "tests/library/LibraryFixture.h"
#include "tests/library/TestPictures.h"
#include "tests/library/support/EarlierSaveJournal.h"
#include "tests/library/support/WriteFaults.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace library_fixture;
namespace fs = std::filesystem;

constexpr std::uint32_t kPanelFlags = 1022; // the tag panel's new fields: reset flag 0x20 among them

// A library with a field People (Anna, Ben) and three media files, p1 tagged Anna, saved.
struct SEditedLibrary
{
    CLibraryFolders folders;
    int people = -1;
    int anna = -1;
    int ben = -1;
    std::string media[3];

    SEditedLibrary()
    {
        auto library = folders.MakeLoaded();
        people = library->AddField("People", kPanelFlags, -1);
        anna = library->AddTag(people, CTagTable::kNone, -1, "Anna");
        ben = library->AddTag(people, CTagTable::kNone, -1, "Ben");
        for (int i = 0; i < 3; ++i) {
            media[i] = folders.root.Put("p" + std::to_string(i) + ".jpg", "picture " + std::to_string(i));
            AddRecord(*library, media[i]);
        }
        RebuildTreeFlat(*library);
        library->SetFieldValue(Id(*library, 1), people, anna, nullptr);
        EXPECT_EQ(library->Save(), 1);
    }
    MediaId Id(const CMediaLibrary& library, int n) const { return library.FindMedia(media[n].c_str()); }
};

// The window's thread's turn, late enough for any edit, then the writer's end: its result.
int SaveTurn(CMediaLibrary& library)
{
    if (library.SaveChangesIfDue(std::chrono::steady_clock::now() + CMediaLibrary::kSaveDelay) != 1)
        return 0;
    library.WaitForBackgroundSave();
    return library.TakeBackgroundSaveResult();
}

// Runs `work` in a child process on a library loaded from the folders; the child tells the byte
// `work` answers, then waits until it is killed with SIGKILL. The byte told, 0 for none.
char RunThenKill(const CLibraryFolders& folders, const std::function<char(CMediaLibrary&)>& work)
{
    int fds[2];
    if (pipe(fds) != 0)
        return 0;
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        char told = 'e';
        // Never freed: its destructor would save.
        std::unique_ptr<CMediaLibrary> library;
        try {
            library = folders.Make();
            if (library->Load() == 1)
                told = work(*library);
        } catch (...) {
        }
        if (write(fds[1], &told, 1) != 1)
            _exit(3);
        for (;;)
            pause();
    }
    close(fds[1]);
    char told = 0;
    if (child < 0 || read(fds[0], &told, 1) != 1)
        told = 0;
    close(fds[0]);
    if (child > 0) {
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status)) << "the child ended by itself";
    }
    return told;
}

} // namespace

// Each kind of edit, made and given its save turn, is in the files after a kill; the edit alone
// writes nothing on the calling thread.
TEST(LibraryEditSave, EveryEditSurvivesAKillAfterItsTurn)
{
    const struct
    {
        const char* name;
        std::function<void(CMediaLibrary&, const SEditedLibrary&)> edit;
        std::function<void(CMediaLibrary&, const SEditedLibrary&)> check;
    } cases[] = {
        {"a tag given",
         [](CMediaLibrary& l, const SEditedLibrary& s) { l.SetFieldValue(s.Id(l, 0), s.people, s.ben, nullptr); },
         [](CMediaLibrary& l, const SEditedLibrary& s) { EXPECT_EQ(l.GetMediaTable()->GetValue(s.Id(l, 0), s.people), s.ben); }},
        {"a tag taken",
         [](CMediaLibrary& l, const SEditedLibrary& s) { l.SetFieldValue(s.Id(l, 1), s.people, -1, nullptr); },
         [](CMediaLibrary& l, const SEditedLibrary& s) { EXPECT_EQ(l.GetMediaTable()->GetValue(s.Id(l, 1), s.people), 0xFFFF); }},
        {"a title typed",
         [](CMediaLibrary& l, const SEditedLibrary& s) { l.SetFieldValue(s.Id(l, 2), kPropertyTitle, -1, "Sunset"); },
         [](CMediaLibrary& l, const SEditedLibrary& s) {
             std::string text;
             EXPECT_EQ(l.GetFieldText(s.Id(l, 2), kPropertyTitle, 0, text), 1);
             EXPECT_EQ(text, "Sunset");
         }},
        {"a new field and tag given",
         [](CMediaLibrary& l, const SEditedLibrary& s) {
             const int places = l.AddField("Places", kPanelFlags, -1);
             l.SetFieldValue(s.Id(l, 0), places, l.AddTag(places, CTagTable::kNone, -1, "Paris"), nullptr);
         },
         [](CMediaLibrary& l, const SEditedLibrary& s) {
             const int places = l.GetTagTable()->FindField("Places");
             ASSERT_GE(places, 0);
             const int tag = l.GetMediaTable()->GetValue(s.Id(l, 0), places);
             ASSERT_NE(tag, 0xFFFF);
             EXPECT_STREQ(l.GetTagTable()->GetTagName(places, tag), "Paris");
         }},
        {"a tag deleted with its values",
         [](CMediaLibrary& l, const SEditedLibrary& s) { l.DeleteTag(s.people, s.anna); },
         [](CMediaLibrary& l, const SEditedLibrary& s) {
             EXPECT_EQ(l.GetTagTable()->GetTagName(s.people, s.anna), nullptr);
             EXPECT_EQ(l.GetMediaTable()->GetValue(s.Id(l, 1), s.people), 0xFFFF);
         }},
        {"a tag renamed in the tag table",
         [](CMediaLibrary& l, const SEditedLibrary& s) {
             l.GetTagTable()->RenameTag(s.people, s.anna, "Annabel");
             l.MarkEdited();
         },
         [](CMediaLibrary& l, const SEditedLibrary& s) { EXPECT_STREQ(l.GetTagTable()->GetTagName(s.people, s.anna), "Annabel"); }},
        {"media hidden",
         [](CMediaLibrary& l, const SEditedLibrary& s) {
             const MediaId id = s.Id(l, 2);
             l.SetHidden(&id, 1, 1);
         },
         [](CMediaLibrary& l, const SEditedLibrary& s) { EXPECT_EQ(l.IsHidden(s.Id(l, 2)), 1); }},
        {"reset fields cleared",
         [](CMediaLibrary& l, const SEditedLibrary& s) {
             const MediaId id = s.Id(l, 1);
             l.ClearResetFields(&id, 1);
         },
         [](CMediaLibrary& l, const SEditedLibrary& s) { EXPECT_EQ(l.GetMediaTable()->GetValue(s.Id(l, 1), s.people), 0xFFFF); }},
        {"a file renamed",
         [](CMediaLibrary& l, const SEditedLibrary& s) {
             ASSERT_EQ(l.RenameMedia(s.Id(l, 0), s.folders.root.Path("Beach.jpg").c_str(), 1), 1);
         },
         [](CMediaLibrary& l, const SEditedLibrary& s) {
             EXPECT_GE(l.FindMedia(s.folders.root.Path("Beach.jpg").c_str()), 0);
             EXPECT_LT(l.FindMedia(s.media[0].c_str()), 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SEditedLibrary seed;
        const std::string before = CTempFolder::Get(seed.folders.File("Media.hmd")) + CTempFolder::Get(seed.folders.File("Tag.tab"));
        const char told = RunThenKill(seed.folders, [&](CMediaLibrary& library) {
            c.edit(library, seed);
            const std::string now = CTempFolder::Get(seed.folders.File("Media.hmd")) + CTempFolder::Get(seed.folders.File("Tag.tab"));
            if (now != before)
                return 'w'; // written on the calling thread
            return SaveTurn(library) == 1 ? '1' : '0';
        });
        ASSERT_EQ(told, '1');
        auto stored = seed.folders.MakeLoaded();
        c.check(*stored, seed);
    }
}

// The turn saves only what is due: the user's edits after kSaveDelay, other changes too when no
// import runs (an import saves at its own times); nothing before the delay or without a change.
TEST(LibraryEditSave, ATurnSavesOnlyWhatIsDue)
{
    const auto now = std::chrono::steady_clock::now;
    const struct
    {
        const char* name;
        bool edit;      // MarkEdited, else MarkDirty (an import's change)
        bool change;    // anything changed at all
        bool importing; // an import runs (its log is set)
        bool waited;    // the turn comes after kSaveDelay
        int expected;
    } cases[] = {
        {"an edit that waited", true, true, false, true, 1},
        {"an edit too new", true, true, false, false, 0},
        {"an edit while an import runs", true, true, true, true, 1},
        {"an import's change while it runs", false, true, true, true, 0},
        {"a change after the import", false, true, false, true, 1},
        {"nothing changed", false, false, false, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SEditedLibrary seed;
        auto library = seed.folders.MakeLoaded();
        library->Save();
        library->SetImportLogPath(c.importing ? seed.folders.root.Path("log.cfg").c_str() : nullptr);
        const auto before = now();
        if (c.change) {
            SetValue(*library, seed.Id(*library, 0), seed.people, seed.ben);
            if (c.edit)
                library->MarkEdited();
            else
                library->MarkDirty();
        }
        ASSERT_EQ(library->SaveChangesIfDue(c.waited ? now() + CMediaLibrary::kSaveDelay : before), c.expected);
        library->WaitForBackgroundSave();
        EXPECT_EQ(library->TakeBackgroundSaveResult(), c.expected);
        EXPECT_EQ(library->IsDirty(), c.change && !c.expected);
        EXPECT_EQ(seed.folders.MakeLoaded()->GetMediaTable()->GetValue(seed.Id(*library, 0), seed.people),
                  c.expected ? seed.ben : 0xFFFF);
        if (c.expected) {
            // A turn right after a save waits the delay again.
            library->MarkEdited();
            EXPECT_EQ(library->SaveChangesIfDue(now()), 0);
        }
    }
}

// A file renamed on disk and killed before any save: the next start finds its record at the new
// name (also after two renames in a row); a move written down whose file never moved leaves the
// record; once saved, the log is gone.
TEST(LibraryEditSave, ARenamedFileIsFollowedAfterAKill)
{
    const struct
    {
        const char* name;
        std::vector<std::string> names; // the renames of p0, in order
        bool moveFile;                  // the last one really moved
        const char* expected;           // where the record is after the next start
    } cases[] = {
        {"one rename", {"Beach.jpg"}, true, "Beach.jpg"},
        {"two renames in a row", {"Beach.jpg", "Sea.jpg"}, true, "Sea.jpg"},
        {"written down, killed before the move", {"Beach.jpg"}, false, "p0.jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SEditedLibrary seed;
        const char told = RunThenKill(seed.folders, [&](CMediaLibrary& library) {
            if (!c.moveFile) {
                // As the kill between the log and the move leaves them.
                CFileMoveLog log;
                log.Open(seed.folders.File("FileMoves.log"));
                return log.Append(seed.media[0], seed.folders.root.Path(c.names[0])) ? '1' : '0';
            }
            std::string from = seed.media[0];
            for (const std::string& name : c.names) {
                const std::string to = seed.folders.root.Path(name);
                if (library.RenameMedia(library.FindMedia(from.c_str()), to.c_str(), 1) != 1)
                    return '0';
                from = to;
            }
            return '1';
        });
        ASSERT_EQ(told, '1');
        EXPECT_TRUE(fs::exists(seed.folders.File("FileMoves.log")));
        auto stored = seed.folders.MakeLoaded();
        const std::string expected = seed.folders.root.Path(c.expected);
        EXPECT_TRUE(fs::exists(expected));
        EXPECT_GE(stored->FindMedia(expected.c_str()), 0);
        EXPECT_EQ(stored->GetMediaTable()->GetRecordCount(), 3);
        EXPECT_EQ(stored->GetMediaTable()->GetValue(stored->FindMedia(seed.folders.root.Path("p1.jpg").c_str()), seed.people),
                  seed.anna);
        ASSERT_EQ(stored->Save(), c.moveFile ? 1 : 0);
        EXPECT_EQ(fs::exists(seed.folders.File("FileMoves.log")), !c.moveFile);
        EXPECT_GE(seed.folders.MakeLoaded()->FindMedia(expected.c_str()), 0);
    }
}

// A rename to a path the table cannot hold is refused before anything is written: the file stays,
// and no move is left in the log for the next start. A path of the longest length is taken.
TEST(LibraryEditSave, ARenamePastThePathLimitWritesNothing)
{
    SEditedLibrary seed;
    auto library = seed.folders.MakeLoaded();
    const std::string folder = seed.folders.root.Path("");
    const auto named = [&](std::size_t length) { return folder + std::string(length - folder.size() - 4, 'n') + ".jpg"; };
    const std::string over = named(CMediaRecord::kMaxStoredPath + 1);
    EXPECT_EQ(library->RenameMedia(seed.Id(*library, 0), over.c_str(), 1), 0);
    EXPECT_TRUE(fs::exists(seed.media[0]));
    EXPECT_FALSE(fs::exists(over));
    EXPECT_FALSE(fs::exists(seed.folders.File("FileMoves.log")));

    const std::string longest = named(CMediaRecord::kMaxStoredPath);
    EXPECT_EQ(library->RenameMedia(seed.Id(*library, 0), longest.c_str(), 1), 1);
    EXPECT_TRUE(fs::exists(longest));
    EXPECT_GE(library->FindMedia(longest.c_str()), 0);
}

// A move log that cannot be read (larger than any log the library writes) is never written over
// with the next move: the rename is refused and the log stays as it was.
TEST(LibraryEditSave, AnUnreadableMoveLogIsNotWrittenOver)
{
    CTempFolder folder;
    const std::string path = folder.Path("FileMoves.log");
    std::ofstream(path).close();
    std::filesystem::resize_file(path, (16u << 20) + 1); // sparse: no disk is filled
    CFileMoveLog log;
    log.Open(path);
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_FALSE(log.Append("/a.jpg", "/b.jpg"));
    log.Forget(1);
    EXPECT_EQ(std::filesystem::file_size(path), (16u << 20) + 1);
}

// Two processes: the first holds its library's folder; the folder is moved away and made again,
// and a second program opens the new one and saves. The first one then writes nothing, neither in
// the new folder nor in the moved one, whatever writes: selecting a tree node (which writes the
// tree file in place), making a thumbnail again (the stores, and their histograms file removed),
// the save of an edit. It says its folder's lock was lost, also when no save found it first.
TEST(LibraryEditSave, AFolderMadeAgainIsNotWrittenByTheFirstProgram)
{
    SEditedLibrary seed;
    ASSERT_TRUE(WriteJpegFile(seed.media[0], MakeGradient(320, 240).get()));
    const std::string database = seed.folders.Database();
    const std::string moved = database + "-moved";
    int toFirst[2], fromFirst[2];
    ASSERT_EQ(pipe(toFirst), 0);
    ASSERT_EQ(pipe(fromFirst), 0);
    std::fflush(nullptr);
    const pid_t first = fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
        close(toFirst[1]);
        close(fromFirst[0]);
        char told = 'e';
        auto library = seed.folders.Make();
        CFileLock lock;
        if (lock.Lock(database + "/Library.lock") && library->Load() == 1) {
            library->HoldFolderLock(lock);
            // The load's backup is written into the folder too; it is done before the move.
            library->WaitForBackup();
            told = 'r';
        }
        char go = 0;
        if (write(fromFirst[1], &told, 1) != 1 || read(toFirst[0], &go, 1) != 1)
            _exit(3);
        library->SetViewMode(library->GetMediaTree()->GetCurrentNode());
        library->RefreshThumbnail(seed.Id(*library, 0));
        const bool toldAtOnce = library->TakeBackgroundSaveResult() == -1;
        library->SetFieldValue(seed.Id(*library, 0), seed.people, seed.ben, nullptr);
        const int background = SaveTurn(*library);
        const int now = library->Save();
        told = toldAtOnce && background == 0 && now == -1 && library->LostFolderLock() &&
                       library->GetSaveError().find("Library.lock") != std::string::npos
                   ? 'l'
                   : 'w';
        if (write(fromFirst[1], &told, 1) != 1)
            _exit(3);
        for (;;)
            pause();
    }
    close(toFirst[0]);
    close(fromFirst[1]);
    char told = 0;
    ASSERT_EQ(read(fromFirst[0], &told, 1), 1);
    ASSERT_EQ(told, 'r');

    fs::rename(database, moved);
    fs::create_directory(database);
    {
        // The second program: the lock of the new folder is free, and it saves its own library.
        CFileLock lock;
        ASSERT_TRUE(lock.Lock(database + "/Library.lock"));
        auto second = seed.folders.Make();
        second->HoldFolderLock(lock);
        ASSERT_EQ(second->Load(), 1);
        AddRecord(*second, seed.folders.root.Path("second.jpg"));
        ASSERT_EQ(second->Save(), 1);
    }
    // Every file with its bytes and its last change, so that a write of the same bytes shows too.
    const auto contents = [](const std::string& folder) {
        std::map<std::string, std::string> files;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_regular_file())
                files[fs::relative(entry.path(), folder).string()] =
                    CTempFolder::Get(entry.path().string()) + "@" +
                    std::to_string(fs::last_write_time(entry.path()).time_since_epoch().count());
        return files;
    };
    const auto secondFiles = contents(database);
    const auto movedFiles = contents(moved);
    ASSERT_TRUE(secondFiles.count("Thumbnail/histograms.bin")) << "the probe needs a histograms file";

    ASSERT_EQ(write(toFirst[1], "g", 1), 1);
    ASSERT_EQ(read(fromFirst[0], &told, 1), 1);
    kill(first, SIGKILL);
    waitpid(first, nullptr, 0);
    close(toFirst[1]);
    close(fromFirst[0]);
    EXPECT_EQ(told, 'l');
    // The names of the files made, changed or removed.
    const auto changed = [](const std::map<std::string, std::string>& was, const std::map<std::string, std::string>& is) {
        std::string names;
        for (const auto& [name, content] : was)
            if (!is.count(name) || is.at(name) != content)
                names += name + " ";
        for (const auto& [name, content] : is)
            if (!was.count(name))
                names += name + " ";
        return names;
    };
    EXPECT_EQ(changed(secondFiles, contents(database)), "") << "the second program's files were written";
    EXPECT_EQ(changed(movedFiles, contents(moved)), "");
    auto second = seed.folders.MakeLoaded();
    EXPECT_EQ(second->GetMediaTable()->GetRecordCount(), 1);
    EXPECT_GE(second->FindMedia(seed.folders.root.Path("second.jpg").c_str()), 0);
}

namespace {

// What the user sees of the People field: each media's tag, in order, "-" for none.
std::string PeopleSeen(const CMediaLibrary& library, const SEditedLibrary& seed)
{
    std::string seen;
    for (int n = 0; n < 3; ++n) {
        const int tag = library.GetMediaTable()->GetValue(seed.Id(library, n), seed.people);
        const char* name = tag >= 0 && tag != CMediaTable::kNoValue ? library.GetTagTable()->GetTagName(seed.people, tag)
                                                                     : nullptr;
        seen += std::string(n ? " " : "") + "p" + std::to_string(n) + ":" + (name ? name : "-");
    }
    return seen;
}

// The edit of the kill test: Anna goes and Cleo takes her tag number, given to p2; and a new media,
// so that every file of the save changes. Cleo's number.
int DropAnnaForCleo(CMediaLibrary& library, const SEditedLibrary& seed)
{
    library.DeleteTag(seed.people, seed.anna);
    const int cleo = library.AddTag(seed.people, CTagTable::kNone, -1, "Cleo");
    library.SetFieldValue(seed.Id(library, 2), seed.people, cleo, nullptr);
    AddRecord(library, seed.folders.root.Put("p3.jpg", "picture 3"));
    library.GetMediaTree()->SetCurrentNode(0);
    return cleo;
}

} // namespace

// Killed at each write point of a save (every flush, rename and removal), the next start reads
// the old save whole or the new one whole, without a word of damage: never the new tag table with
// the old media table, where p1 would show Cleo, whom nobody gave it, nor the old tags with the
// new media, where p2 would show Anna. Both halves are seen: kills before the save lands and after.
TEST(LibraryEditSave, ASaveKilledAtAnyWritePointLandsWholeOrNotAtAll)
{
    SEditedLibrary seed;
    const std::string database = seed.folders.Database();
    const std::string start = database + "-start";
    fs::copy(database, start, fs::copy_options::recursive);
    const std::string before = "p0:- p1:Anna p2:-";
    const std::string after = "p0:- p1:- p2:Cleo";
    int old = 0, whole = 0;
    long point = 1;
    for (;; ++point) {
        SCOPED_TRACE("killed at write point " + std::to_string(point));
        ASSERT_LT(point, 200) << "the child never got through";
        fs::remove_all(database);
        fs::copy(start, database, fs::copy_options::recursive);
        std::fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int code = 2;
            try {
                auto library = seed.folders.Make();
                if (library->Load() == 1) {
                    library->WaitForBackup();
                    code = DropAnnaForCleo(*library, seed) == seed.anna ? 3 : 4;
                    KillAtWritePoint(point);
                    if (code == 3 && library->Save() == 1)
                        code = 0;
                }
            } catch (...) {
                code = 5;
            }
            _exit(code);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        ASSERT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
            << "status " << status << " (exit 4: Cleo did not take Anna's number, so no mix would show)";

        auto library = seed.folders.Make();
        std::optional<int> code;
        try {
            EXPECT_EQ(library->Load(), 1);
        } catch (const EMyUserDataError& error) {
            code = error.code;
        }
        EXPECT_EQ(code, std::nullopt) << "the start found damage";
        EXPECT_TRUE(library->GetDamagedFiles().empty());
        const std::string seen = PeopleSeen(*library, seed);
        const bool isNew = seen == after && library->FindMedia(seed.folders.root.Path("p3.jpg").c_str()) >= 0;
        const bool isOld = seen == before && library->FindMedia(seed.folders.root.Path("p3.jpg").c_str()) < 0;
        EXPECT_TRUE(isNew || isOld) << seen;
        old += isOld;
        whole += isNew;
        library->WaitForBackup();
        library.reset();
        if (!killed) {
            EXPECT_TRUE(isNew);
            break;
        }
    }
    EXPECT_GT(old, 0);
    EXPECT_GT(whole, 1) << "kills after the save was bound to land";
    std::printf("killed at each of %ld write points: %d read the old save, %d the new one\n", point - 1, old,
                whole - 1);
}

// The order of a save's write points: each file flushed before it is renamed into place; the
// journal flushed, renamed and its folder flushed before the first file is renamed; Tag.tab before
// Media.hmd (a table never names tags the tag table on the disk lacks); the folder flushed after
// the last rename, and only then the journal removed.
TEST(LibraryEditSave, ASaveFlushesEachFileBeforeItsRenameAndTheFolderLast)
{
    SEditedLibrary seed;
    auto library = seed.folders.MakeLoaded();
    library->WaitForBackup();
    DropAnnaForCleo(*library, seed);
    RecordWritePoints(true);
    ASSERT_EQ(library->Save(), 1);
    const std::vector<SWritePoint> points = RecordedWritePoints();
    RecordWritePoints(false);

    const auto same = [](const std::string& a, const std::string& b) {
        return !a.empty() && !b.empty() && fs::weakly_canonical(a) == fs::weakly_canonical(b);
    };
    // The first point of that kind on that path (a rename by its new name), -1 for none.
    const auto at = [&](const char* what, const std::string& path, std::size_t from = 0) -> long {
        for (std::size_t i = from; i < points.size(); ++i)
            if (points[i].what == what && same(points[i].path, path))
                return static_cast<long>(i);
        return -1;
    };
    const std::string database = seed.folders.Database();
    const std::string journal = seed.folders.File("Save.journal");
    const long journalRenamed = at("rename", journal);
    ASSERT_GE(journalRenamed, 0) << "no journal";
    EXPECT_GE(at("fdatasync", points[static_cast<std::size_t>(journalRenamed)].from), 0);
    EXPECT_LT(at("fdatasync", points[static_cast<std::size_t>(journalRenamed)].from), journalRenamed);
    const long journalFlushed = at("fsync", database, static_cast<std::size_t>(journalRenamed));
    ASSERT_GE(journalFlushed, 0) << "the journal's folder is not flushed";
    long lastRename = -1;
    std::map<std::string, long> renamed;
    for (const char* name : {"Tag.tab", "Media.hmd", "Mediatree.tre", "Active.abm"}) {
        SCOPED_TRACE(name);
        const long rename = at("rename", seed.folders.File(name));
        ASSERT_GE(rename, 0);
        const long flushed = at("fdatasync", points[static_cast<std::size_t>(rename)].from);
        EXPECT_GE(flushed, 0) << "never flushed";
        EXPECT_LT(flushed, rename) << "flushed after its rename";
        EXPECT_GT(rename, journalFlushed) << "renamed before the journal was on the disk";
        renamed[name] = rename;
        lastRename = std::max(lastRename, rename);
    }
    EXPECT_LT(renamed["Tag.tab"], renamed["Media.hmd"]);
    const long folderFlushed = at("fsync", database, static_cast<std::size_t>(lastRename));
    ASSERT_GE(folderFlushed, 0) << "the folder is not flushed after the renames";
    const long journalRemoved = at("unlink", journal);
    EXPECT_GT(journalRemoved, folderFlushed) << "the journal went before the renames were on the disk";
    EXPECT_FALSE(fs::exists(journal));
}

// An edit saved while an import batch is open: the batch's media, not yet placed in the tree, are
// in the saved table, and the saved tree names them all, so that the next start reads it instead
// of building a tree anew.
TEST(LibraryEditSave, AnEditDuringAnImportBatchKeepsTheTreeFileWhole)
{
    SEditedLibrary seed;
    auto library = seed.folders.MakeLoaded();
    library->Save();
    library->BeginImportSession(nullptr, nullptr, nullptr, 0);
    for (int i = 0; i < 2; ++i) {
        const std::string path = seed.folders.root.Path("new" + std::to_string(i) + ".jpg");
        ASSERT_TRUE(WriteJpegFile(path, MakeGradient(64, 48).get()));
        ASSERT_GE(library->AddMedia(path.c_str(), nullptr, 0, 0, 0, 0, 0, nullptr), 0);
    }
    ASSERT_EQ(library->IsImportSessionOpen(), 1);
    library->SetFieldValue(seed.Id(*library, 0), seed.people, seed.ben, nullptr);
    ASSERT_EQ(SaveTurn(*library), 1);

    CMediaTable table(seed.folders.File("Media.hmd").c_str(), nullptr);
    ASSERT_EQ(table.Load(), 1);
    EXPECT_EQ(table.GetRecordCount(), 5);
    EXPECT_EQ(table.GetValue(table.FindPath(seed.media[0].c_str()), seed.people), seed.ben);
    CMediaTree tree(&table);
    tree.SetPath(seed.folders.File("Mediatree.tre").c_str());
    EXPECT_EQ(tree.Load(), 1) << "the saved tree does not name every saved media";
    library->EndImportSession();
}

namespace {

// The new file a killed save left for the library file `name`: "" when there is none.
std::string NewFileOf(const std::string& folder, const std::string& name)
{
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const std::string file = entry.path().filename().string();
        if (file.rfind("." + name + ".", 0) == 0 && file.size() > name.size() + 5 && file.ends_with(".tmp"))
            return entry.path().string();
    }
    return {};
}

// A journal entry for the target and its new file as they are on the disk.
CSaveJournal::SEntry EntryOf(const std::string& target, const std::string& temp)
{
    const std::string bytes = CTempFolder::Get(temp);
    return {target, temp, bytes.size(), CSaveJournal::Add(CSaveJournal::kDigestStart, bytes)};
}

// The journal of the four library files as the killed save left them, with `more` after them.
void RewriteJournal(const CLibraryFolders& folders, const std::vector<CSaveJournal::SEntry>& more = {})
{
    std::vector<CSaveJournal::SEntry> entries;
    for (const char* name : {"Tag.tab", "Media.hmd", "Mediatree.tre", "Active.abm"})
        entries.push_back(EntryOf(folders.File(name), NewFileOf(folders.Database(), name)));
    entries.insert(entries.end(), more.begin(), more.end());
    ASSERT_TRUE(CSaveJournal::Write(folders.File("Save.journal"), entries));
}

// What a child leaves: it loads the library (the backup then holds the seed: Anna gives p1 her
// tag), gives p0 Ben and saves, then drops Anna for Cleo and is killed in that save right before
// its rename onto the file `killedBefore`, or before the journal's removal when that names it (the
// journal is on the disk then).
void SaveThenKill(const SEditedLibrary& seed, const std::string& killedBefore)
{
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto library = seed.folders.Make();
        if (library->Load() == 1) {
            library->WaitForBackup();
            library->SetFieldValue(seed.Id(*library, 0), seed.people, seed.ben, nullptr);
            if (library->Save() == 1 && DropAnnaForCleo(*library, seed) == seed.anna) {
                KillAtWritePointNaming(killedBefore == "Save.journal" ? "unlink" : "rename", killedBefore);
                library->Save();
            }
        }
        _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
}

// Load's answer, or -10 less the code of the EMyUserDataError it raised.
int LoadAnswer(CMediaLibrary& library)
{
    try {
        return library.Load();
    } catch (const EMyUserDataError& error) {
        return -10 - error.code;
    }
}

} // namespace

// A journal is taken only for what a save of this library makes: the library's own files as the
// library names them (a link the user made to a file kept elsewhere is followed, as the save
// followed it, and stays a link), from plain new files beside them that have no other name and hold
// the bytes written down, whoever owns them. Anything else is refused whole (nothing renamed, and
// what it names stays as it was, but a new file that is a link or a pipe, which goes, never
// followed); new files missing or changed, or a journal of the earlier layout without digests,
// are not finished. Either way the library opens one whole save and says so once: the save before
// (its complete new files kept aside; also when the journal cannot be read and every file still has
// its new file beside it), the files as they are when they are all of one save, or, when the files
// are already of two saves, its backup, the files found kept aside.
TEST(LibraryEditSave, AJournalIsFinishedOnlyWithTheLibrarysOwnWholeFiles)
{
    using SUnfinished = CMediaLibrary::SUnfinishedSave;
    const std::string backup = "p0:- p1:Anna p2:-";
    const std::string before = "p0:Ben p1:Anna p2:-";
    const std::string after = "p0:Ben p1:- p2:Cleo";
    const bool superuser = geteuid() == 0;
    const auto rewriteWithoutDigests = [](const SEditedLibrary& s, const std::string&) {
        ASSERT_TRUE(DropJournalDigests(s.folders.File("Save.journal")));
    };
    struct SCase
    {
        const char* name;
        const char* killedBefore; // the write point ("rename" by its new name, else "unlink") the child did not pass
        std::function<void(const SEditedLibrary&, const std::string& outside)> tamper;
        std::string seen;
        SUnfinished::eKind kind;
        SUnfinished::eOpened opened;
        bool kept = false; // complete new files of the save cut short were kept aside
    };
    const SCase cases[] = {
        {"the journal as written", "Tag.tab", {}, after, SUnfinished::eNone, SUnfinished::eFilesFound},
        {"a new file cut short by a byte", "Tag.tab",
         [](const SEditedLibrary& s, const std::string&) {
             const std::string temp = NewFileOf(s.folders.Database(), "Tag.tab");
             fs::resize_file(temp, fs::file_size(temp) - 1);
         },
         before, SUnfinished::eNotFinished, SUnfinished::eSaveBefore, true},
        {"a new file changed, its size kept", "Tag.tab",
         [](const SEditedLibrary& s, const std::string&) {
             const std::string temp = NewFileOf(s.folders.Database(), "Media.hmd");
             std::string bytes = CTempFolder::Get(temp);
             bytes[bytes.size() / 2] ^= 1;
             std::ofstream(temp, std::ios::binary | std::ios::trunc) << bytes;
         },
         before, SUnfinished::eNotFinished, SUnfinished::eSaveBefore, true},
        {"a file that is not the library's", "Tag.tab",
         [](const SEditedLibrary& s, const std::string&) {
             const std::string notes = s.folders.root.Put("db/Notes.txt", "mine");
             const std::string temp = s.folders.root.Put("db/.Notes.txt.999999.1.tmp", "theirs");
             RewriteJournal(s.folders, {EntryOf(notes, temp)});
         },
         before, SUnfinished::eRefused, SUnfinished::eSaveBefore, true},
        {"a file that is not the library's, over files of two saves", "Media.hmd",
         [](const SEditedLibrary& s, const std::string&) {
             // The journal as the save wrote it, one entry more.
             std::vector<CSaveJournal::SEntry> entries;
             entries.push_back(EntryOf(s.folders.File("Tag.tab"), s.folders.File("Tag.tab")));
             entries.back().temp = s.folders.File(".Tag.tab.999999.9.tmp");
             for (const char* name : {"Media.hmd", "Mediatree.tre", "Active.abm"})
                 entries.push_back(EntryOf(s.folders.File(name), NewFileOf(s.folders.Database(), name)));
             entries.push_back(EntryOf(s.folders.root.Put("db/Notes.txt", "mine"),
                                       s.folders.root.Put("db/.Notes.txt.999999.1.tmp", "theirs")));
             ASSERT_TRUE(CSaveJournal::Write(s.folders.File("Save.journal"), entries));
         },
         backup, SUnfinished::eRefused, SUnfinished::eBackup, true},
        {"Tag.tab a link to a file kept elsewhere", "Tag.tab",
         [](const SEditedLibrary& s, const std::string& outside) {
             // The journal names the file as the library does, its new file beside the linked one.
             const std::string journal = CTempFolder::Get(s.folders.File("Save.journal"));
             EXPECT_NE(journal.find(s.folders.File("Tag.tab")), std::string::npos);
             EXPECT_EQ(journal.find(outside + "/Tag.tab"), std::string::npos);
             EXPECT_NE(NewFileOf(outside, "Tag.tab"), "");
         },
         after, SUnfinished::eNone, SUnfinished::eFilesFound},
        {"Tag.tab a link, killed right after its rename", "Media.hmd", {}, after, SUnfinished::eNone,
         SUnfinished::eFilesFound},
        {"Tag.tab a link, the journal naming the file it leads to as earlier versions did", "Tag.tab",
         [](const SEditedLibrary& s, const std::string& outside) {
             std::vector<CSaveJournal::SEntry> entries;
             entries.push_back(EntryOf(outside + "/Tag.tab", NewFileOf(outside, "Tag.tab")));
             for (const char* name : {"Media.hmd", "Mediatree.tre", "Active.abm"})
                 entries.push_back(EntryOf(s.folders.File(name), NewFileOf(s.folders.Database(), name)));
             ASSERT_TRUE(CSaveJournal::Write(s.folders.File("Save.journal"), entries));
         },
         after, SUnfinished::eNone, SUnfinished::eFilesFound},
        {"a new file that is another name of the backup's", "Tag.tab",
         [](const SEditedLibrary& s, const std::string&) {
             const std::string temp = NewFileOf(s.folders.Database(), "Media.hmd");
             fs::remove(temp);
             fs::create_hard_link(s.folders.File("Backup/Media.hmd"), temp);
             RewriteJournal(s.folders);
         },
         before, SUnfinished::eRefused, SUnfinished::eSaveBefore, true},
        {"a new file that is a link to a file elsewhere", "Tag.tab",
         [](const SEditedLibrary& s, const std::string& outside) {
             const std::string temp = NewFileOf(s.folders.Database(), "Media.hmd");
             fs::rename(temp, outside + "/Media.hmd");
             fs::create_symlink(outside + "/Media.hmd", temp);
         },
         before, SUnfinished::eRefused, SUnfinished::eSaveBefore, true},
        {"a new file that is a named pipe", "Tag.tab",
         [](const SEditedLibrary& s, const std::string&) {
             const std::string temp = NewFileOf(s.folders.Database(), "Media.hmd");
             fs::remove(temp);
             ASSERT_EQ(::mkfifo(temp.c_str(), 0600), 0);
         },
         before, SUnfinished::eRefused, SUnfinished::eSaveBefore, true},
        {"another user's journal and new files (a shared folder, a disk of one owner)", "Media.hmd",
         [](const SEditedLibrary& s, const std::string&) {
              for (const fs::directory_entry& entry : fs::directory_iterator(s.folders.Database())) {
                 if (entry.is_regular_file()) {
                     ASSERT_EQ(::chown(entry.path().c_str(), 65534, 65534), 0);
                 }
             }
         },
         after, SUnfinished::eNone, SUnfinished::eFilesFound},
        {"killed after Tag.tab, the other new files gone", "Media.hmd",
         [](const SEditedLibrary& s, const std::string&) {
             for (const char* name : {"Media.hmd", "Mediatree.tre", "Active.abm"})
                 fs::remove(NewFileOf(s.folders.Database(), name));
         },
         backup, SUnfinished::eNotFinished, SUnfinished::eBackup},
        {"a journal without digests, killed before any rename", "Tag.tab", rewriteWithoutDigests, before,
         SUnfinished::eNotFinished, SUnfinished::eSaveBefore, true},
        {"a journal without digests, killed after Tag.tab, the old files as long as the new ones", "Media.hmd",
         [](const SEditedLibrary& s, const std::string&) {
             // Each file not renamed yet of the size written down, as its new file: a size proves
             // nothing.
             std::map<std::string, std::uint64_t> sizes;
             for (const char* name : {"Media.hmd", "Mediatree.tre", "Active.abm"}) {
                 sizes[s.folders.File(name)] = fs::file_size(s.folders.File(name));
                 fs::resize_file(NewFileOf(s.folders.Database(), name), sizes[s.folders.File(name)]);
             }
             ASSERT_TRUE(DropJournalDigests(s.folders.File("Save.journal"), [&](const std::string& target, std::uint64_t& size) {
                 if (sizes.count(target))
                     size = sizes[target];
             }));
         },
         backup, SUnfinished::eNotFinished, SUnfinished::eBackup, true},
        {"a journal without digests, killed before its removal", "Save.journal", rewriteWithoutDigests, after,
         SUnfinished::eNone, SUnfinished::eFilesFound},
        {"a journal that cannot be read", "Tag.tab",
         [](const SEditedLibrary& s, const std::string&) {
             std::ofstream(s.folders.File("Save.journal"), std::ios::binary | std::ios::trunc) << "TvSaveJ9 of later days";
         },
         before, SUnfinished::eRefused, SUnfinished::eSaveBefore, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name).starts_with("another user's") && !superuser) {
            std::printf("[ SKIPPED ] %s: only the superuser can give a file to another user\n", c.name);
            continue;
        }
        SEditedLibrary seed;
        const std::string outside = seed.folders.root.Path("outside");
        fs::create_directory(outside);
        const bool linked = std::string(c.name).starts_with("Tag.tab a link");
        if (linked) {
            fs::rename(seed.folders.File("Tag.tab"), outside + "/Tag.tab");
            fs::create_symlink(outside + "/Tag.tab", seed.folders.File("Tag.tab"));
        }
        SaveThenKill(seed, c.killedBefore);
        ASSERT_TRUE(fs::exists(seed.folders.File("Save.journal")));
        if (c.tamper)
            c.tamper(seed, outside);
        // What the journal names but must not touch, as it is now.
        const std::string notes = CTempFolder::Get(seed.folders.File("Notes.txt"));
        const std::string elsewhere = linked ? "" : CTempFolder::Get(outside + "/Media.hmd");
        const std::string backupTable = CTempFolder::Get(seed.folders.File("Backup/Media.hmd"));

        auto library = seed.folders.Make();
        ASSERT_EQ(LoadAnswer(*library), 1);
        EXPECT_EQ(PeopleSeen(*library, seed), c.seen);
        const SUnfinished& unfinished = library->GetUnfinishedSave();
        EXPECT_EQ(unfinished.kind, c.kind) << unfinished.reason;
        EXPECT_EQ(unfinished.opened, c.opened);
        EXPECT_EQ(unfinished.reason.empty(), c.kind == SUnfinished::eNone) << unfinished.reason;
        EXPECT_FALSE(fs::exists(seed.folders.File("Save.journal")));
        EXPECT_EQ(CTempFolder::Get(seed.folders.File("Notes.txt")), notes);
        EXPECT_EQ(CTempFolder::Get(seed.folders.File("Backup/Media.hmd")), backupTable);
        if (linked) {
            EXPECT_TRUE(fs::is_symlink(seed.folders.File("Tag.tab"))) << "the user's link was replaced";
            EXPECT_EQ(NewFileOf(outside, "Tag.tab"), "");
        } else {
            EXPECT_EQ(CTempFolder::Get(outside + "/Media.hmd"), elsewhere) << "a link was followed";
        }
        // No new file is left in the folder, nor a link or a pipe in a new file's place.
        for (const char* name : {"Tag.tab", "Media.hmd", "Mediatree.tre", "Active.abm"})
            EXPECT_EQ(NewFileOf(seed.folders.Database(), name), "") << name;
        if (c.opened == SUnfinished::eBackup) {
            // Nothing of the files found is lost: the two saves' tables are kept for the user.
            ASSERT_FALSE(unfinished.keptIn.empty());
            EXPECT_TRUE(fs::is_regular_file(unfinished.keptIn + "/Tag.tab"));
            EXPECT_TRUE(fs::is_regular_file(unfinished.keptIn + "/Media.hmd"));
        }
        // Nor the complete new files of the save that could not be finished, under the names of
        // the files they were to replace.
        const std::string unfinishedFiles = unfinished.keptIn + "/Unfinished save";
        EXPECT_EQ(!unfinished.keptIn.empty() && fs::is_directory(unfinishedFiles), c.kept);
        if (c.kept) {
            EXPECT_TRUE(fs::is_regular_file(unfinishedFiles + "/Active.abm"));
            for (const fs::directory_entry& entry : fs::directory_iterator(unfinishedFiles)) {
                EXPECT_TRUE(entry.is_regular_file() && !entry.is_symlink()) << entry.path();
            }
        }
        library->WaitForBackup();
        library.reset();
        // Told once: the next start finds nothing to tell and opens the same.
        auto again = seed.folders.Make();
        ASSERT_EQ(LoadAnswer(*again), 1);
        EXPECT_EQ(again->GetUnfinishedSave().kind, SUnfinished::eNone);
        EXPECT_EQ(PeopleSeen(*again, seed), c.seen);
        again->WaitForBackup();
    }
}

// A journal that tells nothing (bytes that are no journal, its header then garbage, an empty file,
// a folder, a pipe, a link to the journal moved elsewhere) or one of the earlier layout, which is
// never finished, after a kill at each point between the renames, with the four files in the
// library's folder or links to files kept on another disk: the files are judged by the new files
// still beside them. Before any rename the save before opens, after some the backup, after all the
// save cut short; never files of two saves, nor is such a mix made the backup. Every file of the
// save cut short and every file found is kept (those of the other disk on that disk), the links
// stay links with the backup written through them, and what stood in the journal's place is kept
// aside under its name. Before, such a journal opened the files as they were, a mix after the first
// rename, made that mix the backup, and replaced linked files with plain copies of the backup.
TEST(LibraryEditSave, AJournalThatTellsNothingLeavesTheFilesToJudgeThemselves)
{
    using SUnfinished = CMediaLibrary::SUnfinishedSave;
    const char* const names[] = {"Tag.tab", "Media.hmd", "Mediatree.tre", "Active.abm"};
    const struct
    {
        const char* name;
        std::function<void(const std::string& journal, const std::string& elsewhere)> make;
        bool inTheWay;           // kept aside under its own name
        bool readable = false;   // the earlier layout: read, never finished
    } kinds[] = {
        {"bytes that are no journal",
         [](const std::string& journal, const std::string&) {
             std::ofstream(journal, std::ios::trunc) << std::string(300, '\x5a');
         },
         false},
        {"its header then garbage",
         [](const std::string& journal, const std::string&) {
             std::ofstream(journal, std::ios::trunc) << "TvSaveJ2" << std::string("\x04\0\0\0\xff\xff", 6);
         },
         false},
        {"empty", [](const std::string& journal, const std::string&) { std::ofstream(journal, std::ios::trunc); }, false},
        {"a folder",
         [](const std::string& journal, const std::string&) {
             fs::remove(journal);
             fs::create_directory(journal);
             std::ofstream(journal + "/note.txt") << "mine";
         },
         true},
        {"a pipe",
         [](const std::string& journal, const std::string&) {
             fs::remove(journal);
             ASSERT_EQ(::mkfifo(journal.c_str(), 0600), 0);
         },
         true},
        {"a link to the journal moved elsewhere",
         [](const std::string& journal, const std::string& elsewhere) {
             fs::rename(journal, elsewhere);
             fs::create_symlink(elsewhere, journal);
         },
         true},
        {"of the earlier layout, without digests",
         [](const std::string& journal, const std::string&) { ASSERT_TRUE(DropJournalDigests(journal)); }, false, true},
    };
    const char* const points[] = {"Tag.tab", "Media.hmd", "Mediatree.tre", "Active.abm", "Save.journal"};
    for (const bool linked : {false, true}) {
        for (std::size_t p = 0; p < std::size(points); ++p) {
            SEditedLibrary seed;
            const std::string db = seed.folders.Database();
            const std::string outside = seed.folders.root.Path("other disk");
            const std::string elsewhere = seed.folders.root.Path("journal elsewhere");
            const std::string kept = seed.folders.root.Path("as killed");
            const auto fileOf = [&](const char* name) { return (linked ? outside : db) + "/" + name; };
            fs::create_directory(outside);
            if (linked) {
                for (const char* name : names) {
                    fs::rename(seed.folders.File(name), fileOf(name));
                    fs::create_symlink(fileOf(name), seed.folders.File(name));
                }
            }
            SaveThenKill(seed, points[p]);
            // What the user saved: each file of the save cut short (renamed, or still its new file)
            // and each file found.
            std::vector<std::string> saved;
            for (const char* name : names) {
                const std::string temp = NewFileOf(linked ? outside : db, name);
                saved.push_back(CTempFolder::Get(temp.empty() ? fileOf(name) : temp));
                saved.push_back(CTempFolder::Get(fileOf(name)));
            }
            fs::create_directory(kept);
            fs::copy(db, kept + "/db", fs::copy_options::recursive | fs::copy_options::copy_symlinks);
            fs::copy(outside, kept + "/other disk", fs::copy_options::recursive);
            for (const auto& kind : kinds) {
                SCOPED_TRACE(std::string(linked ? "linked files, " : "") + "the journal " + kind.name +
                             ", killed before the " + (p + 1 < std::size(points) ? "rename" : "unlink") + " of " +
                             points[p]);
                for (const std::string& folder : {db, outside, elsewhere})
                    fs::remove_all(folder);
                fs::copy(kept + "/db", db, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
                fs::copy(kept + "/other disk", outside, fs::copy_options::recursive);
                kind.make(seed.folders.File("Save.journal"), elsewhere);

                auto library = seed.folders.Make();
                ASSERT_EQ(LoadAnswer(*library), 1);
                const SUnfinished& unfinished = library->GetUnfinishedSave();
                const bool finished = kind.readable && p + 1 == std::size(points);
                EXPECT_EQ(PeopleSeen(*library, seed), p == 0                       ? "p0:Ben p1:Anna p2:-"
                                                      : p + 1 < std::size(points) ? "p0:- p1:Anna p2:-"
                                                                                  : "p0:Ben p1:- p2:Cleo");
                EXPECT_EQ(unfinished.kind, finished        ? SUnfinished::eNone
                                           : kind.readable ? SUnfinished::eNotFinished
                                                           : SUnfinished::eRefused);
                EXPECT_EQ(unfinished.opened, p == 0                       ? SUnfinished::eSaveBefore
                                             : p + 1 < std::size(points) ? SUnfinished::eBackup
                                                                         : SUnfinished::eFilesFound);
                library->WaitForBackup();
                for (const char* name : {"Tag.tab", "Media.hmd"})
                    EXPECT_EQ(CTempFolder::Get(seed.folders.File(std::string("Backup/") + name)),
                              CTempFolder::Get(seed.folders.File(name)))
                        << name << ": the backup is not what was opened";
                std::set<std::string> all;
                for (const std::string& folder : {db, outside}) {
                    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
                        if (entry.is_regular_file() && !entry.is_symlink())
                            all.insert(CTempFolder::Get(entry.path().string()));
                    }
                }
                for (std::size_t i = 0; i < saved.size(); ++i)
                    EXPECT_TRUE(all.contains(saved[i])) << names[i / 2] << (i % 2 ? " as found" : " as saved") << " lost";
                for (const char* name : names)
                    EXPECT_EQ(fs::is_symlink(seed.folders.File(name)), linked) << name << ": the user's link was replaced";
                for (const std::string& folder : unfinished.keptElsewhere) {
                    EXPECT_TRUE(linked);
                    EXPECT_TRUE(fs::equivalent(fs::path(folder).parent_path(), outside)) << folder;
                }
                // Out of the way of the next save, kept.
                EXPECT_FALSE(fs::exists(fs::symlink_status(seed.folders.File("Save.journal"))));
                ASSERT_EQ(unfinished.inTheWay.size(), kind.inTheWay ? 1u : 0u);
                for (const std::string& path : unfinished.inTheWay) {
                    EXPECT_EQ(fs::path(path).filename(), "Save.journal");
                    EXPECT_TRUE(fs::exists(fs::symlink_status(path)));
                }
                if (kind.inTheWay) {
                    // What stood in the journal's place would have refused every save.
                    library->MarkDirty();
                    EXPECT_EQ(library->Save(), 1) << library->GetSaveError();
                }
            }
        }
    }
}

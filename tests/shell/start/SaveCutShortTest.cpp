// A save of the library cut short, as the program's next start meets it: a child process saves the
// program's own library (in the data folder, where the settings' temporary files are cleaned up
// too) and is killed at a write point of the save, or that save is left as a journal that cannot be
// finished; then the program starts as the user starts it. It opens one whole save, never the tag
// table of one with the media table of another, and says so when it could not open the last.

#include "Main/core/resources/AppResources.h"
#include "Main/library/database/MediaFileInfo.h"
#include "Main/library/database/MediaTable.h"
#include "Main/library/database/TagTable.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/library/manager/SaveJournal.h"
#include "Main/library/tree/MediaTree.h"
#include "Main/core/io/FileFunctions.h"
#include "Platform/base/Folders.h"
#include "tests/library/TestPictures.h"
#include "tests/library/support/EarlierSaveJournal.h"
#include "tests/library/support/WriteFaults.h"
#include "tests/shell/start/StartedProgram.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kPanelFlags = 1022;
constexpr const char* kLibraryFiles[] = {"Tag.tab", "Media.hmd", "Mediatree.tre", "Active.abm"};
// What the user sees of a field Guests (the template's People has tags of its own) at each state:
// the seed (also the backup a load makes), the save after it (p0 given Ben), and the save cut short
// (Anna deleted, Cleo given her number and p2). The new tag table with the save before's media
// would show p1 as Cleo.
constexpr const char* kBackupSeen = "p0:- p1:Anna p2:-";
constexpr const char* kBeforeSeen = "p0:Ben p1:Anna p2:-";
constexpr const char* kAfterSeen = "p0:Ben p1:- p2:Cleo";

// A new file a child's save left in the folder for the library file: empty when none.
std::string NewFileOf(const std::string& folder, const char* name)
{
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const std::string file = entry.path().filename().string();
        if (file.rfind(std::string(".") + name + ".", 0) == 0 && file.ends_with(".tmp"))
            return entry.path().string();
    }
    return {};
}

class SaveCutShort : public CStartedProgram
{
protected:
    void SetUp() override
    {
        CStartedProgram::SetUp();
        const std::string data = m_home.dataFolder;
        std::ofstream(data + "/Main.cfg") << "[UIConfig]\nVersion=1500\nFirstLaunch=0\n";
        // The seed, as the program keeps it: p1 tagged Anna.
        for (int i = 0; i < 4; ++i)
            m_media[i] = m_home.Path("p" + std::to_string(i) + ".jpg");
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(WriteJpegFile(m_media[i], MakeGradient(16 + i, 16).get()));
        CMediaLibrary library(nullptr, data.c_str(), data.c_str());
        const std::string tagTemplate = GetProgramFolder() + "/DefaultTag0.tab";
        CopyFileIfMissing(library.GetTagTable(), tagTemplate.c_str());
        ASSERT_EQ(library.Load(), 1);
        const int guests = library.AddField("Guests", kPanelFlags, -1);
        const int anna = library.AddTag(guests, CTagTable::kNone, -1, "Anna");
        library.AddTag(guests, CTagTable::kNone, -1, "Ben");
        for (int i = 0; i < 3; ++i) {
            CMediaFileInfo info(m_media[i].c_str());
            library.GetMediaTable()->AddRecord(nullptr, 0, info);
        }
        library.MarkDirty();
        library.GetMediaTree()->LoadOrBuild();
        library.SetFieldValue(library.FindMedia(m_media[1].c_str()), guests, anna, nullptr);
        // Nodes to click on.
        library.GroupNodeBy(0, guests);
        ASSERT_GT(library.GetMediaTree()->GetNodeCount(), 1);
        ASSERT_EQ(library.Save(), 1);
        library.WaitForBackup();
    }

    // In a child: the program's library loaded (its backup is then the seed), p0 given Ben and
    // saved, then Anna dropped for Cleo and saved with `fault` set up right before that save. The
    // child then ends without saving again. Whether the fault killed it.
    bool SaveInAChild(const std::function<void(CMediaLibrary& library)>& fault, std::string data = {})
    {
        if (data.empty())
            data = m_home.dataFolder;
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            auto library = std::make_unique<CMediaLibrary>(nullptr, data.c_str(), data.c_str());
            if (library->Load() == 1) {
                library->WaitForBackup();
                const int guests = library->GetTagTable()->FindField("Guests");
                const int anna = library->GetTagTable()->FindTag(guests, "Anna", -1);
                library->SetFieldValue(library->FindMedia(m_media[0].c_str()), guests,
                                       library->GetTagTable()->FindTag(guests, "Ben", -1), nullptr);
                if (library->Save() == 1) {
                    library->DeleteTag(guests, anna);
                    const int cleo = library->AddTag(guests, CTagTable::kNone, -1, "Cleo");
                    library->SetFieldValue(library->FindMedia(m_media[2].c_str()), guests, cleo, nullptr);
                    WriteJpegFile(m_media[3], MakeGradient(20, 16).get());
                    CMediaFileInfo info(m_media[3].c_str());
                    library->GetMediaTable()->AddRecord(nullptr, 0, info);
                    library->MarkDirty();
                    if (cleo == anna) {
                        fault(*library);
                        library->Save();
                    }
                }
            }
            // Never freed: its destructor would save.
            _exit(0);
        }
        int status = 0;
        EXPECT_EQ(waitpid(child, &status, 0), child);
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

    // What the open library shows of the Guests field; "p3" when the media of the save cut
    // short is there too.
    std::string Seen() const
    {
        if (!g_mediaLibrary)
            return "no library";
        const CTagTable& tags = *g_mediaLibrary->GetTagTable();
        const int guests = tags.FindField("Guests");
        std::string seen;
        for (int n = 0; n < 3; ++n) {
            const int tag = g_mediaLibrary->GetMediaTable()->GetValue(g_mediaLibrary->FindMedia(m_media[n].c_str()), guests);
            const char* name = tag >= 0 && tag != CMediaTable::kNoValue ? tags.GetTagName(guests, tag) : nullptr;
            seen += std::string(n ? " " : "") + "p" + std::to_string(n) + ":" + (name ? name : "-");
        }
        const bool p3 = g_mediaLibrary->FindMedia(m_media[3].c_str()) >= 0;
        return seen == kAfterSeen && !p3 ? seen + " without p3" : seen;
    }

    // The messages shown since the start, one string.
    static std::string Shown()
    {
        std::string shown;
        for (const SShownMessage& message : Witness().messages)
            shown += message.text + "\n----\n";
        return shown;
    }

    // One message since the start, holding the texts in order (each text's own words, up to its
    // first blank to fill), or none when `told` is empty. When it says where files were kept, the
    // folder is named and holds them: the files found in place of the backup (12201), the new files
    // of the save cut short (12204, and beside the backup when they were complete).
    static void ExpectTold(const std::vector<unsigned>& told, bool newFilesKept)
    {
        ASSERT_EQ(Witness().messages.size(), told.empty() ? 0u : 1u) << Shown();
        if (told.empty())
            return;
        const std::string& text = Witness().messages[0].text;
        std::size_t at = 0;
        for (const unsigned id : told) {
            const std::string words = UiText(id).substr(0, UiText(id).find('%'));
            ASSERT_FALSE(words.empty()) << id;
            at = text.find(words, at);
            EXPECT_NE(at, std::string::npos) << "text " << id << " missing in: " << text;
        }
        const std::string kept = g_mediaLibrary->GetUnfinishedSave().keptIn;
        const bool backup = std::find(told.begin(), told.end(), 12201u) != told.end();
        if (!backup && !newFilesKept)
            return;
        ASSERT_FALSE(kept.empty());
        EXPECT_NE(text.find(kept), std::string::npos);
        if (backup) {
            EXPECT_TRUE(fs::is_regular_file(kept + "/Tag.tab"));
            EXPECT_TRUE(fs::is_regular_file(kept + "/Media.hmd")) << "the media table before was not kept";
        }
        std::error_code none;
        EXPECT_EQ(!fs::is_empty(kept + "/Unfinished save", none) && !none, newFilesKept);
    }

    std::string m_media[4];
};

} // namespace

// Killed at each write point of a save from its journal on (the journal on the disk, each file
// renamed into place, all renamed with the journal still there), the next start of the program
// opens the save cut short, whole, without a word: also when Tag.tab is a link to a file kept
// elsewhere (the link stays), when the files show another account as their owner (a folder shared
// between accounts, a disk that shows every file with one owner), and when a node of the tree was
// clicked right before the kill (its current node, which the tree writes into Mediatree.tre at
// once, waits for the save). A journal of the earlier layout, without digests, is never finished:
// before any rename the start opens the save before, after a rename the backup, each with a
// message that says so and where the new files are kept. (A flush changes nothing a start sees;
// the library's own kill test counts every point.) Before, the start cleaned the data folder of
// temporary files before the library was loaded, so a journal lost the new files it had still to
// rename, and the library opened the new tag table beside the old media table, without a word; a
// click after the tree's rename, a linked Tag.tab or another owner opened the backup or a mix.
TEST_F(SaveCutShort, KilledAtAnyWritePointTheNextStartOpensOneWholeSave)
{
    const std::string data = m_home.dataFolder;
    const std::string start = m_home.Path("start");
    const std::string outside = m_home.Path("other disk");
    fs::copy(data, start, fs::copy_options::recursive);
    const struct
    {
        const char* what;
        const char* name;
    } points[] = {{"rename", "Tag.tab"}, {"rename", "Media.hmd"}, {"rename", "Mediatree.tre"},
                  {"rename", "Active.abm"}, {"unlink", "Save.journal"}};
    enum eHow
    {
        eAsWritten,
        eLinkedTags,
        eOtherOwner,
        eWithoutDigests,
        eClicked,
    };
    const char* const hows[] = {"as written", "Tag.tab a link to a file kept elsewhere",
                                "the files of another account", "the journal without digests",
                                "a node of the tree clicked right before"};
    for (const eHow how : {eAsWritten, eLinkedTags, eOtherOwner, eWithoutDigests, eClicked}) {
        if (how == eOtherOwner && geteuid() != 0) {
            std::printf("[ SKIPPED ] %s: only the superuser can give a file to another user\n", hows[how]);
            continue;
        }
        for (std::size_t p = 0; p < std::size(points); ++p) {
            const auto& point = points[p];
            SCOPED_TRACE(std::string(hows[how]) + ", killed before the " + point.what + " of " + point.name);
            fs::remove_all(data);
            fs::remove_all(outside);
            fs::copy(start, data, fs::copy_options::recursive);
            if (how == eLinkedTags) {
                fs::create_directory(outside);
                fs::rename(data + "/Tag.tab", outside + "/Tag.tab");
                fs::create_symlink(outside + "/Tag.tab", data + "/Tag.tab");
            }
            ASSERT_TRUE(SaveInAChild([&point, how](CMediaLibrary& library) {
                if (how == eClicked)
                    AtWritePointNaming(point.what, point.name, [&library] {
                        // The tree view's click: the library shows another node.
                        CMediaTree& tree = *library.GetMediaTree();
                        int node = tree.GetNodeCount() - 1;
                        while (node > 0 && (!tree.GetNode(node) || node == tree.GetCurrentNode()))
                            --node;
                        if (node <= 0)
                            _exit(6);
                        library.SetViewMode(node);
                    });
                KillAtWritePointNaming(point.what, point.name);
            }));
            ASSERT_TRUE(fs::exists(data + "/Save.journal"));
            if (how == eOtherOwner) {
                for (const fs::directory_entry& entry : fs::directory_iterator(data)) {
                    if (entry.is_regular_file()) {
                        ASSERT_EQ(::chown(entry.path().c_str(), 65534, 65534), 0);
                    }
                }
            }
            if (how == eWithoutDigests) {
                ASSERT_TRUE(DropJournalDigests(data + "/Save.journal"));
            }
            Witness().messages.clear();
            ASSERT_TRUE(Start());
            // A journal without digests is finished by no start: its files are of the save before
            // until the first rename, of two saves after it, and all of the save once renamed.
            const bool neverFinished = how == eWithoutDigests && p + 1 < std::size(points);
            if (neverFinished && p == 0) {
                EXPECT_EQ(Seen(), kBeforeSeen);
                ExpectTold({12197, 12199, 12204}, true);
            } else if (neverFinished) {
                EXPECT_EQ(Seen(), kBackupSeen);
                ExpectTold({12197, 12200, 12201}, true);
            } else {
                EXPECT_EQ(Seen(), kAfterSeen) << "a save whose journal was on the disk was not finished";
                EXPECT_EQ(Shown(), "");
            }
            if (how == eLinkedTags) {
                EXPECT_TRUE(fs::is_symlink(data + "/Tag.tab")) << "the user's link was replaced";
            }
            Close();
            theApp.ExitInstance();
        }
    }
}

// A journal the start cannot finish never opens files of two saves: a start killed after the new
// tag table took its place, whose other new files are gone, opens the backup and says so (the
// files found kept aside); one whose new files are not all there opens the save before and says
// that it is lost (its new files kept aside); a journal that names a file not of the library (the
// program's own settings beside it) renames nothing, keeps the save's new files aside and is told
// once, as the save before is opened. A save whose rename failed
// and whose program was then killed is finished by the next start, without a word: the new files
// not yet in place stayed.
TEST_F(SaveCutShort, AJournalThatCannotBeFinishedIsToldAndNeverOpensAMix)
{
    const std::string data = m_home.dataFolder;
    const struct
    {
        const char* name;
        std::function<void(CMediaLibrary&)> fault;
        std::function<void(const std::string& data)> after; // what becomes of the files before the start
        const char* seen;
        std::vector<unsigned> told; // the texts of the one message, in order; none when empty
        bool newFilesKept;          // the complete new files of the save cut short were kept aside
        std::vector<std::string> keptNew = {}; // those kept (the files it changed), by the file each was for
    } cases[] = {
        {"killed after the new tag table took its place, the other new files gone",
         [](CMediaLibrary&) { KillAtWritePointNaming("rename", "Media.hmd"); },
         [](const std::string& data) {
             for (const char* name : {"Media.hmd", "Mediatree.tre", "Active.abm"})
                 fs::remove(NewFileOf(data, name));
         },
         kBackupSeen, {12197, 12200, 12201}, false},
        {"killed before any rename, a new file gone", [](CMediaLibrary&) { KillAtWritePointNaming("rename", "Tag.tab"); },
         [](const std::string& data) { fs::remove(NewFileOf(data, "Media.hmd")); }, kBeforeSeen, {12197, 12199, 12204},
         true, {"Tag.tab"}},
        {"a rename that failed, then killed",
         [](CMediaLibrary&) { FailAtWritePointNaming("rename", "Media.hmd", EIO); }, {}, kAfterSeen, {}, false},
        {"a journal naming the program's settings", [](CMediaLibrary&) { KillAtWritePointNaming("rename", "Tag.tab"); },
         [](const std::string& data) {
             const std::string settings = data + "/Main.cfg";
             const std::string temp = data + "/.Main.cfg.999999.1.tmp";
             std::ofstream(temp) << "[UIConfig]\nVersion=0\n";
             const std::string bytes = Read(temp);
             std::vector<CSaveJournal::SEntry> entries;
             for (const char* name : kLibraryFiles) {
                 const std::string file = NewFileOf(data, name);
                 const std::string content = Read(file);
                 entries.push_back({data + "/" + name, file, content.size(),
                                    CSaveJournal::Add(CSaveJournal::kDigestStart, content)});
             }
             entries.push_back({settings, temp, bytes.size(), CSaveJournal::Add(CSaveJournal::kDigestStart, bytes)});
             ASSERT_TRUE(CSaveJournal::Write(data + "/Save.journal", entries));
         },
         kBeforeSeen, {12198, 12199, 12204}, true, {"Media.hmd", "Tag.tab"}},
        {"a journal naming Tag.tab by another path", [](CMediaLibrary&) { KillAtWritePointNaming("rename", "Tag.tab"); },
         [](const std::string& data) {
             std::vector<CSaveJournal::SEntry> entries;
             for (const char* name : kLibraryFiles) {
                 const std::string file = NewFileOf(data, name);
                 const std::string content = Read(file);
                 entries.push_back({data + "/" + name, file, content.size(),
                                    CSaveJournal::Add(CSaveJournal::kDigestStart, content)});
             }
             entries[0].target = data + "/./Tag.tab";
             ASSERT_TRUE(CSaveJournal::Write(data + "/Save.journal", entries));
         },
         kBeforeSeen, {12198, 12199, 12204}, true, {"Media.hmd", "Tag.tab"}},
        {"a folder in place of the new Tag.tab", [](CMediaLibrary&) { KillAtWritePointNaming("rename", "Tag.tab"); },
         [](const std::string& data) {
             const std::string file = NewFileOf(data, "Tag.tab");
             fs::remove(file);
             fs::create_directory(file);
             std::ofstream(file + "/note.txt") << "mine";
         },
         kBeforeSeen, {12198, 12199, 12204, 12205}, true, {"Media.hmd"}},
    };
    const std::string start = m_home.Path("start");
    fs::copy(data, start, fs::copy_options::recursive);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(data);
        fs::copy(start, data, fs::copy_options::recursive);
        SaveInAChild(c.fault);
        ASSERT_TRUE(fs::exists(data + "/Save.journal"));
        if (c.after)
            c.after(data);
        const std::string settings = Read(data + "/Main.cfg");
        Witness().messages.clear();
        ASSERT_TRUE(Start());
        EXPECT_EQ(Seen(), c.seen);
        // Nothing is lost: what was found in place of the backup, or the new files of the save that
        // could not be finished.
        ExpectTold(c.told, c.newFilesKept);
        if (!c.keptNew.empty()) {
            std::vector<std::string> kept;
            for (const fs::directory_entry& entry :
                 fs::directory_iterator(g_mediaLibrary->GetUnfinishedSave().keptIn + "/Unfinished save"))
                kept.push_back(entry.path().filename().string());
            std::sort(kept.begin(), kept.end());
            EXPECT_EQ(kept, c.keptNew);
        }
        // Nothing stays in the way of the next save, nor is anything of the journal's left behind to
        // be taken for a stale file.
        for (const fs::directory_entry& entry : fs::directory_iterator(data))
            EXPECT_FALSE(entry.path().filename().string().starts_with(".") && entry.path().extension() == ".tmp")
                << entry.path();
        EXPECT_EQ(Read(data + "/Main.cfg"), settings) << "the settings were replaced";
        EXPECT_FALSE(fs::exists(data + "/Save.journal"));
        if (!c.told.empty() && c.told[0] == 12198) {
            // Told once: the next start opens the same without a word.
            Witness().messages.clear();
            ASSERT_TRUE(Restart());
            EXPECT_EQ(Seen(), c.seen);
            EXPECT_EQ(Shown(), "");
        }
        Close();
        theApp.ExitInstance();
    }
}

namespace {

// Every regular file's bytes under the folders, links not followed.
std::set<std::string> AllBytesUnder(const std::vector<std::string>& folders)
{
    std::set<std::string> all;
    for (const std::string& folder : folders) {
        std::error_code none;
        for (fs::recursive_directory_iterator it(folder, none), end; !none && it != end; it.increment(none))
            if (it->is_regular_file() && !it->is_symlink())
                all.insert(CTempFolder::Get(it->path().string()));
    }
    return all;
}

// The library's part of the folder (its files, their new files, the journal, the backup and the
// folders of files kept aside; all of it unless `libraryOnly`), as a list of its entries: the
// bytes of a file, or where a link leads.
std::string Listing(const std::string& folder, bool libraryOnly)
{
    const auto library = [](const std::string& name) {
        return std::find(std::begin(kLibraryFiles), std::end(kLibraryFiles), name) != std::end(kLibraryFiles) ||
               name == "Save.journal" || name == "Backup" || name.starts_with("Damaged") ||
               (name.starts_with(".") && name.ends_with(".tmp"));
    };
    std::vector<std::string> entries;
    std::error_code none;
    for (fs::recursive_directory_iterator it(folder, none), end; !none && it != end; it.increment(none)) {
        if (libraryOnly && !library(fs::relative(it->path(), folder).begin()->string()))
            continue;
        const fs::file_status status = it->symlink_status();
        std::string entry = it->path().string();
        if (fs::is_symlink(status))
            entry += " -> " + fs::read_symlink(it->path()).string();
        else if (fs::is_regular_file(status))
            entry += " = " + std::to_string(std::hash<std::string>{}(CTempFolder::Get(it->path().string())));
        entries.push_back(entry);
    }
    std::sort(entries.begin(), entries.end());
    std::string listing;
    for (const std::string& entry : entries)
        listing += entry + "\n";
    return listing;
}

} // namespace

// The program's start after a journal that tells nothing (bytes that are no journal, its header
// then garbage, an empty file, a folder, a pipe, a link to the journal moved elsewhere) or one of
// the earlier layout, which is never finished, left by a kill at each point between the renames,
// with the tables in the data folder or all four linked to another disk: the start judges the files
// by the new files still beside them. Before any rename it opens the save before,
// after some the backup, after all the save cut short; never the new tag table with the old media
// table, nor is such a mix made the backup. Every file of the save cut short and every file found
// stays (kept aside and named), the links stay links with the backup written through them, what
// stood in the journal's place is kept aside under its name, and a save works afterwards. Before,
// the start opened the files as they were (a mix after the first rename) and backed them up, a
// folder in the journal's place refused every save, and linked tables were replaced by plain copies.
TEST_F(SaveCutShort, AJournalThatTellsNothingLeavesTheStartToJudgeTheFiles)
{
    const std::string data = m_home.dataFolder;
    const std::string journal = data + "/Save.journal";
    const std::string start = m_home.Path("start");
    const std::string outside = m_home.Path("other disk");
    const std::string elsewhere = m_home.Path("journal elsewhere");
    fs::copy(data, start, fs::copy_options::recursive);
    const struct
    {
        const char* name;
        std::function<void()> make;
        bool keptAside; // what stood in the journal's place is kept aside under its name
        unsigned told = 12198;
    } kinds[] = {
        {"bytes that are no journal", [&] { std::ofstream(journal, std::ios::trunc) << std::string(300, '\x5a'); },
         false},
        // Readable, and never finished: its files are judged as those of a journal telling nothing.
        {"of the earlier layout, without digests", [&] { ASSERT_TRUE(DropJournalDigests(journal)); }, false, 12197},
        {"its header then garbage",
         [&] { std::ofstream(journal, std::ios::trunc) << "TvSaveJ2" << std::string("\x04\0\0\0\xff\xff", 6); }, false},
        {"empty", [&] { std::ofstream(journal, std::ios::trunc); }, false},
        {"a folder",
         [&] {
             fs::remove(journal);
             fs::create_directory(journal);
             std::ofstream(journal + "/note.txt") << "mine";
         },
         true},
        {"a pipe",
         [&] {
             fs::remove(journal);
             ASSERT_EQ(::mkfifo(journal.c_str(), 0600), 0);
         },
         true},
        {"a link to the journal moved elsewhere",
         [&] {
             fs::rename(journal, elsewhere);
             fs::create_symlink(elsewhere, journal);
         },
         true},
    };
    const char* const points[] = {"Tag.tab", "Media.hmd", "Mediatree.tre", "Active.abm", "Save.journal"};
    // Each kind of journal once, over the kill points in turn, the tables in the data folder and
    // linked by turns (the library's own test crosses every kind with every point, both ways).
    for (std::size_t k = 0; k < std::size(kinds); ++k) {
        const std::size_t p = k % std::size(points);
        const bool linked = k % 2 == 1;
        const auto& kind = kinds[k];
        SCOPED_TRACE(std::string(linked ? "linked tables, " : "") + "the journal " + kind.name +
                     ", killed before the " + (p + 1 < std::size(points) ? "rename" : "unlink") + " of " +
                     points[p]);
        for (const std::string& folder : {data, outside, elsewhere})
            fs::remove_all(folder);
        fs::copy(start, data, fs::copy_options::recursive);
        const auto fileOf = [&](const char* name) { return (linked ? outside : data) + "/" + name; };
        if (linked) {
            fs::create_directory(outside);
            for (const char* name : kLibraryFiles) {
                fs::rename(data + "/" + name, fileOf(name));
                fs::create_symlink(fileOf(name), data + "/" + name);
            }
        }
        ASSERT_TRUE(SaveInAChild([&](CMediaLibrary&) {
            KillAtWritePointNaming(p + 1 < std::size(points) ? "rename" : "unlink", points[p]);
        }));
        // What the user saved: the save cut short (each file renamed, or still its new file)
        // and the files found.
        std::vector<std::string> saved;
        for (const char* name : kLibraryFiles) {
            const std::string temp = NewFileOf(linked ? outside : data, name);
            saved.push_back(Read(temp.empty() ? fileOf(name) : temp));
            saved.push_back(Read(fileOf(name)));
        }
        kind.make();
        Witness().messages.clear();
        ASSERT_TRUE(Start());
        ASSERT_TRUE(g_mediaLibrary);
        EXPECT_EQ(Seen(), p == 0 ? kBeforeSeen : p + 1 < std::size(points) ? kBackupSeen : kAfterSeen);
        // A journal of the earlier layout whose files were all renamed is done with.
        const bool silent = kind.told == 12197 && p + 1 == std::size(points);
        ASSERT_EQ(Witness().messages.size(), silent ? 0u : 1u) << Shown();
        const std::string told = silent ? "" : Witness().messages[0].text;
        if (!silent) {
            EXPECT_NE(told.find(UiText(kind.told).substr(0, UiText(kind.told).find('%'))), std::string::npos)
                << told;
        }
        g_mediaLibrary->WaitForBackup();
        for (const char* name : {"Tag.tab", "Media.hmd"})
            EXPECT_EQ(Read(data + "/Backup/" + name), Read(data + "/" + name)) << name << ": the backup is not what was opened";
        const std::set<std::string> all = AllBytesUnder({data, outside});
        for (std::size_t i = 0; i < saved.size(); ++i)
            EXPECT_TRUE(all.contains(saved[i])) << kLibraryFiles[i / 2] << (i % 2 ? " found" : " saved") << " lost";
        if (linked) {
            for (const char* name : kLibraryFiles)
                EXPECT_TRUE(fs::is_symlink(data + "/" + name)) << name << ": the user's link was replaced";
        }
        // Kept aside, named, and out of the way of the next save.
        EXPECT_FALSE(fs::exists(fs::symlink_status(journal)));
        const auto& inTheWay = g_mediaLibrary->GetUnfinishedSave().inTheWay;
        EXPECT_EQ(inTheWay.size(), kind.keptAside ? 1u : 0u);
        for (const std::string& kept : inTheWay) {
            EXPECT_NE(told.find(kept), std::string::npos) << told;
            EXPECT_EQ(fs::path(kept).filename(), "Save.journal");
            EXPECT_TRUE(fs::exists(fs::symlink_status(kept)));
        }
        for (const std::string& folder : g_mediaLibrary->GetUnfinishedSave().keptElsewhere) {
            EXPECT_TRUE(fs::equivalent(fs::path(folder).parent_path(), outside)) << folder;
            EXPECT_NE(told.find(folder), std::string::npos) << told;
        }
        g_mediaLibrary->MarkDirty();
        EXPECT_EQ(g_mediaLibrary->Save(), 1) << g_mediaLibrary->GetSaveError();
        Close();
        theApp.ExitInstance();
    }
}

// A start that deals with a save cut short (its journal of the earlier layout, which is never
// finished, or one that tells nothing) is itself killed at a step of that: putting the backup in
// place of files of two saves (the first file, or Tag.tab, the last), keeping the save's new files
// aside (halfway, or the last), or moving aside a folder in the journal's place; the tables in the
// data folder or linked to another disk. The next start opens one whole save (the backup over files
// of two saves, else the save before), says so once, backs up only that, and every file the save
// wrote or the start found is kept, in a folder its message names. Before, the journal was removed
// before any of that, so the next start found no journal, removed the save's new files as stale and
// opened the files of two saves as they were, then made them the backup.
TEST_F(SaveCutShort, AStartKilledWhileItDealsWithASaveCutShortLeavesTheNextOneWholeSave)
{
    const std::string data = m_home.dataFolder;
    const std::string journal = data + "/Save.journal";
    const std::string start = m_home.Path("start");
    const std::string outside = m_home.Path("other disk");
    fs::copy(data, start, fs::copy_options::recursive);
    enum eJournal
    {
        eEarlierLayout,
        eBytes,
        eFolder,
    };
    const char* const journals[] = {"of the earlier layout", "of bytes that are no journal", "a folder"};
    const struct
    {
        eJournal kind;
        const char* saveKilledAt; // the rename before which the save was killed
        const char* what;         // the start's write point it is killed at
        const char* name;
        long nth;
        bool linked;
    } cases[] = {
        // Killed before the rename of Media.hmd: Tag.tab is the new one, the others old. The start
        // keeps a file found (its first rename), puts the backup's in its place (the second; the
        // tree and the view settings are the backup's already), Media.hmd first and Tag.tab last,
        // then keeps the new files aside (the view settings', the tree's, Media.hmd's third).
        {eEarlierLayout, "Media.hmd", "rename", "Media.hmd", 2, false},
        {eEarlierLayout, "Media.hmd", "rename", "Tag.tab", 2, true},
        {eBytes, "Media.hmd", "rename", "Media.hmd", 3, true},
        {eBytes, "Media.hmd", "unlink", "Save.journal", 1, false},
        {eFolder, "Media.hmd", "rename", "Save.journal", 1, false},
        // Killed before any rename: the save before, the save's new files all there and kept aside
        // from the last.
        {eEarlierLayout, "Tag.tab", "rename", "Media.hmd", 1, false},
        {eBytes, "Tag.tab", "rename", "Tag.tab", 1, true},
    };
    for (const auto& c : cases) {
        const bool mixed = std::string(c.saveKilledAt) != "Tag.tab";
        SCOPED_TRACE(std::string(c.linked ? "linked tables, " : "") + "the journal " + journals[c.kind] +
                     ", the save killed before the rename of " + c.saveKilledAt + ", the start before " + c.what +
                     " #" + std::to_string(c.nth) + " of " + c.name);
        for (const std::string& folder : {data, outside})
            fs::remove_all(folder);
        fs::copy(start, data, fs::copy_options::recursive);
        const auto fileOf = [&](const char* name) { return (c.linked ? outside : data) + "/" + name; };
        if (c.linked) {
            fs::create_directory(outside);
            for (const char* name : kLibraryFiles) {
                fs::rename(data + "/" + name, fileOf(name));
                fs::create_symlink(fileOf(name), data + "/" + name);
            }
        }
        ASSERT_TRUE(SaveInAChild([&](CMediaLibrary&) { KillAtWritePointNaming("rename", c.saveKilledAt); }));
        // Every file the save wrote (renamed, or still its new file) and every file found.
        std::vector<std::string> saved;
        for (const char* name : kLibraryFiles) {
            const std::string temp = NewFileOf(c.linked ? outside : data, name);
            saved.push_back(Read(temp.empty() ? fileOf(name) : temp));
            saved.push_back(Read(fileOf(name)));
        }
        if (c.kind == eEarlierLayout) {
            ASSERT_TRUE(DropJournalDigests(journal));
        } else if (c.kind == eBytes) {
            std::ofstream(journal, std::ios::trunc) << std::string(300, '\x5a');
        } else {
            fs::remove(journal);
            fs::create_directory(journal);
        }

        // The start, in a child killed at the point.
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            alarm(30);
            KillAtWritePointNaming(c.what, c.name, c.nth);
            Start();
            _exit(7);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the start was not killed there";

        Witness().messages.clear();
        ASSERT_TRUE(Start());
        ASSERT_TRUE(g_mediaLibrary);
        EXPECT_EQ(Seen(), mixed ? kBackupSeen : kBeforeSeen);
        ASSERT_EQ(Witness().messages.size(), 1u) << Shown();
        const std::string told = Witness().messages[0].text;
        for (const unsigned id : {c.kind == eEarlierLayout ? 12197u : 12198u, mixed ? 12200u : 0u})
            if (id) {
                EXPECT_NE(told.find(UiText(id).substr(0, UiText(id).find('%'))), std::string::npos) << told;
            }
        g_mediaLibrary->WaitForBackup();
        for (const char* name : {"Tag.tab", "Media.hmd"})
            EXPECT_EQ(Read(data + "/Backup/" + name), Read(data + "/" + name)) << name << ": the backup is not what was opened";
        // Each file is in place or in a folder the message names.
        const CMediaLibrary::SUnfinishedSave& save = g_mediaLibrary->GetUnfinishedSave();
        std::vector<std::string> named = save.keptElsewhere;
        if (!save.keptIn.empty())
            named.push_back(save.keptIn);
        for (const std::string& folder : named)
            EXPECT_NE(told.find(folder), std::string::npos) << folder << " is not named in: " << told;
        std::set<std::string> inPlace;
        for (const char* name : kLibraryFiles)
            inPlace.insert(Read(data + "/" + name));
        const std::set<std::string> kept = AllBytesUnder(named);
        for (std::size_t i = 0; i < saved.size(); ++i)
            EXPECT_TRUE(inPlace.contains(saved[i]) || kept.contains(saved[i]))
                << kLibraryFiles[i / 2] << (i % 2 ? " found" : " saved") << " lost or kept where no message says";
        if (c.linked) {
            for (const char* name : kLibraryFiles)
                EXPECT_TRUE(fs::is_symlink(data + "/" + name)) << name << ": the user's link was replaced";
        }
        EXPECT_FALSE(fs::exists(fs::symlink_status(journal)));
        EXPECT_FALSE(fs::exists(CSaveJournal::BackupNotePath(journal)));
        if (c.kind == eFolder) {
            ASSERT_EQ(save.inTheWay.size(), 1u);
            EXPECT_NE(told.find(save.inTheWay[0]), std::string::npos) << told;
        }
        g_mediaLibrary->MarkDirty();
        EXPECT_EQ(g_mediaLibrary->Save(), 1) << g_mediaLibrary->GetSaveError();
        Close();
        theApp.ExitInstance();
    }

    // Killed after the journal went, before the note that the backup was chosen: the next start
    // opens what the killed one put in place and drops the note, which would else choose the
    // backup for some later journal.
    SCOPED_TRACE("the start killed before the note of the backup went");
    fs::remove_all(data);
    fs::copy(start, data, fs::copy_options::recursive);
    ASSERT_TRUE(SaveInAChild([](CMediaLibrary&) { KillAtWritePointNaming("rename", "Media.hmd"); }));
    std::ofstream(journal, std::ios::trunc) << std::string(300, '\x5a');
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        alarm(30);
        KillAtWritePointNaming("unlink", fs::path(CSaveJournal::BackupNotePath(journal)).filename().string());
        Start();
        _exit(7);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the start was not killed there";
    ASSERT_TRUE(fs::exists(CSaveJournal::BackupNotePath(journal)));
    Witness().messages.clear();
    ASSERT_TRUE(Start());
    EXPECT_EQ(Seen(), kBackupSeen);
    EXPECT_FALSE(fs::exists(CSaveJournal::BackupNotePath(journal)));
}

// A journal that tells nothing, with a new file of an earlier program killed while it wrote still
// beside the tables (on a linked disk, which no start cleans up): only the new files of the last
// save tell what the files are. After a save that renamed all its files, the stale file is older
// than the table it was for, and the files open as they are, the stale file left where it is;
// beside the new files of a save killed before its renames, the save before opens and only the last
// save's new files are kept as those it wrote. Before, the stale file alone made the start open the
// save before and keep it as the file the last save wrote.
TEST_F(SaveCutShort, NewFilesOfAnEarlierProgramDoNotPassForTheLastSaves)
{
    const std::string data = m_home.dataFolder;
    const std::string outside = m_home.Path("other disk");
    const std::string start = m_home.Path("start");
    fs::copy(data, start, fs::copy_options::recursive);
    const struct
    {
        const char* name;
        const char* what; // the save's write point it is killed at
        const char* at;
        const char* seen;
        std::vector<unsigned> told;
    } cases[] = {
        {"after a save that renamed all its files", "unlink", "Save.journal", kAfterSeen, {12198, 12203}},
        {"beside the new files of a save killed before its renames", "rename", "Tag.tab", kBeforeSeen,
         {12198, 12199, 12204}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& folder : {data, outside})
            fs::remove_all(folder);
        fs::copy(start, data, fs::copy_options::recursive);
        fs::create_directory(outside);
        for (const char* name : kLibraryFiles) {
            fs::rename(data + "/" + name, outside + "/" + name);
            fs::create_symlink(outside + "/" + name, data + "/" + name);
        }
        ASSERT_TRUE(SaveInAChild([&](CMediaLibrary&) { KillAtWritePointNaming(c.what, c.at); }));
        // Written after the save before this one and before this save's new files, or long before the
        // files saved.
        const std::string stale = outside + "/.Tag.tab.999999.1.tmp";
        std::ofstream(stale) << "stale";
        const fs::file_time_type before = fs::last_write_time(outside + "/Media.hmd");
        const std::string newer = NewFileOf(outside, "Media.hmd");
        fs::last_write_time(stale, newer.empty() ? before - std::chrono::minutes(1)
                                                 : before + (fs::last_write_time(newer) - before) / 2);
        std::ofstream(data + "/Save.journal", std::ios::trunc) << std::string(300, '\x5a');
        Witness().messages.clear();
        ASSERT_TRUE(Start());
        EXPECT_EQ(Seen(), c.seen);
        ASSERT_EQ(Witness().messages.size(), 1u) << Shown();
        const std::string told = Witness().messages[0].text;
        std::size_t at = 0;
        for (const unsigned id : c.told) {
            at = told.find(UiText(id).substr(0, UiText(id).find('%')), at);
            EXPECT_NE(at, std::string::npos) << id << " missing in: " << told;
        }
        EXPECT_EQ(CTempFolder::Get(stale), "stale") << "the stale file was taken for the last save's";
        Close();
        theApp.ExitInstance();
    }
}

// What stands in the way of the next save, after a save cut short, is kept aside where it is: a
// folder in place of the new Tag.tab on the disk a link leads to stays on that disk (a folder cannot
// be moved across disks), named. A folder in the journal's place that cannot be moved aside is said,
// with what to do, as every save fails while it is there. Before, the first was moved into the
// library's folder (or, across disks, left unnamed) and the second left without a word.
TEST_F(SaveCutShort, WhatStandsInTheWayIsKeptAsideWhereItIsOrSaid)
{
    const std::string data = m_home.dataFolder;
    const std::string outside = m_home.Path("other disk");
    const std::string journal = data + "/Save.journal";
    fs::create_directory(outside);
    for (const char* name : kLibraryFiles) {
        fs::rename(data + "/" + name, outside + "/" + name);
        fs::create_symlink(outside + "/" + name, data + "/" + name);
    }
    const std::string start = m_home.Path("start");
    fs::copy(data, start, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    const std::string startOutside = m_home.Path("start other disk");
    fs::copy(outside, startOutside, fs::copy_options::recursive);
    for (const bool journalStays : {false, true}) {
        SCOPED_TRACE(journalStays ? "a folder in the journal's place that cannot be moved"
                                  : "a folder in place of the new Tag.tab on the other disk");
        for (const std::string& folder : {data, outside})
            fs::remove_all(folder);
        fs::copy(start, data, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        fs::copy(startOutside, outside, fs::copy_options::recursive);
        ASSERT_TRUE(SaveInAChild([](CMediaLibrary&) { KillAtWritePointNaming("rename", "Tag.tab"); }));
        std::string inTheWay;
        if (journalStays) {
            inTheWay = journal;
            fs::remove(journal);
            fs::create_directory(journal);
            FailAtWritePointNaming("rename", "Save.journal", EIO);
        } else {
            inTheWay = NewFileOf(outside, "Tag.tab");
            fs::remove(inTheWay);
            fs::create_directory(inTheWay);
        }
        std::ofstream(inTheWay + "/note.txt") << "mine";
        Witness().messages.clear();
        ASSERT_TRUE(Start());
        FailAtWritePointNaming("", "", 0);
        ASSERT_EQ(Witness().messages.size(), 1u) << Shown();
        const std::string told = Witness().messages[0].text;
        const CMediaLibrary::SUnfinishedSave& save = g_mediaLibrary->GetUnfinishedSave();
        if (journalStays) {
            EXPECT_NE(told.find(FormatUiText(12207, journal)), std::string::npos) << told;
            EXPECT_TRUE(fs::is_directory(journal));
            g_mediaLibrary->MarkDirty();
            EXPECT_LT(g_mediaLibrary->Save(), 1);
        } else {
            ASSERT_EQ(save.inTheWay.size(), 1u);
            const std::string kept = save.inTheWay[0];
            EXPECT_TRUE(fs::equivalent(fs::path(kept).parent_path().parent_path(), outside)) << kept;
            EXPECT_EQ(CTempFolder::Get(kept + "/note.txt"), "mine");
            EXPECT_NE(told.find(kept), std::string::npos) << told;
            EXPECT_FALSE(fs::exists(inTheWay));
            g_mediaLibrary->MarkDirty();
            EXPECT_EQ(g_mediaLibrary->Save(), 1) << g_mediaLibrary->GetSaveError();
        }
        Close();
        theApp.ExitInstance();
    }
}

// Tables linked to another disk that is not mounted at the start after a save cut short: the start
// names the folder that is missing, opens nothing and changes nothing (the links, the journal and
// the new files stay); the next start, with the disk back, finishes the save. So also when the disk
// leaves the empty folder it is mounted on, and when the library's links lead to it through links
// in another folder. Before, the start took the dangling links for damaged files, dropped the
// journal and replaced the links with plain copies of the backup (still so for an empty mount point
// or a second link). A switch to such a library from the running program is refused the same way
// and keeps the library that is open.
TEST_F(SaveCutShort, TablesLinkedToAFolderThatIsAwayWaitForIt)
{
    const std::string data = m_home.dataFolder;
    const std::string start = m_home.Path("start");
    const std::string outside = m_home.Path("other disk");
    const std::string away = m_home.Path("unmounted");
    const std::string hops = m_home.Path("links");
    fs::copy(data, start, fs::copy_options::recursive);
    enum eAway
    {
        eMissing,
        eEmptyMountPoint,
        eThroughTwoLinks,
    };
    const struct
    {
        const char* point;
        eAway how;
        const char* name;
    } cases[] = {
        {"Tag.tab", eMissing, "the folder missing"},
        {"Mediatree.tre", eMissing, "the folder missing"},
        {"Tag.tab", eEmptyMountPoint, "the folder there and empty"},
        {"Mediatree.tre", eThroughTwoLinks, "each table linked to a link in another folder"},
    };
    for (const auto& c : cases) {
        const char* point = c.point;
        SCOPED_TRACE(std::string(c.name) + ", killed before the rename of " + point);
        for (const std::string& folder : {data, outside, away, hops})
            fs::remove_all(folder);
        fs::copy(start, data, fs::copy_options::recursive);
        fs::create_directory(outside);
        fs::create_directory(hops);
        for (const char* name : kLibraryFiles) {
            fs::rename(data + "/" + name, outside + "/" + name);
            if (c.how == eThroughTwoLinks) {
                fs::create_symlink(outside + "/" + name, hops + "/" + name);
                fs::create_symlink(hops + "/" + name, data + "/" + name);
            } else {
                fs::create_symlink(outside + "/" + name, data + "/" + name);
            }
        }
        ASSERT_TRUE(SaveInAChild([point](CMediaLibrary&) { KillAtWritePointNaming("rename", point); }));
        ASSERT_TRUE(fs::exists(data + "/Save.journal"));
        fs::rename(outside, away);
        if (c.how == eEmptyMountPoint)
            fs::create_directory(outside);
        const std::string before = Listing(data, true) + Listing(away, false) + Listing(hops, false);
        Witness().messages.clear();
        ASSERT_TRUE(Start());
        EXPECT_FALSE(IsLibraryOpen());
        ASSERT_EQ(Witness().messages.size(), 1u) << Shown();
        EXPECT_NE(Witness().messages[0].text.find(outside), std::string::npos) << Shown();
        Close();
        theApp.ExitInstance();
        EXPECT_EQ(Listing(data, true) + Listing(away, false) + Listing(hops, false), before)
            << "the start changed the library";

        fs::remove(outside);
        fs::rename(away, outside);
        Witness().messages.clear();
        ASSERT_TRUE(Start());
        EXPECT_EQ(Seen(), kAfterSeen);
        EXPECT_EQ(Shown(), "");
        for (const char* name : kLibraryFiles)
            EXPECT_TRUE(fs::is_symlink(data + "/" + name)) << name;
        Close();
        theApp.ExitInstance();
    }

    {
        // Still opened: the disk there, one table's file deleted by hand while the other links
        // into its folder lead to files. That is no disk away.
        SCOPED_TRACE("one linked file deleted on a disk that is there");
        for (const std::string& folder : {data, outside, away, hops})
            fs::remove_all(folder);
        fs::copy(start, data, fs::copy_options::recursive);
        fs::create_directory(outside);
        for (const char* name : kLibraryFiles) {
            fs::rename(data + "/" + name, outside + "/" + name);
            fs::create_symlink(outside + "/" + name, data + "/" + name);
        }
        fs::remove(outside + "/Active.abm");
        Witness().messages.clear();
        ASSERT_TRUE(Start());
        EXPECT_TRUE(IsLibraryOpen());
        for (const SShownMessage& shown : Witness().messages)
            EXPECT_EQ(shown.text.find("which is not there now"), std::string::npos) << shown.text;
        Close();
        theApp.ExitInstance();
    }

    SCOPED_TRACE("a switch to the library from the running program");
    const std::string second = m_home.Path("second library");
    for (const std::string& folder : {data, outside, away, second})
        fs::remove_all(folder);
    fs::copy(start, data, fs::copy_options::recursive);
    fs::copy(start, second, fs::copy_options::recursive);
    fs::create_directory(outside);
    for (const char* name : kLibraryFiles) {
        fs::rename(second + "/" + name, outside + "/" + name);
        fs::create_symlink(outside + "/" + name, second + "/" + name);
    }
    ASSERT_TRUE(SaveInAChild([](CMediaLibrary&) { KillAtWritePointNaming("rename", "Tag.tab"); }, second));
    ASSERT_TRUE(fs::exists(second + "/Save.journal"));
    fs::rename(outside, away);
    const std::string before = Listing(second, true) + Listing(away, false);
    ASSERT_TRUE(Start());
    ASSERT_EQ(Seen(), kBackupSeen);
    Witness().messages.clear();
    EXPECT_EQ(theApp.SwitchLibrary((second + "/Media.hmd").c_str()), 0);
    ASSERT_EQ(Witness().messages.size(), 1u) << Shown();
    EXPECT_NE(Witness().messages[0].text.find(outside), std::string::npos) << Shown();
    EXPECT_TRUE(fs::equivalent(g_mediaLibrary->GetDatabaseFolder(), data));
    EXPECT_EQ(Seen(), kBackupSeen);
    EXPECT_EQ(Listing(second, true) + Listing(away, false), before) << "the switch changed the library";

    fs::rename(away, outside);
    Witness().messages.clear();
    EXPECT_EQ(theApp.SwitchLibrary((second + "/Media.hmd").c_str()), 1);
    EXPECT_EQ(Seen(), kAfterSeen);
    EXPECT_EQ(Shown(), "");
    for (const char* name : kLibraryFiles)
        EXPECT_TRUE(fs::is_symlink(second + "/" + name)) << name;
    Close();
    theApp.ExitInstance();
}

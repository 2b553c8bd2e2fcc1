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
    bool SaveInAChild(const std::function<void(CMediaLibrary& library)>& fault)
    {
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            const std::string data = m_home.dataFolder;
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
         true},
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
         kBeforeSeen, {12198, 12199, 12204}, true},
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

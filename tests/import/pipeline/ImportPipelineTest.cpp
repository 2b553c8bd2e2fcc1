// The import pipeline against a host that records what it is asked: the black-list offer after a
// crash, the save at the batch ends of a folder scan, the command line's files held until the
// window's first paint, the files an import does not take, each named with its reason, and the
// renames in watched folders.

#include "Main/core/codecs/ImageFile.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/io/IniFunctions.h"
#include "Main/core/util/AppMessages.h"
#include "Main/import/folders/MediaDetectManager.h"
#include "Main/library/database/FieldRoles.h"
#include "Main/library/database/TagField.h"
#include "Main/library/database/TagTable.h"
#include "Main/import/model/ImportRefusals.h"
#include "Main/import/pipeline/ImportHost.h"
#include "Main/import/pipeline/ImportPipeline.h"
#include "Main/core/io/SettingsDamage.h"
#include "Main/library/stores/ThumbnailStore.h"
#include "Platform/base/MessageBoxHook.h"
#include "Platform/ui/windows/UiApplication.h"
#include "tests/core/codecs/CodecTestSupport.h"
#include "tests/core/codecs/PictureFileMakers.h"
#include "tests/library/LibraryFixture.h"
#include "tests/library/TestPictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <cstdlib>
#include <mutex>
#include <set>
#include <vector>

namespace {

using namespace library_fixture;

class CRecordingHost final : public IImportHost
{
public:
    explicit CRecordingHost(std::string dataFolder) : m_dataFolder(std::move(dataFolder)) {}

    int Count(const std::string& call) const { return static_cast<int>(std::count(calls.begin(), calls.end(), call)); }

    HWND__* ImportOwner() override { return nullptr; }
    void ShowProgressTips(int kind) override { calls.push_back("tips " + std::to_string(kind)); }
    void ShowImportItem(const char* folder, int count) override
    {
        calls.push_back("item " + std::string(folder) + " " + std::to_string(count));
    }
    void RestoreInfoPanel() override { calls.push_back("info panel"); }
    void ShowLowerInfoPanel() override { calls.push_back("lower panel"); }
    void ReloadMediaViews() override
    {
        calls.push_back("reload");
        if (onReload)
            onReload();
    }
    void UpdateMenus() override { calls.push_back("menus"); }
    void Repaint() override { calls.push_back("repaint"); }
    void ShowIndexingEnded() override { calls.push_back("indexing ended"); }
    bool ShowsProgressPopup() override { return false; }
    void CloseSplash() override { calls.push_back("splash"); }
    int IsIndexingRunning() override
    {
        calls.push_back("indexing?");
        return indexing;
    }
    void PostImportFiles(std::unique_ptr<CStringArray> files) override { posted.push_back(std::move(files)); }
    std::string UiText(unsigned id) override
    {
        if (id == 11475)
            return "(%d)";
        return id == 18170 ? "%s (%d)" : "[" + std::to_string(id) + "]";
    }
    int ShowMessage(const char* text, unsigned type) override
    {
        messages.emplace_back(text);
        types.push_back(type);
        return answer;
    }
    std::string DataPath(const char* fileName) override { return m_dataFolder + "/" + fileName; }
    void WriteImportLog(int importing, const char*) override { calls.push_back("log " + std::to_string(importing)); }
    void AddToBlackList(const char* path) override { blackListed.emplace_back(path); }
    bool IsBlackListed(const char* path) override { return blackList.count(path) != 0; }
    int AskDiscCopies(const char* discLabel, int* width, std::string* label) override
    {
        calls.push_back(std::string("disc ") + discLabel);
        *width = discAnswer.width;
        *label = discAnswer.label;
        return discAnswer.go;
    }
    bool SearchesFacesOnFirstLaunch() override { return false; }
    CMediaDetectManager* FolderMonitor() override { return monitor; }
    int SaveMediaLibrary() override
    {
        calls.push_back("save");
        if (onSave)
            onSave();
        return saveResult;
    }
    void ReportMediaLibraryNotSaved() override { calls.push_back("not saved"); }
    void AppendMediaFilesBelow(const char* folder, CStringArray* list) override
    {
        for (const std::string& path : below[folder])
            list->Put(strdup(path.c_str()), list->usedCount);
    }
    bool MediaFileFilter(char*, std::size_t) override { return false; }
    void ShowImportSummary(int added, int failed) override
    {
        calls.push_back("summary " + std::to_string(added) + " " + std::to_string(failed));
    }

    std::vector<std::string> calls;
    std::vector<std::string> messages;
    std::vector<unsigned> types;
    std::vector<std::string> blackListed;
    std::set<std::string> blackList;
    std::map<std::string, std::vector<std::string>> below; // a folder's media files
    std::vector<std::unique_ptr<CStringArray>> posted;
    int answer = IDYES;
    int indexing = 0;
    int saveResult = 1;
    CMediaDetectManager* monitor = nullptr;
    std::function<void()> onReload;
    std::function<void()> onSave;
    struct
    {
        int go = 1;
        int width = 0;
        std::string label;
    } discAnswer;

private:
    std::string m_dataFolder;
};

// The folder monitor's side of the frame: the messages it posts, by kind of UM_FOLDER_CHANGE.
class CFramePosts final : public IFolderScanHost
{
public:
    bool PostToFrame(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (message != UM_FOLDER_CHANGE)
            return true;
        ++m_posts[static_cast<int>(wParam)];
        if (wParam == 6 || wParam == 7 || wParam == 9) {
            (wParam == 6 ? appeared : wParam == 7 ? emptied : there).emplace_back(reinterpret_cast<char*>(lParam));
            std::free(reinterpret_cast<char*>(lParam));
        }
        return true;
    }
    int Posts(int kind)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_posts[kind];
    }
    // The frame takes one message of the kind.
    void Take(int kind)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        --m_posts[kind];
    }
    std::vector<std::string> Appeared()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return appeared;
    }
    std::vector<std::string> Emptied()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return emptied;
    }
    std::vector<std::string> There()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return there;
    }
    bool IsBlackListed(const std::string&) override { return false; }
    void AddToBlackList(const std::string&) override {}
    std::int32_t FindMedia(const std::string&) override { return -1; }
    std::int32_t AddMedia(const std::string&, bool) override { return -1; }
    void BeginImportSession() override {}
    void MediaAdded(std::int32_t, bool) override {}
    bool GetMediaFile(std::int32_t, std::string&, std::int64_t&) override { return false; }
    void DiffFolderScan(const std::vector<const char*>&, const std::vector<std::string>&, std::vector<std::int32_t>&,
                        std::vector<const char*>&) override
    {
    }

private:
    std::mutex m_lock;
    std::map<int, int> m_posts;
    std::vector<std::string> appeared;
    std::vector<std::string> emptied;
    std::vector<std::string> there;
};

std::unique_ptr<CStringArray> Files(std::initializer_list<const char*> paths)
{
    auto list = std::make_unique<CStringArray>(4, true);
    for (const char* path : paths)
        list->Put(strdup(path), list->usedCount);
    return list;
}

// The library of a test in g_mediaLibrary, and none again afterwards.
class CCurrentLibrary
{
public:
    CCurrentLibrary() : m_library(m_folders.MakeLoaded()) { g_mediaLibrary = m_library.get(); }
    ~CCurrentLibrary() { g_mediaLibrary = nullptr; }
    CCurrentLibrary(const CCurrentLibrary&) = delete;
    CCurrentLibrary& operator=(const CCurrentLibrary&) = delete;

    void AddMedia(int n)
    {
        for (int i = 0; i < n; ++i)
            AddRecord(*m_library, m_folders.root.Path("m" + std::to_string(m_added++) + ".jpg"));
    }

private:
    CLibraryFolders m_folders;
    std::unique_ptr<CMediaLibrary> m_library;
    int m_added = 0;
};

} // namespace

// After a crash during an import the file the log names is offered for the black list: only Yes
// adds it (No is the default, so Enter keeps a good file), the splash goes first, and the log ends idle; an idle log or none asks nothing.
TEST(ImportPipeline, InterruptedImportOffersTheFileForTheBlackList)
{
    struct SCase
    {
        const char* name;
        int importing; // -1: no log
        const char* file;
        int answer;
        bool asks, blackLists;
    };
    const SCase cases[] = {
        {"no log", -1, nullptr, IDYES, false, false},
        {"idle log", 0, "/m/a.jpg", IDYES, false, false},
        {"yes", 1, "/m/a b.jpg", IDYES, true, true},
        {"no", 1, "/m/a.jpg", IDNO, true, false},
        {"box without an answer", 1, "/m/a.jpg", IDCANCEL, true, false},
        {"no file name", 1, nullptr, IDYES, false, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTempFolder data;
        const std::string log = data.Path("log.cfg");
        if (c.importing >= 0)
            WriteIniInt(log.c_str(), "AddMedia", "Importing", c.importing);
        if (c.file)
            WriteIniString(log.c_str(), "AddMedia", "FileName", c.file);
        CRecordingHost host(data.Path());
        host.answer = c.answer;
        CImportPipeline pipeline(host);
        pipeline.ResumeInterruptedImport();

        ASSERT_EQ(host.messages.size(), c.asks ? 1u : 0u);
        if (c.asks) {
            EXPECT_EQ(host.messages[0], std::string("[11033]") + c.file + "[11034]");
            EXPECT_EQ(host.types[0] & 0xF0F, MB_YESNO | MB_DEFBUTTON2);
        }
        EXPECT_EQ(host.blackListed, c.blackLists ? std::vector<std::string>{c.file} : std::vector<std::string>{});
        EXPECT_EQ(host.Count("splash"), c.importing == 1 ? 1 : 0);
        EXPECT_EQ(ReadIniInt(log.c_str(), "AddMedia", "Importing", -1), c.importing == 1 ? 0 : c.importing);
    }
}

// The files of an import that a killed run never read are counted at the next start and offered:
// those the library holds, the black-listed one and one gone from the disk are not; Yes hands the
// rest to the window's loop, No does not; the list goes either way. An import that ends leaves no
// list behind.
TEST(ImportPipeline, AnImportKilledMidwayOffersTheFilesItNeverRead)
{
    for (int answer : {IDYES, IDNO}) {
        SCOPED_TRACE(answer == IDYES ? "yes" : "no");
        CCurrentLibrary library;
        CTempFolder data, media;
        std::vector<std::string> paths;
        for (const char* name : {"a.bmp", "b.bmp", "c.bmp", "d.bmp", "e.bmp", "f.bmp"}) {
            paths.push_back(media.Path(name));
            if (std::string(name) != "f.bmp")
                std::ofstream(paths.back()) << "x";
        }
        AddRecord(*g_mediaLibrary, paths[0]);
        AddRecord(*g_mediaLibrary, paths[1]);
        const std::string log = data.Path("log.cfg");
        WriteIniInt(log.c_str(), "AddMedia", "Importing", 1);
        WriteIniString(log.c_str(), "AddMedia", "FileName", paths[4].c_str());
        std::ofstream list(data.Path("ImportList.txt"));
        for (const std::string& path : paths)
            list << path << "\n";
        list.close();
        CRecordingHost host(data.Path());
        host.answer = answer;
        host.blackList.insert(paths[4]);
        CImportPipeline pipeline(host);
        pipeline.ResumeInterruptedImport();
        ASSERT_EQ(host.messages.size(), 2u) << "the black list, then the files never read";
        EXPECT_EQ(host.messages[1], "[18172]");
        EXPECT_EQ(host.types[1] & 0xF, MB_YESNO);
        if (answer == IDYES) {
            ASSERT_EQ(host.posted.size(), 1u);
            std::vector<std::string> offered;
            for (int i = 0; i < host.posted[0]->usedCount; ++i)
                if (const char* path = host.posted[0]->At(i))
                    offered.emplace_back(path);
            EXPECT_EQ(offered, (std::vector<std::string>{paths[2], paths[3]}));
        } else {
            EXPECT_TRUE(host.posted.empty());
        }
        EXPECT_FALSE(std::filesystem::exists(data.Path("ImportList.txt")));

        // An import that ends takes its list away.
        CRasterImage picture(16, 12, 24);
        std::memset(picture.pixels, 0x80, static_cast<std::size_t>(picture.stride) * picture.height);
        ASSERT_EQ(SaveBmpImage(&picture, paths[5].c_str()), 1);
        std::unique_ptr<CStringArray> files = Files({paths[5].c_str()});
        EXPECT_EQ(pipeline.ImportFiles(*files, 0, nullptr), 1);
        EXPECT_FALSE(std::filesystem::exists(data.Path("ImportList.txt")));
    }
}

// A damaged log naming a "file" longer than any path asks nothing, is reported by name and loses
// the name.
TEST(ImportPipeline, DamagedImportLogIsReportedNotAsked)
{
    CTempFolder data;
    const std::string log = data.Path("log.cfg");
    WriteIniInt(log.c_str(), "AddMedia", "Importing", 1);
    WriteIniString(log.c_str(), "AddMedia", "FileName", std::string(100000, 'x').c_str());
    TakeDamagedSettings();
    CRecordingHost host(data.Path());
    host.answer = IDYES;
    CImportPipeline pipeline(host);
    pipeline.ResumeInterruptedImport();
    EXPECT_TRUE(host.messages.empty());
    EXPECT_TRUE(host.blackListed.empty());
    EXPECT_EQ(TakeDamagedSettings(), std::vector<std::string>{log + ": names a file of 100000 bytes"});
    EXPECT_EQ(ReadIniInt(log.c_str(), "AddMedia", "Importing", -1), 0);
    EXPECT_LT(CTempFolder::Get(log).size(), 1000u) << "the damaged name stayed for the next start";
}

// During an import the library is saved at a batch end once 512 media came in since the import
// started or the last save, never for 511; the end of the import saves always, and batch ends
// outside an import do not save.
TEST(ImportPipeline, BatchEndsSaveEvery512Media)
{
    CCurrentLibrary library;
    CTempFolder data;
    CRecordingHost host(data.Path());
    CImportPipeline pipeline(host);
    library.AddMedia(3);
    pipeline.OnImportStarted(0);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"log 1", "tips 0", "menus", "repaint"}));

    struct SStep
    {
        int added;
        int saves; // saves so far
    };
    const SStep steps[] = {{511, 0}, {1, 1}, {300, 1}, {211, 1}, {1, 2}, {600, 3}};
    int saves = 0;
    for (const SStep& step : steps) {
        SCOPED_TRACE(step.added);
        host.calls.clear();
        library.AddMedia(step.added);
        pipeline.OnScanBatchEnd();
        saves += host.Count("save");
        EXPECT_EQ(saves, step.saves);
        EXPECT_EQ(host.Count("reload"), 1) << "the views show the batch";
    }

    host.calls.clear();
    pipeline.OnImportFinished(0, 0);
    EXPECT_EQ(host.Count("save"), 1);
    EXPECT_EQ(host.Count("reload"), 1) << "nothing added: the views reload";
    host.calls.clear();
    library.AddMedia(600);
    pipeline.OnScanBatchEnd();
    EXPECT_EQ(host.Count("save"), 0);
    // Picture indexing shows its progress without touching the save baseline or the log.
    host.calls.clear();
    pipeline.OnImportStarted(1);
    library.AddMedia(600);
    pipeline.OnScanBatchEnd();
    EXPECT_EQ(host.Count("log 1"), 0);
    EXPECT_EQ(host.Count("save"), 0);
}

// A save that fails during an import (a full disk) ends the import there and is reported once,
// not after every later batch; a stop asked for (the window closes) ends it after the current file.
TEST(ImportPipeline, ImportStopsAtTheFirstFailedSaveOrWhenAskedTo)
{
    CCurrentLibrary library;
    CTempFolder data;
    CRecordingHost host(data.Path());
    CImportPipeline pipeline(host);
    // Each batch end finds many new media, as a large import would.
    host.onReload = [&] { library.AddMedia(600); };
    host.saveResult = -1;
    CStringArray list(1000, true);
    for (int i = 0; i < 1000; ++i)
        list.Put(strdup(data.Path("missing" + std::to_string(i) + ".jpg").c_str()), i);
    pipeline.ImportFiles(list, 0, nullptr);
    // The first batch end has nothing to save, the second fails; the import's end tries once more.
    EXPECT_EQ(host.Count("save"), 2);
    // Beside the list of the missing files looked at, one box says the import stopped and why.
    std::vector<std::string> stops;
    for (const std::string& message : host.messages)
        if (message.rfind("The import stopped", 0) == 0)
            stops.push_back(message);
    ASSERT_EQ(stops.size(), 1u) << "told once";
    EXPECT_NE(stops[0].find("800 files were not looked at"), std::string::npos) << stops[0];

    host.calls.clear();
    host.saveResult = 1;
    host.onReload = [&] { pipeline.RequestStop(); };
    pipeline.ImportFiles(list, 0, nullptr);
    EXPECT_EQ(host.Count("not saved"), 0);
    EXPECT_LE(host.Count("reload"), 2) << "stopped at the first batch end";
    EXPECT_EQ(host.Count("save"), 1) << "what was added is saved";
}

// A save that fails at a batch end of a folder scan stops the scan and is reported once, with
// the system's reason the host adds; later batch ends and the scan's end do not report it again.
TEST(ImportPipeline, FolderScanStopsAtTheFirstFailedSave)
{
    CCurrentLibrary library;
    CTempFolder data;
    CRecordingHost host(data.Path());
    CMediaDetectManager monitor;
    host.monitor = &monitor;
    CImportPipeline pipeline(host);
    pipeline.OnImportStarted(0);
    host.saveResult = -1;
    library.AddMedia(600);
    pipeline.OnScanBatchEnd();
    EXPECT_EQ(host.Count("save"), 1);
    ASSERT_EQ(host.messages.size(), 1u) << "the failure is told when the scan stops";
    EXPECT_EQ(host.messages[0].rfind("The import stopped", 0), 0u) << host.messages[0];
    EXPECT_FALSE(monitor.IsScanPaused()) << "the stopped scan is not left paused";
    library.AddMedia(600);
    pipeline.OnScanBatchEnd();
    pipeline.OnImportFinished(1200, 0);
    EXPECT_EQ(host.messages.size(), 1u);
}

// A save that fails at the end of an import (a full disk) takes the media it could not write out
// of the library again and says so with the counts, rather than leaving media on screen that the
// next start would not have.
TEST(ImportPipeline, MediaThatCouldNotBeSavedAreNotShownAsKept)
{
    CCurrentLibrary library;
    CTempFolder data, media;
    CRasterImage picture(64, 48, 24);
    std::memset(picture.pixels, 0x80, static_cast<std::size_t>(picture.stride) * picture.height);
    CStringArray list(3, true);
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp"}) {
        ASSERT_EQ(SaveBmpImage(&picture, media.Path(name).c_str()), 1);
        list.Put(strdup(media.Path(name).c_str()), list.usedCount);
    }
    CRecordingHost host(data.Path());
    host.saveResult = -1;
    CImportPipeline pipeline(host);
    EXPECT_EQ(pipeline.ImportFiles(list, 0, nullptr), 0);
    EXPECT_EQ(g_mediaLibrary->GetMediaTable()->GetRecordCount(), 0);
    ASSERT_EQ(host.messages.size(), 1u);
    const std::string& box = host.messages[0];
    EXPECT_EQ(box.rfind("The import stopped", 0), 0u) << box;
    EXPECT_NE(box.find("0 files were added and kept"), std::string::npos) << box;
    EXPECT_NE(box.find("3 files were read but not kept"), std::string::npos) << box;
    EXPECT_EQ(box.find("not looked at"), std::string::npos) << box;
    EXPECT_EQ(host.Count("not saved"), 0) << "one box, not two";
}

// Media whose thumbnails the store could not write (a page that cannot be opened) are in the
// library, and the end of the import says how many and why instead of ending in silence.
TEST(ImportPipeline, ThumbnailsThatCouldNotBeStoredAreReported)
{
    CCurrentLibrary library;
    CTempFolder data, media;
    CRasterImage picture(64, 48, 24);
    std::memset(picture.pixels, 0x80, static_cast<std::size_t>(picture.stride) * picture.height);
    CStringArray list(2, true);
    for (const char* name : {"a.bmp", "b.bmp"}) {
        ASSERT_EQ(SaveBmpImage(&picture, media.Path(name).c_str()), 1);
        list.Put(strdup(media.Path(name).c_str()), list.usedCount);
    }
    // The page the store would write is a folder: it cannot be opened.
    const std::string store = g_mediaLibrary->GetThumbnailStore()->GetStorePath();
    ASSERT_TRUE(CreateFolder((store + "/thumb00000.tlb").c_str()));
    CRecordingHost host(data.Path());
    CImportPipeline pipeline(host);
    EXPECT_EQ(pipeline.ImportFiles(list, 0, nullptr), 2);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].rfind("[11483]", 0), 0u) << host.messages[0];
    EXPECT_NE(host.messages[0].find("Thumbnail: Is a directory"), std::string::npos) << host.messages[0];
    // Told once: the next import with stored thumbnails says nothing.
    std::filesystem::remove(store + "/thumb00000.tlb");
    host.messages.clear();
    CStringArray again(1, true);
    ASSERT_EQ(SaveBmpImage(&picture, media.Path("c.bmp").c_str()), 1);
    again.Put(strdup(media.Path("c.bmp").c_str()), 0);
    EXPECT_EQ(pipeline.ImportFiles(again, 0, nullptr), 1);
    EXPECT_TRUE(host.messages.empty());
}

// The command line's files wait for the window's first paint and then go back to its message loop
// once, with the lists of later starts handed over meanwhile joined to them in order; after that a
// list is imported at once.
TEST(ImportPipeline, CommandLineFilesWaitForTheFirstPaint)
{
    CTempFolder data;
    CRecordingHost host(data.Path());
    CImportPipeline pipeline(host);
    pipeline.ImportCommandLineFiles(Files({"/m/old.jpg"}));
    pipeline.ImportCommandLineFiles(Files({"/m/a.jpg", "/m/b.jpg"}));
    EXPECT_TRUE(host.posted.empty());
    EXPECT_TRUE(host.calls.empty()) << "nothing imported before the paint";

    pipeline.OnFirstPaint();
    ASSERT_EQ(host.posted.size(), 1u);
    ASSERT_EQ(host.posted[0]->usedCount, 3);
    EXPECT_STREQ(host.posted[0]->At(0), "/m/old.jpg");
    EXPECT_STREQ(host.posted[0]->At(1), "/m/a.jpg");
    EXPECT_STREQ(host.posted[0]->At(2), "/m/b.jpg");
    EXPECT_TRUE(host.calls.empty()) << "nothing imported inside the paint";
    pipeline.OnFirstPaint();
    EXPECT_EQ(host.posted.size(), 1u);

    host.indexing = 1;
    pipeline.ImportCommandLineFiles(Files({"/m/a.jpg"}));
    EXPECT_EQ(host.calls, std::vector<std::string>{"indexing?"}) << "imported at once, and refused while indexing runs";
    EXPECT_EQ(host.posted.size(), 1u);
}

// Every file an import does not take is named with its reason, and the count of them ends the
// message; the QuickTime hint comes only for a movie whose content was tried. A black-listed
// file is not decoded. The picture types import,
// PCX among them.
TEST(ImportPipeline, RefusedFilesAreNamedWithTheirReasons)
{
    CCurrentLibrary library;
    CTempFolder data, media;
    CRasterImage picture(64, 48, 24);
    std::memset(picture.pixels, 0x80, static_cast<std::size_t>(picture.stride) * picture.height);
    const std::string good = media.Path("good.bmp"), banned = media.Path("banned.bmp");
    ASSERT_EQ(SaveBmpImage(&picture, good.c_str()), 1);
    ASSERT_EQ(SaveBmpImage(&picture, banned.c_str()), 1);
    const std::string pcx = media.Path("paint.pcx");
    WriteFileBytes(pcx, MakePcx(2, 2, 1, 2, 2, {90, 90, 0xC2, 90}, false));
    struct SCase
    {
        std::string path;
        const char* reason; // null: imported
    };
    const SCase cases[] = {
        {good, nullptr},
        {pcx, nullptr},
        {media.Put("clip.mp4", std::string(64, 'x')), "[11470]"},
        {media.Put("film.MKV", ""), "[11470]"},
        {media.Put("empty.mov", ""), "[11472]"},
        {media.Put("broken.jpg", "not a picture"), "[11473]"},
        {media.Path("missing.jpg"), "[11471]"},
        {banned, "[11474]"},
    };
    CRecordingHost host(data.Path());
    host.blackList = {banned};
    CImportPipeline pipeline(host);
    CStringArray list(8, true);
    std::string expected = "[11066]";
    for (const SCase& c : cases) {
        list.Put(strdup(c.path.c_str()), list.usedCount);
        if (c.reason)
            expected += c.path + ": " + c.reason + "\n";
    }
    EXPECT_EQ(pipeline.ImportFiles(list, 0, nullptr), 2);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], expected + "(6)");
    EXPECT_EQ(host.Count("summary 2 6"), 0) << "the list of failed files says more than the summary";
    // A folder scan's end has no such list: its failures show as the summary.
    pipeline.OnImportFinished(4, 3);
    pipeline.OnImportFinished(5, 0);
    EXPECT_EQ(host.Count("summary 4 3"), 1);
    EXPECT_EQ(host.Count("summary 5 0"), 0);

    // A damaged movie is the one that asks for its decoder.
    host.messages.clear();
    CStringArray movie(1, true);
    movie.Put(strdup(media.Put("junk.mov", std::string(64, 'j')).c_str()), 0);
    EXPECT_EQ(pipeline.ImportFiles(movie, 0, nullptr), 0);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], "[11066]" + std::string(movie.At(0)) + ": [11473]\n(1)[11067]");

    // Folders stand for all their files, so that the import names what it leaves: the media files
    // (a black-listed one too, named as such), then the files of other types; hidden files aside.
    media.Put(".directory", "[Desktop Entry]");
    host.below[media.Path()] = {good, banned, pcx};
    CStringArray folder(1, true);
    folder.Put(strdup(media.Path().c_str()), 0);
    const std::unique_ptr<CStringArray> files = pipeline.ExpandFolders(folder);
    std::vector<std::string> expanded;
    for (int i = 0; i < files->usedCount; ++i)
        expanded.emplace_back(files->At(i) ? files->At(i) : "(null)");
    ASSERT_EQ(expanded.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(expanded.begin(), expanded.begin() + 3), (std::vector<std::string>{good, banned, pcx}));
    std::sort(expanded.begin() + 3, expanded.end());
    EXPECT_EQ(expanded[3], media.Path("clip.mp4"));
    EXPECT_EQ(expanded[4], media.Path("film.MKV"));
}

// A JPEG cut short is added, as it shows what it holds, and the import's end names it as damaged;
// a whole one is not named. A folder scan's end names the files it could not add with their
// reasons (the import options' limits among them) in place of the summary that only counts them.
TEST(ImportPipeline, DamagedAdditionsAndScanRefusalsAreNamed)
{
    CCurrentLibrary library;
    CTempFolder data, media;
    auto picture = MakeGradient(640, 480);
    const std::string whole = media.Path("whole.jpg"), cut = media.Path("cut.jpg");
    ASSERT_TRUE(WriteJpegFile(whole, picture.get(), 90));
    Bytes bytes = ReadFileBytes(whole);
    bytes.resize(bytes.size() * 3 / 5);
    WriteFileBytes(cut, bytes);
    CRecordingHost host(data.Path());
    CImportPipeline pipeline(host);
    CStringArray list(2, true);
    for (const std::string* path : {&whole, &cut})
        list.Put(strdup(path->c_str()), list.usedCount);
    EXPECT_EQ(pipeline.ImportFiles(list, 0, nullptr), 2);
    EXPECT_GE(g_mediaLibrary->FindMedia(cut.c_str()), 0) << "kept: it shows";
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], "[11562]" + cut + "\n");

    host.messages.clear();
    pipeline.OnImportStarted(0);
    auto refused = std::make_unique<std::vector<SImportRefusal>>(
        std::vector<SImportRefusal>{{"/w/small.jpg", eRefusedBelowSize}, {"/w/brief.mp3", eRefusedBelowLength}});
    pipeline.OnImportRefused(std::move(refused));
    pipeline.OnImportFinished(3, 2);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], "[11066]/w/small.jpg: [11560]\n/w/brief.mp3: [11561]\n(2)");
    EXPECT_EQ(host.Count("summary 3 2"), 0);
    // The next scan's end starts afresh: without names it counts.
    pipeline.OnImportFinished(1, 1);
    EXPECT_EQ(host.Count("summary 1 1"), 1);
    EXPECT_EQ(host.messages.size(), 1u);
}

// An import from a disc asks its question first: cancelled, nothing is imported; with reduced
// copies the media get them, the disc-label tag and the "on a removable disc" status; without, the
// files are imported as they are. Paths not on a disc ask nothing.
TEST(ImportPipeline, DiscImportsAskForReducedCopies)
{
    CTempFolder data, disc;
    CRasterImage picture(800, 600, 24);
    std::memset(picture.pixels, 0x60, static_cast<std::size_t>(picture.stride) * picture.height);
    const std::string file = disc.Path("DCIM/a.bmp");
    CreateFolder(disc.Path("DCIM").c_str());
    ASSERT_EQ(SaveBmpImage(&picture, file.c_str()), 1);
    struct SCase
    {
        const char* name;
        bool onDisc;
        int go, width;
        const char* label;
        int added, status;
    };
    const SCase cases[] = {
        {"cancelled", true, 0, 0, "", 0, -1},
        {"reduced copies", true, 1, 320, "Summer", 1, 2},
        {"no copies", true, 1, 0, "", 1, 0},
        {"not a disc", false, 1, 320, "Summer", 1, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CCurrentLibrary library;
        CRecordingHost host(data.Path());
        host.discAnswer = {c.go, c.width, c.label};
        CImportPipeline pipeline(host);
        pipeline.SetDriveTypeQuery([&c](const char*) { return c.onDisc ? 5u : 3u; });
        std::unique_ptr<CStringArray> list = Files({file.c_str()});
        EXPECT_EQ(pipeline.ImportFileList(list.get()), c.added);
        EXPECT_EQ(std::count_if(host.calls.begin(), host.calls.end(),
                                [](const std::string& call) { return call.rfind("disc", 0) == 0; }),
                  c.onDisc ? 1 : 0);
        const MediaId id = g_mediaLibrary->FindMedia(file.c_str());
        EXPECT_EQ(id >= 0, c.added == 1);
        if (id >= 0) {
            EXPECT_EQ(g_mediaLibrary->GetFileStatus(id), c.status);
        }
    }
}

// A rename in a watched folder keeps every media: a renamed folder takes its media below it
// (its subfolders too) to the new place, a renamed file its one media, under the same ids; a
// folder whose name only begins like the renamed one, and the files themselves, stay untouched.
TEST(ImportPipeline, WatchedRenamesKeepTheirMedia)
{
    CLibraryFolders folders;
    std::unique_ptr<CMediaLibrary> library = folders.MakeLoaded();
    g_mediaLibrary = library.get();
    const std::string root = folders.root.Path("watched");
    struct SMedia
    {
        const char* before;
        const char* after;
    } media[] = {
        {"/trip/a.jpg", "/journey/a.jpg"},
        {"/trip/day 2/b.jpg", "/journey/day 2/b.jpg"},
        {"/tripod/c.jpg", "/tripod/c.jpg"},
        {"/d.jpg", "/e.jpg"},
        {"/f.jpg", "/f.jpg"},
    };
    std::vector<MediaId> ids;
    for (const SMedia& m : media) {
        std::filesystem::create_directories(std::filesystem::path(root + m.before).parent_path());
        std::ofstream(root + m.before) << "x";
        ids.push_back(AddRecord(*library, root + m.before));
    }
    CTempFolder data;
    CRecordingHost host(data.Path());
    CImportPipeline pipeline(host);

    // The desktop has renamed them already when the watcher reports it.
    std::filesystem::rename(root + "/trip", root + "/journey");
    std::filesystem::rename(root + "/d.jpg", root + "/e.jpg");
    pipeline.OnWatchedPathRenamed((root + "/trip").c_str(), (root + "/journey").c_str());
    pipeline.OnWatchedPathRenamed((root + "/d.jpg").c_str(), (root + "/e.jpg").c_str());

    EXPECT_EQ(library->GetMediaTable()->GetRecordCount(), static_cast<int>(std::size(media)));
    for (std::size_t i = 0; i < std::size(media); ++i) {
        SCOPED_TRACE(media[i].before);
        EXPECT_EQ(library->FindMedia((root + media[i].after).c_str()), ids[i]);
        if (std::strcmp(media[i].before, media[i].after) != 0) {
            EXPECT_EQ(library->FindMedia((root + media[i].before).c_str()), -1);
        }
        EXPECT_TRUE(std::filesystem::exists(root + media[i].after)) << "the file stays";
    }
    EXPECT_EQ(host.Count("reload"), 2);
    g_mediaLibrary = nullptr;
}

// A renamed watched folder gives its media folder values that name the new folder, so the tree's
// nodes and the group headers show the new name; a folder beside it keeps its own.
TEST(ImportPipeline, ARenamedWatchedFolderShowsItsNewName)
{
    CLibraryFolders folders;
    std::unique_ptr<CMediaLibrary> library = folders.MakeLoaded();
    g_mediaLibrary = library.get();
    const std::string root = folders.root.Path("watched");
    const char* const names[] = {"/trip/a.jpg", "/trip/day 2/b.jpg", "/tripod/c.jpg"};
    std::vector<MediaId> ids;
    for (const char* name : names) {
        std::filesystem::create_directories(std::filesystem::path(root + name).parent_path());
        std::ofstream(root + name) << "x";
        ids.push_back(AddRecord(*library, root + name));
        library->SetFolderFields(ids.back(), (root + name).c_str(), 0);
    }
    CTempFolder data;
    CRecordingHost host(data.Path());
    CImportPipeline pipeline(host);
    std::filesystem::rename(root + "/trip", root + "/journey");
    pipeline.OnWatchedPathRenamed((root + "/trip").c_str(), (root + "/journey").c_str());

    const int field = g_fieldRoles[kRoleFolderPath];
    const CTagField* tags = library->GetTagTable()->GetField(field);
    ASSERT_NE(tags, nullptr);
    // The folder a media's value names: its tag's name after those of the tags above it.
    const auto folderOf = [&](MediaId id) {
        std::string path;
        for (int tag = library->GetMediaTable()->GetValue(id, field); tag >= 0 && tags->GetTag(tag);
             tag = tags->GetParent(tag))
            path = "/" + tags->GetTag(tag)->name + path;
        return path;
    };
    const std::string expected[] = {root + "/journey", root + "/journey/day 2", root + "/tripod"};
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // A root tag's name may hold the leading "/" itself.
        std::string folder = folderOf(ids[i]);
        while (folder.rfind("//", 0) == 0)
            folder.erase(0, 1);
        EXPECT_EQ(folder, expected[i]) << names[i];
    }
    g_mediaLibrary = nullptr;
}

// Pictures copied into a watched folder while the program runs meet the import options' size
// limits as an import does: one below them on either side stays out, one at them comes in.
TEST(ImportPipeline, WatchedFilesMeetTheImportLimits)
{
    CCurrentLibrary library;
    g_mediaLibrary->SetImportLimits(800, 600, 30, 320, 240);
    CTempFolder data, media;
    CRecordingHost host(data.Path());
    CFramePosts frame;
    CMediaDetectManager monitor;
    monitor.SetScanHost(&frame);
    host.monitor = &monitor;
    CImportPipeline pipeline(host);
    // A share as a busy machine takes it: one change each.
    pipeline.SetWatchedShareTime(std::chrono::milliseconds(0));
    const struct
    {
        int width, height;
        bool taken;
    } pictures[] = {{700, 500, false}, {799, 600, false}, {800, 599, false}, {800, 600, true}, {1024, 768, true}};
    for (const auto& p : pictures) {
        CRasterImage picture(p.width, p.height, 24);
        std::memset(picture.pixels, 0x80, static_cast<std::size_t>(picture.stride) * picture.height);
        const std::string path = media.Path(std::to_string(p.width) + "x" + std::to_string(p.height) + ".bmp");
        ASSERT_EQ(SaveBmpImage(&picture, path.c_str()), 1);
        monitor.QueueWatchedChange({SWatchedChange::Added, path, {}});
    }
    // The window takes the changes a share at a time, each share asked for by a message of its own.
    for (int shares = 0; frame.Posts(5) > 0 && shares < 100; ++shares) {
        frame.Take(5);
        pipeline.IngestWatchedChanges();
    }
    EXPECT_EQ(monitor.WatchedChangesWaiting(), 0u);
    for (const auto& p : pictures) {
        const std::string path = media.Path(std::to_string(p.width) + "x" + std::to_string(p.height) + ".bmp");
        EXPECT_EQ(g_mediaLibrary->FindMedia(path.c_str()) >= 0, p.taken) << path;
    }
}

// A watched folder found without its files (an empty mount point, a folder moved away and made
// again, a folder deleted while watched) takes none of its media out without asking: they stay,
// marked missing, and the question names the folder and their count; only Yes removes them, and
// only those whose files are gone. A media file removed alone goes without a question.
TEST(ImportPipeline, AnEmptiedWatchedFolderAsksBeforeItsMediaGo)
{
    const struct
    {
        const char* way;
        int answer;
        bool throughWatcher;
    } cases[] = {{"sync, No", IDNO, false}, {"sync, Yes", IDYES, false}, {"watcher, No", IDNO, true},
                 {"watcher, Yes", IDYES, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.way);
        CLibraryFolders folders;
        std::unique_ptr<CMediaLibrary> library = folders.MakeLoaded();
        g_mediaLibrary = library.get();
        const std::string root = folders.root.Path("watched");
        std::filesystem::create_directories(root + "/2023");
        std::vector<MediaId> ids;
        for (const char* name : {"/2023/a.jpg", "/2023/b.jpg", "/c.jpg", "/d.jpg"}) {
            std::ofstream(root + name) << "x";
            ids.push_back(AddRecord(*library, root + name));
        }
        const MediaId outside = AddRecord(*library, folders.root.Path("watched2/e.jpg"));
        CTempFolder data;
        CRecordingHost host(data.Path());
        CFramePosts frame;
        CMediaDetectManager monitor;
        monitor.SetScanHost(&frame);
        host.monitor = &monitor;
        host.answer = c.answer;
        CImportPipeline pipeline(host);

        // d.jpg alone is deleted first: it goes without a question.
        std::filesystem::remove(root + "/d.jpg");
        pipeline.OnWatchedPathRemoved((root + "/d.jpg").c_str());
        EXPECT_EQ(library->FindMedia((root + "/d.jpg").c_str()), -1);
        EXPECT_TRUE(host.messages.empty());

        // The folder goes and is made again empty; c.jpg comes back at once.
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        std::ofstream(root + "/c.jpg") << "x";
        if (c.throughWatcher) {
            monitor.QueueWatchedChange({SWatchedChange::Removed, root + "/2023", {}});
            pipeline.IngestWatchedChanges();
        } else {
            pipeline.OnWatchedFolderEmptied(root.c_str());
        }
        ASSERT_EQ(host.messages.size(), 1u) << "one question";
        EXPECT_EQ(host.messages[0], root + (c.throughWatcher ? "/2023" : "") + " (2)")
            << "the folder and the media whose files are gone";
        const bool removed = c.answer == IDYES;
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(library->GetMediaTable()->GetRecord(ids[static_cast<std::size_t>(i)]) != nullptr, !removed) << i;
            if (!removed) {
                EXPECT_EQ(library->GetFileStatus(ids[static_cast<std::size_t>(i)]), 1) << "marked missing";
            }
        }
        EXPECT_NE(library->GetMediaTable()->GetRecord(ids[2]), nullptr) << "c.jpg is there";
        EXPECT_EQ(library->GetFileStatus(ids[2]), 0);
        EXPECT_NE(library->GetMediaTable()->GetRecord(outside), nullptr);

        // Asked again with nothing missing under the folder: nothing more is asked.
        if (removed) {
            pipeline.OnWatchedFolderEmptied(root.c_str());
            EXPECT_EQ(host.messages.size(), 1u);
        }
        g_mediaLibrary = nullptr;
    }
}

// A burst of changes in watched folders is one message, and the window takes it a share at a time:
// each share places its media as one batch and reloads the views once, the next share is asked for
// by a message of its own (so that a close comes between shares), the library is saved while
// changes still wait, and the changes keep their order (a file added, renamed and removed); a
// rename of a path the library does not know brings the file in under its new name.
TEST(ImportPipeline, WatchedChangesComeInSharesSavedAsTheyGo)
{
    CCurrentLibrary library;
    // Watched files meet the import limits; these small pictures are to come in.
    g_mediaLibrary->SetImportLimits(0, 0, 0, 0, 0);
    CTempFolder data, media;
    CRecordingHost host(data.Path());
    CFramePosts frame;
    CMediaDetectManager monitor;
    monitor.SetScanHost(&frame);
    host.monitor = &monitor;
    CImportPipeline pipeline(host);
    pipeline.SetWatchedShareTime(std::chrono::hours(1));

    CRasterImage picture(16, 12, 24);
    std::memset(picture.pixels, 0x80, static_cast<std::size_t>(picture.stride) * picture.height);
    constexpr int kFiles = 700;
    for (int i = 0; i < kFiles; ++i) {
        const std::string path = media.Path("p" + std::to_string(i) + ".bmp");
        ASSERT_EQ(SaveBmpImage(&picture, path.c_str()), 1);
        monitor.QueueWatchedChange({SWatchedChange::Added, path, {}});
    }
    // The first files are renamed and removed after they came, in the same burst.
    std::filesystem::rename(media.Path("p0.bmp"), media.Path("renamed.bmp"));
    monitor.QueueWatchedChange({SWatchedChange::Renamed, media.Path("p0.bmp"), media.Path("renamed.bmp")});
    std::filesystem::remove(media.Path("p1.bmp"));
    monitor.QueueWatchedChange({SWatchedChange::Removed, media.Path("p1.bmp"), {}});
    // A file written under a temporary name (no media type) comes with its rename.
    ASSERT_EQ(SaveBmpImage(&picture, media.Path("late.bmp").c_str()), 1);
    monitor.QueueWatchedChange({SWatchedChange::Renamed, media.Path(".late.bmp.part"), media.Path("late.bmp")});
    EXPECT_EQ(frame.Posts(5), 1) << "one message for the whole burst";
    EXPECT_EQ(monitor.WatchedChangesWaiting(), static_cast<std::size_t>(kFiles + 3));

    std::vector<std::size_t> waitingAtSaves;
    host.onSave = [&] { waitingAtSaves.push_back(monitor.WatchedChangesWaiting()); };
    int shares = 0;
    while (frame.Posts(5) > 0 && shares < 100) {
        frame.Take(5);
        pipeline.IngestWatchedChanges();
        ++shares;
    }
    EXPECT_EQ(shares, 8) << "703 changes in shares of 100";
    EXPECT_EQ(frame.Posts(5), 0) << "no message once the queue is empty";
    EXPECT_EQ(host.Count("reload"), 8);
    EXPECT_EQ(waitingAtSaves, (std::vector<std::size_t>{103, 0})) << "saved midway and at the end";

    const CMediaLibrary* lib = g_mediaLibrary;
    EXPECT_EQ(lib->GetMediaTable()->GetRecordCount(), kFiles);
    EXPECT_GE(lib->FindMedia(media.Path("renamed.bmp").c_str()), 0);
    EXPECT_GE(lib->FindMedia(media.Path("late.bmp").c_str()), 0);
    EXPECT_EQ(lib->FindMedia(media.Path("p0.bmp").c_str()), -1);
    EXPECT_EQ(lib->FindMedia(media.Path("p1.bmp").c_str()), -1);
    const MediaId last = lib->FindMedia(media.Path("p699.bmp").c_str());
    ASSERT_GE(last, 0);
    EXPECT_GE(lib->GetMediaTree()->GetNodeOfMedia(last), 0) << "the batch's media are placed in the tree";

    // A burst that comes after the queue ran dry is a message again; a close drops what waits.
    monitor.QueueWatchedChange({SWatchedChange::Removed, media.Path("p2.bmp"), {}});
    monitor.QueueWatchedChange({SWatchedChange::Removed, media.Path("p3.bmp"), {}});
    EXPECT_EQ(frame.Posts(5), 1);
    EXPECT_EQ(monitor.DiscardWatchedChanges(), 2u);
    pipeline.IngestWatchedChanges();
    EXPECT_EQ(lib->GetMediaTable()->GetRecordCount(), kFiles);

    // During an import that pumps messages the share joins the import's open batch: it neither
    // closes that batch nor saves in the middle of it.
    g_mediaLibrary->BeginImportSession(nullptr, nullptr, nullptr, 1);
    ASSERT_EQ(SaveBmpImage(&picture, media.Path("during.bmp").c_str()), 1);
    monitor.QueueWatchedChange({SWatchedChange::Added, media.Path("during.bmp"), {}});
    host.calls.clear();
    pipeline.IngestWatchedChanges();
    EXPECT_TRUE(g_mediaLibrary->IsImportSessionOpen());
    EXPECT_EQ(host.Count("save"), 0);
    g_mediaLibrary->EndImportSession();
    EXPECT_GE(lib->FindMedia(media.Path("during.bmp").c_str()), 0);
}

// A watched folder renamed while the program runs (to a short name or a long one) or while it was
// closed is told: its media stay, marked missing, and one question names the folder, once for the
// loss, not again at the next start; renamed back, the folder is noticed and its media lose their
// marks at once. The frame's side is played here: the folder monitor's messages 7 and 6 reach the
// handlers the frame calls.
TEST(ImportPipeline, ARenamedWatchedFolderIsToldAndItsMarksGoWhenItIsBack)
{
    const struct
    {
        const char* way;
        std::string renamedTo;
        bool whileRunning;
    } cases[] = {{"running, short name", "p", true},
                 {"running, long name", std::string(220, 'l'), true},
                 {"closed", "renamed", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.way);
        CLibraryFolders folders;
        std::unique_ptr<CMediaLibrary> library = folders.MakeLoaded();
        g_mediaLibrary = library.get();
        const std::string folder = folders.root.Path("watched");
        const std::string renamed = folders.root.Path(c.renamedTo);
        std::filesystem::create_directories(folder + "/2024");
        std::vector<MediaId> ids;
        for (const char* name : {"/a.jpg", "/2024/b.jpg"}) {
            std::ofstream(folder + name) << "x";
            ids.push_back(AddRecord(*library, folder + name));
        }
        CTempFolder data;
        CRecordingHost host(data.Path());
        CFramePosts frame;
        CMediaDetectManager monitor;
        monitor.SetScanHost(&frame);
        host.monitor = &monitor;
        host.answer = IDNO;
        CImportPipeline pipeline(host);
        const auto takeEmptied = [&] {
            // The frame's handler of message 7.
            for (const std::string& path : frame.Emptied()) {
                monitor.OnFolderLost(path);
                pipeline.OnWatchedFolderEmptied(path.c_str());
            }
        };

        if (c.whileRunning) {
            monitor.ReplaceFolderRecords({{eFolderWatch, folder, false}});
            monitor.StartWatching();
            std::filesystem::rename(folder, renamed);
            ASSERT_TRUE(PumpMessagesUntil([&] { return !frame.Emptied().empty(); }, 25000)) << "told within 25 s";
        } else {
            std::filesystem::rename(folder, renamed);
            monitor.ReplaceFolderRecords({{eFolderWatch, folder, true}});
            monitor.StartSyncScan();
            monitor.StopScan();
        }
        EXPECT_EQ(frame.Emptied(), std::vector<std::string>{folder});
        takeEmptied();
        ASSERT_EQ(host.messages.size(), 1u) << "one question";
        EXPECT_EQ(host.messages[0], folder + " (2)");
        for (MediaId id : ids) {
            EXPECT_EQ(library->GetFileStatus(id), 1) << "marked missing";
            EXPECT_NE(library->GetMediaTable()->GetRecord(id), nullptr) << "kept";
        }
        EXPECT_TRUE(monitor.FolderRecords()[0].offline) << "awaited, no longer watched";
        // The next start's sync scan tells the folder again; nothing more is asked.
        monitor.StartSyncScan();
        monitor.StopScan();
        takeEmptied();
        EXPECT_EQ(host.messages.size(), 1u);

        // Renamed back: the folder is told as there again (at once, or at the next start), and
        // the marks go.
        std::filesystem::rename(renamed, folder);
        if (c.whileRunning) {
            ASSERT_TRUE(PumpMessagesUntil([&] { return !frame.Appeared().empty(); }, 25000));
            EXPECT_EQ(frame.Appeared(), std::vector<std::string>{folder});
            EXPECT_EQ(monitor.OnFolderAppeared(folder), 1);
        } else {
            monitor.ReplaceFolderRecords({{eFolderWatch, folder, false}});
            monitor.StartSyncScan();
            EXPECT_EQ(frame.There(), std::vector<std::string>{folder});
        }
        host.calls.clear();
        EXPECT_EQ(pipeline.OnWatchedFolderBack(folder.c_str()), 2);
        for (MediaId id : ids)
            EXPECT_EQ(library->GetFileStatus(id), 0) << "the mark is gone";
        EXPECT_EQ(host.Count("reload"), 1) << "the views show it";
        monitor.StopScan();
        monitor.StopWatching();
        g_mediaLibrary = nullptr;
    }
}

// A sync scan that found media's files moved past the path limit keeps them under their former
// paths, marked missing, and one box names the new paths; a media whose file is at its recorded
// path again is left as it is.
TEST(ImportPipeline, MediaMovedPastThePathLimitAreMarkedAndNamed)
{
    CLibraryFolders folders;
    std::unique_ptr<CMediaLibrary> library = folders.MakeLoaded();
    g_mediaLibrary = library.get();
    const std::string moved = folders.root.Path(std::string(150, 'p') + "/" + std::string(150, 'q') + "/a.jpg");
    std::filesystem::create_directories(std::filesystem::path(moved).parent_path());
    std::ofstream(moved) << "x";
    std::ofstream(folders.root.Path("b.jpg")) << "x";
    const MediaId gone = AddRecord(*library, folders.root.Path("old/a.jpg"));
    const MediaId there = AddRecord(*library, folders.root.Path("b.jpg"));
    CTempFolder data;
    CRecordingHost host(data.Path());
    CImportPipeline pipeline(host);
    pipeline.OnMediaMovedPastLimit({{gone, moved}, {there, moved}});
    EXPECT_EQ(library->GetFileStatus(gone), 1);
    EXPECT_EQ(library->GetFileStatus(there), 0);
    EXPECT_EQ(library->FindMedia(folders.root.Path("old/a.jpg").c_str()), gone) << "under its former path";
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].find(moved), std::string::npos) << host.messages[0];
    EXPECT_EQ(host.blackListed, std::vector<std::string>{moved});
    g_mediaLibrary = nullptr;
}

// A media kept under its former path, marked missing, loses the mark as soon as its file is there
// again, however the watcher tells it: the file copied back, a file renamed to its name, its folder
// renamed back. No media comes in for the file, and a media whose file is still gone keeps its mark.
TEST(ImportPipeline, AMediaWhoseFileIsBackLosesItsMissingMark)
{
    const char* const ways[] = {"copied back", "file renamed back", "folder renamed back"};
    for (const std::string way : ways) {
        SCOPED_TRACE(way);
        CLibraryFolders folders;
        std::unique_ptr<CMediaLibrary> library = folders.MakeLoaded();
        g_mediaLibrary = library.get();
        const std::string trip = folders.root.Path("watched/trip"), far = folders.root.Path("watched/far");
        const MediaId back = AddRecord(*library, trip + "/a.jpg");
        const MediaId gone = AddRecord(*library, trip + "/b.jpg");
        for (MediaId id : {back, gone})
            library->SetFileStatus(id, 1);
        CTempFolder data;
        CRecordingHost host(data.Path());
        CImportPipeline pipeline(host);
        if (way == "copied back") {
            std::filesystem::create_directories(trip);
            std::ofstream(trip + "/a.jpg") << "x";
            pipeline.OnWatchedFileAdded((trip + "/a.jpg").c_str());
        } else if (way == "file renamed back") {
            std::filesystem::create_directories(trip);
            std::ofstream(trip + "/a.jpg.part") << "x";
            std::filesystem::rename(trip + "/a.jpg.part", trip + "/a.jpg");
            pipeline.OnWatchedPathRenamed((trip + "/a.jpg.part").c_str(), (trip + "/a.jpg").c_str());
        } else {
            std::filesystem::create_directories(far);
            std::ofstream(far + "/a.jpg") << "x";
            std::filesystem::rename(far, trip);
            pipeline.OnWatchedPathRenamed(far.c_str(), trip.c_str());
        }
        EXPECT_EQ(library->GetFileStatus(back), 0);
        EXPECT_EQ(library->GetFileStatus(gone), 1);
        EXPECT_EQ(library->GetMediaTable()->GetRecordCount(), 2);
        EXPECT_GE(host.Count("reload"), 1) << "the views show it";
        g_mediaLibrary = nullptr;
    }
}

// A watched folder that is there but holds none of its media files (deleted while the program was
// closed, an empty mount point) is told by the start's comparison and asked about, and stays a
// watched folder: once watching starts again (as after any import), a picture copied into it is
// told. The frame's side of message 7 is played here.
TEST(ImportPipeline, AnEmptiedWatchedFolderIsStillWatched)
{
    CLibraryFolders folders;
    std::unique_ptr<CMediaLibrary> library = folders.MakeLoaded();
    g_mediaLibrary = library.get();
    const std::string folder = folders.root.Path("watched");
    std::filesystem::create_directories(folder);
    std::vector<MediaId> ids;
    for (const char* name : {"/a.jpg", "/b.jpg"})
        ids.push_back(AddRecord(*library, folder + name));
    CTempFolder data;
    CRecordingHost host(data.Path());
    CFramePosts frame;
    CMediaDetectManager monitor;
    monitor.SetScanHost(&frame);
    host.monitor = &monitor;
    host.answer = IDNO;
    CImportPipeline pipeline(host);
    monitor.ReplaceFolderRecords({{eFolderWatch, folder, false}});
    monitor.StartSyncScan();
    ASSERT_TRUE(PumpMessagesUntil([&] { return !frame.Emptied().empty(); }, 25000));
    monitor.StopScan();
    ASSERT_EQ(frame.Emptied(), std::vector<std::string>{folder});
    monitor.OnFolderLost(folder);
    pipeline.OnWatchedFolderEmptied(folder.c_str());
    ASSERT_EQ(host.messages.size(), 1u) << "asked";
    for (MediaId id : ids)
        EXPECT_EQ(library->GetFileStatus(id), 1) << "marked missing, kept";

    monitor.StopWatching();
    monitor.StartWatching();
    bool told = false;
    for (int i = 0; i < 400 && !told; ++i) {
        std::ofstream(folder + "/probe" + std::to_string(i) + ".jpg") << "x";
        told = PumpMessagesUntil([&] { return frame.Posts(5) > 0; }, 50);
    }
    EXPECT_TRUE(told) << "a picture copied into the folder";
    monitor.StopWatching();
    g_mediaLibrary = nullptr;
}

// A watched folder that was not there at the start (an unplugged disk) is noticed when it comes
// back while the program runs: the frame hears of it, the record is no longer offline, and the
// sync scan that follows watches it, so that a file copied in afterwards is told.
TEST(ImportPipeline, WatchedFolderPluggedBackIsNoticedAndWatched)
{
    CTempFolder media;
    const std::string folder = media.Path("disk/photos");
    CFramePosts frame;
    CMediaDetectManager monitor;
    monitor.SetScanHost(&frame);
    monitor.ReplaceFolderRecords({{eFolderWatch, folder, true}, {eFolderScanOnce, media.Path("once"), true}});
    monitor.StartWatching();
    std::filesystem::create_directories(media.Path("once"));
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(PumpMessagesUntil([&] { return !frame.Appeared().empty(); }, 20000));
    EXPECT_EQ(frame.Appeared(), std::vector<std::string>{folder}) << "a folder imported once is not awaited";

    EXPECT_EQ(monitor.OnFolderAppeared(folder), 1);
    EXPECT_FALSE(monitor.FolderRecords()[0].offline);
    EXPECT_TRUE(monitor.FolderRecords()[1].offline);
    // Once the scan ended the folder is watched: a picture copied in is told.
    bool told = false;
    for (int i = 0; i < 400 && !told; ++i) {
        std::ofstream(folder + "/probe" + std::to_string(i) + ".jpg") << "x";
        told = PumpMessagesUntil([&] { return frame.Posts(5) > 0; }, 50);
    }
    EXPECT_TRUE(told);
    SWatchedChange change;
    ASSERT_TRUE(monitor.TakeWatchedChange(change));
    EXPECT_EQ(change.path.rfind(folder + "/probe", 0), 0u) << change.path;
    monitor.StopScan();
}

// The advice at the end of a stopped import follows the system's reason: only a full disk is told
// to make room; a read-only home or folder is told so.
TEST(ImportPipeline, SaveFailureAdviceFollowsTheReason)
{
    const struct
    {
        int error;
        const char* advice;
    } cases[] = {
        {ENOSPC, "Make room on the disk"},
        {EDQUOT, "Make room on the disk"},
        {EROFS, "cannot be written"},
        {EACCES, "cannot be written"},
        {EIO, "what the reason names"},
        {0, "what the reason names"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_NE(std::string(SaveFailureAdvice(c.error)).find(c.advice), std::string::npos);
    }
    EXPECT_EQ(std::string(SaveFailureAdvice(EROFS)).find("Make room"), std::string::npos);
}

// The import pipeline against a host that records what it is asked: the black-list offer after a
// crash, the save at the batch ends of a folder scan, and the command line's files held until the
// window's first paint.

#include "Main/core/io/IniFunctions.h"
#include "Main/import/ImportHost.h"
#include "Main/import/ImportPipeline.h"
#include "Platform/base/MessageBox.h"
#include "tests/library/LibraryFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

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
    std::string UiText(unsigned id) override { return "[" + std::to_string(id) + "]"; }
    int ShowMessage(const char* text, unsigned) override
    {
        messages.emplace_back(text);
        return answer;
    }
    std::string DataPath(const char* fileName) override { return m_dataFolder + "/" + fileName; }
    void WriteImportLog(int importing, const char*) override { calls.push_back("log " + std::to_string(importing)); }
    void AddToBlackList(const char* path) override { blackListed.emplace_back(path); }
    bool SearchesFacesOnFirstLaunch() override { return false; }
    CMediaDetectManager* FolderMonitor() override { return nullptr; }
    int SaveMediaLibrary() override
    {
        calls.push_back("save");
        return saveResult;
    }
    void ReportMediaLibraryNotSaved() override { calls.push_back("not saved"); }
    void AppendMediaFilesBelow(const char*, CStringArray*) override {}
    bool MediaFileFilter(char*, std::size_t) override { return false; }

    std::vector<std::string> calls;
    std::vector<std::string> messages;
    std::vector<std::string> blackListed;
    std::vector<std::unique_ptr<CStringArray>> posted;
    int answer = IDYES;
    int indexing = 0;
    int saveResult = 1;
    std::function<void()> onReload;

private:
    std::string m_dataFolder;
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

// After a crash during an import the file the log names is offered for the black list: anything
// but No adds it, the splash goes first, and the log ends idle; an idle log or none asks nothing.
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
        {"box without an answer", 1, "/m/a.jpg", IDCANCEL, true, true},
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
        }
        EXPECT_EQ(host.blackListed, c.blackLists ? std::vector<std::string>{c.file} : std::vector<std::string>{});
        EXPECT_EQ(host.Count("splash"), c.importing == 1 ? 1 : 0);
        EXPECT_EQ(ReadIniInt(log.c_str(), "AddMedia", "Importing", -1), c.importing == 1 ? 0 : c.importing);
    }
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
    EXPECT_EQ(host.Count("not saved"), 1);
    // The first batch end has nothing to save, the second fails; the import's end tries once more.
    EXPECT_EQ(host.Count("save"), 2);

    host.calls.clear();
    host.saveResult = 1;
    host.onReload = [&] { pipeline.RequestStop(); };
    pipeline.ImportFiles(list, 0, nullptr);
    EXPECT_EQ(host.Count("not saved"), 0);
    EXPECT_LE(host.Count("reload"), 2) << "stopped at the first batch end";
    EXPECT_EQ(host.Count("save"), 1) << "what was added is saved";
}

// The command line's files wait for the window's first paint and then go back to its message loop
// once, the newest list in place of an older one; after that a list is imported at once.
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
    ASSERT_EQ(host.posted[0]->usedCount, 2);
    EXPECT_STREQ(host.posted[0]->At(0), "/m/a.jpg");
    EXPECT_STREQ(host.posted[0]->At(1), "/m/b.jpg");
    EXPECT_TRUE(host.calls.empty()) << "nothing imported inside the paint";
    pipeline.OnFirstPaint();
    EXPECT_EQ(host.posted.size(), 1u);

    host.indexing = 1;
    pipeline.ImportCommandLineFiles(Files({"/m/a.jpg"}));
    EXPECT_EQ(host.calls, std::vector<std::string>{"indexing?"}) << "imported at once, and refused while indexing runs";
    EXPECT_EQ(host.posted.size(), 1u);
}

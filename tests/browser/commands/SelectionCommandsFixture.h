#pragma once

// A loaded library whose media are real files in a private folder, an item list over them and a
// browser host that records what the operations asked of the application.

#include "Main/browser/commands/SelectionMenu.h"
#include "Main/browser/commands/SelectionNames.h"
#include "Main/browser/host/BrowserHost.h"
#include "Main/browser/items/MediaItemList.h"
#include "Platform/base/MessageBoxHook.h"
#include "Platform/burn/DiscStaging.h"
#include "tests/library/LibraryFixture.h"
#include "tests/support/Command.h"
#include "tests/support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

class CRecordingHost : public IBrowserHost
{
public:
    CRecordingHost() { SetBrowserHost(this); }
    ~CRecordingHost() { SetBrowserHost(nullptr); }
    int PrepareItemPicture(CMediaItem*, int, int) override { return 1; }
    void AssignTagEx(MediaId, int, int) override {}
    int ShowAllHideItem() const override { return 0; }
    int ShowAllTagIcon() const override { return 0; }
    int IsTreeMode() const override { return 1; }
    void LocateInTree(int, int) override {}
    void RefreshActiveView() override {}
    HWND__* MainFrameWindow() const override { return nullptr; }
    void RefreshViews(int code) override { refreshes += std::to_string(code); }
    void FieldValuesChanged(int field, int, MediaId) override { changedFields.push_back(field); }
    void ShowSelectionInPanes() override { ++panesShown; }
    std::string refreshes;
    std::vector<int> changedFields;
    int panesShown = 0;
};

class SelectionCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // No disc writer and a staging folder of the test's own, whatever the machine has.
        std::ofstream(folders.root.Path("cdrom-info")) << "";
        CDiscStaging::SetDriveTablePath(folders.root.Path("cdrom-info").c_str());
        library = folders.MakeLoaded();
        media = folders.root.Path("media");
        CreateFolder(media.c_str());
        s_messages.clear();
        m_previousHook = SetMessageBoxHook([](void*, const char* text, const char*, UINT) {
            s_messages.push_back(text ? text : "");
            return IDOK;
        });
    }
    void TearDown() override
    {
        SetMessageBoxHook(m_previousHook);
        CDiscStaging::SetDriveTablePath(nullptr);
    }

    // A file of the media folder (its folders made) with the text, in the library as the kind.
    MediaId AddFile(const std::string& name, int kind = 0, const std::string& content = "data")
    {
        const std::string path = media + "/" + name;
        RunCommand("mkdir -p " + ShellQuote(path.substr(0, path.find_last_of('/'))));
        std::ofstream(path) << content;
        return library_fixture::AddRecord(*library, path, kind);
    }
    std::string PathOf(MediaId id) const { return library->GetMediaPath(id) ? library->GetMediaPath(id) : ""; }
    // A list of the ids with the marked ones ('*') selected.
    std::unique_ptr<CMediaItemList> List(const std::vector<MediaId>& ids, const std::string& marks)
    {
        auto list = std::make_unique<CMediaItemList>(nullptr, library.get());
        list->SetIds(ids, nullptr, nullptr);
        for (std::size_t i = 0; i < ids.size(); ++i)
            list->SetItemSelected(ids[i], i < marks.size() && marks[i] == '*');
        return list;
    }

    library_fixture::CLibraryFolders folders;
    CScopedEnv cache{"XDG_CACHE_HOME", folders.root.Path("cache").c_str()};
    CScopedEnv desktop{"XDG_CURRENT_DESKTOP", "GNOME"};
    std::unique_ptr<CMediaLibrary> library;
    std::string media;
    CRecordingHost host;
    static inline std::vector<std::string> s_messages;

private:
    MessageBoxHook m_previousHook = nullptr;
};

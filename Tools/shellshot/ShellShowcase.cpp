// shellshowcase: the application shell's dialogs over the English language module, for
// screenshots: the options sheet (general or import form), the welcome wizard (its greeting or its
// folder page), the database dialog, the missing-file dialog and the storyboard's movie export
// (over the pictures of the folder SHOT_MEDIA names, else six titles). Settings go to a private folder.
//   shellshowcase [seconds before it closes, 8 by default]
//                 [options|import|welcome|folders|database|missing|exportdialog]

#include "Main/import/folders/MediaDetectManager.h"
#include "Main/sequence/model/clips/ImageClip.h"
#include "Main/sequence/model/clips/TextClip.h"
#include "Main/sequence/export/MovieExportDlg.h"
#include "Main/sequence/model/timeline/StoryTimeline.h"
#include "Main/shell/app/HTMLViewDlg.h"
#include "Main/shell/app/MediaApp.h"
#include "Main/shell/options/AppOptions.h"
#include "Main/shell/options/OptionPropertySheet.h"
#include "Main/shell/upkeep/DatabaseOptionPage.h"
#include "Main/shell/upkeep/FindMissingFilesDlg.h"
#include "Main/shell/upkeep/UpkeepLibrary.h"
#include "Main/shell/welcome/WelcomeSheet.h"
#include "Platform/base/Folders.h"
#include "Platform/ui/windows/UiApplication.h"

#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

const char* const kEnglishModule = TAVELOR_DATA "/Resource0.lang";

struct ModuleDeleter
{
    void operator()(LanguageModule* m) const { FreeLanguageModule(m); }
};

class CShowcaseHost : public IDetectSetHost, public IMissingFilesHost, public IUpkeepLibrary
{
public:
    int RunImportOptions(CWnd*) override { return IDCANCEL; }
    std::string FirstMediaFileIn(const std::string&) override { return std::string(); }
    int GetRecordCount() override { return static_cast<int>(paths.size()); }
    bool GetMediaPath(MediaId id, std::string& path) override
    {
        if (id < 0 || id >= GetRecordCount())
            return false;
        path = paths[static_cast<std::size_t>(id)];
        return true;
    }
    int RenameMedia(MediaId, const char*) override { return 1; }
    void UpdateFolderFields(MediaId, const char*) override {}
    void UpdateMediaItem(CMediaItem*) override {}
    void RemoveMediaItems(const std::vector<MediaId>&) override {}
    void RefreshViews(int) override {}
    void ResetActiveView() override {}
    int SwitchLibrary(const char*) override { return 1; }
    int ExportLibrary(const char*, int, int, int, const std::function<int(int, int)>&) override { return 1; }
    int IsScanRunning() override { return 0; }

    std::vector<std::string> paths;
};

// Ends whatever modal window runs after the time.
void CloseAfter(int seconds)
{
    QTimer::singleShot(seconds * 1000, [] {
        if (CWnd* focus = CWnd::GetFocus())
            for (CWnd* at = focus; at; at = at->GetParent())
                if (auto* dialog = dynamic_cast<CDialog*>(at); dialog && !at->GetParent()) {
                    dialog->EndDialog(IDCANCEL);
                    return;
                }
        PostQuitMessage(0);
    });
}

// Brings the wizard to its folder page with a folder of the documents watched.
void ShowFolderPage(const std::string& documents)
{
    QTimer::singleShot(300, [documents] {
        CWelcomeSheet* sheet = nullptr;
        for (CWnd* at = CWnd::GetFocus(); at && !sheet; at = at->GetParent())
            sheet = dynamic_cast<CWelcomeSheet*>(at);
        if (!sheet)
            return;
        sheet->GetPage(0)->SendMessage(WM_COMMAND, MAKEWPARAM(1308, BN_CLICKED), 0);
        sheet->GetPage(0)->CheckDlgButton(1307, BST_UNCHECKED);
        sheet->GetPage(0)->CheckDlgButton(1308, BST_CHECKED);
        sheet->PressButton(PSBTN_NEXT);
        auto* folders = dynamic_cast<CDetectSetDlg*>(sheet->GetPage(1));
        if (!folders)
            return;
        CDirTreeCtrl* tree = folders->Tree();
        HTREEITEM root = tree->GetRootItem();
        tree->Expand(root, TVE_EXPAND);
        if (HTREEITEM first = tree->GetChildItem(root)) {
            tree->SelectItem(first);
            folders->SetSelectedStatus(eFolderWatch);
        }
    });
}

} // namespace

int main(int argc, char** argv)
{
    // A private home: the showcase writes settings as the program does.
    const std::string home = (std::filesystem::temp_directory_path() / "tavelor-shellshowcase").string();
    std::filesystem::remove_all(home);
    const std::string documents = home + "/Documents";
    for (const char* folder : {"/Documents/Holiday 2004", "/Documents/Family", "/Documents/Garden", "/config"})
        std::filesystem::create_directories(home + folder);
    std::ofstream(home + "/config/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n";
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    if (!InitUiApplication(argc, argv))
        return 1;
    std::string error;
    std::unique_ptr<LanguageModule, ModuleDeleter> module(LoadLanguageModule(kEnglishModule, &error));
    if (!module) {
        std::fprintf(stderr, "shellshowcase: %s\n", error.c_str());
        return 1;
    }
    theApp.languageModule = module.get();
    theApp.dataFolder = GetDataFolder();
    CreateFolderChain(theApp.dataFolder);
    theApp.uiFolder = GetProgramFolder() + "/UI0";
    CAppOptions appOptions;
    COptions options;
    options.ReadDatabaseSection();
    options.supportImageFileType = 0x13;
    options.supportAvFileType = 0x01;
    options.metaData = 0x05;
    options.savePath = documents;
    theApp.appOptions = &appOptions;
    theApp.options = &options;

    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 8;
    const std::string mode = argc > 2 ? argv[2] : "options";
    CShowcaseHost host;
    CloseAfter(seconds);
    if (mode == "options" || mode == "import") {
        RunOptionsSheet(nullptr, mode == "import" ? COptionPropertySheet::eFormImport : COptionPropertySheet::eFormGeneral,
                        nullptr, nullptr);
    } else if (mode == "welcome" || mode == "folders") {
        CMediaDetectManager detect;
        std::unique_ptr<CHTMLViewDlg> movie;
        if (mode == "folders")
            ShowFolderPage(documents);
        RunFirstLaunch(nullptr, detect, &host, nullptr, nullptr, movie);
    } else if (mode == "database") {
        RunDatabaseDialog(nullptr, host);
    } else if (mode == "missing") {
        host.paths = {"/media/old disk/Photos/2004/harbour.jpg", "/media/old disk/Photos/2004/beach.jpg",
                      "/media/old disk/Photos/2005/garden.jpg"};
        CResourceHandleScope scope(module.get());
        CFindMissingFilesDlg dialog(nullptr, &host);
        for (MediaId id = 0; id < 3; ++id)
            dialog.Search().AddEntry(id);
        dialog.DoModal();
    } else if (mode == "exportdialog") {
        CStoryTimeline timeline;
        std::vector<std::string> pictures;
        if (const char* media = std::getenv("SHOT_MEDIA"); media && std::filesystem::is_directory(media))
            for (const auto& entry : std::filesystem::directory_iterator(media))
                if (entry.path().extension() == ".jpg" || entry.path().extension() == ".JPG")
                    pictures.push_back(entry.path().string());
        std::sort(pictures.begin(), pictures.end());
        for (const std::string& picture : pictures) {
            auto clip = std::make_unique<CImageClip>(picture.c_str());
            clip->length = 5000;
            timeline.InsertClip(std::move(clip), timeline.GetClipCount());
        }
        while (timeline.GetClipCount() < 6) {
            auto title = std::make_unique<CTextClip>();
            title->length = 5000;
            timeline.InsertClip(std::move(title), timeline.GetClipCount());
        }
        CResourceHandleScope scope(module.get());
        RunMovieExport(nullptr, &timeline);
    } else {
        std::fprintf(stderr, "shellshowcase: unknown mode %s\n", mode.c_str());
        return 2;
    }
    theApp.options = nullptr;
    theApp.appOptions = nullptr;
    theApp.languageModule = nullptr;
    std::filesystem::remove_all(home);
    return 0;
}

// The application object's start-up in two phases, its help and About commands, and the ordered
// release at exit.

#include "Main/browser/cells/IconOverlayCache.h"
#include "Main/browser/loader/ThumbnailLoader.h"
#include "Main/browser/panes/LeftPane.h"
#include "Main/browser/panes/RightPane.h"
#include "Main/browser/tags/TagTreeView.h"
#include "Main/browser/tree/MediaTreeView.h"
#include "Main/core/display/FileDialogs.h"
#include "Main/core/display/WindowScreenFormat.h"
#include "Main/core/io/FileFunctions.h"
#include "Main/core/io/SettingsDamage.h"
#include "Main/core/io/SystemFunctions.h"
#include "Main/core/io/Trace.h"
#include "Main/core/text/CompanyName.h"
#include "Main/core/util/MyError.h"
#include "Main/effects/captiontext/CaptionTextImage.h"
#include "Main/import/acquire/AcquireManager.h"
#include "Main/import/acquire/WindowDeviceEvents.h"
#include "Main/import/devices/DeviceManager.h"
#include "Main/import/folders/MediaDetectManager.h"
#include "Main/library/database/TagTable.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/sequence/SequenceServices.h"
#include "Main/shell/app/CommandLine.h"
#include "Main/shell/app/HelpTopics.h"
#include "Main/shell/app/MediaApp.h"
#include "Main/shell/app/SingleInstance.h"
#include "Main/shell/frame/MainFrame.h"
#include "Main/shell/options/AppOptions.h"
#include "Main/shell/options/ImportBlackList.h"
#include "Main/shell/options/Options.h"
#include "Main/shell/upkeep/LibraryStartup.h"
#include "Main/ui/dialogs/AboutDialog.h"
#include "Main/ui/dialogs/CaptionToFileNameDlg.h"
#include "Platform/base/FileSystem.h"
#include "Platform/base/Folders.h"
#include "Platform/base/MessageBoxHook.h"
#include "Platform/base/Registry.h"
#include "Platform/base/TerminationSignals.h"
#include "Platform/shell/ShellOpen.h"
#include "Platform/ui/dialogs/Dialog.h"
#include "Platform/ui/resources/LanguageModule.h"
#include "Platform/ui/windows/Cursor.h"
#include "Platform/ui/windows/Screen.h"
#include "Platform/ui/windows/UiApplication.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// Dialogs and texts of the start-up.
constexpr UINT kUninstallDialog = 1106;
constexpr int kUninstallRemove = IDYES;
constexpr unsigned kFilterAllText = 12033;
constexpr unsigned kFilterPicturesText = 12034;
constexpr unsigned kFilterVideosText = 12035;
constexpr unsigned kFilterMusicText = 12036;

// The company's key of the program's profile values.
constexpr const char* kProfileKey = "Software\\Dravisk\\Tavelor";

// The program's own command line lives with the application; the frame's window receives what
// it asks for.
std::unique_ptr<CFrameCommandTarget> g_commandTarget;
std::unique_ptr<COptions> g_options;
std::unique_ptr<CDeviceManager> g_deviceManager;
std::unique_ptr<CAcquireManager> g_acquireManager;
std::unique_ptr<CImportBlackList> g_importBlackList;

void SwitchLibraryFromCommandLine(const std::string& mediaTablePath)
{
    theApp.SwitchLibrary(mediaTablePath.c_str());
}

// The screen is drawn in true colour here (windows are composed in 32 bits); a shallower screen is
// noted and never switched to another mode.
int CheckDisplayMode()
{
    const int depth = GetScreenDepth();
    if (depth > 23)
        return 1;
    TraceMessage(0, "Start: the screen has %d bits per pixel; drawing in true colour\n", depth);
    return 1;
}

// The question of "Uninstall": Remove and Keep end it with their ids; closing it is Cancel.
class CUninstallDlg : public CDialog
{
public:
    CUninstallDlg() : CDialog(kUninstallDialog) {}

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        const UINT id = LOWORD(wParam);
        if (id == IDYES || id == IDNO) {
            EndDialog(static_cast<int>(id));
            return TRUE;
        }
        return CDialog::OnCommand(wParam, lParam);
    }
};

// Why a Main.cfg that exists and carries no version cannot be what the program wrote (empty when
// it is missing or may be): not a regular file, too large, settings without a version (written by
// hand: the program always writes one), or no settings at all. The seed takes its place, so it is
// kept for the user and named.
std::string UnusableSettingsReason(const std::string& path)
{
    std::error_code error;
    const auto status = std::filesystem::symlink_status(path, error);
    if (error || !std::filesystem::exists(status))
        return {};
    const auto target = std::filesystem::status(path, error);
    if (error || !std::filesystem::is_regular_file(target))
        return "is not a regular file";
    const auto size = std::filesystem::file_size(path, error);
    if (error)
        return "cannot be read";
    if (size > (16u << 20))
        return "is larger than 16 MB";
    std::string text;
    if (ReadWholeFile(path.c_str(), text, 16u << 20) && text.find("[UIConfig]") != std::string::npos)
        return "carries no version";
    return "holds no settings";
}

// Why a settings file holds more than settings (empty when it does not or cannot be read): a line
// longer than any value the program writes, which every save would copy again and again.
std::string OverlongSettingsReason(const std::string& path)
{
    constexpr std::size_t kLongestLine = 64 * 1024;
    std::string text;
    if (!ReadWholeFile(path.c_str(), text, 16u << 20))
        return {};
    std::size_t longest = 0;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        longest = std::max(longest, end - start);
        start = end + 1;
    }
    return longest > kLongestLine ? "holds a line of " + std::to_string(longest) + " bytes" : std::string();
}

// Moves a damaged settings file to "<name>.damaged" (".damaged-2" and on when taken); answers the
// new name, empty when it could not be moved.
std::string SetSettingsFileAside(const std::string& path)
{
    for (int n = 1; n <= 20; ++n) {
        std::string target = path + ".damaged";
        if (n > 1)
            target.append(1, '-').append(std::to_string(n));
        if (MoveFileTo(path.c_str(), target.c_str()))
            return target;
    }
    return {};
}

// Removes everything inside the data folder, the folder itself staying.
void DeleteDataFolderContents(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::error_code error;
    for (auto it = fs::directory_iterator(folder, error); !error && it != fs::directory_iterator(); it.increment(error)) {
        std::error_code ignored;
        fs::remove_all(it->path(), ignored);
    }
}

// The number after the first "-Language": atoi of the text right after the switch, so leading
// blanks are skipped; 0 without the switch.
int LanguageNumberOf(const std::string& commandLine)
{
    const std::size_t at = commandLine.find("-Language");
    return at == std::string::npos ? 0 : std::atoi(commandLine.c_str() + at + 9);
}

HLANGMODULE LoadModuleOfNumber(int number)
{
    const std::string path = GetProgramFolder() + "/Resource" + std::to_string(number) + ".lang";
    // The module holds the templates of the program's dialogs and menus too.
    InstallTemplateReader();
    std::string error;
    HLANGMODULE module = ::LoadLanguageModule(path.c_str(), &error);
    if (!module)
        TraceMessage(0, "Start: language module not loaded: %s\n", error.c_str());
    return module;
}

} // namespace

int CMediaApp::LoadLanguageModule()
{
    int number = LanguageNumberOf(commandLine);
    HLANGMODULE module = LoadModuleOfNumber(number);
    if (!module) {
        number = number == 0 ? 1 : 0;
        module = LoadModuleOfNumber(number);
        if (!module)
            return 0;
    }
    languageNumber = number;
    languageModule = module;
    uiFolder = GetProgramFolder() + "/UI" + std::to_string(number);
    return 1;
}

int CMediaApp::HandleUninstall()
{
    if (commandLine.find("Uninstall") == std::string::npos)
        return 0;
    CUninstallDlg question;
    // Only the button that says so removes anything: closing the question keeps every file.
    if (question.DoModal() == kUninstallRemove && dataFolder.size() > 3 &&
        std::filesystem::path(dataFolder).filename() == "Dravisk")
        DeleteDataFolderContents(dataFolder);
    return 1;
}

void CMediaApp::ReportDamagedSettings(void* owner)
{
    const std::vector<std::string> damaged = TakeDamagedSettings();
    if (damaged.empty())
        return;
    std::string text = "Some settings files were damaged; Tavelor used its defaults in their place:\n";
    for (const std::string& note : damaged)
        text += "\n" + note;
    MessageBoxA(owner, text.c_str(), "Tavelor", MB_OK | MB_ICONWARNING);
}

void CMediaApp::SeedConfigFiles()
{
    CreateFolderChain(dataFolder);
    const std::string mainCfg = DataPath("Main.cfg");
    const std::string overlong = OverlongSettingsReason(mainCfg);
    if (overlong.empty() && PathExists(mainCfg.c_str()) && appOptions && appOptions->version > 0)
        return;
    // A Main.cfg that is there but gave nothing (a crash or a disk damaged it) is kept for the
    // user and named before first-start settings take its place.
    if (std::string why = overlong.empty() ? UnusableSettingsReason(mainCfg) : overlong; !why.empty()) {
        const std::string kept = SetSettingsFileAside(mainCfg);
        NoteDamagedSettings(mainCfg, why + (kept.empty() ? std::string() : "; kept as " + kept) +
                                         "; first-start settings are used");
    }
    if (appOptions && !overlong.empty()) {
        // Its values came from the damaged file: none of them is written again.
        delete appOptions;
        appOptions = nullptr;
    }
    if (appOptions) {
        appOptions->Save();
        delete appOptions;
        appOptions = nullptr;
    }
    // The language's seed settings. Main.cfg replaces the one just written; every other file is
    // copied only where the user has none, so a user's own settings survive a lost Main.cfg.
    namespace fs = std::filesystem;
    const std::string seed = LocalizedPath("Config", nullptr);
    std::error_code error;
    for (auto it = fs::directory_iterator(seed, error); !error && it != fs::directory_iterator(); it.increment(error)) {
        const fs::directory_entry& entry = *it;
        const std::string name = entry.path().filename().string();
        std::error_code kind;
        if (!entry.is_regular_file(kind) || entry.path().extension() != ".cfg")
            continue;
        const std::string target = DataPath(name.c_str());
        const bool replace = name == "Main.cfg";
        if (replace || !PathExists(target.c_str()))
            CopyFileTo(entry.path().c_str(), target.c_str(), false);
    }
    appOptions = new CAppOptions;
    TraceMessage(0, "Start: data folder seeded from %s\n", seed.c_str());
}

int CMediaApp::CreateServices()
{
    g_deviceManager = std::make_unique<CDeviceManager>();
    g_acquireManager = std::make_unique<CAcquireManager>();
    deviceManager = g_deviceManager.get();
    acquireManager = g_acquireManager.get();
    g_importBlackList = std::make_unique<CImportBlackList>(DataPath("BlackList.cfg").c_str());
    importBlackList = g_importBlackList.get();
    return 1;
}

int CMediaApp::CopyDefaultTagTable()
{
    if (!g_mediaLibrary)
        return 0;
    // The tag table keeps the template too: a reset of a damaged database starts from it.
    const std::string source = LocalizedPath("DefaultTag", ".tab");
    return CopyFileIfMissing(g_mediaLibrary->GetTagTable(), source.c_str());
}

int CMediaApp::OpenLibrary()
{
    SLibraryStartup settings;
    settings.resource = languageModule;
    settings.databaseFolder = options ? options->defaultPath : dataFolder;
    settings.dataFolder = dataFolder;
    settings.showHiddenItems = appOptions ? appOptions->showAllHideItem : 0;
    const unsigned filterTexts[4] = {kFilterAllText, kFilterPicturesText, kFilterVideosText, kFilterMusicText};
    for (int i = 0; i < 4; ++i)
        settings.filterNames[i] = LoadUIString(filterTexts[i]);
    if (!CreateLibrary(settings))
        return 0;
    CopyDefaultTagTable();
    return LoadLibrary();
}

int CMediaApp::InitAfterFrame()
{
    if (!CreateServices())
        return 0;
    if (!CheckDisplayMode())
        return 0;
    SeedConfigFiles();
    options->ReadDatabaseSection();
    if (!OpenLibrary())
        return 0;
    // Settings files are written through temporaries: a kill before the rename leaves one. Only
    // once the library is open: the default library lives in this folder too, and the temporaries
    // its save journal names are the new files of a save cut short until the load finished it.
    if (int removed = RemoveStaleTempFiles(dataFolder.c_str()))
        TraceMessage(0, "Start: removed %d unfinished temporary files in %s\n", removed, dataFolder.c_str());
    options->Read(OptionsLibrary());
    return 1;
}

int CMediaApp::SwitchLibrary(const char* mediaFilePath)
{
    CWnd* frame = AfxGetMainWnd();
    std::string path = mediaFilePath ? mediaFilePath : "";
    if (path.empty()) {
        static const char kDatabaseExtensions[][kExtensionEntry] = {"HMD", ""};
        if (!ChooseOpenFile(frame ? frame->GetSafeHwnd() : nullptr, nullptr, &path, nullptr, kDatabaseExtensions))
            return 0;
    }
    CWaitCursor wait;
    if (auto* mainFrame = dynamic_cast<CMainFrame*>(frame)) {
        // Fixes not saved yet in fix mode, then the storyboard, are asked about as before an exit;
        // Cancel of either keeps them and the open library.
        if (CRightPane* right = mainFrame->RightPane(); right && !right->FixesMayGo())
            return 0;
        if (!mainFrame->CloseStoryboardIfIdle())
            return 0;
        if (!mediaFilePath)
            mainFrame->UpdateWindow();
    }
    // The preview worker stores large thumbnails in the library's records: it ends before the
    // switch frees them (the views ask a new one for the other library's previews).
    CThumbnailLoader::Stop();
    const int opened = OpenLibraryDatabase(path);
    // The views show the opened library, whatever became of the file.
    if (auto* mainFrame = dynamic_cast<CMainFrame*>(frame)) {
        CLeftPane* left = mainFrame->LeftPane();
        if (left)
            left->EnsureViews();
        if (CMediaTreeView* tree = left ? left->MediaTree() : nullptr; tree && tree->GetSafeHwnd())
            tree->RebuildTree(1, -1, 1);
        if (CIconOverlayCache* overlays = OverlayCache())
            overlays->ReloadFieldIconOption();
        RefreshAfterLibraryChange();
        if (CTagTreeView* tags = left ? left->TagTree() : nullptr; tags && tags->GetSafeHwnd() && tags->IsWindowVisible())
            tags->Reload();
    }
    return opened;
}

CAboutDialog* CMediaApp::ShowSplash()
{
    auto splash = std::make_unique<CAboutDialog>();
    {
        // The About box's template is the program's own, not the language module's.
        CResourceHandleScope program(GetProgramResourceModule());
        if (!splash->Create(IDD_ABOUT, AfxGetMainWnd()))
            return nullptr;
    }
    splash->ShowWindow(SW_SHOW);
    splash->UpdateWindow();
    return splash.release();
}

void CMediaApp::OnAppAbout()
{
    CAboutDialog about;
    CResourceHandleScope program(GetProgramResourceModule());
    about.DoModal();
}

void CMediaApp::SetHelpFile() { helpFile = GetProgramFolder() + "/HTML/Index.html"; }

void CMediaApp::ShowHelp(int contextId)
{
    // Every language opens the program's HTML pages; a context with a page of its own opens that.
    std::string page = GetProgramFolder() + "/HTML/" + std::to_string(contextId) + ".html";
    if (contextId == 0 || !PathExists(page.c_str()))
        page = helpFile.empty() ? GetProgramFolder() + "/HTML/Index.html" : helpFile;
    TraceMessage(0, "Help: %s\n", page.c_str());
    ShellOpen(page.c_str());
}

void CMediaApp::OnHelp() { ShowHelp(0); }

int CMediaApp::InitInstance()
{
    exitCode = 0;
    // The rooms below the window layer draw caption texts with its fonts and make their pictures
    // for its screen; the sequence's clips ask the library through the shell's services.
    InstallCaptionTextImages();
    SetScreenFormatSource(&WindowScreenFormat);
    InstallSequenceServices();
    std::string folder;
    if (!GetSpecialFolder(eFolderCommonAppData, folder, 1))
        folder = GetProgramFolder();
    dataFolder = folder + FormatWithCompanyName("/%s");
    TraceMessage(0, "Start: data folder %s\n", dataFolder.c_str());

    if (EnsureSingleInstance() != 0)
        return FALSE;
    // Alone now: the trace of earlier runs can go (a second program only appends to it).
    TraceSoleWriter();
    if (!LoadLanguageModule()) {
        exitCode = 1;
        return FALSE;
    }
    AfxSetResourceHandle(languageModule);
    if (HandleUninstall())
        return FALSE;
    // The work files that ended runs left in the temporary folder (a burn's, an export's).
    const std::string temp = GetTempFolder();
    if (int removed = RemoveEndedProcessFolders(temp.c_str()) + RemoveStaleTempFiles(temp.c_str()))
        TraceMessage(0, "Start: removed %d work files of ended runs in %s\n", removed, temp.c_str());

    appOptions = new CAppOptions;
    SeedConfigFiles();
    g_options = std::make_unique<COptions>();
    options = g_options.get();
    SetCaptionRenameOptions(options);
    SetApplicationIcon((uiFolder + "/Tavelor.UI").c_str());

    CMainFrame* frame = nullptr;
    try {
        frame = new CMainFrame("Main");
    } catch (const EMyError& error) {
        error.Show(nullptr, "Warning");
        exitCode = 1;
        return FALSE;
    }
    std::unique_ptr<CAboutDialog> splash;
    try {
        if (!frame->LoadFrame(kMainMenuId, WS_OVERLAPPEDWINDOW)) {
            // The frame is gone, and with no window left the program ends (main runs no message
            // loop then).
            TraceMessage(0, "Start: the main window could not be made\n");
            exitCode = 1;
            return TRUE;
        }
        splash = frame->TakeSplash();
        g_commandTarget = std::make_unique<CFrameCommandTarget>(frame->GetSafeHwnd(), &SwitchLibraryFromCommandLine);
        SetCommandLineTarget(g_commandTarget.get());
        ProcessCommandLine();
    } catch (const EMyError& error) {
        error.Show(nullptr, "Warning");
        exitCode = 1;
        if (CWnd* main = AfxGetMainWnd())
            main->DestroyWindow();
        return FALSE;
    }
    if (splash && splash->GetSafeHwnd())
        splash->DestroyWindow();
    splash.reset();

    if (appOptions->calendarType == 0) {
        const bool fills = FillsScreen(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                                       appOptions->mainWndWidth, appOptions->mainWndHeight);
        frame->ShowWindow(fills ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
        frame->UpdateWindow();
    }
    TraceMessage(0, "Start: main window shown\n");
    ReportDamagedSettings(frame->GetSafeHwnd());
    const HWND handle = frame->GetSafeHwnd();
    SetHandOverWindow(
        handle,
        [handle] { RaiseHandOverWindow(handle); },
        [] { return theApp.IsEnjoyShowing(); });
    RegistrySetString(HKEY_CURRENT_USER, kProfileKey, "MainWindow",
                      std::to_string(reinterpret_cast<std::uintptr_t>(handle)).c_str());
    deviceManager->RegisterWiaEvents(std::make_shared<CWindowDeviceEvents>(handle));
    CreateEnjoyWnd();
    SetHelpFile();
    // The dialogs' Help buttons open their topics in the program's help.
    SetHelpTopicHandler([](int topic) { theApp.ShowHelp(topic); });
    return TRUE;
}

void CMediaApp::ExitInstance()
{
    // The options and the library are saved here: a signal that comes now waits for them.
    CExitWork exiting;
    ReleaseSingleInstance();
    TraceMessage(0, "Exit: instance released\n");
    SetHelpTopicHandler(nullptr);
    SetCommandLineTarget(nullptr);
    g_commandTarget.reset();
    ReleaseEnjoyWnd();
    AfxSetResourceHandle(nullptr);
    if (languageModule) {
        FreeLanguageModule(languageModule);
        languageModule = nullptr;
    }
    TraceMessage(0, "Exit: language module freed\n");
    if (appOptions) {
        appOptions->Save();
        delete appOptions;
        appOptions = nullptr;
        TraceMessage(0, "Exit: application options saved\n");
    }
    CloseLibrary();
    TraceMessage(0, "Exit: library freed\n");
    deviceManager = nullptr;
    g_deviceManager.reset();
    acquireManager = nullptr;
    g_acquireManager.reset();
    importBlackList = nullptr;
    g_importBlackList.reset();
    TraceMessage(0, "Exit: device services freed\n");
    SetCaptionRenameOptions(nullptr);
    options = nullptr;
    g_options.reset();
    TraceMessage(0, "Exit: program options freed\n");
}

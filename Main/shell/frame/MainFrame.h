#pragma once

// The program's main window. Its client area is drawn by skinned panes: the "Main" group of the
// frame's layout with the frame's buttons, the left pane, the splitter "Split1", the margin window
// with the right pane (and the storyboard pane below it while open), and the "TopRight" bar with
// the menu button and the logo. It drives the second start-up phase from its creation, lays its
// children out, switches between its workspaces (browsing, the storyboard pane, the full-window
// storyboard editor, the output window, picture editing), and closes in order: the save question,
// then the workers and the library. UI thread only.

#include "Main/import/pipeline/ImportHost.h"
#include "Main/ui/controls/SkinLayout.h"
#include "Main/ui/skin/SkinLayoutFile.h"
#include "Platform/ui/windows/Wnd.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CAboutDialog;
class CHTMLViewDlg;
class CImportPipeline;
class CLeftPane;
class CMainSplitter;
class CMarginWnd;
class CPictureIndexer;
class CShellImportReports;
class IFolderScanHost;
struct SImportRefusal;
struct SLibraryProgress;
class CMenu;
class COutputSetupPane;
class CRightPane;
class CStoryboardPane;
class CStoryEditorFrame;
struct SStoryboardHost;
class CToolTipCtrl;
class CTopRightBar;

// The frame's commands from its skinned buttons.
constexpr UINT kFrameImportButton = 101;
constexpr UINT kFrameSlideshowButton = 102;
constexpr UINT kFrameStoryboardButton = 103;
constexpr UINT kFrameLeftToggle = 105;
constexpr UINT kFrameTagToggle = 106;
// The main menu's resource number and the framework's commands in it.
constexpr UINT kMainMenuId = 130;
constexpr UINT ID_APP_ABOUT = 0xE140;
constexpr UINT ID_APP_EXIT = 0xE141;
constexpr UINT ID_HELP = 0xE146;

class CMainFrame : public CWnd, private IImportHost
{
public:
    // Builds the layout of that name; the panes exist as objects, their windows come with the
    // frame's. EMyUIError when the layout cannot be read.
    explicit CMainFrame(const char* layoutName);
    ~CMainFrame() override;

    // Makes the window: size and place from the application options, the menu of that number from
    // the language module, the frame's creation (OnCreate), which runs the second start-up phase.
    // FALSE when that failed: the window is gone again, the quit message is posted and this object
    // is deleted. The object deletes itself when its window is destroyed.
    BOOL LoadFrame(UINT menuId, DWORD style);

    // What the other parts reach through the frame.
    CSkinLayout& Layout() { return m_layout; }
    CLeftPane* LeftPane() const { return m_leftPane.get(); }
    CRightPane* RightPane() const { return m_rightPane.get(); }
    CMarginWnd* MarginWindow() const { return m_margin.get(); }
    CMainSplitter* MainSplitter() const { return m_mainSplitter.get(); }
    CTopRightBar* TopRightBar() const { return m_topRight.get(); }
    CStoryboardPane* StoryboardPane() const { return m_storyboard.get(); }
    CStoryEditorFrame* VideoEditor() const { return m_videoEditor.get(); }
    COutputSetupPane* OutputWindow() const { return m_output.get(); }
    // The splash the creation left; the caller destroys it.
    std::unique_ptr<CAboutDialog> TakeSplash();
    // The smallest client area the frame may get.
    static SIZE MinimumClientSize();

    // Storyboard questions.
    // IDNO unless an unsaved storyboard holds something (clips alone, photos or videos, count as
    // much as edits) and was not opened only to carry the selection into an output workspace; then
    // the question, and on Yes the project is
    // written: a cancelled or failed file choice, or a failed write, answers IDCANCEL so that
    // nothing is lost.
    int AskSaveStoryboard();
    // A storyboard project named on the command line or dropped on the window: the storyboard opens
    // and loads it (after asking to save the one it holds); 0 while the edit mode's combine bar is
    // open, when the question was cancelled or the project could not be read (and the user told).
    int OpenProjectFile(const char* path);
    // The next Edit in Full Window that opens a video in the edit mode's player starts it.
    void SetPlayWhenEditing(int play) { m_playWhenEditing = play; }
    // -1 without the storyboard; asked by the browser's right pane once it lands.
    int GetStoryboardClipCount() const;
    void SetMainSplitterPosition(int x);

    // Workspaces and pane toggles.
    void OnFrameButton(UINT id);
    void ShowImportPopup();
    // 1 when the pane was made; for a pane already shown, 0, or -1 when `ask` put the save question
    // and the user cancelled it (the storyboard is then left as it is).
    int OpenStoryboardPane(int visible, int ask);
    int CloseStoryboard();
    // Closes the storyboard pane after the save question; false (the pane kept) when it was
    // cancelled.
    bool CloseStoryboardIfIdle();
    void OpenVideoEditWindow();
    // What the storyboard asks of the frame: the browser's selection, its media drag, the import.
    SStoryboardHost StoryboardHost();
    void OpenOutputWindow(int kind, int layoutFlag, int option);
    // The output workspace of any kind (0 print, 1 web album, 2 batch, 3 e-mail), where
    // OpenOutputWindow hands e-mail straight to the mail program. It takes the storyboard's media,
    // or the browser's selection while the storyboard is empty; with fromSelection always the
    // selection, and the storyboard is left as it stands.
    void OpenOutputWorkspace(int kind, int layoutFlag, int option, bool fromSelection = false);
    // The e-mail dialog over the media; nothing for none.
    void SendMediaByMail(const std::vector<std::int32_t>& ids);
    // The export of the storyboard's media as it stands; a failed export's reason in a message.
    void ExportStoryboardMedia();
    void HideBrowsePanes();
    LRESULT OnCloseMode();
    void ReturnToBrowse();
    void OnShowLeftPane();
    void OnTagToggle();
    void EnableLeftToggle(int enable);
    void EnableTagToggle(int enable);
    void SetBrowseButtonsEnabled(int flag);
    void UpdateToggleButtons(int flag);
    int IsLeftPaneShown() const;

    // The main menu: its commands and its enabled and marked states (automatic enabling is off).
    // A command that cannot run here (no mail program, no device support, the library still
    // opening) stays grey, whatever the state rules say.
    void OnMenuCommand(UINT id);
    static int IsMenuCommandAvailable(UINT id);
    void UpdateAllMenus();
    void UpdateStoryboardMenuItem();
    void UpdateLeftPaneMenuItem();
    void UpdateForModeWindow();
    void UpdateMenusForEditMode();
    // e > 0: the media tree's commands; e 0: the tag commands.
    void UpdateEditMenus(int e);
    // s: -1 nothing selected, 1 a picture first (or browsing), 0 another kind (or the right pane's
    // edit mode).
    void UpdateMenuState(int s);
    // The commands the frame carries out, each once: the menu's (MenuCommands.h), About and Exit,
    // and the selection menu's fix mode.
    static std::vector<UINT> MenuCommandIds();
    // Library > Named Dates and Library > Group By > Choose Fields.
    void OnNamedDates();
    void OnChooseFields();
    // Edit > Edit in Full Window and View > Hidden Media.
    void EditInFullWindow();
    void ToggleHiddenMedia();
    void UpdateSortMenu();
    // k: the lower panel's mode, marked; -1 marks none.
    void CheckDisplayModeItem(int k);
    void UpdateLayoutMenuItems();
    void CheckSortOrderItem();
    void UpdateIconMenuItem();
    void UpdateMoveMenuItems();
    void UpdateScanMenuItem();
    // kind: the output window's kind, 4 for the video editor, -1 for none.
    void UpdateModeMenus(int kind, int enable);
    // Create > E-mail and Web Album by the selection's state s (-1 nothing selected: grey).
    void GreySelectionOutputs(int s);
    void UpdateStoryboardMenus(int e);
    void UpdatePaneMenuItems();

    // Removes the media from the library: 1, or 0 when refused (media of a watched folder whose
    // files stay, with message 12066) or nothing was given.
    int RemoveMediaItems(int count, const int* ids, int deleteFiles);

    // The library's upkeep (FrameUpkeep.cpp): the database dialog, the options sheet, the welcome
    // movie, the welcome pages of the first launch and the search for missing media files.
    void OnDatabaseCommand();
    void OnOptionsCommand();
    // File > Watched Folders: the watched-folder page as a dialog of its own; OK scans the folders.
    void OpenDetectSettings();
    // File > Import from Camera or Scanner (FrameAcquire.cpp).
    void RunGetPhotos();
    void ShowWelcomeWindow();
    LRESULT OnFirstLaunch();
    LRESULT OnFindMissingFiles(WPARAM wParam, LPARAM lParam);
    CHTMLViewDlg* WelcomeWindow() const { return m_welcome.get(); }

    // The import pipeline (ImportPipeline.h) is the frame's; it gets the frame's import messages
    // (FrameImport.cpp). Picture indexing, the menu and the tests reach it here.
    // An import (0) or picture indexing (1) starts: the progress tips.
    void OnImportStarted(int kind);
    // Imports the files (refused while indexing runs): the number of media added.
    int ImportFiles(const CStringArray& list, int width, const char* label);
    // File > Import Files and Folders: the chosen media files are imported.
    void OpenImportDialog();

    // Picture indexing (FrameIndexing.cpp). Starting answers 0 when the user declined the
    // question before it, else 1 (a refusal while other work runs says so itself).
    int StartPictureIndexing();
    // Stops the worker before its next picture and waits for it.
    void StopPictureIndexing();
    // 1 after telling the user when indexing runs, else 0.
    int IsIndexingRunning() override;
    // 1 while the worker runs, without a message.
    int IsIndexingActive() const;
    // 1 after a message when a folder scan or indexing runs, else 0.
    int CheckBackgroundBusy();
    // runNumber -1 when not from the worker's notice.
    LRESULT OnIndexingDone(int runNumber);

    // Makes the storyboard pane object; tests put a storyboard of their own here.
    static std::function<std::unique_ptr<CStoryboardPane>()> storyboardFactory;

protected:
    int OnCreate() override;
    void OnDestroy() override;
    void PostNcDestroy() override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnSize(UINT type, int cx, int cy) override;
    void OnClose() override;
    // The library's changes are saved as they are made: its turn comes with this timer.
    void OnTimer(UINT_PTR id) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // Whether a long operation handles messages (Make movie writing its movie), or a modal window
    // runs its loop over the window (null: over any): the frame's close, the mode's end and another
    // start's command line wait for them, checking again on a timer.
    static bool WindowsAreBusy(CWnd* window = nullptr);
    static constexpr UINT_PTR kBusyWaitTimer = 2;
    static constexpr UINT kBusyWaitMs = 100;

    void StopCurrentPlayer();
    // A greyed item gets the reason (a UI text) that its tooltip shows.
    void SetMenuItemState(int popup, UINT item, int enabled, int byCommand, int marked, unsigned reason = 0);
    // Greys or enables a popup of the menu bar by position, with the reason it is grey.
    void SetMenuPopupState(int popup, int enabled, unsigned reason);
    // What keeps a full-window workspace's menus grey: the reason text of the one open.
    unsigned ModeWindowReason() const;
    void ReportFirstPaint();
    // Runs a handler that shows a modal window or pumps messages (an import's progress): a close
    // asked for meanwhile (a signal, the close box) ends that window as cancelled, stops an import,
    // and closes the frame once the handler has returned.
    template <class Run> void RunModal(Run run);
    void ConnectImportPipeline();
    void DisconnectImportPipeline();
    int ShowLibraryProgress(const SLibraryProgress& report);
    LRESULT HandleImportMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled);
    // The camera, scanner and flash-disk import (FrameAcquire.cpp).
    LRESULT HandleAcquireMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled);
    bool BeginImportShow(std::function<void(int state)> pause, std::function<void()> stopped) override;
    void AddToImportShow(const char* path, int mediaId) override;
    void EndImportShow() override;
    void OnFolderChange(int kind, LPARAM payload);
    // The folder scan's way to the frame and the library; null before the import pipeline is connected.
    IFolderScanHost* FolderScanHost();

    // What the import pipeline asks of the frame (FrameImport.cpp).
    HWND__* ImportOwner() override { return m_hWnd; }
    void ShowProgressTips(int kind) override;
    void ShowImportItem(const char* folder, int count) override;
    void RestoreInfoPanel() override;
    void ShowLowerInfoPanel() override;
    void ReloadMediaViews() override;
    void ShowImportedMedia(int first) override;
    void UpdateMenus() override { UpdateAllMenus(); }
    void Repaint() override { UpdateWindow(); }
    void ShowIndexingEnded() override { OnIndexingDone(-1); }
    bool ShowsProgressPopup() override { return !(m_output && m_videoEditor); }
    void CloseSplash() override;
    void PostImportFiles(std::unique_ptr<CStringArray> files) override;
    std::string UiText(unsigned id) override;
    int ShowMessage(const char* text, unsigned type) override;
    std::string DataPath(const char* fileName) override;
    void WriteImportLog(int importing, const char* fileName) override;
    void AddToBlackList(const char* path) override;
    bool IsBlackListed(const char* path) override;
    int AskDiscCopies(const char* discLabel, int* width, std::string* label) override;
    bool SearchesFacesOnFirstLaunch() override;
    CMediaDetectManager* FolderMonitor() override;
    int SaveMediaLibrary() override;
    void ReportMediaLibraryNotSaved() override;
    void AppendMediaFilesBelow(const char* folder, CStringArray* list) override;
    bool MediaFileFilter(char* filter, std::size_t size) override;
    void ShowImportSummary(int added, int failed) override;
    void MusicImported(const char* path) override;

    CSkinLayout m_layout;
    std::unique_ptr<CTopRightBar> m_topRight;
    std::unique_ptr<CMainSplitter> m_mainSplitter;
    std::unique_ptr<CMarginWnd> m_margin;
    std::unique_ptr<CStoryEditorFrame> m_videoEditor;
    std::unique_ptr<CRightPane> m_rightPane;
    std::unique_ptr<CLeftPane> m_leftPane;
    std::unique_ptr<CAboutDialog> m_splash;
    std::unique_ptr<CStoryboardPane> m_storyboard;
    std::unique_ptr<COutputSetupPane> m_output;
    bool m_storyboardOnlyForOutput = false; // the hidden storyboard pane carries the output's media
    std::unique_ptr<CToolTipCtrl> m_toolTip;
    std::unique_ptr<CHTMLViewDlg> m_welcome; // the welcome movie, from its first showing to the close
    std::unique_ptr<CMenu> m_menu; // the menu the frame got from its resource
    std::unique_ptr<CPictureIndexer> m_indexer;
    std::unique_ptr<CShellImportReports> m_importReports;
    std::unique_ptr<CImportPipeline> m_import;
    bool m_painted = false;
    int m_modalRuns = 0;
    bool m_closePending = false;
    // The termination signals taken when the window's close last came; the close's question about
    // a movie being made is open; it was answered Yes and the close waits for the work to stop.
    int m_signalsClosing = 0;
    bool m_askingToStop = false;
    bool m_stopAgreed = false;
    // Leaving the full-window mode, and another start's command line, that came while a modal
    // window or a long operation ran.
    bool m_closeModePending = false;
    bool m_handOverPending = false;
    bool m_createFailed = false;
    int m_playWhenEditing = 0;
};

// The main frame of the run, null before LoadFrame and after its window is gone.
CMainFrame* GetMainFrame();

// Where a window of that size first stands on a screen of that size: centred, each coordinate 0
// when the window nearly fills the screen (less than 2 pixels over) or comes within 40 pixels of
// the screen's top or left edge.
POINT InitialFramePosition(int screenWidth, int screenHeight, int width, int height);
// The first size of the window from the stored one (Main.cfg, perhaps damaged): at least the
// smallest client area, at most the screen (when one is known), so no stored number makes a window
// of gigabytes.
SIZE InitialFrameSize(int screenWidth, int screenHeight, int width, int height);
// A stored size that fills the screen stands for the maximized window.
bool FillsScreen(int screenWidth, int screenHeight, int width, int height);

// The import pipeline's failure message (ImportPipeline.h) in the texts of the program's language
// module.
std::string BuildImportFailureText(const std::vector<SImportRefusal>& failed, bool directX9Available);

template <class Run> void CMainFrame::RunModal(Run run)
{
    // The frame outlives the handler: its close waits for the handler's end.
    struct SModalScope
    {
        CMainFrame* frame;
        explicit SModalScope(CMainFrame* f) : frame(f) { ++frame->m_modalRuns; }
        ~SModalScope()
        {
            if (--frame->m_modalRuns == 0 && frame->m_closePending) {
                frame->m_closePending = false;
                frame->PostMessage(WM_CLOSE);
            }
        }
    } scope(this);
    run();
}

#include "Main/shell/frame/MainFrame.h"

#include "Main/browser/cells/IconOverlayCache.h"
#include "Main/browser/commands/SelectionMenu.h"
#include "Main/browser/panes/LeftPane.h"
#include "Main/browser/panes/RightPane.h"
#include "Main/browser/loader/ThumbnailLoader.h"
#include "Main/core/io/Trace.h"
#include "Main/core/text/StringSplit.h"
#include "Main/core/util/AppMessages.h"
#include "Main/core/util/MyError.h"
#include "Main/import/devices/DeviceManager.h"
#include "Main/import/folders/MediaDetectManager.h"
#include "Main/import/pipeline/ImportPipeline.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/library/tree/MediaTree.h"
#include "Main/media/readers/QuickTimeReader.h"
#include "Main/publish/OutputSetupPane.h"
#include "Main/sequence/editor/StoryEditorFrame.h"
#include "Main/sequence/playerwindow/PlayerControlBar.h"
#include "Main/sequence/storyboard/StoryboardPane.h"
#include "Main/shell/app/HTMLViewDlg.h"
#include "Main/shell/app/MediaApp.h"
#include "Main/shell/app/PictureIndexer.h"
#include "Main/shell/app/SingleInstance.h"
#include "Main/shell/frame/FrameSplitters.h"
#include "Main/shell/frame/LibraryProgress.h"
#include "Main/shell/frame/MarginWnd.h"
#include "Main/ui/commands/MenuCommands.h"
#include "Main/shell/frame/TopRightBar.h"
#include "Main/shell/options/AppOptions.h"
#include "Main/shell/upkeep/LibraryStartup.h"
#include "Main/ui/controls/GraphButton.h"
#include "Main/ui/dialogs/AboutDialog.h"
#include "Main/ui/dialogs/LongOperation.h"
#include "Platform/base/RuntimeFile.h"
#include "Platform/base/TerminationSignals.h"
#include "Platform/shell/MailHandoff.h"
#include "Platform/ui/controls/Menu.h"
#include "Platform/ui/controls/MenuBar.h"
#include "Platform/ui/dialogs/Dialog.h"
#include "Platform/ui/dialogs/MessageBox.h"
#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/windows/Screen.h"
#include "Platform/ui/windows/UiApplication.h"
#include "Platform/ui/windows/WindowDc.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

std::function<std::unique_ptr<CStoryboardPane>()> CMainFrame::storyboardFactory = [] {
    return std::make_unique<CStoryboardPane>();
};

namespace {

CMainFrame* g_mainFrame = nullptr;

const SkinControlDesc kFrameControls[] = {
    {"Main", eLayoutGroup, 0, 0},
    {"Import", eLayoutButton, static_cast<int>(kFrameImportButton), 17015},
    {"Enjoy", eLayoutButton, static_cast<int>(kFrameSlideshowButton), 17016},
    {"StoryBoard", eLayoutButton, static_cast<int>(kFrameStoryboardButton), 17017},
    {"LeftToggle2", eLayoutButton, static_cast<int>(kFrameLeftToggle), 17018},
    {"TagToggle2", eLayoutButton, static_cast<int>(kFrameTagToggle), 17019},
    {"Bottom", eLayoutGroup, 0, 0},
    {"", 0, 0, 0},
};

// The client area the skin is drawn for; the window never gets smaller.
constexpr int kMinimumClientWidth = 792;
constexpr int kMinimumClientHeight = 530;

// Texts of the frame.
constexpr unsigned kSaveStoryboardText = 14133;
constexpr unsigned kSaveFailedText = 17020;
constexpr unsigned kWindowTitleText = 17021;
constexpr unsigned kStopWorkAndCloseQuestion = 17528;

// The turn of the library's save of the changes as they are made: often enough that an edit is on
// the disk within a second, rarely enough to cost nothing.
constexpr UINT_PTR kLibrarySaveTimer = 1;
constexpr UINT kLibrarySaveTurnMs = 250;

// A program that waits for the main window (a benchmark, a test) names a descriptor here; one byte
// is written to it after the window's first paint, and it is closed.
constexpr const char* kReadyDescriptorVariable = "TAVELOR_READY_FD";

int GroupHeight(const CSkinLayout& layout, const char* name)
{
    const CLayoutGroup* group = layout.FindGroup(name);
    return group ? group->height : 0;
}

} // namespace

CMainFrame* GetMainFrame() { return g_mainFrame; }

SIZE InitialFrameSize(int screenWidth, int screenHeight, int width, int height)
{
    const int mostWidth = std::max(kMinimumClientWidth, screenWidth);
    const int mostHeight = std::max(kMinimumClientHeight, screenHeight);
    return SIZE{std::clamp(width, kMinimumClientWidth, mostWidth), std::clamp(height, kMinimumClientHeight, mostHeight)};
}

bool FillsScreen(int screenWidth, int screenHeight, int width, int height)
{
    return width >= screenWidth && height >= screenHeight;
}

POINT InitialFramePosition(int screenWidth, int screenHeight, int width, int height)
{
    int x = (screenWidth - width) / 2;
    int y = (screenHeight - height) / 2;
    if (x < 2)
        x = 0;
    if (y < 2)
        y = 0;
    if (y < 40)
        y = 0;
    if (x < 40)
        x = 0;
    return POINT{x, y};
}

CMainFrame::CMainFrame(const char* layoutName)
    : m_layout(layoutName, kFrameControls),
      m_import(std::make_unique<CImportPipeline>(static_cast<IImportHost&>(*this))),
      m_signalsClosing(TerminationSignalsTaken())
{
}

CMainFrame::~CMainFrame()
{
    // The windows are gone with the frame's; the objects go in the order the parts were made.
    auto destroy = [](auto& window) {
        if (window && window->GetSafeHwnd())
            window->DestroyWindow();
        window.reset();
    };
    destroy(m_splash);
    destroy(m_welcome);
    destroy(m_videoEditor);
    destroy(m_mainSplitter);
    destroy(m_leftPane);
    destroy(m_rightPane);
    destroy(m_margin);
    destroy(m_storyboard);
    destroy(m_output);
    destroy(m_topRight);
    SetSkinToolTip(nullptr, nullptr);
    m_toolTip.reset();
    if (g_mainFrame == this)
        g_mainFrame = nullptr;
}

SIZE CMainFrame::MinimumClientSize() { return SIZE{kMinimumClientWidth, kMinimumClientHeight}; }

BOOL CMainFrame::LoadFrame(UINT menuId, DWORD style)
{
    // The first size and place: the stored size, centred, and against the screen's top left
    // corner when it nearly fills the screen.
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
    const SIZE size = InitialFrameSize(screenWidth, screenHeight,
                                       theApp.appOptions ? theApp.appOptions->mainWndWidth : kMinimumClientWidth,
                                       theApp.appOptions ? theApp.appOptions->mainWndHeight : kMinimumClientHeight);
    const int width = size.cx, height = size.cy;
    const POINT at = InitialFramePosition(screenWidth, screenHeight, width, height);
    const int x = at.x, y = at.y;
    m_menu = std::make_unique<CMenu>();
    if (!m_menu->LoadMenu(theApp.languageModule, menuId))
        m_menu.reset();
    g_mainFrame = this;
    AfxSetMainWnd(this);
    char title[260];
    theApp.LoadUIString(kWindowTitleText, title);
    // A failed creation destroys the window and with it this object (PostNcDestroy), which has
    // cleared the main window and posted the quit message.
    // A stored size that fills the screen is the maximized window; it comes back maximized also
    // when the calendar's start shows it instead of the start-up.
    if (FillsScreen(screenWidth, screenHeight, width, height))
        style |= WS_MAXIMIZE;
    return Create(title[0] ? title : "Tavelor", style, RECT{x, y, x + width, y + height}, nullptr, 0);
}

std::unique_ptr<CAboutDialog> CMainFrame::TakeSplash() { return std::move(m_splash); }

int CMainFrame::OnCreate()
{
    if (m_menu)
        SetMenu(m_hWnd, m_menu.get());
    m_splash.reset(theApp.ShowSplash());
    if (!theApp.InitAfterFrame()) {
        m_createFailed = true;
        return -1;
    }
    TraceMessage(0, "Start: building the main window\n");

    m_toolTip = std::make_unique<CToolTipCtrl>();
    SetSkinToolTip(m_toolTip.get(), theApp.languageModule);
    m_layout.CreateControls(this);

    // The panes are made here rather than with the frame object: the second start-up phase may
    // have read the application options again, and the left pane keeps them.
    CSkinLayoutFile* file = m_layout.File();
    CAppOptions* options = theApp.appOptions;
    SLeftPaneOptions leftOptions;
    if (options) {
        leftOptions.infoWindow = &options->infoWindow;
        leftOptions.showTagTips = &options->showTagTips;
        leftOptions.infoViewMode = &options->infoViewMode;
        leftOptions.calendarType = options->calendarType;
        leftOptions.calendarTypeOut = &options->calendarType;
        leftOptions.tagEditHeight = &options->tagEditHeight;
        leftOptions.usedCdLabel = options->usedCdLabel;
    }
    m_margin = std::make_unique<CMarginWnd>(file);
    m_leftPane = std::make_unique<CLeftPane>(file, leftOptions, [](CSkinLayoutFile* f, CLeftPane* pane) {
        RECT client;
        pane->GetClientRect(&client);
        return std::unique_ptr<CGraphSplitWnd>(std::make_unique<CLeftSplitter>(f, client));
    });
    m_rightPane = std::make_unique<CRightPane>(file);
    m_margin->Create(this, WS_CHILD | WS_VISIBLE);
    m_leftPane->CreateAt(this, WS_CHILD | WS_VISIBLE, -1, -1, -1, -1);
    m_rightPane->CreateAt(m_margin.get(), WS_CHILD | WS_VISIBLE, 0, 0, -1, -1);
    m_margin->SetContent(m_rightPane.get());

    m_mainSplitter = std::make_unique<CMainSplitter>(file);
    m_mainSplitter->Create(this, 1, 0, m_leftPane.get(), m_margin.get(), -1, -1, 0, 0, 0);

    RECT client;
    GetClientRect(&client);
    const CLayoutGroup* mainGroup = m_layout.FindGroup("Main");
    m_topRight = std::make_unique<CTopRightBar>(file);
    m_topRight->CreateAt(this, WS_CHILD | WS_VISIBLE, mainGroup ? mainGroup->width : 0, -1, client.right, 0);

    // Every child built from the file has its own layout now.
    m_layout.FreeFile();

    EnableTagToggle(options && !options->infoWindow);
    EnableLeftToggle(0);
    if (options && options->openStoryBoard)
        OpenStoryboardPane(1, 0);
    // The desktop's answer whether a mail program is set comes on a thread of its own; the menus
    // follow it when it changes.
    const HWND self = m_hWnd;
    SetMailHandoffNotice([self] { ::PostMessage(self, UM_DESKTOP_ANSWER, 0, 0); });
    UpdateAllMenus();
    ConnectImportPipeline();
    // The field icons of the thumbnails as the option says (the cache is made with the host).
    if (CIconOverlayCache* overlays = OverlayCache())
        overlays->ReloadFieldIconOption();
    UpdateIconMenuItem();

    theApp.mediaDetectManager = new CMediaDetectManager;
    theApp.mediaDetectManager->SetScanHost(FolderScanHost());
    if (options && options->firstLaunch)
        PostMessage(UM_FIRST_LAUNCH);
    else
        theApp.mediaDetectManager->Initialize(1, 1);

    // The menu bar changed the client area while the children did not exist yet: lay them out
    // for the size the window has now.
    GetClientRect(&client);
    OnSize(SIZE_RESTORED, client.right, client.bottom);
    // The library shows at once: the current node, scrolled to the selection of the last run.
    if (g_mediaLibrary && g_mediaLibrary->GetMediaTree())
        theApp.SelectTreeNode(g_mediaLibrary->GetMediaTree()->GetCurrentNode());
    SetTimer(kLibrarySaveTimer, kLibrarySaveTurnMs);
    TraceMessage(0, "Start: main window built\n");
    return 0;
}

void CMainFrame::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    if (cx <= 0 || cy <= 0)
        return;
    m_layout.Relayout(cx, cy);
    if (m_mainSplitter && m_mainSplitter->GetSafeHwnd())
        m_mainSplitter->OnParentResize(cx, cy);
    if (m_videoEditor && m_videoEditor->GetSafeHwnd())
        m_videoEditor->MoveWindow(0, 0, cx, cy);
    if (m_output && m_output->GetSafeHwnd())
        m_output->MoveWindow(0, 0, cx, cy - GroupHeight(m_layout, "Bottom"));
    if (m_topRight && m_topRight->GetSafeHwnd())
        m_topRight->PlaceAtTopRight();
}

void CMainFrame::OnPaint()
{
    {
        CPaintDC dc(this);
        RECT client;
        GetClientRect(&client);
        m_layout.Paint(&dc, client.right, client.bottom);
    }
    if (!m_painted && IsWindowVisible()) {
        m_painted = true;
        ReportFirstPaint();
        // Asked once the window stands drawn, before the command line's files come in.
        PostMessage(UM_RESUME_IMPORT);
        m_import->OnFirstPaint();
    }
}

void CMainFrame::ReportFirstPaint()
{
    TraceMessage(0, "Start: main window painted\n");
    const char* descriptor = std::getenv(kReadyDescriptorVariable);
    if (!descriptor || !*descriptor)
        return;
    char* end = nullptr;
    const long fd = std::strtol(descriptor, &end, 10);
    if (*end || fd < 3 || fd > 1024)
        return;
    const char ready = '1';
    RuntimeWrite(static_cast<int>(fd), &ready, 1);
    RuntimeClose(static_cast<int>(fd));
}

LRESULT CMainFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == UM_SECOND_INSTANCE && WindowsAreBusy()) {
        // Another start's files or project would be opened under Make movie (or another modal
        // window) at work: they wait for it.
        m_handOverPending = true;
        SetTimer(kBusyWaitTimer, kBusyWaitMs);
        return 0;
    }
    switch (message) {
    case WM_GETMINMAXINFO: {
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        if (info) {
            info->ptMinTrackSize.x = kMinimumClientWidth + 2 * GetSystemMetrics(SM_CXFRAME);
            info->ptMinTrackSize.y = kMinimumClientHeight + GetSystemMetrics(SM_CYCAPTION) +
                                     GetSystemMetrics(SM_CYMENU) + 2 * GetSystemMetrics(SM_CYFRAME);
        }
        return 0;
    }
    case UM_CLOSE_MODE: return OnCloseMode();
    case UM_FIRST_LAUNCH: return OnFirstLaunch();
    case UM_FIND_MISSING_FILES: return OnFindMissingFiles(wParam, lParam);
    case UM_RESUME_IMPORT: RunModal([this] { m_import->ResumeInterruptedImport(); }); return 0;
    case UM_SECOND_INSTANCE: return RunHandedOverCommandLines();
    case UM_DESKTOP_ANSWER: UpdateAllMenus(); return 0;
    case UM_OPEN_PROJECT_FILE: {
        // The path belongs to this receiver.
        std::unique_ptr<char, decltype(&std::free)> path(reinterpret_cast<char*>(wParam), &std::free);
        return path ? OpenProjectFile(path.get()) : 0;
    }
    default: {
        bool handled = false;
        LRESULT result = HandleImportMessage(message, wParam, lParam, &handled);
        if (!handled)
            result = HandleAcquireMessage(message, wParam, lParam, &handled);
        return handled ? result : CWnd::WindowProc(message, wParam, lParam);
    }
    }
}

BOOL CMainFrame::OnCommand(WPARAM wParam, LPARAM)
{
    const UINT id = LOWORD(wParam);
    if (id == kFrameLeftToggle) {
        OnShowLeftPane();
    } else if (id == kFrameTagToggle) {
        OnTagToggle();
    } else if (id >= kFrameImportButton && id <= kFrameLeftToggle) {
        OnFrameButton(id);
    } else if ((id >= kFirstMenuCommand && id <= kLastMenuCommand) || id == kCmdFixMode) {
        // The selection menu's picture fix, outside the menu bar's range, is the frame's too.
        OnMenuCommand(id);
    } else if (id == ID_APP_ABOUT) {
        theApp.OnAppAbout();
    } else if (id == ID_HELP) {
        theApp.OnHelp();
    } else if (id == ID_APP_EXIT) {
        PostMessage(WM_CLOSE);
    } else {
        return FALSE;
    }
    return TRUE;
}

// ---- Closing

void CMainFrame::StopCurrentPlayer()
{
    // The cell previews, the edit mode's player and the storyboard editor's player.
    if (m_rightPane) {
        m_rightPane->StopPreview();
        if (IMediaEditPane* edit = m_rightPane->MediaEditPane())
            edit->StopPlaying();
    }
    if (m_videoEditor)
        if (CPlayerControlBar* player = m_videoEditor->Player())
            player->Stop(0);
}

int CMainFrame::OpenProjectFile(const char* path)
{
    if (m_rightPane && m_rightPane->HasCombineBar())
        return 0;
    OpenStoryboardPane(1, 0);
    CStoryboardPane* pane = m_storyboard.get();
    if (!pane || !pane->View() || AskSaveStoryboard() == IDCANCEL)
        return 0;
    std::string error;
    if (!pane->View()->LoadProject(path, &error)) {
        ReportProjectFailure(this, 0, path, error);
        return 0;
    }
    pane->UpdateButtons();
    return 1;
}

int CMainFrame::AskSaveStoryboard()
{
    // Clips put in order are work too: a storyboard of clips alone is asked about as an edited one.
    // An output workspace over it leaves it the user's work; only a pane opened just to carry the
    // selection into the workspace goes without a word.
    CStoryboardPane* pane = m_storyboard.get();
    if (!pane || !pane->HasView() || pane->GetDuration() <= 0 || (m_output && m_storyboardOnlyForOutput) ||
        !pane->IsModified())
        return IDNO;
    char text[260];
    const int answer = MessageBoxA(m_hWnd, theApp.LoadUIString(kSaveStoryboardText, text), "Tavelor",
                                   MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer != IDYES)
        return answer;
    // A project that was not written must not be lost: without a file, or when the file cannot be
    // written, the program stays open.
    std::string path;
    if (!pane->ChooseProjectFile(1, path) || path.empty())
        return IDCANCEL;
    if (!pane->SaveProject(path.c_str())) {
        MessageBoxA(m_hWnd, theApp.LoadUIString(kSaveFailedText, text), "Tavelor", MB_OK | MB_ICONWARNING);
        return IDCANCEL;
    }
    return IDYES;
}

bool CMainFrame::WindowsAreBusy(CWnd* window)
{
    if (CLongOperation::Running())
        return true;
    for (CWnd* owner = CWnd::InnermostModalLoop(); owner; owner = owner->GetParent())
        if (!window || owner == window)
            return true;
    return false;
}

void CMainFrame::OnTimer(UINT_PTR id)
{
    if (id == kLibrarySaveTimer) {
        if (IsLibraryOpen())
            SaveLibraryChanges();
        return;
    }
    if (id != kBusyWaitTimer || WindowsAreBusy())
        return;
    KillTimer(kBusyWaitTimer);
    if (m_handOverPending) {
        m_handOverPending = false;
        PostMessage(UM_SECOND_INSTANCE, 1, 0);
    }
    if (m_closeModePending) {
        m_closeModePending = false;
        PostMessage(UM_CLOSE_MODE);
    }
    if (m_closePending && m_modalRuns == 0) {
        m_closePending = false;
        PostMessage(WM_CLOSE);
    }
}

void CMainFrame::OnClose()
{
    // A close from a termination signal is never asked about: nobody may be there to answer.
    const int signals = TerminationSignalsTaken();
    const bool bySignal = signals != m_signalsClosing;
    m_signalsClosing = signals;
    if (CLongOperation::Running() && !m_closePending && !m_stopAgreed && !bySignal) {
        // The user's close while a movie is made or a disc burnt would throw that work away: asked
        // first, No lets it go on. A second close meanwhile is the same question; after Yes the
        // close comes again as the work winds down, and is not asked about again.
        if (m_askingToStop)
            return;
        m_askingToStop = true;
        char text[260];
        const int answer = MessageBoxA(m_hWnd, theApp.LoadUIString(kStopWorkAndCloseQuestion, text), "Tavelor",
                                       MB_YESNO | MB_ICONQUESTION);
        m_askingToStop = false;
        if (answer != IDYES)
            return;
        m_stopAgreed = true;
    }
    const bool busy = WindowsAreBusy();
    if (m_modalRuns > 0 || busy) {
        // A close (a signal, the close box) while a modal window or a long operation runs (Make
        // movie writing its movie) would take the frame and the windows they work in from under
        // them, and end the program without a word: the window ends as cancelled, the operation
        // stops, and the close comes again once they are done.
        m_closePending = true;
        CLongOperation::StopAll();
        if (auto* dialog = dynamic_cast<CDialog*>(GetActiveModalWindow()))
            dialog->EndDialog(IDCANCEL);
        // An import stops after its current file and saves what it added.
        if (m_import)
            m_import->RequestStop();
        if (busy)
            SetTimer(kBusyWaitTimer, kBusyWaitMs);
        return;
    }
    m_stopAgreed = false;
    // The backlog of watched changes waits no more while the window closes (its end drops it).
    if (m_import)
        m_import->HoldWatchedChanges(true);
    StopCurrentPlayer();
    // The picture in fix mode first, as it is the one in front; Cancel of either keeps the program.
    if ((m_rightPane && !m_rightPane->FixesMayGo()) || AskSaveStoryboard() == IDCANCEL) {
        if (m_import)
            m_import->HoldWatchedChanges(false);
        return;
    }
    if (m_welcome) {
        if (m_welcome->GetSafeHwnd())
            m_welcome->DestroyWindow();
        m_welcome.reset();
    }
    TraceMessage(0, "Exit: the main window closes\n");
    DestroyWindow();
}

void CMainFrame::OnDestroy()
{
    // A logout's signal that comes now waits for the save rather than cutting it short.
    CExitWork exiting;
    // The last save below writes what the background saves have not.
    KillTimer(kLibrarySaveTimer);
    SetHandOverWindow(nullptr, nullptr, nullptr);
    SetMailHandoffNotice(nullptr);
    if (theApp.appOptions && !m_createFailed) {
        // The whole window (client area and menu bar), never below the smallest size. A maximized
        // window is stored as the screen's size, which the next start shows maximized again.
        RECT client;
        GetClientRect(&client);
        const int menuHeight = GetMenu(m_hWnd) ? GetSystemMetrics(SM_CYMENU) : 0;
        int width = client.right, height = client.bottom + menuHeight;
        if (IsZoomed()) {
            width = GetSystemMetrics(SM_CXSCREEN);
            height = GetSystemMetrics(SM_CYSCREEN);
        }
        theApp.appOptions->mainWndWidth = std::max<int>(width, kMinimumClientWidth);
        theApp.appOptions->mainWndHeight =
            std::max<int>(height, kMinimumClientHeight + GetSystemMetrics(SM_CYMENU));
    }
    TraceMessage(0, "Exit: window size stored\n");
    // The worker is joined before the library it writes is saved and freed.
    if (m_indexer)
        m_indexer->Stop();
    DisconnectImportPipeline();
    CThumbnailLoader::Stop();
    TraceMessage(0, "Exit: workers stopped\n");
    if (CMediaDetectManager* detect = theApp.mediaDetectManager) {
        // The close does not wait for a backlog of watched changes: the next start's comparison
        // of the watched folders finds those files.
        std::size_t dropped = detect->DiscardWatchedChanges();
        detect->StopScan();
        if (detect->IsWatching())
            detect->StopWatching();
        dropped += detect->DiscardWatchedChanges();
        if (dropped)
            TraceMessage(0, "Exit: %zu watched changes left to the next start\n", dropped);
        delete detect;
        theApp.mediaDetectManager = nullptr;
    }
    TraceMessage(0, "Exit: folder scan and watcher stopped\n");
    if (IsLibraryOpen()) {
        EndLibraryImport();
        // The user hears of changes that did not reach the disk; the files there stay whole.
        if (SaveLibrary() < 0)
            ReportLibraryNotSaved();
        TraceMessage(0, "Exit: library saved\n");
    }
    TerminateQuickTime();
}

void CMainFrame::PostNcDestroy()
{
    // The window was the program's: the message loop ends with it.
    if (AfxGetMainWnd() == this) {
        AfxSetMainWnd(nullptr);
        PostQuitMessage(m_createFailed ? 1 : 0);
    }
    delete this;
}

// ---- Accessors

int CMainFrame::GetStoryboardClipCount() const { return m_storyboard ? m_storyboard->GetClipCount() : -1; }

void CMainFrame::SetMainSplitterPosition(int x)
{
    if (m_mainSplitter)
        m_mainSplitter->SetSplitPos(1, x, 1);
}

int CMainFrame::IsLeftPaneShown() const
{
    if (!m_leftPane || !m_rightPane)
        return 0;
    RECT right, frame;
    m_rightPane->GetClientRect(&right);
    GetClientRect(&frame);
    return right.right + 30 < frame.right ? 1 : 0;
}

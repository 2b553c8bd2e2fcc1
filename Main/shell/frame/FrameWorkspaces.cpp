// The main frame's workspaces (browsing, the storyboard pane, the full-window storyboard editor,
// the output window, picture editing) and its pane toggles.

#include "Main/browser/panes/LeftPane.h"
#include "Main/browser/panes/RightPane.h"
#include "Main/browser/commands/SendMailOptionDlg.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/browser/views/BrowseViewBase.h"
#include "Main/core/text/StringSplit.h"
#include "Main/import/folders/MediaDetectManager.h"
#include "Main/publish/OutputSetupPane.h"
#include "Main/publish/export/ExportDialog.h"
#include "Main/sequence/storyboard/StoryboardPane.h"
#include "Main/sequence/editor/StoryEditorFrame.h"
#include "Main/sequence/export/MovieExportDlg.h"
#include "Main/sequence/storyboard/StoryboardView.h"
#include "Main/shell/options/AppOptions.h"
#include "Main/shell/frame/FrameSplitters.h"
#include "Main/shell/frame/MainFrame.h"
#include "Main/shell/frame/MarginWnd.h"
#include "Main/ui/commands/MenuCommands.h"
#include "Main/shell/app/MediaApp.h"
#include "Main/shell/frame/TopRightBar.h"
#include "Main/ui/controls/GraphButton.h"
#include "Main/ui/controls/GraphMenu.h"
#include "Main/core/util/MyError.h"
#include "Platform/ui/dialogs/MessageBox.h"
#include "Platform/ui/windows/Cursor.h"
#include "Platform/ui/controls/Menu.h"

#include <utility>

namespace {

constexpr unsigned kTooManyClipsText = 14134;
constexpr unsigned kVideoClipsText = 14135;
constexpr unsigned kImportWatchedText = 11090;
constexpr unsigned kImportDeviceText = 11091;
constexpr unsigned kImportFilesText = 11092;

// Counted only for kind 1 and only when the storyboard supplies the media: 1000 clips pass, 1001
// are refused.
constexpr int kMaxOutputClips = 1000;

// Does nothing without a detect manager. OnCreate may open the storyboard pane before it makes the
// manager, and OnDestroy deletes it, so the test is needed.
void SetScanPaused(int pause)
{
    if (theApp.mediaDetectManager)
        theApp.mediaDetectManager->SetScanPaused(pause);
}

void Beep() { MessageBeep(0); }

} // namespace

// A layout without this element throws EMyUIError, so callers must run after the layout's controls
// are created.
void CMainFrame::EnableLeftToggle(int enable)
{
    if (CLayoutElement* toggle = m_layout.FindElement("LeftToggle2"))
        toggle->Enable(enable ? 1 : 0, 1);
    else
        throw EMyUIError();
}

// Throws like EnableLeftToggle. Callers enable this toggle while the left pane's info panel is
// hidden and disable it once the panel shows or the browse panes go.
void CMainFrame::EnableTagToggle(int enable)
{
    if (CLayoutElement* toggle = m_layout.FindElement("TagToggle2"))
        toggle->Enable(enable ? 1 : 0, 1);
    else
        throw EMyUIError();
}

// OnCommand takes out the two pane toggles before it calls this, so only the import, slideshow and
// storyboard buttons act here.
void CMainFrame::OnFrameButton(UINT id)
{
    switch (id) {
    case kFrameImportButton: ShowImportPopup(); break;
    case kFrameSlideshowButton:
        // From the first selected media, or from the start.
        theApp.StartEnjoy(m_rightPane ? std::max(0, m_rightPane->GetFirstSelectedIndex()) : 0, 1);
        break;
    case kFrameStoryboardButton:
        if (!m_storyboard) {
            // The button works as a toggle, but it closes only a pane whose view holds no clips.
            // With clips, or with no view, it just beeps and the pane stays.
            OpenStoryboardPane(1, 0);
        } else if (!m_storyboard->HasView() || m_storyboard->GetClipCount() > 0) {
            Beep();
        } else if (AskSaveStoryboard() != IDCANCEL) {
            CloseStoryboard();
        }
        break;
    default: break;
    }
}

void CMainFrame::ShowImportPopup()
{
    // No import can be chosen from here while the indexing runs, so the popup does not open at
    // all.
    if (IsIndexingRunning())
        return;
    CGraphButton* button = m_layout.FindControl("Import");
    if (!button || !button->GetSafeHwnd())
        return;
    RECT place;
    button->GetWindowRect(&place);
    char text[260];
    CGraphMenuItemList items;
    items.push_back(std::make_unique<CGraphMenuItem>(kMenuImportDevice, theApp.LoadUIString(kImportDeviceText, text),
                                                     "MenuImport_Device"));
    items.push_back(
        std::make_unique<CGraphMenuItem>(kMenuImportFiles, theApp.LoadUIString(kImportFilesText, text), "CD"));
    items.push_back(std::make_unique<CGraphMenuItem>(kMenuWatchedFolders,
                                                     theApp.LoadUIString(kImportWatchedText, text), "MenuImport_Disc"));
    // An import that cannot run now shows grey, as in the main menu.
    for (auto& item : items)
        item->SetEnabled(IsMenuCommandAvailable(static_cast<UINT>(item->commandId)));
    // The popup stands 10 pixels right of the button's top-left corner.
    TrackSkinPopupMenu(this, place.left + 10, place.top, &items, theApp.uiFolder.c_str(), -1, 1, "MenuImport");
}

// The callbacks look at the frame's state when they are called, not when the host is built. They
// hold the frame's pointer, so the frame must outlive the pane they are given to.
SStoryboardHost CMainFrame::StoryboardHost()
{
    SStoryboardHost host;
    host.browserSelection = [this] {
        std::vector<int> ids;
        if (m_rightPane)
            for (MediaId id : m_rightPane->GetSelectedIds())
                ids.push_back(static_cast<int>(id));
        return ids;
    };
    host.mediaDragActive = [] { return g_mediaDragActive != 0; };
    host.importFiles = [this](const std::vector<std::string>& paths) {
        // Room for one entry more than there are paths: 3 paths make an array of 4. Each path is
        // duplicated with strdup, and the array is then handed over to PostImportFiles.
        auto files = std::make_unique<CStringArray>(static_cast<int>(paths.size()) + 1, true);
        for (const std::string& path : paths)
            files->Put(strdup(path.c_str()));
        PostImportFiles(std::move(files));
    };
    // The layout flag is 1 when no output workspace is open. With one open, OpenOutputWindow
    // returns before it reads the flag.
    host.openOutput = [this](int kind, int option) { OpenOutputWindow(kind, m_output ? 0 : 1, option); };
    host.exportMedia = [this] { ExportStoryboardMedia(); };
    return host;
}

void CMainFrame::ExportStoryboardMedia()
{
    CExportDialog dialog(this, m_storyboard ? m_storyboard->GetTimeline() : nullptr);
    if (dialog.DoModal() != IDOK)
        return;
    // RunExport runs only after OK. Success and failure each show a message only when the dialog
    // has a text for it; otherwise the end is silent.
    if (dialog.RunExport()) {
        if (!dialog.DoneText().empty())
            MessageBoxA(GetSafeHwnd(), dialog.DoneText().c_str(), "Tavelor", MB_OK | MB_ICONINFORMATION);
    } else if (!dialog.ErrorText().empty()) {
        MessageBoxA(GetSafeHwnd(), dialog.ErrorText().c_str(), "Tavelor", MB_OK | MB_ICONWARNING);
    }
}

// Returns 1 when a new pane was made, 0 when nothing was opened or the visible pane was kept, and
// -1 when the user cancelled the save question. Under the video editor it does nothing, because
// the editor has borrowed the pane's view.
int CMainFrame::OpenStoryboardPane(int visible, int ask)
{
    if (m_videoEditor)
        return 0;
    if (m_storyboard && m_storyboard->IsWindowVisible()) {
        if (!ask)
            return 0;
        // With ask set, a visible pane is emptied for new work instead of being made again. Cancel
        // must leave before ClearAll, or the unsaved clips would be lost.
        if (AskSaveStoryboard() == IDCANCEL)
            return -1;
        m_storyboard->ClearAll();
        return 0;
    }
    // The pane is a child of the margin window and shares it with the right pane's list, so both
    // must exist.
    if (!m_margin || !m_rightPane)
        return 0;
    SetScanPaused(1);
    // Stored as an option, so OnCreate opens the pane again at the next start; CloseStoryboard
    // clears it.
    if (theApp.appOptions)
        theApp.appOptions->openStoryBoard = 1;
    m_storyboard = storyboardFactory();
    RECT client;
    m_margin->GetClientRect(&client);
    // With visible 0 the pane is created hidden. OpenOutputWorkspace later reads that as a pane
    // opened only for output.
    m_storyboard->CreateAt(m_margin.get(), WS_CHILD | (visible ? WS_VISIBLE : 0), client.left, -1, client.right,
                           client.bottom);
    m_margin->OpenStorySplit(m_storyboard.get(), m_storyboard->layout.File(), m_storyboard->layout.height,
                             m_rightPane->ListTop());
    // OpenStorySplit still reads the layout file, so it can be freed only after that call.
    m_storyboard->layout.FreeFile();
    m_storyboard->SetHost(StoryboardHost(), [this] { OpenVideoEditWindow(); });
    // A movie made from the storyboard joins the views; the folder monitor rests while it is written.
    SMovieExportHost movie;
    movie.refreshViews = [] { theApp.RefreshViews(0); };
    movie.stopFolderMonitor = [] {
        // True only when a manager exists and its StopWatching gave a nonzero answer.
        return theApp.mediaDetectManager && theApp.mediaDetectManager->StopWatching() != 0;
    };
    movie.startFolderMonitor = [] {
        if (theApp.mediaDetectManager)
            theApp.mediaDetectManager->StartWatching();
    };
    SetMovieExportHost(std::move(movie));
    // The menu item and the button's check both mirror whether the pane is open, so they change
    // together here and in CloseStoryboard.
    UpdateStoryboardMenuItem();
    if (CGraphButton* button = m_layout.FindControl("StoryBoard"))
        button->SetCheck(1);
    SetScanPaused(0);
    return 1;
}

// Closes without asking; a caller with work that may be unsaved must run AskSaveStoryboard first.
// It may also be called with no pane open, and then only resets the split, the option, the menu
// and the button.
int CMainFrame::CloseStoryboard()
{
    // The pane goes before the splitter that holds it.
    if (m_storyboard) {
        m_storyboard->DestroyWindow();
        m_storyboard.reset();
    }
    if (m_margin)
        m_margin->CloseStorySplit();
    if (theApp.appOptions)
        theApp.appOptions->openStoryBoard = 0;
    UpdateStoryboardMenuItem();
    if (CGraphButton* button = m_layout.FindControl("StoryBoard"))
        button->SetCheck(0);
    return 1;
}

// Gives false only when the user cancels or the project could not be written, since
// AskSaveStoryboard answers IDCANCEL for both. The pane then stays open.
bool CMainFrame::CloseStoryboardIfIdle()
{
    if (AskSaveStoryboard() == IDCANCEL)
        return false;
    CloseStoryboard();
    return true;
}

// Clears the frame for a mode window; OnCloseMode brings the same windows and the Main group back.
// The players are stopped first, while their windows still show.
void CMainFrame::HideBrowsePanes()
{
    StopCurrentPlayer();
    if (CLayoutGroup* group = m_layout.FindGroup("Main"))
        group->Show(0);
    // Some of these parts may not exist, such as the storyboard pane, so null and uncreated
    // windows are passed over.
    for (CWnd* window : {static_cast<CWnd*>(m_margin.get()), static_cast<CWnd*>(m_leftPane.get()),
                         static_cast<CWnd*>(m_mainSplitter.get()), static_cast<CWnd*>(m_storyboard.get())})
        if (window && window->GetSafeHwnd())
            window->ShowWindow(SW_HIDE);
    EnableTagToggle(0);
}

void CMainFrame::OpenVideoEditWindow()
{
    // A storyboard of no length has nothing to edit, so the browse panes stay untouched.
    if (!m_storyboard || m_storyboard->GetDuration() == 0) {
        Beep();
        return;
    }
    HideBrowsePanes();
    RECT client;
    GetClientRect(&client);
    m_videoEditor = std::make_unique<CStoryEditorFrame>();
    m_videoEditor->backgroundBusy = [this] { return CheckBackgroundBusy(); };
    m_videoEditor->showHelp = [](int topic) { theApp.ShowHelp(topic); };
    m_videoEditor->refreshViews = [] { theApp.RefreshViews(0); };
    m_videoEditor->Create(this, WS_CHILD | WS_VISIBLE, &client);
    // The editor works in the pane's own storyboard view, so the pane must stay alive behind it.
    // OnCloseMode has the pane take the view back before the editor is destroyed.
    m_videoEditor->BorrowStoryboard(m_storyboard.get());
    if (m_topRight) {
        // The mode window covers the whole client area, so the bar becomes its child to stay
        // visible. OnCloseMode must return it to the frame before destroying that window, because
        // a window's children are destroyed with it.
        m_topRight->SetParent(m_videoEditor.get());
        m_topRight->PlaceAtTopRight();
    }
    if (m_rightPane)
        m_rightPane->ResetActiveView();
    UpdateForModeWindow();
    Invalidate();
}

// The entry for output requests: it adjusts a workspace already open, sends mail for kind 3 and
// otherwise opens the workspace.
void CMainFrame::OpenOutputWindow(int kind, int layoutFlag, int option)
{
    // Only one workspace exists at a time. A second request of kind 0 changes the print size in
    // it; other kinds are ignored.
    if (m_output) {
        if (kind == 0)
            m_output->SetPrintSizeKey(option);
        return;
    }
    if (kind == 3) {
        // E-mail of the storyboard's clips; without clips it beeps.
        CStoryboardView* view = m_storyboard ? m_storyboard->View() : nullptr;
        const std::vector<int> clips = view ? view->GetClipMediaIds() : std::vector<int>{};
        if (clips.empty()) {
            Beep();
            return;
        }
        SendMediaByMail(std::vector<MediaId>(clips.begin(), clips.end()));
        return;
    }
    OpenOutputWorkspace(kind, layoutFlag, option);
}

// Chooses the media source, hides the browse panes and builds the output pane over them. The scan
// paused here stays paused until OnCloseMode, unlike in OpenStoryboardPane, which resumes it
// itself.
void CMainFrame::OpenOutputWorkspace(int kind, int layoutFlag, int option, bool fromSelection)
{
    if (m_output)
        return;
    // The workspace takes the storyboard's media, or the browser's selection when the storyboard
    // is empty (or when asked for the selection).
    const bool storyboardSource = m_storyboard && !fromSelection;
    std::vector<std::int32_t> selection;
    // The selection is read only when the storyboard cannot supply media. With a storyboard of
    // some length it stays empty; with one of length 0 and 3 media selected, those 3 ids are used.
    if (m_rightPane && (!storyboardSource || m_storyboard->GetDuration() == 0))
        for (MediaId id : m_rightPane->GetSelectedIds())
            selection.push_back(static_cast<std::int32_t>(id));
    // Reached with an empty selection. A storyboard of length 0 then has nothing to put out and
    // beeps; a longer one supplies its clips, subject to the limit for kind 1.
    if (storyboardSource && selection.empty()) {
        if (m_storyboard->GetDuration() == 0) {
            Beep();
            return;
        }
        if (kind == 1 && m_storyboard->GetClipCount() > kMaxOutputClips) {
            // The pane may be hidden, so it is shown before the message that speaks of its clips.
            m_storyboard->ShowWindow(SW_SHOW);
            char text[260];
            MessageBoxA(m_hWnd, theApp.LoadUIString(kTooManyClipsText, text), "Warning", MB_ICONWARNING);
            return;
        }
    }
    SetScanPaused(1);
    // A storyboard pane not shown was opened only to carry the browser's selection here.
    m_storyboardOnlyForOutput = m_storyboard && !m_storyboard->IsWindowVisible();
    // Must follow the visibility test above. Hiding the panes first would make every storyboard
    // look opened only for output, and OnCloseMode would then close it without asking.
    HideBrowsePanes();
    m_output = std::make_unique<COutputSetupPane>();
    m_output->SetOutputKind(kind);
    m_output->SetOutputOption(option);
    // The selection is captured by value, as it was on opening, while the storyboard's clips are
    // read anew at each call. Clips win whenever the view has some and the selection was not asked
    // for.
    m_output->mediaSource = [this, selection, fromSelection] {
        CStoryboardView* view = m_storyboard && !fromSelection ? m_storyboard->View() : nullptr;
        if (view && view->GetClipCount() > 0) {
            const std::vector<int> clips = view->GetClipMediaIds();
            return std::vector<std::int32_t>(clips.begin(), clips.end());
        }
        return selection;
    };
    RECT client;
    GetClientRect(&client);
    CLayoutGroup* bottom = m_layout.FindGroup("Bottom");
    if (bottom) {
        // Leaves room for the bottom group, as OnSize does at later size changes: a client height
        // of 600 and a group of 40 give a pane 560 high.
        client.bottom -= bottom->height;
        bottom->Show(1);
    }
    m_output->Create(this, WS_CHILD | WS_VISIBLE, &client);
    if (m_topRight) {
        m_topRight->SetParent(m_output.get());
        m_topRight->PlaceAtTopRight();
    }
    if (m_rightPane)
        m_rightPane->ResetActiveView();
    // A zero flag leaves the media without a layout call here.
    if (layoutFlag)
        m_output->LayoutMedia(layoutFlag, option);
    // The workspace stays open; it only warns that videos of the storyboard are left out.
    if (storyboardSource && m_storyboard->HasVideoClips()) {
        char text[260];
        MessageBoxA(m_hWnd, theApp.LoadUIString(kVideoClipsText, text), "Warning", MB_ICONWARNING);
    }
    UpdateForModeWindow();
    Invalidate();
}

void CMainFrame::SendMediaByMail(const std::vector<std::int32_t>& ids)
{
    if (ids.empty()) {
        Beep();
        return;
    }
    CAppOptions* options = theApp.appOptions;
    auto lookup = [](MediaId id, std::string* path, int* kind) {
        // A video scene's id is negative: only -1 says the media is unknown.
        return g_mediaLibrary && g_mediaLibrary->GetMediaPathAndKind(id, path, kind) != -1;
    };
    // Without stored options the dialog starts with size choice 2 and quality 80.
    CSendMailOptionDlg dialog(this, lookup, options ? options->sendEmailOption : 2, options ? options->sendEmailQuality : 80);
    // When the dialog refuses the ids, it returns before the scan is paused, so nothing has to be
    // undone.
    if (!dialog.SetMediaIds(ids))
        return;
    SetScanPaused(1);
    dialog.DoModal();
    SetScanPaused(0);
    // The result of DoModal is not looked at: size and quality are remembered however the dialog
    // ended.
    if (options) {
        options->sendEmailOption = dialog.SizeChoice();
        options->sendEmailQuality = dialog.Quality();
    }
}

// Undoes OpenVideoEditWindow or OpenOutputWorkspace. Whatever the mode window borrowed goes back
// first, then the browse panes return, and only then is the mode window destroyed.
LRESULT CMainFrame::OnCloseMode()
{
    // The mode's windows stay while Make movie or another modal window works in them.
    CWnd* mode = m_videoEditor ? static_cast<CWnd*>(m_videoEditor.get()) : m_output.get();
    if (mode && WindowsAreBusy(mode)) {
        // OnTimer posts UM_CLOSE_MODE again once nothing is busy, so the close is put off rather
        // than lost.
        m_closeModePending = true;
        SetTimer(kBusyWaitTimer, kBusyWaitMs);
        return 0;
    }
    if (m_topRight)
        m_topRight->SetParent(this);
    // Only the editor borrows the view; the output pane merely reads clips through the frame.
    if (m_storyboard && m_videoEditor)
        m_storyboard->AdoptStoryboardView();
    if (m_margin)
        m_margin->ShowWindow(SW_SHOW);
    if (m_leftPane)
        m_leftPane->ShowWindow(SW_SHOW);
    // The toggle is needed only while the info panel is hidden, so a shown panel leaves it
    // disabled.
    if (m_leftPane && !m_leftPane->GetInfoPanelState())
        EnableTagToggle(1);
    if (m_mainSplitter)
        m_mainSplitter->ShowWindow(SW_SHOW);
    if (CLayoutGroup* group = m_layout.FindGroup("Main"))
        group->Show(1);
    for (auto* window : {static_cast<CWnd*>(m_videoEditor.get()), static_cast<CWnd*>(m_output.get())})
        if (window && window->GetSafeHwnd())
            window->DestroyWindow();
    m_videoEditor.reset();
    m_output.reset();
    if (m_rightPane)
        m_rightPane->ReloadItems(0);
    SetScanPaused(0);
    // Back in the library, the pictures just printed are not left on a storyboard of their own.
    if (std::exchange(m_storyboardOnlyForOutput, false) && m_storyboard)
        CloseStoryboard();
    // A pane closed just above is null by now. One that stays was hidden by HideBrowsePanes and is
    // shown again.
    if (m_storyboard) {
        m_storyboard->ShowWindow(SW_SHOW);
        m_storyboard->ResyncScroll();
    }
    if (m_topRight)
        m_topRight->PlaceAtTopRight();
    UpdateForModeWindow();
    Invalidate();
    return 0;
}

// Switches both ways: with the combine bar up it leaves the picture edit mode, without it it
// enters that mode. All questions come before the first change, so Cancel leaves the frame as it
// was.
void CMainFrame::ReturnToBrowse()
{
    // Leaving the edit mode takes the fixed picture with it: fixes not saved yet are asked about.
    if (m_rightPane && m_rightPane->HasCombineBar() && !m_rightPane->FixesMayGo())
        return;
    // The storyboard pane closes below: its save question first.
    if (m_storyboard && AskSaveStoryboard() == IDCANCEL)
        return;
    if (!m_leftPane || !m_rightPane)
        return;
    // Both panes stay hidden while their contents and the splitter change; the right one is shown
    // again at the end.
    m_leftPane->ShowWindow(SW_HIDE);
    m_rightPane->ShowWindow(SW_HIDE);
    if (m_storyboard)
        CloseStoryboard();
    CWaitCursor wait;
    if (m_rightPane->HasCombineBar()) {
        // Must come before OnShowLeftPane. This call enables the left toggle, and OnShowLeftPane
        // then disables it because the pane is shown.
        SetBrowseButtonsEnabled(1);
        OnShowLeftPane();
        m_rightPane->LeaveFullEdit();
        if (!m_leftPane->GetInfoPanelState())
            EnableTagToggle(1);
        m_rightPane->EnsureFirstSelectedVisible();
        m_rightPane->FocusActiveView();
    } else {
        m_rightPane->EnterPictureEdit();
        if (m_mainSplitter)
            m_mainSplitter->OnCollapseLeft();
        m_rightPane->EnsureFirstSelectedVisible();
        SetBrowseButtonsEnabled(0);
    }
    m_rightPane->ShowWindow(SW_SHOW);
    UpdateMenusForEditMode();
}

void CMainFrame::OnShowLeftPane()
{
    if (!m_leftPane || !m_mainSplitter)
        return;
    m_leftPane->ShowWindow(SW_HIDE);
    if (m_margin)
        m_margin->ShowWindow(SW_HIDE);
    m_mainSplitter->ShowPane(1, 1, 0);
    if (!m_leftPane->GetInfoPanelState())
        EnableTagToggle(1);
    m_leftPane->Invalidate();
    // The toggle only brings the pane back, so it has no use while the pane shows.
    EnableLeftToggle(0);
    if (m_margin)
        m_margin->ShowWindow(SW_SHOW);
    m_leftPane->ShowWindow(SW_SHOW);
    UpdateLeftPaneMenuItem();
}

// Shows the info panel and then disables its own button, which has nothing more to do until the
// panel is hidden again.
void CMainFrame::OnTagToggle()
{
    if (!m_leftPane)
        return;
    m_leftPane->ShowInfoPanelArea(1, 1, -1);
    EnableTagToggle(0);
}

// Switches the frame's browse controls together with the right pane's buttons; any nonzero flag
// enables them. A layout without the left toggle throws from EnableLeftToggle, before the right
// pane is reached.
void CMainFrame::SetBrowseButtonsEnabled(int flag)
{
    for (UINT id : {kFrameStoryboardButton, kFrameImportButton})
        if (CLayoutElement* button = m_layout.FindControlById(static_cast<int>(id)))
            button->Enable(flag ? 1 : 0, 1);
    if (CLayoutGroup* group = m_layout.FindGroup("Main")) {
        group->Enable(flag ? 1 : 0, 1);
        group->Show(flag ? 1 : 0);
    }
    EnableLeftToggle(flag);
    if (m_rightPane)
        m_rightPane->SetButtonState(flag);
}

// The flag affects only the edit menus, and inverted: 1 passes 0 to UpdateEditMenus. The tag
// toggle follows the info panel instead, and is disabled when there is no left pane.
void CMainFrame::UpdateToggleButtons(int flag)
{
    if (m_rightPane)
        EnableTagToggle(m_leftPane && !m_leftPane->GetInfoPanelState());
    UpdateEditMenus(!flag);
}

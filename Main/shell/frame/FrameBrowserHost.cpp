/*
 * Answers the browser's requests by passing them on to the main frame, its panes and the
 * application object. Panes are looked up again at each call and checked for null, so a request
 * that finds no pane does nothing or gives a fixed answer. Option getters likewise fall back to a
 * constant while no options are loaded. Menu commands are posted to the frame instead of being run
 * inside the browser's call.
 */
#include "Main/shell/frame/FrameBrowserHost.h"

#include "Main/browser/panes/LeftPane.h"
#include "Main/browser/panes/RightPane.h"
#include "Main/browser/views/ScrollBaseView.h"
#include "Main/browser/tags/TagTreeView.h"
#include "Main/browser/tree/MediaTreeView.h"
#include "Main/browser/cells/IconOverlayCache.h"
#include "Main/import/folders/MediaDetectManager.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/sequence/storyboard/StoryboardPane.h"
#include "Main/sequence/storyboard/StoryboardView.h"
#include "Main/sequence/videotools/VideoControlBar.h"
#include "Main/shell/frame/BackgroundWork.h"
#include "Main/shell/app/MediaApp.h"
#include "Main/shell/frame/FrameCellPreview.h"
#include "Main/shell/frame/FrameMediaEdit.h"
#include "Main/shell/frame/MainFrame.h"
#include "Main/ui/commands/MenuCommands.h"
#include "Main/shell/options/AppOptions.h"
#include "Main/shell/options/Options.h"
#include "Platform/base/Profile.h"
#include "Platform/ui/windows/DragDrop.h"

// The window handle is read once, here, so the frame's window has to exist by now; with a null
// frame the handle stays null and ImportDroppedFiles answers false. The methods that reach for
// panes need a real frame.
CFrameBrowserHost::CFrameBrowserHost(CMainFrame* frame)
    : m_frame(frame), m_window(frame ? frame->GetSafeHwnd() : nullptr), m_overlays(std::make_unique<CIconOverlayCache>())
{
    SetOverlayCache(m_overlays.get());
}

CFrameBrowserHost::~CFrameBrowserHost()
{
    // The registration is withdrawn only while it is still this object's, so a cache registered by
    // someone else stays in place. The cache itself is freed after this body, when the members are
    // destroyed.
    if (OverlayCache() == m_overlays.get())
        SetOverlayCache(nullptr);
}

int CFrameBrowserHost::PrepareItemPicture(CMediaItem* item, int large, int bitsPerPixel)
{
    return PrepareItemPictureDirect(item, large, bitsPerPixel);
}

void CFrameBrowserHost::AssignTagEx(MediaId media, int field, int tag)
{
    CLeftPane* left = m_frame->LeftPane();
    // The tag tree attaches the tag only while the left pane is out of tree mode; otherwise the
    // active view is just redrawn.
    if (left && left->TagTree() && !left->IsTreeMode())
        left->TagTree()->AttachTag(media, field, tag);
    else
        RefreshActiveView();
}

int CFrameBrowserHost::IsTreeMode() const
{
    CLeftPane* left = m_frame->LeftPane();
    // Without a left pane the answer is -1, which is also non-zero: a caller that tests it as a
    // plain yes or no takes a missing pane for tree mode.
    return left ? left->IsTreeMode() : -1;
}

void CFrameBrowserHost::LocateInTree(int node, int flag)
{
    CLeftPane* left = m_frame->LeftPane();
    if (left && left->MediaTree())
        left->MediaTree()->HighlightNode(node, flag);
}

void CFrameBrowserHost::SelectTreeNode(int node) { theApp.SelectTreeNode(node); }

int CFrameBrowserHost::FirstImageAsIcon() const { return theApp.options ? theApp.options->firstImageAsIcon : 1; }

void CFrameBrowserHost::ShowVideoScenes(MediaId video) { theApp.DetectVideoScenes(video); }

void CFrameBrowserHost::ShowSearchResultInTree()
{
    CLeftPane* left = m_frame->LeftPane();
    // With no media tree to select the result in, the views are refreshed with code 1 instead.
    if (left && left->MediaTree())
        left->MediaTree()->SelectResultNode();
    else
        theApp.RefreshViews(1);
}

void CFrameBrowserHost::UncheckTagTree()
{
    CLeftPane* left = m_frame->LeftPane();
    if (left && left->TagTree())
        left->TagTree()->UncheckAll();
}

void CFrameBrowserHost::ToggleSearchPane()
{
    if (CLeftPane* left = m_frame->LeftPane()) {
        // An open search pane is closed and the left pane is left as it stands. In the other
        // direction the left pane is brought out first, so that the search pane opens inside
        // something visible.
        if (left->SearchPane()) {
            left->CloseSearchPane();
            return;
        }
        if (!m_frame->IsLeftPaneShown())
            m_frame->OnShowLeftPane();
        left->ShowSearchPane(-1);
    }
}

int CFrameBrowserHost::ShowAllHideItem() const { return theApp.appOptions ? theApp.appOptions->showAllHideItem : 0; }

int CFrameBrowserHost::ShowAllTagIcon() const { return theApp.appOptions ? theApp.appOptions->showAllTagIcon : 1; }

namespace {

// The open library's folder as the field icons are kept for it, however it was opened (at the
// start, with a slash at its end, or by a switch, without).
std::string LibraryKey()
{
    std::string folder = g_mediaLibrary ? g_mediaLibrary->GetDatabaseFolder() : std::string();
    // The size test keeps the root whole: "/pics//" becomes "/pics", while "/" stays "/". With no
    // library open the key is empty.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

} // namespace

std::string CFrameBrowserHost::ShownFieldIcons() const
{
    // Kept per library: a field's number names another field in another library.
    CAppOptions* options = theApp.appOptions;
    return options ? options->FieldIconsOf(LibraryKey()) : std::string();
}

void CFrameBrowserHost::SetShownFieldIcons(const std::string& slots)
{
    // Written at once: the marks of values given since the start stay after a crash, as the values do.
    if (CAppOptions* options = theApp.appOptions)
        options->SetFieldIconsOf(LibraryKey(), slots);
}

void CFrameBrowserHost::RefreshActiveView()
{
    if (CRightPane* right = m_frame->RightPane())
        right->RedrawActiveView();
}

void CFrameBrowserHost::SetScanPaused(int pause) { theApp.SetScanPaused(pause); }

void CFrameBrowserHost::ShowSelectionInPanes() { theApp.ShowTreeSelection(nullptr, 0); }

void CFrameBrowserHost::OpenInEditor(int play)
{
    // The same as the menu's command; the player starts once the edit mode shows the video.
    if (CMainFrame::IsMenuCommandAvailable(kMenuEditFullWindow)) {
        // The flag is set before the command is posted, because the command runs later from the
        // message loop and has to find it. Both steps sit behind the availability test, so an
        // unavailable command leaves no flag behind for a later edit.
        m_frame->SetPlayWhenEditing(play);
        m_frame->PostMessage(WM_COMMAND, kMenuEditFullWindow, 0);
    }
}

int CFrameBrowserHost::IsEditing() const
{
    // Editing is read off the right pane's combine bar; no separate flag is kept here.
    return m_frame->RightPane() && m_frame->RightPane()->HasCombineBar() ? 1 : 0;
}

int CFrameBrowserHost::IsFixing() const
{
    return m_frame->RightPane() && m_frame->RightPane()->IsFixMode() ? 1 : 0;
}

int CFrameBrowserHost::RemoveMedia(const std::vector<MediaId>& ids, int deleteFiles)
{
    // An empty list, or a removal the frame answers with 0, leaves the views unrefreshed and
    // returns 0.
    if (ids.empty() || !m_frame->RemoveMediaItems(static_cast<int>(ids.size()), ids.data(), deleteFiles))
        return 0;
    theApp.RefreshViews(0);
    return 1;
}

bool CFrameBrowserHost::ImportDroppedFiles(HDROP__* drop)
{
    // The drop is posted as if it had landed on the main window, so
    // CMainFrame::HandleImportMessage splits off projects and imports the rest later. True means
    // only that the message was queued. On false the frame has not received the handle, so it is
    // still the caller's to free.
    HWND window = m_window.load();
    return window && ::PostMessage(window, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
}

int CFrameBrowserHost::IsScanRunning() const
{
    return theApp.mediaDetectManager ? theApp.mediaDetectManager->IsScanRunning() : 0;
}

void CFrameBrowserHost::RefreshViews(int code) { theApp.RefreshViews(code); }

void CFrameBrowserHost::FieldValuesChanged(int field, int tag, MediaId media)
{
    // The right pane reloads its items before the application selects the tag's node, in the same
    // order as in SelectTagNode.
    if (CRightPane* right = m_frame->RightPane())
        right->ReloadItems(0);
    theApp.SelectTagNode(field, tag, media);
}

int CFrameBrowserHost::ShowHideNotice() const { return theApp.appOptions ? theApp.appOptions->showHideShowAgain : 0; }

void CFrameBrowserHost::SetShowHideNotice(int show)
{
    if (!theApp.appOptions)
        return;
    // Any non-zero value is stored as 1, and the options are saved at once. Without options the
    // change is dropped and ShowHideNotice goes on answering 0.
    theApp.appOptions->showHideShowAgain = show ? 1 : 0;
    theApp.appOptions->Save();
}

void CFrameBrowserHost::PaneStateChanged()
{
    m_frame->UpdatePaneMenuItems();
    m_frame->UpdateMoveMenuItems();
    m_frame->CheckSortOrderItem();
}

int CFrameBrowserHost::InfoPanelMode() const
{
    // Without a left pane the answer is 1, the same mode in which CMainFrame::ShowLowerInfoPanel
    // shows the panel.
    return m_frame->LeftPane() ? m_frame->LeftPane()->GetLowerPanelMode() : 1;
}

int CFrameBrowserHost::IsFrameCommandAvailable(unsigned id) const { return CMainFrame::IsMenuCommandAvailable(id); }

void CFrameBrowserHost::FrameCommand(unsigned id)
{
    // Availability is asked again at the moment of the call, and an unavailable command is dropped
    // without a message. Posting lets the browser's own handler return before the command runs.
    if (CMainFrame::IsMenuCommandAvailable(id))
        m_frame->PostMessage(WM_COMMAND, id, 0);
}

void CFrameBrowserHost::ShowHelp(int topic) { theApp.ShowHelp(topic); }

void CFrameBrowserHost::LeaveSceneView() { theApp.ToggleSceneView(1); }

void CFrameBrowserHost::RefreshAfterLibraryChange() { theApp.RefreshAfterLibraryChange(); }

void CFrameBrowserHost::ScrollListToTop()
{
    CRightPane* right = m_frame->RightPane();
    // A view object can be there without a window, and such a view is not scrolled.
    if (CScrollBaseView* view = right ? right->Active() : nullptr; view && view->GetSafeHwnd())
        view->ScrollToTop(1);
}

void CFrameBrowserHost::SetMediaFilter(int index) { theApp.SetMediaFilter(index); }

void CFrameBrowserHost::SelectTagNode(int field, int tag, MediaId media)
{
    if (CRightPane* right = m_frame->RightPane())
        right->ReloadItems(0);
    theApp.SelectTagNode(field, tag, media);
}

int CFrameBrowserHost::StartPictureIndexing() { return m_frame->StartPictureIndexing(); }

// Without the leading "::" the name would resolve to this member, which takes no argument.
int CFrameBrowserHost::RefuseWhileIndexing() { return ::RefuseWhileIndexing(m_frame->GetSafeHwnd()); }

int CFrameBrowserHost::IsInWatchedFolder(const char* folder) const
{
    // A null folder, or no detect manager, counts as not watched.
    return theApp.mediaDetectManager && folder ? theApp.mediaDetectManager->IsInWatchedFolder(folder) : 0;
}

void CFrameBrowserHost::FocusActiveView()
{
    if (CRightPane* right = m_frame->RightPane())
        right->FocusActiveView();
}

void CFrameBrowserHost::SetLeftPaneWidth(int width) { m_frame->SetMainSplitterPosition(width); }

std::string CFrameBrowserHost::OptionFilePath() const { return theApp.options ? theApp.options->FilePath() : std::string(); }

std::unique_ptr<ICellPreview> CFrameBrowserHost::MakeCellPreview(MediaId id, HWND__* notify)
{
    return MakeFrameCellPreview(id, notify);
}

int CFrameBrowserHost::AppendToStoryboard(const std::vector<MediaId>& ids, int visible, int ask)
{
    if (ids.empty())
        return 0;
    // A cancelled save question keeps the storyboard as it is: nothing is added to it.
    if (m_frame->OpenStoryboardPane(visible, ask) < 0)
        return 0;
    // The pane is looked up only after OpenStoryboardPane has brought it out. The ids are copied
    // because the view takes a vector of int; its answer is passed on, and 0 stands for an empty
    // list, a cancelled question or no view.
    CStoryboardPane* pane = m_frame->StoryboardPane();
    CStoryboardView* view = pane ? pane->View() : nullptr;
    return view ? view->AppendMediaIds(std::vector<int>(ids.begin(), ids.end())) : 0;
}

void CFrameBrowserHost::CloseStoryboardIfIdle()
{
    CStoryboardPane* pane = m_frame->StoryboardPane();
    // A visible storyboard is left alone; for a hidden one the frame makes the decision.
    if (pane && !pane->IsWindowVisible())
        m_frame->CloseStoryboardIfIdle();
}

void CFrameBrowserHost::OpenOutputWindow(int kind)
{
    // Printing opens in the print view the user chose last (a contact sheet, album pages, ...).
    const int mode = kind == 0 ? static_cast<int>(GetPrivateProfileInt("Print", "PrintViewMode", 1,
                                                                       theApp.MainCfgPath().c_str()))
                               : 0;
    // Only kind 0 reads the stored mode, afresh at each opening and with 1 when the entry is
    // missing; other kinds pass 0.
    m_frame->OpenOutputWindow(kind, 1, mode);
}

void CFrameBrowserHost::RunVideoSaveAs(MediaId id)
{
    // A hidden bar of video tools owns the save dialog, the progress window and the messages.
    CVideoControlBar tools;
    tools.SetHost(MakeFrameVideoToolsHost());
    // The style has no WS_VISIBLE, so the position and size given here do not matter on screen.
    // The bar is a local object, which is why its window is destroyed before the function returns.
    tools.CreateAt(m_frame, WS_CHILD, 0, 0, 10, 10);
    tools.SaveVideoAs(id);
    tools.DestroyWindow();
}

void CFrameBrowserHost::RunVideoCombine()
{
    CVideoControlBar tools;
    tools.SetHost(MakeFrameVideoToolsHost());
    // Unlike in RunVideoSaveAs, the bar gets its host but no window before the work starts.
    tools.CombineScenes(1);
}

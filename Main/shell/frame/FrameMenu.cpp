// The main menu (menu 130 of the language module): its commands, one row each in the table below
// (what the command does and whether it can run here at all), carried out by the frame, the
// application and the panes; and the enabled and marked states the frame keeps up to date itself.
// Popups by position: 0 File, 1 Library, 2 Edit, 3 View, 4 Create, 5 Tools, 6 Help. Inside a popup
// items are found by command; the positions the state rules name are the popups inside popups
// (Library: 1 Calendar, 2 Group By; View: 3 Layout, 4 Sort By; Create: 0 Storyboard, 1 Print).

#include "Main/browser/cells/IconOverlayCache.h"
#include "Main/browser/commands/SelectionMenu.h"
#include "Main/browser/panes/LeftPane.h"
#include "Main/browser/panes/RightPane.h"
#include "Main/browser/panes/RightPaneCommands.h"
#include "Main/browser/dialogs/FieldListDlg.h"
#include "Main/library/database/PropertyFields.h"
#include "Main/library/tree/Collection.h"
#include "Main/browser/dialogs/NamedDatesDlg.h"
#include "Main/browser/views/BrowseViewBase.h"
#include "Main/browser/tree/MediaTreeMenus.h"
#include "Main/browser/tree/MediaTreeView.h"
#include "Main/browser/tags/TagTreeView.h"
#include "Main/browser/layouts/ThumbLayout.h"
#include "Main/library/database/FieldRoles.h"
#include "Main/import/folders/MediaDetectManager.h"
#include "Main/library/tree/MediaTree.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/library/items/MediaItem.h"
#include "Main/core/resources/AppResources.h"
#include "Main/publish/OutputSetupPane.h"
#include "Main/sequence/storyboard/StoryboardPane.h"
#include "Main/sequence/editor/StoryEditorFrame.h"
#include "Main/sequence/editor/StoryEditorTabs.h"
#include "Main/sequence/model/clips/Clip.h"
#include "Main/sequence/model/clips/ClipList.h"
#include "Main/sequence/model/timeline/StoryTimeline.h"
#include "Main/sequence/playerwindow/PlayerControlBar.h"
#include "Main/sequence/videotools/MediaEditPane.h"
#include "Main/sequence/videotools/VideoControlBar.h"
#include "Main/shell/options/AppOptions.h"
#include "Main/shell/frame/BackgroundWork.h"
#include "Main/shell/frame/FrameSplitters.h"
#include "Main/shell/frame/MainFrame.h"
#include "Main/ui/commands/MenuCommands.h"
#include "Main/shell/app/MediaApp.h"
#include "Main/mediafiles/MediaFileStatus.h"
#include "Main/shell/options/Options.h"
#include "Main/shell/upkeep/FindMissingFilesDlg.h"
#include "Platform/shell/MailHandoff.h"
#include "Platform/shell/ShellOpen.h"
#include "Platform/ui/windows/Cursor.h"
#include "Platform/ui/controls/Menu.h"
#include "Platform/ui/controls/MenuBar.h"
#include "Platform/ui/dialogs/MessageBox.h"

#include <cstdint>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kFilePopup = 0;
constexpr int kLibraryPopup = 1;
constexpr int kEditPopup = 2;
constexpr int kViewPopup = 3;
constexpr int kCreatePopup = 4;
constexpr int kToolsPopup = 5;
constexpr int kHelpPopup = 6;

constexpr UINT kGrey = MF_GRAYED | MF_DISABLED;

// Why an item is grey: the texts its tooltip shows.
constexpr unsigned kNoMailProgramReason = 12953;
constexpr unsigned kNoDevicesReason = 12954;
constexpr unsigned kNoImportReason = 12955;
constexpr unsigned kNothingSelectedReason = 12956;
constexpr unsigned kNotAPictureReason = 12957;
constexpr unsigned kNoVideoToolsReason = 12958;
constexpr unsigned kVideoToolOffReason = 12959;
constexpr unsigned kNotAVideoReason = 12960;
constexpr unsigned kLargestReason = 12962;
constexpr unsigned kSmallestReason = 12963;
constexpr unsigned kAlbumZoomReason = 12964;
constexpr unsigned kShowsThumbnailsReason = 12965;
constexpr unsigned kShowsAlbumReason = 12966;
constexpr unsigned kNotInAlbumReason = 12967;
constexpr unsigned kNoSuchLayoutReason = 12968;
constexpr unsigned kOutputOpenReason = 12970;
constexpr unsigned kEditorOpenReason = 12971;
constexpr unsigned kEditingReason = 12972;
constexpr unsigned kScanningReason = 12973;
constexpr unsigned kEditorClosedReason = 12974;

// The video tools of the right pane's edit mode; null while it shows no video or music.
CVideoControlBar* VideoToolsOf(CRightPane* pane)
{
    auto* edit = pane ? dynamic_cast<CMediaEditPane*>(pane->MediaEditPane()) : nullptr;
    return edit ? edit->Tools() : nullptr;
}

// A first selected media whose file is missing (not one on a disc that is out) is offered the
// search for its file, which may find it.
void OfferMissingFileSearch()
{
    if (!g_mediaLibrary)
        return;
    std::string path;
    const MediaId id = g_mediaLibrary->GetSelectedMedia(0, &path, nullptr);
    if (id >= 0 && g_mediaLibrary->GetFileStatus(id) != 2 && IsMediaFileUnavailable(id, path.c_str()))
        ConfirmFindMissingFile(id, 1);
}

// The clip start the storyboard editor's Previous Clip (back) or Next Clip goes to from the
// position: the start of the main track's clip playing when the position is more than a frame
// past it, else of the clip before; or the start of the clip after. -1 when there is none.
std::int64_t NeighbourClipStart(CStoryTimeline* timeline, std::uint32_t position, bool back)
{
    const CClipList* track = timeline ? timeline->GetTrack(kMainTrack) : nullptr;
    if (!track)
        return -1;
    // The player reports the position of the frame after the one shown.
    const std::uint32_t frame = timeline->GetFrameInterval();
    std::int64_t target = -1;
    for (const auto& clip : *track) {
        if (back && clip->start + frame < position && (target < 0 || clip->start > target))
            target = clip->start;
        else if (!back && clip->start > position && (target < 0 || clip->start < target))
            target = clip->start;
    }
    return target;
}

// What the selection of the current list is: 1 a picture first, 0 another media, -1 nothing.
int SelectionState()
{
    int kind = -1;
    if (!g_mediaLibrary || g_mediaLibrary->GetSelectedMedia(0, nullptr, &kind) < 0)
        return -1;
    return kind == eMediaPicture ? 1 : 0;
}

// Scenes have ids below 0: they take no menu of a file's, but the storyboard adds them.
bool SceneSelected()
{
    int kind = -1;
    return g_mediaLibrary && g_mediaLibrary->GetSelectedMedia(0, nullptr, &kind) != -1 && kind == eMediaVideoScene;
}

// The first selected media of the current list can be used from its file.
int IsFirstSelectedOnline()
{
    if (!g_mediaLibrary)
        return 0;
    std::string path;
    const MediaId id = g_mediaLibrary->GetSelectedMedia(0, &path, nullptr);
    return id >= 0 && !IsMediaFileUnavailable(id, path.c_str());
}

// View > Sort By's items and the right pane's sort commands they run, in item order: the same
// orders as the pane's own sort button offers.
constexpr std::pair<UINT, UINT> kSortItems[] = {
    {kMenuNoSorting, kRightPaneNoSorting},           {kMenuSortByName, kRightPaneSortByName},
    {kMenuSortByDateTaken, kRightPaneSortByDateTaken}, {kMenuSortBySize, kRightPaneSortBySize},
    {kMenuSortByModified, kRightPaneSortByModified},   {kMenuSortByDimensions, kRightPaneSortByDimensions}};

// ---- What the commands do

// Edit > Fix of the selection menu: while browsing, the edit mode opens first, and leaving fix mode
// comes back here.
void ToggleFixMode(CMainFrame& frame, UINT)
{
    CRightPane* pane = frame.RightPane();
    if (!pane)
        return;
    if (pane->IsEditMode()) {
        pane->ToggleFixMode();
    } else if (IsFirstSelectedOnline()) {
        pane->OnEditMode(kRightPaneEdit);
        frame.ReturnToBrowse();
        if (pane->IsEditMode())
            pane->EnterFixMode(1);
    }
}

void ToggleNavigationPane(CMainFrame& frame, UINT)
{
    if (frame.MainSplitter() && frame.MainSplitter()->IsWindowVisible())
        frame.MainSplitter()->OnCollapseLeft();
    else
        frame.OnShowLeftPane();
}

// The project's settings are the storyboard editor's Project tab; an empty storyboard opens no
// editor, and the pane shows where to add media.
void ShowProjectSettings(CMainFrame& frame, UINT)
{
    if (!frame.VideoEditor()) {
        frame.OpenStoryboardPane(1, 0);
        if (frame.StoryboardPane())
            frame.OpenVideoEditWindow();
    }
    if (frame.VideoEditor() && frame.VideoEditor()->Tabs())
        frame.VideoEditor()->Tabs()->SelectTab(kTabProject);
}

// The storyboard editor's player; null while the editor is closed.
CPlayerControlBar* EditorPlayer(const CMainFrame& frame)
{
    return frame.VideoEditor() ? frame.VideoEditor()->Player() : nullptr;
}

void PressPlayerButton(CMainFrame& frame, UINT button)
{
    if (CPlayerControlBar* player = EditorPlayer(frame))
        player->SendMessage(WM_COMMAND, button, 0);
}

void PlayStoryboard(CMainFrame& frame, UINT)
{
    CPlayerControlBar* player = EditorPlayer(frame);
    if (player && player->GetPlayState() != CPlayerControlBar::ePlaying)
        player->SendMessage(WM_COMMAND, kPlayerPlayButton, 0);
}

void GoToNeighbourClip(CMainFrame& frame, bool back)
{
    CPlayerControlBar* player = EditorPlayer(frame);
    if (!player || !frame.StoryboardPane())
        return;
    const std::int64_t start = NeighbourClipStart(frame.StoryboardPane()->GetTimeline(), player->GetPosition(), back);
    if (start >= 0)
        player->SeekTo(static_cast<std::uint32_t>(start), 1);
}

// The workspace prints the storyboard's media, or the selection while it is empty.
void OpenPrintWorkspace(CMainFrame& frame, int option)
{
    frame.OpenOutputWindow(0, frame.OutputWindow() ? 0 : 1, option);
}

// The selection becomes the storyboard's media; without one the storyboard is exported as it stands.
// Cancel of the storyboard's save question cancels the export too: the storyboard stays as it was.
void ExportMedia(CMainFrame& frame, UINT)
{
    CRightPane* pane = frame.RightPane();
    if (CBrowseViewBase* view = pane ? pane->GetActiveView() : nullptr; view && view->GetSafeHwnd())
        if (!pane->GetSelectedIds().empty() && !view->AddSelectionToStoryboardChecked(1))
            return;
    frame.ExportStoryboardMedia();
}

// The lower panel's mode k of View > Information Panel.
void ShowLowerPanel(CMainFrame& frame, int k)
{
    frame.CheckDisplayModeItem(k);
    if (CLeftPane* left = frame.LeftPane()) {
        left->ShowInfoPanel(k, nullptr, 0, 1);
        frame.OnTagToggle();
    }
}

// The same as the browse view's menus: the active view carries the command out.
void RunInActiveView(CMainFrame& frame, eSelectionCommand command)
{
    CBrowseViewBase* view = frame.RightPane() ? frame.RightPane()->GetActiveView() : nullptr;
    if (view && view->GetSafeHwnd())
        view->ExecuteCommand(command);
}

// The Library menu's grouping items run the media tree's own commands, the Library tab brought up
// first (as the tag commands bring up theirs); null without a tree.
CMediaTreeView* ShownMediaTree(CMainFrame& frame)
{
    CLeftPane* left = frame.LeftPane();
    if (left && !left->IsTreeMode())
        left->ShowTreeMode(1);
    CMediaTreeView* tree = left ? left->MediaTree() : nullptr;
    return tree && tree->GetSafeHwnd() ? tree : nullptr;
}

void RunOnMediaTree(CMainFrame& frame, eTreeCommand command)
{
    if (CMediaTreeView* tree = ShownMediaTree(frame))
        tree->ExecuteCommand(command);
}

void GroupTreeByField(CMainFrame& frame, int field)
{
    if (CMediaTreeView* tree = ShownMediaTree(frame))
        tree->ShowByField(field);
}

// The Library menu's tag commands act on the Tags tab, which they bring up first: the tag it has
// selected is the one edited, deleted, attached or detached. Null without one.
CTagTreeView* ShownTagTree(CMainFrame& frame)
{
    CLeftPane* left = frame.LeftPane();
    if (!left)
        return nullptr;
    if (left->IsTreeMode())
        left->ShowTreeMode(0);
    CTagTreeView* tags = left->TagTree();
    return tags && tags->GetSafeHwnd() ? tags : nullptr;
}

void RunOnTagTree(CMainFrame& frame, void (CTagTreeView::*run)())
{
    if (CTagTreeView* tags = ShownTagTree(frame))
        (tags->*run)();
}

void AttachTagToSelection(CMainFrame& frame, UINT)
{
    if (CTagTreeView* tags = ShownTagTree(frame))
        tags->AttachTag(-1, -1, -1);
}

void DetachSelectedTag(CMainFrame& frame, UINT)
{
    if (CTagTreeView* tags = ShownTagTree(frame); tags && tags->SelectedField() >= 0)
        tags->DetachTag(tags->SelectedField(), tags->SelectedTag());
}

void SortByItem(CMainFrame& frame, UINT id)
{
    for (const auto& [item, sort] : kSortItems)
        if (item == id && frame.RightPane())
            frame.RightPane()->Sort(sort);
    frame.CheckSortOrderItem();
}

void ShowSearchPane(CMainFrame& frame, int byPicture)
{
    if (CLeftPane* left = frame.LeftPane())
        left->ShowSearchPane(byPicture);
}

// The right pane's own buttons: browse mode, layouts and zoom.
void PressPaneButton(CMainFrame& frame, UINT button)
{
    if (CRightPane* pane = frame.RightPane()) {
        pane->SendMessage(WM_COMMAND, button, 0);
        frame.UpdatePaneMenuItems();
        frame.UpdateMoveMenuItems();
    }
}

void ShowCompanySite(CMainFrame&, UINT)
{
    CWaitCursor wait;
    if (theApp.appOptions && !theApp.appOptions->companySite.empty())
        ShellOpen(theApp.appOptions->companySite.c_str());
}

void ToggleFieldIcons(CMainFrame& frame, UINT)
{
    CAppOptions* options = theApp.appOptions;
    if (!options)
        return;
    options->showAllTagIcon = !options->showAllTagIcon;
    if (theApp.options)
        theApp.options->showAllTagIcon = options->showAllTagIcon;
    if (CIconOverlayCache* overlays = OverlayCache())
        overlays->ReloadFieldIconOption();
    frame.UpdateIconMenuItem();
}

// ---- Whether a command can run on this system at all

// What the desktop last answered about its mail program: the menus do not wait for the query,
// which runs beside the window and updates them when it ends.
bool MailProgramFound() { return IsMailHandoffAvailableNow(); }
// The import from cameras, scanners and flash disks.
bool DevicesSupported() { return theApp.acquireManager && theApp.deviceManager; }
// The file import and picture indexing run beside the menu.
bool BackgroundWorkRegistered() { return BackgroundWork() != nullptr; }

// One command the frame carries out: what it does, and whether it can run here at all (null:
// always) with the reason its item is grey while it cannot.
struct SMenuCommand
{
    UINT id;
    void (*run)(CMainFrame& frame, UINT command);
    bool (*available)() = nullptr;
    unsigned unavailableReason = 0;
};

// Every command of the main menu, in menu order, and the selection menu's fix mode, which the
// frame also takes.
constexpr SMenuCommand kMenuCommands[] = {
    // File
    {kMenuImportFiles, [](CMainFrame&, UINT) { BackgroundWork()->OpenImportDialog(); }, &BackgroundWorkRegistered,
     kNoImportReason},
    {kMenuImportDevice, [](CMainFrame& frame, UINT) { frame.RunGetPhotos(); }, &DevicesSupported, kNoDevicesReason},
    {kMenuWatchedFolders, [](CMainFrame& frame, UINT) { frame.OpenDetectSettings(); }},
    {ID_APP_EXIT, [](CMainFrame& frame, UINT) { frame.PostMessage(WM_CLOSE); }},
    // Library
    {kMenuRefreshTree, [](CMainFrame& frame, UINT) { RunOnMediaTree(frame, kTreeNormalView); }},
    {kMenuCalendarMonth, [](CMainFrame& frame, UINT) { RunOnMediaTree(frame, kTreeMonthCalendar); }},
    {kMenuCalendarYear, [](CMainFrame& frame, UINT) { RunOnMediaTree(frame, kTreeYearCalendar); }},
    {kMenuGroupByDate, [](CMainFrame& frame, UINT) { RunOnMediaTree(frame, kTreeByDay); }},
    {kMenuGroupByEvent, [](CMainFrame& frame, UINT) { GroupTreeByField(frame, g_fieldRoles[kRoleEvent]); }},
    {kMenuGroupByFolder, [](CMainFrame& frame, UINT) { RunOnMediaTree(frame, kTreeByFolder); }},
    {kMenuGroupByImport, [](CMainFrame& frame, UINT) { GroupTreeByField(frame, g_fieldRoles[kRoleImportTag]); }},
    {kMenuGroupByMediaType, [](CMainFrame& frame, UINT) { GroupTreeByField(frame, g_fieldRoles[kRoleMediaType]); }},
    {kMenuGroupByPictureSize, [](CMainFrame& frame, UINT) { GroupTreeByField(frame, kPropertyDimensions); }},
    // Without a tree the field list and the named dates still open.
    {kMenuChooseFields,
     [](CMainFrame& frame, UINT) {
         if (CMediaTreeView* tree = ShownMediaTree(frame))
             tree->ExecuteCommand(kTreeFieldList);
         else
             frame.OnChooseFields();
     }},
    {kMenuNamedDates,
     [](CMainFrame& frame, UINT) {
         if (CMediaTreeView* tree = ShownMediaTree(frame))
             tree->ExecuteCommand(kTreeNamedDates);
         else
             frame.OnNamedDates();
     }},
    {kMenuNewField, [](CMainFrame& frame, UINT) { RunOnTagTree(frame, &CTagTreeView::OnNewField); }},
    {kMenuNewTag, [](CMainFrame& frame, UINT) { RunOnTagTree(frame, &CTagTreeView::OnNewTag); }},
    {kMenuEditTag, [](CMainFrame& frame, UINT) { RunOnTagTree(frame, &CTagTreeView::OnEdit); }},
    {kMenuDeleteTag, [](CMainFrame& frame, UINT) { RunOnTagTree(frame, &CTagTreeView::OnDelete); }},
    {kMenuAttachTag, &AttachTagToSelection},
    {kMenuDetachTag, &DetachSelectedTag},
    {kMenuPictureIndexing, [](CMainFrame&, UINT) { BackgroundWork()->StartPictureIndexing(); },
     &BackgroundWorkRegistered, kNoImportReason},
    // Edit
    {kMenuEditFullWindow, [](CMainFrame& frame, UINT) { frame.EditInFullWindow(); }},
    {kMenuRotateRight, [](CMainFrame& frame, UINT) { RunInActiveView(frame, kCmdRotateRight); }},
    {kMenuRotateLeft, [](CMainFrame& frame, UINT) { RunInActiveView(frame, kCmdRotateLeft); }},
    {kMenuSelectAll, [](CMainFrame& frame, UINT) { RunInActiveView(frame, kCmdSelectAll); }},
    {kMenuRemoveFromLibrary, [](CMainFrame& frame, UINT) { RunInActiveView(frame, kCmdDelete); }},
    {kMenuRename, [](CMainFrame& frame, UINT) { RunInActiveView(frame, kCmdRename); }},
    {kMenuRebuildThumbnails, [](CMainFrame& frame, UINT) { RunInActiveView(frame, kCmdRebuildThumbnails); }},
    {kMenuRestoreOriginals, [](CMainFrame& frame, UINT) { RunInActiveView(frame, kCmdRestoreOriginals); }},
    {kMenuAddToStoryboard, [](CMainFrame& frame, UINT) { RunInActiveView(frame, kCmdAddToStoryboard); }},
    {kMenuAddTag, [](CMainFrame& frame, UINT) { RunInActiveView(frame, kCmdNewTag); }},
    {kMenuExifInfo, [](CMainFrame& frame, UINT) { RunInActiveView(frame, kCmdExifInfo); }},
    {kMenuSplitVideo,
     [](CMainFrame& frame, UINT) {
         if (CVideoControlBar* tools = VideoToolsOf(frame.RightPane()))
             tools->SplitAtPosition();
     }},
    {kMenuCombineClips,
     [](CMainFrame& frame, UINT) {
         if (CVideoControlBar* tools = VideoToolsOf(frame.RightPane()))
             tools->CombineScenes(0);
     }},
    {kMenuTakeSnapshot,
     [](CMainFrame& frame, UINT) {
         if (CVideoControlBar* tools = VideoToolsOf(frame.RightPane()))
             tools->TakeSnapshot();
     }},
    {kCmdFixMode, &ToggleFixMode},
    // View
    {kMenuThumbnails, [](CMainFrame& frame, UINT) { PressPaneButton(frame, kRightPaneThumbnails); }},
    {kMenuArtAlbum, [](CMainFrame& frame, UINT) { PressPaneButton(frame, kRightPaneArtAlbum); }},
    {kMenuLayout1, [](CMainFrame& frame, UINT) { PressPaneButton(frame, kRightPaneFirstLayout); }},
    {kMenuLayout2, [](CMainFrame& frame, UINT) { PressPaneButton(frame, kRightPaneFirstLayout + 1); }},
    {kMenuLayout3, [](CMainFrame& frame, UINT) { PressPaneButton(frame, kRightPaneFirstLayout + 2); }},
    {kMenuLayout4, [](CMainFrame& frame, UINT) { PressPaneButton(frame, kRightPaneFirstLayout + 3); }},
    {kMenuLayout5, [](CMainFrame& frame, UINT) { PressPaneButton(frame, kRightPaneFirstLayout + 4); }},
    {kMenuNoSorting, &SortByItem},
    {kMenuSortByName, &SortByItem},
    {kMenuSortByDateTaken, &SortByItem},
    {kMenuSortBySize, &SortByItem},
    {kMenuSortByModified, &SortByItem},
    {kMenuSortByDimensions, &SortByItem},
    {kMenuLargerThumbnails, [](CMainFrame& frame, UINT) { PressPaneButton(frame, kRightPaneZoomIn); }},
    {kMenuSmallerThumbnails, [](CMainFrame& frame, UINT) { PressPaneButton(frame, kRightPaneZoomOut); }},
    {kMenuNavigationPane, &ToggleNavigationPane},
    {kMenuStoryboard, [](CMainFrame& frame, UINT) { frame.SendMessage(WM_COMMAND, kFrameStoryboardButton); }},
    {kMenuTipsPanel, [](CMainFrame& frame, UINT) { ShowLowerPanel(frame, 0); }},
    {kMenuTagsPanel, [](CMainFrame& frame, UINT) { ShowLowerPanel(frame, 1); }},
    {kMenuDetailsPanel, [](CMainFrame& frame, UINT) { ShowLowerPanel(frame, 2); }},
    {kMenuCameraPanel, [](CMainFrame& frame, UINT) { ShowLowerPanel(frame, 3); }},
    {kMenuMusicPanel, [](CMainFrame& frame, UINT) { ShowLowerPanel(frame, 4); }},
    {kMenuFieldIcons, &ToggleFieldIcons},
    {kMenuHiddenMedia, [](CMainFrame& frame, UINT) { frame.ToggleHiddenMedia(); }},
    {kMenuSearchByText, [](CMainFrame& frame, UINT) { ShowSearchPane(frame, 0); }},
    {kMenuSearchByPicture, [](CMainFrame& frame, UINT) { ShowSearchPane(frame, 1); }},
    {kMenuVideoScenes,
     [](CMainFrame& frame, UINT) {
         if (!RefuseWhileIndexing(frame.GetSafeHwnd()))
             theApp.ToggleSceneView(0);
     }},
    // Create
    {kMenuNewStoryboard, [](CMainFrame& frame, UINT) { frame.OpenStoryboardPane(1, 1); }},
    {kMenuOpenStoryboard, [](CMainFrame& frame, UINT) { frame.OpenStoryboardPane(1, 1); }},
    {kMenuProjectSettings, &ShowProjectSettings},
    {kMenuPlay, &PlayStoryboard},
    {kMenuStop, [](CMainFrame& frame, UINT) { PressPlayerButton(frame, kPlayerStopButton); }},
    {kMenuPreviousClip, [](CMainFrame& frame, UINT) { GoToNeighbourClip(frame, true); }},
    {kMenuNextClip, [](CMainFrame& frame, UINT) { GoToNeighbourClip(frame, false); }},
    {kMenuPrintSinglePictures, [](CMainFrame& frame, UINT) { OpenPrintWorkspace(frame, 2); }},
    {kMenuPrintContactSheet, [](CMainFrame& frame, UINT) { OpenPrintWorkspace(frame, 1); }},
    {kMenuPrintArtAlbum, [](CMainFrame& frame, UINT) { OpenPrintWorkspace(frame, 0); }},
    {kMenuSlideshow, [](CMainFrame&, UINT) { theApp.StartEnjoy(0, 1); }},
    {kMenuSlideshowFromSelection,
     [](CMainFrame& frame, UINT) {
         if (frame.RightPane())
             theApp.EnjoyFromMedia(frame.RightPane()->GetFirstSelected(), 1);
     }},
    {kMenuEmail,
     [](CMainFrame& frame, UINT) {
         if (frame.RightPane())
             frame.SendMediaByMail(frame.RightPane()->GetSelectedIds());
     },
     &MailProgramFound, kNoMailProgramReason},
    // The web album of the library's selection, also while the storyboard pane holds other media.
    {kMenuWebAlbum, [](CMainFrame& frame, UINT) { frame.OpenOutputWorkspace(1, 1, 0, true); }},
    {kMenuBatchPages, [](CMainFrame& frame, UINT) { frame.OpenOutputWorkspace(2, 1, 0); }},
    {kMenuEmailPages, [](CMainFrame& frame, UINT) { frame.OpenOutputWorkspace(3, 1, 0); }},
    {kMenuExportMedia, &ExportMedia},
    // Tools
    {kMenuDatabase, [](CMainFrame& frame, UINT) { frame.OnDatabaseCommand(); }},
    {kMenuOptions, [](CMainFrame& frame, UINT) { frame.OnOptionsCommand(); }},
    {kMenuResetDialogFlags,
     [](CMainFrame&, UINT) {
         if (theApp.options)
             theApp.options->ResetDialogFlags();
     }},
    // Help
    {kMenuHelpTopics, [](CMainFrame&, UINT) { theApp.ShowHelp(1000); }},
    {kMenuWelcomePages, [](CMainFrame& frame, UINT) { frame.ShowWelcomeWindow(); }},
    {kMenuCompanySite, &ShowCompanySite},
    {ID_APP_ABOUT, [](CMainFrame&, UINT) { theApp.OnAppAbout(); }},
};
static_assert(HasDistinctIds(kMenuCommands), "a menu command's number is given twice");

const SMenuCommand* FindMenuCommand(UINT id)
{
    for (const SMenuCommand& command : kMenuCommands)
        if (command.id == id)
            return &command;
    return nullptr;
}

// The reason a command that cannot run here is grey.
unsigned UnavailableReason(UINT id)
{
    const SMenuCommand* command = FindMenuCommand(id);
    return command ? command->unavailableReason : 0;
}

// Every command item of the menu and its popups is enabled exactly when it can run here (a mail
// program, the device support, the import); the state rules then narrow that down.
void EnableAvailable(CMenu* menu)
{
    const auto& items = menu->Items();
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].flags & MF_POPUP) {
            if (items[i].submenu)
                EnableAvailable(items[i].submenu);
        } else if (!(items[i].flags & MF_SEPARATOR) && items[i].id != 0) {
            const UINT id = items[i].id;
            if (CMainFrame::IsMenuCommandAvailable(id))
                menu->EnableMenuItem(static_cast<UINT>(i), MF_BYPOSITION | MF_ENABLED);
            else
                menu->EnableMenuItem(static_cast<UINT>(i), MF_BYPOSITION | kGrey, UiText(UnavailableReason(id)).c_str());
        }
    }
}

} // namespace

int CMainFrame::IsMenuCommandAvailable(UINT id)
{
    const SMenuCommand* command = FindMenuCommand(id);
    // A number without a row is carried out by nothing: OnMenuCommand only beeps.
    return command && (!command->available || command->available()) ? 1 : 0;
}

std::vector<UINT> CMainFrame::MenuCommandIds()
{
    std::vector<UINT> ids;
    for (const SMenuCommand& command : kMenuCommands)
        ids.push_back(command.id);
    return ids;
}

void CMainFrame::SetMenuItemState(int popup, UINT item, int enabled, int byCommand, int marked, unsigned reason)
{
    CMenu* menu = GetMenu(m_hWnd);
    CMenu* sub = menu ? menu->GetSubMenu(popup) : nullptr;
    if (!sub)
        return;
    const UINT how = byCommand ? MF_BYCOMMAND : MF_BYPOSITION;
    if (byCommand && !IsMenuCommandAvailable(item)) {
        enabled = 0;
        reason = UnavailableReason(item);
    }
    if (marked >= 0)
        sub->CheckMenuItem(item, how | (marked ? MF_CHECKED : MF_UNCHECKED));
    if (enabled)
        sub->EnableMenuItem(item, how | MF_ENABLED);
    else
        sub->EnableMenuItem(item, how | kGrey, reason ? UiText(reason).c_str() : nullptr);
}

void CMainFrame::SetMenuPopupState(int popup, int enabled, unsigned reason)
{
    if (CMenu* menu = GetMenu(m_hWnd)) {
        if (enabled)
            menu->EnableMenuItem(static_cast<UINT>(popup), MF_BYPOSITION | MF_ENABLED);
        else
            menu->EnableMenuItem(static_cast<UINT>(popup), MF_BYPOSITION | kGrey, UiText(reason).c_str());
    }
}

unsigned CMainFrame::ModeWindowReason() const
{
    if (m_videoEditor)
        return kEditorOpenReason;
    if (m_output)
        return kOutputOpenReason;
    return kEditingReason;
}

void CMainFrame::UpdateStoryboardMenuItem()
{
    SetMenuItemState(kViewPopup, kMenuStoryboard, 1, 1, m_storyboard ? 1 : 0);
}

void CMainFrame::UpdateLeftPaneMenuItem()
{
    SetMenuItemState(kViewPopup, kMenuNavigationPane, 1, 1, IsLeftPaneShown());
}

void CMainFrame::UpdateEditMenus(int e)
{
    // The tree's and the tag panel's commands bring their tab up first, so whichever tab shows
    // (e > 0 the tree, else the tags or a calendar) every one of them can run.
    (void)e;
    SetMenuItemState(kLibraryPopup, kMenuRefreshTree, 1, 1, -1);
    SetMenuItemState(kLibraryPopup, kMenuPictureIndexing, 1, 1, -1);
    SetMenuItemState(kLibraryPopup, 1, 1, 0, -1);
    SetMenuItemState(kLibraryPopup, 2, 1, 0, -1);
    for (UINT id : {kMenuNewField, kMenuNewTag, kMenuDeleteTag, kMenuEditTag, kMenuAttachTag, kMenuDetachTag})
        SetMenuItemState(kLibraryPopup, id, 1, 1, 0);
}

void CMainFrame::UpdateMenuState(int s)
{
    // Editing in the full window takes any media; only pictures turn.
    SetMenuItemState(kEditPopup, kMenuEditFullWindow, s >= 0, 1, 0, kNothingSelectedReason);
    for (UINT id : {kMenuRotateRight, kMenuRotateLeft})
        SetMenuItemState(kEditPopup, id, s == 1, 1, 0, s < 0 ? kNothingSelectedReason : kNotAPictureReason);
    if (m_rightPane) {
        // The video tools' buttons decide; without a video in edit mode there are none.
        int split = 0, combine = 0, snapshot = 0;
        CVideoControlBar* tools = VideoToolsOf(m_rightPane.get());
        if (tools)
            tools->GetEditButtonStates(&split, &combine, &snapshot);
        const unsigned why = !tools || s != 0 ? kNoVideoToolsReason : kVideoToolOffReason;
        SetMenuItemState(kEditPopup, kMenuSplitVideo, s == 0 && split, 1, -1, why);
        SetMenuItemState(kEditPopup, kMenuCombineClips, s == 0 && combine, 1, -1, why);
        SetMenuItemState(kEditPopup, kMenuTakeSnapshot, s == 0 && snapshot, 1, -1, why);
    }
    SetMenuItemState(kViewPopup, kMenuVideoScenes, s == 0, 1, -1, s < 0 ? kNothingSelectedReason : kNotAVideoReason);
    for (UINT id : {kMenuRemoveFromLibrary, kMenuRebuildThumbnails, kMenuRename, kMenuRestoreOriginals, kMenuAddTag,
                    kMenuExifInfo})
        SetMenuItemState(kEditPopup, id, s >= 0, 1, -1, kNothingSelectedReason);
    SetMenuItemState(kEditPopup, kMenuAddToStoryboard, s >= 0 || SceneSelected(), 1, -1, kNothingSelectedReason);
    // A mode window greys them for its own reason.
    if (!m_output && !m_videoEditor && !(m_rightPane && m_rightPane->HasCombineBar()))
        GreySelectionOutputs(s);
}

void CMainFrame::GreySelectionOutputs(int s)
{
    // E-mail and Web Album take the library's selection: without one there is nothing to send or
    // to make an album of.
    for (UINT id : {kMenuEmail, kMenuWebAlbum})
        SetMenuItemState(kCreatePopup, id, s >= 0, 1, -1, kNothingSelectedReason);
}

void CMainFrame::UpdateSortMenu()
{
    const CMediaTree* tree = g_mediaLibrary ? g_mediaLibrary->GetMediaTree() : nullptr;
    SetMenuItemState(kLibraryPopup, kMenuRefreshTree, 1, 1, tree && tree->GetCurrentCollection() == 0);
}

void CMainFrame::CheckDisplayModeItem(int k)
{
    // The lower panel's modes 0-4.
    constexpr UINT kModeItems[] = {kMenuTipsPanel, kMenuTagsPanel, kMenuDetailsPanel, kMenuCameraPanel,
                                   kMenuMusicPanel};
    for (UINT id : kModeItems)
        SetMenuItemState(kViewPopup, id, 1, 1, 0);
    if (k >= 0 && k < static_cast<int>(std::size(kModeItems)))
        SetMenuItemState(kViewPopup, kModeItems[k], 1, 1, 1);
}

void CMainFrame::UpdateLayoutMenuItems()
{
    // Layouts 1-5 of layout.cfg; the scene list and the sorted list mark none.
    const int layout = m_rightPane && !m_rightPane->IsAlbumMode() ? m_rightPane->GetLayoutIndex() : -1;
    const int count = m_rightPane ? m_rightPane->GetLayoutCount() : 0;
    constexpr UINT kLayoutItems[] = {kMenuLayout1, kMenuLayout2, kMenuLayout3, kMenuLayout4, kMenuLayout5};
    for (int i = 0; i < static_cast<int>(std::size(kLayoutItems)); ++i)
        SetMenuItemState(kViewPopup, kLayoutItems[i], i < count, 1, i == layout, kNoSuchLayoutReason);
}

void CMainFrame::CheckSortOrderItem()
{
    // The library's order is the sort key + 1, 0 for the library's own order (command 3000).
    const bool sorted = m_rightPane && m_rightPane->GetLayoutIndex() == kLayoutSortedList;
    const UINT command = g_mediaLibrary && sorted ? 3000 + static_cast<UINT>(g_mediaLibrary->GetCurrentOrder()) : 3000;
    for (const auto& [item, sort] : kSortItems)
        SetMenuItemState(kViewPopup, item, 1, 1, sort == command);
}

void CMainFrame::UpdateIconMenuItem()
{
    const int setting = theApp.appOptions ? theApp.appOptions->showAllTagIcon : -1;
    SetMenuItemState(kViewPopup, kMenuFieldIcons, 1, 1, setting >= 0 ? setting != 0 : -1);
}

void CMainFrame::UpdateMoveMenuItems()
{
    int zoomIn = 0, zoomOut = 0;
    const bool album = m_rightPane && m_rightPane->IsAlbumMode();
    if (m_rightPane && !album)
        m_rightPane->GetZoomLimits(&zoomIn, &zoomOut);
    SetMenuItemState(kViewPopup, kMenuLargerThumbnails, zoomIn, 1, 0, album ? kAlbumZoomReason : kLargestReason);
    SetMenuItemState(kViewPopup, kMenuSmallerThumbnails, zoomOut, 1, 0, album ? kAlbumZoomReason : kSmallestReason);
}

void CMainFrame::UpdateScanMenuItem()
{
    const int scanning = theApp.mediaDetectManager && theApp.mediaDetectManager->IsScanRunning();
    const int workspace = m_output || m_videoEditor || (m_rightPane && m_rightPane->HasCombineBar());
    SetMenuItemState(kToolsPopup, kMenuDatabase, !workspace && !scanning, 1, -1,
                     workspace ? ModeWindowReason() : kScanningReason);
}

void CMainFrame::UpdateModeMenus(int kind, int enable)
{
    const unsigned why = ModeWindowReason();
    for (UINT position : {0u, 1u})
        SetMenuItemState(kCreatePopup, position, enable, 0, -1, why);
    for (UINT id : {kMenuEmail, kMenuWebAlbum, kMenuExportMedia, kMenuBatchPages, kMenuEmailPages})
        SetMenuItemState(kCreatePopup, id, enable, 1, -1, why);
    if (enable)
        GreySelectionOutputs(SelectionState());
    if (kind == 0)
        SetMenuItemState(kCreatePopup, 1, 1, 0, -1);
    else if (kind == 4)
        SetMenuItemState(kCreatePopup, 0, 1, 0, -1);
}

void CMainFrame::UpdateStoryboardMenus(int e)
{
    SetMenuItemState(kCreatePopup, kMenuNewStoryboard, e == 0, 1, -1, ModeWindowReason());
    // The player's commands need the storyboard editor's player.
    const int player = e != 0 && m_videoEditor;
    for (UINT id : {kMenuPlay, kMenuStop, kMenuPreviousClip, kMenuNextClip})
        SetMenuItemState(kCreatePopup, id, player, 1, -1, e != 0 ? ModeWindowReason() : kEditorClosedReason);
}

void CMainFrame::UpdatePaneMenuItems()
{
    // The preview player of a video or music is the edit mode's, which greys the whole View menu.
    const int preview = 0;
    const int artAlbum = m_rightPane && m_rightPane->IsAlbumMode();
    const int neither = !preview && !artAlbum;
    // The mode shown is marked and greyed; the other one is offered.
    SetMenuItemState(kViewPopup, kMenuThumbnails, !preview && artAlbum, 1, neither, kShowsThumbnailsReason);
    SetMenuItemState(kViewPopup, kMenuArtAlbum, neither, 1, !preview && artAlbum, kShowsAlbumReason);
    SetMenuItemState(kViewPopup, 3, neither, 0, -1, kNotInAlbumReason);
    SetMenuItemState(kViewPopup, 4, neither, 0, -1, kNotInAlbumReason);
    for (UINT id : {kMenuSearchByText, kMenuSearchByPicture})
        SetMenuItemState(kViewPopup, id, 1, 1, 0);
    UpdateLayoutMenuItems();
}

void CMainFrame::UpdateAllMenus()
{
    CMenu* menu = GetMenu(m_hWnd);
    if (!menu)
        return;
    EnableAvailable(menu);
    if (m_leftPane) {
        UpdateEditMenus(m_leftPane->IsTagTipsOff());
        CheckDisplayModeItem(m_leftPane->GetLowerPanelMode());
    }
    if (theApp.appOptions && theApp.appOptions->companySite.empty())
        if (CMenu* help = menu->GetSubMenu(kHelpPopup))
            help->DeleteMenu(kMenuCompanySite, MF_BYCOMMAND);
    UpdateSortMenu();
    UpdateLeftPaneMenuItem();
    UpdateStoryboardMenuItem();
    if (m_rightPane) {
        UpdateMenuState(SelectionState());
        UpdatePaneMenuItems();
        CheckSortOrderItem();
    }
    UpdateIconMenuItem();
    SetMenuItemState(kViewPopup, kMenuHiddenMedia, 1, 1, theApp.appOptions ? theApp.appOptions->showAllHideItem : 0);
    UpdateMoveMenuItems();
    UpdateStoryboardMenus(0);
    if (m_videoEditor || m_output)
        UpdateForModeWindow();
    if (m_rightPane && m_rightPane->HasCombineBar())
        UpdateMenusForEditMode();
    UpdateScanMenuItem();
    DrawMenuBar(m_hWnd);
}

void CMainFrame::UpdateForModeWindow()
{
    CMenu* menu = GetMenu(m_hWnd);
    if (!menu)
        return;
    const int fullWindow = (m_videoEditor || m_output) ? 1 : 0;
    const int kind = m_output ? m_output->GetOutputKind() : m_videoEditor ? 4 : -1;
    const unsigned why = ModeWindowReason();
    for (UINT id : {kMenuImportDevice, kMenuWatchedFolders, kMenuImportFiles})
        SetMenuItemState(kFilePopup, id, !fullWindow, 1, -1, why);
    for (int popup : {kLibraryPopup, kEditPopup, kViewPopup, kToolsPopup})
        SetMenuPopupState(popup, !fullWindow, why);
    SetMenuPopupState(kCreatePopup, kind != 1, why);
    DrawMenuBar(m_hWnd);
    UpdateModeMenus(kind, !fullWindow);
    UpdateScanMenuItem();
    UpdateStoryboardMenus(fullWindow);
}

void CMainFrame::UpdateMenusForEditMode()
{
    CMenu* menu = GetMenu(m_hWnd);
    if (!menu)
        return;
    const int edit = m_rightPane && m_rightPane->HasCombineBar();
    UpdateScanMenuItem();
    SetMenuItemState(kToolsPopup, kMenuDatabase, !edit, 1, -1, kEditingReason);
    for (int popup : {kLibraryPopup, kEditPopup, kViewPopup, kCreatePopup})
        SetMenuPopupState(popup, !edit, kEditingReason);
    UpdateModeMenus(-1, !edit);
    if (!edit)
        UpdateAllMenus();
    DrawMenuBar(m_hWnd);
}

// The people whose birthdays group the dates by age: their list (or, while it is empty, the first
// person's entry); OK saves the list and groups the dates by the person chosen, Cancel drops the
// edits by reading Age.cfg again.
void CMainFrame::OnNamedDates()
{
    const int chosen = g_mediaLibrary ? AddPersonNode(this, g_mediaLibrary->GetAgeList()) : -1;
    if (chosen >= 0) {
        g_mediaLibrary->SetAgePerson(chosen);
        g_mediaLibrary->MarkEdited();
        theApp.RefreshViews(0);
    }
}

// The user's own collections; OK saves them and groups the library by the one chosen.
void CMainFrame::OnChooseFields()
{
    CCollectionList* collections = g_mediaLibrary ? g_mediaLibrary->GetCollectionList() : nullptr;
    if (!collections)
        return;
    CFieldListDlg dialog(this, g_mediaLibrary);
    if (dialog.DoModal() != IDOK)
        return;
    collections->Save();
    const CCollection* chosen = collections->GetAt(dialog.GetChosenCollection());
    if (chosen && chosen->levelCount > 0) {
        CWaitCursor wait;
        g_mediaLibrary->SelectCollection(dialog.GetChosenCollection());
        g_mediaLibrary->MarkEdited();
        theApp.RefreshViews(1);
    }
}

// Edit > Edit in Full Window: any media of the selection in the edit mode; a video the edit
// command was asked to play (SetPlayWhenEditing) starts.
void CMainFrame::EditInFullWindow()
{
    const int play = m_playWhenEditing;
    m_playWhenEditing = 0;
    if (!m_rightPane)
        return;
    if (!m_rightPane->IsEditMode())
        OfferMissingFileSearch();
    if (IsFirstSelectedOnline()) {
        m_rightPane->OnEditMode(kRightPaneEdit);
        ReturnToBrowse();
        if (play && m_rightPane->IsEditMode())
            m_rightPane->TogglePlayInEditor();
    }
}

void CMainFrame::ToggleHiddenMedia()
{
    CAppOptions* options = theApp.appOptions;
    if (!options)
        return;
    options->showAllHideItem = !options->showAllHideItem;
    if (theApp.options)
        theApp.options->showAllHideItem = options->showAllHideItem;
    if (g_mediaLibrary)
        g_mediaLibrary->SetShowHiddenItems(options->showAllHideItem);
    SetMenuItemState(kViewPopup, kMenuHiddenMedia, 1, 1, options->showAllHideItem);
    theApp.RefreshViews(0);
}

void CMainFrame::OnMenuCommand(UINT id)
{
    UpdateWindow();
    const SMenuCommand* command = FindMenuCommand(id);
    if (!command || !IsMenuCommandAvailable(id)) {
        // Only the skinned import popup can still send one that cannot run (its items are greyed
        // too); a command of the frame's range that no item sends only beeps.
        MessageBeep(0);
        return;
    }
    command->run(*this, id);
}

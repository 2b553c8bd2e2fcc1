// The main menu (menu 130 of the language module): its commands, dispatched to the frame, the
// application and the panes, and the enabled and marked states the frame keeps up to date itself.
// Popups by position: 0 File, 1 Library, 2 Edit, 3 View, 4 Create, 5 Tools, 6 Help. Inside a popup
// items are found by command; the positions the state rules name are the popups inside popups
// (Library: 1 Calendar, 2 Group By; View: 3 Layout, 4 Sort By; Create: 0 Storyboard, 1 Print).

#include "Main/browser/cells/IconOverlayCache.h"
#include "Main/browser/panes/LeftPane.h"
#include "Main/browser/panes/RightPane.h"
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
#include "Main/publish/export/ExportDialog.h"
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

#include <string>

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

// The reason a command that cannot run here is grey.
unsigned UnavailableReason(UINT id)
{
    switch (id) {
    case 1655: return kNoMailProgramReason;
    case 1550: return kNoDevicesReason;
    case 1552:
    case 1720: return kNoImportReason;
    default: return 0;
    }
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

// View > Sort By's items and the right pane's sort commands they run, in item order.
constexpr std::pair<UINT, UINT> kSortItems[] = {{1691, 3000}, {1692, 3001}, {1693, 3005},
                                                {1694, 3003}, {1695, 3006}, {1696, 3002}};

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

// The first selected media of the current list can be used from its file.
int IsFirstSelectedOnline()
{
    if (!g_mediaLibrary)
        return 0;
    std::string path;
    const MediaId id = g_mediaLibrary->GetSelectedMedia(0, &path, nullptr);
    return id >= 0 && !IsMediaFileUnavailable(id, path.c_str());
}

} // namespace

int CMainFrame::IsMenuCommandAvailable(UINT id)
{
    switch (id) {
    case 1655: // e-mail through the desktop's mail program
        return IsMailHandoffAvailable() ? 1 : 0;
    case 1550: // the import from cameras, scanners and flash disks
        return theApp.acquireManager && theApp.deviceManager ? 1 : 0;
    case 1552: // the file import and picture indexing run beside the menu
    case 1720: return BackgroundWork() != nullptr;
    default: return 1;
    }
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

void CMainFrame::UpdateStoryboardMenuItem() { SetMenuItemState(kViewPopup, 1642, 1, 1, m_storyboard ? 1 : 0); }

void CMainFrame::UpdateLeftPaneMenuItem() { SetMenuItemState(kViewPopup, 1643, 1, 1, IsLeftPaneShown()); }

void CMainFrame::UpdateEditMenus(int e)
{
    // The tree's and the tag panel's commands bring their tab up first, so whichever tab shows
    // (e > 0 the tree, else the tags or a calendar) every one of them can run.
    (void)e;
    SetMenuItemState(kLibraryPopup, 1701, 1, 1, -1);
    SetMenuItemState(kLibraryPopup, 1720, 1, 1, -1);
    SetMenuItemState(kLibraryPopup, 1, 1, 0, -1);
    SetMenuItemState(kLibraryPopup, 2, 1, 0, -1);
    for (UINT id = 1659; id <= 1664; ++id)
        SetMenuItemState(kLibraryPopup, id, 1, 1, 0);
}

void CMainFrame::UpdateMenuState(int s)
{
    // Editing in the full window takes any media; only pictures turn.
    SetMenuItemState(kEditPopup, 1564, s >= 0, 1, 0, kNothingSelectedReason);
    for (UINT id : {1570u, 1571u})
        SetMenuItemState(kEditPopup, id, s == 1, 1, 0, s < 0 ? kNothingSelectedReason : kNotAPictureReason);
    if (m_rightPane) {
        // The video tools' buttons decide; without a video in edit mode there are none.
        int split = 0, combine = 0, snapshot = 0;
        CVideoControlBar* tools = VideoToolsOf(m_rightPane.get());
        if (tools)
            tools->GetEditButtonStates(&split, &combine, &snapshot);
        const unsigned why = !tools || s != 0 ? kNoVideoToolsReason : kVideoToolOffReason;
        SetMenuItemState(kEditPopup, 1719, s == 0 && split, 1, -1, why);
        SetMenuItemState(kEditPopup, 1718, s == 0 && combine, 1, -1, why);
        SetMenuItemState(kEditPopup, 1717, s == 0 && snapshot, 1, -1, why);
    }
    SetMenuItemState(kViewPopup, 1676, s == 0, 1, -1, s < 0 ? kNothingSelectedReason : kNotAVideoReason);
    for (UINT id : {1666u, 1698u, 1697u, 1716u, 1572u, 1721u, 1685u})
        SetMenuItemState(kEditPopup, id, s >= 0, 1, -1, kNothingSelectedReason);
}

void CMainFrame::UpdateSortMenu()
{
    const CMediaTree* tree = g_mediaLibrary ? g_mediaLibrary->GetMediaTree() : nullptr;
    SetMenuItemState(kLibraryPopup, 1701, 1, 1, tree && tree->GetCurrentCollection() == 0);
}

void CMainFrame::CheckDisplayModeItem(int k)
{
    for (UINT id = 1668; id <= 1672; ++id)
        SetMenuItemState(kViewPopup, id, 1, 1, 0);
    if (k >= 0 && k <= 4)
        SetMenuItemState(kViewPopup, 1668 + static_cast<UINT>(k), 1, 1, 1);
}

void CMainFrame::UpdateLayoutMenuItems()
{
    // Layouts 1-5 of layout.cfg; the scene list and the sorted list mark none.
    const int layout = m_rightPane && !m_rightPane->IsAlbumMode() ? m_rightPane->GetLayoutIndex() : -1;
    const int count = m_rightPane ? m_rightPane->GetLayoutCount() : 0;
    for (int i = 0; i < 5; ++i)
        SetMenuItemState(kViewPopup, 1575 + static_cast<UINT>(i), i < count, 1, i == layout, kNoSuchLayoutReason);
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
    SetMenuItemState(kViewPopup, 1673, 1, 1, setting >= 0 ? setting != 0 : -1);
}

void CMainFrame::UpdateMoveMenuItems()
{
    int zoomIn = 0, zoomOut = 0;
    const bool album = m_rightPane && m_rightPane->IsAlbumMode();
    if (m_rightPane && !album)
        m_rightPane->GetZoomLimits(&zoomIn, &zoomOut);
    SetMenuItemState(kViewPopup, 1580, zoomIn, 1, 0, album ? kAlbumZoomReason : kLargestReason);
    SetMenuItemState(kViewPopup, 1581, zoomOut, 1, 0, album ? kAlbumZoomReason : kSmallestReason);
}

void CMainFrame::UpdateScanMenuItem()
{
    const int scanning = theApp.mediaDetectManager && theApp.mediaDetectManager->IsScanRunning();
    const int workspace = m_output || m_videoEditor || (m_rightPane && m_rightPane->HasCombineBar());
    SetMenuItemState(kToolsPopup, 1674, !workspace && !scanning, 1, -1,
                     workspace ? ModeWindowReason() : kScanningReason);
}

void CMainFrame::UpdateModeMenus(int kind, int enable)
{
    const unsigned why = ModeWindowReason();
    for (UINT position : {0u, 1u})
        SetMenuItemState(kCreatePopup, position, enable, 0, -1, why);
    for (UINT id : {1655u, 1656u, 1658u, 1680u, 1681u})
        SetMenuItemState(kCreatePopup, id, enable, 1, -1, why);
    if (kind == 0)
        SetMenuItemState(kCreatePopup, 1, 1, 0, -1);
    else if (kind == 4)
        SetMenuItemState(kCreatePopup, 0, 1, 0, -1);
}

void CMainFrame::UpdateStoryboardMenus(int e)
{
    SetMenuItemState(kCreatePopup, 1645, e == 0, 1, -1, ModeWindowReason());
    // The player's commands need the storyboard editor's player.
    const int player = e != 0 && m_videoEditor;
    for (UINT id = 1647; id <= 1650; ++id)
        SetMenuItemState(kCreatePopup, id, player, 1, -1, e != 0 ? ModeWindowReason() : kEditorClosedReason);
}

void CMainFrame::UpdatePaneMenuItems()
{
    // The preview player of a video or music is the edit mode's, which greys the whole View menu.
    const int preview = 0;
    const int artAlbum = m_rightPane && m_rightPane->IsAlbumMode();
    const int neither = !preview && !artAlbum;
    // The mode shown is marked and greyed; the other one is offered.
    SetMenuItemState(kViewPopup, 1573, !preview && artAlbum, 1, neither, kShowsThumbnailsReason);
    SetMenuItemState(kViewPopup, 1574, neither, 1, !preview && artAlbum, kShowsAlbumReason);
    SetMenuItemState(kViewPopup, 3, neither, 0, -1, kNotInAlbumReason);
    SetMenuItemState(kViewPopup, 4, neither, 0, -1, kNotInAlbumReason);
    for (UINT id : {1713u, 1714u})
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
            help->DeleteMenu(1690, MF_BYCOMMAND);
    UpdateSortMenu();
    UpdateLeftPaneMenuItem();
    UpdateStoryboardMenuItem();
    if (m_rightPane) {
        UpdateMenuState(SelectionState());
        UpdatePaneMenuItems();
        CheckSortOrderItem();
    }
    UpdateIconMenuItem();
    SetMenuItemState(kViewPopup, 1700, 1, 1, theApp.appOptions ? theApp.appOptions->showAllHideItem : 0);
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
    for (UINT id : {1550u, 1551u, 1552u})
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
    SetMenuItemState(kToolsPopup, 1674, !edit, 1, -1, kEditingReason);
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
        g_mediaLibrary->MarkDirty();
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
        g_mediaLibrary->MarkDirty();
        theApp.RefreshViews(1);
    }
}

// The Library menu's grouping items run the media tree's own commands; without a tree the named
// dates and the field list still open.
void CMainFrame::RunTreeMenuCommand(UINT id)
{
    // From the Tags tab the Library tab comes up first, as the tag commands bring up theirs.
    if (m_leftPane && !m_leftPane->IsTreeMode())
        m_leftPane->ShowTreeMode(1);
    CMediaTreeView* tree = m_leftPane ? m_leftPane->MediaTree() : nullptr;
    if (!tree || !tree->GetSafeHwnd()) {
        if (id == 1725)
            OnNamedDates();
        else if (id == 1712)
            OnChooseFields();
        return;
    }
    switch (id) {
    case 1701: tree->ExecuteCommand(kTreeNormalView); break;
    case 1702: tree->ExecuteCommand(kTreeMonthCalendar); break;
    case 1703: tree->ExecuteCommand(kTreeYearCalendar); break;
    case 1704: tree->ExecuteCommand(kTreeByDay); break;
    case 1705: tree->ShowByField(g_fieldRoles[8]); break;
    case 1706: tree->ExecuteCommand(kTreeByFolder); break;
    case 1709: tree->ShowByField(g_fieldRoles[3]); break;
    case 1710: tree->ShowByField(g_fieldRoles[0]); break;
    case 1711: tree->ShowByField(kPropertyDimensions); break;
    case 1712: tree->ExecuteCommand(kTreeFieldList); break;
    case 1725: tree->ExecuteCommand(kTreeNamedDates); break;
    default: break;
    }
}

// The Library menu's tag commands act on the Tags tab, which they bring up first: the tag it has
// selected is the one edited, deleted, attached or detached.
void CMainFrame::RunTagMenuCommand(UINT id)
{
    if (!m_leftPane)
        return;
    if (m_leftPane->IsTreeMode())
        m_leftPane->ShowTreeMode(0);
    CTagTreeView* tags = m_leftPane->TagTree();
    if (!tags || !tags->GetSafeHwnd())
        return;
    switch (id) {
    case 1659: tags->OnNewField(); break;
    case 1660: tags->OnNewTag(); break;
    case 1661: tags->OnDelete(); break;
    case 1662: tags->OnEdit(); break;
    case 1663: tags->AttachTag(-1, -1, -1); break;
    case 1664:
        if (tags->SelectedField() >= 0)
            tags->DetachTag(tags->SelectedField(), tags->SelectedTag());
        break;
    default: break;
    }
}

void CMainFrame::OnMenuCommand(UINT id)
{
    UpdateWindow();
    if (!IsMenuCommandAvailable(id)) {
        // Only the skinned import popup can still send one (its items are greyed too).
        MessageBeep(0);
        return;
    }
    switch (id) {
    case 1550: RunGetPhotos(); break;
    case 1552: BackgroundWork()->OpenImportDialog(); break;
    case 1564: {
        const int play = m_playWhenEditing;
        m_playWhenEditing = 0;
        if (!m_rightPane)
            break;
        if (!m_rightPane->IsEditMode())
            OfferMissingFileSearch();
        if (IsFirstSelectedOnline()) {
            m_rightPane->OnEditMode(1102);
            ReturnToBrowse();
            if (play && m_rightPane->IsEditMode())
                m_rightPane->TogglePlayInEditor();
        }
        break;
    }
    case 2031:
        if (!m_rightPane)
            break;
        if (!m_rightPane->IsEditMode()) {
            if (!IsFirstSelectedOnline())
                break;
            // Browsing: edit mode opens first, and leaving fix mode comes back here.
            m_rightPane->OnEditMode(1102);
            ReturnToBrowse();
            if (m_rightPane->IsEditMode())
                m_rightPane->EnterFixMode(1);
        } else {
            m_rightPane->ToggleFixMode();
        }
        break;
    case 1641: theApp.StartEnjoy(0, 1); break;
    case 1679:
        if (m_rightPane)
            theApp.EnjoyFromMedia(m_rightPane->GetFirstSelected(), 1);
        break;
    case 1642: SendMessage(WM_COMMAND, kFrameStoryboardButton); break;
    case 1643:
        if (m_mainSplitter && m_mainSplitter->IsWindowVisible())
            m_mainSplitter->OnCollapseLeft();
        else
            OnShowLeftPane();
        break;
    case 1645:
    case 1657: OpenStoryboardPane(1, 1); break;
    case 1677:
        // The project's settings are the storyboard editor's Project tab; an empty storyboard
        // opens no editor, and the pane shows where to add media.
        if (!m_videoEditor) {
            OpenStoryboardPane(1, 0);
            if (m_storyboard)
                OpenVideoEditWindow();
        }
        if (m_videoEditor && m_videoEditor->Tabs())
            m_videoEditor->Tabs()->SelectTab(kTabProject);
        break;
    case 1647:
    case 1648:
    case 1649:
    case 1650:
        if (CPlayerControlBar* player = m_videoEditor ? m_videoEditor->Player() : nullptr) {
            if (id == 1647 && player->GetPlayState() != CPlayerControlBar::ePlaying)
                player->SendMessage(WM_COMMAND, kPlayerPlayButton, 0);
            else if (id == 1648)
                player->SendMessage(WM_COMMAND, kPlayerStopButton, 0);
            else if (id >= 1649 && m_storyboard)
                if (const std::int64_t start =
                        NeighbourClipStart(m_storyboard->GetTimeline(), player->GetPosition(), id == 1649);
                    start >= 0)
                    player->SeekTo(static_cast<std::uint32_t>(start), 1);
        }
        break;
    case 1651:
    case 1652:
    case 1653: {
        const int option = 1653 - static_cast<int>(id);
        // The workspace prints the storyboard's media, or the selection while it is empty.
        OpenOutputWindow(0, m_output ? 0 : 1, option);
        break;
    }
    case 1655:
        if (m_rightPane)
            SendMediaByMail(m_rightPane->GetSelectedIds());
        break;
    case 1656:
        OpenOutputWindow(1, m_output ? 0 : 1, 0);
        break;
    case 1680:
    case 1681:
        OpenOutputWorkspace(id == 1680 ? 2 : 3, 1, 0);
        break;
    case 1658: {
        // The selection becomes the storyboard's media; without one the storyboard is exported as
        // it stands.
        if (CBrowseViewBase* view = m_rightPane ? m_rightPane->GetActiveView() : nullptr; view && view->GetSafeHwnd())
            view->AddSelectionToStoryboardChecked(1);
        CExportDialog dialog(this, m_storyboard ? m_storyboard->GetTimeline() : nullptr);
        if (dialog.DoModal() == IDOK && !dialog.RunExport() && !dialog.ErrorText().empty())
            MessageBoxA(GetSafeHwnd(), dialog.ErrorText().c_str(), "Tavelor", MB_OK | MB_ICONWARNING);
        break;
    }
    case 1668:
    case 1669:
    case 1670:
    case 1671:
    case 1672: {
        const int k = static_cast<int>(id) - 1668;
        CheckDisplayModeItem(k);
        if (m_leftPane) {
            m_leftPane->ShowInfoPanel(k, nullptr, 0, 1);
            OnTagToggle();
        }
        break;
    }
    case 1570:
    case 1571:
    case 1572:
    case 1666:
    case 1667:
    case 1697:
    case 1698:
    case 1716:
    case 1721:
    case 1685: {
        // The same as the browse view's menus: the active view carries the command out.
        static const std::pair<UINT, unsigned> kViewCommands[] = {
            {1570, 2032}, {1571, 2033}, {1572, 2024}, {1666, 2025}, {1667, 2042}, {1697, 2038},
            {1698, 2039}, {1716, 2048}, {1721, 2050}, {1685, 2078}};
        CBrowseViewBase* view = m_rightPane ? m_rightPane->GetActiveView() : nullptr;
        if (view && view->GetSafeHwnd())
            for (const auto& [menu, command] : kViewCommands)
                if (menu == id)
                    view->ExecuteCommand(command);
        break;
    }
    case 1701:
    case 1702:
    case 1703:
    case 1704:
    case 1705:
    case 1706:
    case 1709:
    case 1710:
    case 1711:
    case 1712:
    case 1725: RunTreeMenuCommand(id); break;
    case 1691:
    case 1692:
    case 1693:
    case 1694:
    case 1695:
    case 1696:
        for (const auto& [item, sort] : kSortItems)
            if (item == id && m_rightPane)
                m_rightPane->Sort(sort);
        CheckSortOrderItem();
        break;
    case 1713:
    case 1714:
        if (m_leftPane)
            m_leftPane->ShowSearchPane(id == 1714 ? 1 : 0);
        break;
    case 1659:
    case 1660:
    case 1661:
    case 1662:
    case 1663:
    case 1664: RunTagMenuCommand(id); break;
    case 1717:
    case 1718:
    case 1719:
        if (CVideoControlBar* tools = VideoToolsOf(m_rightPane.get())) {
            if (id == 1717)
                tools->TakeSnapshot();
            else if (id == 1718)
                tools->CombineScenes(0);
            else
                tools->SplitAtPosition();
        }
        break;
    case 1573:
    case 1574:
    case 1575:
    case 1576:
    case 1577:
    case 1578:
    case 1579:
    case 1580:
    case 1581:
        // The right pane's own buttons: browse mode 1401/1402, layouts 2000-2004, zoom 1109/1110.
        if (m_rightPane) {
            const UINT command = id <= 1574 ? id - 172 : id <= 1579 ? id + 425 : id - 471;
            m_rightPane->SendMessage(WM_COMMAND, command, 0);
            UpdatePaneMenuItems();
            UpdateMoveMenuItems();
        }
        break;
    case 1676:
        if (!RefuseWhileIndexing(m_hWnd))
            theApp.ToggleSceneView(0);
        break;
    case 1551: OpenDetectSettings(); break;
    case 1674: OnDatabaseCommand(); break;
    case 1675: OnOptionsCommand(); break;
    case 1687: theApp.ShowHelp(1000); break;
    case 1688: ShowWelcomeWindow(); break;
    case 1690: {
        CWaitCursor wait;
        if (theApp.appOptions && !theApp.appOptions->companySite.empty())
            ShellOpen(theApp.appOptions->companySite.c_str());
        break;
    }
    case 1700:
        if (CAppOptions* options = theApp.appOptions) {
            options->showAllHideItem = !options->showAllHideItem;
            if (theApp.options)
                theApp.options->showAllHideItem = options->showAllHideItem;
            if (g_mediaLibrary)
                g_mediaLibrary->SetShowHiddenItems(options->showAllHideItem);
            SetMenuItemState(kViewPopup, 1700, 1, 1, options->showAllHideItem);
            theApp.RefreshViews(0);
        }
        break;
    case 1673:
        if (CAppOptions* options = theApp.appOptions) {
            options->showAllTagIcon = !options->showAllTagIcon;
            if (theApp.options)
                theApp.options->showAllTagIcon = options->showAllTagIcon;
            if (CIconOverlayCache* overlays = OverlayCache())
                overlays->ReloadFieldIconOption();
            UpdateIconMenuItem();
        }
        break;
    case 1720: BackgroundWork()->StartPictureIndexing(); break;
    case 1722:
        if (theApp.options)
            theApp.options->ResetDialogFlags();
        break;
    case ID_APP_ABOUT: theApp.OnAppAbout(); break;
    case ID_APP_EXIT: PostMessage(WM_CLOSE); break;
    default:
        // A command of the frame's range that no item sends only beeps.
        MessageBeep(0);
        break;
    }
}

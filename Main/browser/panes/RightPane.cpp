#include "Main/browser/panes/RightPane.h"

#include "Main/browser/commands/BrowserNameServices.h"
#include "Main/browser/commands/CommandTable.h"
#include "Main/browser/dialogs/ThumbLayoutDlg.h"
#include "Main/browser/edit/EditContainer.h"
#include "Main/browser/edit/FixPane.h"
#include "Main/browser/edit/ImageCanvas.h"
#include "Main/browser/edit/ImageEditPane.h"
#include "Main/browser/host/BrowserHost.h"
#include "Main/browser/items/MediaItemList.h"
#include "Main/browser/panes/RightPaneCommands.h"
#include "Main/browser/layouts/ThumbLayout.h"
#include "Main/browser/views/DetailsView.h"
#include "Main/core/imageops/ImageOps.h"
#include "Main/core/io/IniFunctions.h"
#include "Main/core/io/SettingsDamage.h"
#include "Main/core/resources/AppResources.h"
#include "Main/core/util/MyError.h"
#include "Main/library/database/MediaTable.h"
#include "Main/library/database/PropertyFields.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/library/tree/AlbumTemplateSet.h"
#include "Main/library/tree/MediaTree.h"
#include "Main/ui/commands/MenuCommands.h"
#include "Main/ui/controls/GraphButton.h"
#include "Main/ui/controls/GraphMenu.h"
#include "Main/ui/controls/GraphSplitWnd.h"
#include "Main/ui/skin/DrawHelpers.h"
#include "Main/ui/skin/SkinLayoutFile.h"
#include "Platform/base/FileSystem.h"
#include "Platform/base/PathAccess.h"
#include "Platform/base/WinMessages.h"
#include "Platform/ui/controls/ScrollBars.h"
#include "Platform/ui/dialogs/MessageBox.h"
#include "Platform/ui/windows/Cursor.h"
#include "Platform/ui/windows/Screen.h"

#include <algorithm>

namespace {

const SkinControlDesc kRightPaneControls[] = {
    {"Right1", eLayoutGroup, 0, 0},
    {"Browse", eLayoutButton, kRightPaneBrowse, 15043},
    {"Edit", eLayoutButton, kRightPaneEdit, 15044},
    {"Right2", eLayoutGroup, 0, 0},
    {"Sort", eLayoutButton, kRightPaneSort, 15039},
    {"SelectAll", eLayoutButton, kRightPaneSelectAll, 15046},
    {"Search", eLayoutButton, kRightPaneSearch, 15037},
    {"Del", eLayoutButton, kRightPaneDelete, 15045},
    {"ThumbConfig", eLayoutButton, kRightPaneLayouts, 15038},
    {"ZoomIn", eLayoutButton, kRightPaneZoomIn, 15041},
    {"ZoomOut", eLayoutButton, kRightPaneZoomOut, 15042},
    {"ListRect", eLayoutRect, 0, 0},
    {"", 0, 0, 0},
};

constexpr unsigned kEmptyTitleText = 17005;
constexpr unsigned kEmptyHintText = 17006;
constexpr unsigned kEditTitleText = 17007;
constexpr unsigned kEditHintText = 17008;
// Why the art album mode is grey: no album view was registered (a program without it).
constexpr unsigned kArtAlbumLaterText = 17032;
constexpr unsigned kThumbnailsText = 15072;
constexpr unsigned kArtAlbumText = 15073;
constexpr unsigned kLayoutDialogText = 15092;

constexpr UINT kViewId = 1200;
// The list strip of edit mode: its least size, the widest left strip, and the canvas's least width
// beside it and least height above it.
constexpr int kLeastStrip = 110;
constexpr int kWidestStrip = 190;
constexpr int kLeastCanvasWidth = 322;
constexpr int kLeastCanvasHeight = 170;
const SkinControlDesc kStackedSplitControls[] = {{"ImgSplitV", eLayoutGroup, 0, 0}, {"", 0, 0, 0}};
const SkinControlDesc kSideSplitControls[] = {{"ImgSplitH", eLayoutGroup, 0, 0}, {"", 0, 0, 0}};
// The media sorted before a sorted list is first drawn: more than a screen of the smallest cells.
constexpr int kFirstSortedPage = 2000;
// Where the grouped list stood when the program ended, kept beside the layout it was shown in.
constexpr const char* kTopMediaKey = "TopMedia";
constexpr const char* kTopGroupKey = "TopGroup";
constexpr const char* kTopOffsetKey = "TopOffset";

struct SSortEntry
{
    UINT command;
    unsigned text;
    int field; // the sorted list's first text line
};
constexpr SSortEntry kSortEntries[] = {
    {kRightPaneNoSorting, 12132, 0},
    {kRightPaneSortByName, 12133, kPropertyFileName},
    {kRightPaneSortByDateTaken, 12134, kPropertyTaken},
    {kRightPaneSortBySize, 12135, kPropertyFileSize},
    {kRightPaneSortByModified, 12136, kPropertyModified},
    {kRightPaneSortByDimensions, 12137, kPropertyDimensions},
};

// A greyed menu item says why in its own text.
std::string WithReason(const std::string& text, unsigned reason) { return text + " - " + UiText(reason); }

// Pops the menu up below the button, its left edge `shift` pixels left of the button's; nothing
// while the skin shows no such button.
void PopUpBelow(CWnd* owner, CGraphButton* button, int shift, CGraphMenuItemList* items, int checked)
{
    if (!button || !button->GetSafeHwnd())
        return;
    RECT place{};
    button->GetWindowRect(&place);
    TrackSkinPopupMenu(owner, place.left - shift, place.bottom, items, AppResources().GetUIFolder().c_str(), checked, 1,
                       nullptr);
}

CRightPane::AlbumViewFactory g_albumViewFactory = nullptr;

} // namespace

void CRightPane::SetAlbumViewFactory(AlbumViewFactory factory) { g_albumViewFactory = factory; }

CRightPane::CRightPane(CSkinLayoutFile* file, std::string layoutFile)
    : CGraphPanel(file, kRightPaneControls), m_layoutFile(std::move(layoutFile))
{
}

CRightPane::~CRightPane()
{
    CloseMediaEdit();
    // The canvas is this pane's, also while the fix container holds it.
    if (m_fixContainer && m_canvas && m_canvas->GetSafeHwnd() && GetSafeHwnd())
        m_canvas->SetParent(this);
    m_fixContainer.reset();
    m_canvas.reset();
    m_editBar.reset();
    if (m_nameServices && GetNameEntryServices() == m_nameServices.get())
        SetNameEntryServices(nullptr);
    m_albumView.reset();
    m_view.reset();
    m_list.reset();
    m_itemList.reset();
    m_layout.reset();
}

int CRightPane::OnCreate()
{
    if (CGraphPanel::OnCreate() == -1)
        return -1;
    m_list = std::make_unique<CHintPane>();
    m_list->CreateInRect(this, "ListRect");
    RECT list{};
    layout.GetRect("ListRect", &list);
    m_listTop = list.top;
    m_listColour = m_list->Color();
    if (CLayoutGroup* tools = layout.FindGroup("Right2"))
        tools->Show(1);
    if (CGraphButton* browse = layout.FindControl("Browse"))
        browse->SetCheck(1);
    for (int zoom : {kRightPaneZoomIn, kRightPaneZoomOut})
        if (auto* button = dynamic_cast<CGraphButton*>(layout.FindControlById(zoom)))
            button->SetAutoRepeat(1);
    m_list->SetTexts(AppResources().GetLanguageModule(), kEmptyTitleText, kEmptyHintText);
    try {
        m_list->SetPicture(AppResources().LoadSkinImage("EmptyLibrary"));
    } catch (const EMyError&) {
        // A skin without the picture shows the texts alone.
    }

    // The layouts: a damaged [Current] opens a layout the file has.
    if (m_layoutFile.empty()) {
        m_layoutFile = AppResources().DataPath("layout.cfg");
        // A layout file of megabytes is not one the program wrote (every layout with every field
        // stays far below): it is kept aside, named, and the seed used, so that no read and no
        // later write of a layout key goes through megabytes.
        constexpr std::uint64_t kLargestLayoutFile = 1u << 20;
        std::uint64_t size = 0;
        if (RegularFileAt(m_layoutFile.c_str(), &size) && size > kLargestLayoutFile) {
            const std::string kept = m_layoutFile + ".damaged";
            const bool moved = MoveFileTo(m_layoutFile.c_str(), kept.c_str());
            NoteDamagedSettings(m_layoutFile, "is larger than 1 MB" + (moved ? "; kept as " + kept : std::string()) +
                                                  "; the first-start layouts are used");
            if (!moved)
                DeleteFileAt(m_layoutFile.c_str());
        }
        // A data folder without its layouts takes the language's seed again rather than showing
        // cells of no layout.
        if (!PathExists(m_layoutFile.c_str())) {
            const std::string seed = AppResources().LocalizedPath("Config", nullptr) + "/layout.cfg";
            CopyFileTo(seed.c_str(), m_layoutFile.c_str(), true);
        }
    }
    ReadLayoutNames();
    const int current = ReadStartLayout(m_layoutFile.c_str());
    m_layout = std::make_unique<CThumbLayout>(m_layoutFile.c_str(), "thumbnail", current == kLayoutArtAlbum ? 0 : current);
    m_layout->ReadChecked();
    if (m_layout->currentZoomLevel != 0)
        m_layout->ApplyZoom(m_layout->ClampedZoomLevel(), 1);
    if (m_layout->index < kLayoutSceneList)
        m_lastNormalLayout = m_layout->index;
    // The art album is a mode of its own, not a layout to start in.
    if (m_layout->listViewMode & kViewArtAlbum)
        m_layout->ChangeIndexChecked(0, 1);

    m_itemList = std::make_unique<CMediaItemList>(m_layout.get());
    // The place the list was left at the end of the last run.
    m_itemList->SetScrollAnchor(ReadIniInt(m_layoutFile.c_str(), "Current", kTopMediaKey, 0),
                                ReadIniInt(m_layoutFile.c_str(), "Current", kTopGroupKey, -1),
                                ReadIniInt(m_layoutFile.c_str(), "Current", kTopOffsetKey, 0));
    // The rename dialogs rename the selection of this pane's list.
    if (!GetNameEntryServices()) {
        m_nameServices = std::make_unique<CBrowserNameServices>(m_itemList.get());
        SetNameEntryServices(m_nameServices.get());
    }
    MakeBrowseView();
    GreyUnbuilt();
    UpdateZoomButtons();
    return 0;
}

void CRightPane::MakeBrowseView()
{
    const bool details = (m_layout->listViewMode & kViewDetails) != 0;
    if (m_view && m_view->GetSafeHwnd() && (dynamic_cast<CDetailsView*>(m_view.get()) != nullptr) == details)
        return;
    if (m_view && m_view->GetSafeHwnd())
        m_view->DestroyWindow();
    if (details) {
        auto view = std::make_unique<CDetailsView>(SwapRedBlue(m_listColour));
        // A click on a column shows the sorted list from its top; the selection stays as it is.
        view->SetSortedListHandler([this](std::vector<MediaId> ids) { ShowItems(std::move(ids), 1, -1); });
        m_view = std::move(view);
    } else {
        m_view = std::make_unique<CThumbnailView>(SwapRedBlue(m_listColour));
    }
    m_view->SetModel(m_itemList.get());
    RECT client{};
    m_list->GetClientRect(&client);
    m_view->CreateView(WS_CHILD | WS_VSCROLL | (details ? WS_HSCROLL : 0) | WS_CLIPCHILDREN, client, m_list.get(), kViewId);
    m_view->SetOption(0);
    if (!m_albumMode)
        m_list->SetContent(m_view.get());
}

void CRightPane::GreyUnbuilt()
{
    // Every button of the tool bars works now; a later one is greyed here with its reason.
}

void CRightPane::OnSize(UINT type, int cx, int cy)
{
    CGraphPanel::OnSize(type, cx, cy);
    // Edit mode places the list itself, from the strip's size before the change.
    if (m_list && !m_canvas)
        m_list->FollowPane(cx, cy);
    LayoutEditWindows(cx, cy);
    if (m_mediaEditShown)
        PlaceMediaEdit();
}

void CRightPane::OnDestroy()
{
    if (m_layout && m_layout->index != kLayoutSceneList)
        WriteIniInt(m_layoutFile.c_str(), "Current", "thumbnail", m_layout->index);
    if (m_itemList && m_view && m_view->GetSafeHwnd() && m_view->GetOption() == 0) {
        m_view->StoreFocusState();
        int top = 0, group = -1, offset = 0;
        m_itemList->GetScrollAnchor(&top, &group, &offset);
        WriteIniInt(m_layoutFile.c_str(), "Current", kTopMediaKey, top);
        WriteIniInt(m_layoutFile.c_str(), "Current", kTopGroupKey, group);
        WriteIniInt(m_layoutFile.c_str(), "Current", kTopOffsetKey, offset);
    }
    if (m_albumView && m_albumView->GetSafeHwnd())
        m_albumView->DestroyWindow();
    if (m_view && m_view->GetSafeHwnd())
        m_view->DestroyWindow();
}

// One command of the pane: what it does, and whether it can run here at all (null: always); a
// command that cannot run does nothing, and its menu item is grey.
struct CRightPane::SCommand
{
    UINT id;
    void (*run)(CRightPane& pane, UINT id);
    bool (*available)() = nullptr;
};

std::span<const CRightPane::SCommand> CRightPane::Commands()
{
    // The buttons in the skin's order, the fix pane's way out, and the items of the buttons' menus.
    static constexpr SCommand kCommands[] = {
        {kRightPaneBrowse, [](CRightPane& pane, UINT id) { pane.OnModeButton(id); }},
        {kRightPaneEdit, [](CRightPane& pane, UINT id) { pane.OnModeButton(id); }},
        {kRightPaneSort, [](CRightPane& pane, UINT) { pane.ShowSortMenu(); }},
        {kRightPaneSelectAll, [](CRightPane& pane, UINT) { pane.SelectAllOrNone(); }},
        // The search pane opens above the left pane's tree, and closes again.
        {kRightPaneSearch,
         [](CRightPane&, UINT) {
             if (IBrowserHost* host = BrowserHost())
                 host->ToggleSearchPane();
         }},
        {kRightPaneDelete,
         [](CRightPane& pane, UINT) {
             if (pane.Active() && pane.Active()->GetSafeHwnd())
                 pane.Active()->SendMessage(WM_KEYDOWN, VK_DELETE, 0);
         }},
        {kRightPaneLayouts, [](CRightPane& pane, UINT) { pane.ShowLayoutMenu(); }},
        {kRightPaneZoomIn, [](CRightPane& pane, UINT) { pane.Zoom(1); }},
        {kRightPaneZoomOut, [](CRightPane& pane, UINT) { pane.Zoom(-1); }},
        {kRightPaneLeaveFix, [](CRightPane& pane, UINT) { pane.LeaveFixMode(); }},
        {kRightPaneThumbnails, [](CRightPane& pane, UINT) { pane.SetAlbumMode(0); }},
        // Without an album view (a program built without it) the mode stays out of reach.
        {kRightPaneArtAlbum, [](CRightPane& pane, UINT) { pane.SetAlbumMode(1); },
         [] { return g_albumViewFactory != nullptr; }},
        {kRightPaneLayoutDialog, [](CRightPane& pane, UINT) { pane.ShowLayoutDialog(); }},
    };
    static_assert(HasDistinctIds(kCommands), "a command of the right pane is given twice");
    return kCommands;
}

std::vector<UINT> CRightPane::CommandIds()
{
    return CommandTableIds(Commands());
}

void CRightPane::OnModeButton(UINT id)
{
    if ((id == kRightPaneBrowse) == (m_editMode != 0)) {
        if (IBrowserHost* host = BrowserHost())
            host->OpenInEditor();
    } else if (id == kRightPaneBrowse) {
        ShowBrowseMenu();
    }
}

BOOL CRightPane::OnCommand(WPARAM wParam, LPARAM)
{
    const UINT id = LOWORD(wParam);
    if (const SCommand* command = FindCommandRow(Commands(), id)) {
        if (!command->available || command->available())
            command->run(*this, id);
        return TRUE;
    }
    if (id >= kRightPaneFirstLayout && id <= kRightPaneLastLayout) {
        // A layout made for the art album shows the album pages.
        if (IsArtAlbumLayout(static_cast<int>(id - kRightPaneFirstLayout)))
            SetAlbumMode(1);
        else
            SetThumbnailLayout(static_cast<int>(id - kRightPaneFirstLayout), 1, 0);
        FocusActiveView();
        return TRUE;
    }
    if (id >= kRightPaneNoSorting && id <= kRightPaneLastSort) {
        Sort(id);
        return TRUE;
    }
    return FALSE;
}

// ---- the list and the view

void CRightPane::EnsureListAndView()
{
    if (!m_itemList)
        m_itemList = std::make_unique<CMediaItemList>(m_layout.get());
    else
        m_itemList->Reset(m_layout.get());
    for (CScrollBaseView* view : {static_cast<CScrollBaseView*>(m_view.get()), m_albumView.get()})
        if (view) {
            view->ResetCells();
            view->SetOption(0);
            view->SetModel(m_itemList.get());
            view->SetLinkCursor(0);
        }
}

void CRightPane::SetItems(std::vector<MediaId> ids) { m_itemList->SetIds(std::move(ids), m_albumMode ? AlbumTemplateForNode() : nullptr); }

bool CRightPane::ShowInActiveView(std::vector<MediaId> ids)
{
    EnsureListAndView();
    SetItems(std::move(ids));
    if (!Active() || !Active()->GetSafeHwnd())
        return false;
    Active()->ReadCellSize();
    Active()->LoadFocusState();
    return true;
}

void CRightPane::UpdateListVisibility()
{
    if (!Active() || !Active()->GetSafeHwnd())
        return;
    // An empty library shows what to do instead of an empty grid; the edit stand-in its own texts.
    const bool empty = !m_itemList || m_itemList->GetCount() == 0;
    const bool show = (!m_editMode || m_mediaEditShown || m_canvas) && !(empty && g_mediaLibrary && g_mediaLibrary->GetMediaTable() && g_mediaLibrary->GetMediaTable()->GetRecordCount() == 0);
    Active()->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void CRightPane::ReloadForTreeNode()
{
    ReloadItems(3);
}

void CRightPane::ReloadItems(int scrollMode)
{
    if (!m_layout)
        return;
    CMediaLibrary* library = g_mediaLibrary;
    std::vector<MediaId> ids;
    const int showHidden = BrowserHost() ? BrowserHost()->ShowAllHideItem() : 0;
    if (library) {
        // A library that was empty at start has no current node yet: its root becomes current.
        const CMediaTree* tree = library->GetMediaTree();
        if (library->GetViewMode() == CMediaLibrary::eViewTreeNode && tree && !tree->GetNode(tree->GetCurrentNode()))
            library->SetViewMode(0);
        // The list is shown in its own order: a sort of it holds no longer, also for the walk over
        // its selected media.
        library->ResetCurrentOrder();
        library->GetVisibleList(&ids, 0, showHidden);
    }
    // Layout 101 belongs to a sorted list; a fresh list returns to the normal layout. The scene
    // list shows in its own layout (100), and any other list leaves it again.
    const bool sceneList = library && library->GetViewMode() == CMediaLibrary::eViewSceneList;
    const int wanted = sceneList ? kLayoutSceneList
                       : m_layout->index == kLayoutSortedList || m_layout->index == kLayoutSceneList ? m_lastNormalLayout
                                                                                                   : m_layout->index;
    if (wanted != m_layout->index) {
        if (m_layout->index < kLayoutSceneList)
            m_lastNormalLayout = m_layout->index;
        m_layout->ChangeIndexChecked(wanted, 1);
        MakeBrowseView();
    }
    if (!ShowInActiveView(std::move(ids)))
        return;
    UpdateListVisibility();
    switch (scrollMode) {
    case 1:
        Active()->UpdateScrollRanges();
        Active()->SendMessage(WM_VSCROLL, SB_TOP, 0);
        break;
    case 2:
        Active()->UpdateScrollRanges();
        Active()->SendMessage(WM_VSCROLL, SB_BOTTOM, 0);
        break;
    case 3:
    case 4: Active()->UpdateAndScrollTo(1, m_itemList->GetSelectedCount() ? (scrollMode == 3 ? 1 : 2) : 0); break;
    default: Active()->UpdateAndScrollTo(1, 0); break;
    }
    UpdateZoomButtons();
    // The list is back in the library's order (and layout): the View menu's marks follow.
    if (IBrowserHost* host = BrowserHost())
        host->PaneStateChanged();
}

void CRightPane::ShowItems(std::vector<MediaId> ids, int plain, MediaId reselect)
{
    if (!ShowInActiveView(std::move(ids)))
        return;
    Active()->SetOption(plain);
    UpdateListVisibility();
    Active()->UpdateScrollRanges();
    if (reselect >= 0 && m_itemList->IndexOf(reselect) >= 0)
        Active()->SelectAndShow(reselect, 0);
    else
        Active()->ScrollToTop(1);
    FocusActiveView();
}

void CRightPane::ResetActiveView()
{
    if (Active())
        Active()->ResetCells();
}

void CRightPane::EnsureFirstSelectedVisible()
{
    if (Active() && Active()->GetSafeHwnd())
        Active()->EnsureVisible(Active()->GetFirstSelected(), 0);
}

void CRightPane::FocusActiveView()
{
    if (Active() && Active()->GetSafeHwnd() && Active()->IsWindowVisible())
        Active()->SetFocus();
    else if (m_list && m_list->GetSafeHwnd())
        m_list->SetFocus();
}

void CRightPane::StopPreview()
{
    if (Active())
        Active()->StopPreview();
}

void CRightPane::RedrawActiveView()
{
    if (Active() && Active()->GetSafeHwnd())
        Active()->Redraw();
}

int CRightPane::GetFirstSelectedIndex() const { return m_itemList ? m_itemList->GetFirstSelectedPos() : -1; }

MediaId CRightPane::GetFirstSelected() const { return m_itemList ? m_itemList->GetFirstSelected(0) : -1; }

std::vector<MediaId> CRightPane::GetSelectedIds() const
{
    return m_itemList ? m_itemList->GetSelectedIds() : std::vector<MediaId>();
}

CBrowseViewBase* CRightPane::GetActiveView() const { return m_view.get(); }

void CRightPane::OnThumbnailReady(MediaId id)
{
    if (m_view && m_view->GetSafeHwnd())
        m_view->OnThumbnailReady(id);
}

// ---- modes

void CRightPane::OnEditMode(UINT id)
{
    // The mode buttons are checked exclusively.
    if (CGraphButton* browse = layout.FindControl("Browse"))
        browse->SetCheck(id == kRightPaneBrowse);
    if (CGraphButton* edit = layout.FindControl("Edit"))
        edit->SetCheck(id == kRightPaneEdit);
}

void CRightPane::EnterPictureEdit()
{
    // The strip scrolls the same list: the browsing place is kept for the way back.
    if (m_view && m_view->GetSafeHwnd() && m_itemList) {
        m_view->StoreFocusState();
        m_itemList->SaveScrollAnchor();
    }
    m_editMode = 1;
    if (m_view)
        m_view->SetPreviewAllowed(false);
    OnEditMode(kRightPaneEdit);
    if (CLayoutGroup* tools = layout.FindGroup("Right2"))
        tools->Show(0);
    if (m_list)
        m_list->SetTexts(AppResources().GetLanguageModule(), kEditTitleText, kEditHintText);
    // A video or music opens in the player with the video tools, anything else on the canvas.
    if (!ShowMediaEdit())
        CreatePictureEditWindows();
    UpdateListVisibility();
    ShowCurrentInEditor();
    Invalidate();
}

void CRightPane::LeaveFullEdit()
{
    CloseMediaEdit();
    m_editMode = 0;
    if (m_view)
        m_view->SetPreviewAllowed(true);
    DestroyPictureEditWindows();
    OnEditMode(kRightPaneBrowse);
    if (CLayoutGroup* tools = layout.FindGroup("Right2"))
        tools->Show(1);
    if (m_list)
        m_list->SetTexts(AppResources().GetLanguageModule(), kEmptyTitleText, kEmptyHintText);
    UpdateListVisibility();
    // Back at the place browsing had, unless another picture was chosen meanwhile: then at it.
    if (m_itemList)
        m_itemList->RestoreScrollAnchor();
    if (m_view && m_view->GetSafeHwnd())
        m_view->UpdateAndScrollTo(1, 1);
    GreyUnbuilt();
    Invalidate();
}

void CRightPane::SetButtonState(int flag)
{
    for (auto& group : layout.groups)
        for (auto& child : group->children)
            child->Enable(flag ? 1 : 0, 1);
    // In the editing place the mode buttons still lead back to the list.
    if (!flag && m_editMode)
        for (const char* mode : {"Browse", "Edit"})
            if (CGraphButton* button = layout.FindControl(mode))
                button->Enable(1, 1);
    if (flag) {
        GreyUnbuilt();
        UpdateZoomButtons();
    }
}

void CRightPane::SelectAllOrNone()
{
    if (!Active() || !Active()->GetSafeHwnd() || !m_itemList)
        return;
    Active()->SendMessage(WM_CHAR, m_itemList->GetCount() > 0 && m_itemList->AreAllSelected() ? 4 : 1, 0);
}

// ---- the art album mode

CScrollBaseView* CRightPane::Active() const
{
    if (m_albumMode && m_albumView)
        return m_albumView.get();
    return m_view.get();
}

CAlbumTemplate* CRightPane::AlbumTemplateForNode()
{
    m_albumTemplate.reset();
    CMediaLibrary* library = g_mediaLibrary;
    CAlbumTemplateSet* set = library ? library->GetAlbumTemplates() : nullptr;
    const CMediaTree* tree = library ? library->GetMediaTree() : nullptr;
    if (set && set->GetCount() == 0) {
        // A data folder without its templates takes the language's seed templates again, with
        // their print variants, rather than showing no page.
        const std::string folder = set->GetPath().substr(0, set->GetPath().find_last_of('/') + 1);
        const std::string seed = AppResources().LocalizedPath("Config", nullptr) + "/";
        for (const char* name : {"VuzaRud.cfg", "VuzaRud_Prn.cfg", "VuzaRud_Prn2.cfg", "VuzaRud_PrnR.cfg", "VuzaRud_Prn2R.cfg"})
            if (!PathExists((folder + name).c_str()))
                CopyFileTo((seed + name).c_str(), (folder + name).c_str(), true);
        set->Reload();
    }
    // A damaged template file reads as no template, as one that lays out no page, or as one whose
    // page misses what the file lost: the user hears which file, once, rather than looking at an
    // empty or thinned page.
    const auto laysOutAPage = [](const CAlbumTemplate* t) {
        return t && t->width > 0 && t->height > 0 && t->mediaNumber > 0;
    };
    const auto reportDamage = [&](const CAlbumTemplate* laidOut) {
        if (!set || !PathExists(set->GetPath().c_str()) || m_reportedTemplateFile == set->GetPath())
            return;
        m_reportedTemplateFile = set->GetPath();
        const std::string what = laidOut ? "The album template \"" + laidOut->name + "\" in " + set->GetPath() +
                                               " is damaged (" + laidOut->damage +
                                               "): the album page shows what could be read."
                                         : "The album templates in " + set->GetPath() +
                                               " are damaged: the album page cannot be laid out.";
        const std::string text =
            what + "\nChoose another template, or remove the file to have the program's own templates again.";
        MessageBoxA(GetSafeHwnd(), text.c_str(), "Tavelor", MB_OK | MB_ICONWARNING);
    };
    if (!set || set->GetCount() == 0) {
        reportDamage(nullptr);
        return nullptr;
    }
    const int index = tree ? tree->GetNodeAlbumTemplate() : set->currentTemplate;
    const CAlbumTemplate* chosen = set->GetAt(index) ? set->GetAt(index) : set->GetAt(0);
    if (!laysOutAPage(chosen))
        reportDamage(nullptr);
    else if (!chosen->damage.empty())
        reportDamage(chosen);
    else if (m_reportedTemplateFile == set->GetPath())
        m_reportedTemplateFile.clear(); // mended: a later damage is told again
    // The node's own copy: its edge goes on every slot without touching the set.
    m_albumTemplate = std::make_unique<CAlbumTemplate>(*chosen);
    if (tree)
        m_albumTemplate->SetEdgeForAllSlots(tree->GetNodeAlbumEdge());
    return m_albumTemplate.get();
}

void CRightPane::SetAlbumMode(int on)
{
    on = on && g_albumViewFactory ? 1 : 0;
    if (on == m_albumMode)
        return;
    if (on && !m_albumView) {
        m_albumView = g_albumViewFactory(SwapRedBlue(m_listColour), [this]() { ReloadItems(0); });
        RECT client{};
        m_list->GetClientRect(&client);
        m_albumView->CreateView(WS_CHILD | WS_VSCROLL | WS_CLIPCHILDREN, client, m_list.get(), kViewId + 1);
        m_albumView->SetModel(m_itemList.get());
    }
    if (m_view && m_view->GetSafeHwnd()) {
        m_view->StoreFocusState();
        m_view->ShowWindow(SW_HIDE);
    }
    if (m_albumView && m_albumView->GetSafeHwnd())
        m_albumView->ShowWindow(SW_HIDE);
    m_albumMode = on;
    m_list->SetContent(Active());
    if (CGraphButton* browse = layout.FindControl("Browse"))
        browse->SetCheck(1);
    ReloadItems(3);
    FocusActiveView();
    if (IBrowserHost* host = BrowserHost())
        host->PaneStateChanged();
}

// ---- layouts and zoom

int CRightPane::GetLayoutIndex() const { return m_layout ? m_layout->index : 0; }

void CRightPane::SetThumbnailLayout(int index, int redraw, int rebuild)
{
    if (!m_layout || index == kLayoutArtAlbum)
        return;
    if (m_albumMode)
        SetAlbumMode(0);
    if (m_view && m_view->GetSafeHwnd())
        m_view->StoreFocusState();
    if (m_layout->index < kLayoutSceneList)
        m_lastNormalLayout = m_layout->index;
    (void)rebuild;
    const int plain = m_view && m_view->GetSafeHwnd() ? m_view->GetOption() : 0;
    m_layout->ChangeIndexChecked(index, 1);
    if (g_mediaLibrary)
        g_mediaLibrary->SetNodeLayout(m_layout->index);
    // The details list and the thumbnails are views of their own.
    MakeBrowseView();
    UpdateListVisibility();
    if (m_view && m_view->GetSafeHwnd()) {
        m_view->ResetCells();
        m_view->SetModel(m_itemList.get());
        m_view->SetOption(plain);
        if (redraw)
            m_view->UpdateAndScrollTo(1, 1);
        else
            m_view->UpdateScrollRanges();
        m_view->FocusFirstSelected();
    }
    UpdateZoomButtons();
    if (IBrowserHost* host = BrowserHost())
        host->PaneStateChanged();
}

void CRightPane::GetZoomLimits(int* canZoomIn, int* canZoomOut) const
{
    *canZoomIn = m_layout && m_layout->currentZoomLevel < m_layout->zoomInLevel ? 1 : 0;
    *canZoomOut = m_layout && m_layout->currentZoomLevel > -m_layout->zoomOutLevel ? 1 : 0;
}

void CRightPane::UpdateZoomButtons()
{
    int in = 0, out = 0;
    GetZoomLimits(&in, &out);
    if (auto* button = dynamic_cast<CGraphButton*>(layout.FindControlById(kRightPaneZoomIn)))
        button->Enable(in, 1);
    if (auto* button = dynamic_cast<CGraphButton*>(layout.FindControlById(kRightPaneZoomOut)))
        button->Enable(out, 1);
}

int CRightPane::Zoom(int step)
{
    int in = 0, out = 0;
    GetZoomLimits(&in, &out);
    if ((step > 0 && !in) || (step < 0 && !out) || !m_layout) {
        MessageBeep(0);
        return 0;
    }
    CWaitCursor wait;
    // The sorted list keeps the field it shows on its first line across the re-read.
    const int field = m_layout->index > kLayoutSceneList ? m_layout->GetFieldId(0) : -1;
    m_layout->ApplyZoom(m_layout->currentZoomLevel + step, 1);
    if (field >= 0)
        m_layout->SetField(0, field, 2);
    if (m_view && m_view->GetSafeHwnd()) {
        m_view->ReadCellSize();
        m_view->ResetCells();
        m_view->UpdateAndScrollTo(1, 0);
    }
    UpdateZoomButtons();
    if (IBrowserHost* host = BrowserHost())
        host->PaneStateChanged();
    return 1;
}

// ---- sorting

void CRightPane::Sort(UINT command)
{
    CMediaLibrary* library = g_mediaLibrary;
    if (!library || !m_layout)
        return;
    CWaitCursor wait;
    if (command == kRightPaneNoSorting) {
        if (m_layout->index == kLayoutSortedList)
            SetThumbnailLayout(0, 0, 0);
        library->SetViewMode(library->GetMediaTree() ? library->GetMediaTree()->GetCurrentNode() : 0);
        if (IBrowserHost* host = BrowserHost())
            host->RefreshViews(3);
        else
            ReloadItems(3);
        // The list in its new order starts at its top when nothing is selected, as after every sort.
        if (GetFirstSelected() < 0 && Active() && Active()->GetSafeHwnd())
            Active()->ScrollToTop(1);
        return;
    }
    const SSortEntry* entry = nullptr;
    for (const SSortEntry& e : kSortEntries)
        if (e.command == command)
            entry = &e;
    if (!entry)
        return;
    const MediaId reselect = GetFirstSelected();
    std::vector<MediaId> sorted;
    const int showHidden = BrowserHost() ? BrowserHost()->ShowAllHideItem() : 0;
    // Hidden media stay out of the sorted list unless they are shown. Only the page the view opens
    // on is sorted before it is drawn; the rest of the order follows before any input is taken.
    int first = 0;
    library->SortCurrentListPage(static_cast<int>(command - kRightPaneSortByName), &sorted, m_sortDirection, entry->field,
                                 showHidden, reselect, kFirstSortedPage, &first);
    const int index = m_layout->index;
    if (index == 0 || index == 1 || index == kLayoutSortedList) {
        if (index != kLayoutSortedList)
            SetThumbnailLayout(kLayoutSortedList, 0, 0);
        m_layout->SetField(0, entry->field, 2);
    }
    ShowItems(std::move(sorted), 1, reselect);
    if (Active() && Active()->GetSafeHwnd())
        Active()->UpdateWindow();
    FinishSortedList(first, kFirstSortedPage);
}

void CRightPane::FinishSortedList(int first, int page)
{
    std::vector<MediaId> whole;
    if (g_mediaLibrary && g_mediaLibrary->FinishSort(&whole) && m_itemList)
        m_itemList->TakeFinishedOrder(whole, first, page);
}

// ---- menus

void CRightPane::ReadLayoutNames()
{
    m_layoutNames.clear();
    const int count = std::max(ReadLayoutCount(m_layoutFile.c_str()), 0);
    for (int i = 0; i < count && i < 1000; ++i) {
        char section[32];
        std::snprintf(section, sizeof section, "thumbnail%02d", i);
        std::string name;
        ReadIniString(m_layoutFile.c_str(), section, "NAME", "", name);
        m_layoutNames.push_back(std::move(name));
    }
}

void CRightPane::ShowLayoutDialog()
{
    CThumbLayoutDlg dialog(this, m_layoutFile.c_str());
    dialog.PrepareLayout(GetLayoutIndex());
    if (dialog.DoModal() != IDOK)
        return;
    ReadLayoutNames();
    SetThumbnailLayout(dialog.GetLayoutIndex(), 1, 1);
    FocusActiveView();
}

void CRightPane::ShowBrowseMenu()
{
    CGraphMenuItemList items;
    items.push_back(std::make_unique<CGraphMenuItem>(int{kRightPaneThumbnails}, UiText(kThumbnailsText).c_str(), "Browse"));
    if (g_albumViewFactory) {
        items.push_back(std::make_unique<CGraphMenuItem>(int{kRightPaneArtAlbum}, UiText(kArtAlbumText).c_str(), "ArtAlbum"));
    } else {
        items.push_back(std::make_unique<CGraphMenuItem>(
            int{kRightPaneArtAlbum}, WithReason(UiText(kArtAlbumText), kArtAlbumLaterText).c_str(), "ArtAlbum"));
        items.back()->SetEnabled(0);
    }
    PopUpBelow(this, layout.FindControl("Browse"), 0, &items, m_albumMode ? 1 : 0);
}

bool CRightPane::IsArtAlbumLayout(int index) const
{
    char section[32];
    std::snprintf(section, sizeof section, "thumbnail%02d", index);
    return (ReadIniInt(m_layoutFile.c_str(), section, "ListViewMode", 0) & kViewArtAlbum) != 0;
}

void CRightPane::ShowLayoutMenu()
{
    CGraphMenuItemList items;
    for (int i = 0; i < GetLayoutCount(); ++i) {
        const bool later = IsArtAlbumLayout(i) && !g_albumViewFactory;
        const std::string text = later ? WithReason(m_layoutNames[static_cast<std::size_t>(i)], kArtAlbumLaterText)
                                       : m_layoutNames[static_cast<std::size_t>(i)];
        items.push_back(std::make_unique<CGraphMenuItem>(int{kRightPaneFirstLayout} + i, text.c_str(), nullptr));
        items.back()->SetEnabled(later ? 0 : 1);
    }
    items.push_back(std::make_unique<CGraphMenuItem>(1));
    items.push_back(std::make_unique<CGraphMenuItem>(int{kRightPaneLayoutDialog}, UiText(kLayoutDialogText).c_str(), nullptr));
    const int checked = GetLayoutIndex() < kLayoutSceneList ? GetLayoutIndex() : -1;
    PopUpBelow(this, layout.FindControl("ThumbConfig"), 30, &items, checked);
}

void CRightPane::ShowSortMenu()
{
    CGraphMenuItemList items;
    const int order = g_mediaLibrary ? g_mediaLibrary->GetCurrentOrder() : 0;
    int checked = 0;
    const int first = m_itemList ? m_itemList->GetAt(0) : -1;
    const int scanning = BrowserHost() ? BrowserHost()->IsScanRunning() : 0;
    for (std::size_t i = 0; i < std::size(kSortEntries); ++i) {
        const SSortEntry& e = kSortEntries[i];
        items.push_back(std::make_unique<CGraphMenuItem>(static_cast<int>(e.command), UiText(e.text).c_str(), nullptr));
        if (static_cast<int>(e.command) - int{kRightPaneNoSorting} == order)
            checked = static_cast<int>(i);
        if (e.command == kRightPaneSortByDimensions && (first < 0 || scanning))
            items.back()->SetEnabled(0);
    }
    PopUpBelow(this, layout.FindControl("Sort"), 40, &items, checked);
}

// ---- picture-edit mode

void CRightPane::CreatePictureEditWindows()
{
    if (m_canvas)
        return;
    m_editBar = std::make_unique<CImageEditPane>();
    m_editBar->Create(this, WS_CHILD | WS_VISIBLE);
    m_canvas = std::make_unique<CImageCanvas>();
    m_canvas->Create(this, RECT{0, 0, 10, 10}, 1300);
    m_editBar->SetCanvas(m_canvas.get());
    m_editBar->isFixMode = [this] { return IsFixMode() != 0; };
    m_editBar->isTrackerTool = [this] { return m_fixContainer && m_fixContainer->IsTrackerToolActive(); };
    m_editBar->discardFix = [this] {
        if (m_fixContainer && m_fixContainer->FixPane())
            m_fixContainer->FixPane()->Discard();
    };
    m_editBar->toggleFix = [this] { ToggleFixMode(); };
    SCanvasLinks& links = m_canvas->links;
    links.isFixMode = [this] { return IsFixMode() != 0; };
    links.isTrackerTool = [this] { return m_fixContainer && m_fixContainer->IsTrackerToolActive(); };
    links.isResizeTool = [this] { return m_fixContainer && m_fixContainer->FixPane() && m_fixContainer->FixPane()->IsResizeActive(); };
    links.updateButtons = [this] {
        if (m_editBar)
            m_editBar->UpdateButtons();
    };
    links.editCommand = [this](UINT id) {
        if (m_editBar)
            m_editBar->ExecuteCommand(id);
    };
    links.stepStrip = [this](UINT key) {
        if (m_view && m_view->GetSafeHwnd())
            m_view->SendMessage(WM_KEYDOWN, key, 0);
    };
    links.backToBrowse = [this] { PostMessage(WM_COMMAND, kRightPaneBrowse, 0); };
    RECT client{};
    GetClientRect(&client);
    LayoutEditWindows(client.right, client.bottom);
}

void CRightPane::DestroyPictureEditWindows()
{
    if (m_editSplit && m_editSplit->GetSafeHwnd())
        m_editSplit->DestroyWindow();
    m_editSplit.reset();
    if (m_fixContainer) {
        if (m_canvas && m_canvas->GetSafeHwnd())
            m_canvas->SetParent(this);
        m_fixContainer.reset();
    }
    m_canvas.reset();
    m_editBar.reset();
    RECT client{};
    GetClientRect(&client);
    if (m_list)
        m_list->FollowPane(client.right, client.bottom);
}

SEditStrip EditStripPlace(int paneWidth, int paneHeight, bool bottomOnly, int cellWidth, int cellHeight,
                          int scrollBarWidth)
{
    if (bottomOnly || 4 * paneHeight >= 3 * paneWidth)
        return {false, std::max(cellHeight, kLeastStrip)};
    if (scrollBarWidth + cellWidth <= kLeastStrip)
        return {true, kLeastStrip};
    return {true, std::min(cellWidth + 16, kWidestStrip)};
}

void CRightPane::LayoutEditWindows(int cx, int cy)
{
    if (!m_canvas || !m_list || !m_list->GetSafeHwnd())
        return;
    // The strip the user dragged wider keeps its size while the orientation stays.
    int kept = 0;
    if (m_editSplit && m_editSplit->GetSafeHwnd() && m_editSplit->IsWindowVisible() && m_list->IsWindowVisible()) {
        RECT r{};
        GetChildRect(m_list.get(), &r);
        kept = m_editSplit->IsSideBySide() ? r.right - r.left : r.bottom - r.top;
    }
    m_list->FollowPane(cx, cy);
    RECT area{};
    m_list->GetWindowRect(&area);
    ScreenToClient(&area);
    RECT edit{};
    if (CGraphButton* button = layout.FindControl("Edit"); button && button->GetSafeHwnd()) {
        button->GetWindowRect(&edit);
        ScreenToClient(&edit);
    }
    const int barLeft = edit.right + 8;
    if (m_editBar && m_editBar->GetSafeHwnd())
        m_editBar->MoveWindow(barLeft, area.top - 40, std::max<int>(area.right - barLeft, 1), 40);
    const int width = area.right - area.left, height = area.bottom - area.top;
    const bool details = m_layout && (m_layout->listViewMode & kViewDetails);
    const SEditStrip strip = EditStripPlace(cx, cy, m_fixContainer || details, m_layout ? m_layout->width : 0,
                                            m_layout ? m_layout->height : 0, GetSystemMetrics(SM_CXVSCROLL));
    CWnd* upper = m_fixContainer ? static_cast<CWnd*>(m_fixContainer.get()) : m_canvas.get();
    // Fix mode takes the whole area when the pane is too low for its tools and a strip.
    if (m_fixContainer && height < strip.size + m_fixContainer->FixPaneHeight() + 9) {
        if (m_editSplit && m_editSplit->GetSafeHwnd())
            m_editSplit->ShowWindow(SW_HIDE);
        upper->MoveWindow(area.left, area.top, std::max(width, 1), std::max(height, 1));
        m_list->ShowWindow(SW_HIDE);
        return;
    }
    if (!m_editSplit || !m_editSplit->GetSafeHwnd() || (m_editSplit->IsSideBySide() != 0) != strip.left) {
        kept = 0;
        if (m_editSplit && m_editSplit->GetSafeHwnd())
            m_editSplit->DestroyWindow();
        m_editSplit.reset();
        CSkinLayoutFile file("ImageEdit");
        try {
            if (file.Load()) {
                RECT bounds{0, 0, width, height};
                m_editSplit = std::make_unique<CGraphSplitWnd>(
                    &file, strip.left ? kSideSplitControls : kStackedSplitControls, &bounds);
                if (!m_editSplit->Create(this, strip.left ? 1 : 0, strip.left ? 0 : 1, nullptr, nullptr, area.left,
                                         area.top, strip.left ? height : width, 0, 0))
                    m_editSplit.reset();
            }
        } catch (const EMyError&) {
            // A skin without the bar: the strip stays where it is put, without one.
            m_editSplit.reset();
        }
    }
    const int bar = m_editSplit ? m_editSplit->GetBarSize() : 0;
    const int length = strip.left ? width : height;
    const int leastUpper = strip.left ? kLeastCanvasWidth : std::max(kLeastCanvasHeight - m_listTop, 1);
    const int size = std::max(std::min(std::max(kept, strip.size), length - bar - leastUpper), strip.size);
    RECT list{area.left, area.bottom - size, area.right, area.bottom};
    RECT split{area.left, list.top - bar, area.right, list.top};
    RECT canvas{area.left, area.top, area.right, split.top};
    if (strip.left) {
        list = RECT{area.left, area.top, area.left + size, area.bottom};
        split = RECT{list.right, area.top, list.right + bar, area.bottom};
        canvas = RECT{split.right, area.top, area.right, area.bottom};
    }
    auto place = [](CWnd* window, const RECT& r) {
        window->MoveWindow(r.left, r.top, std::max<int>(r.right - r.left, 1), std::max<int>(r.bottom - r.top, 1));
    };
    place(upper, canvas);
    place(m_list.get(), list);
    m_list->ShowWindow(SW_SHOW);
    if (m_editSplit) {
        // The strip keeps its least size and the canvas its own when the bar is dragged.
        m_editSplit->SetPane(1, strip.left ? static_cast<CWnd*>(m_list.get()) : upper, strip.left ? strip.size : leastUpper);
        m_editSplit->SetPane(0, strip.left ? upper : static_cast<CWnd*>(m_list.get()), strip.left ? leastUpper : strip.size);
        place(m_editSplit.get(), split);
        m_editSplit->ShowWindow(SW_SHOW);
    }
}

void CRightPane::ShowCurrentInEditor()
{
    if (!m_canvas || !g_mediaLibrary)
        return;
    const MediaId id = GetFirstSelected();
    if (id == m_canvas->GetMediaId() && id >= 0)
        return;
    std::string path;
    if (id >= 0)
        if (auto item = g_mediaLibrary->CreateMediaItem(id); item && item->kind == eMediaPicture)
            path = item->fileInfo.path;
    m_canvas->ShowMedia(path.c_str(), path.empty() ? -1 : id);
    if (m_fixContainer)
        m_fixContainer->ResetFixPane();
    if (m_editBar)
        m_editBar->UpdateButtons();
}

void CRightPane::EnterFixMode(int fromBrowsing)
{
    if (!m_canvas)
        return;
    m_fixFromBrowsing = fromBrowsing;
    m_fixContainer.reset();
    m_fixContainer = std::make_unique<CEditContainer>();
    RECT r{};
    m_canvas->GetWindowRect(&r);
    ScreenToClient(&r);
    m_fixContainer->Create(this, WS_CHILD | WS_VISIBLE, r, m_canvas.get());
    if (CFixPane* pane = m_fixContainer->FixPane()) {
        pane->leaveFixMode = [this] { PostMessage(WM_COMMAND, kRightPaneLeaveFix, 0); };
        pane->updateEditButtons = [this] {
            if (m_editBar)
                m_editBar->UpdateButtons();
        };
    }
    RECT client{};
    GetClientRect(&client);
    LayoutEditWindows(client.right, client.bottom);
    m_fixContainer->SelectFixTool();
    if (m_editBar)
        m_editBar->UpdateButtons();
}

void CRightPane::LeaveFixMode()
{
    if (!m_fixContainer)
        return;
    if (m_canvas && m_canvas->GetSafeHwnd())
        m_canvas->SetParent(this);
    m_fixContainer.reset();
    if (m_canvas) {
        m_canvas->RemoveTracker();
        m_canvas->Revert(0);
    }
    RECT client{};
    GetClientRect(&client);
    LayoutEditWindows(client.right, client.bottom);
    if (m_editBar)
        m_editBar->UpdateButtons();
    FocusActiveView();
    if (m_fixFromBrowsing) {
        m_fixFromBrowsing = 0;
        if (IBrowserHost* host = BrowserHost())
            host->OpenInEditor();
    }
}

void CRightPane::ToggleFixMode()
{
    if (m_fixContainer) {
        if (FixesMayGo())
            LeaveFixMode();
    } else {
        EnterFixMode();
    }
}

bool CRightPane::FixesMayGo()
{
    CFixPane* pane = m_fixContainer ? m_fixContainer->FixPane() : nullptr;
    return !pane || !pane->GetSafeHwnd() || pane->AskToKeepFixes();
}

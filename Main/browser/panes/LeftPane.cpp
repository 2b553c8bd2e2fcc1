/*
 * Runs a pane of two halves, one above the other. The upper half holds a CTreeArea whose fill is
 * the media tree, the tag tree or a calendar, with a button bar and an optional search pane; the
 * lower half holds the tips panel (mode 0) or the tag editor (modes 1 to 4). OnCreate builds the
 * halves and the splitter, while the views wait until the library has a media tree. Switching
 * between collections and tags pauses the scan, swaps bar and fill, and resumes it. m_treeMode,
 * m_lowerPanelMode and m_infoShown record what is on view.
 */
#include "Main/browser/panes/LeftPane.h"

#include "Main/browser/calendar/CalendarModel.h"
#include "Main/browser/calendar/CalendarView.h"
#include "Main/browser/host/BrowserHost.h"
#include "Main/browser/panes/LeftPaneCommands.h"
#include "Main/browser/panes/TreeButtonPanels.h"
#include "Main/browser/search/SearchPane.h"
#include "Main/browser/tagedit/TagEditWnd.h"
#include "Main/browser/tags/TagTreeView.h"
#include "Main/browser/tree/MediaTreeMenus.h"
#include "Main/browser/tree/MediaTreeView.h"
#include "Main/browser/tree/TreeArea.h"
#include "Main/library/database/FieldRoles.h"
#include "Main/library/database/TagTable.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/library/tree/MediaCell.h"
#include "Main/library/tree/MediaTree.h"
#include "Main/library/tree/MediaTreeNode.h"
#include "Main/library/tree/TreeLayoutSnapshot.h"

#include "Main/core/resources/AppResources.h"
#include "Main/core/util/AppMessages.h"
#include "Main/ui/skin/DrawHelpers.h"
#include "Main/core/util/MyError.h"
#include "Main/ui/controls/GraphButton.h"
#include "Main/ui/controls/GraphSplitWnd.h"

#include "Platform/base/FileSystem.h"
#include "Platform/base/MessageBoxHook.h"
#include "Platform/ui/dialogs/MessageBox.h"
#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/windows/WindowDc.h"

namespace {

const SkinControlDesc kLeftPaneControls[] = {
    {"Left", eLayoutGroup, 0, 0},
    {"Collection", eLayoutButton, kLeftPaneLibraryTab, 0},
    {"TagMan", eLayoutButton, kLeftPaneTagsTab, 0},
    {"TreeRect", eLayoutRect, 0, 0},
    {"TagEditRect", eLayoutRect, 0, 0},
    {"", 0, 0, 0},
};

// The colour behind every child view and panel of the pane.
constexpr COLORREF kPaneColour = RGB(211, 224, 234);
constexpr COLORREF kViewColour = RGB(246, 249, 252);
constexpr COLORREF kTabStripColour = RGB(226, 234, 242);
constexpr COLORREF kViewEdge = RGB(176, 194, 212);
constexpr int kSearchPaneHeight = 96;
constexpr UINT kMediaTreeId = 3001;
constexpr UINT kTagTreeId = 3002;
constexpr UINT kCalendarId = 3003;
// These ids are what ShowCalendar takes. The saved calendar type uses other numbers (0 none, 1
// year, 2 month), and the model's mode others again (1 year, 0 month).
constexpr int kYearCalendar = 103;
constexpr int kMonthCalendar = 104;
constexpr int kWideCalendarWidth = 320;
// The tips state of the tags mode; ShowInfoPanel leaves the tag tips option on for this state
// alone.
constexpr int kTipsLegend = 2;

// Texts of the places the views will fill.
constexpr unsigned kTreeTitleText = 17001;
constexpr unsigned kTreeHintText = 17002;

// Throws for a rectangle the skin lacks, so no caller lays out windows with an empty one.
RECT RectOf(const CSkinLayout& layout, const char* name)
{
    RECT r{};
    if (!layout.GetRect(name, &r))
        throw EMyUIError();
    return r;
}

// Surfaces hold 0xRRGGBB.
std::uint32_t SurfaceColour(COLORREF c)
{
    // A COLORREF keeps red in its low byte, so red and blue change places: RGB(211, 224, 234) is
    // 0xEAE0D3 as a COLORREF and becomes 0xD3E0EA.
    return static_cast<std::uint32_t>((GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c));
}

std::string TagEditSeedFile() { return AppResources().LocalizedPath("Config", nullptr) + "/TagEdit.cfg"; }

std::string TagEditFile()
{
    std::string file = AppResources().DataPath("TagEdit.cfg");
    // A data folder without its tag edit layouts takes the language's seed again.
    if (!PathExists(file.c_str()))
        CopyFileTo(TagEditSeedFile().c_str(), file.c_str(), true);
    return file;
}

} // namespace

TipsPanelFactory CLeftPane::tipsPanelFactory;

CLeftPane::CLeftPane(CSkinLayoutFile* file, const SLeftPaneOptions& options, InfoSplitterFactory makeSplitter)
    : CGraphPanel(file, kLeftPaneControls), m_options(options), m_makeSplitter(std::move(makeSplitter))
{
    if (m_options.infoViewMode)
        m_lowerPanelMode = *m_options.infoViewMode;
    // Checked after the stored value is taken, so a setting outside 0 to 4 opens mode 1.
    if (m_lowerPanelMode < 0 || m_lowerPanelMode > 4)
        m_lowerPanelMode = 1;
    if (m_options.infoWindow)
        m_infoShown = *m_options.infoWindow ? 1 : 0;
}

CLeftPane::~CLeftPane()
{
    // Mode 0, the tips, is not written back: the setting keeps the last tag editor mode for the
    // next start.
    if (m_options.infoViewMode && m_lowerPanelMode != 0)
        *m_options.infoViewMode = m_lowerPanelMode;
    // The splitter and the views are children of this window: they go first.
    m_calendarView.reset();
    m_searchPane.reset();
    m_mediaTree.reset();
    m_tagTree.reset();
    m_collectionBar.reset();
    m_tagBar.reset();
    m_area.reset();
    m_splitter.reset();
    m_tagEdit.reset();
    if (m_tips && m_tips->GetSafeHwnd())
        m_tips->DestroyWindow();
    m_tips.reset();
    m_tree.reset();
    m_panel.reset();
}

int CLeftPane::OnCreate()
{
    if (CGraphPanel::OnCreate() == -1)
        return -1;
    if (CGraphButton* collection = layout.FindControl("Collection"))
        collection->SetCheck(1);
    const RECT tree = RectOf(layout, "TreeRect");
    const RECT panel = RectOf(layout, "TagEditRect");

    m_tree = std::make_unique<CHintPane>();
    m_tree->Create(this, tree, kViewColour);
    m_tree->SetTexts(AppResources().GetLanguageModule(), kTreeTitleText, kTreeHintText);
    m_tree->SetBorder(kViewEdge);
    m_panel = std::make_unique<CHintPane>();
    m_panel->Create(this, panel, kPaneColour);

    if (m_makeSplitter)
        m_splitter = m_makeSplitter(layout.File(), this);
    // The width handed to the tag editor when it is created: the splitter's own, or the tree
    // rectangle's when there is no splitter.
    m_designWidth = m_splitter ? m_splitter->layout.width : tree.right - tree.left;
    // Does nothing while the library has no media tree; ShowTreeMode, ShowSearchPane and
    // UM_SHOW_CALENDAR try again later.
    EnsureViews();
    MakeLowerPanel(m_lowerPanelMode, 0);
    if (m_splitter) {
        const int bar = m_splitter->layout.height;
        // The bar sits directly above the lower panel: a panel top of 400 and a bar 6 high put it
        // at 394. The 60 is passed only for a tree rectangle taller than that: a height of 200
        // gives 60, one of 50 gives 0.
        m_splitter->Create(this, 0, 1, m_tree.get(), m_panel.get(), tree.left, panel.top - bar, tree.right - tree.left,
                           tree.bottom - tree.top > 60 ? 60 : 0, panel.bottom - panel.top);
        if (!m_infoShown)
            m_splitter->ShowPane(0, 0, 0);
    }
    // Posted rather than called, so the calendar is built from the message loop after this
    // creation has returned.
    if (m_options.calendarType != 0)
        PostMessage(UM_SHOW_CALENDAR);
    return 0;
}

void CLeftPane::OnSize(UINT type, int cx, int cy)
{
    CGraphPanel::OnSize(type, cx, cy);
    if (m_splitter && m_splitter->GetSafeHwnd())
        m_splitter->OnParentResize(cx, cy);
    // Tried at each resize because the pane may still be too small for the stored height; after
    // the first success the call does nothing.
    if (m_infoShown || (!m_treeMode && TagTipsOn()))
        ApplyStoredSplit();
    if (m_calendarView && m_calendarView->GetSafeHwnd())
        m_calendarView->SetLargeFontWidth(m_calendarWideWidth);
}

void CLeftPane::OnPaint()
{
    CGraphPanel::OnPaint();
    // A pane wider than its skin (the month calendar widens it) continues the tab strip and the
    // pane's colour to its right edge.
    RECT client;
    GetClientRect(&client);
    if (client.right <= layout.width)
        return;
    RECT tree{};
    layout.GetRect("TreeRect", &tree);
    CClientDC dc(this);
    dc.FillSolidRect(RECT{layout.width, 0, client.right, tree.top}, kTabStripColour);
    dc.FillSolidRect(RECT{layout.width, tree.top, client.right, client.bottom}, kPaneColour);
}

void CLeftPane::OnDestroy()
{
    // Must run while the calendar view exists: without one CalendarMode answers -1 and "no
    // calendar" would be saved.
    SaveCalendarType();
    CGraphPanel::OnDestroy();
}

// Grows the lower panel until the tips fit, and never shrinks it.
void CLeftPane::FitLowerPanelToTips()
{
    if (!m_tips || !m_tips->GetSafeHwnd() || !m_infoShown || !m_splitter || !m_splitter->GetSafeHwnd() || !m_panel)
        return;
    RECT tips{}, panel{};
    m_tips->GetClientRect(&tips);
    const int wanted = static_cast<int>(m_tips->SendMessage(UM_WANTED_HEIGHT));
    if (wanted <= tips.bottom)
        return;
    GetChildRect(m_panel.get(), &panel);
    // Adds the missing height to the panel's present one, which keeps any border between the two:
    // a panel of 130 with a tips client of 120 that wants 150 becomes 160.
    m_splitter->SetSplitPos(0, panel.bottom - panel.top + wanted - tips.bottom, 1);
}

// Restores the saved height of the lower panel once. m_splitApplied then keeps later resizes from
// undoing a split the user has moved.
void CLeftPane::ApplyStoredSplit()
{
    if (m_splitApplied || !m_splitter || !m_splitter->GetSafeHwnd() || !m_options.tagEditHeight)
        return;
    RECT client;
    GetClientRect(&client);
    // A client no taller than the skin's design is not yet the final size, and a negative height
    // means none is stored. The flag stays clear in both cases, so a later call can still succeed.
    if (client.bottom <= layout.height || *m_options.tagEditHeight < 0)
        return;
    m_splitter->SetSplitPos(0, *m_options.tagEditHeight, 1);
    m_splitApplied = 1;
}

LRESULT CLeftPane::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == UM_CLOSE_MODE) {
        CloseSearchPane();
        return 0;
    }
    if (message == UM_SHOW_CALENDAR) {
        // The calendar the pane showed when the program last closed.
        EnsureViews();
        // Type 2 opens the month calendar, any other type but 0 the year calendar.
        if (m_mediaTree && m_options.calendarType != 0)
            m_mediaTree->ShowCalendar(m_options.calendarType == 2 ? kMonthCalendar : kYearCalendar);
        CWnd* frame = GetParent();
        if (frame && !frame->IsWindowVisible())
            frame->ShowWindow(SW_SHOW);
        return 0;
    }
    return CGraphPanel::WindowProc(message, wParam, lParam);
}

BOOL CLeftPane::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    if (id == kLeftPaneLibraryTab || id == kLeftPaneTagsTab) {
        ShowTreeMode(id == kLeftPaneLibraryTab);
        return TRUE;
    }
    return CGraphPanel::OnCommand(wParam, lParam);
}

void CLeftPane::PauseScan(int pause)
{
    if (BrowserHost())
        BrowserHost()->SetScanPaused(pause);
}

// A missing option counts as off.
int CLeftPane::TagTipsOn() const { return m_options.showTagTips && *m_options.showTagTips; }

void CLeftPane::SetBar(CGraphPanel* bar)
{
    if (m_area)
        m_area->SetBar(bar, bar ? bar->layout.height : 0);
}

void CLeftPane::ShowUpperFill(CWnd* fill)
{
    if (m_area)
        m_area->SetFill(fill);
}

// Builds the upper half's views once, with m_area as the mark that it is done. It returns quietly
// while the window, the library or its tree is missing, so callers test m_area or the view they
// need afterwards.
void CLeftPane::EnsureViews()
{
    if (m_area || !m_tree || !m_tree->GetSafeHwnd() || !g_mediaLibrary || !g_mediaLibrary->GetMediaTree())
        return;
    // A new library shows its media by event (the folders' names) from the first import on.
    CMediaTree* tree = g_mediaLibrary->GetMediaTree();
    const CMediaTreeNode* root = tree->GetRoot();
    const int eventField = g_fieldRoles[kRoleEvent];
    // Only a root with neither a grouping field nor a child is grouped here; a tree that already
    // has levels keeps them. The event role may be unset, so its index is tested before the tag
    // table is asked.
    if (root && root->field == CMediaTreeNode::kNone && root->firstChild == CMediaTreeNode::kNone && eventField >= 0 &&
        g_mediaLibrary->GetTagTable()->GetField(eventField))
        g_mediaLibrary->GroupNodeBy(0, eventField);
    RECT client;
    m_tree->GetClientRect(&client);
    m_area = std::make_unique<CTreeArea>();
    m_area->Create(m_tree.get(), client, kPaneColour);
    m_tree->SetContent(m_area.get());
    m_mediaTree = std::make_unique<CMediaTreeView>(g_mediaLibrary->GetMediaTree(), kViewColour);
    m_mediaTree->SetCalendarPlace(this);
    m_mediaTree->Create(m_area.get(), RECT{0, 0, client.right, client.bottom}, kMediaTreeId);
    // The bar takes the media tree as its target, so the tree has to exist first.
    MakeCollectionBar();
    ShowUpperFill(m_mediaTree.get());
}

void CLeftPane::MakeCollectionBar()
{
    try {
        m_collectionBar = std::make_unique<CCollectionContainer>(this);
        m_collectionBar->Create(m_area.get(), WS_CHILD | WS_VISIBLE);
        m_collectionBar->target = m_mediaTree.get();
        SetBar(m_collectionBar.get());
    } catch (const EMyUIError&) {
        // A skin without the bar's layout shows the tree alone; the main menu still groups it.
        m_collectionBar.reset();
    }
}

void CLeftPane::ShowTreeMode(int treeMode)
{
    EnsureViews();
    if (treeMode)
        SwitchToCollections();
    else
        SwitchToTags();
}

// Hides and disables the media tree instead of destroying it, and remembers its node and whether a
// calendar was up, so that SwitchToCollections can bring them back. The tag tree is made on the
// first visit and kept from then on.
void CLeftPane::SwitchToTags()
{
    CGraphButton* tagsButton = layout.FindControl("TagMan");
    if (!m_area || !m_treeMode)
        return;
    // Read before CloseCalendar, which drops the view.
    m_calendarBeforeTags = IsCalendarShown();
    CloseCalendar();
    // The area lets go of the bar before its window is destroyed, so it is not left pointing to a
    // dead one.
    SetBar(nullptr);
    if (m_collectionBar && m_collectionBar->GetSafeHwnd())
        m_collectionBar->DestroyWindow();
    m_collectionBar.reset();
    // No return may be put between here and the resume at the end, or the scan would stay paused.
    PauseScan(1);
    if (tagsButton)
        tagsButton->SetCheck(1);
    if (CGraphButton* collection = layout.FindControl("Collection"))
        collection->SetCheck(0);
    m_treeMode = 0;
    if (m_mediaTree) {
        m_mediaTree->ShowWindow(SW_HIDE);
        m_mediaTree->EnableWindow(FALSE);
    }
    // Node 0, the root, stands in when there is no library or tree.
    m_savedNodeIndex = g_mediaLibrary && g_mediaLibrary->GetMediaTree() ? g_mediaLibrary->GetMediaTree()->GetCurrentNode() : 0;
    try {
        m_tagBar = std::make_unique<CTagContainer>();
        m_tagBar->Create(m_area.get(), WS_CHILD | WS_VISIBLE);
        SetBar(m_tagBar.get());
    } catch (const EMyUIError&) {
        m_tagBar.reset();
    }
    RECT client;
    m_area->GetClientRect(&client);
    // On a later visit the tags are read again and the search is run again, because
    // SwitchToCollections has replaced the library's tag search in the meantime.
    if (m_tagTree) {
        m_tagTree->ShowWindow(SW_SHOW);
        m_tagTree->EnableWindow(TRUE);
        m_tagTree->Reload();
        m_tagTree->RunTagSearch();
    } else if (g_mediaLibrary) {
        m_tagTree = std::make_unique<CTagTreeView>(g_mediaLibrary, kViewColour);
        m_tagTree->Create(m_area.get(), client, kTagTreeId);
        if (!m_layoutSnapshot)
            m_layoutSnapshot = std::make_unique<CTreeLayoutSnapshot>();
        // The tag tree is given a plain pointer, so the snapshot is made once, refilled by Capture
        // below and not replaced.
        m_tagTree->SetTreeSnapshot(m_layoutSnapshot.get());
        m_tagTree->mediaTreeRegrouped = [this](MediaId keep) {
            if (m_mediaTree)
                m_mediaTree->RebuildTree(0, keep, 1);
        };
    }
    if (m_tagBar && m_tagTree) {
        m_tagBar->target = m_tagTree.get();
        // Attaching needs a selected tag; a negative number and 0xFFFF both count as none.
        m_tagBar->EnableAttach(m_tagTree->SelectedTag() >= 0 && m_tagTree->SelectedTag() != 0xFFFF);
        CTagContainer* bar = m_tagBar.get();
        // The callback holds a plain pointer to the bar, so it must be cleared before the bar is
        // freed, as SwitchToCollections does.
        m_tagTree->selectionChanged = [bar](bool tag) { bar->EnableAttach(tag ? 1 : 0); };
    }
    ShowUpperFill(m_tagTree.get());
    // During an import the progress panel keeps its place, and the legend is not shown.
    if (!m_busy && TagTipsOn()) {
        ToggleInfoPanel(1, kTipsLegend, 1);
        if (!m_infoShown) {
            ShowInfoPanelArea(1, 1, -1);
            ApplyStoredSplit();
        }
        FitLowerPanelToTips();
    }
    // The tag tree puts the media tree's levels back from this shape after changing values.
    if (m_layoutSnapshot && g_mediaLibrary && g_mediaLibrary->GetMediaTree())
        m_layoutSnapshot->Capture(*g_mediaLibrary->GetMediaTree());
    // Every pause is resumed, whether an import runs or not: a scan left paused would never end.
    PauseScan(0);
}

void CLeftPane::SwitchToCollections()
{
    SetBar(nullptr);
    if (m_tagBar && m_tagBar->GetSafeHwnd())
        m_tagBar->DestroyWindow();
    if (m_tagTree)
        m_tagTree->selectionChanged = nullptr;
    m_tagBar.reset();
    if (!m_area || m_treeMode)
        return;
    PauseScan(1);
    if (CGraphButton* collection = layout.FindControl("Collection"))
        collection->SetCheck(1);
    if (CGraphButton* tags = layout.FindControl("TagMan"))
        tags->SetCheck(0);
    m_treeMode = 1;
    if (m_tagTree) {
        m_tagTree->ShowWindow(SW_HIDE);
        m_tagTree->EnableWindow(FALSE);
    }
    MakeCollectionBar();
    // Done before UpdateNodeCounts below, so the tree's counts are refreshed after the tag search
    // has been replaced.
    if (g_mediaLibrary)
        g_mediaLibrary->SearchByTags(0, nullptr, nullptr);
    if (m_calendarBeforeTags && m_calendarModel && m_mediaTree) {
        // Back to the calendar the pane showed before the tags, in its mode.
        m_calendarBeforeTags = 0;
        m_mediaTree->EnableWindow(TRUE);
        ShowCalendar(m_calendarModel->mode ? kYearCalendar : kMonthCalendar, -1);
        if (BrowserHost())
            BrowserHost()->RefreshAfterLibraryChange();
    } else if (m_mediaTree) {
        m_calendarBeforeTags = 0;
        m_mediaTree->EnableWindow(TRUE);
        m_mediaTree->ShowWindow(SW_SHOW);
        ShowUpperFill(m_mediaTree.get());
        CMediaTree* tree = g_mediaLibrary ? g_mediaLibrary->GetMediaTree() : nullptr;
        // The media tree may have been regrouped while the tags were shown, and the saved index
        // may no longer exist; the root is selected then.
        if (tree && !tree->GetNode(m_savedNodeIndex))
            m_savedNodeIndex = 0;
        m_mediaTree->UpdateNodeCounts();
        m_mediaTree->SelectNodeIndex(m_savedNodeIndex);
        m_mediaTree->SetFocus();
    }
    // Puts the tag editor back where the legend had replaced it, leaving a hidden area hidden.
    // m_treeMode is already 1, so ShowInfoPanel does not switch the tag tips option off, and the
    // next visit to the tags shows the legend again.
    if (!m_busy && (TagTipsOn() || m_lowerPanelMode == 0) && m_storedPanelMode != m_lowerPanelMode)
        ShowInfoPanel(m_storedPanelMode, nullptr, 0, m_infoShown);
    if (m_tagEdit && m_lowerPanelMode == 4)
        m_tagEdit->LoadLayout(3);
    PauseScan(0);
}

void CLeftPane::ShowSearchPane(int mode)
{
    EnsureViews();
    if (!m_area)
        return;
    // A negative mode reopens the search last used.
    if (mode < 0)
        mode = m_searchType;
    if (!m_searchPane) {
        // The callback runs inside the search pane, which CloseSearchPane destroys; posting
        // UM_CLOSE_MODE lets the pane return from its own code first.
        m_searchPane = std::make_unique<CSearchPane>(mode, [this](int lastMode) {
            m_searchType = lastMode;
            PostMessage(UM_CLOSE_MODE);
        });
        RECT client;
        m_area->GetClientRect(&client);
        m_searchPane->Create(m_area.get(), RECT{0, 0, client.right, kSearchPaneHeight});
        m_area->SetTop(m_searchPane.get(), kSearchPaneHeight);
    } else {
        m_searchPane->SetMode(mode);
    }
}

void CLeftPane::CloseSearchPane()
{
    if (!m_searchPane)
        return;
    // Taken while the pane still exists, for the next ShowSearchPane with a negative mode.
    m_searchType = m_searchPane->GetMode();
    if (m_area)
        m_area->SetTop(nullptr, 0);
    if (m_searchPane->GetSafeHwnd())
        m_searchPane->DestroyWindow();
    m_searchPane.reset();
}

// ---- the lower panel

void CLeftPane::ShowInfoPanelArea(int show, int store, int tagTips)
{
    m_infoShown = show ? 1 : 0;
    if (m_splitter && m_splitter->GetSafeHwnd()) {
        m_splitter->ShowPane(0, m_infoShown, 1);
        // Needed for a panel hidden since the start: while it was hidden, OnSize had no cause to
        // apply the stored height outside the tags mode.
        if (m_infoShown)
            ApplyStoredSplit();
    }
    // With store 0 the area changes but the saved setting does not.
    if (store && m_options.infoWindow)
        *m_options.infoWindow = show ? 1 : 0;
    // Hiding the area in the tags mode also turns the tag tips off; otherwise GetInfoPanelState
    // would go on answering 1.
    if (!show && !m_treeMode && m_options.showTagTips)
        *m_options.showTagTips = 0;
    // Comes last, so a value of 0 or more overrides the line above; -1 leaves the option alone.
    if (tagTips >= 0 && m_options.showTagTips)
        *m_options.showTagTips = tagTips;
}

int CLeftPane::GetInfoPanelState() const
{
    if (!m_treeMode && TagTipsOn())
        return 1;
    return m_infoShown;
}

// Empties the lower half. The panel gives up its content first, so it does not keep a pointer to a
// destroyed window, and the tips state of -1 matches no real state, so the next tips are built
// anew.
void CLeftPane::DropLowerPanel()
{
    if (m_panel)
        m_panel->SetContent(nullptr);
    if (m_tagEdit && m_tagEdit->GetSafeHwnd())
        m_tagEdit->DestroyWindow();
    m_tagEdit.reset();
    if (m_tips && m_tips->GetSafeHwnd())
        m_tips->DestroyWindow();
    m_tips.reset();
    m_tipsState = -1;
}

// Fills the lower half for a mode. The tips panel is rebuilt when its state changes, while one tag
// editor serves modes 1 to 4 and only loads another layout.
void CLeftPane::MakeLowerPanel(int mode, int tipsState)
{
    if (!m_panel || !m_panel->GetSafeHwnd())
        return;
    RECT client;
    m_panel->GetClientRect(&client);
    if (mode == 0) {
        if (m_tips && m_tipsState == tipsState)
            return;
        DropLowerPanel();
        // Without a factory the panel stays empty.
        if (tipsPanelFactory)
            m_tips = tipsPanelFactory(m_panel.get(), client, tipsState);
        if (m_tips) {
            m_tipsState = tipsState;
            m_panel->SetContent(m_tips.get());
        }
        return;
    }
    if (!m_tagEdit) {
        DropLowerPanel();
        if (!g_mediaLibrary)
            return;
        m_tagEdit = std::make_unique<CTagEditWnd>(kPaneColour, g_mediaLibrary, TagEditFile());
        m_tagEdit->SetSeedLayoutFile(TagEditSeedFile());
        m_tagEdit->options.usedCdLabel = m_options.usedCdLabel;
        m_tagEdit->options.tagEditHeight = m_options.tagEditHeight;
        // An editor that cannot be created is dropped, so the next call starts afresh.
        if (!m_tagEdit->Create(m_panel.get(), client, m_designWidth)) {
            m_tagEdit.reset();
            return;
        }
        m_panel->SetContent(m_tagEdit.get());
    }
    m_tagEdit->options.lowerPanelMode = mode;
    // Modes 1 to 4 are layouts 0 to 3, which is why mode 4 goes with LoadLayout(3) elsewhere.
    m_tagEdit->LoadLayout(mode - 1);
}

void CLeftPane::ShowInfoPanel(int mode, const RECT*, int tipsState, int visible)
{
    // States 1 and 3 are the two progress states ShowProgressTips asks for.
    if (m_busy && tipsState != 1 && tipsState != 3) {
        // The import's progress stays until the import ends.
        MessageBeep(0);
        return;
    }
    if (mode < 0 || mode > 4)
        return;
    // Choosing anything but the legend while the tags are shown turns the tag tips off.
    if (!m_treeMode && tipsState != kTipsLegend && m_options.showTagTips)
        *m_options.showTagTips = 0;
    m_lowerPanelMode = mode;
    if (m_options.infoViewMode && mode != 0)
        *m_options.infoViewMode = mode;
    MakeLowerPanel(mode, tipsState);
    // A nonzero `visible` can open the area; a zero one does not close it.
    if (visible && !m_infoShown)
        ShowInfoPanelArea(1, 1, -1);
}

void CLeftPane::ToggleInfoPanel(int toTips, int tipsState, int visible)
{
    if (!toTips) {
        ShowInfoPanel(m_storedPanelMode, nullptr, 0, visible);
        return;
    }
    // Tips shown over tips must not overwrite the mode to return to: from mode 3 the first call
    // stores 3, a second one stores nothing, and toTips 0 then goes back to 3.
    if (m_lowerPanelMode != 0)
        m_storedPanelMode = m_lowerPanelMode;
    ShowInfoPanel(0, nullptr, tipsState, visible);
}

void CLeftPane::ShowSelectionTags()
{
    if (!m_tagEdit || m_lowerPanelMode < 1 || m_lowerPanelMode > 4 || !g_mediaLibrary)
        return;
    // Ids are collected rather than cells; with nothing selected the editor gets an empty list.
    std::vector<MediaId> ids;
    for (MediaCell* c = g_mediaLibrary->GetFirstSelected(); c; c = g_mediaLibrary->GetNextSelected(c))
        ids.push_back(c->id);
    m_tagEdit->ShowSelection(ids);
}

void CLeftPane::ShowProgressTips(int kind)
{
    if (m_savedInfoState >= 0)
        m_olderInfoState = m_savedInfoState;
    // Only the first call of an import records what was on view; a later one would record the
    // progress panel itself.
    if (!m_busy) {
        m_savedInfoState = GetInfoPanelState();
        m_wasTagMode = !m_treeMode;
        if (m_lowerPanelMode != 0)
            m_storedPanelMode = m_lowerPanelMode;
    }
    m_busy = 1;
    const int state = kind ? 3 : 1;
    ShowInfoPanel(0, nullptr, state, 1);
    if (!m_infoShown)
        ShowInfoPanelArea(1, 0, -1);
}

CWnd* CLeftPane::GetVisibleTipsPanel(int state) const
{
    // IsWindowVisible also looks at the parents, so a panel inside a hidden lower half counts as
    // not visible.
    if (!m_tips || m_tipsState != state || !m_tips->GetSafeHwnd() || !m_tips->IsWindowVisible())
        return nullptr;
    return m_tips.get();
}

void CLeftPane::RestoreInfoPanel()
{
    if (!m_busy)
        return;
    // Cleared first, because ShowInfoPanel refuses the modes asked for below while the import is
    // marked as running.
    m_busy = 0;
    const bool faceField = g_mediaLibrary && g_mediaLibrary->GetCurrentNodeField() == g_fieldRoles[kRolePictureCategory];
    // Tips state 4 is used only when no editor mode is stored and the current node is grouped by
    // the picture category field. Both calls pass `visible` 0, since the saved state settles below
    // whether the area shows.
    if (m_storedPanelMode != 0 || !faceField)
        ShowInfoPanel(m_storedPanelMode, nullptr, 0, 0);
    else
        ShowInfoPanel(0, nullptr, 4, 0);
    // Shown or hidden as before the import.
    if (m_savedInfoState == 0)
        ShowInfoPanelArea(0, 1, -1);
    else if (m_savedInfoState > 0 && !m_infoShown)
        ShowInfoPanelArea(1, 1, -1);
    Invalidate();
    m_savedInfoState = m_olderInfoState;
    m_olderInfoState = -1;
}

// ---- the calendar

void CLeftPane::ShowCalendar(int mode, int media)
{
    if ((mode != kYearCalendar && mode != kMonthCalendar) || !m_area || !g_mediaLibrary)
        return;
    PauseScan(1);
    // The view is rebuilt on each call, while the model is kept and only changes its mode.
    if (m_calendarView) {
        m_calendarView->DestroyWindow();
        m_calendarView.reset();
    }
    if (m_tagEdit && m_lowerPanelMode == 4)
        m_tagEdit->LoadLayout(3);
    if (m_mediaTree)
        m_mediaTree->ShowWindow(SW_HIDE);
    if (!m_calendarModel)
        m_calendarModel = std::make_unique<CCalendarModel>(g_mediaLibrary->GetMediaTree());
    m_calendarModel->SetMode(mode == kYearCalendar ? 1 : 0);
    const int shown = m_calendarModel->SetInitialPosition(media, BrowserHost() ? BrowserHost()->ShowAllHideItem() : 0);
    // A negative answer means no position was found, and the library keeps its current node.
    if (shown >= 0) {
        g_mediaLibrary->GetMediaTree()->SetCurrentNode(shown);
        g_mediaLibrary->SetViewMode(shown);
    }
    m_calendarView = std::make_unique<CCalendarView>(SurfaceColour(kPaneColour), m_calendarModel.get());
    m_calendarView->SetLargeFontWidth(m_calendarWideWidth);
    m_calendarView->switchMode = [this](int next) {
        if (m_mediaTree)
            m_mediaTree->ShowCalendar(next);
    };
    m_calendarView->deleteNodeMedia = [this] {
        if (!m_mediaTree || !g_mediaLibrary)
            return;
        // The media tree carries out the deletion, so the library's current node is selected in it
        // first, even though the tree is hidden behind the calendar.
        m_mediaTree->SelectNodeIndex(g_mediaLibrary->GetMediaTree()->GetCurrentNode());
        m_mediaTree->ExecuteCommand(kTreeDeleteMedia);
        RefreshCalendar();
    };
    RECT client;
    m_area->GetClientRect(&client);
    m_calendarView->Create(m_area.get(), client, kCalendarId);
    ShowUpperFill(m_calendarView.get());
    PauseScan(0);
}

// Only the view goes. The model stays, because SwitchToCollections reads its mode to reopen the
// same calendar.
void CLeftPane::CloseCalendar()
{
    if (!m_calendarView)
        return;
    m_calendarView->DestroyWindow();
    m_calendarView.reset();
    if (m_mediaTree) {
        m_mediaTree->ShowWindow(SW_HIDE);
        ShowUpperFill(m_mediaTree.get());
    }
}

int CLeftPane::RefreshCalendar()
{
    if (!m_calendarView)
        return 0;
    m_calendarView->RefreshScroll(1);
    return 1;
}

int CLeftPane::CalendarMode() const
{
    // The model outlives its view, so the view decides whether a calendar is shown; -1 means none,
    // 1 the year and 0 the month.
    if (!m_calendarView || !m_calendarModel)
        return -1;
    return m_calendarModel->mode;
}

int CLeftPane::GetCalendarStartMedia() const
{
    if (!m_calendarView || !g_mediaLibrary)
        return -1;
    const CMediaTree* tree = g_mediaLibrary->GetMediaTree();
    return tree->FindFirstVisible(tree->GetNode(tree->GetCurrentNode()), 1);
}

void CLeftPane::SaveCalendarType()
{
    if (!m_options.calendarTypeOut)
        return;
    // Turns the mode into the saved type that UM_SHOW_CALENDAR reads at the next start: -1 becomes
    // 0, 1 stays 1 and 0 becomes 2.
    const int mode = CalendarMode();
    *m_options.calendarTypeOut = mode < 0 ? 0 : (mode == 1 ? 1 : 2);
}

int CLeftPane::IsAtDesignWidth() const
{
    RECT client;
    GetClientRect(&client);
    return client.right == layout.width;
}

void CLeftPane::WidenForMonthCalendar()
{
    if (BrowserHost())
        BrowserHost()->SetLeftPaneWidth(kWideCalendarWidth);
    RECT client;
    GetClientRect(&client);
    // The width actually reached is remembered, not the 320 asked for; OnSize and ShowCalendar
    // pass it to the calendar as its large font width.
    m_calendarWideWidth = client.right;
}

void CLeftPane::NarrowToDesignWidth()
{
    if (BrowserHost())
        BrowserHost()->SetLeftPaneWidth(layout.width);
}

int CLeftPane::IsCalendarWidened() const
{
    RECT client;
    GetClientRect(&client);
    // A skin whose own width is 320 never counts as widened.
    return client.right == kWideCalendarWidth && client.right != layout.width;
}

void CLeftPane::SelectEntry(int index)
{
    // With a calendar up the library's view mode and the calendar's position follow the entry, and
    // the media tree's selection is left alone; a negative index means the root here.
    if (m_calendarView && g_mediaLibrary) {
        if (index < 0)
            index = 0;
        g_mediaLibrary->SetViewMode(index);
        if (m_calendarModel)
            m_calendarModel->SetPositionForNode(index);
        m_calendarView->RefreshScroll(1);
        if (BrowserHost())
            BrowserHost()->RefreshViews(3);
        return;
    }
    if (m_mediaTree)
        m_mediaTree->SelectNodeIndex(index);
}

void CLeftPane::DeleteCurrentMedia()
{
    if (m_calendarView) {
        // Sent, not posted, so the calendar has handled the command when this returns.
        m_calendarView->SendMessage(WM_COMMAND, kCalendarDelete, 0);
        return;
    }
    if (m_mediaTree)
        m_mediaTree->ExecuteCommand(kTreeDeleteMedia);
}

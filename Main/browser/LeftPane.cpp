#include "Main/browser/LeftPane.h"

#include "Main/browser/search/SearchPane.h"
#include "Main/browser/tags/TagTreeView.h"
#include "Main/browser/tree/MediaTreeView.h"
#include "Main/browser/tree/TreeArea.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/library/database/FieldRoles.h"
#include "Main/library/database/TagTable.h"
#include "Main/library/tree/MediaTree.h"
#include "Main/library/tree/MediaTreeNode.h"

#include "Main/core/util/AppMessages.h"
#include "Main/core/util/AppResources.h"
#include "Main/core/util/MyError.h"
#include "Main/ui/controls/GraphButton.h"
#include "Main/ui/controls/GraphSplitWnd.h"

namespace {

const SkinControlDesc kLeftPaneControls[] = {
    {"Left", eLayoutGroup, 0, 0},
    {"Collection", eLayoutButton, 101, 0},
    {"TagMan", eLayoutButton, 102, 0},
    {"TreeRect", eLayoutRect, 0, 0},
    {"TagEditRect", eLayoutRect, 0, 0},
    {"", 0, 0, 0},
};

// The colour behind every child view and panel of the pane.
constexpr COLORREF kPaneColour = RGB(211, 224, 234);
constexpr COLORREF kViewColour = RGB(246, 249, 252);
constexpr COLORREF kViewEdge = RGB(176, 194, 212);
constexpr int kSearchPaneHeight = 96;
constexpr int kEventRole = 8;
constexpr UINT kMediaTreeId = 3001;
constexpr UINT kTagTreeId = 3002;

// Texts of the places the views will fill.
constexpr unsigned kTreeTitleText = 17001;
constexpr unsigned kTreeHintText = 17002;
constexpr unsigned kTipsTitleText = 17003;
constexpr unsigned kTipsHintText = 17004;

RECT RectOf(const CSkinLayout& layout, const char* name)
{
    RECT r{};
    if (!layout.GetRect(name, &r))
        throw EMyUIError();
    return r;
}

} // namespace

TipsPanelFactory CLeftPane::tipsPanelFactory;

CLeftPane::CLeftPane(CSkinLayoutFile* file, const SLeftPaneOptions& options, InfoSplitterFactory makeSplitter)
    : CGraphPanel(file, kLeftPaneControls), m_options(options), m_makeSplitter(std::move(makeSplitter))
{
    if (m_options.infoViewMode)
        m_lowerPanelMode = *m_options.infoViewMode;
    if (m_options.infoWindow)
        m_infoShown = *m_options.infoWindow ? 1 : 0;
}

CLeftPane::~CLeftPane()
{
    // The splitter and the views are children of this window: they go first.
    m_searchPane.reset();
    m_mediaTree.reset();
    m_tagTree.reset();
    m_area.reset();
    m_splitter.reset();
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
    EnsureViews();
    m_panel = std::make_unique<CHintPane>();
    m_panel->Create(this, panel, kPaneColour);
    m_panel->SetTexts(AppResources().GetLanguageModule(), kTipsTitleText, kTipsHintText);

    if (m_makeSplitter)
        m_splitter = m_makeSplitter(layout.File(), this);
    if (m_splitter) {
        const int bar = m_splitter->layout.height;
        m_splitter->Create(this, 0, 1, m_tree.get(), m_panel.get(), tree.left, panel.top - bar, tree.right - tree.left,
                           tree.bottom - tree.top > 60 ? 60 : 0, panel.bottom - panel.top);
        if (!m_infoShown)
            m_splitter->ShowPane(0, 0, 0);
    }
    if (m_options.calendarType != 0)
        PostMessage(UM_SHOW_CALENDAR);
    return 0;
}

void CLeftPane::OnSize(UINT type, int cx, int cy)
{
    CGraphPanel::OnSize(type, cx, cy);
    if (m_splitter && m_splitter->GetSafeHwnd())
        m_splitter->OnParentResize(cx, cy);
}

LRESULT CLeftPane::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == UM_CLOSE_MODE) {
        CloseSearchPane();
        return 0;
    }
    if (message == UM_SHOW_CALENDAR) {
        // FIXME: the calendar view is not built yet; its start shows the frame all the same.
        CWnd* frame = GetParent();
        if (frame && !frame->IsWindowVisible())
            frame->ShowWindow(SW_SHOW);
        return 0;
    }
    return CGraphPanel::WindowProc(message, wParam, lParam);
}

BOOL CLeftPane::OnCommand(WPARAM wParam, LPARAM)
{
    const UINT id = LOWORD(wParam);
    if (id != 101 && id != 102)
        return FALSE;
    ShowTreeMode(id == 101);
    return TRUE;
}

void CLeftPane::EnsureViews()
{
    if (m_area || !m_tree || !m_tree->GetSafeHwnd() || !g_mediaLibrary || !g_mediaLibrary->GetMediaTree())
        return;
    // A new library shows its media by event (the folders' names) from the first import on.
    CMediaTree* tree = g_mediaLibrary->GetMediaTree();
    const CMediaTreeNode* root = tree->GetRoot();
    const int eventField = g_fieldRoles[kEventRole];
    if (root && root->field == CMediaTreeNode::kNone && root->firstChild == CMediaTreeNode::kNone && eventField >= 0 &&
        g_mediaLibrary->GetTagTable()->GetField(eventField))
        g_mediaLibrary->GroupNodeBy(0, eventField);
    RECT client;
    m_tree->GetClientRect(&client);
    m_area = std::make_unique<CTreeArea>();
    m_area->Create(m_tree.get(), client, kPaneColour);
    m_tree->SetContent(m_area.get());
    m_mediaTree = std::make_unique<CMediaTreeView>(g_mediaLibrary->GetMediaTree(), kViewColour);
    m_mediaTree->Create(m_area.get(), RECT{0, 0, client.right, client.bottom}, kMediaTreeId);
    m_area->SetFill(m_mediaTree.get());
}

void CLeftPane::ShowTreeMode(int treeMode)
{
    // Exactly one of the two mode buttons is checked.
    if (CGraphButton* collection = layout.FindControl("Collection"))
        collection->SetCheck(treeMode ? 1 : 0);
    if (CGraphButton* tags = layout.FindControl("TagMan"))
        tags->SetCheck(treeMode ? 0 : 1);
    EnsureViews();
    if (!m_area)
        return;
    m_treeMode = treeMode ? 1 : 0;
    RECT client;
    m_area->GetClientRect(&client);
    if (!m_treeMode && !m_tagTree) {
        m_tagTree = std::make_unique<CTagTreeView>(g_mediaLibrary, kViewColour);
        m_tagTree->Create(m_area.get(), client, kTagTreeId);
    } else if (!m_treeMode) {
        m_tagTree->Reload();
        m_tagTree->RunTagSearch();
    }
    if (m_mediaTree)
        m_mediaTree->ShowWindow(m_treeMode ? SW_SHOW : SW_HIDE);
    if (m_tagTree)
        m_tagTree->ShowWindow(m_treeMode ? SW_HIDE : SW_SHOW);
    m_area->SetFill(m_treeMode ? static_cast<CWnd*>(m_mediaTree.get()) : static_cast<CWnd*>(m_tagTree.get()));
    if (m_treeMode && m_mediaTree && g_mediaLibrary) {
        // Back from the tag panel: the tree shows the library's current node again.
        g_mediaLibrary->SearchByTags(0, nullptr, nullptr);
        m_mediaTree->UpdateNodeCounts();
        if (g_mediaLibrary->GetViewMode() != CMediaLibrary::eViewSearchResult)
            m_mediaTree->SelectNodeIndex(g_mediaLibrary->GetMediaTree()->GetCurrentNode());
    }
}

void CLeftPane::ShowSearchPane(int mode)
{
    EnsureViews();
    if (!m_area)
        return;
    if (mode < 0)
        mode = m_searchType;
    if (!m_searchPane) {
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
    m_searchType = m_searchPane->GetMode();
    if (m_area)
        m_area->SetTop(nullptr, 0);
    if (m_searchPane->GetSafeHwnd())
        m_searchPane->DestroyWindow();
    m_searchPane.reset();
}

void CLeftPane::ShowInfoPanelArea(int show, int store, int tagTips)
{
    m_infoShown = show ? 1 : 0;
    if (m_splitter && m_splitter->GetSafeHwnd())
        m_splitter->ShowPane(0, m_infoShown, 1);
    if (store && m_options.infoWindow)
        *m_options.infoWindow = show ? 1 : 0;
    if (tagTips >= 0 && m_options.showTagTips)
        *m_options.showTagTips = tagTips;
}

int CLeftPane::GetInfoPanelState() const { return m_infoShown; }

void CLeftPane::ShowInfoPanel(int mode, const RECT*, int, int visible)
{
    m_lowerPanelMode = mode;
    if (m_options.infoViewMode && mode != 0)
        *m_options.infoViewMode = mode;
    if (visible)
        ShowInfoPanelArea(1, 1, -1);
}

void CLeftPane::ShowProgressTips(int kind)
{
    if (!m_panel || !m_panel->GetSafeHwnd() || !tipsPanelFactory)
        return;
    const int state = kind ? 3 : 1;
    if (m_tips && m_tipsState == state)
        return;
    if (m_tips && m_tips->GetSafeHwnd())
        m_tips->DestroyWindow();
    m_tips.reset();
    m_panel->SetContent(nullptr);
    if (m_shownBeforeTips < 0)
        m_shownBeforeTips = m_infoShown;
    if (!m_infoShown)
        ShowInfoPanelArea(1, 0, -1);
    RECT client;
    m_panel->GetClientRect(&client);
    m_tips = tipsPanelFactory(m_panel.get(), client, state);
    if (!m_tips)
        return;
    m_tipsState = state;
    m_panel->SetContent(m_tips.get());
}

CWnd* CLeftPane::GetVisibleTipsPanel(int state) const
{
    if (!m_tips || m_tipsState != state || !m_tips->GetSafeHwnd() || !m_tips->IsWindowVisible())
        return nullptr;
    return m_tips.get();
}

void CLeftPane::RestoreInfoPanel()
{
    if (m_panel)
        m_panel->SetContent(nullptr);
    if (m_tips && m_tips->GetSafeHwnd())
        m_tips->DestroyWindow();
    m_tips.reset();
    m_tipsState = -1;
    if (m_shownBeforeTips == 0)
        ShowInfoPanelArea(0, 0, -1);
    m_shownBeforeTips = -1;
}

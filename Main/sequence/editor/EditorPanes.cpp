/*
 * Builds the editor's panes and keeps their children fitted to them. The upper pane puts a
 * splitter between a tab pane and a player pane, which in turn hold the tabs and the player bar
 * below a header whose height comes from the skin. The inner windows are made in OnCreate or
 * CreateSplitter, follow in OnSize, and are destroyed by the pane's destructor before their
 * objects are freed.
 */
#include "Main/sequence/editor/EditorPanes.h"

#include "Main/sequence/editor/StoryEditorTabs.h"
#include "Main/sequence/playerwindow/PlayerControlBar.h"
#include "Main/ui/skin/DrawHelpers.h"

#include <algorithm>

namespace {

// An entry with an empty name ends each of these tables, so new entries go before it.
const SkinControlDesc kSplitVControls[] = {{"SplitV", eLayoutGroup, 0, 0}, {"", 0, 0, 0}};
const SkinControlDesc kSplitHControls[] = {{"SplitH", eLayoutGroup, 0, 0}, {"", 0, 0, 0}};
const SkinControlDesc kUpperControls[] = {
    {"MarginL1", eLayoutGroup, 0, 0}, {"MarginR1", eLayoutGroup, 0, 0}, {"", 0, 0, 0}};
const SkinControlDesc kTabHostControls[] = {
    {"LeftTop", eLayoutGroup, 0, 0}, {"VideoTabRect", eLayoutRect, 0, 0}, {"", 0, 0, 0}};
const SkinControlDesc kPlayerHostControls[] = {
    {"RightTop", eLayoutGroup, 0, 0}, {"PlayWndRect", eLayoutRect, 0, 0}, {"", 0, 0, 0}};

// Does nothing for a null pointer or a window that was never created, so a pane whose creation
// failed can still be destroyed.
void Destroy(CWnd* window)
{
    if (window && window->GetSafeHwnd())
        window->DestroyWindow();
}

} // namespace

CStorySplitWnd::CStorySplitWnd(CSkinLayoutFile* file) : CGraphSplitWnd(file, kSplitVControls) {}

// ---- the upper area

CEditorUpperPane::CEditorUpperPane(CSkinLayoutFile* file) : CGraphPanel(file, kUpperControls) {}

CEditorUpperPane::~CEditorUpperPane()
{
    Destroy(m_splitH.get());
    m_splitH.reset();
}

BOOL CEditorUpperPane::CreateSplitter(CWnd* tabPane, CWnd* playerPane)
{
    RECT client;
    GetClientRect(&client);
    // The splitter shares this pane's size among the two panes, from the size they were made for.
    m_splitH = std::make_unique<CGraphSplitWnd>(layout.File(), kSplitHControls, &client);
    // Stays all zero without a tab pane, which puts the bar at the left edge.
    RECT left{};
    if (tabPane)
        GetChildRect(tabPane, &left);
    // The bar stands right of the tab pane, as high as the area.
    return m_splitH->Create(this, 1, 1, tabPane, playerPane, left.right, 0, client.bottom, 0, 0);
}

void CEditorUpperPane::OnSize(UINT type, int cx, int cy)
{
    CGraphPanel::OnSize(type, cx, cy);
    // A size message can arrive before CreateSplitter has run, hence the test.
    if (m_splitH && m_splitH->GetSafeHwnd())
        m_splitH->OnParentResize(cx, cy);
}

// ---- the tab pane

CTabHostPane::CTabHostPane(CSkinLayoutFile* file) : CGraphPanel(file, kTabHostControls) {}

CTabHostPane::~CTabHostPane()
{
    Destroy(m_tabs.get());
    m_tabs.reset();
}

int CTabHostPane::GroupHeight() const
{
    const CLayoutGroup* group = layout.FindGroup("LeftTop");
    // Without the group in the skin the tabs start at the top edge.
    return group ? group->height : 0;
}

int CTabHostPane::OnCreate()
{
    if (CGraphPanel::OnCreate() == -1)
        return -1;
    m_tabs = std::make_unique<CStoryEditorTabs>(layout.File());
    RECT client;
    GetClientRect(&client);
    // A skin without the tabs' place or picture lets the error out, as the container raised it.
    m_tabs->CreateAt(this, WS_CHILD | WS_VISIBLE, 0, GroupHeight(), std::max<LONG>(client.right, 1),
                     std::max<LONG>(client.bottom, GroupHeight() + 1));
    return 0;
}

void CTabHostPane::OnSize(UINT type, int cx, int cy)
{
    CGraphPanel::OnSize(type, cx, cy);
    // MoveWindow takes a height, so the header is subtracted: 500 with a header of 30 leaves 470.
    // The floor of 1 matters when the pane is lower than its header.
    if (m_tabs && m_tabs->GetSafeHwnd())
        m_tabs->MoveWindow(0, GroupHeight(), std::max(cx, 1), std::max(cy - GroupHeight(), 1));
}

// ---- the player pane

CPlayerHostPane::CPlayerHostPane(CSkinLayoutFile* file, std::string settingsPath)
    : CGraphPanel(file, kPlayerHostControls), m_settingsPath(std::move(settingsPath))
{
}

CPlayerHostPane::~CPlayerHostPane()
{
    // Playback stops and the engine goes while the player's window still exists; the window is
    // destroyed after them.
    if (m_player && m_player->GetSafeHwnd()) {
        m_player->Stop(0);
        m_player->DeleteEngine();
        m_player->DestroyWindow();
    }
    m_player.reset();
}

int CPlayerHostPane::OnCreate()
{
    if (CGraphPanel::OnCreate() == -1)
        return -1;
    const CLayoutGroup* group = layout.FindGroup("RightTop");
    // Kept for OnSize, so the player stays at the same top edge when the pane is resized.
    m_topMargin = group ? group->height : 0;
    RECT client;
    GetClientRect(&client);
    m_player = std::make_unique<CPlayerControlBar>(m_settingsPath.c_str());
    m_player->CreateAt(this, WS_CHILD | WS_VISIBLE, 0, m_topMargin, std::max<LONG>(client.right, 1),
                       std::max<LONG>(client.bottom, m_topMargin + 1));
    return 0;
}

void CPlayerHostPane::OnSize(UINT type, int cx, int cy)
{
    CGraphPanel::OnSize(type, cx, cy);
    if (m_player && m_player->GetSafeHwnd())
        m_player->MoveWindow(0, m_topMargin, std::max(cx, 1), std::max(cy - m_topMargin, 1));
}

/*
 * Hosts a borrowed storyboard beside a preview player. OnCreate makes just the hint pane;
 * BorrowStoryboard later adds the player and the command bar, hands the pane to the bar and opens
 * the pane's timeline in the player. PlaceParts lays out whichever parts exist, on each size
 * change and once after borrowing. Closing is left to the parent window, which is told by a posted
 * message.
 */
#include "Main/sequence/StoryEditorFrame.h"

#include "Main/core/util/AppMessages.h"
#include "Main/core/util/AppResources.h"
#include "Main/sequence/StoryboardPane.h"
#include "Main/sequence/playerwindow/PlayerControlBar.h"
#include "Main/sequence/storyboard/StoryCommandBar.h"

#include <algorithm>

namespace {

constexpr int kCloseCommand = 101;

const SkinControlDesc kVideoEditControls[] = {
    {"Upper", eLayoutGroup, 0, 0},
    {"Close", eLayoutButton, kCloseCommand, 0},
    {"Functions", eLayoutGroup, 0, 0},
    {"LeftTop", eLayoutGroup, 0, 0},
    {"RightTop", eLayoutGroup, 0, 0},
    {"MarginL1", eLayoutGroup, 0, 0},
    {"MarginR1", eLayoutGroup, 0, 0},
    {"StoryCommand", eLayoutGroup, 0, 0},
    {"", 0, 0, 0},
};

constexpr unsigned kTitleText = 17022;
constexpr unsigned kHintText = 17023;
constexpr COLORREF kBodyColour = RGB(232, 238, 245);
constexpr int kMargin = 7;

// The editor's panes start below its two bars.
int BodyTop(const CSkinLayout& layout)
{
    const CLayoutGroup* functions = layout.FindGroup("Functions");
    return functions ? functions->y + functions->height : 0;
}

int BarHeight(const CSkinLayout& layout)
{
    // The fallback of 190 is also the height the bar is created with.
    const CLayoutGroup* bar = layout.FindGroup("StoryCommand");
    return bar ? bar->height : 190;
}

} // namespace

CStoryEditorFrame::CStoryEditorFrame() : CGraphPanel("VideoEdit", kVideoEditControls) {}

CStoryEditorFrame::~CStoryEditorFrame()
{
    // The player lets go of the storyboard's timeline before anything else goes.
    if (m_player && m_player->GetSafeHwnd()) {
        m_player->Stop(0);
        m_player->DeleteEngine();
        m_player->DestroyWindow();
    }
    // The explicit resets fix the order: left to the members' declaration order, the bar would go
    // before the player.
    m_player.reset();
    m_bar.reset();
    m_body.reset();
}

int CStoryEditorFrame::OnCreate()
{
    if (CGraphPanel::OnCreate() == -1)
        return -1;
    RECT client;
    GetClientRect(&client);
    m_body = std::make_unique<CHintPane>();
    m_body->Create(this, RECT{0, BodyTop(layout), client.right, client.bottom}, kBodyColour);
    m_body->SetTexts(AppResources().GetLanguageModule(), kTitleText, kHintText);
    return 0;
}

void CStoryEditorFrame::BorrowStoryboard(CStoryboardPane* pane)
{
    // m_bar stands for the whole borrowed state, so a second call changes nothing.
    if (!pane || !pane->View() || m_bar)
        return;
    m_player = std::make_unique<CPlayerControlBar>((AppResources().GetDataFolder() + "/SBProjSetting.cfg").c_str());
    // The sizes here and for the bar are provisional; PlaceParts below sets the real ones, since
    // these children did not exist at earlier size changes.
    m_player->CreateAt(this, WS_CHILD | WS_VISIBLE, 0, 0, 465, 368);
    m_bar = std::make_unique<CStoryCommandBar>();
    m_bar->CreateAt(this, WS_CHILD | WS_VISIBLE, 0, 0, 778, 190);
    m_bar->Borrow(pane, m_player.get());
    m_player->Open(pane->GetTimeline(), 320, 240, 1, pane->View()->GetSafeHwnd(), 1);
    RECT client;
    GetClientRect(&client);
    PlaceParts(client.right, client.bottom);
    pane->View()->SelectClip(0);
    pane->View()->SetFocus();
}

void CStoryEditorFrame::PlaceParts(int cx, int cy)
{
    const int top = BodyTop(layout);
    const int barHeight = BarHeight(layout);
    // The bar keeps at least 100 pixels below the top bars, so in a low window it loses height
    // instead of covering the upper parts.
    const int barTop = std::max(top + 100, cy - barHeight);
    if (m_bar && m_bar->GetSafeHwnd())
        m_bar->MoveWindow(kMargin, barTop, std::max(cx - 2 * kMargin, 1), std::max(cy - barTop, 1));
    const int upper = std::max(barTop - top - 2 * kMargin, 1);
    // Half the width, at least 200, but capped by the height at 465:368 plus 80. For cx 1000 and
    // upper 536 the half, 489, wins over 757; for cx 1600 and upper 300 the cap, 459, wins over
    // 789.
    const int playerWidth = std::min(std::max((cx - 3 * kMargin) / 2, 200), upper * 465 / 368 + 80);
    if (m_player && m_player->GetSafeHwnd())
        m_player->MoveWindow(kMargin, top + kMargin, playerWidth, upper);
    if (m_body && m_body->GetSafeHwnd()) {
        if (m_player)
            m_body->MoveWindow(2 * kMargin + playerWidth, top + kMargin, std::max(cx - 3 * kMargin - playerWidth, 1), upper);
        else
            m_body->MoveWindow(0, top, cx, cy > top ? cy - top : 0);
    }
}

void CStoryEditorFrame::OnSize(UINT type, int cx, int cy)
{
    CGraphPanel::OnSize(type, cx, cy);
    PlaceParts(cx, cy);
}

BOOL CStoryEditorFrame::OnCommand(WPARAM wParam, LPARAM)
{
    if (LOWORD(wParam) != kCloseCommand)
        return FALSE;
    if (CWnd* frame = GetParent())
        frame->PostMessage(UM_CLOSE_MODE);
    return TRUE;
}

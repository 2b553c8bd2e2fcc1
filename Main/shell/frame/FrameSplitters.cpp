/*
 * Turns button clicks on three skinned splitters into pane changes. Each constructor hands its
 * control table to CGraphSplitWnd, and OnCommand compares the incoming command with the id in that
 * table before it calls the handler. The handlers look up the main frame or the parent pane at
 * each click and skip the steps whose target is absent.
 */
#include "Main/shell/frame/FrameSplitters.h"

#include "Main/browser/panes/LeftPane.h"
#include "Main/shell/frame/MainFrame.h"
#include "Main/shell/frame/MarginWnd.h"

namespace {

constexpr UINT kCollapseLeftCommand = 101;
constexpr UINT kHideInfoCommand = 102;
constexpr UINT kCloseStoryCommand = 103;

// The command id in the button row must stay the one OnCommand tests, or the click is left
// unhandled.
const SkinControlDesc kMainSplitterControls[] = {
    {"Split1", eLayoutGroup, 0, 0},
    {"LeftToggle", eLayoutButton, kCollapseLeftCommand, 17011},
    {"", 0, 0, 0},
};

const SkinControlDesc kStorySplitterControls[] = {
    {"StorySplit", eLayoutGroup, 0, 0},
    {"Close", eLayoutButton, kCloseStoryCommand, 17012},
    {"", 0, 0, 0},
};

const SkinControlDesc kLeftSplitterControls[] = {
    {"Split2", eLayoutGroup, 0, 0},
    {"TagToggle", eLayoutButton, kHideInfoCommand, 17013},
    {"", 0, 0, 0},
};

} // namespace

CMainSplitter::CMainSplitter(CSkinLayoutFile* file) : CGraphSplitWnd(file, kMainSplitterControls) {}

// The command id is the low word of wParam; the notification code in the high word is not looked
// at. FALSE reports the command as not handled, and the base class is not called for it.
BOOL CMainSplitter::OnCommand(WPARAM wParam, LPARAM)
{
    if (LOWORD(wParam) != kCollapseLeftCommand)
        return FALSE;
    OnCollapseLeft();
    return TRUE;
}

void CMainSplitter::OnCollapseLeft()
{
    CMainFrame* frame = GetMainFrame();
    CMarginWnd* margin = frame ? frame->MarginWindow() : nullptr;
    // Hidden until the pane change and the toggle updates are done, so the layouts in between
    // don't show on screen.
    if (margin)
        margin->ShowWindow(SW_HIDE);
    ShowPane(1, 0, 1);
    if (frame) {
        // With the left pane gone, the toggle that brings it back is turned on and the one for the
        // panel inside it is turned off.
        frame->EnableLeftToggle(1);
        frame->EnableTagToggle(0);
    }
    if (margin)
        margin->ShowWindow(SW_SHOW);
    if (frame)
        frame->UpdateLeftPaneMenuItem();
}

CStorySplitter::CStorySplitter(CSkinLayoutFile* file, const RECT& rect)
    : CGraphSplitWnd(file, kStorySplitterControls, &rect)
{
}

BOOL CStorySplitter::OnCommand(WPARAM wParam, LPARAM)
{
    if (LOWORD(wParam) != kCloseStoryCommand)
        return FALSE;
    OnCloseStoryboard();
    return TRUE;
}

void CStorySplitter::OnCloseStoryboard()
{
    if (CMainFrame* frame = GetMainFrame())
        frame->CloseStoryboardIfIdle();
}

CLeftSplitter::CLeftSplitter(CSkinLayoutFile* file, const RECT& rect)
    : CGraphSplitWnd(file, kLeftSplitterControls, &rect)
{
}

BOOL CLeftSplitter::OnCommand(WPARAM wParam, LPARAM)
{
    if (LOWORD(wParam) != kHideInfoCommand)
        return FALSE;
    OnHideInfoPanel();
    return TRUE;
}

void CLeftSplitter::OnHideInfoPanel()
{
    // The cast gives null when the parent is missing or is not a CLeftPane, and the panel call is
    // then skipped.
    if (auto* pane = dynamic_cast<CLeftPane*>(GetParent()))
        pane->ShowInfoPanelArea(0, 1, -1);
    if (CMainFrame* frame = GetMainFrame())
        frame->EnableTagToggle(1);
}

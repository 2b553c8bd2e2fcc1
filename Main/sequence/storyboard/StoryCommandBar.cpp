/*
 * Shows a storyboard view that belongs to another pane inside a button bar, and turns button
 * presses into calls on that view. Borrow comes first: it makes the bar the view's parent, hooks
 * callbacks into the view and its timeline, and places the view in the layout's rectangle. After
 * that the callbacks refresh the buttons, while presses go through OnCommand to RunCommand.
 * Without a view, commands are refused.
 */
#include "Main/sequence/storyboard/StoryCommandBar.h"

#include "Main/core/util/MyError.h"
#include "Main/sequence/playerwindow/PlayerControlBar.h"
#include "Main/sequence/storyboard/StoryboardPane.h"
#include "Main/sequence/storyboard/StoryboardView.h"
#include "Platform/ui/dialogs/MessageBox.h"
#include "Platform/ui/windows/Cursor.h"

namespace {

constexpr UINT kSplit = 101, kCombine = 102, kCopy = 103, kPaste = 104, kDelete = 105, kOpen = 106, kSave = 107;

// The ids are the ones RunCommand switches on and the names the ones EnableButton looks up, so a
// new button needs a row here and a case there.
const SkinControlDesc kBarControls[] = {
    {"Bar", eLayoutGroup, 0, 0},
    {"Copy", eLayoutButton, kCopy, 16978},
    {"Paste", eLayoutButton, kPaste, 16979},
    {"Del", eLayoutButton, kDelete, 16976},
    {"Combine", eLayoutButton, kCombine, 16980},
    {"Split", eLayoutButton, kSplit, 16981},
    {"Open", eLayoutButton, kOpen, 16974},
    {"Save", eLayoutButton, kSave, 16975},
    {"StoryRect", eLayoutRect, 0, 0},
    {"", 0, 0, 0},
};

} // namespace

CStoryCommandBar::CStoryCommandBar() : CGraphPanel("StoryCommand", kBarControls) {}

CStoryCommandBar::~CStoryCommandBar() = default;

void CStoryCommandBar::EnableButton(const char* name, bool on)
{
    // A name the layout does not have is ignored.
    if (CLayoutElement* button = layout.FindElement(name))
        button->Enable(on ? 1 : 0, 1);
}

void CStoryCommandBar::ResetButtons()
{
    // "Open" is left out, so a project can still be loaded when there is nothing to edit.
    for (const char* name : {"Copy", "Save", "Del", "Combine", "Paste", "Split"})
        EnableButton(name, false);
}

void CStoryCommandBar::UpdateButtons()
{
    if (!m_view) {
        ResetButtons();
        return;
    }
    CStoryTimeline* t = m_view->GetTimeline();
    const bool any = t->GetDuration() > 0;
    EnableButton("Save", any);
    EnableButton("Copy", any && t->GetSelection(nullptr) > 0);
    EnableButton("Del", any && t->GetSelection(nullptr) > 0);
    // Does not depend on the duration, so copied clips can be pasted into an empty storyboard.
    EnableButton("Paste", m_view->HasCopiedClips());
    EnableButton("Combine", t->CanCombine(t->GetSelectedClipIndices()));
    EnableButton("Split", t->CanSplitHere());
}

void CStoryCommandBar::Borrow(CStoryboardPane* pane, CPlayerControlBar* player)
{
    std::uint32_t colour = 0;
    RECT place{};
    // Checked before anything is changed: a layout without the place throws while the view still
    // has its old parent.
    if (!layout.GetRect("StoryRect", &place, &colour))
        throw EMyUIError();
    m_pane = pane;
    m_player = player;
    m_view = pane ? pane->View() : nullptr;
    if (!m_view)
        return;
    m_view->SetParent(this);
    m_view->SetMode(2);
    CStoryTimeline* t = m_view->GetTimeline();
    t->musicRefill = 1;
    // This callback and those below hold the bar's this pointer, so they must not be called once
    // the bar is gone.
    t->commandSink = [this](const char* name, bool on) { EnableButton(name, on); };
    m_view->stateChanged = [this] { UpdateButtons(); };
    // Without a player these three are not set here, which is why RunCommand tests stopPlayer
    // before calling it.
    if (m_player) {
        m_view->stopPlayer = [this] {
            if (m_player->GetPlayState() != CPlayerControlBar::eStopped)
                m_player->Stop(0);
        };
        m_view->seekPlayer = [this](std::uint32_t ms) {
            m_player->SeekTo(ms, 1);
            UpdateButtons();
        };
        m_view->durationChanged = [this] { m_player->UpdateRange(1); };
    }
    // The view is placed by hand because taking it in does not resize the bar, so no OnSize need
    // follow.
    RECT client;
    GetClientRect(&client);
    PlaceView(client.right, client.bottom);
    m_view->ShowWindow(SW_SHOW);
    UpdateButtons();
}

void CStoryCommandBar::PlaceView(int cx, int cy)
{
    RECT place{};
    std::uint32_t colour = 0;
    // The pane may have taken the view back while m_view still points to it; the parent test keeps
    // a resize of the bar from moving it then.
    if (!m_view || !m_view->GetSafeHwnd() || m_view->GetParent() != this || !layout.GetRect("StoryRect", &place, &colour))
        return;
    // Keeps the margins of the layout's design size: with a layout 800 wide and a place ending at
    // 790, a client width of 1000 puts the right edge at 990.
    const int right = cx - (layout.width - place.right);
    const int bottom = cy - (layout.height - place.bottom);
    m_view->MoveWindow(place.left, place.top, std::max<int>(right - place.left, 1), std::max<int>(bottom - place.top, 1));
}

void CStoryCommandBar::OnSize(UINT type, int cx, int cy)
{
    CGraphPanel::OnSize(type, cx, cy);
    PlaceView(cx, cy);
}

BOOL CStoryCommandBar::OnCommand(WPARAM wParam, LPARAM) { return RunCommand(LOWORD(wParam)); }

BOOL CStoryCommandBar::RunCommand(UINT id)
{
    if (!m_view)
        return FALSE;
    CWaitCursor wait;
    switch (id) {
    case kSplit: m_view->SplitOrCombine(true); break;
    case kCombine: m_view->SplitOrCombine(false); break;
    case kCopy: m_view->CopySelection(); break;
    case kPaste:
        // Playback ends before the clips change under it; the same holds for deleting.
        if (m_view->stopPlayer)
            m_view->stopPlayer();
        m_view->PasteClipboard();
        break;
    case kDelete:
        if (m_view->stopPlayer)
            m_view->stopPlayer();
        m_view->DeleteSelection();
        break;
    case kOpen: {
        std::string path, error;
        // Cancel keeps the present storyboard, but the break still refreshes the buttons and
        // returns the focus.
        if (m_pane && m_pane->AskSaveChanges() == IDCANCEL)
            break;
        // A cancelled file choice passes silently; only a load that was tried and failed is
        // reported.
        if (ChooseStoryProjectFile(this, 0, path) && !m_view->LoadProject(path.c_str(), &error))
            ReportProjectFailure(this, 0, path, error);
        break;
    }
    case kSave: {
        std::string path, error;
        if (ChooseStoryProjectFile(this, 1, path) && !m_view->SaveProject(path.c_str(), &error))
            ReportProjectFailure(this, 1, path, error);
        break;
    }
    // An unknown id returns here, leaving buttons and focus untouched.
    default: return FALSE;
    }
    UpdateButtons();
    m_view->SetFocus();
    return TRUE;
}

#pragma once

// The storyboard bar of the full-window editor (skin layout "StoryCommand"): the buttons "Copy",
// "Paste", "Del", "Combine", "Split", "Open" and "Save" above the place "StoryRect", where the
// storyboard pane's view is shown in the editor's mode while the editor is open. UI thread only.

#include "Main/ui/controls/GraphPanel.h"

class CPlayerControlBar;
class CStoryboardPane;
class CStoryboardView;

class CStoryCommandBar : public CGraphPanel
{
public:
    CStoryCommandBar();
    ~CStoryCommandBar() override;

    // Takes the pane's view into the bar in the editor's mode, with the player (may be null) on its
    // timeline. The pane takes it back with AdoptStoryboardView.
    void Borrow(CStoryboardPane* pane, CPlayerControlBar* player);
    void EnableButton(const char* name, bool on);
    // "Copy", "Save", "Del", "Combine", "Paste" and "Split" all disabled.
    void ResetButtons();
    // The buttons for the storyboard as it is now.
    void UpdateButtons();
    BOOL RunCommand(UINT id);
    CStoryboardView* View() const { return m_view; }

protected:
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void PlaceView(int cx, int cy);

    CStoryboardPane* m_pane = nullptr;
    CStoryboardView* m_view = nullptr;
    CPlayerControlBar* m_player = nullptr;
};

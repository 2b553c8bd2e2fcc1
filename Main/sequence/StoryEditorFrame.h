#pragma once

// The full-window storyboard editor (skin layout "VideoEdit"), which the main frame opens over its
// client area: the preview player at the top left, the storyboard bar with the storyboard pane's
// view along the bottom. Its close button ("Close") asks the frame to return (UM_CLOSE_MODE), which
// gives the view back to the pane. FIXME: the editor's tabs (music, texts, transitions and
// effects) are not built yet; their place shows what comes there. UI thread only.

#include "Main/ui/controls/GraphPanel.h"
#include "Main/ui/controls/HintPane.h"

#include <memory>

class CPlayerControlBar;
class CStoryCommandBar;
class CStoryboardPane;

class CStoryEditorFrame : public CGraphPanel
{
public:
    CStoryEditorFrame();
    ~CStoryEditorFrame() override;

    // Shows the pane's storyboard in the editor, with the player on its timeline.
    void BorrowStoryboard(CStoryboardPane* pane);
    CStoryCommandBar* CommandBar() const { return m_bar.get(); }
    CPlayerControlBar* Player() const { return m_player.get(); }

protected:
    int OnCreate() override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void PlaceParts(int cx, int cy);

    std::unique_ptr<CHintPane> m_body;
    std::unique_ptr<CPlayerControlBar> m_player;
    std::unique_ptr<CStoryCommandBar> m_bar;
};

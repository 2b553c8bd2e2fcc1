#pragma once

// The full-window storyboard editor (skin layout "VideoEdit"), which the main frame opens over its
// client area. FIXME: the editor's panes and tabs are not built yet and it holds no sequence
// player yet; the window shows its layout, and its close button ("Close") asks the frame to return
// (UM_CLOSE_MODE). UI thread only.

#include "Main/ui/controls/GraphPanel.h"
#include "Main/ui/controls/HintPane.h"

#include <memory>

class CStoryEditorFrame : public CGraphPanel
{
public:
    CStoryEditorFrame();
    ~CStoryEditorFrame() override;

protected:
    int OnCreate() override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    std::unique_ptr<CHintPane> m_body;
};

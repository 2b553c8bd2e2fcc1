#pragma once

// Fix mode's back pane (skin layout "FixBack"): laid over the left of the main window's top bar
// while the fix pane is open, with Back, which leaves fix mode as the fix pane's own Back does.
// UI thread only.

#include "Main/ui/controls/GraphPanel.h"

#include <functional>

class CFixBackPane : public CGraphPanel
{
public:
    // EMyUIError when the skin has no "FixBack" layout.
    CFixBackPane();
    std::function<void()> back;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

#pragma once

// What the full-window workspaces (the storyboard editor, the output window) and the panes tell the
// main frame that hosts them.

#include "Platform/ui/windows/WinMessages.h"

// A full-window workspace or a pane asks to be closed; the frame returns to browsing.
constexpr UINT UM_CLOSE_MODE = WM_USER + 300;

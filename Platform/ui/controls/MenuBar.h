#pragma once

// The menu bar of a top-level window: the popups of a menu (CMenu::CreateMenu or LoadMenu) shown
// in a bar above the window's client area, which becomes that much lower (the window gets WM_SIZE).
// Each popup is built from the menu's items when it opens, so enabling, checking and deleting
// items take effect the next time it opens; DrawMenuBar shows changes of the bar's own entries at
// once. A chosen item posts WM_COMMAND (the item's id, code 0) to the window. UI thread only.

#include "Platform/ui/windows/Wnd.h"

class CMenu;

// Attaches the menu (the caller keeps it alive while it is attached) or, with null, removes the
// bar. FALSE when the window does not exist or is not a top-level window.
BOOL SetMenu(HWND window, CMenu* menu);
// The attached menu, or null.
CMenu* GetMenu(HWND window);
// Shows the current texts and enabled states of the bar's entries.
BOOL DrawMenuBar(HWND window);

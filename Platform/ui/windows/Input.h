#pragma once

// The state of the keyboard and the mouse as the message being handled left it, and the window
// under a point of the screen. UI thread only.

#include "Platform/ui/windows/Wnd.h"

constexpr int VK_LBUTTON = 0x01;
constexpr int VK_RBUTTON = 0x02;
constexpr int VK_MBUTTON = 0x04;

// Negative (the high bit set) while the key or button is held: VK_SHIFT, VK_CONTROL, VK_MENU and
// the mouse buttons; 0 for keys the layer does not follow.
short GetKeyState(int virtualKey);
// The mouse position in screen coordinates.
BOOL GetCursorPos(POINT* point);
// The innermost window at a screen point, or null where no window of the program is.
CWnd* WindowFromPoint(POINT point);

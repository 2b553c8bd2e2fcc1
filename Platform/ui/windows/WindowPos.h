#pragma once

// Placing a window in one call: position, size, stacking and showing, as popups such as tips need.
// UI thread only.

#include "Platform/ui/windows/Wnd.h"

// Stacking places for SetWindowPos: above every window, including other programs' windows.
inline const HWND HWND_TOPMOST = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1));

constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;

// Moves and sizes the window (screen coordinates for top-level windows), puts it above all windows
// for HWND_TOPMOST, and shows or hides it; a window shown with SWP_NOACTIVATE does not take the
// activation (nor the keyboard focus). FALSE when the window does not exist.
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);

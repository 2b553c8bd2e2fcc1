#pragma once

// The screen: its size and depth, and reading back what windows and the screen show.

#include "Platform/ui/windows/Wnd.h"

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
// The width of a vertical scroll bar.
constexpr int SM_CXVSCROLL = 2;
// The window manager draws captions and frames outside the window here: these answer 0.
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXFRAME = 32;
constexpr int SM_CYFRAME = 33;
// The height of a menu bar (GetMenuBarHeight).
constexpr int SM_CYMENU = 15;

// SM_CXSCREEN or SM_CYSCREEN of the primary screen, SM_CXVSCROLL, SM_CYMENU; 0 without a display or
// for other indices.
int GetSystemMetrics(int index);
// The height a menu bar (controls/MenuBar.h) takes above the client area.
int GetMenuBarHeight();
// Bits per pixel of the primary screen (32 where windows are composed in 32 bits).
int GetScreenDepth();

// Copies the area (client coordinates, clipped to the client area) of the window's pixels into
// 32-bit blue-green-red-x rows `pitch` bytes apart, starting at the area's clipped top-left.
// False when the window does not exist or nothing of the area lies inside it.
bool ReadWindowPixels(HWND window, const RECT& area, void* pixels, int pitch);
// The same for an area of the primary screen (screen coordinates); false when the screen cannot
// be read back on this platform.
bool ReadScreenPixels(const RECT& area, void* pixels, int pitch);

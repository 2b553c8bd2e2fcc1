#pragma once

// What a full-screen show needs of the desktop: the full-screen state of a top-level window, a
// window shaped by a mask, and the mouse pointer hidden over the program. UI thread only.

#include "Platform/base/WinTypes.h"

#include <cstdint>
#include <vector>

struct HWND__;
using HWND = HWND__*;

// Puts a top-level window into the desktop's full-screen state, or back. FALSE when the window
// does not exist.
BOOL SetWindowFullScreen(HWND window, bool fullScreen);
bool IsWindowFullScreen(HWND window);

// Shapes the window: only the pixels whose mask byte is non-zero (width x height bytes, rows top
// down) stay part of it; an empty mask makes it rectangular again.
BOOL SetWindowMask(HWND window, const std::vector<std::uint8_t>& mask, int width, int height);

// The display counter of the mouse pointer, as ShowCursor: each FALSE hides it one step more,
// each TRUE shows it one step; the pointer is hidden over the program's windows while the
// counter is below 0. Answers the new counter.
int ShowCursor(BOOL show);

#pragma once

// Mouse cursors: the standard shapes, set on a window for as long as the mouse is over it or it
// holds the capture.

#include "Platform/base/WinTypes.h"

class CWnd;

enum eStandardCursor : int
{
    IDC_ARROW = 32512,
    IDC_IBEAM = 32513,
    IDC_WAIT = 32514,
    IDC_SIZENWSE = 32642,
    IDC_SIZENESW = 32643,
    IDC_SIZEWE = 32644,
    IDC_SIZENS = 32645,
    IDC_SIZEALL = 32646,
    IDC_HAND = 32649,
};

struct CursorHandle;
using HCURSOR = const CursorHandle*;

// The shared handle of a standard cursor; standard cursors are never destroyed.
HCURSOR LoadStandardCursor(eStandardCursor shape);
// Shows the cursor over the window; answers the one it had (the arrow when none was set).
HCURSOR SetWindowCursor(CWnd* window, HCURSOR cursor);
HCURSOR GetWindowCursor(const CWnd* window);

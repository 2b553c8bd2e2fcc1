#pragma once

// Mouse cursors. Before each mouse move a window receives WM_SETCURSOR; a handler that sets its own
// cursor with SetCursor answers TRUE, otherwise the arrow is shown.

#include "Platform/ui/windows/Wnd.h"

struct CursorShape;
using HCURSOR = const CursorShape*;

constexpr int IDC_ARROW = 32512;
constexpr int IDC_IBEAM = 32513;
constexpr int IDC_WAIT = 32514;
constexpr int IDC_CROSS = 32515;
constexpr int IDC_SIZENWSE = 32642;
constexpr int IDC_SIZENESW = 32643;
constexpr int IDC_SIZEWE = 32644;
constexpr int IDC_SIZENS = 32645;
constexpr int IDC_SIZEALL = 32646;
constexpr int IDC_NO = 32648;
constexpr int IDC_HAND = 32649;
constexpr int IDC_APPSTARTING = 32650;
// The desktop theme's open and closed hands, for pictures that can be dragged around.
constexpr int IDC_GRAB_OPEN = 2011;
constexpr int IDC_GRAB_CLOSED = 2012;

constexpr LPARAM HTCLIENT = 1;

// One of the system's cursors by id; null for an unknown id.
HCURSOR LoadCursor(int id);
// Shows the cursor over the window the mouse is over (or the capture window); answers the one
// shown before. UI thread only.
HCURSOR SetCursor(HCURSOR cursor);

// Shows the wait cursor over every window of the program for as long as it lives. UI thread only.
class CWaitCursor
{
public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
};

#pragma once

// A window's own scroll bars and the scrolling of its pixels. A bar appears at the right (vertical)
// or bottom (horizontal) edge once its range holds more than a page, and its space is taken from
// the client area (the window then receives WM_SIZE). Clicks and drags on a bar reach the window as
// WM_VSCROLL or WM_HSCROLL with the SB_ code in the low word of wParam (and, for SB_THUMBTRACK and
// SB_THUMBPOSITION, the thumb position above it: GET_SCROLLPOS_WPARAM, or GetScrollInfo's
// nTrackPos); the bar does not move by itself: the window sets its position.
//
// UI thread only.

#include "Platform/ui/windows/Wnd.h"

constexpr DWORD WS_VSCROLL = 0x00200000u;
constexpr DWORD WS_HSCROLL = 0x00100000u;

// Which bar.
constexpr int SB_HORZ = 0;
constexpr int SB_VERT = 1;

constexpr UINT SIF_RANGE = 0x0001;
constexpr UINT SIF_PAGE = 0x0002;
constexpr UINT SIF_POS = 0x0004;
constexpr UINT SIF_TRACKPOS = 0x0010;
constexpr UINT SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;

// The positions run from nMin to nMax - max(nPage, 1) + 1: a page shows nPage of the range.
struct SCROLLINFO
{
    UINT cbSize = sizeof(SCROLLINFO);
    UINT fMask = 0;
    int nMin = 0;
    int nMax = 0;
    UINT nPage = 0;
    int nPos = 0;
    int nTrackPos = 0;
};

// Sets the fields named by fMask (the bar is made on first use) and answers the position, clamped
// to the range. 0 when the window does not exist.
int SetScrollInfo(HWND window, int bar, const SCROLLINFO* info, BOOL redraw = TRUE);
// Fills the fields named by fMask; nTrackPos is the thumb's place while it is dragged, else the
// position. FALSE when the window has never had that bar.
BOOL GetScrollInfo(HWND window, int bar, SCROLLINFO* info);
// The position, or 0 when the window has no such bar.
int GetScrollPos(HWND window, int bar);
// Answers the previous position.
int SetScrollPos(HWND window, int bar, int position, BOOL redraw = TRUE);

// Moves the pixels of the client area (or of `scroll`, clipped by `clip`) by (dx, dy) and
// invalidates the part they uncovered. Areas already waiting for WM_PAINT move with the pixels.
BOOL ScrollWindow(HWND window, int dx, int dy, const RECT* scroll = nullptr, const RECT* clip = nullptr);

#pragma once

// The program's one progress popup: a borderless skinned window with a bar and a line of caption,
// colon and percentage, shown while a long operation runs on the UI thread. Making the object
// shows the popup centred on the screen (where the first one of the run stood), disables the owner
// and takes the mouse and the keyboard, as a modal dialog would, though no modal loop runs: the
// operation calls SetPos from its own loop, which handles the popup's messages, draws the bar and
// answers 0 once the user cancelled with Escape. Destroying the object gives the owner its input
// back.
//
// Only one progress window exists at a time: apart from the last position, the state is shared by
// every object, so a caller destroys one before making the next. UI thread only (SetPos may also
// be called from a timing thread while the UI thread is blocked; it then only draws).

#include "Platform/base/WinTypes.h"

#include <cstdint>

struct HWND__;
using HWND = HWND__*;
class CDC;

class CProgressWindow
{
public:
    // Shows the popup for the owner. Raises EMyUIError when a skin picture is missing and
    // EMyDDrawError when there is no display, both before any window exists.
    explicit CProgressWindow(HWND owner);
    // Not virtual: every progress object is destroyed as a CProgressWindow.
    ~CProgressWindow();
    CProgressWindow(const CProgressWindow&) = delete;
    CProgressWindow& operator=(const CProgressWindow&) = delete;

    // Handles the popup's waiting messages, then shows position of total (a position beyond the
    // total as the total). 1 go on; 0 once cancelled (nothing is drawn then). A repeated position
    // draws nothing, even for another total. The bar only grows: shorter bars show once it is back
    // at 0 or after Reset or SetText with redraw.
    virtual int SetPos(std::uint32_t position, std::uint32_t total);
    // A new caption (unless null or empty), the skin pictures loaded again, the cancel flag and the
    // bar cleared; nothing drawn. Always 1.
    virtual int Reset(const char* caption);
    virtual void ClearCancel();
    // Asks the question (kept; the previous one when null) in a Yes/No box over the popup: 1 when
    // the user confirms cancelling; otherwise the cancel flag is cleared, the owner updated and
    // every waiting message handled, and 0.
    virtual int ConfirmCancel(const char* question);
    // The caption from a UI text.
    virtual void SetTextId(int id, int redraw);
    // A new caption (unless null or empty); with redraw the bar is forgotten and drawn anew.
    virtual void SetText(const char* caption, int redraw);
    virtual void SetQuestionId(int id);
    // A message box of the type over the popup (caption "Tavelor"), its answer. The popup lets go
    // of the mouse while the box is up, so that the box's buttons take clicks.
    int Ask(const char* text, UINT type);
    virtual HWND GetHwnd();
    // Handles the popup's waiting messages: the cancel flag.
    virtual int PumpMessages();
    virtual void Redraw();

    // Draws the popup into the context (the window's procedure, SetPos, SetText and Redraw).
    static void PaintProgress(CDC* dc);

private:
    std::uint32_t m_lastPosition = 0xFFFFFFFF;
};

// The popup's window procedure: Escape and destruction cancel; closing does nothing.
LRESULT ProgressWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

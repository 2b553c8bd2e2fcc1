#pragma once

// Window objects in the shape the system's windows are written in: a handle, a WindowProc that
// receives every message, and overridable handlers for the standard ones. Each window stands on
// one Qt widget, which only forwards what happens to it; all decisions are made here.
//
// Threads: a window is created, used and destroyed on the UI thread. ::PostMessage, ::SendMessage
// and IsWindow may be called from any thread.

#include "Platform/base/WinMessages.h"

#include <memory>
#include <string>

struct HWND__;
using HWND = HWND__*;
using UINT_PTR = std::uintptr_t;

class CDC;
class CFont;
class CWnd;
class QDialog;
class QWidget;

// Posts a message to the window's queue and returns at once; FALSE when the window no longer
// exists (a payload block then stays with the caller). Messages posted by one thread to one window
// arrive in the order posted.
BOOL PostMessage(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

// Calls the window's WindowProc. From the UI thread the call is direct; from another thread it
// waits until the UI thread has handled it (the UI thread must not be blocked waiting for the
// sender: use PumpMessagesUntil there). Answers 0 when the window does not exist or goes away.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

BOOL IsWindow(HWND window);

// Takes the messages of that number already posted to the window out of its queue (PeekMessage
// with PM_REMOVE filtered on one message); those posted later arrive. Any thread.
void RemovePostedMessages(HWND window, UINT message);

// Draws pixels (32 bits blue-green-red-x, 24 bits blue-green-red, or 16 bits 5-6-5; rows top-down,
// `pitch` bytes apart) of the source rectangle into the window's client area at (x, y), stretched to
// width x height. Any thread: on the UI thread it draws at once; from another thread it hands a
// copy to the UI thread, which draws it in order with the window's messages. FALSE when the window
// does not exist or the pixels or rectangle are refused.
BOOL PresentPixels(HWND window, int x, int y, int width, int height, const void* pixels, int pixelWidth,
                   int pixelHeight, int pitch, int bitsPerPixel, const RECT& source);

// Ends the mouse capture; the window that had it receives WM_CAPTURECHANGED.
BOOL ReleaseCapture();

// A modal box or loop is about to show. The mouse capture ends unless `loopWindow` holds it (a menu
// tracks the mouse with its own): the window that had it receives WM_CAPTURECHANGED and drops what
// its held button was doing, so that a release after the box does not finish it. Any mouse or
// keyboard grab of the toolkit's ends too: kept, it would take the box's clicks to the window the
// box blocks, which drops them, and the box could not be answered with the mouse. Every modal box
// and loop of the layer starts here (RunModalLoop, RunModalDialog, the dialogs, the menus).
// UI thread only.
void ReleaseMouseForModal(const CWnd* loopWindow = nullptr);
// Shows a toolkit dialog modally (its exec) once ReleaseMouseForModal has run; answers exec's
// result. UI thread only.
int RunModalDialog(QDialog& dialog);

// Handles only what waits for one window, as a PeekMessage loop filtered on it: its posted
// messages, its input, and messages other threads send. Messages posted to other windows wait, in
// their order, until the message loop runs again; their timer ticks are not made meanwhile.
// UI thread only.
void DispatchWindowMessages(HWND window);
// Handles every message waiting on the UI thread, without waiting for more. UI thread only.
void DispatchPendingMessages();

class CWnd
{
public:
    CWnd();
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // Makes the window: WS_CHILD windows live in the parent's client area, WS_POPUP windows and
    // windows without a parent are top-level. Sends WM_CREATE; FALSE when OnCreate answers -1.
    BOOL Create(const char* text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0);
    // Sends WM_DESTROY (parent before children), removes the window and its children, then sends
    // WM_NCDESTROY (children before parent) and calls PostNcDestroy.
    BOOL DestroyWindow();

    HWND m_hWnd = nullptr;
    HWND GetSafeHwnd() const { return m_hWnd; }
    // The window object of a handle; UI thread only; null when the window is gone.
    static CWnd* FromHandle(HWND window);

    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    // Geometry: client rectangles start at (0, 0); window rectangles are in screen coordinates.
    void GetClientRect(RECT* rect) const;
    void GetWindowRect(RECT* rect) const;
    void ClientToScreen(POINT* point) const;
    void ClientToScreen(RECT* rect) const;
    void ScreenToClient(POINT* point) const;
    void ScreenToClient(RECT* rect) const;
    // Position in the parent's client coordinates (screen coordinates for top-level windows).
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
    void MoveWindow(const RECT& rect, BOOL repaint = TRUE);
    BOOL ShowWindow(int command);
    BOOL IsWindowVisible() const;
    // A top-level window that fills the desktop's work area (maximized).
    BOOL IsZoomed() const;
    BOOL IsIconic() const;
    // Shows the window in front of the others and activates it; a minimized window comes back in
    // the state it had before (a maximized one stays maximized).
    BOOL SetForegroundWindow();
    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowEnabled() const;
    void SetWindowText(const char* text);
    std::string GetWindowText() const;
    CWnd* GetParent() const;
    // Moves a child window into another parent, at the same position in the new parent's client
    // area and as visible as it was; answers the old parent.
    CWnd* SetParent(CWnd* newParent);
    UINT GetDlgCtrlID() const;
    CWnd* GetDlgItem(UINT id) const;
    DWORD GetStyle() const;

    // Painting: invalid areas collect until the next WM_PAINT, whose handler draws them through
    // a CPaintDC. Drawing through a CClientDC shows at once and is not repainted.
    void Invalidate(BOOL erase = TRUE);
    void InvalidateRect(const RECT* rect, BOOL erase = TRUE);
    void ValidateRect(const RECT* rect);
    void UpdateWindow();
    BOOL GetUpdateRect(RECT* rect) const;

    CWnd* SetFocus();
    static CWnd* GetFocus();
    CWnd* SetCapture();
    static CWnd* GetCapture();

    // WM_TIMER with the id every `elapse` ms; setting an id again restarts it.
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse);
    BOOL KillTimer(UINT_PTR id);

    // Runs a nested message loop until EndModalLoop; answers its result. The mouse capture of any
    // other window ends first (ReleaseMouseForModal).
    int RunModalLoop();
    void EndModalLoop(int result);
    bool IsInModalLoop() const;
    // The window whose modal loop runs innermost, null when none does. UI thread only.
    static CWnd* InnermostModalLoop();

    // The Qt widget behind the window, for the rest of this layer and its tests.
    QWidget* Widget() const;

    // ---- Styles and fonts of controls
    // Removes, then adds style bits; TRUE when the style changed. The window is not redrawn.
    BOOL ModifyStyle(DWORD remove, DWORD add);
    // The font WM_SETFONT gave the window, null for the default; the caller keeps it alive.
    CFont* GetFont() const;

protected:
    virtual int OnCreate();
    virtual void OnDestroy() {}
    virtual void PostNcDestroy() {}
    virtual void OnPaint();
    virtual BOOL OnEraseBkgnd(CDC* dc);
    virtual void OnSize(UINT type, int cx, int cy) { (void)type, (void)cx, (void)cy; }
    virtual void OnMove(int x, int y) { (void)x, (void)y; }
    virtual void OnShowWindow(BOOL show) { (void)show; }
    virtual void OnClose();
    virtual void OnMouseMove(UINT flags, POINT point) { (void)flags, (void)point; }
    virtual void OnLButtonDown(UINT flags, POINT point) { (void)flags, (void)point; }
    virtual void OnLButtonUp(UINT flags, POINT point) { (void)flags, (void)point; }
    virtual void OnLButtonDblClk(UINT flags, POINT point) { (void)flags, (void)point; }
    virtual void OnRButtonDown(UINT flags, POINT point) { (void)flags, (void)point; }
    virtual void OnRButtonUp(UINT flags, POINT point) { (void)flags, (void)point; }
    virtual void OnRButtonDblClk(UINT flags, POINT point) { (void)flags, (void)point; }
    virtual void OnMButtonDown(UINT flags, POINT point) { (void)flags, (void)point; }
    virtual void OnMButtonUp(UINT flags, POINT point) { (void)flags, (void)point; }
    // The point is in screen coordinates; TRUE when handled.
    virtual BOOL OnMouseWheel(UINT flags, short delta, POINT point);
    virtual void OnMouseLeave() {}
    // An Escape no child window takes goes up to its parent window: a workspace can take it as its
    // way back wherever the focus rests inside it. Other keys stop here.
    virtual void OnKeyDown(UINT key, UINT repeat, UINT flags);
    virtual void OnKeyUp(UINT key, UINT repeat, UINT flags) { (void)key, (void)repeat, (void)flags; }
    virtual void OnChar(UINT character, UINT repeat, UINT flags) { (void)character, (void)repeat, (void)flags; }
    virtual void OnTimer(UINT_PTR id) { (void)id; }
    virtual void OnSetFocus(CWnd* old) { (void)old; }
    virtual void OnKillFocus(CWnd* next) { (void)next; }
    virtual void OnCaptureChanged(CWnd* next) { (void)next; }
    // WM_COMMAND and WM_NOTIFY from child controls; TRUE when handled.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);

private:
    friend class CWndWidget;
    friend class CPaintDC;
    friend class CClientDC;
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// ---- Timers on a clock the caller advances
// While the manual clock is on, SetTimer schedules on it instead of the system's clock, and
// AdvanceTimerClock moves it on by `ms`, sending each WM_TIMER that falls due in the order of its
// due time (a periodic timer as often as its interval fits). For tests that must not depend on how
// fast the machine is. Turning the clock off or on drops the timers it holds. UI thread only.
void UseManualTimerClock(bool on);
void AdvanceTimerClock(UINT ms);

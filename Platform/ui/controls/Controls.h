#pragma once

// Standard controls on the window layer: an owner-drawn push button and an owner-drawn label, the
// record their DrawItem receives, the system colours and the tooltip the controls share.

#include "Platform/ui/resources/WindowStyles.h"
#include "Platform/ui/windows/Wnd.h"

#include <string>

class CDC;

// The notifications and messages of buttons.
constexpr WORD BN_CLICKED = 0;
constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr UINT BST_UNCHECKED = 0;
constexpr UINT BST_CHECKED = 1;

// Item states of an owner-draw request.
constexpr UINT ODS_SELECTED = 0x0001;
constexpr UINT ODS_GRAYED = 0x0002;
constexpr UINT ODS_DISABLED = 0x0004;
constexpr UINT ODS_CHECKED = 0x0008;
constexpr UINT ODS_FOCUS = 0x0010;

constexpr UINT ODT_MENU = 1;
constexpr UINT ODT_STATIC = 5;
constexpr UINT ODT_BUTTON = 4;

// What an owner-drawn control or menu item is asked to draw.
struct DRAWITEMSTRUCT
{
    UINT CtlType = 0;
    UINT CtlID = 0;
    UINT itemID = 0;
    UINT itemState = 0;
    CWnd* hwndItem = nullptr;
    CDC* hDC = nullptr;
    RECT rcItem{};
    std::uintptr_t itemData = 0;
    UINT itemAction = 0; // ODA_ value: what changed
};

// What an owner-drawn menu item answers when it is measured.
struct MEASUREITEMSTRUCT
{
    UINT CtlType = ODT_MENU;
    UINT itemID = 0;
    UINT itemWidth = 0;
    UINT itemHeight = 0;
    std::uintptr_t itemData = 0;
};

// System colours the controls use.
constexpr int COLOR_MENU = 4;
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_MENUTEXT = 7;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_BTNHIGHLIGHT = 20;
// System colours of tables and tips.
constexpr int COLOR_WINDOWFRAME = 6;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_3DDKSHADOW = 21;
constexpr int COLOR_INFOTEXT = 23;
constexpr int COLOR_INFOBK = 24;
constexpr int COLOR_3DFACE = COLOR_BTNFACE;
constexpr int COLOR_3DSHADOW = COLOR_BTNSHADOW;
constexpr int COLOR_3DHILIGHT = COLOR_BTNHIGHLIGHT;
COLORREF GetSysColor(int index);

// An owner-drawn push button: it captures the mouse while the left button is down, shows itself
// pushed while the mouse is over it, and on a release over it sends WM_COMMAND (id, BN_CLICKED) to
// its parent. The look is DrawItem's, called from WM_PAINT with the item state.
class CButton : public CWnd
{
public:
    BOOL Create(const char* text, DWORD style, const RECT& rect, CWnd* parent, UINT id);
    // Whether the button is drawn pushed: the left button went down on it and the mouse is over it.
    bool IsPushed() const { return m_tracking && m_over; }

protected:
    virtual void DrawItem(DRAWITEMSTRUCT* item) { (void)item; }
    void OnPaint() override;
    void OnLButtonDown(UINT flags, POINT point) override;
    void OnLButtonUp(UINT flags, POINT point) override;
    void OnMouseMove(UINT flags, POINT point) override;
    void OnCaptureChanged(CWnd* next) override;
    void OnSetFocus(CWnd* old) override;
    void OnKillFocus(CWnd* next) override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }

private:
    bool m_tracking = false;
    bool m_over = false;
    bool m_focused = false;
};

// An owner-drawn label; it takes no mouse input.
class CStatic : public CWnd
{
public:
    BOOL Create(const char* text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0xFFFF);

protected:
    virtual void DrawItem(DRAWITEMSTRUCT* item) { (void)item; }
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
};

// The tooltip the controls of a process share: each window may carry one text, shown when the
// mouse rests over it.
class CToolTipCtrl
{
public:
    void AddTool(CWnd* window, const char* text);
    void UpdateTipText(const char* text, CWnd* window);
    std::string GetText(CWnd* window) const;
};

// Mouse-leave notices come to every window of the layer without asking; kept for the callers'
// shape: answers TRUE.
BOOL TrackMouseLeave(CWnd* window);

// Raises the window above its siblings.
void BringWindowToTop(CWnd* window);

// The next window of a group of sibling controls: groups start at a window with WS_GROUP and run
// to the next such window; wraps around inside the group. Null for a window without a parent.
CWnd* GetNextDlgGroupItem(CWnd* parent, CWnd* control, BOOL previous = FALSE);

// A scroll bar's type. The toolkit's sliders and scroll bars are ordinary windows that draw
// themselves and report to their owner with WM_HSCROLL and WM_VSCROLL.
class CScrollBar : public CWnd
{
};

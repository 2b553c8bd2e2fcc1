#pragma once

// The up-down control: two arrow buttons that step a position inside a range. With UDS_SETBUDDYINT
// each step also shows the position as a decimal number in the buddy window (with UDS_AUTOBUDDY the
// control made just before it in the same parent). Each step tells the parent WM_VSCROLL
// (SB_THUMBPOSITION with the position, the control's handle in lParam). UI thread only.

#include "Platform/ui/windows/Wnd.h"

constexpr UINT UDM_SETPOS = WM_USER + 103;
constexpr UINT UDM_GETPOS = WM_USER + 104;
constexpr UINT UDM_SETBUDDY = WM_USER + 105;
constexpr UINT UDM_GETBUDDY = WM_USER + 106;
constexpr UINT UDM_SETBASE = WM_USER + 109;
constexpr UINT UDM_GETBASE = WM_USER + 110;
constexpr UINT UDM_SETRANGE32 = WM_USER + 111;
constexpr UINT UDM_GETRANGE32 = WM_USER + 112;

constexpr DWORD UDS_WRAP = 0x0001;
constexpr DWORD UDS_SETBUDDYINT = 0x0002;
constexpr DWORD UDS_AUTOBUDDY = 0x0010;
constexpr DWORD UDS_ARROWKEYS = 0x0020;
constexpr DWORD UDS_NOTHOUSANDS = 0x0080;

class CSpinButtonCtrl : public CWnd
{
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    void SetRange32(int lower, int upper);
    void GetRange32(int& lower, int& upper) const;
    // The position kept inside the range; answers the one before.
    int SetPos(int position);
    int GetPos() const { return m_position; }
    // 10 or 16; answers the one before, 0 for another base.
    int SetBase(int base);
    CWnd* SetBuddy(CWnd* buddy);
    CWnd* GetBuddy() const;
    // One step up (+1) or down (-1), as a click on an arrow does.
    void Step(int direction);

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnLButtonDown(UINT flags, POINT point) override;
    void OnLButtonUp(UINT flags, POINT point) override;

private:
    int m_lower = 0;
    int m_upper = 100;
    int m_position = 0;
    int m_base = 10;
    HWND m_buddy = nullptr;
    int m_pressed = 0; // +1 the upper arrow is held, -1 the lower one
};

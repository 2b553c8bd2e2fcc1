/*
 * Keeps a position inside a range and steps it when the upper or lower half of the control is
 * clicked. OnLButtonDown picks the direction and calls Step, which stores the new position, writes
 * it to the buddy if the style asks for that, and then tells the parent. WindowProc offers the
 * same operations as UDM_ messages, so both routes share one state. The buddy is held as a window
 * handle and looked up at each use.
 */
#include "Platform/ui/controls/SpinButton.h"

#include "Platform/ui/controls/Controls.h"
#include "Platform/ui/controls/EditControl.h"
#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/windows/WindowDc.h"
#include "Platform/ui/windows/WndWidget.h"

#include <algorithm>
#include <cstdio>
#include <utility>

BOOL CSpinButtonCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!CWnd::Create("", style | WS_CHILD, rect, parent, id))
        return FALSE;
    if ((style & UDS_AUTOBUDDY) && parent && parent->Widget()) {
        // The buddy is the control made just before this one.
        CWnd* previous = nullptr;
        // Qt lists children in the order they were added, so the last control met before this one
        // is the buddy. Children without an owning CWnd are skipped; if none is found, the buddy
        // is set to null.
        for (QObject* child : parent->Widget()->children()) {
            auto* host = dynamic_cast<CWndWidget*>(child);
            if (!host || !host->Owner())
                continue;
            if (host->Owner() == this)
                break;
            previous = host->Owner();
        }
        SetBuddy(previous);
    }
    return TRUE;
}

void CSpinButtonCtrl::SetRange32(int lower, int upper)
{
    m_lower = lower;
    m_upper = upper;
}

void CSpinButtonCtrl::GetRange32(int& lower, int& upper) const
{
    lower = m_lower;
    upper = m_upper;
}

int CSpinButtonCtrl::SetPos(int position)
{
    const int before = m_position;
    // The range may be given high to low, while clamp needs its bounds in order.
    m_position = std::clamp(position, std::min(m_lower, m_upper), std::max(m_lower, m_upper));
    return before;
}

int CSpinButtonCtrl::SetBase(int base)
{
    if (base != 10 && base != 16)
        return 0;
    return std::exchange(m_base, base);
}

CWnd* CSpinButtonCtrl::SetBuddy(CWnd* buddy)
{
    CWnd* before = GetBuddy();
    m_buddy = buddy ? buddy->GetSafeHwnd() : nullptr;
    return before;
}

CWnd* CSpinButtonCtrl::GetBuddy() const { return CWnd::FromHandle(m_buddy); }

void CSpinButtonCtrl::Step(int direction)
{
    const int low = std::min(m_lower, m_upper), high = std::max(m_lower, m_upper);
    // A range given high to low steps the other way, as the system's control does.
    int next = m_position + (m_lower <= m_upper ? direction : -direction);
    // At 100 in a range of 0 to 100, a step up gives 101: with UDS_WRAP it becomes 0, otherwise
    // the call ends here and neither buddy nor parent hears of it.
    if (next < low || next > high) {
        if (!(GetStyle() & UDS_WRAP))
            return;
        next = next < low ? high : low;
    }
    // Stored before the buddy and parent are told, so a handler that calls GetPos reads the new
    // position.
    m_position = next;
    if (CWnd* buddy = GetBuddy(); buddy && (GetStyle() & UDS_SETBUDDYINT)) {
        char text[32];
        std::snprintf(text, sizeof text, m_base == 16 ? "0x%X" : "%d", m_position);
        if (auto* edit = dynamic_cast<CEdit*>(buddy))
            edit->SetText(text);
        else
            buddy->SetWindowText(text);
    }
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_VSCROLL, MAKESCROLLWPARAM(SB_THUMBPOSITION, m_position), reinterpret_cast<LPARAM>(m_hWnd));
}

LRESULT CSpinButtonCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    // The position travels in the low 16 bits and is read as signed, so 0xFFFF sets -1; UDM_GETPOS
    // hands -1 back as 65535.
    case UDM_SETPOS: return SetPos(static_cast<short>(lParam & 0xFFFF));
    case UDM_GETPOS: return m_position & 0xFFFF;
    case UDM_SETBUDDY: return reinterpret_cast<LRESULT>(SetBuddy(CWnd::FromHandle(reinterpret_cast<HWND>(wParam))));
    case UDM_GETBUDDY: return reinterpret_cast<LRESULT>(GetBuddy());
    case UDM_SETBASE: return SetBase(static_cast<int>(wParam));
    case UDM_GETBASE: return m_base;
    case UDM_SETRANGE32: SetRange32(static_cast<int>(wParam), static_cast<int>(lParam)); return 0;
    case UDM_GETRANGE32:
        // Either pointer may be null when the caller wants one bound only.
        if (wParam)
            *reinterpret_cast<int*>(wParam) = m_lower;
        if (lParam)
            *reinterpret_cast<int*>(lParam) = m_upper;
        return 0;
    default: return CWnd::WindowProc(message, wParam, lParam);
    }
}

void CSpinButtonCtrl::OnPaint()
{
    CPaintDC dc(this);
    RECT r;
    GetClientRect(&r);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const int middle = (r.top + r.bottom) / 2;
    const RECT halves[2] = {RECT{r.left, r.top, r.right, middle}, RECT{r.left, middle, r.right, r.bottom}};
    CBrush frame(RGB(127, 157, 185));
    for (int i = 0; i < 2; ++i) {
        const bool pressed = m_pressed == (i == 0 ? 1 : -1);
        dc.FillSolidRect(halves[i], pressed ? RGB(200, 210, 225) : face);
        dc.FrameRect(halves[i], &frame);
        // A small filled triangle, pointing up in the upper half and down in the lower one.
        const RECT& h = halves[i];
        const int cx = (h.left + h.right) / 2, cy = (h.top + h.bottom) / 2;
        // A quarter of the width or a third of the height, whichever is less, and at least 1: a
        // half of 20 by 12 gives 4 rows, which are 1, 3, 5 and 7 pixels wide from the tip.
        const int size = std::max(1, std::min((h.right - h.left) / 4, (h.bottom - h.top) / 3));
        for (int row = 0; row < size; ++row) {
            const int y = i == 0 ? cy - size / 2 + row : cy + size / 2 - row;
            dc.FillSolidRect(RECT{cx - row, y, cx + row + 1, y + 1}, GetSysColor(COLOR_BTNTEXT));
        }
    }
}

void CSpinButtonCtrl::OnLButtonDown(UINT, POINT point)
{
    RECT r;
    GetClientRect(&r);
    // The sign serves both as the step direction and as the mark OnPaint uses to shade the held
    // half.
    m_pressed = point.y < (r.top + r.bottom) / 2 ? 1 : -1;
    Invalidate(FALSE);
    Step(m_pressed);
}

void CSpinButtonCtrl::OnLButtonUp(UINT, POINT)
{
    m_pressed = 0;
    Invalidate(FALSE);
}

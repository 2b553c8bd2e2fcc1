#include "Main/ui/grid/GridTitleTip.h"

#include "Main/ui/grid/GridTypes.h"
#include "Platform/ui/controls/Controls.h"
#include "Platform/ui/windows/Input.h"
#include "Platform/ui/windows/SystemSettings.h"
#include "Platform/ui/windows/WindowDc.h"
#include "Platform/ui/windows/WindowPos.h"

#include <chrono>

namespace {

DWORD TickCount()
{
    using namespace std::chrono;
    return static_cast<DWORD>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool Inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

} // namespace

CGridTitleTip::CGridTitleTip() : m_doubleClickTime(GetDoubleClickTime()) {}

CGridTitleTip::~CGridTitleTip() { DestroyTip(); }

BOOL CGridTitleTip::Create(CWnd* parent)
{
    if (m_hWnd)
        return TRUE;
    m_parent = parent;
    return CWnd::Create("", WS_POPUP | WS_BORDER, RECT{0, 0, 1, 1}, nullptr, 0);
}

void CGridTitleTip::DestroyTip()
{
    if (m_hWnd)
        DestroyWindow();
}

void CGridTitleTip::HideTip()
{
    if (!m_hWnd)
        return;
    if (GetCapture() == this)
        ReleaseCapture();
    ShowWindow(SW_HIDE);
}

void CGridTitleTip::ShowTip(RECT title, const std::string& text, int xOffset, const RECT* hover, const LOGFONT* font,
                            COLORREF textColor, COLORREF bkColor)
{
    if (!m_hWnd && (!m_parent || !Create(m_parent)))
        return;
    if (title.right <= title.left || title.bottom <= title.top || IsWindowVisible())
        return;
    // One pixel more right and down: the rectangles are inclusive.
    RECT area = hover ? *hover : title;
    area.right += 1;
    area.bottom += 1;
    m_parent->ClientToScreen(&area);
    m_hoverScreen = area;
    if (!CWnd::GetFocus())
        return;
    m_parent->ClientToScreen(&title);
    m_text = " " + text + " ";
    LOGFONT logFont{};
    if (font) {
        logFont = *font;
    } else if (auto* parentFont = reinterpret_cast<const CFont*>(m_parent->SendMessage(WM_GETFONT));
               !parentFont || !parentFont->GetLogFont(&logFont)) {
        GetMessageFont(&logFont);
    }
    m_font.CreateFontIndirect(&logFont);
    CClientDC dc(this);
    dc.SelectObject(&m_font);
    const SIZE extent = dc.GetTextExtent(m_text.c_str(), static_cast<int>(m_text.size()));
    TEXTMETRIC tm;
    dc.GetTextMetrics(&tm);
    dc.SelectObject(static_cast<CFont*>(nullptr));
    if (title.left + 2 * xOffset + extent.cx + tm.tmOverhang <= title.right - xOffset)
        return; // the text fits its cell
    m_textColor = textColor == CLR_DEFAULT ? GetSysColor(COLOR_INFOTEXT) : textColor;
    m_bkColor = bkColor == CLR_DEFAULT ? GetSysColor(COLOR_INFOBK) : bkColor;
    // The border is drawn inside the window: two pixels wider, and as high as the cell.
    SetWindowPos(m_hWnd, HWND_TOPMOST, title.left + xOffset, title.top, xOffset + extent.cx + tm.tmOverhang + 2,
                 title.bottom - title.top + 1, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    Invalidate();
    UpdateWindow();
    SetCapture();
}

void CGridTitleTip::OnPaint()
{
    CPaintDC dc(this);
    RECT client;
    GetClientRect(&client);
    dc.FillSolidRect(client, m_bkColor);
    CBrush frame(GetSysColor(COLOR_INFOTEXT));
    dc.FrameRect(client, &frame);
    dc.SelectObject(&m_font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(m_textColor);
    RECT text{1, 0, client.right - 1, client.bottom};
    dc.DrawText(m_text.c_str(), static_cast<int>(m_text.size()), &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    dc.SelectObject(static_cast<CFont*>(nullptr));
}

void CGridTitleTip::OnMouseMove(UINT flags, POINT point)
{
    POINT screen = point;
    ClientToScreen(&screen);
    if (Inside(m_hoverScreen, screen))
        return;
    PassOn(WM_MOUSEMOVE, flags, point);
}

void CGridTitleTip::PassOn(UINT message, UINT flags, POINT point)
{
    // The tip hides and the window under the pointer (the grid where the tip was) gets the message
    // in its own client coordinates.
    POINT screen = point;
    ClientToScreen(&screen);
    HideTip();
    CWnd* target = WindowFromPoint(screen);
    if (!target || target == this)
        target = m_parent;
    if (!target)
        return;
    POINT client = screen;
    target->ScreenToClient(&client);
    RECT area;
    target->GetClientRect(&area);
    if (Inside(area, client))
        target->PostMessage(message, flags, MAKELPARAM(client.x, client.y));
}

void CGridTitleTip::OnLButtonDown(UINT flags, POINT point)
{
    const DWORD now = TickCount();
    const bool doubleClick = now - m_lastLeftDown <= m_doubleClickTime;
    m_lastLeftDown = now;
    PassOn(doubleClick ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN, flags, point);
}

void CGridTitleTip::OnLButtonDblClk(UINT flags, POINT point) { PassOn(WM_LBUTTONDBLCLK, flags, point); }
void CGridTitleTip::OnRButtonDown(UINT flags, POINT point) { PassOn(WM_RBUTTONDOWN, flags, point); }
void CGridTitleTip::OnMButtonDown(UINT flags, POINT point) { PassOn(WM_MBUTTONDOWN, flags, point); }

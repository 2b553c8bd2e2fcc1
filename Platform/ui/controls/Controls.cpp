/*
 * Paints the button and label controls, turns mouse input into button clicks, and supplies the
 * colours, tooltips and group navigation that go with them. A press starts tracking and captures
 * the mouse, moves update the pushed look, and a release or a lost capture ends the tracking.
 * Painting derives the item state afresh from those flags and the window's enabled state, then
 * hands it to the virtual DrawItem. Tooltip texts live on the Qt widgets themselves, so the
 * tooltip class holds no state.
 */
#include "Platform/ui/controls/Controls.h"

#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/windows/WindowDc.h"
#include "Platform/ui/windows/WndWidget.h"

#include <QString>

#include <vector>

// An index without a case answers black. The COLOR_3D names that equal a COLOR_BTN value need no
// case of their own.
COLORREF GetSysColor(int index)
{
    switch (index) {
    case COLOR_MENU: return RGB(255, 255, 255);
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_MENUTEXT: return RGB(0, 0, 0);
    case COLOR_HIGHLIGHT: return RGB(49, 106, 197);
    case COLOR_HIGHLIGHTTEXT: return RGB(255, 255, 255);
    case COLOR_BTNFACE: return RGB(236, 233, 216);
    case COLOR_GRAYTEXT: return RGB(172, 168, 153);
    case COLOR_BTNTEXT: return RGB(0, 0, 0);
    case COLOR_BTNHIGHLIGHT: return RGB(255, 255, 255);
    case COLOR_WINDOWFRAME: return RGB(0, 0, 0);
    case COLOR_WINDOWTEXT: return RGB(0, 0, 0);
    case COLOR_BTNSHADOW: return RGB(172, 168, 153);
    case COLOR_3DDKSHADOW: return RGB(113, 111, 100);
    case COLOR_INFOTEXT: return RGB(0, 0, 0);
    case COLOR_INFOBK: return RGB(255, 255, 225);
    default: return RGB(0, 0, 0);
    }
}

namespace {

// Right and bottom are exclusive: in a client area 80 wide, x = 79 is inside and x = 80 is not.
// While the mouse is captured, points can lie outside, even at negative coordinates.
bool Inside(const CWnd& wnd, POINT point)
{
    RECT client;
    wnd.GetClientRect(&client);
    return point.x >= client.left && point.x < client.right && point.y >= client.top && point.y < client.bottom;
}

} // namespace

BOOL CButton::Create(const char* text, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(text, style | WS_CHILD, rect, parent, id);
}

void CButton::OnPaint()
{
    CPaintDC dc(this);
    DRAWITEMSTRUCT item;
    item.CtlType = ODT_BUTTON;
    item.CtlID = GetDlgCtrlID();
    item.hwndItem = this;
    item.hDC = &dc;
    GetClientRect(&item.rcItem);
    // States combine as bits: pushed and focused gives 0x0001 | 0x0010 = 0x0011.
    if (IsPushed())
        item.itemState |= ODS_SELECTED;
    if (!IsWindowEnabled())
        item.itemState |= ODS_DISABLED;
    if (m_focused)
        item.itemState |= ODS_FOCUS;
    DrawItem(&item);
}

void CButton::OnLButtonDown(UINT, POINT)
{
    m_tracking = true;
    m_over = true;
    SetCapture();
    Invalidate(FALSE);
    UpdateWindow();
}

void CButton::OnLButtonUp(UINT, POINT point)
{
    if (!m_tracking)
        return;
    const bool clicked = Inside(*this, point);
    // Cleared before the capture is released, so OnCaptureChanged finds no tracking and does not
    // treat this release as a cancelled press.
    m_tracking = false;
    m_over = false;
    if (GetCapture() == this)
        ReleaseCapture();
    if (IsWindow(m_hWnd)) {
        Invalidate(FALSE);
        UpdateWindow();
    }
    // Sent last, with no member touched afterwards, because the parent's handler may destroy the
    // button.
    if (clicked && GetParent())
        GetParent()->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), BN_CLICKED),
                                 reinterpret_cast<LPARAM>(m_hWnd));
}

void CButton::OnMouseMove(UINT, POINT point)
{
    if (!m_tracking)
        return;
    const bool over = Inside(*this, point);
    // Repaints only when the mouse crosses the edge, not on each move.
    if (over != m_over) {
        m_over = over;
        Invalidate(FALSE);
        UpdateWindow();
    }
}

void CButton::OnCaptureChanged(CWnd* next)
{
    // Losing the capture to another window cancels the press without a click.
    if (next != this && m_tracking) {
        m_tracking = false;
        m_over = false;
        Invalidate(FALSE);
    }
}

void CButton::OnSetFocus(CWnd*)
{
    m_focused = true;
    Invalidate(FALSE);
}

void CButton::OnKillFocus(CWnd*)
{
    m_focused = false;
    Invalidate(FALSE);
}

BOOL CStatic::Create(const char* text, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!CWnd::Create(text, style | WS_CHILD, rect, parent, id))
        return FALSE;
    // A label lets the mouse through to what lies under it.
    Widget()->setAttribute(Qt::WA_TransparentForMouseEvents);
    return TRUE;
}

void CStatic::OnPaint()
{
    CPaintDC dc(this);
    DRAWITEMSTRUCT item;
    item.CtlType = ODT_STATIC;
    item.CtlID = GetDlgCtrlID();
    item.hwndItem = this;
    item.hDC = &dc;
    GetClientRect(&item.rcItem);
    if (!IsWindowEnabled())
        item.itemState |= ODS_DISABLED;
    DrawItem(&item);
}

void CToolTipCtrl::AddTool(CWnd* window, const char* text)
{
    if (window && window->Widget())
        window->Widget()->setToolTip(QString::fromUtf8(text ? text : ""));
}

// Same effect as AddTool: the new text replaces the old one.
void CToolTipCtrl::UpdateTipText(const char* text, CWnd* window) { AddTool(window, text); }

std::string CToolTipCtrl::GetText(CWnd* window) const
{
    if (!window || !window->Widget())
        return {};
    return window->Widget()->toolTip().toUtf8().toStdString();
}

BOOL TrackMouseLeave(CWnd*) { return TRUE; }

void BringWindowToTop(CWnd* window)
{
    if (window && window->Widget())
        window->Widget()->raise();
}

CWnd* GetNextDlgGroupItem(CWnd* parent, CWnd* control, BOOL previous)
{
    if (!parent || !control || !parent->Widget())
        return nullptr;
    std::vector<CWnd*> siblings;
    // Children that are not windows of this layer, or have no owner, are left out.
    for (QObject* child : parent->Widget()->children())
        if (auto* widget = dynamic_cast<CWndWidget*>(child); widget && widget->Owner())
            siblings.push_back(widget->Owner());
    const auto n = static_cast<int>(siblings.size());
    int at = -1;
    for (int i = 0; i < n; ++i)
        if (siblings[i] == control)
            at = i;
    if (at < 0)
        return nullptr;
    int first = at;
    // With no WS_GROUP among the siblings, the group runs from the first to the last of them.
    while (first > 0 && !(siblings[first]->GetStyle() & WS_GROUP))
        --first;
    int last = at;
    while (last + 1 < n && !(siblings[last + 1]->GetStyle() & WS_GROUP))
        ++last;
    // With siblings A (WS_GROUP), B, C, D (WS_GROUP) and control C, at = 2, first = 0 and last =
    // 2: next becomes 3 and wraps to A. Going back from A gives -1, which wraps to C. A group of
    // one answers the control itself.
    int next = previous ? at - 1 : at + 1;
    if (next > last)
        next = first;
    if (next < first)
        next = last;
    return siblings[next];
}

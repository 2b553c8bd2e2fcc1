/*
 * Paints a child window in one solid colour and resizes it with its parent, measuring from the
 * placement and parent size recorded at creation.
 */
#include "Main/ui/controls/ColorPaneWnd.h"

#include "Platform/ui/drawing/Dc.h"

BOOL CColorPaneWnd::Create(CWnd* parent, const RECT& rect, COLORREF colour, int anchorFlags)
{
    m_colour = colour;
    m_anchor = anchorFlags;
    m_rect = rect;
    if (parent) {
        RECT client;
        parent->GetClientRect(&client);
        m_parentWidth = client.right;
        m_parentHeight = client.bottom;
    }
    return CWnd::Create("", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect, parent, 0);
}

BOOL CColorPaneWnd::OnEraseBkgnd(CDC* dc)
{
    RECT r;
    GetClientRect(&r);
    dc->FillSolidRect(r, m_colour);
    return TRUE;
}

void CColorPaneWnd::FollowParent(int parentWidth, int parentHeight)
{
    if (!m_anchor)
        return;
    // Starting from the creation rectangle keeps repeated calls from adding up: a right edge at
    // 200 in a parent 300 wide moves to 250 when the parent is 350 wide.
    RECT r = m_rect;
    if (m_anchor & 2)
        r.bottom += parentHeight - m_parentHeight;
    if (m_anchor & 1)
        r.right += parentWidth - m_parentWidth;
    MoveWindow(r);
}

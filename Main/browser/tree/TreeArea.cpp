/*
 * Stacks up to three child windows from top to bottom: bar, strip and fill, the last taking the
 * height that remains. The setters store a child and its height, and Arrange moves all of them
 * again, as it does after a resize.
 */
#include "Main/browser/tree/TreeArea.h"

#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/windows/WindowDc.h"

BOOL CTreeArea::Create(CWnd* parent, const RECT& rect, COLORREF colour)
{
    m_colour = colour;
    return CWnd::Create("", WS_CHILD | WS_VISIBLE, rect, parent, 0);
}

void CTreeArea::SetBar(CWnd* bar, int height)
{
    m_bar = bar;
    m_barHeight = bar ? height : 0;
    Arrange();
}

void CTreeArea::SetTop(CWnd* top, int height)
{
    m_top = top;
    m_topHeight = top ? height : 0;
    Arrange();
}

void CTreeArea::SetFill(CWnd* fill)
{
    m_fill = fill;
    Arrange();
}

void CTreeArea::Arrange()
{
    // Children may be set before the window exists; they are kept and placed by a later Arrange.
    if (!GetSafeHwnd())
        return;
    RECT client;
    GetClientRect(&client);
    if (m_bar && m_bar->GetSafeHwnd())
        m_bar->MoveWindow(0, 0, client.right, m_barHeight);
    if (m_top && m_top->GetSafeHwnd())
        m_top->MoveWindow(0, m_barHeight, client.right, m_topHeight);
    const int y = m_barHeight + m_topHeight;
    // A client shorter than bar and strip gives the fill height 0, not a negative one.
    if (m_fill && m_fill->GetSafeHwnd())
        m_fill->MoveWindow(0, y, client.right, client.bottom - y > 0 ? client.bottom - y : 0);
    Invalidate();
}

void CTreeArea::OnPaint()
{
    CPaintDC dc(this);
    RECT client;
    GetClientRect(&client);
    dc.FillSolidRect(client, m_colour);
}

void CTreeArea::OnSize(UINT, int, int) { Arrange(); }

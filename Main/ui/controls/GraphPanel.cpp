/*
 * Ties a window to a layout. The constructors load the layout and take its default rectangle,
 * Create makes the window, and from then on window messages drive the layout: WM_CREATE builds the
 * controls, WM_PAINT draws the backgrounds and WM_SIZE passes on the new client size.
 */
#include "Main/ui/controls/GraphPanel.h"

#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/windows/WindowDc.h"

CGraphPanel::CGraphPanel(const char* layoutName, const SkinControlDesc* table)
    : layout(layoutName, table), m_sharesFile(0)
{
    layout.NormaliseOrigin(&m_defaultRect);
}

CGraphPanel::CGraphPanel(CSkinLayoutFile* file, const SkinControlDesc* table) : layout(file, table), m_sharesFile(1)
{
    layout.NormaliseOrigin(&m_defaultRect);
}

CGraphPanel::~CGraphPanel()
{
    // A file that was passed in still belongs to the window that opened it.
    if (!m_sharesFile)
        layout.FreeFile();
    // The controls' windows are children of this one: they go with the layout's elements, before
    // the panel's own window.
    layout.groups.clear();
    layout.rects.clear();
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CGraphPanel::Create(CWnd* parent, DWORD style, const RECT* rect)
{
    return CWnd::Create("", style | WS_CLIPCHILDREN, rect ? *rect : m_defaultRect, parent, 0);
}

BOOL CGraphPanel::CreateAt(CWnd* parent, DWORD style, int left, int top, int right, int bottom)
{
    const RECT& d = m_defaultRect;
    // A negative left is a marker, not a coordinate. With a layout 300 wide, -1 and 800 give 500
    // to 800, while 10 and 0 give 10 to 310.
    if (left < 0) {
        if (right > 0) {
            left = right - layout.width;
        } else {
            left = d.left;
            right = d.right;
        }
    } else if (right <= 0) {
        right = left + layout.width;
    }
    if (top < 0) {
        if (bottom > 0) {
            top = bottom - layout.height;
        } else {
            top = d.top;
            bottom = d.bottom;
        }
    } else if (bottom <= 0) {
        bottom = top + layout.height;
    }
    RECT r{left, top, right, bottom};
    return Create(parent, style, &r);
}

int CGraphPanel::OnCreate()
{
    if (CWnd::OnCreate() == -1)
        return -1;
    // The controls need this window as their parent, so they wait until the base has succeeded.
    layout.CreateControls(this);
    return 0;
}

void CGraphPanel::OnPaint()
{
    CPaintDC dc(this);
    RECT client;
    GetClientRect(&client);
    layout.Paint(&dc, client.right, client.bottom);
}

void CGraphPanel::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    layout.Relayout(cx, cy);
}

/*
 * Keeps two panes and the bar between them edge to edge along one axis, horizontal when side by
 * side and vertical when stacked. The positions are not modelled separately: the methods read the
 * windows' current rectangles and move them by a difference. Dragging and SetSplitPos clamp a
 * position to the pane minimums and pass it to MoveBar, which applies it unchecked. OnParentResize
 * works from the change against the last recorded area, so that record, set by the constructor,
 * LayoutInParent or the previous resize, must match the panes' real layout.
 */
#include "Main/ui/controls/GraphSplitWnd.h"

#include "Main/ui/skin/DrawHelpers.h"
#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/windows/WindowDc.h"

#include <algorithm>

namespace {

// These three pick the split axis: a rectangle 10, 20, 110, 50 has length 100 side by side and 30
// stacked.
int Along(const RECT& r, int sideBySide) { return sideBySide ? r.left : r.top; }
int FarEdge(const RECT& r, int sideBySide) { return sideBySide ? r.right : r.bottom; }
int Length(const RECT& r, int sideBySide) { return sideBySide ? r.right - r.left : r.bottom - r.top; }

RECT ChildRect(CWnd* window)
{
    RECT r{};
    GetChildRect(window, &r);
    return r;
}

} // namespace

CGraphSplitWnd::CGraphSplitWnd(CSkinLayoutFile* file, const SkinControlDesc* table, const RECT* rect)
    : layout(file, table)
{
    if (rect) {
        m_availableWidth = rect->right - rect->left;
        m_availableHeight = rect->bottom - rect->top;
    } else {
        // Without a rectangle the layout file's own size is what the first OnParentResize measures
        // its change from.
        m_availableWidth = static_cast<int>(file->width);
        m_availableHeight = static_cast<int>(file->height);
    }
    layout.NormaliseOrigin(&m_bounds);
}

CGraphSplitWnd::~CGraphSplitWnd()
{
    layout.groups.clear();
    layout.rects.clear();
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CGraphSplitWnd::Create(CWnd* parent, int sideBySide, int firstPaneAbsorbs, CWnd* pane1, CWnd* pane2, int x, int y,
                            int length, int minimum1, int minimum2)
{
    m_sideBySide = sideBySide ? 1 : 0;
    m_pane1 = pane1;
    m_pane2 = pane2;
    m_firstAbsorbs = firstPaneAbsorbs;
    // Without a positive minimum the pane's present length becomes its minimum: a pane 150 wide
    // then cannot be dragged below 150.
    m_minimum1 = minimum1 > 0 ? minimum1 : (pane1 ? Length(ChildRect(pane1), m_sideBySide) : 0);
    m_minimum2 = minimum2 > 0 ? minimum2 : (pane2 ? Length(ChildRect(pane2), m_sideBySide) : 0);
    m_barWidth = layout.width;
    m_barHeight = layout.height;
    // Only the size along the bar is replaced; its thickness stays that of the layout, which
    // GetBarSize answers.
    if (length > 0)
        (m_sideBySide ? m_barHeight : m_barWidth) = length;
    const int left = x >= 0 ? x : m_bounds.left;
    const int top = y >= 0 ? y : m_bounds.top;
    RECT r{left, top, left + m_barWidth, top + m_barHeight};
    if (!CWnd::Create("", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, r, parent, 0))
        return FALSE;
    // The controls become children of the bar, so its window has to exist first; the relayout then
    // fits them to the real length.
    layout.CreateControls(this);
    layout.Relayout(m_barWidth, m_barHeight);
    return TRUE;
}

void CGraphSplitWnd::SetPane(int first, CWnd* pane, int minimum)
{
    (first ? m_pane1 : m_pane2) = pane;
    // A minimum of zero or less keeps the one in force, even for a new pane. Nothing is moved
    // here.
    if (minimum > 0)
        (first ? m_minimum1 : m_minimum2) = minimum;
}

void CGraphSplitWnd::Place(CWnd* window, const RECT& r, int redraw)
{
    if (!window)
        return;
    // A negative origin shifts the window instead of cropping it: left -5 and right 20 give left 0
    // and width 25.
    window->MoveWindow(std::max<LONG>(r.left, 0), std::max<LONG>(r.top, 0), std::max<LONG>(r.right - r.left, 0),
                       std::max<LONG>(r.bottom - r.top, 0), redraw ? TRUE : FALSE);
    // Paints at once, so that the panes and the bar keep up with each other during a drag.
    if (redraw)
        window->UpdateWindow();
}

void CGraphSplitWnd::LayoutInParent(int fromStart, int position, int marginLeft, int marginTop, int marginRight,
                                    int marginBottom, int redraw)
{
    CWnd* parent = GetParent();
    if (!parent)
        return;
    RECT area;
    parent->GetClientRect(&area);
    if (marginLeft > 0)
        area.left += marginLeft;
    if (marginTop > 0)
        area.top += marginTop;
    if (marginRight > 0)
        area.right -= marginRight;
    if (marginBottom > 0)
        area.bottom -= marginBottom;
    if (m_sideBySide) {
        // The position is the length of pane one when counted from the start, and of pane two
        // otherwise. In an area 0 to 400 with a bar of 6, position 100 puts the bar at 100 or at
        // 294. The minimums are not applied.
        const int barLeft = fromStart ? area.left + position : area.right - position - m_barWidth;
        Place(m_pane1, RECT{area.left, area.top, barLeft, area.bottom}, redraw);
        Place(this, RECT{barLeft, area.top, barLeft + m_barWidth, area.bottom}, redraw);
        Place(m_pane2, RECT{barLeft + m_barWidth, area.top, area.right, area.bottom}, redraw);
    } else {
        const int barTop = fromStart ? area.top + position : area.bottom - position - m_barHeight;
        Place(m_pane1, RECT{area.left, area.top, area.right, barTop}, redraw);
        Place(this, RECT{area.left, barTop, area.right, barTop + m_barHeight}, redraw);
        Place(m_pane2, RECT{area.left, barTop + m_barHeight, area.right, area.bottom}, redraw);
    }
    // Recorded with the margins already taken off, so OnParentResize has to be given sizes
    // measured the same way.
    m_availableWidth = area.right - area.left;
    m_availableHeight = area.bottom - area.top;
}

void CGraphSplitWnd::SetSplitPos(int first, int size, int redraw)
{
    if (!m_pane1 || !m_pane2)
        return;
    const RECT r1 = ChildRect(m_pane1), r2 = ChildRect(m_pane2);
    const int start = Along(r1, m_sideBySide);
    // Spans both panes and the bar. With a total of 400, a bar of 6 and a second minimum of 100,
    // asking 350 for pane one gives 294. The upper limit is applied last, so when there is too
    // little room the other pane's minimum wins.
    const int total = FarEdge(r2, m_sideBySide) - start;
    const int bar = GetBarSize();
    int position;
    if (first) {
        size = std::max(size, m_minimum1);
        position = start + std::min(size, total - m_minimum2 - bar);
    } else {
        size = std::max(size, m_minimum2);
        position = start + total - bar - std::min(size, total - m_minimum1 - bar);
    }
    MoveBar(position, redraw);
}

void CGraphSplitWnd::MoveBar(int position, int redraw)
{
    m_position = position;
    const RECT bar = ChildRect(this);
    // The bar's old place is read before any window moves, so all three use the same difference.
    const int delta = position - Along(bar, m_sideBySide);
    auto shifted = [&](RECT r, int moveStart, int growBy) {
        if (m_sideBySide) {
            r.left += moveStart;
            r.right += moveStart + growBy;
        } else {
            r.top += moveStart;
            r.bottom += moveStart + growBy;
        }
        return r;
    };
    if (m_pane1)
        Place(m_pane1, shifted(ChildRect(m_pane1), 0, delta), redraw);
    Place(this, shifted(bar, delta, 0), redraw);
    // Moving the start by delta and growing by -delta leaves the far edge still. A bar going from
    // 100 to 130 makes pane one 30 longer and pane two 30 shorter.
    if (m_pane2)
        Place(m_pane2, shifted(ChildRect(m_pane2), delta, -delta), redraw);
}

void CGraphSplitWnd::ShowPane(int first, int show, int redraw)
{
    CWnd* pane = first ? m_pane1 : m_pane2;
    CWnd* other = first ? m_pane2 : m_pane1;
    if (!pane || !other)
        return;
    pane->ShowWindow(show && redraw ? SW_SHOW : SW_HIDE);
    ShowWindow(show ? SW_SHOW : SW_HIDE);
    const RECT r1 = ChildRect(m_pane1), r2 = ChildRect(m_pane2);
    RECT target;
    if (!show) {
        // From the start of pane one to the end of pane two, which takes in the hidden pane and
        // the bar.
        target = RECT{r1.left, r1.top, r2.right, r2.bottom};
    } else if (m_sideBySide) {
        // A hidden window keeps its rectangle, so the returning pane's old edge tells where the
        // other must stop: with pane one ending at 100 and a bar of 6, pane two starts at 106.
        target = first ? RECT{r1.right + m_barWidth, r2.top, r2.right, r2.bottom}
                       : RECT{r1.left, r1.top, r2.left - m_barWidth, r1.bottom};
    } else {
        target = first ? RECT{r2.left, r1.bottom + m_barHeight - 1, r2.right, r2.bottom}
                       : RECT{r1.left, r1.top, r1.right, r2.top - m_barHeight};
    }
    Place(other, target, redraw);
}

void CGraphSplitWnd::OnParentResize(int newWidth, int newHeight)
{
    const int dx = newWidth - m_availableWidth, dy = newHeight - m_availableHeight;
    // Stored before the pane check, so the next change is measured correctly even when a pane is
    // absent now.
    m_availableWidth = newWidth;
    m_availableHeight = newHeight;
    m_position = -1;
    if (!m_pane1 || !m_pane2)
        return;
    const bool visible1 = m_pane1->IsWindowVisible(), visible2 = m_pane2->IsWindowVisible();
    // When just one pane is visible it takes the change. If both count as hidden, as under a
    // hidden parent, the setting from Create decides.
    bool firstAbsorbs = visible1 != visible2 ? visible1 : m_firstAbsorbs != 0;
    RECT r1 = ChildRect(m_pane1), r2 = ChildRect(m_pane2), bar = ChildRect(this);
    const int along = m_sideBySide ? dx : dy;
    const int across = m_sideBySide ? dy : dx;
    const int length1 = Length(r1, m_sideBySide), length2 = Length(r2, m_sideBySide);
    int change1 = 0, change2 = 0;
    // References, so the code below writes change1 or change2 without repeating itself for each
    // case.
    int& absorbing = firstAbsorbs ? change1 : change2;
    int& otherChange = firstAbsorbs ? change2 : change1;
    const int absorbingLength = firstAbsorbs ? length1 : length2;
    const int otherLength = firstAbsorbs ? length2 : length1;
    const int absorbingMin = firstAbsorbs ? m_minimum1 : m_minimum2;
    const int otherMin = firstAbsorbs ? m_minimum2 : m_minimum1;
    if (absorbingLength + along >= absorbingMin) {
        absorbing = along;
    } else {
        // The absorbing pane gives what it has above its minimum and the rest goes to the other.
        // With length 120, minimum 100 and a change of -50 it gives 20, leaving -30. The min with
        // 0 keeps a pane already below its minimum from growing while the parent shrinks.
        absorbing = std::min(0, absorbingMin - absorbingLength);
        int rest = along - absorbing;
        if (m_sideBySide)
            rest = std::max(rest, std::min(0, otherMin - otherLength));
        otherChange = rest;
    }
    auto apply = [&](RECT& r, int moveAlong, int growAlong) {
        if (m_sideBySide) {
            r.left += moveAlong;
            r.right += moveAlong + growAlong;
            r.bottom += across;
        } else {
            r.top += moveAlong;
            r.bottom += moveAlong + growAlong;
            r.right += across;
        }
    };
    apply(r1, 0, change1);
    apply(bar, change1, 0);
    // Pane two starts later by pane one's change and ends later by both changes together; across
    // the split each window takes the full change.
    apply(r2, change1, change2);
    Place(m_pane1, r1, 1);
    Place(this, bar, 1);
    Place(m_pane2, r2, 1);
}

void CGraphSplitWnd::RedrawAll()
{
    for (CWnd* w : {m_pane1, static_cast<CWnd*>(this), m_pane2})
        if (w && w->GetSafeHwnd()) {
            w->Invalidate();
            w->UpdateWindow();
        }
}

void CGraphSplitWnd::SetSplitCursor()
{
    // System cursors are shared and never destroyed, so the one remembered needs no release.
    m_cursor = LoadCursor(m_sideBySide ? IDC_SIZEWE : IDC_SIZENS);
    SetCursor(m_cursor);
}

LRESULT CGraphSplitWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The bar shows the sizing cursor from the first move over it on, not only while dragging.
    if (message == WM_SETCURSOR) {
        SetSplitCursor();
        // TRUE ends the handling; the default processing would put the window class's cursor back.
        return TRUE;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

void CGraphSplitWnd::BeginDrag()
{
    CWnd* focus = GetFocus();
    m_previousFocus = focus ? focus->GetSafeHwnd() : nullptr;
    SetCapture();
    // With the focus on the bar, Escape and Enter reach OnKeyDown; EndDrag returns it to the
    // window remembered above.
    SetFocus();
    Invalidate(FALSE);
    UpdateWindow();
    m_dragging = true;
    SetSplitCursor();
}

// The panes have already moved during the drag and stay where they are, so the base ignores
// whether it was accepted; an override can tell the two cases apart.
void CGraphSplitWnd::EndDrag(int)
{
    if (!m_dragging)
        return;
    // Cleared first, so that a call arriving while the capture or the focus changes hands returns
    // at the check above.
    m_dragging = false;
    if (GetCapture() == this)
        ReleaseCapture();
    if (CWnd* previous = FromHandle(m_previousFocus))
        previous->SetFocus();
}

void CGraphSplitWnd::OnPaint()
{
    CPaintDC dc(this);
    RECT client;
    GetClientRect(&client);
    layout.Paint(&dc, client.right, client.bottom);
}

void CGraphSplitWnd::OnSize(UINT, int cx, int cy)
{
    // The bar's own layout follows its length, so stretchable groups and anchored buttons keep up.
    if (cx > 0 && cy > 0) {
        layout.Relayout(cx, cy);
        if (m_sideBySide)
            m_barHeight = cy;
        else
            m_barWidth = cx;
    }
}

void CGraphSplitWnd::OnLButtonDown(UINT, POINT point)
{
    if (m_dragging)
        return;
    // Where in the bar it was gripped, so that the bar does not jump to the pointer: gripped 2
    // pixels in, a pointer at 130 puts the bar at 128.
    m_grabOffset = m_sideBySide ? point.x : point.y;
    BeginDrag();
}

void CGraphSplitWnd::OnMouseMove(UINT, POINT point)
{
    if (m_dragging && GetCapture() != this)
        EndDrag(0);
    if (!m_dragging) {
        SetSplitCursor();
        return;
    }
    // The point is relative to the bar, which moves during the drag; the parent's coordinates
    // stand still.
    ClientPointToParent(this, &point);
    int p = (m_sideBySide ? point.x : point.y) - m_grabOffset;
    // With panes from 0 to 400, minimums 80 and 100 and a bar of 6, the bar may stand from 80 to
    // 294.
    const int low = (m_pane1 ? Along(ChildRect(m_pane1), m_sideBySide) : 0) + m_minimum1;
    const int high = (m_pane2 ? FarEdge(ChildRect(m_pane2), m_sideBySide) : 0) - m_minimum2 - GetBarSize();
    p = std::min(std::max(p, low), high);
    // Skips the repaint of all three windows when the pointer moved only across the axis or beyond
    // a limit.
    if (p != Along(ChildRect(this), m_sideBySide))
        MoveBar(p, 1);
}

void CGraphSplitWnd::OnLButtonUp(UINT, POINT) { EndDrag(1); }
void CGraphSplitWnd::OnLButtonDblClk(UINT, POINT) { EndDrag(0); }

void CGraphSplitWnd::OnKeyDown(UINT key, UINT, UINT)
{
    if (key == VK_ESCAPE)
        EndDrag(0);
    else if (key == VK_RETURN)
        EndDrag(1);
}

void CGraphSplitWnd::OnCaptureChanged(CWnd*)
{
    // A lost capture is noticed at the next mouse move, which ends the drag as cancelled.
}

#include "Main/ui/controls/SizingTracker.h"

#include "Platform/base/Profile.h"
#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/windows/Cursor.h"
#include "Platform/ui/windows/Input.h"
#include "Platform/ui/windows/InputLoop.h"
#include "Platform/ui/windows/WindowDc.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Which edges a handle moves and where it sits, and which handle takes its place when the
// rectangle is inverted. X from: 0 left, 1 right; y from: 0 top, 1 bottom.
struct SHandleInfo
{
    int xFromRight, yFromBottom;
    int centerX, centerY;
    int offsetX, offsetY;
    int invertX, invertY;
};

constexpr SHandleInfo kHandles[8] = {
    {0, 0, 0, 0, 0, 0, 1, 3},   // top-left
    {1, 0, 0, 0, -1, 0, 0, 2},  // top-right
    {1, 1, 0, 0, -1, -1, 3, 1}, // bottom-right
    {0, 1, 0, 0, 0, -1, 2, 0},  // bottom-left
    {0, 0, 1, 0, 0, 0, 4, 6},   // top
    {1, 0, 0, 1, -1, 0, 7, 5},  // right
    {0, 1, 1, 0, 0, -1, 6, 4},  // bottom
    {0, 0, 0, 1, 0, 0, 5, 7},   // left
};

// The cursor of each normalized hit code; 9 is between the handles of a hatched border.
constexpr int kCursorIds[10] = {IDC_SIZENWSE, IDC_SIZENESW, IDC_SIZENWSE, IDC_SIZENESW, IDC_SIZENS,
                                IDC_SIZEWE,   IDC_SIZENS,   IDC_SIZEWE,   IDC_SIZEALL,  IDC_SIZEALL};

// The hatch: an 8 x 8 pattern of diagonal lines, rows 0x11, 0x22, 0x44, 0x88 repeated, its origin
// at the context's origin. Made once by the first tracker.
constexpr unsigned char kHatchRows[8] = {0x11, 0x22, 0x44, 0x88, 0x11, 0x22, 0x44, 0x88};

int g_defaultHandleSize = 0;

RECT Normalized(const RECT& r)
{
    return RECT{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
                std::max(r.top, r.bottom)};
}

void Inflate(RECT& r, int n)
{
    r.left -= n;
    r.top -= n;
    r.right += n;
    r.bottom += n;
}

bool Contains(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The pattern in a context's colours as a monochrome brush shows it (set bits in the background
// colour, clear ones in the text colour), inverted, over the area: what a pattern-inverting blit
// writes, and what an and-not-pattern blit ands with.
void HatchArea(CDC* dc, const RECT& area, bool andWithDestination)
{
    const int w = area.right - area.left, h = area.bottom - area.top;
    if (w <= 0 || h <= 0)
        return;
    auto pixelOf = [](COLORREF c) {
        const std::uint32_t rgb = (std::uint32_t{GetRValue(c)} << 16) | (std::uint32_t{GetGValue(c)} << 8) | GetBValue(c);
        return ~rgb & 0xFFFFFFu;
    };
    const std::uint32_t onSet = pixelOf(dc->GetBkColor()), onClear = pixelOf(dc->GetTextColor());
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) {
        const unsigned row = kHatchRows[static_cast<unsigned>(area.top + y) & 7];
        for (int x = 0; x < w; ++x) {
            const bool set = row & (0x80u >> (static_cast<unsigned>(area.left + x) & 7));
            pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] =
                set ? onSet : onClear;
        }
    }
    CPictureDC pattern(pixels.data(), w, h, w * 4, 32);
    dc->BitBlt(area.left, area.top, w, h, &pattern, 0, 0, andWithDestination ? SRCAND : SRCCOPY);
}

// The rectangle of a handle the mask shows; false for one it leaves out.
bool ShownHandleRect(const CSizingTracker& tracker, unsigned mask, int handle, RECT* rect)
{
    if (!(mask & (1u << handle)))
        return false;
    tracker.GetHandleRect(handle, rect);
    return true;
}

} // namespace

int CSizingTracker::DefaultHandleSize()
{
    if (g_defaultHandleSize == 0)
        g_defaultHandleSize = GetProfileInt("windows", "oleinplaceborderwidth", 4);
    return std::max(g_defaultHandleSize, 7);
}

CSizingTracker::CSizingTracker()
{
    m_handleSize = DefaultHandleSize();
    m_minSize = SIZE{2 * m_handleSize, 2 * m_handleSize};
}

CSizingTracker::~CSizingTracker() = default;

int CSizingTracker::GetHandleSize(const RECT* rect) const
{
    const RECT& r = rect ? *rect : m_rect;
    if (m_style & resizeOutside)
        return m_handleSize;
    const int side = std::min(std::abs(r.right - r.left), std::abs(r.bottom - r.top));
    return side < 2 * m_handleSize ? side / 2 : m_handleSize;
}

unsigned CSizingTracker::GetHandleMask() const
{
    unsigned mask = 0x0F;
    const int s = 3 * m_handleSize;
    if (std::abs(m_rect.right - m_rect.left) - s > 4)
        mask |= 0x50;
    if (std::abs(m_rect.bottom - m_rect.top) - s > 4)
        mask |= 0xA0;
    return mask;
}

void CSizingTracker::GetTrueRect(RECT* rect) const
{
    RECT r = Normalized(m_rect);
    int n = (m_style & (resizeOutside | hatchedBorder)) ? GetHandleSize() - 1 : 0;
    if (m_style & (solidLine | dottedLine))
        ++n;
    Inflate(r, n);
    *rect = r;
}

int CSizingTracker::NormalizeHit(int hit) const
{
    if (hit == hitMiddle || hit == hitNothing || hit < 0 || hit > 7)
        return hit;
    if (m_rect.right - m_rect.left < 0)
        hit = kHandles[hit].invertX;
    if (m_rect.bottom - m_rect.top < 0)
        hit = kHandles[hit].invertY;
    return hit;
}

void CSizingTracker::GetHandleRect(int handle, RECT* rect) const
{
    RECT r = Normalized(m_rect);
    if (m_style & (solidLine | dottedLine))
        Inflate(r, 1);
    handle = NormalizeHit(handle);
    const int size = GetHandleSize();
    if (m_style & resizeOutside)
        Inflate(r, size - 1);
    if (handle < 0 || handle > 7) {
        *rect = RECT{};
        return;
    }
    const SHandleInfo& info = kHandles[handle];
    const int width = r.right - r.left, height = r.bottom - r.top;
    const int left = (info.xFromRight ? r.right : r.left) + size * info.offsetX + info.centerX * (width - size) / 2;
    const int top = (info.yFromBottom ? r.bottom : r.top) + size * info.offsetY + info.centerY * (height - size) / 2;
    *rect = RECT{left, top, left + size, top + size};
}

int CSizingTracker::HitTestHandles(POINT point) const
{
    RECT trueRect;
    GetTrueRect(&trueRect);
    if (!Contains(trueRect, point))
        return hitNothing;
    const unsigned mask = GetHandleMask();
    for (int i = 0; i < 8; ++i) {
        RECT handle;
        if (ShownHandleRect(*this, mask, i, &handle) && Contains(handle, point))
            return i;
    }
    if (m_style & hatchedBorder)
        return hitMiddle;
    RECT inside = Normalized(m_rect);
    Inflate(inside, 1);
    return Contains(inside, point) ? hitMiddle : hitNothing;
}

int CSizingTracker::HitTest(POINT point) const
{
    RECT trueRect;
    GetTrueRect(&trueRect);
    if (!Contains(trueRect, point))
        return hitNothing;
    if (m_style & (resizeInside | resizeOutside))
        return HitTestHandles(point);
    return hitMiddle;
}

BOOL CSizingTracker::SetCursor(CWnd* window, UINT hitTest) const
{
    if (hitTest != HTCLIENT || !window)
        return FALSE;
    POINT point;
    GetCursorPos(&point);
    window->ScreenToClient(&point);
    int hit = HitTestHandles(point);
    if (hit < 0)
        return FALSE;
    hit = NormalizeHit(hit);
    if (hit == hitMiddle && !Contains(Normalized(m_rect), point) && (m_style & hatchedBorder))
        hit = 9;
    ::SetCursor(LoadCursor(kCursorIds[hit]));
    return TRUE;
}

void CSizingTracker::Draw(CDC* dc) const
{
    const int saved = dc->SaveDC();
    // The hatch is black on white, whatever colours the context was left with.
    dc->SetTextColor(RGB(0, 0, 0));
    dc->SetBkColor(RGB(255, 255, 255));
    RECT r = Normalized(m_rect);
    CPen dotted(PS_DOT, 0, 0), solid(PS_SOLID, 1, 0);
    CBrush none = CBrush::Null();
    if (m_style & (solidLine | dottedLine)) {
        dc->SetROP2(R2_COPYPEN);
        Inflate(r, 1);
        if (m_style & dottedLine) {
            // A rectangle with a dotted pen: its four sides, right and bottom excluded.
            dc->SelectObject(&dotted);
            dc->MoveTo(r.left, r.top);
            dc->LineTo(r.right - 1, r.top);
            dc->LineTo(r.right - 1, r.bottom - 1);
            dc->LineTo(r.left, r.bottom - 1);
            dc->LineTo(r.left, r.top);
        } else {
            dc->SelectObject(&solid);
            dc->SelectObject(&none);
            dc->Rectangle(r.left, r.top, r.right, r.bottom);
        }
    }
    if (m_style & hatchInside)
        HatchArea(dc, RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, true);
    if (m_style & hatchedBorder) {
        RECT t;
        GetTrueRect(&t);
        HatchArea(dc, RECT{t.left, t.top, t.right, r.top}, false);
        HatchArea(dc, RECT{t.left, r.bottom, t.right, t.bottom}, false);
        HatchArea(dc, RECT{t.left, r.top, r.left, r.bottom}, false);
        HatchArea(dc, RECT{r.right, r.top, t.right, r.bottom}, false);
    }
    if (m_style & (resizeInside | resizeOutside)) {
        const unsigned mask = GetHandleMask();
        for (int i = 0; i < 8; ++i) {
            RECT handle;
            if (ShownHandleRect(*this, mask, i, &handle))
                dc->FillSolidRect(handle, 0);
        }
    }
    dc->RestoreDC(saved);
}

void CSizingTracker::DrawTrackerRect(const RECT* rect, CWnd* clipWindow, CDC* dc, CWnd* window)
{
    RECT r = Normalized(*rect);
    if (clipWindow && window) {
        window->ClientToScreen(&r);
        clipWindow->ScreenToClient(&r);
    }
    SIZE size{0, 0};
    if (!m_finalErase) {
        if (m_style & hatchedBorder) {
            const int n = std::max(1, GetHandleSize(&r) - 1);
            size = SIZE{n, n};
            Inflate(r, n);
        } else {
            size = SIZE{1, 1};
        }
    }
    if (m_finalErase || !m_erasing)
        dc->DrawDragRect(r, size, &m_lastRect, m_lastSize);
    m_lastRect = r;
    m_lastSize = size;
}

namespace {

// The edges of a rectangle a handle moves: null for a side handle's other direction.
void MovedEdges(int handle, RECT& rect, LONG** x, LONG** y)
{
    const int h = std::clamp(handle == CSizingTracker::hitMiddle ? 0 : handle, 0, 7);
    const SHandleInfo& info = kHandles[h];
    *x = info.invertX == h ? nullptr : (info.xFromRight ? &rect.right : &rect.left);
    *y = info.invertY == h ? nullptr : (info.yFromBottom ? &rect.bottom : &rect.top);
}

} // namespace

void CSizingTracker::GetModifyPointers(int handle, LONG** x, LONG** y, LONG* xValue, LONG* yValue)
{
    LONG *px, *py;
    MovedEdges(handle, m_rect, &px, &py);
    if (x)
        *x = px;
    if (y)
        *y = py;
    if (xValue)
        *xValue = px ? *px : m_rect.left + std::abs(m_rect.right - m_rect.left) / 2;
    if (yValue)
        *yValue = py ? *py : m_rect.top + std::abs(m_rect.bottom - m_rect.top) / 2;
}

void CSizingTracker::AdjustRect(int handle, RECT* rect)
{
    if (handle == hitMiddle)
        return;
    LONG *x, *y;
    MovedEdges(handle, *rect, &x, &y);
    // Without inverting, a rectangle turned over counts as too small and is put back the right way
    // round; with it, only its size counts and it keeps the side it was dragged to.
    const int width = rect->right - rect->left, height = rect->bottom - rect->top;
    const int comparedWidth = m_allowInvert ? std::abs(width) : width;
    const int comparedHeight = m_allowInvert ? std::abs(height) : height;
    if (x && comparedWidth < m_minSize.cx) {
        const int sign = comparedWidth != 0 ? width / comparedWidth : 1;
        if (x == &rect->left)
            *x = rect->right - sign * m_minSize.cx;
        else
            *x = rect->left + sign * m_minSize.cx;
    }
    if (y && comparedHeight < m_minSize.cy) {
        const int sign = comparedHeight != 0 ? height / comparedHeight : 1;
        if (y == &rect->top)
            *y = rect->bottom - sign * m_minSize.cy;
        else
            *y = rect->top + sign * m_minSize.cy;
    }
}

void CSizingTracker::OnChangedRect(const RECT&) {}

BOOL CSizingTracker::Track(CWnd* window, POINT point, BOOL allowInvert, CWnd* clipWindow)
{
    if (!window || !window->GetSafeHwnd())
        return FALSE;
    const int hit = HitTestHandles(point);
    if (hit < 0)
        return FALSE;
    m_allowInvert = allowInvert;
    if (CWnd::GetCapture())
        return FALSE;
    const RECT saved = m_rect;
    const int savedWidth = m_rect.right - m_rect.left, savedHeight = m_rect.bottom - m_rect.top;
    window->SetCapture();
    window->UpdateWindow();
    if (clipWindow)
        clipWindow->UpdateWindow();
    LONG *px = nullptr, *py = nullptr;
    LONG xValue = 0, yValue = 0;
    GetModifyPointers(hit, &px, &py, &xValue, &yValue);
    const int xDiff = point.x - xValue, yDiff = point.y - yValue;
    CWnd* target = clipWindow ? clipWindow : window;
    bool moved = false;
    CInputLoop loop(window);
    auto cancel = [&] {
        if (moved) {
            m_erasing = m_finalErase = TRUE;
            CClientDC dc(target);
            DrawTrackerRect(&m_rect, clipWindow, &dc, window);
        }
        m_rect = saved;
        loop.Exit(0);
    };
    loop.Run([&](const MSG& m) {
        switch (m.message) {
        case WM_MOUSEMOVE:
        case WM_LBUTTONUP: {
            const RECT old = m_rect;
            if (px)
                *px = GET_X_LPARAM(m.lParam) - xDiff;
            if (py)
                *py = GET_Y_LPARAM(m.lParam) - yDiff;
            if (hit == hitMiddle) {
                m_rect.right = m_rect.left + savedWidth;
                m_rect.bottom = m_rect.top + savedHeight;
            }
            AdjustRect(hit, &m_rect);
            m_finalErase = m.message == WM_LBUTTONUP;
            const bool changed = !SameRect(old, m_rect);
            if (changed || m_finalErase) {
                if (moved) {
                    m_erasing = TRUE;
                    CClientDC dc(target);
                    DrawTrackerRect(&old, clipWindow, &dc, window);
                }
                OnChangedRect(old);
                if (m.message != WM_LBUTTONUP)
                    moved = true;
            }
            if (m_finalErase) {
                loop.Exit(0);
                return true;
            }
            if (changed) {
                m_erasing = FALSE;
                CClientDC dc(target);
                DrawTrackerRect(&m_rect, clipWindow, &dc, window);
            }
            return true;
        }
        case WM_KEYDOWN:
            if (m.wParam == VK_ESCAPE)
                cancel();
            return true; // other keys do nothing while tracking
        case WM_RBUTTONDOWN: cancel(); return true;
        default: return false;
        }
    });
    if (CWnd::GetCapture() == window)
        ReleaseCapture();
    if (!moved)
        m_rect = saved;
    m_erasing = m_finalErase = FALSE;
    return !SameRect(m_rect, saved);
}

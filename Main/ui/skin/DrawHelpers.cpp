#include "Main/ui/skin/DrawHelpers.h"

#include "Main/core/image/ImageBase.h"
#include "Platform/ui/controls/TreeView.h"
#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/windows/Wnd.h"

namespace {

// Per channel: floor(a x wa / d) + floor(b x wb / d).
COLORREF Mix(COLORREF a, int wa, COLORREF b, int wb, int d)
{
    auto ch = [&](int shift) {
        const int ca = static_cast<int>((a >> shift) & 0xFF), cb = static_cast<int>((b >> shift) & 0xFF);
        return static_cast<COLORREF>(ca * wa / d + cb * wb / d) << shift;
    };
    return ch(0) | ch(8) | ch(16);
}

void Line(CDC* dc, int x0, int y0, int x1, int y1, COLORREF colour)
{
    CPen pen(PS_SOLID, 1, colour);
    CPen* old = dc->SelectObject(&pen);
    dc->MoveTo(x0, y0);
    dc->LineTo(x1, y1);
    dc->SelectObject(old);
}

} // namespace

void GetWindowRectInParent(CWnd* window, RECT* rect)
{
    if (!window || !rect)
        return;
    window->GetWindowRect(rect);
    if (CWnd* parent = window->GetParent()) {
        RECT outer;
        parent->GetWindowRect(&outer);
        rect->left -= outer.left;
        rect->right -= outer.left;
        rect->top -= outer.top;
        rect->bottom -= outer.top;
    }
}

int GetChildRect(CWnd* window, RECT* rect)
{
    if (!window || !IsWindow(window->GetSafeHwnd()) || !rect)
        return 0;
    window->GetWindowRect(rect);
    if (CWnd* parent = window->GetParent())
        parent->ScreenToClient(rect);
    return 1;
}

void ClientPointToParent(CWnd* window, POINT* point)
{
    if (!window || !IsWindow(window->GetSafeHwnd()) || !point)
        return;
    window->ClientToScreen(point);
    if (CWnd* parent = window->GetParent())
        parent->ScreenToClient(point);
}

void DrawPicture(CDC* dc, CImageBase* picture, int x, int y, const RECT* source)
{
    if (!picture)
        return;
    RECT src = source ? *source : RECT{0, 0, picture->width, picture->height};
    StretchPicture(dc, picture, x, y, src.right - src.left, src.bottom - src.top, src);
}

void StretchPicture(CDC* dc, CImageBase* picture, int x, int y, int w, int h, const RECT& src)
{
    if (!dc || !picture || picture->IsYuvImage() || w <= 0 || h <= 0)
        return;
    std::uint8_t* bits = nullptr;
    if (picture->Lock(&bits) != S_OK || !bits)
        return;
    dc->DrawPixels(x, y, w, h, bits, picture->width, picture->height, picture->pitch, picture->bpp, src.left, src.top,
                   src.right - src.left, src.bottom - src.top);
    picture->Unlock();
}

void DrawHLine(CDC* dc, int x, int y, int length, COLORREF colour) { Line(dc, x, y, x + length, y, colour); }
void DrawVLine(CDC* dc, int x, int y, int length, COLORREF colour) { Line(dc, x, y, x, y + length, colour); }

void BlendPixelRow(CDC* dc, int x, int y, COLORREF a, COLORREF b, int n)
{
    for (int i = 1; i <= n; ++i)
        dc->SetPixel(x + i - 1, y, Mix(a, n - i + 1, b, i, n + 1));
}

void BlendPixelColumn(CDC* dc, int x, int y, COLORREF a, COLORREF b, int n)
{
    for (int i = 1; i <= n; ++i)
        dc->SetPixel(x, y + i - 1, Mix(a, n - i + 1, b, i, n + 1));
}

void DrawGradientLines(CDC* dc, int x, int y, int width, int n, COLORREF top, COLORREF bottom)
{
    if (n < 2)
        return;
    for (int i = 0; i < n; ++i)
        Line(dc, x, y + i, x + width, y + i, Mix(top, n - 1 - i, bottom, i, n - 1));
}

void DrawGradientFrame(CDC* dc, const RECT& rect, int w, COLORREF a, COLORREF b)
{
    if (w <= 0)
        return;
    const int l = rect.left, t = rect.top, r = rect.right, bt = rect.bottom;
    const int half = w >> 1, rest = w - half;
    for (int i = 0; i <= w; ++i) {
        const COLORREF c = Mix(a, w - i, b, i, w);
        Line(dc, l + rest + 1, bt + i, r, bt + i, c);
        Line(dc, r + i, t + rest + 1, r + i, bt, c);
        BlendPixelRow(dc, l - half, bt + i, b, c, w + 1);
        BlendPixelRow(dc, r, bt + i, c, b, w);
        BlendPixelColumn(dc, r + i, t - half, b, c, w + 1);
    }
    const COLORREF m = Mix(a, rest, b, half, w);
    for (int j = 0; j < half; ++j) {
        const COLORREF d = Mix(b, j + 1, m, half - j, half + 1);
        Line(dc, l, t - j - 1, r, t - j - 1, d);
        Line(dc, l - j - 1, t, l - j - 1, bt, d);
        BlendPixelRow(dc, l - half, t - j - 1, b, d, half);
    }
}

HTREEITEM InsertTreeItem(CTreeCtrl* tree, HTREEITEM parent, const char* text, LPARAM data, HTREEITEM insertAfter)
{
    if (!tree)
        return nullptr;
    TVINSERTSTRUCT insert;
    insert.hParent = parent ? parent : TVI_ROOT;
    insert.hInsertAfter = insertAfter ? insertAfter : TVI_FIRST;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_PARAM | TVIF_SELECTEDIMAGE;
    insert.item.pszText = text;
    insert.item.cchTextMax = 260;
    insert.item.iImage = I_IMAGECALLBACK;
    insert.item.iSelectedImage = 0;
    insert.item.lParam = data;
    return tree->InsertItem(&insert);
}

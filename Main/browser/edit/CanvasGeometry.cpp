/*
 * Works out the size of a picture on the canvas, where it is drawn and which part of it shows. A
 * zoom step gives the displayed size, from which CanvasZoomView derives the target rectangle in
 * the client and CanvasSourceAt the visible part of the scaled picture. CanvasCentreOf turns that
 * part back into fractions, which stay meaningful when the zoom changes. The functions keep no
 * state.
 */
#include "Main/browser/edit/CanvasGeometry.h"

#include "Main/browser/edit/PictureFixes.h"
#include "Main/core/imageops/FitRect.h"

#include <algorithm>

SIZE CanvasPictureArea(int clientWidth, int clientHeight)
{
    // A client of 820 x 600 leaves 800 x 555. A tiny client gives zero or negative sizes, which
    // CanvasFitView answers with an empty rectangle.
    return SIZE{clientWidth - 20, clientHeight - kCanvasStripHeight - 22};
}

SIZE CanvasZoomedSize(int width, int height, int step)
{
    // The product is formed in 64 bits and divided by eight last, rounding down: 1001 pixels at
    // step 2 are 3003 / 8, so 375.
    const long long f = kCanvasZoomFactors[std::clamp(step, 0, kCanvasZoomSteps - 1)];
    return SIZE{static_cast<LONG>((f * width) >> 3), static_cast<LONG>((f * height) >> 3)};
}

RECT CanvasFitView(int width, int height, int clientWidth, int clientHeight)
{
    const SIZE area = CanvasPictureArea(clientWidth, clientHeight);
    RECT r{};
    if (width <= 0 || height <= 0 || area.cx <= 0 || area.cy <= 0)
        return r;
    FitRectShrink(width, height, area.cx, area.cy, &r);
    ShiftRect(&r, 8, 12);
    return r;
}

int CanvasZoomCompare(int width, int height, int clientWidth, int clientHeight, int step)
{
    const RECT fit = CanvasFitView(width, height, clientWidth, clientHeight);
    const LONG fw = fit.right - fit.left, fh = fit.bottom - fit.top;
    const SIZE z = CanvasZoomedSize(width, height, step);
    if (z.cx == fw && z.cy == fh)
        return 0;
    // One shorter side is enough for -1, so 1 means that neither side is shorter and at least one
    // is longer.
    if (z.cx < fw || z.cy < fh)
        return -1;
    return 1;
}

int CanvasZoomStepFromFit(int width, int height, int clientWidth, int clientHeight, bool zoomIn)
{
    const RECT fit = CanvasFitView(width, height, clientWidth, clientHeight);
    const LONG fw = fit.right - fit.left, fh = fit.bottom - fit.top;
    if (zoomIn) {
        // A 1600 x 1200 picture fitted at 800 x 600 equals step 3, which is skipped; zooming in
        // goes to step 4 (1000 x 750) and zooming out to step 2 (600 x 450).
        for (int i = 0; i < kCanvasZoomSteps - 1; ++i)
            if (CanvasZoomCompare(width, height, clientWidth, clientHeight, i) > 0)
                return i;
        return kCanvasZoomSteps - 1;
    }
    for (int i = kCanvasZoomSteps - 1; i >= 1; --i) {
        const SIZE z = CanvasZoomedSize(width, height, i);
        if (z.cx <= fw && z.cy <= fh && !(z.cx == fw && z.cy == fh))
            return i;
    }
    return 0;
}

RECT CanvasZoomView(int displayedWidth, int displayedHeight, int clientWidth, int clientHeight)
{
    const SIZE area = CanvasPictureArea(clientWidth, clientHeight);
    RECT v{};
    // Each direction is decided by itself. In a client 820 wide, a picture 400 wide runs from 208
    // to 608, while a wider one fills 8 to 808.
    if (displayedWidth < area.cx) {
        v.left = (area.cx - displayedWidth) / 2 + 8;
        v.right = v.left + displayedWidth;
    } else {
        v.left = 8;
        v.right = clientWidth - 12;
    }
    if (displayedHeight < area.cy) {
        v.top = (area.cy - displayedHeight) / 2 + 12;
        v.bottom = v.top + displayedHeight;
    } else {
        v.top = 12;
        v.bottom = clientHeight - kCanvasStripHeight - 6;
    }
    return v;
}

RECT CanvasClampSource(RECT s, int displayedWidth, int displayedHeight)
{
    // The size is kept and only the position moves: 700 to 1100 in a picture 1000 wide becomes 600
    // to 1000. The test against 0 comes last, so a rectangle larger than the picture starts at 0.
    const LONG w = s.right - s.left, h = s.bottom - s.top;
    if (s.right > displayedWidth)
        s.left = displayedWidth - w;
    if (s.bottom > displayedHeight)
        s.top = displayedHeight - h;
    s.left = std::max<LONG>(s.left, 0);
    s.top = std::max<LONG>(s.top, 0);
    s.right = s.left + w;
    s.bottom = s.top + h;
    return s;
}

RECT CanvasSourceAt(double cx, double cy, int displayedWidth, int displayedHeight, const RECT& view)
{
    const LONG w = std::min<LONG>(view.right - view.left, displayedWidth);
    const LONG h = std::min<LONG>(view.bottom - view.top, displayedHeight);
    RECT s{};
    // For a picture 1600 wide and a view of 800, the centre 0.5 gives 400 to 1200; 0.1 would start
    // at -240 and is moved to 0 to 800.
    s.left = static_cast<LONG>(cx * displayedWidth) - w / 2;
    s.top = static_cast<LONG>(cy * displayedHeight) - h / 2;
    s.right = s.left + std::max<LONG>(w, 0);
    s.bottom = s.top + std::max<LONG>(h, 0);
    return CanvasClampSource(s, displayedWidth, displayedHeight);
}

void CanvasCentreOf(const RECT& s, int displayedWidth, int displayedHeight, double* cx, double* cy)
{
    // Without a size there is nothing to divide by, so the middle is assumed.
    if (displayedWidth <= 0 || displayedHeight <= 0) {
        *cx = *cy = 0.5;
        return;
    }
    *cx = (s.left + (s.right - s.left) / 2.0) / displayedWidth;
    *cy = (s.top + (s.bottom - s.top) / 2.0) / displayedHeight;
}

bool CanvasCanPan(int width, int height, int clientWidth, int clientHeight, bool fitMode, int step)
{
    // A fitted picture lies wholly inside the area, so there is nothing to pan.
    if (fitMode || width <= 0 || height <= 0)
        return false;
    const SIZE area = CanvasPictureArea(clientWidth, clientHeight);
    const SIZE z = CanvasZoomedSize(width, height, step);
    return z.cx > area.cx || z.cy > area.cy;
}

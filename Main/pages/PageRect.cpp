/*
 * Moves and scales page rectangles; both functions are plain arithmetic with no shared state, the
 * first changing its argument, the second returning a new rectangle.
 */
#include "Main/pages/PageRect.h"

#include <algorithm>

int ShiftRectWithin(int direction, int step, SPageRect* rect, int minX, int minY, int maxX, int maxY)
{
    if (step < 0 || !rect)
        return 0;
    const SPageRect before = *rect;
    const int w = rect->Width(), h = rect->Height();
    switch (direction) {
    case eDirUp:
        // The leading edge is clamped first and the far edge rebuilt from the saved size, so
        // clamping cannot squeeze the rectangle.
        rect->top = std::max(rect->top - step, 0);
        rect->bottom = rect->top + h;
        break;
    case eDirLeft:
        rect->left = std::max(rect->left - step, 0);
        rect->right = rect->left + w;
        break;
    case eDirRight:
        rect->right = std::min(rect->right + step, maxX - minX);
        rect->left = rect->right - w;
        break;
    case eDirDown:
        rect->bottom = std::min(rect->bottom + step, maxY - minY);
        rect->top = rect->bottom - h;
        break;
    default: break;
    }
    return *rect == before ? 0 : 1;
}

SPageRect ScaleRect(const SPageRect& r, double s, int mode)
{
    auto t = [](double v) { return static_cast<int>(v); };
    switch (mode) {
    case 0: return {t(r.left * s), t(r.top * s), t(r.right * s), t(r.bottom * s)};
    case 1: {
        // Edge and width truncate separately: 3..6 at 0.5 gives 1..2 here, while mode 0 gives
        // 1..3.
        const int left = t(r.left * s);
        return {left, r.top, left + t(r.Width() * s), r.bottom};
    }
    case 2: {
        const int top = t(r.top * s);
        return {r.left, top, r.right, top + t(r.Height() * s)};
    }
    default: return {};
    }
}

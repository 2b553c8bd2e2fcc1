/*
 * Moves a drag outline by inversion: the previous frame is inverted a second time, which restores
 * its pixels, then the new one is inverted. Nothing is remembered here, so the caller passes back
 * the exact rectangle and size of its last call.
 */
#include "Platform/ui/drawing/Dc.h"

#include <algorithm>

namespace {

// Inverts the frame as four bands that do not overlap, so that no pixel is inverted twice.
void InvertFrame(CDC& dc, const RECT& rect, SIZE size)
{
    const RECT r{std::min(rect.left, rect.right), std::min(rect.top, rect.bottom), std::max(rect.left, rect.right),
                 std::max(rect.top, rect.bottom)};
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0 || size.cx <= 0 || size.cy <= 0)
        return;
    // Half the width, rounded up, is the limit: w 5 with size.cx 4 gives cx 3, and the right band,
    // clamped to start at left + 3, is 2 wide.
    const int cx = std::min<int>(size.cx, (w + 1) / 2), cy = std::min<int>(size.cy, (h + 1) / 2);
    dc.InvertRect(RECT{r.left, r.top, r.right, r.top + cy});
    if (h > cy)
        dc.InvertRect(RECT{r.left, std::max(r.bottom - cy, r.top + cy), r.right, r.bottom});
    const int innerTop = r.top + cy, innerBottom = std::max(r.bottom - cy, innerTop);
    if (innerBottom > innerTop) {
        dc.InvertRect(RECT{r.left, innerTop, r.left + cx, innerBottom});
        if (w > cx)
            dc.InvertRect(RECT{std::max(r.right - cx, r.left + cx), innerTop, r.right, innerBottom});
    }
}

} // namespace

void CDC::DrawDragRect(const RECT& rect, SIZE size, const RECT* lastRect, SIZE lastSize)
{
    if (!IsValid())
        return;
    if (lastRect)
        InvertFrame(*this, *lastRect, lastSize);
    InvertFrame(*this, rect, size);
}

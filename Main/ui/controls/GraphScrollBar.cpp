/*
 * Draws and runs a scroll bar whose thumb stands for a position between a minimum and a maximum.
 * Relayout, SetRange and SetPage fix the thumb's length in SizeThumb, and PlaceThumb then turns
 * m_pos into the rectangle m_thumb, which both painting and hit testing read. Mouse input goes the
 * other way: PositionOfThumb turns a corner into a position, which is posted to the owner. The
 * geometry has to be set in that order: track, thumb size, thumb place. Until Relayout has set the
 * track, the setters just store their values.
 */
#include "Main/ui/controls/GraphScrollBar.h"

#include "Main/core/image/RasterImage.h"
#include "Main/ui/skin/DrawHelpers.h"
#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/windows/WindowDc.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Below this length a thumb is padded out to 14 pixels so that it can still be grabbed.
constexpr int kShortestThumb = 14;

// Floor division of 64-bit values by a positive divisor.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

RECT Union(const RECT& a, const RECT& b)
{
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

} // namespace

// Builds the result from two copied runs, one before the split and one after it, with the column
// or row at the split repeated between them when the picture grows. The source is left as it is.
std::unique_ptr<CRasterImage> StretchSkinImage(const CRasterImage* picture, bool horizontal, int length, int split)
{
    if (!picture || !picture->pixels || length < 1 || (picture->bpp != 24 && picture->bpp != 32))
        return nullptr;
    const int along = horizontal ? picture->width : picture->height;
    if (split < 0 || split >= along)
        split = along / 2;
    // Keeps three pixels for the far end. A 20 pixel picture cut to 12 would split at 10, so the
    // split moves to 9 and the last three come from source 17 to 19.
    if (length - 3 < split)
        split = std::max(length - 3, 0);
    auto out = std::make_unique<CRasterImage>(horizontal ? length : picture->width, horizontal ? picture->height : length,
                                              picture->bpp);
    if (!out->pixels)
        return nullptr;
    const int bytes = picture->bpp / 8;
    // (from, to) of the result is filled from the source starting at `source`.
    auto copy = [&](int from, int to, int source) {
        for (int i = from; i < to; ++i) {
            const int s = source + (i - from);
            if (horizontal) {
                for (int y = 0; y < picture->height; ++y)
                    std::memcpy(out->pixels + static_cast<std::size_t>(y) * out->pitch + static_cast<std::size_t>(i) * bytes,
                                picture->pixels + static_cast<std::size_t>(y) * picture->pitch + static_cast<std::size_t>(s) * bytes,
                                static_cast<std::size_t>(bytes));
            } else {
                std::memcpy(out->pixels + static_cast<std::size_t>(i) * out->pitch,
                            picture->pixels + static_cast<std::size_t>(s) * picture->pitch,
                            static_cast<std::size_t>(picture->stride));
            }
        }
    };
    copy(0, split, 0);
    // Growing 20 to 30 with the split at 10 fills 10 to 19 with source column 10, then copies
    // source 10 to 19 into 20 to 29.
    if (length > along) {
        const int extra = length - along;
        for (int i = 0; i < extra; ++i)
            copy(split + i, split + i + 1, split);
        copy(split + extra, length, split);
    } else {
        // Also serves an unchanged length, where the source start equals the split and the result
        // is a plain copy.
        copy(split, length, along - (length - split));
    }
    return out;
}

CGraphScrollBar::CGraphScrollBar(int id)
{
    controlId = id;
    kind = eLayoutScrollBar;
}

CGraphScrollBar::~CGraphScrollBar()
{
    // The window goes while this is still a CGraphScrollBar, because in the base destructor
    // virtual calls would no longer reach the OnDestroy below.
    if (GetSafeHwnd())
        DestroyWindow();
}

int CGraphScrollBar::Create(CWnd* parent, const RECT& rect)
{
    x = static_cast<std::uint16_t>(rect.left);
    y = static_cast<std::uint16_t>(rect.top);
    m_owner = parent ? parent->GetSafeHwnd() : nullptr;
    if (!CScrollBar::Create("", WS_CHILD | WS_VISIBLE, RECT{rect.left, rect.top, rect.left + width, rect.top + height},
                            parent, static_cast<UINT>(controlId)))
        return 0;
    window = GetSafeHwnd();
    // The real thumb size must be known before Relayout, since SizeThumb leaves the pictures alone
    // when the wanted length equals the current one.
    if (thumbs[0]) {
        m_thumbWidth = thumbs[0]->width;
        m_thumbHeight = thumbs[0]->height;
    }
    // The window starts at the element's own size and the difference is passed on as growth. A
    // layout's call gives 0 and 0, but Relayout is still needed to set the track and the thumb.
    Relayout(static_cast<int>(rect.right - rect.left) - width, static_cast<int>(rect.bottom - rect.top) - height);
    return 1;
}

int CGraphScrollBar::Create(CWnd* parent) { return Create(parent, RECT{x, y, x + width, y + height}); }

void CGraphScrollBar::Relayout(int dx, int dy)
{
    const bool horizontal = IsHorizontal();
    // Here splitPoint just tells whether the bar stretches at all; the pictures themselves are
    // split at their middle, because -1 is passed. The growth counts from the loaded size and not
    // from the last call, so repeating a call with the same values leaves the length alone.
    if (splitPoint >= 0) {
        const int length = std::max(horizontal ? loadedWidth + dx : loadedHeight + dy, 1);
        if (length != (horizontal ? width : height)) {
            for (int i = 0; i < 2; ++i)
                if (tracks[i])
                    tracks[i] = StretchSkinImage(tracks[i].get(), horizontal, length, -1);
            (horizontal ? width : height) = static_cast<std::uint16_t>(std::min(length, 65535));
        }
    }
    CLayoutElement::Relayout(dx, dy);
    // The track must be renewed before SizeThumb, which takes the thumb's length from it, and
    // PlaceThumb needs both.
    m_track = RECT{0, 0, width, height};
    SizeThumb();
    PlaceThumb(false);
}

// ---- Range and position

void CGraphScrollBar::SetRange(int a, int b, BOOL redraw)
{
    m_minimum = std::min(a, b);
    m_maximum = std::max(a, b);
    if (b < a)
        m_reversed = 1;
    // An empty range has no valid position; the value becomes maximum - 1, the same as SetPos
    // gives there.
    m_pos = m_minimum < m_maximum ? m_minimum : m_maximum - 1;
    if (m_track.right > m_track.left && m_track.bottom > m_track.top) {
        SizeThumb();
        PlaceThumb(redraw);
        // The thumb's length or the side the track fills from may have changed with the range.
        if (redraw && GetSafeHwnd())
            Invalidate(FALSE);
    }
}

int CGraphScrollBar::SetPos(int position, BOOL redraw)
{
    const int previous = m_pos;
    // The upper limit is applied last, so it wins when the range is empty. No message is posted
    // here; the mouse handlers do that themselves.
    m_pos = std::min(std::max(position, m_minimum), m_maximum - 1);
    if (m_track.right > m_track.left && m_track.bottom > m_track.top)
        PlaceThumb(redraw);
    return previous;
}

void CGraphScrollBar::GetRange(int* minimum, int* maximum) const
{
    if (minimum)
        *minimum = m_minimum;
    if (maximum)
        *maximum = m_maximum;
}

void CGraphScrollBar::SetPage(int page)
{
    m_page = std::max(page, 1);
    // The track is empty before the first Relayout, which will size the thumb from the stored
    // page.
    if (m_track.right > m_track.left && m_track.bottom > m_track.top) {
        SizeThumb();
        PlaceThumb(TRUE);
    }
}

// ---- Thumb geometry

int CGraphScrollBar::TrackLength() const
{
    return IsHorizontal() ? m_track.right - m_track.left : m_track.bottom - m_track.top;
}

int CGraphScrollBar::ThumbLength() const { return IsHorizontal() ? m_thumbWidth : m_thumbHeight; }

void CGraphScrollBar::SizeThumb()
{
    const bool horizontal = IsHorizontal();
    const int length = TrackLength();
    // Kept at 1 or more because it divides below, and in 64 bits because the ends may lie further
    // apart than an int can hold.
    const std::int64_t range = std::max<std::int64_t>(static_cast<std::int64_t>(m_maximum) - m_minimum, 1);
    std::int64_t d = static_cast<std::int64_t>(length) * m_page / range;
    if (d >= kShortestThumb) {
        m_pad = 0;
        d = std::min<std::int64_t>(d, std::max(length, kShortestThumb));
    } else {
        // The pad is half of what was added to the true length. A track of 200, a range of 100 and
        // a page of 1 give a length of 2, so the thumb is 14 long with a pad of 6. A page of 10
        // gives 20 and no pad.
        m_pad = static_cast<int>((kShortestThumb - d) / 2);
        d = kShortestThumb;
    }
    // The pad is already set by now, as it can change while the length stays at 14.
    if (d == ThumbLength())
        return;
    for (int i = 0; i < 3; ++i)
        if (thumbs[i])
            thumbs[i] = StretchSkinImage(thumbs[i].get(), horizontal, static_cast<int>(d), -1);
    const int across = thumbs[0] ? (horizontal ? thumbs[0]->height : thumbs[0]->width)
                                 : (horizontal ? m_track.bottom - m_track.top : m_track.right - m_track.left);
    m_thumbWidth = horizontal ? static_cast<int>(d) : across;
    m_thumbHeight = horizontal ? across : static_cast<int>(d);
}

POINT CGraphScrollBar::ThumbOfPosition(int position) const
{
    const bool horizontal = IsHorizontal();
    const RECT& t = m_track;
    if (m_minimum >= m_maximum)
        return POINT{t.left, t.top};
    const int near = horizontal ? t.left : t.top;
    const int far = horizontal ? t.right : t.bottom;
    const int length = far - near;
    const int thumb = ThumbLength();
    std::int64_t along;
    // Positions from the minimum to maximum - 2 are spread over the free track, rounded to the
    // nearest pixel and moved back by the pad. With a track of 200, a thumb of 14, a pad of 6 and
    // a range of 0 to 100, position 50 gives 94 - 6 = 88. The span is at least 1 for a position
    // not below the minimum.
    if (position < m_maximum - 1) {
        const std::int64_t span = static_cast<std::int64_t>(m_maximum) - m_minimum - 1;
        along = FloorDiv(static_cast<std::int64_t>(length - thumb) * (static_cast<std::int64_t>(position) - m_minimum) + span / 2,
                         span) +
                near - m_pad;
        along = std::max<std::int64_t>(along, 0);
    } else {
        // The last position is set directly, one pixel short of the track's end: 185 in the same
        // example.
        along = far - thumb - 1;
    }
    along = std::min<std::int64_t>(along, far - thumb - 1);
    const int across = horizontal ? t.top + (t.bottom - t.top - m_thumbHeight) / 2 : t.left + (t.right - t.left - m_thumbWidth) / 2;
    return horizontal ? POINT{static_cast<LONG>(along), across} : POINT{across, static_cast<LONG>(along)};
}

int CGraphScrollBar::PositionOfThumb(POINT corner) const
{
    const bool horizontal = IsHorizontal();
    const int length = TrackLength();
    const int thumb = ThumbLength();
    // With no free track there is nothing to divide by, so the minimum is the answer.
    if (m_minimum >= m_maximum || length == thumb)
        return m_minimum;
    std::int64_t along = horizontal ? corner.x : corner.y;
    if (along <= 0)
        return m_minimum;
    // Undoes the shift made in ThumbOfPosition. Corner 88 becomes 94, and (99 * 94 + 93) / 186
    // gives position 50 again.
    along += m_pad;
    const std::int64_t d = length - thumb;
    // A thumb without a pad can be dragged only to d - 1, where the last position stands: there it
    // must read as the maximum, or the end of the range could never be reached.
    if (along >= d || (m_pad == 0 && along >= d - 1))
        return m_maximum - 1;
    const int near = horizontal ? m_track.left : m_track.top;
    const std::int64_t position =
        m_minimum + FloorDiv((static_cast<std::int64_t>(m_maximum) - m_minimum - 1) * (along - near) + d / 2, d);
    return static_cast<int>(std::clamp<std::int64_t>(position, m_minimum, static_cast<std::int64_t>(m_maximum) - 1));
}

void CGraphScrollBar::MoveThumbTo(POINT corner)
{
    // The old rectangle is needed for the union, which also covers the stretch between the two
    // places: there the track changes between empty and filled.
    const RECT old = m_thumb;
    m_thumb = RECT{corner.x, corner.y, corner.x + m_thumbWidth, corner.y + m_thumbHeight};
    if (!GetSafeHwnd())
        return;
    // Only the area the thumb left and took is drawn again.
    RECT area = Union(old, m_thumb);
    area.right = std::max(area.right, area.left + m_thumbWidth);
    area.bottom = std::max(area.bottom, area.top + m_thumbHeight);
    area = RECT{std::max(area.left, m_track.left), std::max(area.top, m_track.top), std::min(area.right, m_track.right),
                std::min(area.bottom, m_track.bottom)};
    CClientDC dc(this);
    Paint(&dc, area);
}

// Without redraw just the rectangle changes, and the screen keeps the old thumb until the next
// paint.
void CGraphScrollBar::PlaceThumb(bool redraw)
{
    const POINT corner = ThumbOfPosition(m_pos);
    if (redraw) {
        MoveThumbTo(corner);
        return;
    }
    m_thumb = RECT{corner.x, corner.y, corner.x + m_thumbWidth, corner.y + m_thumbHeight};
}

// ---- Painting

void CGraphScrollBar::Paint(CDC* dc, const RECT& area)
{
    if (area.right <= area.left || area.bottom <= area.top)
        return;
    // The clip limits the drawing to the area, so the parts below can be drawn whole; RestoreDC
    // lifts it again for the caller.
    const int saved = dc->SaveDC();
    dc->IntersectClipRect(area.left, area.top, area.right, area.bottom);
    const bool horizontal = IsHorizontal();
    CRasterImage* empty = tracks[0].get();
    CRasterImage* filled = tracks[1] ? tracks[1].get() : nullptr;
    const int nearEdge = horizontal ? m_thumb.left : m_thumb.top;
    const int farEdge = horizontal ? m_thumb.right : m_thumb.bottom;
    const int end = TrackLength();
    auto part = [&](CRasterImage* picture, int from, int to) {
        if (!picture || to <= from)
            return;
        const RECT source = horizontal ? RECT{from, 0, to, picture->height} : RECT{0, from, picture->width, to};
        DrawPicture(dc, picture, horizontal ? m_track.left + from : m_track.left, horizontal ? m_track.top : m_track.top + from,
                    &source);
    };
    part(filled && !m_reversed ? filled : empty, 0, nearEdge);
    // The empty track runs on beneath the thumb to the end, so the thumb is always drawn over a
    // fresh background.
    part(empty, nearEdge, end);
    if (thumbs[0])
        DrawPicture(dc, thumbs[0].get(), m_thumb.left, m_thumb.top);
    // A reversed bar is filled from the thumb's far edge to the end, over the empty track drawn
    // above.
    if (m_reversed && filled)
        part(filled, farEdge, end);
    dc->RestoreDC(saved);
}

void CGraphScrollBar::OnPaint()
{
    CPaintDC dc(this);
    RECT client;
    GetClientRect(&client);
    Paint(&dc, client);
}

// ---- Mouse and timer

void CGraphScrollBar::Post(UINT code, int position)
{
    ::PostMessage(m_owner, IsHorizontal() ? WM_HSCROLL : WM_VSCROLL, MAKESCROLLWPARAM(code, position),
                  reinterpret_cast<LPARAM>(GetSafeHwnd()));
}

void CGraphScrollBar::OnLButtonDown(UINT, POINT point)
{
    SetFocus();
    // With the capture, moves and the release still arrive when the pointer leaves the bar.
    SetCapture();
    const bool horizontal = IsHorizontal();
    const int along = horizontal ? point.x : point.y;
    const int nearEdge = horizontal ? m_thumb.left : m_thumb.top;
    const int farEdge = horizontal ? m_thumb.right : m_thumb.bottom;
    if (along >= nearEdge && along < farEdge) {
        m_dragging = 1;
        // Remembers where inside the thumb it was taken, so that it does not jump under the
        // pointer on the first move.
        m_grab = along - nearEdge;
        return;
    }
    if (along < nearEdge)
        m_pagingBack = 1;
    else
        m_pagingForward = 1;
    // The first page message goes out at once and m_pos stays as it is; the timer moves it while
    // the button is held.
    if (!m_jumpToClick) {
        Post(m_pagingBack ? SB_PAGEUP : SB_PAGEDOWN, 0);
        m_pageTimer = SetTimer(kPageTimerId, kPageTimerMs);
        return;
    }
    // Centres the thumb on the click: at 95 with a thumb of 14 the corner is 88. A corner below 0
    // reads as the minimum.
    const int corner = along - ThumbLength() / 2;
    SetPos(PositionOfThumb(horizontal ? POINT{corner, 0} : POINT{0, corner}), TRUE);
    Post(SB_THUMBPOSITION, m_pos);
}

void CGraphScrollBar::OnMouseMove(UINT flags, POINT point)
{
    if (!(flags & MK_LBUTTON) || !m_dragging)
        return;
    const bool horizontal = IsHorizontal();
    // The limit matches the place of the last position: 200 - 14 - 1 = 185. The inner max keeps
    // the upper bound from falling below 0, which clamp does not allow.
    const int along = std::clamp((horizontal ? point.x : point.y) - m_grab, 0,
                                 std::max(TrackLength() - ThumbLength() - 1, 0));
    // Taken for its coordinate across the bar; the one along it is replaced by the pointer's.
    POINT corner = ThumbOfPosition(m_pos);
    (horizontal ? corner.x : corner.y) = along;
    MoveThumbTo(corner);
    const int position = PositionOfThumb(corner);
    if (position != m_pos) {
        // Set directly and not through SetPos, which would pull the thumb from the pointer to the
        // exact place of the position.
        m_pos = position;
        Post(SB_THUMBTRACK, m_pos);
    }
}

void CGraphScrollBar::OnTimer(UINT_PTR id)
{
    if (id != kPageTimerId)
        return;
    // Each tick moves by one and stops at the end of the range, though the message is posted there
    // too.
    if (m_pagingForward && m_pos < m_maximum - 1)
        ++m_pos;
    else if (m_pagingBack && m_pos > m_minimum)
        --m_pos;
    Post(m_pagingBack ? SB_PAGEUP : SB_PAGEDOWN, 0);
    PlaceThumb(true);
}

void CGraphScrollBar::OnLButtonUp(UINT, POINT)
{
    if (CWnd::GetCapture() == this)
        ReleaseCapture();
    // Brings a dragged thumb from the pointer's pixel to the exact place of its position.
    SetPos(m_pos, TRUE);
    m_dragging = 0;
    Post(SB_THUMBPOSITION, m_pos);
    Post(SB_ENDSCROLL, 0);
    m_pagingBack = 0;
    m_pagingForward = 0;
    if (m_pageTimer)
        KillTimer(m_pageTimer);
    m_pageTimer = 0;
}

void CGraphScrollBar::OnDestroy()
{
    // The window can go while a page click is still held, so the timer is ended here as well.
    // Clearing the handle keeps the layout element from pointing to a dead window.
    if (m_pageTimer)
        KillTimer(m_pageTimer);
    m_pageTimer = 0;
    window = nullptr;
}

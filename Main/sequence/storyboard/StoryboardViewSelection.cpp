/*
 * Keeps the storyboard's selection and focus and turns mouse and keyboard input into changes of
 * them. The timeline stores a flag per cell part, while the view stores the count, the focus and
 * whether the focus is on a transition, so both sides have to change together. A button press is
 * tested against markers, then clip cells, then transition slots; on a cell or slot it selects and
 * may start a drag, and on empty space it starts a lasso that mouse moves and a timer extend until
 * the button is released. Afterwards Notify informs listeners and, in mode 2, SeekToFocus moves
 * the player.
 */
#include "Main/sequence/storyboard/StoryboardView.h"

#include "Main/sequence/model/clips/TransitionClip.h"
#include "Main/ui/controls/DragSource.h"
#include "Platform/ui/windows/Cursor.h"
#include "Platform/ui/windows/DragDrop.h"
#include "Platform/ui/windows/Input.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The part of a cell a click target stands for: the clip, the slot in front of it, or the slot
// behind the last clip (target = the clip count).
int TargetPart(int target, bool onTransition, int clips)
{
    if (!onTransition)
        return kPartClip;
    // With 5 clips, targets 0 to 4 are the slots in front of those clips, and 5 is the slot behind
    // clip 4. That last slot is stored on clip 4 as its after part, so callers clamp the index to
    // 4.
    return target >= clips ? kPartTransitionAfter : kPartTransitionBefore;
}

} // namespace

// The Combine command is updated before stateChanged, so listeners find it already matching the
// selection.
void CStoryboardView::Notify()
{
    if (m_timeline)
        m_timeline->EnableCommand("Combine", m_timeline->CanCombine(m_timeline->GetSelectedClipIndices()));
    if (stateChanged)
        stateChanged();
}

// Also drops the focus, so a caller that needs the old one has to save it first. It neither
// notifies nor redraws; that is left to the caller.
void CStoryboardView::ClearSelection()
{
    if (m_timeline)
        m_timeline->ClearSelection();
    m_selectionCount = 0;
    m_focus = -1;
    m_focusOnTransition = 0;
    m_lassoSelected = false;
}

// Beyond clearing, this forgets the last reported part and clip in both view and timeline and
// switches followFlag on, which SelectClip and SeekToFocus switch off.
void CStoryboardView::ResetSelection()
{
    m_lastPart = m_lastClip = -1;
    if (m_timeline) {
        m_timeline->lastPostedPart = m_timeline->lastPostedClip = -1;
        m_timeline->followFlag = 1;
    }
    ClearSelection();
}

// An index out of range, such as the -1 DeleteSelection passes, just clears the selection.
void CStoryboardView::SelectClip(int n, bool redraw)
{
    ClearSelection();
    if (n >= 0 && n < GetClipCount()) {
        // In mode 2 the slot in front of the clip is selected in place of the clip. A flag of 2
        // marks a part that cannot be selected, and then the clip itself is taken.
        if (GetMode() == 2 && m_timeline->TestCellFlag(n, kPartTransitionBefore) != 2) {
            m_timeline->SelectCell(n, 1, kPartTransitionBefore);
            m_focusOnTransition = 1;
        } else {
            m_timeline->SelectCell(n, 1, kPartClip);
        }
        m_selectionCount = 1;
        m_focus = n;
        m_timeline->followFlag = 0;
    }
    Notify();
    if (redraw && GetSafeHwnd())
        Invalidate();
}

void CStoryboardView::SelectAll()
{
    ClearSelection();
    for (int i = 0; i < GetClipCount(); ++i)
        m_timeline->SelectCell(i, 1, kPartClip);
    m_selectionCount = GetClipCount();
    m_focus = GetClipCount() > 0 ? 0 : -1;
    m_lassoSelected = true;
    Notify();
    Invalidate();
}

int CStoryboardView::GetFocus(int* onTransition) const
{
    if (onTransition)
        *onTransition = m_focusOnTransition;
    return m_focus;
}

// Extends the selection from the focus to the target, in either direction, and keeps cells
// selected earlier.
void CStoryboardView::SelectRangeTo(int target, bool onTransition)
{
    if (m_focus < 0) {
        ClearSelection();
        m_timeline->SelectCell(target, 1, onTransition ? kPartTransitionBefore : kPartClip);
    } else {
        // Focus 5 and target 2 select clips 2 to 5. In mode 2 the slots in front of 3, 4 and 5 are
        // added, which lie between those clips, but not the one in front of 2. Focus or target can
        // equal the clip count, hence the second loop condition.
        const int a = std::min(m_focus, target), b = std::max(m_focus, target);
        for (int i = a; i <= b && i < GetClipCount(); ++i) {
            m_timeline->SelectCell(i, 1, kPartClip);
            if (GetMode() == 2 && i > a)
                m_timeline->SelectCell(i, 1, kPartTransitionBefore);
        }
    }
    m_focus = std::min(target, GetClipCount() - 1);
    m_focusOnTransition = onTransition;
    // Counted afresh from the timeline, since the range may cover cells that were already
    // selected.
    m_selectionCount = static_cast<int>(m_timeline->GetSelectedClipIndices().size());
    m_lassoSelected = true;
}

// Returns a clip index, a slot number or -1 for a miss. A clip cell wins over a slot, and slots
// count in mode 2 alone.
int CStoryboardView::HitTarget(POINT point, bool* onTransition) const
{
    const int clips = GetClipCount();
    *onTransition = false;
    const int cell = m_geometry.HitClipCell(point, m_scroll, clips);
    if (cell >= 0 || GetMode() != 2)
        return cell;
    const int slot = m_geometry.HitTransitionSlot(point, m_scroll, clips);
    // A slot that cannot be selected is reported as a miss, so a press on it starts a lasso.
    if (slot < 0 || m_timeline->TestCellFlag(std::min(slot, clips - 1), TargetPart(slot, true, clips)) == 2)
        return -1;
    *onTransition = true;
    return slot;
}

void CStoryboardView::FocusTarget(int target, bool onTransition)
{
    const int clips = GetClipCount();
    const int index = std::min(target, clips - 1);
    const int part = TargetPart(target, onTransition, clips);
    // A cell that is already selected keeps the whole selection, so pressing on one of several
    // selected clips can drag them all.
    if (m_timeline->TestCellFlag(index, part) != 1) {
        ClearSelection();
        m_timeline->SelectCell(index, 1, part);
        m_selectionCount = 1;
    }
    m_focus = target;
    m_focusOnTransition = onTransition;
}

// Switching a cell off leaves the focus alone; OnLButtonDown drops it once the count reaches 0.
void CStoryboardView::ToggleCell(int target, bool onTransition)
{
    const int part = TargetPart(target, onTransition, GetClipCount());
    const int index = std::min(target, GetClipCount() - 1);
    const int state = m_timeline->TestCellFlag(index, part);
    if (state == 2)
        return;
    m_timeline->SelectCell(index, state ? 0 : 1, part);
    m_selectionCount += state ? -1 : 1;
    if (!state) {
        m_focus = target;
        m_focusOnTransition = onTransition;
    }
    m_lassoSelected = true;
}

void CStoryboardView::SeekToFocus()
{
    if (GetMode() != 2 || !seekPlayer || m_focus < 0)
        return;
    m_timeline->followFlag = 0;
    const int clips = GetClipCount();
    if (m_focusOnTransition) {
        int index = -1;
        // A focus equal to the clip count is the slot behind the last clip, so the last clip's
        // trailing transition is looked up. If no transition is found, the code goes on to seek to
        // the clip.
        if (m_focus >= clips)
            m_timeline->GetCellParts(clips - 1, nullptr, &index, nullptr, nullptr);
        else
            m_timeline->GetCellParts(m_focus, &index, nullptr, nullptr, nullptr);
        if (CClip* t = m_timeline->GetClip(kTransitionTrack, index)) {
            seekPlayer(t->start);
            return;
        }
    }
    CClip* c = m_timeline->GetClip(kMainTrack, std::min(m_focus, clips - 1));
    if (!c)
        return;
    std::uint32_t at = c->start;
    int in = -1;
    m_timeline->GetCellParts(m_focus, &in, nullptr, nullptr, nullptr);
    // While the transition leading into the clip runs, the picture is still mixed, so the seek
    // goes to its end: a clip starting at 5000 whose transition ends at 5800 gives 5800. If that
    // transition is selected, the clip's start is used.
    if (CClip* t = m_timeline->GetClip(kTransitionTrack, in); t && !static_cast<CTransitionClip*>(t)->selected)
        at = t->End();
    seekPlayer(at);
}

// Returns 1 when the click hit a marker and is dealt with, and 0 when OnLButtonDown should go on.
int CStoryboardView::ClickMarker(UINT flags, POINT point)
{
    const int clips = GetClipCount();
    const int i = m_geometry.HitClipCell(point, m_scroll, clips);
    int part = 0;
    if (i >= 0) {
        const SClipAttachments* a = m_timeline->GetClip(kMainTrack, i)->GetAttachments();
        if (a && a->effectFlag == 1 && CStoryboardGeometry::Contains(CStoryboardGeometry::ToWindow(m_geometry.EffectMarker(i), m_scroll), point))
            part = kPartEffect;
        else if (a && a->captionFlag == 1 && CStoryboardGeometry::Contains(CStoryboardGeometry::ToWindow(m_geometry.TextMarker(i), m_scroll), point))
            part = kPartText;
    }
    if (!part) {
        // A plain click elsewhere drops the selected markers, while one with Shift or Ctrl keeps
        // them.
        if (!(flags & (MK_SHIFT | MK_CONTROL)) && m_timeline->markerSelectionCount > 0)
            m_timeline->ClearMarkerSelection();
        return 0;
    }
    if ((flags & MK_CONTROL) && m_timeline->markerSelectionCount > 0) {
        m_timeline->SelectCell(i, m_timeline->TestCellFlag(i, part) ? 0 : 1, part);
    } else if ((flags & MK_SHIFT) && m_timeline->markerSelectionCount > 0 && m_timeline->lastMarker >= 0) {
        // With the last marker on clip 4 and a Shift click on clip 1, both marker parts of clips 1
        // to 4 are selected.
        const int a = std::min(m_timeline->lastMarker, i), b = std::max(m_timeline->lastMarker, i);
        for (int k = a; k <= b; ++k)
            m_timeline->SelectCell(k, 1, kPartText | kPartEffect);
    } else {
        // m_selectionCount stays 0 here, which is how DeleteSelection recognises that just markers
        // are selected.
        ClearSelection();
        m_timeline->SelectCell(i, 1, part);
        m_focus = i;
        SeekToFocus();
    }
    m_timeline->lastMarker = i;
    Invalidate();
    return 1;
}

void CStoryboardView::OnLButtonDown(UINT flags, POINT point)
{
    SetFocus();
    SetCapture();
    m_lassoActive = false;
    m_buttonDown = false;
    const int clips = GetClipCount();
    if (clips == 0)
        return;
    if (GetMode() == 2 && ClickMarker(flags, point))
        return;
    bool onTransition = false;
    int target = HitTarget(point, &onTransition);
    if (target < 0) {
        // The anchor includes the scroll offset, so it stays on the same content when the view
        // scrolls: y 50 at scroll 200 is stored as 250.
        m_anchor = POINT{point.x, point.y + m_scroll};
        m_pointer = m_anchor;
        m_buttonDown = true;
        ClearSelection();
        Notify();
        Invalidate();
        return;
    }
    if (flags & MK_SHIFT) {
        SelectRangeTo(target, onTransition);
    } else if (flags & MK_CONTROL) {
        ToggleCell(target, onTransition);
    } else {
        FocusTarget(target, onTransition);
        Invalidate();
        // Paints the new selection at once, because the drag below does not return until it has
        // ended. The capture is released first, as the drag handles the mouse itself.
        UpdateWindow();
        ReleaseCapture();
        StartClipDrag(point);
        // The value -2 after the drag means the click handling below must be skipped; the index
        // goes back to -1 for the next drag.
        if (m_dropIndex == -2) {
            m_dropIndex = -1;
            Notify();
            Invalidate();
            return;
        }
        // A click without a drag leaves the clicked cell alone selected.
        if (m_selectionCount > 1) {
            // Clearing has to come first, since FocusTarget leaves the selection as it is when the
            // cell is already selected.
            ClearSelection();
            FocusTarget(target, onTransition);
        }
    }
    SeekToFocus();
    if (m_selectionCount == 0)
        m_focus = -1;
    Notify();
    Invalidate();
}

void CStoryboardView::OnMouseMove(UINT flags, POINT point)
{
    // m_buttonDown is set just for a press on empty space, so moves after other presses do nothing
    // here.
    if (!m_buttonDown || !(flags & MK_LBUTTON))
        return;
    m_lassoActive = true;
    // Clamped to the window, then shifted into content coordinates: y 450 in a window 400 high at
    // scroll 200 becomes 600.
    m_pointer = POINT{std::clamp<LONG>(point.x, 0, m_clientWidth), std::clamp<LONG>(point.y, 0, m_clientHeight) + m_scroll};
    // Above or below the window the view scrolls a row per tick while the button is held.
    const bool scrollUp = point.y < 0 && m_scroll > 0;
    // The last scroll position is the maximum minus the page plus one: 999 and a page of 400 allow
    // scrolling up to 600.
    const bool scrollDown = point.y > m_clientHeight &&
                            m_scroll < m_geometry.ScrollMax(GetClipCount()) - PageSize() + 1;
    if (scrollUp || scrollDown) {
        // The first move outside the window just starts the timer, and later calls scroll by a
        // row. The pointer is then worked out again, because m_scroll has changed.
        if (!m_timerOn) {
            SetTimer(kLassoTimer, 10);
            m_timerOn = true;
        } else {
            ScrollTo(m_scroll + (scrollUp ? -m_geometry.RowPitch() : m_geometry.RowPitch()));
            m_pointer.y = std::clamp<LONG>(point.y, 0, m_clientHeight) + m_scroll;
        }
    } else if (m_timerOn) {
        KillTimer(kLassoTimer);
        m_timerOn = false;
    }
    SelectInLasso();
    Invalidate();
}

void CStoryboardView::OnTimer(UINT_PTR id)
{
    if (id == kDragScrollTimer) {
        if (const int direction = m_dragScroll.Tick(*this))
            SendMessage(WM_VSCROLL, direction < 0 ? SB_LINEUP : SB_LINEDOWN, 0);
        return;
    }
    if (id != kLassoTimer)
        return;
    // A timer message carries no mouse position and a mouse held still sends no moves, so the
    // cursor is read here and passed on as a move with the button down.
    POINT p{};
    ::GetCursorPos(&p);
    ScreenToClient(&p);
    OnMouseMove(MK_LBUTTON, p);
}

void CStoryboardView::SelectInLasso()
{
    // The right and bottom edges are exclusive, so 1 is added; anchor and pointer both at x 10
    // still give a lasso one pixel wide, from 10 to 11.
    const RECT lasso{std::min(m_anchor.x, m_pointer.x), std::min(m_anchor.y, m_pointer.y),
                     std::max(m_anchor.x, m_pointer.x) + 1, std::max(m_anchor.y, m_pointer.y) + 1};
    auto meets = [&](const RECT& r) {
        return r.left < lasso.right && lasso.left < r.right && r.top < lasso.bottom && lasso.top < r.bottom;
    };
    const int clips = GetClipCount();
    // The selection is rebuilt from nothing on each call, so cells drop out again when the lasso
    // shrinks.
    m_timeline->ClearSelection();
    m_selectionCount = 0;
    m_focus = -1;
    m_focusOnTransition = 0;
    for (int i = 0; i < clips; ++i) {
        if (meets(m_geometry.ClipCell(i))) {
            m_timeline->SelectCell(i, 1, kPartClip);
            ++m_selectionCount;
            // The focus is the first clip the lasso meets. It stays -1 if the lasso meets slots
            // alone.
            if (m_focus < 0)
                m_focus = i;
        }
        if (GetMode() == 2) {
            if (m_timeline->TestCellFlag(i, kPartTransitionBefore) != 2 && meets(m_geometry.TransitionSlot(i, clips))) {
                m_timeline->SelectCell(i, 1, kPartTransitionBefore);
                ++m_selectionCount;
            }
            // The slot behind the last clip has no clip of its own, so it is tested along with the
            // last one.
            if (i == clips - 1 && m_timeline->TestCellFlag(i, kPartTransitionAfter) != 2 &&
                meets(m_geometry.TransitionSlot(clips, clips))) {
                m_timeline->SelectCell(i, 1, kPartTransitionAfter);
                ++m_selectionCount;
            }
        }
    }
    m_lassoSelected = true;
}

// Outside mode 2 the base class handles the double click. Otherwise markers come first, then
// transition slots, then the focused clip.
void CStoryboardView::OnLButtonDblClk(UINT flags, POINT point)
{
    const int clips = GetClipCount();
    if (GetMode() != 2 || clips == 0) {
        CWnd::OnLButtonDblClk(flags, point);
        return;
    }
    CWaitCursor wait;
    const int cell = m_geometry.HitClipCell(point, m_scroll, clips);
    if (cell >= 0) {
        const SClipAttachments* a = m_timeline->GetClip(kMainTrack, cell)->GetAttachments();
        const auto onMarker = [&](const RECT& marker) {
            return CStoryboardGeometry::Contains(CStoryboardGeometry::ToWindow(marker, m_scroll), point);
        };
        if (a && a->effectFlag == 1 && onMarker(m_geometry.EffectMarker(cell))) {
            if (showPart)
                showPart(kPartEffect, cell);
            return;
        }
        if (a && a->captionFlag == 1 && onMarker(m_geometry.TextMarker(cell))) {
            if (stopPlayer)
                stopPlayer();
            if (showPart)
                showPart(kPartText, cell);
            return;
        }
    }
    bool onTransition = false;
    const int target = HitTarget(point, &onTransition);
    if (target >= 0 && onTransition) {
        FocusTarget(target, true);
        Notify();
        Invalidate();
        if (showPart)
            showPart(kPartTransitionBefore, target);
        if (showClipInfo)
            showClipInfo();
        return;
    }
    // Uses the focus and not the clicked cell, as the first press of the double click has already
    // set it. After a press on empty space it is -1 and nothing opens.
    if (m_focus < 0 || m_focus >= clips || m_focusOnTransition || !m_timeline->IsClipFileAvailable(m_focus))
        return;
    if (stopPlayer)
        stopPlayer();
    if (showClipInfo)
        showClipInfo();
}

void CStoryboardView::OnLButtonUp(UINT, POINT)
{
    ReleaseCapture();
    if (m_timerOn) {
        KillTimer(kLassoTimer);
        m_timerOn = false;
    }
    // Selects once more at the last pointer position and seeks now, so the player is not moved
    // while the lasso is being drawn.
    if (m_lassoActive) {
        SelectInLasso();
        SeekToFocus();
    }
    m_lassoActive = false;
    m_buttonDown = false;
    Notify();
    Invalidate();
}

void CStoryboardView::StartClipDrag(POINT point)
{
    static const UINT format = RegisterClipboardFormat("TavelorStory");
    COleDataSource source;
    source.CacheGlobalData(format, "story");
    POINT screen = point;
    ClientToScreen(&screen);
    // In screen coordinates, 10 pixels to each side: a press at 300, 200 gives 290 to 310 across
    // and 190 to 210 down.
    const RECT start{screen.x - 10, screen.y - 10, screen.x + 10, screen.y + 10};
    // As every drag of the program: it begins when the pointer leaves the start rectangle, never
    // by holding the button still.
    CDragSource dragSource;
    // Set for the length of the drag, so code that runs during it can tell a transition from
    // clips.
    m_draggingTransition = m_focusOnTransition != 0;
    DoDragDrop(source, DROPEFFECT_MOVE, &start, &dragSource);
    m_draggingTransition = false;
}


// ---- keys

void CStoryboardView::OnKeyDown(UINT key, UINT, UINT)
{
    // A key could change the selection the lasso is rebuilding, so keys wait until it ends.
    if (m_lassoActive)
        return;
    const int clips = GetClipCount();
    auto select = [&](int n) {
        // Covers an empty storyboard as well, where End asks for clip -1.
        if (n < 0 || n >= clips)
            return;
        if (GetMode() == 2 && stopPlayer)
            stopPlayer();
        SelectClip(n);
        EnsureVisible(n);
        SeekToFocus();
    };
    // The focus may be the slot behind the last clip: with 5 clips, 5 becomes 4, and Left then
    // goes to 3.
    const int focus = std::min(m_focus, clips - 1);
    switch (key) {
    case VK_BACK:
    case VK_DELETE: DeleteSelection(); break;
    case VK_PRIOR: SendMessage(WM_VSCROLL, SB_PAGEUP, 0); break;
    case VK_NEXT: SendMessage(WM_VSCROLL, SB_PAGEDOWN, 0); break;
    case VK_HOME:
        // Nothing happens if the first clip is already the single selection, which saves stopping
        // and seeking the player again.
        if (focus != 0 || m_selectionCount != 1) {
            select(0);
            ScrollTo(0);
        }
        break;
    case VK_END:
        if (focus != clips - 1 || m_selectionCount != 1) {
            select(clips - 1);
            ScrollTo(m_geometry.ScrollMax(clips));
        }
        break;
    case VK_LEFT:
    case VK_UP:
        // Without a focus the arrow keys start at the first visible clip, not at either end of the
        // storyboard.
        if (m_focus < 0) {
            select(m_timeline->firstVisible);
        } else if (focus > 0) {
            select(focus - 1);
        }
        break;
    case VK_RIGHT:
    case VK_DOWN:
        if (m_focus < 0)
            select(m_timeline->firstVisible);
        else if (focus + 1 < clips)
            select(focus + 1);
        break;
    default: break;
    }
}

void CStoryboardView::OnChar(UINT character, UINT, UINT)
{
    if (character == 1 && !m_lassoActive) // Ctrl+A
        SelectAll();
}

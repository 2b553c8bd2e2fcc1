/*
 * Puts transitions, picture effects, captions and music onto the storyboard's timeline. An edit
 * checks its slot or clip index, stops the player through the optional stopPlayer callback,
 * changes m_timeline, and then brings selection, focus and view in line with the result. Slots run
 * from 0 to the clip count: slot s lies in front of clip s, and the slot equal to the count lies
 * behind the last clip.
 */
#include "Main/sequence/storyboard/StoryboardView.h"

#include "Main/effects/captions/CaptionEffectHandle.h"
#include "Main/sequence/albums/AlbumDragBlock.h"
#include "Main/sequence/model/clips/ClipList.h"
#include "Main/sequence/model/clips/TransitionClip.h"

#include <algorithm>

// The slot behind the last clip has no clip of its own, so it is selected as the After part of the
// last cell. With 3 clips, slot 1 selects the Before part of cell 1, and slot 3 the After part of
// cell 2. Needs at least one clip, or the cell index would be -1. While m_focusOnTransition is
// set, m_focus is a slot and may equal the clip count.
void CStoryboardView::FocusTransitionAt(int s, int clips)
{
    ClearSelection();
    m_timeline->SelectCell(std::min(s, clips - 1), 1, s == clips ? kPartTransitionAfter : kPartTransitionBefore);
    m_selectionCount = 1;
    m_focus = s;
    m_focusOnTransition = 1;
    AfterEdit(true);
    SeekToFocus();
}

int CStoryboardView::InsertTransitionAt(int s, int type)
{
    const int clips = GetClipCount();
    if (clips == 0)
        return 0;
    // An index out of range, -1 included, means the slot behind the last clip.
    if (s < 0 || s > clips)
        s = clips;
    if (stopPlayer)
        stopPlayer();
    // A negative result is a refusal: selection and focus then stay as they were, though the
    // player has been stopped.
    if (m_timeline->InsertTransitionClip(type, s, TransitionLength()) < 0) {
        ShowCannotPlaceTransition();
        return 0;
    }
    FocusTransitionAt(s, clips);
    return 1;
}

int CStoryboardView::MoveTransition(int s)
{
    const int clips = GetClipCount();
    if (clips == 0 || !m_focusOnTransition || m_focus < 0 || m_focus > clips)
        return 0;
    if (s < 0 || s > clips)
        s = clips;
    if (s == m_focus)
        return 0;
    // The transition at the focused slot: in front of clip m_focus, or behind the last clip.
    CClip* before = m_focus < clips ? m_timeline->GetClip(kMainTrack, m_focus) : nullptr;
    CClip* last = m_timeline->GetClip(kMainTrack, clips - 1);
    int from = -1;
    for (int i = 0; const CClip* t = m_timeline->GetClip(kTransitionTrack, i); ++i) {
        const auto* transition = static_cast<const CTransitionClip*>(t);
        // The transition behind the last clip is known by having no next clip, since one in front
        // of a clip has that clip as its next.
        if (before ? transition->next == before : transition->prev == last && !transition->next) {
            from = i;
            break;
        }
    }
    if (from < 0)
        return 0;
    CClip* moving = m_timeline->GetClip(kTransitionTrack, from);
    const int type = static_cast<const CTransitionClip*>(moving)->GetType();
    const std::uint32_t length = moving->length;
    if (stopPlayer)
        stopPlayer();
    // The slot is asked with the transition out of its track, as if it were gone, and the very
    // transition goes back after: placed anew at its own slot, one on a clip shorter than a new
    // transition may stand on (one applied to all) would be refused there too, and lost.
    CClipList* track = m_timeline->GetTrack(kTransitionTrack);
    std::unique_ptr<CClip> taken = track->TakeAt(from);
    const bool placed = m_timeline->InsertTransitionClip(type, s, length) >= 0;
    track->InsertAt(std::move(taken), std::min(from, track->GetCount()));
    if (!placed) {
        ShowCannotPlaceTransition();
        return 0;
    }
    // The old transition goes only once the new one stands; a refused move has returned above with
    // the old one back in its track.
    m_timeline->RemoveTransition(track->IndexOf(moving));
    FocusTransitionAt(s, clips);
    return 1;
}

int CStoryboardView::DropTransitionOnSlot(int s, const std::vector<int>& types)
{
    const int clips = GetClipCount();
    if (clips == 0 || types.empty())
        return 0;
    // Behind the last clip there is room for one transition, so only the first type is used.
    if (s < 0 || s >= clips)
        return InsertTransitionAt(clips, types.front());
    if (stopPlayer)
        stopPlayer();
    if (m_timeline->InsertTransitionsFrom(types, s, TransitionLength()) == 0) {
        ShowCannotPlaceTransition();
        return 0;
    }
    ClearSelection();
    // The first may have been refused where a later one was placed: then the clip is selected.
    const bool placed = m_timeline->TestCellFlag(s, kPartTransitionBefore) != 2;
    m_timeline->SelectCell(s, 1, placed ? kPartTransitionBefore : kPartClip);
    m_selectionCount = 1;
    m_focus = s;
    m_focusOnTransition = placed ? 1 : 0;
    AfterEdit(true);
    SeekToFocus();
    return 1;
}

int CStoryboardView::ApplyEffectAlbumItem(int n, const std::vector<int>& types)
{
    if (n < 0 || n >= GetClipCount() || types.empty())
        return 0;
    if (stopPlayer)
        stopPlayer();
    const int result = m_timeline->ApplyPictureEffects(types, n, false);
    ShowEditedClip(n, false);
    return result > 0 ? 1 : 0;
}

int CStoryboardView::AddCaptionToClip(int n, int effect, bool quiet)
{
    if (n < 0 || n >= GetClipCount())
        return 0;
    if (!quiet && stopPlayer)
        stopPlayer();
    auto caption = std::make_unique<CEffectHandle>(effect);
    caption->SetText("Dravisk", 0);
    const int result = m_timeline->AttachText(n, std::move(caption));
    if (!quiet)
        ShowEditedClip(n, false);
    return result == 1 ? 1 : 0;
}

int CStoryboardView::SetMusicList(const std::vector<SMusicRecord>& songs)
{
    if (stopPlayer)
        stopPlayer();
    const std::uint32_t position = m_timeline->GetPosition();
    const int result = m_timeline->LayMusic(songs);
    // RemoveMusic sets this flag to 1; laying a list puts it back to 0.
    m_timeline->musicRefill = 0;
    m_timeline->modified = 1;
    // The player is put back only when the music covers the whole movie: a duration of 60000 with
    // music of 45000 skips the seek.
    if (m_timeline->GetDuration() > 0 && m_timeline->GetMusicLength() >= m_timeline->GetDuration()) {
        if (seekPlayer)
            seekPlayer(position);
        else
            m_timeline->Seek(position);
    }
    Notify();
    Invalidate();
    return result;
}

void CStoryboardView::MarkAlbumTarget(int part, int index)
{
    // Repeated calls with the same target cost no repaint.
    if (m_albumMarkPart == part && m_albumMarkIndex == index)
        return;
    m_albumMarkPart = part;
    m_albumMarkIndex = index;
    Invalidate();
}

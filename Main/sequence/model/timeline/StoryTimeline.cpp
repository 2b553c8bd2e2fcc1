/*
 * Runs a storyboard on top of CMediaSequence: clips on the main track carry attachments that hold
 * their selection flags, caption and effect state and the indices of their transitions on another
 * track. Selection lives in two places: flags say what is chosen, while selectionStart and
 * selectionCount only span the cells touched. Edits use the base class's insert, remove and
 * duration calls, which address clips by index, so loops that remove clips run from the back.
 * Playback reports to the editor through ReadFrame and Seek, which leave it alone while
 * postingMode is 2.
 */
#include "Main/sequence/model/timeline/StoryTimeline.h"

#include "Main/effects/captions/CaptionEffectHandle.h"
#include "Main/effects/effects/TransitionHolder.h"
#include "Main/library/items/MpegVideoItem.h"
#include "Main/sequence/model/clips/AudioFileClip.h"
#include "Main/sequence/model/clips/ClipList.h"
#include "Main/sequence/model/clips/ClipMedia.h"
#include "Main/sequence/model/clips/ImageClip.h"
#include "Main/sequence/model/clips/ItemClip.h"
#include "Main/sequence/model/clips/TransitionClip.h"
#include "Main/sequence/model/timeline/CaptionCopy.h"

#include <algorithm>
#include <filesystem>
#include <utility>

namespace {

// Songs laid end to end under the storyboard stop here: a short song under a day of clips would
// otherwise make hundreds of thousands of clips.
constexpr int kMostMusicClips = 20000;

bool IsMainKind(const CClip* c)
{
    // Null is accepted and answers false, so the result of GetClip can be passed in unchecked.
    return c && (c->kind == eClipVideo || c->kind == eClipPicture || c->kind == eClipText);
}

std::uint32_t VideoInPoint(CClip* c)
{
    // Stays 0 for a picture, which lets CombineSelectedClips use it for both kinds of clip.
    int in = 0, length = 0;
    if (c->kind == eClipVideo)
        if (CMpegVideoItem* item = static_cast<CItemClip*>(c)->GetItem())
            item->GetRange(&in, &length);
    return static_cast<std::uint32_t>(std::max(in, 0));
}

std::uint32_t VideoPlayedLength(CClip* c)
{
    // The caller must pass a video clip, since the cast is made without looking at the kind. An
    // item without a positive length falls back on the clip's own length.
    int in = 0, length = 0;
    if (CMpegVideoItem* item = static_cast<CItemClip*>(c)->GetItem())
        item->GetRange(&in, &length);
    return length > 0 ? static_cast<std::uint32_t>(length) : c->length;
}

} // namespace

CStoryTimeline::CStoryTimeline(int trackCount) : CMediaSequence(trackCount) {}

CStoryTimeline::~CStoryTimeline() = default;

int CStoryTimeline::GetClipCount() const
{
    CClipList* main = GetTrack(kMainTrack);
    return main ? main->GetCount() : 0;
}

SClipAttachments* CStoryTimeline::Cell(int index) const
{
    // The selection methods reach their clips through here and take null as "no such cell", so
    // other kinds of clip are never marked.
    CClip* c = GetClip(kMainTrack, index);
    return IsMainKind(c) ? c->GetAttachments() : nullptr;
}

CTransitionClip* CStoryTimeline::TransitionAt(int track3Index) const
{
    return static_cast<CTransitionClip*>(GetClip(kTransitionTrack, track3Index));
}

// ---- the player's feedback

int CStoryTimeline::Seek(std::uint32_t t)
{
    // The base class seeks first because CanSplitHere asks for the position and the current clip.
    const int ok = CMediaSequence::Seek(t);
    // A movie's reader seeks from its own thread: the editor's buttons are not its to touch (the
    // player takes the timeline back afterwards and sets them).
    if (postingMode.load() != 2)
        UpdateSplitCommand();
    return ok;
}

int CStoryTimeline::ReadFrame(void* target, int targetCapacity, int* videoBytes, void* audioBuffer,
                              int audioCapacity, int* audioBytes, int* audioCompressed, std::uint32_t* position,
                              int* repeat, std::uint32_t* interval)
{
    // Part is -1 without a current clip, 1 when its role is 1 and 2 for any other role. The
    // watcher hears of a clip only when this pair changes, not on each frame.
    const int index = GetCurrentClipIndex();
    const int part = index < 0 ? -1 : (GetCurrentClipRole() == 1 ? 1 : 2);
    if (mode == 2 && GetClipCount() > 0) {
        if (part != lastPostedPart || index != lastPostedClip) {
            lastPostedPart = part;
            lastPostedClip = index;
            if (ISequenceWatcher* w = watcher.load(); w && postingMode.load() != 2)
                w->PlayingClipChanged(index, part);
        }
    } else {
        followFlag.store(1);
    }
    return CMediaSequence::ReadFrame(target, targetCapacity, videoBytes, audioBuffer, audioCapacity, audioBytes,
                                     audioCompressed, position, repeat, interval);
}

// ---- selection

void CStoryTimeline::SelectCell(int index, int on, int part)
{
    SClipAttachments* a = Cell(index);
    if (!a)
        return;
    // The part argument is a set of bits, so one call can mark a clip together with its
    // transitions, caption and effect.
    const std::uint8_t v = on ? 1 : 0;
    if (part & kPartClip)
        a->cellSelected = v;
    if (part & kPartTransitionBefore)
        if (CTransitionClip* t = TransitionAt(a->inTransition))
            t->selected = v;
    if (part & kPartTransitionAfter)
        if (CTransitionClip* t = TransitionAt(a->outTransition))
            t->selected = v;
    // The counter moves only when the flag really changes: selecting the same caption twice counts
    // 1, and deselecting it once brings the count back.
    if ((part & kPartText) && a->captionFlag == 1 && a->textSelected != v) {
        a->textSelected = v;
        markerSelectionCount += on ? 1 : -1;
    }
    if ((part & kPartEffect) && a->effectFlag == 1 && a->effectSelected != v) {
        a->effectSelected = v;
        markerSelectionCount += on ? 1 : -1;
    }
    // Deselecting does not shrink the range, so cells inside it may be unselected and readers have
    // to check the flags as well.
    if (on)
        ExtendSelection(index, index);
}

int CStoryTimeline::TestCellFlag(int index, int part) const
{
    const SClipAttachments* a = Cell(index);
    if (!a)
        return 2;
    // The answer is 0 or 1 for a part that exists and 2 for one that does not. Unlike SelectCell
    // this takes a single part; a combination of bits falls to the default.
    switch (part) {
    case kPartClip: return a->cellSelected;
    case kPartTransitionBefore:
        if (CTransitionClip* t = TransitionAt(a->inTransition))
            return t->selected;
        return 2;
    case kPartTransitionAfter:
        if (CTransitionClip* t = TransitionAt(a->outTransition))
            return t->selected;
        return 2;
    case kPartText: return a->captionFlag == 1 ? a->textSelected : 2;
    case kPartEffect: return a->effectFlag == 1 ? a->effectSelected : 2;
    default: return 2;
    }
}

int CStoryTimeline::GetSelection(int* first) const
{
    if (first)
        *first = selectionStart;
    return selectionStart < 0 ? 0 : selectionCount;
}

void CStoryTimeline::ExtendSelection(int a, int b)
{
    if (a > b)
        std::swap(a, b);
    if (selectionStart < 0 || selectionCount <= 0) {
        selectionStart = a;
        selectionCount = b - a + 1;
        return;
    }
    // The result is one unbroken range: 3..4 extended by cell 7 becomes start 3, count 5, taking
    // in 5 and 6 although nobody selected them.
    const int first = std::min(selectionStart, a);
    const int last = std::max(selectionStart + selectionCount - 1, b);
    selectionStart = first;
    selectionCount = last - first + 1;
}

void CStoryTimeline::ClearSelection()
{
    // Goes over the whole track and not just the range, so no flag can outlive the range that is
    // reset below.
    if (CClipList* main = GetTrack(kMainTrack))
        for (const auto& c : *main)
            if (SClipAttachments* a = c->GetAttachments())
                a->cellSelected = a->effectSelected = a->textSelected = 0;
    if (CClipList* transitions = GetTrack(kTransitionTrack))
        for (const auto& c : *transitions)
            static_cast<CTransitionClip*>(c.get())->selected = 0;
    selectionStart = -1;
    selectionCount = 0;
    markerSelectionCount = 0;
}

void CStoryTimeline::ClearMarkerSelection()
{
    // Only caption and effect marks go; selected cells, selected transitions and the range stay.
    if (CClipList* main = GetTrack(kMainTrack))
        for (const auto& c : *main)
            if (SClipAttachments* a = c->GetAttachments())
                a->effectSelected = a->textSelected = 0;
    markerSelectionCount = 0;
}

std::vector<int> CStoryTimeline::GetSelectedClipIndices() const
{
    std::vector<int> out;
    if (selectionStart < 0)
        return out;
    // The indices come out in ascending order, which CanCombine and the removal loop in
    // CombineSelectedClips depend on.
    for (int i = selectionStart; i < selectionStart + selectionCount; ++i)
        if (const SClipAttachments* a = Cell(i); a && a->cellSelected)
            out.push_back(i);
    return out;
}

void CStoryTimeline::GetCellParts(int index, int* before, int* after, int* caption, int* effect) const
{
    // Without a cell each requested value is -1; pointers the caller does not need may be null.
    const SClipAttachments* a = Cell(index);
    if (before)
        *before = a ? a->inTransition : -1;
    if (after)
        *after = a ? a->outTransition : -1;
    if (caption)
        *caption = a ? a->captionFlag : -1;
    if (effect)
        *effect = a ? a->effectFlag : -1;
}

// ---- editing

int CStoryTimeline::SplitCurrentClip()
{
    const int i = GetCurrentClipIndex();
    CClip* c = GetClip(kMainTrack, i);
    if (!c || GetCurrentClipRole() != 1)
        return -1;
    const std::uint32_t p = GetPosition();
    // 40 ms stands in when no frame interval is known, so the checks below never work with 0.
    const std::uint32_t f = GetFrameInterval() ? GetFrameInterval() : 40;
    if (p < c->start || p - c->start < 2 * f)
        return -1;
    CEffectHandle* caption = c->GetCaption();
    CTransitionHolder* effect = c->GetPictureEffect();
    std::unique_ptr<CClip> piece;
    if (c->kind == eClipVideo) {
        auto* video = static_cast<CItemClip*>(c);
        const std::uint32_t end = c->start + c->length;
        // Rules out a wrap of the unsigned subtraction below.
        if (p >= end + f)
            return -1;
        // The second piece starts one frame before the position. With start 0, length 10000, f 40
        // and p 4000 it gets 6040 and the first keeps 3960, which together are the old length
        // again.
        const std::uint32_t secondLength = end + f - p;
        if (secondLength < 2 * f || secondLength >= c->length)
            return -1;
        // Read before SetClipDuration changes the range it comes from.
        const std::uint32_t in = VideoInPoint(c);
        const std::uint32_t firstLength = c->length - secondLength;
        auto next = std::make_unique<CItemClip>(video->GetPath(), static_cast<int>(in + firstLength),
                                                static_cast<int>(secondLength));
        if (!next->IsValid())
            return -1;
        next->GetItem()->mediaId = video->GetItem()->mediaId;
        // The piece's reader opens on the clock its clip's reader measured of the same file.
        next->GetItem()->TakeFileMeasure(video->GetItem()->FileMeasure());
        next->length = secondLength;
        next->volume = c->volume;
        next->GetAttachments()->cutPiece = 1;
        // The old clip is shortened only after the new piece has proved valid, so a file that
        // cannot be opened again leaves the storyboard unchanged.
        if (SetClipDuration(i, in, in + firstLength) < 0)
            return -1;
        piece = std::move(next);
    } else if (c->kind == eClipPicture) {
        auto* picture = static_cast<CImageClip*>(c);
        const std::uint32_t end = c->start + c->length;
        if (p >= end)
            return -1;
        auto next = std::make_unique<CImageClip>(picture->fileInfo.path.c_str());
        next->mediaId = picture->mediaId;
        next->length = end - p;
        next->volume = c->volume;
        // A picture is cut exactly at the position: 7000 ms cut at 3000 gives pieces of 3000 and
        // 4000.
        if (SetClipDuration(i, 0, p - c->start) < 0)
            return -1;
        piece = std::move(next);
    } else {
        return -1;
    }
    // Read now because the piece is moved into InsertClip below and the pointer is empty
    // afterwards.
    const std::uint32_t pieceLength = piece->length;
    std::unique_ptr<CEffectHandle> captionCopy = caption ? CloneCaption(*caption) : nullptr;
    const int effectType = effect ? effect->GetType() : -1;
    const int at = InsertClip(std::move(piece), i + 1);
    if (at < 0)
        return -1;
    if (captionCopy) {
        // The copy carries no timing, so it is fitted to the piece's length and frame interval
        // before it is attached.
        captionCopy->SetTiming(pieceLength, GetClip(kMainTrack, at)->GetFrameInterval());
        AttachText(at, std::move(captionCopy));
    }
    if (effectType >= 0)
        AttachTransition(at, effectType);
    modified = 1;
    return at;
}

bool CStoryTimeline::CanCombine(const std::vector<int>& chosen) const
{
    if (chosen.size() < 2)
        return false;
    CClip* first = GetClip(kMainTrack, chosen.front());
    if (!first || first->kind == eClipText || (first->kind != eClipVideo && first->kind != eClipPicture))
        return false;
    const std::int32_t id = GetClipMediaId(chosen.front());
    for (std::size_t k = 1; k < chosen.size(); ++k) {
        CClip* previous = GetClip(kMainTrack, chosen[k - 1]);
        CClip* c = GetClip(kMainTrack, chosen[k]);
        // Only direct neighbours in ascending order pass, all of the same kind and media id as the
        // first.
        if (chosen[k] != chosen[k - 1] + 1 || !previous || !c || c->kind != first->kind ||
            GetClipMediaId(chosen[k]) != id)
            return false;
        // A transition between two pieces rules out joining them.
        if (previous->GetAttachments()->outTransition >= 0 || c->GetAttachments()->inTransition >= 0)
            return false;
        if (c->kind == eClipVideo) {
            // Compares the text of the paths; two char pointers would compare as addresses.
            if (std::string(static_cast<CItemClip*>(c)->GetPath()) != static_cast<CItemClip*>(previous)->GetPath())
                return false;
            // The footage has to run on without a gap or overlap: pieces 0..3960 and 3960..10000
            // pass because 0 + 3960 is the second in point.
            if (VideoInPoint(c) != VideoInPoint(previous) + VideoPlayedLength(previous))
                return false;
        } else if (static_cast<CImageClip*>(c)->fileInfo.path != static_cast<CImageClip*>(first)->fileInfo.path) {
            return false;
        }
    }
    return true;
}

int CStoryTimeline::CombineSelectedClips()
{
    const std::vector<int> chosen = GetSelectedClipIndices();
    if (!CanCombine(chosen))
        return -1;
    CClip* first = GetClip(kMainTrack, chosen.front());
    CClip* last = GetClip(kMainTrack, chosen.back());
    // Taken before the removals, which take the last clip off the track.
    const std::uint32_t span = last->start + last->length - first->start;
    const std::uint32_t in = VideoInPoint(first);
    // Removing from the back keeps the remaining indices valid; the first clip stays and is
    // stretched over the whole span.
    for (std::size_t k = chosen.size() - 1; k >= 1; --k)
        if (RemoveClip(kMainTrack, chosen[k], true) < 0)
            return -1;
    if (SetClipDuration(chosen.front(), in, in + span) < 0)
        return -1;
    // A joined clip that starts inside its file still counts as a cut piece; one that starts at 0
    // no longer does.
    if (first->kind == eClipVideo)
        first->GetAttachments()->cutPiece = in > 0 ? 1 : 0;
    ClearSelection();
    return 1;
}

int CStoryTimeline::RemoveTrack3(int index) { return index >= 0 ? RemoveTransition(index) : -1; }

int CStoryTimeline::DeleteSelected(bool* failed)
{
    if (failed)
        *failed = false;
    // Returns -1 when there is nothing to delete. Otherwise the result is 1 even if a removal
    // failed, which only the failed flag tells.
    const int count = GetClipCount();
    if (selectionStart < 0 || selectionCount <= 0 || selectionStart >= count)
        return -1;
    const int first = selectionStart;
    // The range may reach past the last clip: start 3 and count 5 over 6 clips gives last = 5.
    const int last = std::min(selectionStart + selectionCount, count) - 1;
    // Runs backwards so that removing a clip does not shift the cells still to be handled.
    for (int i = last; i >= first; --i) {
        SClipAttachments* a = Cell(i);
        if (!a)
            continue;
        bool ok = true;
        bool removedIn = false;
        if (CTransitionClip* t = TransitionAt(a->inTransition); t && t->selected) {
            ok = RemoveTrack3(a->inTransition) >= 0;
            removedIn = ok;
        }
        // Looked up again because removing the transition before the clip can move the index of
        // the one after it.
        a = Cell(i);
        if (ok && a)
            if (CTransitionClip* t = TransitionAt(a->outTransition); t && t->selected)
                ok = RemoveTrack3(a->outTransition) >= 0;
        (void)removedIn;
        a = Cell(i);
        if (ok && a && a->textSelected && a->captionFlag == 1)
            ok = RemoveCaption(i) >= 0, a->textSelected = 0;
        if (ok && a && a->effectSelected && a->effectFlag == 1)
            ok = RemovePictureEffect(i) >= 0, a->effectSelected = 0;
        // The clip goes last, since its caption, effect and transitions are all reached through
        // cell i.
        if (ok && a && a->cellSelected)
            ok = RemoveClip(kMainTrack, i, true) >= 0;
        if (!ok) {
            if (failed)
                *failed = true;
            break;
        }
    }
    // The length is brought up to date first, because ExtendMusic below compares the music with
    // it.
    UpdateLength();
    // With no clips left on the main track everything else goes too, the music included.
    if (GetTrack(kMainTrack)->EndTime() == 0)
        ClearStoryboard();
    markerSelectionCount = 0;
    if (first > 0) {
        selectionStart = first - 1;
        selectionCount = 1;
    } else {
        selectionStart = -1;
        selectionCount = 0;
    }
    ExtendMusic();
    modified = 1;
    return 1;
}

void CStoryTimeline::ClearStoryboard()
{
    // Clips are closed before their tracks are emptied.
    CloseClips();
    for (int t = kMaxTracks - 1; t >= 0; --t)
        if (CClipList* track = GetTrack(t); track && track->GetCount() > 0)
            ClearTrack(t);
    UpdateLength();
    selectionStart = -1;
    selectionCount = 0;
    markerSelectionCount = 0;
    lastMarker = -1;
}

int CStoryTimeline::MoveClips(const std::vector<int>& indices, int target, int* firstOut)
{
    if (indices.empty())
        return -1;
    int first = -1, last = -1;
    const int r = CMediaSequence::MoveClips(indices.data(), static_cast<int>(indices.size()), target, &first, &last);
    if (r < 0)
        return -1;
    // The target counts places before the move, so moved clips that stood in front of it are
    // subtracted. Moving {1, 2} to 5 puts them at 3 and 4; moving {4} to 1 puts it at 1.
    const int before = static_cast<int>(std::count_if(indices.begin(), indices.end(), [&](int k) { return k < target; }));
    const int moved = target - before;
    // The flags travel with the clips, so the old ones are cleared before the moved block is
    // marked at its new place.
    ClearSelection();
    for (int k = 0; k < static_cast<int>(indices.size()); ++k)
        SelectCell(moved + k, 1, kPartClip);
    if (firstOut)
        *firstOut = moved;
    return r;
}

int CStoryTimeline::ExtendMusic()
{
    std::uint32_t m = GetMusicLength();
    const std::uint32_t d = GetDuration();
    // An empty music track is left empty: this only lengthens music that is already laid.
    if (m == 0 || m >= d)
        return 1;
    if (musicList.empty())
        return 0;
    // A pass that adds nothing (every song of length 0) ends the walk.
    while (m < d) {
        const std::uint32_t before = m;
        for (const SMusicRecord& r : musicList) {
            if (m >= d)
                break;
            if (r.length == 0)
                continue;
            auto clip = std::make_unique<CAudioFileClip>(r.path.c_str());
            clip->start = m;
            // The last song is cut to the end. With music up to 60000, a duration of 100000 and
            // songs of 30000 and 25000, the first is added in full and the second with 10000.
            clip->length = std::min(r.length, d - m);
            m += clip->length;
            AppendMusicClip(std::move(clip));
        }
        if (m == before)
            break;
    }
    Seek(0);
    return 1;
}

int CStoryTimeline::LayMusic(const std::vector<SMusicRecord>& songs)
{
    ClearTrack(kMusicTrack);
    // The list is kept even when nothing can be laid yet.
    musicList = songs;
    const std::uint32_t d = GetDuration();
    if (songs.empty() || d == 0)
        return 1;
    std::uint32_t f = GetFrameInterval();
    if (f == 0)
        f = 40;
    // A missing song is laid all the same: dropped here it would pull the songs after it forward
    // and leave no trace for the movie's check to name.
    int result = 1;
    for (const SMusicRecord& song : songs) {
        std::error_code error;
        if (!std::filesystem::is_regular_file(song.path, error))
            result = 0;
    }
    std::uint32_t m = 0;
    int laid = 0;
    while (m < d) {
        const std::uint32_t before = m;
        for (std::size_t k = 0; k < songs.size(); ++k) {
            const SMusicRecord& song = songs[k];
            // When the limit is reached only the inner loop ends here; the next pass adds nothing,
            // so the check on m ends the outer one.
            if (m >= d || laid == kMostMusicClips)
                break;
            // Songs of ten frames or less are passed over, at 40 ms a frame those up to 400 ms.
            // This also keeps the rounded length below from being 0.
            if (song.length <= 10 * f)
                continue;
            ++laid;
            auto clip = std::make_unique<CAudioFileClip>(song.path.c_str());
            clip->start = m;
            // Rounded down to whole frames, so 30050 ms at 40 ms a frame is laid as 30040; the end
            // of the storyboard may cut it further.
            clip->length = std::min(song.length / f * f, d - m);
            m += clip->length;
            AppendMusicClip(std::move(clip));
        }
        if (m == before)
            break;
    }
    return result;
}

bool CStoryTimeline::IsMusicLongEnough() const { return GetMusicLength() >= m_duration; }

bool CStoryTimeline::CanSplitHere() const
{
    CClip* c = GetClip(kMainTrack, GetCurrentClipIndex());
    if (!c || c->kind != eClipVideo || GetCurrentClipRole() != 1)
        return false;
    const std::uint32_t f = const_cast<CStoryTimeline*>(this)->GetFrameInterval();
    const std::uint32_t interval = f ? f : 40;
    const std::uint32_t p = GetPosition();
    // Both sides must keep more than two frames: a clip from 0 to 10000 at 40 ms can be split from
    // 81 to 9919. Adding on both sides avoids unsigned subtractions that could wrap.
    return c->start + 2 * interval < p && p + 2 * interval < c->start + c->length;
}

void CStoryTimeline::UpdateSplitCommand() { EnableCommand("Split", CanSplitHere()); }

void CStoryTimeline::EnableCommand(const char* name, bool on)
{
    // Commands are switched only in mode 2 and with a sink set; otherwise the call does nothing.
    if (mode == 2 && commandSink)
        commandSink(name, on);
}

int CStoryTimeline::IsClipFileAvailable(int index) const
{
    CClip* c = GetClip(kMainTrack, index);
    if (!c)
        return 0;
    std::string path;
    if (c->kind == eClipVideo)
        path = static_cast<CItemClip*>(c)->GetPath();
    else if (c->kind == eClipPicture)
        path = static_cast<CImageClip*>(c)->fileInfo.path;
    else
        return 1;
    const std::int32_t id = GetClipMediaId(index);
    // A media status of 1 or -1 settles it as unavailable; any other status, or a clip without a
    // media id, leaves the answer to the disk.
    if (IClipMedia* media = ClipMedia(); media && id >= 0) {
        const int status = media->GetFileStatus(id);
        if (status == 1 || status == -1)
            return 0;
    }
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) ? 1 : 0;
}

double CStoryTimeline::GetClipFrameRate(int index) const
{
    CClip* c = GetClip(kMainTrack, index);
    if (!c || c->kind == eClipSound)
        return 0;
    // The rate is 0 when there is no clip, for a sound clip and when the format cannot be read.
    MediaFormat f;
    return c->GetFormat(&f) ? f.frameRate : 0;
}

std::string CStoryTimeline::GetClipName(int index) const
{
    CClip* c = GetClip(kMainTrack, index);
    if (!c)
        return {};
    if (c->kind == eClipText)
        return "Title Clip";
    std::string path;
    if (c->kind == eClipVideo)
        path = static_cast<CItemClip*>(c)->GetPath();
    else if (c->kind == eClipPicture)
        path = static_cast<CImageClip*>(c)->fileInfo.path;
    return std::filesystem::path(path).filename().string();
}

void CStoryTimeline::SwapContent(CStoryTimeline& other)
{
    // Both sides are closed before their tracks change owner.
    CloseClips();
    other.CloseClips();
    std::swap(m_tracks, other.m_tracks);
    std::swap(m_duration, other.m_duration);
    std::swap(pictureEffectCount, other.pictureEffectCount);
    std::swap(captionCount, other.captionCount);
    std::swap(videoClipCount, other.videoClipCount);
    std::swap(modified, other.modified);
    // Positions and selections belonged to the old content. Clearing after the swap also wipes the
    // flags that came along with the clips.
    m_position = 0;
    other.m_position = 0;
    ClearSelection();
    other.ClearSelection();
    // Forgets the last report, so the next clip played is announced even if it has the same index
    // as before.
    lastPostedPart = lastPostedClip = -1;
}

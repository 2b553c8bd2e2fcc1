// The editing operations of a sequence: clips and durations on the main track, the music track,
// transitions, picture effects and captions. A transition knows the clips it joins; from those
// links and the lengths every start and every transition index is laid again after an edit, so the
// main clips stay end to end with each transition overlapping the end of the clip before it and
// the start of the clip after it.

#include "Main/effects/captions/CaptionEffectHandle.h"
#include "Main/effects/effects/TransitionHolder.h"
#include "Main/library/items/MpegVideoItem.h"
#include "Main/sequence/model/MediaSequence.h"
#include "Main/sequence/model/clips/ClipList.h"
#include "Main/sequence/model/clips/ItemClip.h"
#include "Main/sequence/model/clips/TransitionClip.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <vector>

namespace {
bool TakesAttachments(const CClip* c)
{
    return c && (c->kind == eClipVideo || c->kind == eClipPicture || c->kind == eClipText);
}

// Frames a clip must last to take a transition.
constexpr std::uint32_t kTransitionFrames = 10;

// The transition of the track that has the clip on that side (its clip before or after), or null.
CTransitionClip* TransitionWithSide(CClipList* list, const CClip* clip, CClip* CTransitionClip::*side)
{
    if (!list || !clip)
        return nullptr;
    for (const auto& c : *list)
        if (auto* t = static_cast<CTransitionClip*>(c.get()); t->*side == clip)
            return t;
    return nullptr;
}
} // namespace

// ---- links and layout

CTransitionClip* CMediaSequence::TransitionInto(const CClip* clip) const
{
    return TransitionWithSide(GetTrack(kTransitionTrack), clip, &CTransitionClip::next);
}

CTransitionClip* CMediaSequence::TransitionOutOf(const CClip* clip) const
{
    return TransitionWithSide(GetTrack(kTransitionTrack), clip, &CTransitionClip::prev);
}

void CMediaSequence::DeleteTransition(CTransitionClip* t)
{
    if (m_current[kTransitionTrack] == t)
        m_current[kTransitionTrack] = nullptr;
    if (CClipList* list = GetTrack(kTransitionTrack))
        list->RemoveAt(list->IndexOf(t));
}

void CMediaSequence::Relayout()
{
    if (m_layoutHeld > 0)
        return;
    CClipList* main = m_tracks[kMainTrack].get();
    CClipList* transitions = GetTrack(kTransitionTrack);
    // Every edit and every clip of a project being loaded lays the sequence again, so this stays
    // linear: each clip's incoming transition is found once, by a sorted lookup, not by a scan.
    std::vector<CTransitionClip*> incoming(static_cast<std::size_t>(main->GetCount()), nullptr);
    const CClip* last = main->GetCount() > 0 ? std::prev(main->end())->get() : nullptr;
    if (transitions) {
        std::vector<std::unique_ptr<CClip>> all;
        all.reserve(static_cast<std::size_t>(transitions->GetCount()));
        while (transitions->GetCount() > 0)
            all.push_back(transitions->TakeAt(0));
        // By the clip they lead into; among transitions into one clip the first in the list wins.
        std::vector<std::pair<const CClip*, std::size_t>> byNext;
        byNext.reserve(all.size());
        for (std::size_t k = 0; k < all.size(); ++k)
            if (const CClip* next = static_cast<CTransitionClip*>(all[k].get())->next)
                byNext.emplace_back(next, k);
        const auto before = [](const std::pair<const CClip*, std::size_t>& a,
                               const std::pair<const CClip*, std::size_t>& b) {
            return std::less<const CClip*>()(a.first, b.first) || (a.first == b.first && a.second < b.second);
        };
        std::sort(byNext.begin(), byNext.end(), before);
        std::size_t j = 0;
        for (const auto& c : *main) {
            const auto it = std::lower_bound(byNext.begin(), byNext.end(), std::make_pair(c.get(), std::size_t{0}), before);
            if (it != byNext.end() && it->first == c.get() && all[it->second]) {
                incoming[j] = static_cast<CTransitionClip*>(all[it->second].get());
                transitions->InsertAt(std::move(all[it->second]), transitions->GetCount());
            }
            ++j;
        }
        if (last)
            for (auto& t : all)
                if (t && static_cast<CTransitionClip*>(t.get())->prev == last && !static_cast<CTransitionClip*>(t.get())->next) {
                    transitions->InsertAt(std::move(t), transitions->GetCount());
                    break;
                }
        // Whatever joins no clip any more is gone.
        for (auto& t : all)
            if (t && m_current[kTransitionTrack] == t.get())
                m_current[kTransitionTrack] = nullptr;
    }
    std::uint32_t end = 0;
    std::size_t j = 0;
    for (const auto& c : *main) {
        SClipAttachments* a = c->GetAttachments();
        if (a)
            a->inTransition = a->outTransition = -1;
        if (CTransitionClip* in = incoming[j++]) {
            const std::uint32_t overlap = in->prev ? std::min(in->length, end) : 0;
            in->start = end - overlap;
            c->start = in->start;
        } else {
            c->start = end;
        }
        end = c->End();
    }
    if (last)
        if (CTransitionClip* out = TransitionOutOf(last); out && !out->next)
            out->start = last->End() - std::min(out->length, last->End());
    if (transitions) {
        int n = 0;
        for (const auto& t : *transitions) {
            auto* tc = static_cast<CTransitionClip*>(t.get());
            if (tc->prev && tc->prev->GetAttachments())
                tc->prev->GetAttachments()->outTransition = n;
            if (tc->next && tc->next->GetAttachments())
                tc->next->GetAttachments()->inTransition = n;
            ++n;
        }
    }
    UpdateLength();
}

// ---- clips and durations

int CMediaSequence::InsertClip(std::unique_ptr<CClip> clip, int i)
{
    CClipList* main = m_tracks[kMainTrack].get();
    if (!clip || i < 0 || i > main->GetCount())
        return -1;
    CClip* c = clip.get();
    const bool startGiven = c->start != 0;
    if (i == main->GetCount() && i > 0) {
        CClip* p = main->GetAt(i - 1);
        if (CTransitionClip* fade = TransitionOutOf(p); fade && !fade->next) {
            fade->length = std::min(fade->length, c->length);
            if (startGiven && c->start == p->End())
                fade->prev = c;
            else
                fade->next = c;
        }
    } else if (i < main->GetCount()) {
        CClip* q = main->GetAt(i);
        if (CTransitionClip* in = TransitionInto(q)) {
            in->prev = c;
            if (!startGiven)
                in->length = std::min(in->length, c->length);
        }
    }
    if (main->InsertAt(std::move(clip), i) < 0)
        return -1;
    if (c->kind == eClipVideo)
        ++videoClipCount;
    if (const SClipAttachments* a = c->GetAttachments()) {
        if (a->captionFlag == 1)
            ++captionCount;
        if (a->effectFlag == 1)
            ++pictureEffectCount;
    }
    modified = 1;
    Relayout();
    return i;
}

int CMediaSequence::RemoveClip(int track, int i, bool destroy, CClip* clip, std::unique_ptr<CClip>* taken)
{
    if (track < 0 || track >= kMaxTracks)
        return -1;
    if (track == kTransitionTrack)
        return RemoveTransition(clip ? GetTrack(track)->IndexOf(clip) : i);
    if (track != kMainTrack) {
        modified = 1;
        return -1;
    }
    CClipList* main = m_tracks[kMainTrack].get();
    if (clip)
        i = main->IndexOf(clip);
    CClip* c = main->GetAt(i);
    if (!c)
        return -1;
    CloseClips();
    if (c->kind == eClipVideo)
        --videoClipCount;
    if (const SClipAttachments* a = c->GetAttachments()) {
        if (a->effectFlag == 1)
            --pictureEffectCount;
        if (a->captionFlag == 1)
            --captionCount;
    }
    CClip* p = main->GetAt(i - 1);
    CClip* q = main->GetAt(i + 1);
    CTransitionClip* in = TransitionInto(c);
    CTransitionClip* out = TransitionOutOf(c);
    auto handTo = [](CTransitionClip* t, CClip* taker) {
        if (taker)
            t->length = std::min(t->length, taker->GetDuration());
    };
    if (in && out && !p && !q) {
        DeleteTransition(in);
        DeleteTransition(out);
    } else {
        if (in && out) {
            DeleteTransition(in);
            in = nullptr;
        }
        if (out) {
            out->prev = p;
            handTo(out, p);
        }
        if (in) {
            in->next = q;
            handTo(in, q);
        }
    }
    for (CTransitionClip* t : {TransitionInto(c), TransitionOutOf(c)})
        if (t)
            DeleteTransition(t);
    // A transition that joins nothing any more goes too.
    if (CClipList* transitions = GetTrack(kTransitionTrack))
        for (int k = transitions->GetCount() - 1; k >= 0; --k) {
            auto* t = static_cast<CTransitionClip*>(transitions->GetAt(k));
            if (!t->prev && !t->next)
                DeleteTransition(t);
        }
    std::unique_ptr<CClip> unlinked = main->TakeAt(i);
    if (!destroy && taken)
        *taken = std::move(unlinked);
    modified = 1;
    Relayout();
    return 1;
}

int CMediaSequence::MoveClips(const int* sorted, int count, int target, int* firstOut, int* lastOut)
{
    CClipList* main = m_tracks[kMainTrack].get();
    const int total = main->GetCount();
    if (!sorted || count <= 0 || target < 0 || target > total || count >= total)
        return -1;
    for (int k = 0; k < count; ++k)
        if (sorted[k] < 0 || sorted[k] >= total || (k > 0 && sorted[k] <= sorted[k - 1]))
            return -1;
    const bool contiguous = sorted[count - 1] - sorted[0] == count - 1;
    if (contiguous && target >= sorted[0] && target <= sorted[count - 1] + 1) {
        if (firstOut)
            *firstOut = sorted[0];
        return -1;
    }
    CloseClips();
    if (target < total) {
        if (CTransitionClip* t = TransitionInto(main->GetAt(target)))
            DeleteTransition(t);
    } else if (CTransitionClip* t = TransitionOutOf(main->GetAt(total - 1))) {
        DeleteTransition(t);
    }
    std::vector<CClip*> moving;
    for (int k = 0; k < count; ++k)
        moving.push_back(main->GetAt(sorted[k]));
    for (CClip* c : moving)
        for (CTransitionClip* t : {TransitionInto(c), TransitionOutOf(c)})
            if (t)
                DeleteTransition(t);
    int before = 0;
    for (int k = 0; k < count; ++k)
        before += sorted[k] < target ? 1 : 0;
    std::vector<std::unique_ptr<CClip>> taken;
    for (CClip* c : moving)
        taken.push_back(main->Take(c));
    int at = target - before;
    for (auto& c : taken)
        main->InsertAt(std::move(c), at++);
    // Transitions left pointing across the moved clips join them no more.
    if (CClipList* transitions = GetTrack(kTransitionTrack))
        for (int k = transitions->GetCount() - 1; k >= 0; --k) {
            auto* t = static_cast<CTransitionClip*>(transitions->GetAt(k));
            const int a = t->prev ? main->IndexOf(t->prev) : -1;
            const int b = t->next ? main->IndexOf(t->next) : main->GetCount();
            if ((t->prev && b != a + 1) || (!t->prev && b != 0))
                DeleteTransition(t);
        }
    if (firstOut)
        *firstOut = std::min(sorted[0], target);
    if (lastOut)
        *lastOut = std::max(sorted[count - 1], target == total ? target - 1 : target);
    modified = 1;
    Relayout();
    return 1;
}

int CMediaSequence::SetClipDuration(int i, std::uint32_t in, std::uint32_t out, CClip* clip)
{
    CClip* c = clip ? clip : GetClip(kMainTrack, i);
    if (!c || out < in)
        return -1;
    c->length = out - in;
    // A transition never outlasts a clip it joins, or the clips around it would overlap.
    for (CTransitionClip* t : {TransitionInto(c), TransitionOutOf(c)})
        if (t)
            t->length = std::min(t->length, c->length);
    if (c->kind == eClipVideo) {
        auto* video = static_cast<CItemClip*>(c);
        if (CMpegVideoItem* item = video->GetItem()) {
            int oldStart = 0, oldLength = 0;
            item->GetRange(&oldStart, &oldLength);
            item->SetRange(static_cast<int>(in), static_cast<int>(out - in));
            video->inChanged = static_cast<std::uint32_t>(oldStart) != in;
            if (video->inChanged)
                item->MakeStartThumbnail();
        }
    }
    if (CEffectHandle* caption = c->GetCaption())
        caption->SetTiming(c->length, c->GetFrameInterval());
    if (CTransitionHolder* effect = c->GetPictureEffect())
        effect->SetDuration(c->length);
    modified = 1;
    Relayout();
    return 1;
}

int CMediaSequence::SetDefaultDurations(std::uint32_t picture, std::uint32_t transition, std::uint32_t text)
{
    if (picture == 0 || transition == 0 || picture < transition)
        return -1;
    CClipList* main = m_tracks[kMainTrack].get();
    auto newLength = [&](const CClip* c) {
        return c->kind == eClipPicture ? picture : c->kind == eClipText ? text : c->length;
    };
    // Walk the timeline as it will be first, so a refusal leaves it untouched.
    std::uint32_t t = 0;
    std::uint32_t previousEnd = 0;
    const CClip* last = nullptr;
    for (const auto& c : *main) {
        if (CTransitionClip* in = TransitionInto(c.get()); in && in->prev) {
            if (t < transition || previousEnd < transition)
                return -1;
            t = previousEnd - transition;
        } else {
            t = previousEnd;
        }
        previousEnd = t + newLength(c.get());
        t = previousEnd;
        last = c.get();
    }
    if (last)
        if (CTransitionClip* out = TransitionOutOf(last); out && !out->next && newLength(last) < transition)
            return -1;
    // Nor may a transition outlast a clip it joins (a video keeps its own length).
    if (CClipList* transitions = GetTrack(kTransitionTrack))
        for (const auto& tr : *transitions) {
            auto* t = static_cast<CTransitionClip*>(tr.get());
            for (const CClip* side : {t->prev, t->next})
                if (side && newLength(side) < transition)
                    return -1;
        }

    for (const auto& c : *main) {
        if (c->kind != eClipPicture && c->kind != eClipText)
            continue;
        c->length = newLength(c.get());
        if (CEffectHandle* caption = c->GetCaption())
            caption->SetTiming(c->length, c->GetFrameInterval());
        if (CTransitionHolder* effect = c->GetPictureEffect())
            effect->SetDuration(c->length);
    }
    if (CClipList* transitions = GetTrack(kTransitionTrack))
        for (const auto& tr : *transitions)
            tr->length = transition;
    modified = 1;
    Relayout();
    return 1;
}

int CMediaSequence::AppendMusicClip(std::unique_ptr<CClip> clip)
{
    CClipList* music = GetTrack(kMusicTrack);
    if (!music || !clip)
        return -1;
    clip->start = music->EndTime();
    modified = 1;
    const int index = music->InsertAt(std::move(clip), music->GetCount());
    UpdateLength();
    return index;
}

int CMediaSequence::ClearTrack(int track)
{
    CClipList* list = GetTrack(track);
    if (!list)
        return 0;
    if (CClip*& current = m_current[static_cast<std::size_t>(track)]) {
        current->Close();
        current = nullptr;
    }
    if (track == kMusicTrack)
        m_musicRefused = nullptr;
    if (track == kMainTrack) {
        CloseClips();
        if (CClipList* transitions = GetTrack(kTransitionTrack))
            transitions->Clear();
        videoClipCount = pictureEffectCount = captionCount = 0;
    }
    list->Clear();
    if (track == kTransitionTrack)
        Relayout();
    modified = 1;
    UpdateLength();
    return 1;
}

bool CMediaSequence::UsesVideoFile(const char* path, int skip) const
{
    if (skip || !path)
        return false;
    for (const auto& c : *m_tracks[kMainTrack])
        if (c->kind == eClipVideo && std::strcmp(static_cast<CItemClip*>(c.get())->GetPath(), path) == 0)
            return true;
    return false;
}

bool CMediaSequence::HasVideoNotInLibrary() const
{
    for (const auto& c : *m_tracks[kMainTrack])
        if (c->kind == eClipVideo) {
            int notInLibrary = 0;
            static_cast<CItemClip*>(c.get())->GetLibraryState(&notInLibrary, nullptr);
            if (notInLibrary)
                return true;
        }
    return false;
}

// ---- transitions

int CMediaSequence::InsertTransitionClip(int type, int i, std::uint32_t length)
{
    CClipList* main = m_tracks[kMainTrack].get();
    if (i < 0 || i > main->GetCount() || main->GetCount() == 0 || !GetTrack(kTransitionTrack))
        return -1;
    // One walk to the seam: the clips before and after it.
    CClip* p = nullptr;
    CClip* q = nullptr;
    auto at = main->begin();
    if (i > 0) {
        at = std::next(at, i - 1);
        p = (at++)->get();
    }
    if (at != main->end())
        q = at->get();
    CTransitionClip* old = q ? TransitionInto(q) : TransitionOutOf(p);
    if (old && !q && old->next)
        old = nullptr;
    if (!old) {
        std::uint32_t interval = GetFrameInterval();
        if (interval == 0)
            interval = 40;
        auto fits = [&](CClip* c, CTransitionClip* other) {
            return !c || (c->length >= kTransitionFrames * interval && !c->blank &&
                          !(other && other->length >= c->length));
        };
        if (!fits(p, p ? TransitionInto(p) : nullptr) || !fits(q, q ? TransitionOutOf(q) : nullptr))
            return -1;
    } else {
        p = old->prev;
        q = old->next;
        DeleteTransition(old);
    }
    auto t = std::make_unique<CTransitionClip>(type);
    std::uint32_t most = length;
    if (p)
        most = std::min(most, p->length / 2);
    if (q)
        most = std::min(most, q->length / 2);
    t->SetSides(p, q, most);
    CTransitionClip* placed = t.get();
    GetTrack(kTransitionTrack)->InsertAt(std::move(t), GetTrack(kTransitionTrack)->GetCount());
    modified = 1;
    Relayout();
    return GetTrack(kTransitionTrack)->IndexOf(placed);
}

int CMediaSequence::InsertTransitionsFrom(const std::vector<int>& types, int i, std::uint32_t length)
{
    const int count = m_tracks[kMainTrack]->GetCount();
    int placed = 0;
    int seam = std::max(i, 0);
    for (auto type = types.begin(); type != types.end() && seam <= count; ++type, ++seam)
        if (InsertTransitionClip(*type, seam, length) >= 0)
            ++placed;
    return placed;
}

int CMediaSequence::RemoveTransition(int index)
{
    auto* t = static_cast<CTransitionClip*>(GetClip(kTransitionTrack, index));
    if (!t)
        return -1;
    DeleteTransition(t);
    modified = 1;
    Relayout();
    return 1;
}

void CMediaSequence::RemoveAllTransitionClips()
{
    CloseClips();
    if (CClipList* transitions = GetTrack(kTransitionTrack))
        transitions->Clear();
    modified = 1;
    Relayout();
}

int CMediaSequence::ApplyTransitionsToAll(const std::vector<int>& types, std::uint32_t length, bool full)
{
    RemoveAllTransitionClips();
    CClipList* transitions = GetTrack(kTransitionTrack);
    CClipList* main = m_tracks[kMainTrack].get();
    if (!transitions || types.empty())
        return 0;
    std::uint32_t interval = GetFrameInterval();
    if (interval == 0)
        interval = 40;
    const std::uint32_t shortest = 9 * interval;
    std::size_t next = 0;
    auto place = [&](CClip* p, CClip* q, std::uint32_t len) {
        auto t = std::make_unique<CTransitionClip>(types[next++ % types.size()]);
        t->SetSides(p, q, len);
        transitions->InsertAt(std::move(t), transitions->GetCount());
    };
    auto usable = [&](const CClip* c) { return c->length > shortest && !c->blank; };
    bool all = true;
    CClip* p = nullptr;
    for (const auto& c : *main) {
        CClip* q = c.get();
        if (!p) {
            if (full && usable(q))
                place(nullptr, q, std::min(length, q->length / 2));
        } else if ((full || (p->kind != eClipVideo && q->kind != eClipVideo)) && usable(p) && usable(q)) {
            place(p, q, std::min({length, p->length / 2, q->length / 2}));
        } else {
            all = false;
        }
        p = q;
    }
    if (full && p && usable(p))
        place(p, nullptr, std::min(length, p->length / 2));
    modified = 1;
    Relayout();
    return all ? 1 : 0;
}

int CMediaSequence::SetTransitionDuration(int index, std::uint32_t length)
{
    auto* t = static_cast<CTransitionClip*>(GetClip(kTransitionTrack, index));
    if (!t)
        return -1;
    if (length == t->length)
        return 1;
    if (length < minTransition || (t->next && length > t->next->length / 2) ||
        (t->prev && length > t->prev->length / 2))
        return 0;
    t->length = length;
    modified = 1;
    Relayout();
    return 1;
}

// ---- picture effects and captions

int CMediaSequence::Attach(int i, bool caption, const std::function<void(CClip*)>& attach)
{
    CClip* c = i >= 0 ? GetClip(kMainTrack, i) : nullptr;
    if (!c || c->blank)
        return 0;
    if (!TakesAttachments(c))
        return -1;
    attach(c);
    SClipAttachments* a = c->GetAttachments();
    std::int32_t& flag = caption ? a->captionFlag : a->effectFlag;
    if (flag != 1)
        ++(caption ? captionCount : pictureEffectCount);
    flag = 1;
    modified = 1;
    return 1;
}

int CMediaSequence::AttachTransition(int i, int type)
{
    if (type < 0)
        return 0;
    return Attach(i, false, [type](CClip* c) {
        auto holder = std::make_unique<CTransitionHolder>(type);
        holder->SetDuration(c->length);
        c->SetPictureEffect(std::move(holder));
    });
}

int CMediaSequence::ApplyPictureEffects(const std::vector<int>& types, int i, bool cyclic)
{
    if (types.empty() || i < 0)
        return 0;
    std::size_t next = 0;
    for (int k = i; k < m_tracks[kMainTrack]->GetCount(); ++k) {
        CClip* c = GetClip(kMainTrack, k);
        if (!TakesAttachments(c))
            return -1;
        if (c->blank)
            continue;
        if (next == types.size()) {
            if (!cyclic)
                break;
            next = 0;
        }
        AttachTransition(k, types[next++]);
    }
    return 1;
}

int CMediaSequence::RemoveAttachment(int i, bool caption)
{
    CClip* c = GetClip(kMainTrack, i);
    if (!TakesAttachments(c))
        return -1;
    SClipAttachments* a = c->GetAttachments();
    std::int32_t& flag = caption ? a->captionFlag : a->effectFlag;
    if (flag == 1)
        --(caption ? captionCount : pictureEffectCount);
    if (caption)
        c->SetCaption(nullptr);
    else
        c->SetPictureEffect(nullptr);
    flag = -1;
    modified = 1;
    return 1;
}

void CMediaSequence::RemoveAllAttachments(bool caption)
{
    for (int k = 0; k < m_tracks[kMainTrack]->GetCount(); ++k)
        if (TakesAttachments(GetClip(kMainTrack, k)))
            RemoveAttachment(k, caption);
    (caption ? captionCount : pictureEffectCount) = 0;
}

int CMediaSequence::RemovePictureEffect(int i) { return RemoveAttachment(i, false); }

void CMediaSequence::RemoveAllPictureEffects() { RemoveAllAttachments(false); }

int CMediaSequence::AttachText(int i, std::unique_ptr<CEffectHandle> caption)
{
    if (!caption)
        return 0;
    return Attach(i, true, [&caption](CClip* c) {
        caption->SetTiming(c->length, c->GetFrameInterval());
        c->SetCaption(std::move(caption));
    });
}

int CMediaSequence::RemoveCaption(int i) { return RemoveAttachment(i, true); }

void CMediaSequence::RemoveAllCaptions() { RemoveAllAttachments(true); }

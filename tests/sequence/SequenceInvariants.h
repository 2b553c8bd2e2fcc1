/*
 * Walks the main track once from clip to clip, carrying the end of the previous clip as the place
 * where the next must start, then walks the transition track to check the same links from the
 * other side. Tallies gathered on the first walk are compared with the sequence's own counters at
 * the end. The first broken rule returns a failure naming what broke, so anything wrong after it
 * goes unreported.
 */
#pragma once

// The timed-media invariant checker: what must hold of a sequence after every edit.

#include "Main/sequence/model/MediaSequence.h"
#include "Main/sequence/model/clips/ClipList.h"
#include "Main/sequence/model/clips/TransitionClip.h"

#include <gtest/gtest.h>

// What must hold after every edit: no gaps on the main track, each clip after a transition
// starting with it, transitions in the order of their seams with the clips' indexes pointing at
// them, none longer than a clip it joins, the counters matching the clips, the duration the end.
inline ::testing::AssertionResult Consistent(CMediaSequence& s)
{
    CClipList* main = s.GetTrack(kMainTrack);
    CClipList* transitions = s.GetTrack(kTransitionTrack);
    int effects = 0, captions = 0, videos = 0;
    std::uint32_t end = 0;
    for (int k = 0; k < main->GetCount(); ++k) {
        CClip* c = main->GetAt(k);
        const SClipAttachments* a = c->GetAttachments();
        // A null result is taken as "nothing leads into this clip", which must then start exactly
        // at the previous end.
        auto* in = static_cast<CTransitionClip*>(transitions->GetAt(a->inTransition));
        std::uint32_t expected = end;
        if (in) {
            if (in->next != c)
                return ::testing::AssertionFailure() << "clip " << k << " points at a foreign transition";
            if (in->prev && in->prev != main->GetAt(k - 1))
                return ::testing::AssertionFailure() << "transition into " << k << " from a far clip";
            if (in->prev) {
                if (in->length > in->prev->length)
                    return ::testing::AssertionFailure() << "transition longer than the clip before " << k;
                // The two clips overlap for the transition: with the previous end at 1000 and a
                // length of 200, both the transition and this clip must start at 800. The length
                // check comes first because the subtraction is unsigned.
                expected = end - in->length;
            } else if (k != 0) {
                return ::testing::AssertionFailure() << "fade in before clip " << k;
            }
            if (in->start != expected)
                return ::testing::AssertionFailure() << "transition into " << k << " starts at " << in->start;
            if (in->length > c->length)
                return ::testing::AssertionFailure() << "transition longer than clip " << k;
        }
        if (c->start != expected)
            return ::testing::AssertionFailure() << "clip " << k << " starts at " << c->start << " not " << expected;
        if (auto* out = static_cast<CTransitionClip*>(transitions->GetAt(a->outTransition)); out && out->prev != c)
            return ::testing::AssertionFailure() << "clip " << k << " points out at a foreign transition";
        end = c->End();
        effects += a->effectFlag == 1;
        captions += a->captionFlag == 1;
        videos += c->kind == eClipVideo;
    }
    // Starts below zero so that a fade in, at seam 0, passes the first comparison.
    int seam = -1;
    for (int n = 0; n < transitions->GetCount(); ++n) {
        auto* t = static_cast<CTransitionClip*>(transitions->GetAt(n));
        if (!t->prev && !t->next)
            return ::testing::AssertionFailure() << "transition " << n << " joins nothing";
        // A fade out has no next clip and ranks after the last: with three clips its seam is 3.
        // Equal seams fail below, so one seam holds at most one transition.
        const int at = t->next ? main->IndexOf(t->next) : main->GetCount();
        if (at <= seam)
            return ::testing::AssertionFailure() << "transition " << n << " out of seam order";
        seam = at;
        // Catches a transition that names a clip which doesn't point back, something the walk over
        // the clips can't see.
        if ((t->prev && t->prev->GetAttachments()->outTransition != n) ||
            (t->next && t->next->GetAttachments()->inTransition != n))
            return ::testing::AssertionFailure() << "transition " << n << " not indexed by its clips";
        // Only fade outs need this, as the other starts were checked from their next clip; prev
        // can't be null here.
        if (!t->next && t->start != t->prev->End() - t->length)
            return ::testing::AssertionFailure() << "fade out " << n << " does not end with its clip";
    }
    if (effects != s.pictureEffectCount || captions != s.captionCount || videos != s.videoClipCount)
        return ::testing::AssertionFailure() << "counters " << s.pictureEffectCount << "/" << s.captionCount << "/"
                                             << s.videoClipCount << " for " << effects << "/" << captions << "/"
                                             << videos;
    if (s.GetDuration() != end)
        return ::testing::AssertionFailure() << "duration " << s.GetDuration() << " not " << end;
    return ::testing::AssertionSuccess();
}

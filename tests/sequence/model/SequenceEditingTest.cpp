/*
 * Checks that edits to a sequence leave clips, transitions and counters in agreement. The helpers
 * build timelines from clips whose lengths are set by hand, and Layout turns the main and
 * transition tracks into one string, so a table row can state the whole expected result. The first
 * test runs a table of single edits, the second follows the caption and picture effect counters
 * through attach and remove calls, and the third applies seeded random edits to one sequence. All
 * three finish with Consistent, which also has to hold after an edit that was refused.
 */
#include "Main/effects/captions/CaptionEffectHandle.h"
#include "Main/effects/effects/TransitionHolder.h"
#include "Main/sequence/model/MediaSequence.h"
#include "Main/sequence/model/clips/ClipList.h"
#include "Main/sequence/model/clips/ImageClip.h"
#include "Main/sequence/model/clips/ItemClip.h"
#include "Main/sequence/model/clips/TextClip.h"
#include "Main/sequence/model/clips/TransitionClip.h"
#include "tests/sequence/SequenceInvariants.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {
std::unique_ptr<CClip> PictureOf(std::uint32_t length)
{
    // The length is assigned directly because the path names no real file; the edits under test
    // need only the clip's kind and length.
    auto c = std::make_unique<CImageClip>("/nonexistent/p.jpg");
    c->length = length;
    return c;
}

std::unique_ptr<CClip> VideoOf(std::uint32_t length)
{
    auto c = std::make_unique<CItemClip>("/nonexistent/v.mpg", 0, -1);
    c->length = length;
    return c;
}

// A sequence of pictures of the lengths, end to end.
std::unique_ptr<CMediaSequence> Pictures(const std::vector<std::uint32_t>& lengths)
{
    // Six is the number of tracks, which is why the table can use track 7 as one that does not
    // exist.
    auto s = std::make_unique<CMediaSequence>(6);
    // The current clip count serves as the insertion index, so each picture lands behind the last
    // one and the order of the vector is kept.
    for (std::uint32_t l : lengths)
        s->InsertClip(PictureOf(l), s->GetTrack(kMainTrack)->GetCount());
    return s;
}

// The timeline as text: every main clip's start and length, then every transition's start,
// length and the indexes of the clips it joins.
std::string Layout(const CMediaSequence& s)
{
    // Two 5000 ms clips joined by a 1000 ms transition read "0+5000 4000+5000 | 0>1@4000+1000". A
    // side without a clip shows as -1, so "0>-1" is a fade out and "-1>0" a fade in. The
    // transition's type is not printed, so a wrong type would not show up here.
    std::ostringstream out;
    CClipList* main = s.GetTrack(kMainTrack);
    for (const auto& c : *main)
        out << c->start << "+" << c->length << " ";
    out << "|";
    for (const auto& c : *s.GetTrack(kTransitionTrack)) {
        auto* t = static_cast<CTransitionClip*>(c.get());
        out << " " << main->IndexOf(t->prev) << ">" << main->IndexOf(t->next) << "@" << t->start << "+" << t->length;
    }
    return out.str();
}

} // namespace

// The edits of the main track and their refusals, each from a fresh timeline, with the layout
// they leave.
TEST(SequenceEditing, ClipAndTransitionCases)
{
    // The pictures are laid out first, then edit does its own setup and returns the answer of the
    // call under test. An answer of 1 means the edit was made. With 0 or -1 the layout must be
    // what the setup left, so these rows also prove that a refusal changes nothing.
    struct Case
    {
        const char* name;
        std::vector<std::uint32_t> pictures;
        std::function<int(CMediaSequence&)> edit;
        int answer;
        const char* layout;
    } cases[] = {
        {"a picture before a clip with a longer incoming transition cuts it",
         {12000, 12000},
         [](CMediaSequence& s) {
             // The transition stays with the clip it leads into, so after the insertion it joins
             // the new picture to the old clip 1. It is cut from 5000 to the picture's 4000, and
             // the last clip starts at 12000 + 4000 - 4000 = 12000.
             s.InsertTransitionClip(20, 1, 5000);
             return s.InsertClip(PictureOf(4000), 1);
         },
         1, "0+12000 12000+4000 12000+12000 | 1>2@12000+4000"},
        {"removing the middle of three joined clips keeps one transition",
         {5000, 5000, 5000},
         [](CMediaSequence& s) {
             // Both transitions touch the removed clip, but only one seam is left, so one must go.
             // The survivor joins the outer clips, and the second of them starts at 5000 - 1000 =
             // 4000.
             s.InsertTransitionClip(20, 1, 1000);
             s.InsertTransitionClip(20, 2, 1000);
             return s.RemoveClip(kMainTrack, 1, true);
         },
         1, "0+5000 4000+5000 | 0>1@4000+1000"},
        {"removing the first clip makes its outgoing transition a fade in",
         {5000, 5000},
         [](CMediaSequence& s) {
             // With no clip before it the transition moves to time 0, and the remaining clip
             // starts there too.
             s.InsertTransitionClip(20, 1, 1000);
             return s.RemoveClip(kMainTrack, 0, true);
         },
         1, "0+5000 | -1>0@0+1000"},
        {"appending after a fade out joins the new clip",
         {5000},
         [](CMediaSequence& s) {
             // Index 1 in a one-clip timeline is the seam after the last clip, which makes a fade
             // out at 3000. The appended clip becomes its second side and is only 1500 long, so
             // the transition shrinks to 1500 and starts at 3500.
             s.InsertTransitionClip(20, 1, 2000);
             return s.InsertClip(PictureOf(1500), 1);
         },
         1, "0+5000 3500+1500 | 0>1@3500+1500"},
        {"default durations with the picture shorter than the transition",
         {5000, 5000},
         [](CMediaSequence& s) { return s.SetDefaultDurations(3000, 4000, 3000); }, -1, "0+5000 5000+5000 |"},
        {"default durations that one seam cannot take change nothing",
         {},
         [](CMediaSequence& s) {
             // The 500 ms video keeps its length and cannot hold a 1000 ms transition. The picture
             // must then stay at 5000 as well, although 4000 alone would fit: the call is all or
             // nothing.
             s.InsertClip(VideoOf(500), 0);
             s.InsertClip(PictureOf(5000), 1);
             s.InsertTransitionClip(20, 1, 200);
             return s.SetDefaultDurations(4000, 1000, 4000);
         },
         -1, "0+500 300+5000 | 0>1@300+200"},
        {"default durations relay the timeline",
         {5000, 6000, 7000},
         [](CMediaSequence& s) {
             // Seam 3 lies behind the last of three clips, so this adds a fade out. Afterwards the
             // starts are 0, 3000 - 500 = 2500 and 2500 + 3000 = 5500, and the fade begins at 5500
             // + 3000 - 500 = 8000.
             s.InsertTransitionClip(20, 1, 1000);
             s.InsertTransitionClip(20, 3, 1000);
             return s.SetDefaultDurations(3000, 500, 3000);
         },
         1, "0+3000 2500+3000 5500+3000 | 0>1@2500+500 2>-1@8000+500"},
        {"a music clip cannot be removed", {5000}, [](CMediaSequence& s) { return s.RemoveClip(kMusicTrack, 0, true); },
         -1, "0+5000 |"},
        {"a track beyond the six", {5000}, [](CMediaSequence& s) { return s.RemoveClip(7, 0, true); }, -1, "0+5000 |"},
        {"moving clips 1 and 2 to 2",
         {1000, 2000, 3000, 4000},
         [](CMediaSequence& s) {
             // The target 2 lies inside the selected block, so there is nowhere to move it and the
             // call answers -1.
             const int sel[] = {1, 2};
             return s.MoveClips(sel, 2, 2, nullptr, nullptr);
         },
         -1, "0+1000 1000+2000 3000+3000 6000+4000 |"},
        {"moving a clip to the end keeps the transitions it does not touch",
         {1000, 2000, 3000, 4000, 5000, 6000},
         [](CMediaSequence& s) {
             // The target counts positions before the move, so 6 means behind the last of six
             // clips. The second transition still joins the 4000 and 5000 clips, now at indexes 2
             // and 3, and starts at 2500 + 4000 - 800 = 5700.
             s.InsertTransitionClip(20, 1, 500);
             s.InsertTransitionClip(21, 4, 800);
             const int sel[] = {2};
             return s.MoveClips(sel, 1, 6, nullptr, nullptr);
         },
         1, "0+1000 500+2000 2500+4000 5700+5000 10700+6000 16700+3000 | 0>1@500+500 2>3@5700+800"},
        {"moving the last clip into the middle keeps the transitions it does not touch",
         {1000, 2000, 3000, 4000, 5000, 6000},
         [](CMediaSequence& s) {
             // In this direction the indexes of the second pair grow: the 6000 clip lands before
             // them, so 3>4 becomes 4>5, starting at 11500 + 4000 - 800 = 14700.
             s.InsertTransitionClip(20, 1, 500);
             s.InsertTransitionClip(21, 4, 800);
             const int sel[] = {5};
             return s.MoveClips(sel, 1, 3, nullptr, nullptr);
         },
         1, "0+1000 500+2000 2500+3000 5500+6000 11500+4000 14700+5000 | 0>1@500+500 4>5@14700+800"},
        {"moving a block back over a transition keeps it",
         {1000, 2000, 3000, 4000, 5000, 6000},
         [](CMediaSequence& s) {
             // The joined pair moves from indexes 0 and 1 to 2 and 3 and keeps its overlap: 9000 +
             // 1000 - 500 = 9500.
             s.InsertTransitionClip(20, 1, 500);
             const int sel[] = {3, 4};
             return s.MoveClips(sel, 2, 0, nullptr, nullptr);
         },
         1, "0+4000 4000+5000 9000+1000 9500+2000 11500+3000 14500+6000 | 2>3@9500+500"},
        {"moving the last clip to the front drops its transitions",
         {1000, 2000, 3000},
         [](CMediaSequence& s) {
             // Here the moved clip is itself a side of the transition. Its old neighbour is no
             // longer next to it, so the transition goes and the clips lie end to end.
             s.InsertTransitionClip(20, 2, 800);
             const int sel[] = {2};
             return s.MoveClips(sel, 1, 0, nullptr, nullptr);
         },
         1, "0+3000 3000+1000 4000+2000 |"},
        {"a transition longer than half a neighbour is refused",
         {5000, 5000},
         [](CMediaSequence& s) {
             // Half of 5000 is 2500, so 3000 is refused. This limit belongs to setting a duration;
             // a transition shortened by a clip edit may cover the whole clip, as the 1500 ms rows
             // show.
             s.InsertTransitionClip(20, 1, 1000);
             return s.SetTransitionDuration(0, 3000);
         },
         0, "0+5000 4000+5000 | 0>1@4000+1000"},
        {"so is a fade out",
         {5000},
         [](CMediaSequence& s) {
             s.InsertTransitionClip(20, 1, 1000);
             return s.SetTransitionDuration(0, 3000);
         },
         0, "0+5000 | 0>-1@4000+1000"},
        {"a shorter transition moves the clips after it",
         {5000, 5000, 5000},
         [](CMediaSequence& s) {
             // Halving the overlap moves the second clip from 3000 to 4000, and the third follows
             // from 8000 to 9000.
             s.InsertTransitionClip(20, 1, 2000);
             return s.SetTransitionDuration(0, 1000);
         },
         1, "0+5000 4000+5000 9000+5000 | 0>1@4000+1000"},
        {"no transition next to a clip under ten frames",
         {5000, 390},
         [](CMediaSequence& s) { return s.InsertTransitionClip(20, 1, 100) < 0 ? -1 : 1; }, -1, "0+5000 5000+390 |"},
        {"transitions everywhere, fades included",
         {5000, 5000, 5000},
         [](CMediaSequence& s) { return s.ApplyTransitionsToAll({20, 3}, 2000, true); }, 1,
         "0+5000 3000+5000 6000+5000 | -1>0@0+2000 0>1@3000+2000 1>2@6000+2000 2>-1@9000+2000"},
        {"without full no transition touches a video",
         {},
         [](CMediaSequence& s) {
             // Both seams have the video on one side, so nothing can be added and the answer is 0.
             // The outer ends stay without fades too.
             s.InsertClip(PictureOf(5000), 0);
             s.InsertClip(VideoOf(5000), 1);
             s.InsertClip(PictureOf(5000), 2);
             return s.ApplyTransitionsToAll({20}, 2000, false);
         },
         0, "0+5000 5000+5000 10000+5000 |"},
        {"a clip's new duration moves the ones after it",
         {5000, 5000},
         [](CMediaSequence& s) {
             // The two numbers after the clip index are the in and out points, so the length
             // becomes 3000 - 0. The transition fits and keeps its 1000, starting at 2000.
             s.InsertTransitionClip(20, 1, 1000);
             return s.SetClipDuration(0, 0, 3000);
         },
         1, "0+3000 2000+5000 | 0>1@2000+1000"},
        {"a clip cut below its transition cuts the transition too",
         {5000, 5000},
         [](CMediaSequence& s) {
             s.InsertTransitionClip(20, 1, 2000);
             return s.SetClipDuration(1, 0, 1500);
         },
         1, "0+5000 3500+1500 | 0>1@3500+1500"},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the trace names
    // the row that failed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = Pictures(c.pictures);
        EXPECT_EQ(c.edit(*s), c.answer);
        EXPECT_EQ(Layout(*s), c.layout);
        EXPECT_TRUE(Consistent(*s));
    }
}

// Picture effects and captions: a blank clip takes neither (its caption is destroyed), and the
// counters fall only when something was there to remove.
TEST(SequenceEditing, EffectsCaptionsAndCounters)
{
    auto s = Pictures({5000, 5000});
    // Clip 1 is blank from here on, so valid arguments are refused because of the clip, while the
    // null handle and index -1 are refused for themselves.
    s->GetClip(kMainTrack, 1)->blank = 1;
    EXPECT_EQ(s->AttachText(1, std::make_unique<CEffectHandle>(0)), 0);
    EXPECT_EQ(s->AttachTransition(1, 3), 0);
    EXPECT_EQ(s->AttachText(0, nullptr), 0);
    EXPECT_EQ(s->AttachTransition(-1, 3), 0);
    EXPECT_FALSE(s->HasCaptions());
    // AttachTransition on a main clip sets its picture effect, as the counter below shows.
    // Replacing an effect must leave the count at 1, or a single removal would not bring it back
    // to 0.
    EXPECT_EQ(s->AttachTransition(0, 3), 1);
    EXPECT_EQ(s->AttachTransition(0, 4), 1); // replaces
    EXPECT_EQ(s->pictureEffectCount, 1);
    EXPECT_EQ(s->GetClipPictureEffect(0)->GetDuration(), 5000u);
    // Removing nothing still answers 1, so the return value cannot tell whether an effect was
    // there; only the counter can.
    EXPECT_EQ(s->RemovePictureEffect(1), 1); // had none
    EXPECT_TRUE(s->HasPictureEffects());
    EXPECT_EQ(s->RemovePictureEffect(0), 1);
    EXPECT_FALSE(s->HasPictureEffects());
    auto title = std::make_unique<CTextClip>();
    title->length = 3000;
    // A text clip on the main track counts as a caption by itself. Inserted at 0, it moves the
    // blank clip to index 2, the one used below.
    s->InsertClip(std::move(title), 0);
    EXPECT_TRUE(s->HasCaptions());
    EXPECT_TRUE(Consistent(*s));
    EXPECT_EQ(s->RemoveCaption(2), 1); // had none
    EXPECT_EQ(s->captionCount, 1);
    EXPECT_TRUE(s->HasEdits());
    // Removing the text clip must lower the caption counter as well, without a call to
    // RemoveCaption.
    s->RemoveClip(kMainTrack, 0, true);
    EXPECT_FALSE(s->HasCaptions());
    EXPECT_TRUE(Consistent(*s));
}

// A long run of random edits with a fixed seed: after every step the timeline holds together.
TEST(SequenceEditing, RandomEditsKeepTheTimelineWhole)
{
    std::mt19937 random(52);
    auto s = Pictures({4000, 4000, 4000});
    // Returns 0 to n - 1, and 0 for an empty range, which avoids a division by zero and lets the
    // transition edits run with index 0 when there are no transitions. Each call advances the
    // shared generator, so adding or dropping one changes all later steps.
    auto pick = [&](int n) { return n <= 0 ? 0 : static_cast<int>(random() % static_cast<unsigned>(n)); };
    for (int step = 0; step < 1500; ++step) {
        const int count = s->GetTrack(kMainTrack)->GetCount();
        const int transitions = s->GetTrack(kTransitionTrack)->GetCount();
        const int op = pick(12);
        std::string done = "op " + std::to_string(op);
        // The answers are ignored, since many random arguments are meant to be refused. Inserting
        // clips and inserting transitions have two numbers each and so come up twice as often.
        switch (op) {
        case 0:
        case 1: {
            auto clip = pick(4) == 0 ? VideoOf(400 + pick(8000)) : PictureOf(400 + pick(8000));
            if (pick(5) == 0)
                clip->blank = 1;
            s->InsertClip(std::move(clip), pick(count + 1));
            break;
        }
        case 2:
            // The last clip is kept so that pick(count) in the other edits names an existing clip.
            if (count > 1)
                s->RemoveClip(kMainTrack, pick(count), true);
            break;
        case 3: {
            const int a = pick(count), b = pick(count);
            // The selection is passed in ascending order, and two equal picks count as one clip.
            // The target may fall inside the selection, which exercises the refusal.
            int sel[2] = {std::min(a, b), std::max(a, b)};
            s->MoveClips(sel, a == b ? 1 : 2, pick(count + 1), nullptr, nullptr);
            break;
        }
        case 4: {
            const std::uint32_t in = static_cast<std::uint32_t>(pick(1000));
            // The out point is at least 400 beyond the in point, so the length runs from 400 to
            // 9399.
            s->SetClipDuration(pick(count), in, in + 400 + static_cast<std::uint32_t>(pick(9000)));
            break;
        }
        case 5:
        case 6:
            // Seams run from 0 to count, so fades at both ends occur along with joins.
            s->InsertTransitionClip(pick(59), pick(count + 1), 40 + static_cast<std::uint32_t>(pick(4000)));
            break;
        case 7:
            s->RemoveTransition(pick(transitions));
            break;
        case 8:
            s->SetTransitionDuration(pick(transitions), 40 + static_cast<std::uint32_t>(pick(3000)));
            break;
        case 9:
            if (pick(2))
                s->AttachTransition(pick(count), pick(23));
            else
                s->RemovePictureEffect(pick(count));
            break;
        case 10:
            if (pick(2))
                s->AttachText(pick(count), std::make_unique<CEffectHandle>(0));
            else
                s->RemoveCaption(pick(count));
            break;
        default:
            if (pick(3) == 0)
                s->ApplyTransitionsToAll({1, 2, 3}, 200 + static_cast<std::uint32_t>(pick(3000)), pick(2) == 1);
            else
                s->SetDefaultDurations(400 + static_cast<std::uint32_t>(pick(6000)),
                                       40 + static_cast<std::uint32_t>(pick(2000)),
                                       400 + static_cast<std::uint32_t>(pick(6000)));
            break;
        }
        // Stops at the first broken step, because later ones would only build on a damaged
        // timeline. The step, operation and layout identify the edit to replay.
        ASSERT_TRUE(Consistent(*s)) << "step " << step << ", " << done << ": " << Layout(*s);
    }
}

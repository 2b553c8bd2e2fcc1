#include "Main/core/image/RasterImage.h"
#include "Main/library/items/MpegVideoItem.h"
#include "Main/sequence/model/clips/AudioFileClip.h"
#include "Main/sequence/model/clips/ClipList.h"
#include "Main/sequence/model/clips/ImageClip.h"
#include "Main/sequence/model/clips/ItemClip.h"
#include "Main/sequence/model/clips/TextClip.h"
#include "Main/sequence/model/clips/TransitionClip.h"
#include "Main/sequence/model/timeline/StoryTimeline.h"
#include "tests/sequence/SequenceInvariants.h"
#include "tests/sequence/SequenceTestSupport.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <fstream>

#include <utility>
#include <vector>

namespace {

struct SVideo
{
    CTempFolder folder;
    std::string path;
    SVideo()
    {
        path = folder.Path("v.mpg");
        Ffmpeg("-f lavfi -i testsrc2=size=320x240:rate=25:duration=10 -c:v mpeg1video -q:v 2 " + ShellQuote(path));
    }
};

const SVideo& Video()
{
    static SVideo video;
    return video;
}

std::unique_ptr<CClip> VideoClip(std::uint32_t in = 0, std::uint32_t length = 10000, std::int32_t id = 4)
{
    auto c = std::make_unique<CItemClip>(Video().path.c_str(), static_cast<int>(in), static_cast<int>(length));
    c->GetItem()->mediaId = id;
    c->length = length;
    return c;
}

std::unique_ptr<CClip> PictureClip(std::uint32_t length, const char* path = "/nonexistent/p.jpg")
{
    auto c = std::make_unique<CImageClip>(path);
    c->mediaId = 3;
    c->length = length;
    return c;
}

std::uint32_t InPoint(CStoryTimeline& t, int i)
{
    int in = 0, length = 0;
    static_cast<CItemClip*>(t.GetClip(kMainTrack, i))->GetItem()->GetRange(&in, &length);
    return static_cast<std::uint32_t>(in);
}

std::string Lengths(CStoryTimeline& t)
{
    std::string out;
    for (const auto& c : *t.GetTrack(kMainTrack))
        out += std::to_string(c->length) + " ";
    return out;
}

} // namespace

// A 10 s video split at 5 s: 4.96 s and 5.04 s, the second starting at 4.96 s in the file, and
// its first frame is the one ffmpeg finds there. The pieces combine back into the whole clip.
TEST(StoryTimeline, SplitVideoAndCombineAgain)
{
    CStoryTimeline t;
    t.InsertClip(VideoClip(), 0);
    const MediaFormat request = SequenceRequest(320, 240, 25);
    ASSERT_EQ(t.Open(eOpenPreview, &request, 0, 0xFFFFFFFFu, nullptr, nullptr), 1);
    ASSERT_EQ(t.Prepare(0, 0, 0, 0), 1);
    t.Seek(5000);
    ASSERT_EQ(t.SplitCurrentClip(), 1);
    ASSERT_TRUE(Consistent(t));
    EXPECT_EQ(Lengths(t), "4960 5040 ");
    EXPECT_EQ(InPoint(t, 1), 4960u);
    EXPECT_EQ(t.GetClip(kMainTrack, 1)->start, 4960u);
    EXPECT_EQ(t.GetClip(kMainTrack, 1)->GetAttachments()->cutPiece, 1);

    t.Close();
    ASSERT_EQ(t.Open(eOpenDecoded, &request, 0, 0xFFFFFFFFu, nullptr, nullptr), 1);
    ASSERT_EQ(t.Prepare(0, 0, 1, 0), 1);
    ASSERT_EQ(t.Seek(4960), 1);
    CRasterImage frame(320, 240, 32);
    t.GetSegmentMode();
    int bytes = 0;
    ASSERT_EQ(t.ReadFrame(&frame, 0, &bytes, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    const SRgbPicture reference =
        PpmFromCommand("ffmpeg -nostdin -loglevel error -i " + ShellQuote(Video().path) +
                       " -ss 4.96 -frames:v 1 -f image2pipe -vcodec ppm -");
    ASSERT_FALSE(reference.rgb.empty());
    EXPECT_GE(PsnrOf(RgbOf(&frame), reference), 35.0);
    t.Close();

    t.SelectCell(0, 1, kPartClip);
    t.SelectCell(1, 1, kPartClip);
    ASSERT_EQ(t.CombineSelectedClips(), 1);
    ASSERT_TRUE(Consistent(t));
    EXPECT_EQ(Lengths(t), "10000 ");
    EXPECT_EQ(InPoint(t, 0), 0u);
}

// Splitting pictures, titles and near the ends; combining clips that do not follow in the file.
TEST(StoryTimeline, SplitAndCombineRefusals)
{
    {
        CStoryTimeline t;
        t.InsertClip(PictureClip(10000), 0);
        t.Seek(5000);
        ASSERT_EQ(t.SplitCurrentClip(), 1);
        EXPECT_TRUE(Consistent(t));
        EXPECT_EQ(Lengths(t), "5000 5000 ");
        EXPECT_FALSE(t.CanSplitHere()); // pictures never enable "Split"
    }
    {
        CStoryTimeline t;
        auto text = std::make_unique<CTextClip>();
        text->length = 6000;
        t.InsertClip(std::move(text), 0);
        t.Seek(3000);
        EXPECT_EQ(t.SplitCurrentClip(), -1);
    }
    {
        // "Split" only more than two frames from either end of a video clip, never in a transition.
        CStoryTimeline t;
        t.InsertClip(PictureClip(6000), 0);
        t.InsertClip(VideoClip(), 1);
        ASSERT_GE(t.InsertTransitionClip(3, 1, 1000), 0);
        ASSERT_TRUE(Consistent(t));
        const std::uint32_t start = t.GetClip(kMainTrack, 1)->start;
        struct
        {
            std::uint32_t at;
            bool split;
        } cases[] = {{start + 500, false}, {start + 1080, true}, {start + 5000, true},
                     {start + 10000 - 80, false}, {start + 10000 - 81, true}};
        for (const auto& c : cases) {
            t.Seek(c.at);
            EXPECT_EQ(t.CanSplitHere(), c.split) << c.at;
        }
        bool enabled = true;
        t.mode = 2;
        t.commandSink = [&](const char* name, bool on) {
            if (std::string(name) == "Split")
                enabled = on;
        };
        t.Seek(start + 5000);
        EXPECT_TRUE(enabled);
        t.Seek(start + 500);
        EXPECT_FALSE(enabled);
    }
    {
        // Two clips of one video that do not follow each other in the file do not combine.
        CStoryTimeline t;
        t.InsertClip(VideoClip(0, 3000), 0);
        t.InsertClip(VideoClip(5000, 3000), 1);
        t.SelectCell(0, 1, kPartClip);
        t.SelectCell(1, 1, kPartClip);
        EXPECT_EQ(t.CombineSelectedClips(), -1);
        EXPECT_EQ(Lengths(t), "3000 3000 ");
        // Nor does one clip alone.
        t.ClearSelection();
        t.SelectCell(0, 1, kPartClip);
        EXPECT_EQ(t.CombineSelectedClips(), -1);
    }
}

// "Combine" is offered only for consecutive pieces of one medium that touch, with no transition
// between them and no title among them.
TEST(StoryTimeline, CanCombine)
{
    CStoryTimeline t;
    t.InsertClip(VideoClip(0, 3000), 0);
    t.InsertClip(VideoClip(3000, 2000), 1);
    t.InsertClip(VideoClip(5000, 2000), 2);
    t.InsertClip(PictureClip(4000, "/nonexistent/a.jpg"), 3);
    t.InsertClip(PictureClip(4000, "/nonexistent/a.jpg"), 4);
    auto text = std::make_unique<CTextClip>();
    text->length = 3000;
    t.InsertClip(std::move(text), 5);
    struct
    {
        std::vector<int> indices;
        bool can;
    } cases[] = {{{0, 1}, true}, {{0, 1, 2}, true}, {{1, 2}, true},  {{0, 2}, false}, {{1, 0}, false},
                 {{0}, false},   {{}, false},       {{3, 4}, true},  {{2, 3}, false}, {{4, 5}, false},
                 {{0, 9}, false}};
    for (const auto& c : cases)
        EXPECT_EQ(t.CanCombine(c.indices), c.can) << c.indices.size() << " from " << (c.indices.empty() ? -1 : c.indices[0]);
    ASSERT_GE(t.InsertTransitionClip(3, 1, 1000), 0);
    EXPECT_FALSE(t.CanCombine({0, 1}));
    EXPECT_TRUE(t.CanCombine({1, 2}));
}

// Part flags and deleting: transitions and markers go with their flags, the range moves to the
// clip before, and the last clip takes the storyboard with it.
TEST(StoryTimeline, SelectionAndDelete)
{
    CStoryTimeline t;
    for (int k = 0; k < 4; ++k)
        t.InsertClip(PictureClip(5000), k);
    ASSERT_GE(t.InsertTransitionClip(3, 2, 1000), 0);
    EXPECT_EQ(t.TestCellFlag(0, kPartTransitionAfter), 2); // not last, no transition behind it
    EXPECT_EQ(t.TestCellFlag(1, kPartTransitionAfter), 0); // the one in front of clip 2
    EXPECT_EQ(t.TestCellFlag(2, kPartTransitionBefore), 0);
    EXPECT_EQ(t.TestCellFlag(9, kPartClip), 2);
    EXPECT_EQ(t.TestCellFlag(1, kPartText), 2);
    t.SelectCell(2, 1, kPartTransitionBefore);
    t.SelectCell(3, 1, kPartClip);
    int first = -1;
    EXPECT_EQ(t.GetSelection(&first), 2);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(t.GetSelectedClipIndices(), std::vector<int>{3});
    ASSERT_EQ(t.DeleteSelected(), 1);
    EXPECT_TRUE(Consistent(t));
    EXPECT_EQ(t.GetClipCount(), 3);
    EXPECT_FALSE(t.HasTransitions());
    EXPECT_EQ(t.GetSelection(&first), 1);
    EXPECT_EQ(first, 1);

    t.ClearSelection();
    for (int k = 0; k < 3; ++k)
        t.SelectCell(k, 1, kPartClip);
    ASSERT_EQ(t.DeleteSelected(), 1);
    EXPECT_EQ(t.GetClipCount(), 0);
    EXPECT_EQ(t.GetDuration(), 0u);
    EXPECT_EQ(t.GetSelection(&first), 0);
    EXPECT_EQ(t.DeleteSelected(), -1);
}

// Moving a block onto itself changes nothing; elsewhere the block lands selected.
TEST(StoryTimeline, MoveClips)
{
    for (int target : {4, 5, 6}) {
        CStoryTimeline t;
        for (int k = 0; k < 7; ++k)
            t.InsertClip(PictureClip(1000 * (k + 1)), k);
        const std::string before = Lengths(t);
        int moved = -1;
        t.MoveClips({3, 4, 5}, target, &moved);
        EXPECT_EQ(Lengths(t), before) << target;
        EXPECT_TRUE(Consistent(t));
    }
    CStoryTimeline t;
    for (int k = 0; k < 5; ++k)
        t.InsertClip(PictureClip(1000 * (k + 1)), k);
    int moved = -1;
    ASSERT_GE(t.MoveClips({3, 4}, 1, &moved), 0);
    EXPECT_EQ(Lengths(t), "1000 4000 5000 2000 3000 ");
    EXPECT_EQ(moved, 1);
    EXPECT_EQ(t.GetSelectedClipIndices(), (std::vector<int>{1, 2}));
    EXPECT_TRUE(Consistent(t));
}

// 30 s of music over a 100 s project with two 20 s songs: the first, the second, the first cut
// to 10 s. A list of silent records ends.
TEST(StoryTimeline, ExtendMusic)
{
    auto project = [] {
        auto t = std::make_unique<CStoryTimeline>();
        for (int k = 0; k < 20; ++k)
            t->InsertClip(PictureClip(5000), k);
        auto music = std::make_unique<CAudioFileClip>("/nonexistent/m0.mp3");
        music->length = 30000;
        t->AppendMusicClip(std::move(music));
        return t;
    };
    auto t = project();
    ASSERT_EQ(t->GetDuration(), 100000u);
    EXPECT_EQ(t->ExtendMusic(), 0); // no list
    t->musicList = {{"/nonexistent/a.mp3", 20000}, {"/nonexistent/b.mp3", 20000}};
    ASSERT_EQ(t->ExtendMusic(), 1);
    std::string laid;
    for (const auto& c : *t->GetTrack(kMusicTrack))
        laid += std::to_string(c->start) + "+" + std::to_string(c->length) + " ";
    EXPECT_EQ(laid, "0+30000 30000+20000 50000+20000 70000+20000 90000+10000 ");
    EXPECT_TRUE(t->IsMusicLongEnough());

    auto silent = project();
    silent->musicList = {{"/nonexistent/a.mp3", 0}, {"/nonexistent/b.mp3", 0}};
    EXPECT_EQ(silent->ExtendMusic(), 1);
    EXPECT_EQ(silent->GetMusicLength(), 30000u);
}

// Songs are laid end to end under the clips, but no more than the movie can hold: a short song under
// a day of pictures stops at 20000 clips. A song whose file is gone keeps its place (the movie is
// silent there and names it), so the songs after it keep their times; the laying says a file was
// missing.
TEST(StoryTimeline, LayMusicIsBounded)
{
    CTempFolder folder;
    const std::string song = folder.Path("short.mp3");
    std::ofstream(song) << "x";
    CStoryTimeline t;
    t.InsertClip(PictureClip(24u * 60 * 60 * 1000), 0);
    ASSERT_EQ(t.LayMusic({{song, 401}}), 1);
    EXPECT_EQ(t.GetTrack(kMusicTrack)->GetCount(), 20000);
    EXPECT_EQ(t.GetMusicLength(), 20000u * 400);

    CStoryTimeline gone;
    gone.InsertClip(PictureClip(10000), 0);
    const std::string missing = folder.Path("gone.mp3");
    EXPECT_EQ(gone.LayMusic({{song, 3000}, {missing, 3000}}), 0);
    const CClipList* music = gone.GetTrack(kMusicTrack);
    ASSERT_EQ(music->GetCount(), 4);
    const struct
    {
        std::string path;
        std::uint32_t start, length;
    } laid[] = {{song, 0, 3000}, {missing, 3000, 3000}, {song, 6000, 3000}, {missing, 9000, 1000}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const auto* clip = dynamic_cast<const CAudioFileClip*>(music->GetAt(i));
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(clip->GetPath(), laid[i].path);
        EXPECT_EQ(clip->start, laid[i].start);
        EXPECT_EQ(clip->length, laid[i].length);
    }
    EXPECT_EQ(gone.LayMusic({{song, 3000}}), 1);
}

// Records what the timeline tells its watcher.
class CClipWatcher final : public ISequenceWatcher
{
public:
    void PlayingClipChanged(int index, int part) override { told.emplace_back(index, part); }
    std::vector<std::pair<int, int>> told;
};

// The player's feedback: nothing told in mode 1 or during an export, the pair told once per change
// in mode 2.
TEST(StoryTimeline, PlaybackFeedback)
{
    CStoryTimeline t;
    t.InsertClip(PictureClip(2000), 0);
    t.InsertClip(PictureClip(2000), 1);
    ASSERT_GE(t.InsertTransitionClip(3, 1, 1000), 0);
    const MediaFormat request = SequenceRequest(64, 48, 25);
    ASSERT_EQ(t.Open(eOpenPreview, &request, 0, 0xFFFFFFFFu, nullptr, nullptr), 1);
    ASSERT_EQ(t.Prepare(0, 0, 0, 0), 1);
    CRasterImage frame(64, 48, 32);
    auto play = [&](std::uint32_t at) {
        t.Seek(at);
        t.GetSegmentMode();
        int bytes = 0;
        t.ReadFrame(&frame, 0, &bytes, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
    };
    CClipWatcher watcher;
    t.watcher = &watcher;
    t.followFlag = 0;
    play(100);
    EXPECT_EQ(t.lastPostedClip, -1); // mode 1: only the follow flag
    EXPECT_EQ(t.followFlag.load(), 1);
    t.mode = 2;
    t.postingMode = 2;
    play(100);
    EXPECT_EQ(t.lastPostedClip, 0);
    EXPECT_EQ(t.lastPostedPart, 1);
    EXPECT_TRUE(watcher.told.empty()); // a movie export reads the timeline
    t.postingMode = 1;
    play(1500);
    play(1550);
    EXPECT_EQ(t.lastPostedClip, 1);
    EXPECT_EQ(t.lastPostedPart, 2);
    play(2500);
    EXPECT_EQ(t.lastPostedPart, 1);
    EXPECT_EQ(watcher.told, (std::vector<std::pair<int, int>>{{1, 2}, {1, 1}}));
    t.watcher = nullptr;
    t.Close();
}

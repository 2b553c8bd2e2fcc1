/*
 * Splits and combines media in a real library, using short clips that ffmpeg makes for each test,
 * and checks the records left behind. A test first builds an SLibrary, which sets the global
 * g_mediaLibrary, then adds its clips and passes the ids to SplitMediaAt and CombineMedia. The
 * steps depend on each other: the id one split hands back is the input of the next split or of the
 * combine. The first test works on file records, the second on scenes found in one video.
 */
#include "Main/library/manager/MediaLibrary.h"
#include "Main/library/scenes/VideoScene.h"
#include "Main/sequence/videotools/VideoEditOps.h"
#include "tests/library/LibraryFixture.h"
#include "tests/sequence/SequenceTestSupport.h"
#include "tests/support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using namespace library_fixture;

namespace {

// A library of its own, made the program's, and a private per-user folder for its settings.
struct SLibrary
{
    // Must stay first: the library and the config path are both built from it, and members are
    // initialised in this order and destroyed in reverse.
    CLibraryFolders folders;
    std::unique_ptr<CMediaLibrary> mediaLibrary;
    CScopedEnv config;
    SLibrary() : mediaLibrary(folders.MakeLoaded()), config("XDG_CONFIG_HOME", folders.root.Path("xdg").c_str())
    {
        g_mediaLibrary = mediaLibrary.get();
    }
    // Runs before the members are destroyed, so the global never points at a dead library.
    ~SLibrary() { g_mediaLibrary = nullptr; }
    MediaId Add(const std::string& path)
    {
        return mediaLibrary->AddMedia(path.c_str(), nullptr, 0, 1, 0, 0, 0, nullptr);
    }
    std::string Media(const std::string& name) const { return folders.root.Path(name); }
};

// Needs a live SLibrary and an id still in the library, since GetFileInfo gives null for a piece
// that was combined away.
std::int32_t RangeStart(MediaId id) { return g_mediaLibrary->GetFileInfo(id)->rangeStart; }
std::int32_t RangeLength(MediaId id) { return g_mediaLibrary->GetFileInfo(id)->rangeLength; }

} // namespace

// Split and combine over the library: positions at the ends change nothing, touching pieces of one
// file combine back into the whole, a gap or another file is refused, one media alone is not
// combined.
TEST(VideoEditOps, SplitAndCombine)
{
    SLibrary l;
    const std::string clip = l.Media("clip.mpg");
    const std::string other = l.Media("other.mpg");
    ASSERT_TRUE(Ffmpeg("-f lavfi -i testsrc2=size=160x120:rate=25:duration=4 -c:v mpeg1video -q:v 3 " + ShellQuote(clip)));
    ASSERT_TRUE(Ffmpeg("-f lavfi -i testsrc2=size=160x120:rate=25:duration=2 -c:v mpeg1video -q:v 3 " + ShellQuote(other)));
    const MediaId a = l.Add(clip);
    const MediaId o = l.Add(other);
    ASSERT_GE(a, 0);
    ASSERT_GE(o, 0);
    // The real length is measured because the encoded file may differ from 4000 ms by a picture or
    // two (40 ms each at 25 a second).
    const std::int32_t whole = RangeLength(a);
    ASSERT_NEAR(whole, 4000, 80);

    MediaId made = -1;
    for (std::uint32_t at : {0u, static_cast<std::uint32_t>(whole), static_cast<std::uint32_t>(whole) + 500}) {
        EXPECT_EQ(SplitMediaAt(*l.mediaLibrary, a, at, &made), eSplitNothing) << at;
        EXPECT_EQ(made, -1);
        EXPECT_EQ(RangeLength(a), whole) << at;
    }
    ASSERT_EQ(SplitMediaAt(*l.mediaLibrary, a, 1000, &made), eSplitDone);
    const MediaId b = made;
    ASSERT_GE(b, 0);
    EXPECT_EQ(RangeStart(a), 0);
    EXPECT_EQ(RangeLength(a), 1000);
    EXPECT_EQ(RangeStart(b), 1000);
    EXPECT_EQ(RangeLength(b), whole - 1000);
    EXPECT_STREQ(l.mediaLibrary->GetMediaPath(b), clip.c_str());
    // The position counts from the start of the piece, not of the file: 1000 within b, which
    // starts at 1000, makes c start at 2000.
    ASSERT_EQ(SplitMediaAt(*l.mediaLibrary, b, 1000, &made), eSplitDone);
    const MediaId c = made;
    EXPECT_EQ(RangeStart(c), 2000);

    std::uint32_t length = 0;
    // In turn: one id, no ids, a gap (a ends at 1000, c starts at 2000), touching pieces in the
    // wrong order, another file, and the same piece twice.
    struct SCase
    {
        std::vector<MediaId> ids;
        int result;
    } refused[] = {
        {{a}, eCombineSingle},     {{}, eCombineSingle},     {{a, c}, eCombineRefused},
        {{b, a}, eCombineRefused}, {{a, o}, eCombineRefused}, {{a, a}, eCombineRefused},
    };
    for (const SCase& r : refused) {
        EXPECT_EQ(CombineMedia(*l.mediaLibrary, r.ids, &length), r.result) << r.ids.size();
        // A refusal must leave the records as they were, or the later combine would start from
        // damaged ranges.
        EXPECT_EQ(RangeLength(a), 1000);
        EXPECT_NE(l.mediaLibrary->GetFileInfo(b), nullptr);
    }
    // The first id survives and grows to the whole range; the records of the others are removed.
    ASSERT_EQ(CombineMedia(*l.mediaLibrary, {a, b, c}, &length), eCombineDone);
    EXPECT_EQ(length, static_cast<std::uint32_t>(whole));
    EXPECT_EQ(RangeStart(a), 0);
    EXPECT_EQ(RangeLength(a), whole);
    EXPECT_EQ(l.mediaLibrary->GetFileInfo(b), nullptr);
    EXPECT_EQ(l.mediaLibrary->GetFileInfo(c), nullptr);
    // Music cannot be split.
    const std::string wav = l.Media("tone.wav");
    ASSERT_TRUE(Ffmpeg("-f lavfi -i \"sine=frequency=440:sample_rate=44100:duration=2\" -c:a pcm_s16le " + ShellQuote(wav)));
    const MediaId m = l.Add(wav);
    ASSERT_GE(m, 0);
    // 500 ms lies well inside the 2 s tone, so it is the kind of media that stops the split, not
    // the position.
    EXPECT_EQ(SplitMediaAt(*l.mediaLibrary, m, 500, &made), eSplitNothing);
}

// Scenes split and merge through the library's scene list.
TEST(VideoEditOps, ScenesSplitAndMerge)
{
    SLibrary l;
    const std::string clip = l.Media("cuts.mpg");
    // Three shots of plain colours: two hard cuts.
    std::string inputs;
    for (const char* colour : {"red", "blue", "green"})
        inputs += std::string("-f lavfi -i color=") + colour + ":size=160x120:rate=25:duration=1.6 ";
    ASSERT_TRUE(Ffmpeg(inputs + "-filter_complex \"[0][1][2]concat=n=3:v=1:a=0\" -c:v mpeg1video -q:v 3 " + ShellQuote(clip)));
    const MediaId video = l.Add(clip);
    std::vector<MediaId> scenes;
    ASSERT_GT(l.mediaLibrary->DetectVideoScenes(video, 0, nullptr, [&](MediaId id) { scenes.push_back(id); }), 0);
    ASSERT_GE(scenes.size(), 2u);
    std::unique_ptr<CMediaItem> first = l.mediaLibrary->CreateMediaItem(scenes[0]);
    ASSERT_TRUE(first);
    const std::int32_t sceneLength = first->fileInfo.rangeLength;
    MediaId made = -1;
    EXPECT_EQ(SplitMediaAt(*l.mediaLibrary, scenes[0], 0, &made), eSplitNothing);
    EXPECT_EQ(SplitMediaAt(*l.mediaLibrary, scenes[0], static_cast<std::uint32_t>(sceneLength), &made), eSplitNothing);
    ASSERT_EQ(SplitMediaAt(*l.mediaLibrary, scenes[0], static_cast<std::uint32_t>(sceneLength / 2), &made), eSplitDone);
    // A new scene's id is below -1, unlike a file's, which is 0 or more; -1 means none was made.
    ASSERT_LT(made, -1);
    // The scene is read afresh because `first` was made before the split; 40 ms allows one picture
    // at 25 a second.
    EXPECT_NEAR(l.mediaLibrary->CreateMediaItem(scenes[0])->fileInfo.rangeLength, sceneLength / 2, 40);
    std::uint32_t length = 0;
    EXPECT_EQ(CombineMedia(*l.mediaLibrary, {scenes[0], made}, &length), eCombineDone);
    EXPECT_NEAR(static_cast<double>(length), sceneLength, 40.0);
}

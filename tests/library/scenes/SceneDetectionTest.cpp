#include "Main/library/scenes/FrameSceneDetector.h"
#include "Main/library/scenes/MpegSceneDetector.h"
#include "Main/library/scenes/SceneDetector.h"
#include "Main/library/scenes/SceneManager.h"
#include "Main/library/scenes/VideoScene.h"
#include "tests/library/items/CancellingProgress.h"
#include "tests/library/items/ItemTestSupport.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Where the clips of the scene video are joined (ms).
const std::vector<int> kJoins = {3000, 6000, 9000};
// Detectors look at about two frames a second, or at every group of pictures (12 frames): a cut
// is found at most one such step after its join.
constexpr int kTolerance = 500;

std::vector<std::unique_ptr<CVideoScene>> Detect(CSceneDetector& detector)
{
    std::vector<std::unique_ptr<CVideoScene>> scenes;
    for (int guard = 0; guard < 1000; ++guard) {
        auto scene = detector.NextScene();
        if (!scene)
            break;
        scenes.push_back(std::move(scene));
    }
    return scenes;
}

std::vector<std::unique_ptr<CVideoScene>> Detect(const std::string& path, int start, int length, int step,
                                                 IProgressReport* progress = nullptr)
{
    auto detector = CreateSceneDetector(path.c_str(), progress, start, length, step);
    if (!detector)
        return {};
    return Detect(*detector);
}

// Spoils the slices of every second intra picture after the first: their DC image can never be
// read whole.
std::string DamageIntraPictures(std::string bytes)
{
    int intra = 0;
    bool damaging = false;
    for (std::size_t i = 0; i + 5 < bytes.size(); ++i) {
        if (bytes[i] != 0 || bytes[i + 1] != 0 || bytes[i + 2] != 1)
            continue;
        const auto code = static_cast<unsigned char>(bytes[i + 3]);
        if (code == 0x00) {
            const int type = (static_cast<unsigned char>(bytes[i + 5]) >> 3) & 7;
            damaging = type == 1 && ++intra > 1 && intra % 2 == 0;
        } else if (damaging && code >= 0x02 && code <= 0xAF) {
            bytes[i + 2] = 2; // no longer a slice start code
        }
    }
    return bytes;
}

// The detectors' shared measures, open to the test.
class CRuleProbe : public CSceneDetector
{
public:
    CRuleProbe(int splitStep, int shift)
        : CSceneDetector(nullptr, 0, 1000, splitStep, {{{1300, 2600}, {1600, 4200}}}, shift)
    {
    }
    std::unique_ptr<CVideoScene> NextScene() override { return nullptr; }
    using CSceneDetector::CountFrame;
    using CSceneDetector::HistogramDistance;
    using CSceneDetector::IsCut;
    using CSceneDetector::m_current;
    using CSceneDetector::m_first;
};

} // namespace

// The cut rule: the first frame starts a scene; then the difference to the scene's first frame
// cuts when it passes T2 alone, or T1 weighted by how unusual the difference to the previous frame
// is against the last four (K = D_prev / (spread + mean + 100), at most 6).
TEST(SceneDetection, CutRuleWeighsAgainstTheLastFour)
{
    struct SCase
    {
        const char* name;
        int splitStep;
        std::vector<std::int64_t> history; // differences to the previous frame, oldest first
        std::int64_t toPrevious, toFirst;
        bool cut;
    };
    const SCase cases[] = {
        {"first frame", 0, {}, 0, 0, true},
        {"quiet, K 3", 0, {0}, 300, 500, true},
        {"quiet, K 1", 0, {0}, 150, 500, false},
        {"K at most 6", 0, {0}, 100000, 250, true},
        {"K at most 6, below T1", 0, {0}, 100000, 200, false},
        {"past T2 alone", 0, {0}, 0, 2601, true},
        {"at T2", 0, {0}, 0, 2600, false},
        {"steady motion keeps K 0", 0, {1000, 1000, 1000, 1000}, 1000, 2000, false},
        {"flash against steady motion", 0, {1000, 1000, 1000, 1000}, 2200, 700, true},
        {"spread widens the base", 0, {0, 0, 0, 4000}, 4000, 2000, false},
        {"spread, K 2", 0, {0, 0, 0, 4000}, 8200, 700, true},
        {"only the last four count", 0, {90000, 1000, 1000, 1000, 1000}, 2200, 700, true},
        // The oldest of the four still widens the base: mean 1000, spread 3000, K = 2000 / 4100 = 0.
        {"the oldest of four counts", 0, {4000, 0, 0, 0}, 2000, 700, false},
        // Three differences: mean 3666, spread 2666; K = 6000 / 6432 = 0.
        {"a short history counts what it has", 0, {1000, 5000, 5000}, 6000, 2000, false},
        {"split step raises T1", 1000, {0}, 300, 500, false},
        {"split step raises T2", 1000, {0}, 0, 4000, false},
        {"split step, past T2", 1000, {0}, 0, 4201, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CRuleProbe probe(c.splitStep, 12);
        for (std::int64_t d : c.history)
            probe.CountFrame(d);
        EXPECT_EQ(probe.IsCut(c.toPrevious, c.toFirst), c.cut);
    }
}

// The histogram distance: (L1 << shift) / (samples x 64); all samples moved between bins is 2 x 64
// at the MPEG detector's shift of 12 and 2 x 4 at the grabber's 8.
TEST(SceneDetection, HistogramDistance)
{
    for (int shift : {12, 8, 7}) {
        SCOPED_TRACE(shift);
        CRuleProbe probe(0, shift);
        const std::uint8_t black[4 * 10] = {};
        std::uint8_t white[4 * 10];
        std::fill(std::begin(white), std::end(white), 255);
        probe.m_current.AddPixels(black, 10, 1, 40, 4);
        probe.m_first.AddPixels(white, 10, 1, 40, 4);
        EXPECT_EQ(probe.HistogramDistance(probe.m_current, probe.m_first, 10), (std::int64_t{20} << shift) / 640);
        // Half the samples moved.
        probe.m_current.Clear();
        probe.m_current.AddPixels(black, 5, 1, 40, 4);
        probe.m_current.AddPixels(white, 5, 1, 40, 4);
        EXPECT_EQ(probe.HistogramDistance(probe.m_current, probe.m_first, 10), (std::int64_t{10} << shift) / 640);
    }
}

// The scene video's four clips: every detector cuts it at the joins, into scenes that follow one
// another, each with its picture.
TEST(SceneDetection, CutsMatchTheJoins)
{
    const SColour bars = AverageOfFfmpegFrame("scenes.mpg.at4500");
    for (const char* name : {"scenes.mpg", "scenes.avi", "scenes.mov"}) {
        SCOPED_TRACE(name);
        const int length = static_cast<int>(ProbeInfo(name).duration * 1000);
        auto detector = CreateSceneDetector(MediaFixture(name).c_str(), nullptr, 0, length, 0);
        ASSERT_TRUE(detector);
        EXPECT_EQ(detector->GetPictureWidth(), 88);
        EXPECT_EQ(detector->GetPictureHeight(), 72);
        auto scenes = Detect(*detector);
        ASSERT_FALSE(scenes.empty());

        std::string report = std::string(name) + ": cuts";
        int hits = 0;
        for (std::size_t i = 1; i < scenes.size(); ++i) {
            report += " " + std::to_string(scenes[i]->start);
            for (int join : kJoins)
                hits += scenes[i]->start >= join - kTolerance && scenes[i]->start <= join + kTolerance;
        }
        const int extra = static_cast<int>(scenes.size()) - 1 - hits;
        report += "; hits " + std::to_string(hits) + ", misses " + std::to_string(3 - hits) + ", extra " +
                  std::to_string(extra);
        std::printf("%s\n", report.c_str());
        RecordProperty(name, report);
        EXPECT_EQ(hits, 3);
        EXPECT_EQ(extra, 0);

        EXPECT_EQ(scenes[0]->start, 0);
        for (std::size_t i = 0; i < scenes.size(); ++i) {
            SCOPED_TRACE(i);
            ASSERT_TRUE(scenes[i]->picture);
            EXPECT_EQ(scenes[i]->picture->width, 88);
            EXPECT_GT(scenes[i]->length, 0);
            if (i + 1 < scenes.size()) {
                EXPECT_EQ(scenes[i]->start + scenes[i]->length, scenes[i + 1]->start);
            }
        }
        EXPECT_GT(scenes.back()->start + scenes.back()->length, length - 1000);
        EXPECT_LE(scenes.back()->start + scenes.back()->length, length);

        // The second scene's picture is taken from the colour bars, not from around them (as the
        // scene manager stores it: in RGB).
        ASSERT_GE(scenes.size(), 2u);
        CSceneRecord stored(*scenes[1]);
        ASSERT_TRUE(stored.picture);
        EXPECT_LT(ColourDistance(AverageColour(stored.picture.get()), bars), 10.0);
    }
}

// A picture that never changes is one scene from the range's start.
TEST(SceneDetection, StillVideoIsOneScene)
{
    auto scenes = Detect(MediaFixture("still.mpg"), 0, 4000, 0);
    ASSERT_EQ(scenes.size(), 1u);
    EXPECT_EQ(scenes[0]->start, 0);
    EXPECT_GT(scenes[0]->length, 3000);
}

// Scenes cut every second: a still video of 4 s (a key frame every 480 ms) gives a scene from each
// first key frame a whole step after the last cut, one after the other to the end, whatever the
// pictures show (without the step it is one scene).
TEST(SceneDetection, SplitStepCutsAStillVideoEveryStep)
{
    auto scenes = Detect(MediaFixture("still.mpg"), 0, 4000, 1000);
    ASSERT_GE(scenes.size(), 3u);
    int end = 0;
    for (std::size_t i = 0; i < scenes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(scenes[i]->start, end);
        if (i + 1 < scenes.size()) {
            EXPECT_GE(scenes[i]->length, 1000);
            EXPECT_LT(scenes[i]->length, 1000 + 480);
        }
        end = scenes[i]->start + scenes[i]->length;
    }
    EXPECT_GT(end, 4000 - 1000);
}

// With a split step, the MPEG detector looks for cuts again only a step after the last one: no
// two cuts lie closer than the step (the others skip the step after their first cut only).
TEST(SceneDetection, SplitStepKeepsCutsApart)
{
    auto scenes = Detect(MediaFixture("scenes.mpg"), 0, 12000, 4000);
    ASSERT_GE(scenes.size(), 2u);
    for (std::size_t i = 1; i + 1 < scenes.size(); ++i)
        EXPECT_GE(scenes[i]->length, 4000);
    auto frames = Detect(MediaFixture("scenes.avi"), 0, 12000, 4000);
    ASSERT_GE(frames.size(), 2u);
    EXPECT_GE(frames[0]->length, 4000);
}

// A range of the video: scenes lie inside it.
TEST(SceneDetection, RangeBoundsTheScenes)
{
    for (const char* name : {"scenes.mpg", "scenes.mov"}) {
        SCOPED_TRACE(name);
        auto scenes = Detect(MediaFixture(name), 4000, 4000, 0);
        ASSERT_FALSE(scenes.empty());
        EXPECT_GE(scenes.front()->start, 4000);
        EXPECT_LE(scenes.back()->start + scenes.back()->length, 8000);
        int cuts = 0;
        for (std::size_t i = 1; i < scenes.size(); ++i)
            cuts += std::abs(scenes[i]->start - 6000) <= kTolerance;
        EXPECT_EQ(cuts, 1);
    }
}

// A file that does not open gives no scene at all; a file no detector reads, no detector.
TEST(SceneDetection, UnreadableFilesGiveNoScenes)
{
    for (const char* name : {"missing.mpg", "missing.avi", "missing.mov"}) {
        SCOPED_TRACE(name);
        auto detector = CreateSceneDetector(name, nullptr, 0, 1000, 0);
        ASSERT_TRUE(detector);
        EXPECT_FALSE(detector->NextScene());
        EXPECT_FALSE(detector->NextScene());
    }
    EXPECT_FALSE(CreateSceneDetector("song.mp3", nullptr, 0, 1000, 0));
}

// Intra pictures whose DC image cannot be decoded are tried a few times, then skipped: detection
// goes on to the end instead of retrying one picture for ever.
TEST(SceneDetection, UndecodableDcImagesAreSkipped)
{
    CTempFolder folder;
    const std::string original = CTempFolder::Get(MediaFixture("scenes.mpg"));
    const std::string damaged = DamageIntraPictures(original);
    ASSERT_NE(damaged, original);
    const std::string path = folder.Put("damaged.mpg", damaged);
    auto scenes = Detect(path, 0, 12000, 0);
    ASSERT_FALSE(scenes.empty());
    EXPECT_EQ(scenes[0]->start, 0);
    EXPECT_GT(scenes.back()->start + scenes.back()->length, 11000);
    for (std::size_t i = 0; i + 1 < scenes.size(); ++i) {
        EXPECT_EQ(scenes[i]->start + scenes[i]->length, scenes[i + 1]->start);
    }
}

// Cancelling in the progress window: before the first frame there is no scene; later the range
// ends with the scene that was running.
TEST(SceneDetection, CancelEndsTheRange)
{
    CTestSkin skin;
    for (const char* name : {"scenes.mpg", "scenes.avi"}) {
        SCOPED_TRACE(name);
        {
            CCancellingProgress progress(1);
            EXPECT_TRUE(Detect(MediaFixture(name), 0, 12000, 0, &progress).empty());
        }
        CCancellingProgress progress(4);
        auto scenes = Detect(MediaFixture(name), 0, 12000, 0, &progress);
        ASSERT_EQ(scenes.size(), 1u);
        EXPECT_EQ(scenes[0]->start, 0);
        EXPECT_EQ(scenes[0]->length, 12000);
        EXPECT_EQ(progress.reports, 4);
    }
}

// Small pictures share video packets: the packet that holds the second clip's GOP begins with the
// end of the first clip's. The cut's picture is the second clip's, and the walk goes on after it
// (it went back into the first clip and cut there again, up to the scene limit).
TEST(SceneDetection, GopsSharingAVideoPacket)
{
    auto scenes = Detect(MediaFixture("red-blue.mpg"), 0, 4000, 0);
    ASSERT_EQ(scenes.size(), 2u);
    EXPECT_EQ(scenes[0]->start, 0);
    EXPECT_NEAR(scenes[1]->start, 2000, kTolerance);
    EXPECT_EQ(scenes[0]->start + scenes[0]->length, scenes[1]->start);
    const SColour red{0, 0, 255}, blue{255, 0, 0};
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        CSceneRecord stored(*scenes[i]);
        ASSERT_TRUE(stored.picture);
        EXPECT_LT(ColourDistance(AverageColour(stored.picture.get()), i == 0 ? red : blue), 48.0);
    }
}

#include "Main/core/image/RasterImage.h"
#include "Main/library/items/MediaItem.h"
#include "Main/library/items/MediaItemFactory.h"
#include "Main/sequence/player/PlayerOwner.h"
#include "Main/sequence/player/PreviewPlayers.h"
#include "tests/sequence/SequenceTestSupport.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestResources.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <mutex>

namespace {
class CRecorder : public IPlayerOwner
{
public:
    void PostPosition(std::uint32_t ms, std::uint32_t) override
    {
        std::lock_guard lock(m_mutex);
        positions.push_back(ms);
    }
    void PostEnded(std::uint32_t ms) override
    {
        std::lock_guard lock(m_mutex);
        ended = static_cast<int>(ms);
        m_done.notify_all();
    }
    void PostFailed() override {}
    bool WaitEnd()
    {
        std::unique_lock lock(m_mutex);
        return m_done.wait_for(lock, std::chrono::seconds(30), [&] { return ended >= 0; });
    }
    std::vector<std::uint32_t> Positions()
    {
        std::lock_guard lock(m_mutex);
        return positions;
    }
    void Clear()
    {
        std::lock_guard lock(m_mutex);
        positions.clear();
        ended = -1;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    std::vector<std::uint32_t> positions;
    int ended = -1;
};

struct SVideoFile
{
    CTempFolder folder;
    std::string path;
    SVideoFile()
    {
        path = folder.Path("ten.mpg");
        Ffmpeg("-f lavfi -i testsrc2=size=160x120:rate=25:duration=10 -f lavfi -i "
               "\"sine=frequency=440:sample_rate=44100:duration=10\" -c:v mpeg1video -q:v 2 -c:a mp2 " +
               ShellQuote(path));
    }
};

const SVideoFile& VideoFile()
{
    static SVideoFile file;
    return file;
}
} // namespace

// A range of 2 s to 3 s of a 10 s file plays from 2 s, posts 0 to 1000 ms and ends; playing
// again at the end starts from the in-point; the volume is clamped before it is converted.
TEST(PreviewPlayers, PlaysTheItemsRangeThenEnds)
{
    auto item = CreateMediaItem(VideoFile().path.c_str(), 2000, 1000);
    ASSERT_TRUE(item);
    CRecorder owner;
    CVideoPreviewPlayer player(item.get(), nullptr, &owner);
    ASSERT_EQ(player.Play(), 1);
    EXPECT_EQ(player.GetStart(), 20000000);
    EXPECT_EQ(player.GetLength(), 10000000);
    ASSERT_TRUE(owner.WaitEnd());
    player.Stop(0);
    std::vector<std::uint32_t> positions = owner.Positions();
    ASSERT_GE(positions.size(), 3u);
    EXPECT_LE(positions.front(), 100u);
    EXPECT_EQ(positions.back(), 1000u);
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    EXPECT_EQ(player.GetPosition(), 1000u);

    owner.Clear();
    ASSERT_EQ(player.Play(), 1);
    ASSERT_TRUE(owner.WaitEnd());
    player.Stop(0);
    positions = owner.Positions();
    ASSERT_FALSE(positions.empty());
    EXPECT_LE(positions.front(), 100u);

    player.SetVolume(150);
    EXPECT_EQ(player.GetVolume(), 100);
    player.SetVolume(-7);
    EXPECT_EQ(player.GetVolume(), 0);
    EXPECT_EQ(player.StepForward(), 0);
    int w = 0, h = 0;
    player.GetOutputSize(&w, &h);
    EXPECT_EQ(w, 160);
    EXPECT_EQ(h, 120);
}

// The frame shown after a seek is ffmpeg's frame of the same time.
TEST(PreviewPlayers, SoughtFrameMatchesFfmpeg)
{
    auto item = CreateMediaItem(VideoFile().path.c_str(), 2000, 3000);
    ASSERT_TRUE(item);
    CVideoPreviewPlayer player(item.get(), nullptr, nullptr);
    for (std::uint32_t t : {0u, 1480u, 2960u}) {
        SCOPED_TRACE(t);
        ASSERT_EQ(player.SeekTo(t, 1), 1);
        auto frame = player.CopyShownFrame();
        ASSERT_TRUE(frame);
        // The frame shown at a time is the last one starting by it: with the video starting
        // 10.9 ms into the file (ffprobe), frame floor((2000 + t - 10.9) / 40) of 40 ms frames.
        const int index = static_cast<int>((2000 + t - 10.9) / 40);
        const SRgbPicture theirs = PpmFromCommand("ffmpeg -nostdin -loglevel error -i " + ShellQuote(VideoFile().path) +
                                                  " -vf \"select=eq(n\\," + std::to_string(index) +
                                                  ")\" -frames:v 1 -f image2pipe -vcodec ppm -");
        ASSERT_FALSE(theirs.rgb.empty());
        EXPECT_GE(PsnrOf(RgbOf(frame.get()), theirs), 35.0);
    }
}

// A music file plays through the same player; a file that does not play leaves it unopened.
TEST(PreviewPlayers, MusicAndUnplayableFiles)
{
    CTempFolder folder;
    const std::string wav = folder.Path("short.wav");
    ASSERT_TRUE(Ffmpeg("-f lavfi -i \"sine=frequency=1000:sample_rate=44100:duration=2\" -c:a pcm_s16le " +
                       ShellQuote(wav)));
    auto item = CreateMediaItem(wav.c_str(), 0, 0);
    ASSERT_TRUE(item);
    item->fileInfo.rangeStart = 500;
    item->fileInfo.rangeLength = 400;
    CRecorder owner;
    CMusicPreviewPlayer player(item.get(), nullptr, &owner);
    ASSERT_EQ(player.Play(), 1);
    ASSERT_TRUE(owner.WaitEnd());
    player.Stop(1);
    EXPECT_EQ(player.GetPosition(), 0u);
    int w = 0, h = 0;
    player.GetOutputSize(&w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);

    // What the player shows while it plays: the music picture, not black, with the comment and the
    // title written over its top in the texts' brown.
    TestResources().uiFolder = TAVELOR_PROGRAM_SKIN;
    item->fileInfo.comment = std::string("Recorded by the lake");
    item->fileInfo.title = std::string("Morning walk");
    CMusicPreviewPlayer shown(item.get(), nullptr, &owner);
    std::unique_ptr<CRasterImage> frame = shown.CopyShownFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->width, 320);
    EXPECT_EQ(frame->height, 240);
    int lit = 0, brown = 0;
    for (int y = 0; y < frame->height; ++y)
        for (int x = 0; x < frame->width; ++x) {
            const std::uint8_t* p = frame->pixels + static_cast<std::ptrdiff_t>(y) * frame->pitch + x * 4;
            lit += p[0] + p[1] + p[2] > 60;
            if (y < 34 && std::abs(p[2] - 172) < 30 && std::abs(p[1] - 93) < 30 && std::abs(p[0] - 27) < 30)
                ++brown;
        }
    EXPECT_GT(lit, frame->width * frame->height / 2) << "the music picture, not a black area";
    EXPECT_GT(brown, 40) << "the texts at the top";

    const std::string bad = folder.Path("bad.wav");
    std::ofstream(bad) << "not a sound";
    auto badItem = CreateMediaItem(bad.c_str(), 0, 0);
    ASSERT_TRUE(badItem);
    CMusicPreviewPlayer none(badItem.get(), nullptr, nullptr);
    EXPECT_EQ(none.Play(), 0);
    EXPECT_EQ(none.SeekTo(100, 1), 0);
}

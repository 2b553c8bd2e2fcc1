#include "Main/core/image/RasterImage.h"
#include "Main/library/items/MediaItem.h"
#include "Main/library/items/MediaItemFactory.h"
#include "Main/sequence/player/PlayerOwner.h"
#include "Main/sequence/player/PreviewPlayers.h"
#include "tests/sequence/SequenceTestSupport.h"
#include "tests/support/TempFolder.h"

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
    CVideoPreviewPlayer player(item.get(), &owner);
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

// The frame shown after a seek is ffmpeg's frame of the same time after the first picture.
TEST(PreviewPlayers, SoughtFrameMatchesFfmpeg)
{
    auto item = CreateMediaItem(VideoFile().path.c_str(), 2000, 3000);
    ASSERT_TRUE(item);
    CVideoPreviewPlayer player(item.get(), nullptr);
    for (std::uint32_t t : {0u, 1480u, 2960u}) {
        SCOPED_TRACE(t);
        ASSERT_EQ(player.SeekTo(t, 1), 1);
        auto frame = player.CopyShownFrame();
        ASSERT_TRUE(frame);
        // The frame shown at a time is the last one starting by it, on the clock the item's range
        // counts on, from the first picture (the sound starts 10.9 ms before it, ffprobe says):
        // frame floor((2000 + t) / 40) of 40 ms frames.
        const int index = static_cast<int>((2000 + t) / 40);
        const SRgbPicture theirs = PpmFromCommand("ffmpeg -nostdin -loglevel error -i " + ShellQuote(VideoFile().path) +
                                                  " -vf \"select=eq(n\\," + std::to_string(index) +
                                                  ")\" -frames:v 1 -f image2pipe -vcodec ppm -");
        ASSERT_FALSE(theirs.rgb.empty());
        EXPECT_GE(PsnrOf(RgbOf(frame.get()), theirs), 35.0);
    }
}

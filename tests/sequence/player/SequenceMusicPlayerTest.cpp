#include "Main/sequence/model/clips/AudioFileClip.h"
#include "Main/sequence/model/clips/ClipList.h"
#include "Main/sequence/player/DShowAudioSession.h"
#include "Main/sequence/player/SequenceMusicPlayer.h"
#include "tests/sequence/SequenceTestSupport.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

namespace {

// The first file the music thread opens, and where.
class CFirstFile final : public IMusicWatcher
{
public:
    void FileOpened(const std::string& p, STREAM_TIME o) override
    {
        std::lock_guard lock(mutex);
        path = p;
        offset = o;
        opened.notify_all();
    }

    std::mutex mutex;
    std::condition_variable opened;
    std::string path;
    STREAM_TIME offset = -1;
};

} // namespace

TEST(SequenceMusic, VolumeBecomesAttenuationAfterClamping)
{
    struct Case
    {
        int volume;
        long attenuation;
    } cases[] = {{100, 0}, {50, -1250}, {0, -10000}, {90, -10}, {150, 0}, {-20, -10000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volume);
        EXPECT_EQ(VolumeToAttenuation(c.volume), c.attenuation);
    }
}

// 7000 ms into a track of two 5000 ms files is 2 s into the second file; seeking to the track's
// end leaves the music stopped; the thread stops at once when asked.
TEST(SequenceMusic, SeekOpensTheFileOfThePosition)
{
    CTempFolder folder;
    CClipList track(1);
    for (int k = 0; k < 2; ++k) {
        const std::string path = folder.Path("music" + std::to_string(k) + ".wav");
        ASSERT_TRUE(Ffmpeg("-f lavfi -i \"sine=frequency=440:sample_rate=8000:duration=5\" -ac 1 -c:a pcm_s16le " +
                           ShellQuote(path)));
        auto clip = std::make_unique<CAudioFileClip>(path.c_str());
        clip->start = 5000u * k;
        clip->length = 5000;
        track.InsertAt(std::move(clip), k);
    }
    // Outlives the player, whose thread tells it.
    CFirstFile first;
    CSequenceMusicPlayer player(&track, 0);
    player.SetWatcher(&first);
    ASSERT_TRUE(player.Seek(7000));
    player.Play(7000);
    {
        std::unique_lock lock(first.mutex);
        ASSERT_TRUE(first.opened.wait_for(lock, std::chrono::seconds(20), [&] { return first.offset >= 0; }));
        EXPECT_EQ(first.path, folder.Path("music1.wav"));
        EXPECT_EQ(first.offset, 20000000);
    }
    player.SetVolume(50);
    player.Pause();
    const auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(player.Stop());
    const auto took = std::chrono::steady_clock::now() - before;
    // The waits are interruptible: nowhere near the 19999 ms bound (100 ms on a quiet machine).
    EXPECT_LT(took, std::chrono::seconds(2));
    RecordProperty("stop_ms", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    EXPECT_FALSE(player.IsThreadRunning());
    EXPECT_FALSE(player.Seek(10000));
    EXPECT_FALSE(player.IsThreadRunning());
    CClipList empty(1);
    CSequenceMusicPlayer none(&empty, 0);
    EXPECT_EQ(none.Start(1), 0);
    EXPECT_FALSE(none.Seek(0));
}

// A song whose file is gone is a second of silence in the preview, as in the movie: the song after
// it opens from its start when its time comes, not at once and not never.
TEST(SequenceMusic, AMissingSongIsSilenceForItsLength)
{
    CTempFolder folder;
    CClipList track(1);
    const std::string gone = folder.Path("gone.wav");
    const std::string tone = folder.Path("tone.wav");
    ASSERT_TRUE(Ffmpeg("-f lavfi -i \"sine=frequency=440:sample_rate=8000:duration=2\" -ac 1 -c:a pcm_s16le " +
                       ShellQuote(tone)));
    for (int k = 0; k < 2; ++k) {
        auto clip = std::make_unique<CAudioFileClip>((k == 0 ? gone : tone).c_str());
        clip->start = 1000u * k;
        clip->length = 1000 + 1000u * k;
        track.InsertAt(std::move(clip), k);
    }
    CFirstFile first;
    CSequenceMusicPlayer player(&track, 0);
    player.SetWatcher(&first);
    const auto started = std::chrono::steady_clock::now();
    player.Play(0);
    {
        std::unique_lock lock(first.mutex);
        ASSERT_TRUE(first.opened.wait_for(lock, std::chrono::seconds(20), [&] { return first.offset >= 0; }));
        EXPECT_EQ(first.path, tone);
        EXPECT_EQ(first.offset, 0);
    }
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_GE(waited, std::chrono::milliseconds(950)) << "the missing song's second went by first";
    EXPECT_LT(waited, std::chrono::seconds(5));
    EXPECT_TRUE(player.Stop());
}

#include "Main/sequence/slideshow/SlideshowMusic.h"
#include "tests/sequence/SequenceTestSupport.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace {

bool WaitFor(const std::function<bool()>& done)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::string Tone(const CTempFolder& folder, const char* name, int frequency)
{
    const std::string path = folder.Path(name);
    Ffmpeg("-f lavfi -i \"sine=frequency=" + std::to_string(frequency) +
           ":sample_rate=22050:duration=0.2\" -c:a pcm_s16le " + ShellQuote(path));
    return path;
}

} // namespace

// One file plays again and again; three play in turn and start over; a file that does not play is
// skipped.
TEST(SlideshowMusic, PlaylistsLoop)
{
    CTempFolder folder;
    const std::string a = Tone(folder, "a.wav", 440), b = Tone(folder, "b.wav", 550), c = Tone(folder, "c.wav", 660);
    const std::string broken = folder.Put("broken.wav", "not a sound");
    CSlideshowMusic music;
    music.Start({a}, 1);
    ASSERT_TRUE(WaitFor([&] { return music.GetOpenCount() >= 3; }));
    music.Stop();
    std::vector<int> played = music.GetPlayed();
    played.resize(3);
    EXPECT_EQ(played, (std::vector<int>{0, 0, 0}));

    music.Start({a, broken, b, c}, 1);
    ASSERT_TRUE(WaitFor([&] { return music.GetOpenCount() >= 4; }));
    music.Stop();
    played = music.GetPlayed();
    played.resize(4);
    // a, b, c, then a again: the broken file is skipped.
    EXPECT_EQ(played, (std::vector<int>{0, 2, 3, 0}));
    EXPECT_FALSE(music.IsRunning());

    music.Start({}, 1);
    EXPECT_FALSE(music.IsRunning());
}

// A pause is taken at the thread's next check and keeps the track; resuming goes on with it; a
// stop joins the thread, also from pause.
TEST(SlideshowMusic, PauseResumeAndStop)
{
    CTempFolder folder;
    const std::string path = folder.Path("long.wav");
    ASSERT_TRUE(Ffmpeg("-f lavfi -i \"sine=frequency=440:sample_rate=22050:duration=5\" -c:a pcm_s16le " +
                       ShellQuote(path)));
    CSlideshowMusic music;
    music.Start({path}, 0);
    EXPECT_EQ(music.GetState(), CSlideshowMusic::ePause);
    EXPECT_EQ(music.GetOpenCount(), 0);
    music.Resume();
    ASSERT_TRUE(WaitFor([&] { return music.IsSounding(); }));
    music.Pause();
    ASSERT_TRUE(WaitFor([&] { return !music.IsSounding(); }));
    music.Resume();
    ASSERT_TRUE(WaitFor([&] { return music.IsSounding(); }));
    EXPECT_EQ(music.GetOpenCount(), 1);
    music.Pause();
    const auto before = std::chrono::steady_clock::now();
    music.Stop();
    EXPECT_FALSE(music.IsRunning());
    // The stop wakes the paused thread at once instead of waiting out its 100 ms check.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
}

// Stopping waits for the music thread only so long: a thread held in its media graph is left to
// end by itself, and the show goes on at once; the next start plays again.
TEST(SlideshowMusic, StopWaitsNoLongerThanItsLimit)
{
    CTempFolder folder;
    const std::string a = Tone(folder, "a.wav", 440);
    struct SHold
    {
        std::mutex mutex;
        std::condition_variable released;
        bool entered = false;
        bool open = false;
    };
    auto hold = std::make_shared<SHold>();
    CSlideshowMusic music;
    music.stopLimitMs = 200;
    music.beforeOpen = [hold](const std::string&) {
        std::unique_lock lock(hold->mutex);
        hold->entered = true;
        hold->released.notify_all();
        hold->released.wait(lock, [&] { return hold->open; });
    };
    music.Start({a}, 1);
    {
        std::unique_lock lock(hold->mutex);
        ASSERT_TRUE(hold->released.wait_for(lock, std::chrono::seconds(20), [&] { return hold->entered; }));
    }
    music.Stop(); // returns although the thread is held
    EXPECT_FALSE(music.IsRunning());
    {
        std::lock_guard lock(hold->mutex);
        hold->open = true;
    }
    hold->released.notify_all();
    music.beforeOpen = nullptr;
    music.stopLimitMs = CSlideshowMusic::kStopLimitMs;
    music.Start({a}, 1);
    ASSERT_TRUE(WaitFor([&] { return music.GetOpenCount() >= 1; }));
    music.Stop();
    EXPECT_FALSE(music.IsRunning());
}

// A thread left behind by a stop is steered no more: a resume after the stop (the show's play
// button, a playlist found empty) must not wake it into playing on, where no stop reaches it.
TEST(SlideshowMusic, AThreadLeftBehindEndsWhenReleased)
{
    CTempFolder folder;
    const std::string a = Tone(folder, "a.wav", 440);
    struct SHold
    {
        std::mutex mutex;
        std::condition_variable released;
        int opens = 0;
        bool open = false;
    };
    auto hold = std::make_shared<SHold>();
    // Lives as long as the thread's copy of the hook: gone once the thread has ended.
    auto alive = std::make_shared<int>(0);
    const std::weak_ptr<int> watch = alive;
    auto music = std::make_unique<CSlideshowMusic>();
    music->stopLimitMs = 100;
    music->beforeOpen = [hold, alive](const std::string&) {
        std::unique_lock lock(hold->mutex);
        ++hold->opens;
        hold->released.notify_all();
        hold->released.wait(lock, [&] { return hold->open; });
    };
    alive.reset();
    music->Start({a}, 1);
    music->beforeOpen = nullptr;
    {
        std::unique_lock lock(hold->mutex);
        ASSERT_TRUE(hold->released.wait_for(lock, std::chrono::seconds(20), [&] { return hold->opens == 1; }));
    }
    music->Stop();
    ASSERT_FALSE(music->IsRunning());
    music->Resume();
    music->Pause();
    music->Resume();
    {
        std::lock_guard lock(hold->mutex);
        hold->open = true;
    }
    hold->released.notify_all();
    music.reset();
    EXPECT_TRUE(WaitFor([&] { return watch.expired(); })) << "the thread went on playing";
    std::lock_guard lock(hold->mutex);
    EXPECT_EQ(hold->opens, 1);
}

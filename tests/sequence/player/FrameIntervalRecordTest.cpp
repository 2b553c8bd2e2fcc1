#include "Main/sequence/model/MediaSequence.h"
#include "Main/sequence/model/clips/TextClip.h"
#include "Main/sequence/model/clips/TransitionClip.h"
#include "Main/sequence/player/FrameIntervalRecord.h"
#include "Main/sequence/player/PlayerOwner.h"
#include "Main/sequence/player/SequencePlayer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

using SFrame = CFrameIntervalRecord::SFrame;

// Frames of 40 ms at the screen times given, positions 40, 80, ... unless given.
std::vector<SFrame> At(const std::vector<double>& times, std::vector<std::uint32_t> positions = {})
{
    std::vector<SFrame> frames;
    for (std::size_t i = 0; i < times.size(); ++i)
        frames.push_back(SFrame{times[i], positions.empty() ? 40u * static_cast<std::uint32_t>(i + 1) : positions[i], 40});
    return frames;
}

class CEndOwner : public IPlayerOwner
{
public:
    void PostPosition(std::uint32_t, std::uint32_t) override {}
    void PostEnded(std::uint32_t) override { Done(); }
    void PostFailed() override { Done(); }
    bool Wait()
    {
        std::unique_lock lock(m_mutex);
        return m_wake.wait_for(lock, std::chrono::seconds(30), [&] { return m_done; });
    }

private:
    void Done()
    {
        std::lock_guard lock(m_mutex);
        m_done = true;
        m_wake.notify_all();
    }
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
};

} // namespace

// Reading the record: frames on their slots or late by less than a frame drop none; falling a whole
// interval behind the best schedule held so far drops the slots missed, counted once; a position
// jumping over frames drops those frames.
TEST(FrameIntervalRecord, DroppedFrames)
{
    struct SCase
    {
        const char* name;
        std::vector<SFrame> frames;
        int dropped;
        double longestGap;
    } cases[] = {
        {"steady", At({0, 40, 80, 120, 160}), 0, 40},
        {"jitter under a frame", At({0, 70, 80, 150, 160}), 0, 70},
        {"early frames, then a frame's wait too long", At({0, 10, 20, 100, 140}), 1, 80},
        {"one frame late", At({0, 40, 120, 160, 200}), 1, 80},
        {"held up three frames, counted once", At({0, 40, 200, 240, 280, 320}), 3, 160},
        {"position jumps two frames", At({0, 40, 80, 120}, {40, 80, 200, 240}), 2, 40},
        {"one frame", At({5}), 0, 0},
        {"none", {}, 0, 0},
    };
    for (const SCase& c : cases) {
        const CFrameIntervalRecord::SSummary s = CFrameIntervalRecord::Summarize(c.frames);
        EXPECT_EQ(s.frames, static_cast<int>(c.frames.size())) << c.name;
        EXPECT_EQ(s.dropped, c.dropped) << c.name;
        EXPECT_DOUBLE_EQ(s.longestGap, c.longestGap) << c.name;
    }
}

// The player notes every frame it puts on screen, through a transition, with the clock the record
// was given: a second of pictures at 25 frames a second is 25 frames, each 40 ms further on.
TEST(FrameIntervalRecord, PlayerNotesEveryFrameOfATransition)
{
    CMediaSequence s(6);
    auto a = std::make_unique<CTextClip>();
    auto b = std::make_unique<CTextClip>();
    a->length = 600;
    b->length = 600;
    s.InsertClip(std::move(a), 0);
    s.InsertClip(std::move(b), 1);
    ASSERT_GE(s.InsertTransitionClip(20, 1, 200), 0);
    ASSERT_EQ(s.GetDuration(), 1000u);
    std::atomic<int> ticks{0};
    CFrameIntervalRecord record(1 << 10, [&ticks] { return 40.0 * ticks.fetch_add(1); });
    CEndOwner owner;
    CSequencePlayer player(&s, CSequencePlayer::eModeSlideshow, &owner);
    player.SetOutputSize(32, 24, 0);
    player.SetFrameRecord(&record);
    ASSERT_EQ(player.Play(), 1);
    ASSERT_TRUE(owner.Wait());
    player.Stop(0);
    const std::vector<SFrame> frames = record.Frames();
    ASSERT_EQ(frames.size(), 25u);
    for (std::size_t k = 0; k < frames.size(); ++k) {
        EXPECT_EQ(frames[k].position, 40u * (k + 1));
        EXPECT_EQ(frames[k].interval, 40u);
    }
    EXPECT_EQ(record.Summarize().dropped, 0);
    record.Clear();
    EXPECT_TRUE(record.Frames().empty());
}

#include "Main/sequence/model/MediaSequence.h"
#include "Main/sequence/model/clips/ClipList.h"
#include "Main/sequence/model/clips/ImageClip.h"
#include "Main/sequence/model/clips/TextClip.h"
#include "Main/sequence/player/PlayerOwner.h"
#include "Main/sequence/player/SequencePlayer.h"
#include "Main/core/image/RasterImage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace {
// A sequence seen through a counter of its seeks.
class CCountingSource : public CMediaSource
{
public:
    explicit CCountingSource(CMediaSequence& s) : m_s(s) {}
    std::uint32_t GetDuration() override { return m_s.GetDuration(); }
    int Seek(std::uint32_t ms) override
    {
        seeks.push_back(ms);
        return m_s.Seek(ms);
    }
    std::uint32_t GetFrameInterval() override { return m_s.GetFrameInterval(); }
    int GetSampleRate() override { return m_s.GetSampleRate(); }
    int Open(int mode, const MediaFormat* r, std::uint32_t a, std::uint32_t b, std::uint32_t* c,
             std::uint32_t* d) override
    {
        return m_s.Open(mode, r, a, b, c, d);
    }
    int GetFormat(MediaFormat* f) override { return m_s.GetFormat(f); }
    int Prepare(int a, std::uint32_t b, int c, int d) override { return m_s.Prepare(a, b, c, d); }
    int GetSegmentMode() override { return m_s.GetSegmentMode(); }
    int ReadFrame(void* t, int tc, int* vb, void* a, int ac, int* ab, int* c, std::uint32_t* p, int* r,
                  std::uint32_t* i) override
    {
        return m_s.ReadFrame(t, tc, vb, a, ac, ab, c, p, r, i);
    }
    void Close() override { m_s.Close(); }
    int GetFrameSize(int* w, int* h) override { return m_s.GetFrameSize(w, h); }
    int GetSourceKind() override { return m_s.GetSourceKind(); }
    int GrabFrame(CImageBase* p) override { return m_s.GrabFrame(p); }
    int GetAspectRatio(int* x, int* y) override { return m_s.GetAspectRatio(x, y); }

    std::vector<std::uint32_t> seeks;

private:
    CMediaSequence& m_s;
};

class COwner : public IPlayerOwner
{
public:
    void PostPosition(std::uint32_t ms, std::uint32_t interval) override
    {
        std::lock_guard lock(m_mutex);
        positions.push_back(ms);
        intervals.push_back(interval);
    }
    void PostEnded(std::uint32_t ms) override
    {
        std::lock_guard lock(m_mutex);
        ended = static_cast<int>(ms);
        m_done.notify_all();
    }
    void PostFailed() override
    {
        std::lock_guard lock(m_mutex);
        failed = true;
        m_done.notify_all();
    }
    bool WaitEnd()
    {
        std::unique_lock lock(m_mutex);
        return m_done.wait_for(lock, std::chrono::seconds(30), [&] { return ended >= 0 || failed; });
    }
    void Clear()
    {
        std::lock_guard lock(m_mutex);
        positions.clear();
        intervals.clear();
        ended = -1;
    }

    std::vector<std::uint32_t> positions;
    std::vector<std::uint32_t> intervals;
    int ended = -1;
    bool failed = false;

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
};

// A player that counts the frames it draws instead of drawing them.
class CCountingPlayer : public CSequencePlayer
{
public:
    using CSequencePlayer::CSequencePlayer;
    int drawn = 0;

protected:
    void DrawFrame(CImageBase*) override { ++drawn; }
};

// A player whose frames are handed to it by the test, drawn as the render thread draws them.
class CDrawingPlayer : public CSequencePlayer
{
public:
    using CSequencePlayer::CSequencePlayer;
    using CSequencePlayer::DrawFrame;
};

// An owner whose area is a picture of its own: each picture presented is scaled into its
// rectangle there (nearest pixel), as a window shows it.
class CCanvasOwner : public COwner
{
public:
    CCanvasOwner(int width, int height) { Resize(width, height); }
    void Resize(int width, int height)
    {
        canvas = width > 0 && height > 0 ? std::make_unique<CRasterImage>(width, height, 32) : nullptr;
    }
    void GetPresentSize(int* width, int* height) override
    {
        ++sizeAsked;
        *width = canvas ? canvas->width : 0;
        *height = canvas ? canvas->height : 0;
    }
    void Present(CImageBase* picture, int x, int y, int width, int height) override
    {
        presented.push_back(RECT{x, y, x + width, y + height});
        std::uint8_t* bits = nullptr;
        ASSERT_TRUE(SUCCEEDED(picture->Lock(&bits)) && bits);
        const int step = picture->bpp / 8;
        for (int dy = 0; dy < height; ++dy)
            for (int dx = 0; dx < width; ++dx) {
                const int sy = dy * picture->height / height, sx = dx * picture->width / width;
                const std::uint8_t* s = bits + static_cast<std::ptrdiff_t>(sy) * picture->pitch + sx * step;
                std::uint8_t* d = canvas->pixels + static_cast<std::ptrdiff_t>(y + dy) * canvas->pitch + (x + dx) * 4;
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
            }
        picture->Unlock();
    }
    std::uint32_t Pixel(int x, int y) const
    {
        const std::uint8_t* p = canvas->pixels + static_cast<std::ptrdiff_t>(y) * canvas->pitch + x * 4;
        return static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[0];
    }

    std::unique_ptr<CRasterImage> canvas;
    int sizeAsked = 0;
    std::vector<RECT> presented;
};

std::unique_ptr<CMediaSequence> Titles(std::uint32_t length)
{
    auto s = std::make_unique<CMediaSequence>(6);
    auto title = std::make_unique<CTextClip>();
    title->length = length;
    s->InsertClip(std::move(title), 0);
    return s;
}
} // namespace

// One position report per frame, in order, paced by the sound card's clock, then the end of play
// as a report of its own with the position back at 0; playing again at the end starts from 0.
TEST(SequencePlayer, PlaysFrameByFrameToItsEnd)
{
    auto s = Titles(1000);
    COwner owner;
    CCountingPlayer player(s.get(), CSequencePlayer::eModeSlideshow, &owner);
    player.SetOutputSize(32, 24, 0);
    owner.Clear();
    const auto began = std::chrono::steady_clock::now();
    ASSERT_EQ(player.Play(), 1);
    ASSERT_TRUE(owner.WaitEnd());
    const auto took = std::chrono::steady_clock::now() - began;
    player.Stop(0);
    EXPECT_FALSE(owner.failed);
    EXPECT_EQ(owner.ended, 1000);
    ASSERT_EQ(owner.positions.size(), 25u);
    for (std::size_t k = 0; k < owner.positions.size(); ++k)
        EXPECT_EQ(owner.positions[k], 40u * (k + 1));
    EXPECT_EQ(player.GetPosition(), 0u);
    EXPECT_EQ(player.drawn, 25);
    // Six segments of sound may be ahead of the clock, no more.
    EXPECT_GE(took, std::chrono::milliseconds(1000 - 6 * 40 - 40));
    EXPECT_EQ(player.GetState(), CSequencePlayer::eStop);

    ASSERT_EQ(player.SeekToEnd(), 1);
    owner.Clear();
    ASSERT_EQ(player.Play(), 1);
    ASSERT_TRUE(owner.WaitEnd());
    player.Stop(0);
    ASSERT_FALSE(owner.positions.empty());
    EXPECT_EQ(owner.positions.front(), 40u);
}

// A plain still is drawn once; its repeats still report their positions.
TEST(SequencePlayer, StillsAreNotRedrawn)
{
    auto s = std::make_unique<CMediaSequence>(6);
    auto picture = std::make_unique<CImageClip>("/nonexistent/p.jpg");
    picture->length = 400;
    s->InsertClip(std::move(picture), 0);
    COwner owner;
    CCountingPlayer player(s.get(), CSequencePlayer::eModeSlideshow, &owner);
    player.SetOutputSize(32, 24, 0);
    player.drawn = 0;
    owner.Clear();
    ASSERT_EQ(player.Play(), 1);
    ASSERT_TRUE(owner.WaitEnd());
    player.Stop(0);
    EXPECT_EQ(owner.positions.size(), 10u);
    EXPECT_EQ(player.drawn, 1);
    EXPECT_TRUE(player.IsStill());
}

// Seeks and steps: the next frame's position is not sought again, a step back near the start
// goes to 0, a seek at the end of a source shorter than a frame goes to 0, volumes are clamped.
TEST(SequencePlayer, SeeksStepsAndVolume)
{
    auto s = Titles(2000);
    CCountingSource source(*s);
    COwner owner;
    CCountingPlayer player(&source, CSequencePlayer::eModeSlideshow, &owner);
    player.SetOutputSize(32, 24, 1);
    ASSERT_EQ(player.SeekTo(400, 1), 1);
    EXPECT_EQ(player.GetPosition(), 440u);
    source.seeks.clear();
    ASSERT_EQ(player.SeekTo(480, 1), 1);
    EXPECT_TRUE(source.seeks.empty());
    ASSERT_EQ(player.SeekTo(1000, 1), 1);
    EXPECT_EQ(source.seeks, std::vector<std::uint32_t>{1000});
    ASSERT_EQ(player.SeekTo(20, 1), 1);
    ASSERT_EQ(player.StepBackward(), 1); // at 60 with 40 ms frames
    EXPECT_EQ(source.seeks.back(), 0u);
    EXPECT_EQ(player.GetPosition(), 0u);
    ASSERT_EQ(player.StepForward(), 1);
    EXPECT_EQ(owner.intervals.back(), 40u);

    struct Case
    {
        int v;
        int volume;
    } cases[] = {{99, 100}, {-1, 0}, {49, 50}, {500, 100}, {-50, 0}};
    for (const Case& c : cases) {
        player.SetVolume(c.v);
        EXPECT_EQ(player.GetVolume(), c.volume) << c.v;
    }

    auto tiny = Titles(20);
    CCountingSource tinySource(*tiny);
    CCountingPlayer tinyPlayer(&tinySource, CSequencePlayer::eModeSlideshow, nullptr);
    tinyPlayer.SetOutputSize(32, 24, 0);
    tinySource.seeks.clear();
    tinyPlayer.SeekTo(20, 0);
    EXPECT_EQ(tinySource.seeks, std::vector<std::uint32_t>{0});
    EXPECT_EQ(tinyPlayer.GetPosition(), 20u);
}

// Bursts of play, pause, seek and stop from the owner's thread while the render thread runs.
TEST(SequencePlayer, BurstsOfCommands)
{
    auto s = Titles(3000);
    COwner owner;
    CCountingPlayer player(s.get(), CSequencePlayer::eModeSlideshow, &owner);
    player.SetOutputSize(32, 24, 0);
    for (int round = 0; round < 20; ++round) {
        player.Play();
        player.Pause();
        EXPECT_EQ(player.GetState(), CSequencePlayer::ePause);
        player.Play();
        player.SeekTo(static_cast<std::uint32_t>(round * 100), 1);
        player.Play();
        if (round % 3 == 0)
            player.Stop(1);
    }
    player.Stop(1);
    EXPECT_EQ(player.GetState(), CSequencePlayer::eStop);
    EXPECT_EQ(player.GetPosition(), 0u);
    EXPECT_FALSE(owner.failed);
}

// The player asks its owner for the area's size when it is made and when it is told the area
// changed; a slideshow's video slide narrower than the area after a picture that filled it is
// fitted in the middle with the bars beside it black, not what the picture left there.
TEST(SequencePlayer, PicturesGoToTheOwnersArea)
{
    auto s = Titles(1000);
    CCanvasOwner owner(200, 100);
    CDrawingPlayer player(s.get(), CSequencePlayer::eModeSlideshow, &owner);
    EXPECT_EQ(owner.sizeAsked, 1);
    const SRgbColor red{255, 0, 0}, blue{0, 0, 255};
    auto wide = CRasterImage::CreateFilled(200, 100, 32, &red);
    auto square = CRasterImage::CreateFilled(50, 50, 32, &blue);
    player.DrawFrame(wide.get());
    ASSERT_EQ(owner.presented.size(), 1u);
    EXPECT_EQ(owner.Pixel(10, 50), 0xFF0000u);
    owner.presented.clear();
    player.DrawFrame(square.get());
    ASSERT_EQ(owner.presented.size(), 3u) << "the frame and the two bars beside it";
    EXPECT_EQ(owner.presented[0].left, 50);
    EXPECT_EQ(owner.presented[0].right, 150);
    EXPECT_EQ(owner.presented[0].top, 0);
    EXPECT_EQ(owner.presented[0].bottom, 100);
    EXPECT_EQ(owner.Pixel(100, 50), 0x0000FFu) << "the video in the middle";
    EXPECT_EQ(owner.Pixel(10, 50), 0u) << "the left bar";
    EXPECT_EQ(owner.Pixel(190, 50), 0u) << "the right bar";

    // At its own size: the whole area is presented once, the frame in its middle on black.
    owner.Resize(120, 80);
    player.WindowSized();
    EXPECT_EQ(owner.sizeAsked, 2);
    player.SetCentred(true);
    owner.presented.clear();
    player.DrawFrame(square.get());
    ASSERT_EQ(owner.presented.size(), 1u);
    EXPECT_EQ(owner.presented[0].right, 120);
    EXPECT_EQ(owner.presented[0].bottom, 80);
    EXPECT_EQ(owner.Pixel(60, 40), 0x0000FFu);
    EXPECT_EQ(owner.Pixel(35, 15), 0x0000FFu);
    EXPECT_EQ(owner.Pixel(34, 40), 0u);
    EXPECT_EQ(owner.Pixel(85, 40), 0u);

    // An area of no size shows nothing.
    owner.Resize(0, 0);
    player.WindowSized();
    owner.presented.clear();
    player.DrawFrame(wide.get());
    EXPECT_TRUE(owner.presented.empty());
}

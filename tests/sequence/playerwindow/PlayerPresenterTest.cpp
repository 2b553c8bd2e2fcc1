#include "Main/core/image/RasterImage.h"
#include "Main/sequence/model/MediaSequence.h"
#include "Main/sequence/model/clips/TextClip.h"
#include "Main/sequence/player/PlayerOwner.h"
#include "Main/sequence/player/SequencePlayer.h"
#include "Main/sequence/playerwindow/PlayerPresenter.h"
#include "Platform/ui/windows/Screen.h"
#include "Platform/ui/windows/UiApplication.h"
#include "Platform/ui/windows/Wnd.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// An owner that shows the player's pictures on a window, as the slideshow and the player bar do.
class CWindowOwner : public IPlayerOwner
{
public:
    explicit CWindowOwner(HWND window) : m_presenter(window) {}
    void PostPosition(std::uint32_t, std::uint32_t) override {}
    void PostEnded(std::uint32_t) override {}
    void PostFailed() override {}
    void GetPresentSize(int* width, int* height) override { m_presenter.GetSize(width, height); }
    void Present(CImageBase* picture, int x, int y, int width, int height) override
    {
        m_presenter.Present(picture, x, y, width, height);
    }

private:
    CPlayerPresenter m_presenter;
};

class CDrawingPlayer : public CSequencePlayer
{
public:
    using CSequencePlayer::CSequencePlayer;
    using CSequencePlayer::DrawFrame;
};

} // namespace

// A slideshow's video slide narrower than the screen after a picture that filled it: the bars
// beside the video are black on the window, not what the picture left there.
TEST(PlayerPresenter, SlideshowBarsShowNoEarlierPicture)
{
    CMediaSequence s(6);
    auto title = std::make_unique<CTextClip>();
    title->length = 1000;
    s.InsertClip(std::move(title), 0);
    CWnd screen;
    ASSERT_TRUE(screen.Create("", WS_POPUP | WS_VISIBLE, RECT{0, 0, 200, 100}, nullptr));
    PumpMessagesUntil([] { return false; }, 30);
    CWindowOwner owner(screen.GetSafeHwnd());
    CDrawingPlayer player(&s, CSequencePlayer::eModeSlideshow, &owner);
    const SRgbColor red{255, 0, 0}, blue{0, 0, 255};
    auto wide = CRasterImage::CreateFilled(200, 100, 32, &red);
    auto square = CRasterImage::CreateFilled(50, 50, 32, &blue);
    player.DrawFrame(wide.get());
    auto pixel = [&](int x, int y) {
        std::uint32_t value = 0;
        EXPECT_TRUE(ReadWindowPixels(screen.GetSafeHwnd(), RECT{x, y, x + 1, y + 1}, &value, 4));
        return value & 0xFFFFFFu;
    };
    ASSERT_EQ(pixel(10, 50), 0xFF0000u);
    player.DrawFrame(square.get());
    EXPECT_EQ(pixel(100, 50), 0x0000FFu) << "the video in the middle";
    EXPECT_EQ(pixel(10, 50), 0u) << "the left bar";
    EXPECT_EQ(pixel(190, 50), 0u) << "the right bar";
    screen.DestroyWindow();
}

#include "Main/core/codecs/JpegCodec.h"
#include "Main/core/image/RasterImage.h"
#include "Main/sequence/slideshow/EnjoyWnd.h"
#include "Main/sequence/player/SequencePlayer.h"
#include "Platform/base/MessageBoxHook.h"
#include "Platform/ui/controls/Menu.h"
#include "Platform/ui/windows/Screen.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

int g_boxes = 0;
int CountBox(void*, const char*, const char*, UINT)
{
    ++g_boxes;
    return IDOK;
}

// A show of `pictures` small JPEG files (ids 0 ...), music files in between when asked, on an
// 800 x 600 screen.
struct SShow
{
    CTempFolder folder;
    std::vector<SSlideSource> media;
    std::unique_ptr<CEnjoyWnd> wnd;
    CWnd frame;
    int ended = 0;
    MessageBoxHook previous;

    explicit SShow(int pictures, bool withMusic = false)
    {
        SetSkinLayoutFolder(TAVELOR_PROGRAM_SKIN);
        previous = SetMessageBoxHook(&CountBox);
        g_boxes = 0;
        frame.Create("", WS_POPUP, RECT{0, 0, 100, 100}, nullptr);
        for (int i = 0; i < pictures; ++i) {
            const SRgbColor colour{static_cast<std::uint8_t>(40 * i), 90, 160};
            auto picture = CRasterImage::CreateFilled(64, 48, 24, &colour);
            const std::string path = folder.Path("p" + std::to_string(i) + ".jpg");
            SaveJpeg(picture.get(), path.c_str(), 90);
            media.push_back(SSlideSource{i, path, eMediaPicture, false});
            if (withMusic)
                media.push_back(SSlideSource{100 + i, folder.Path("m.mp3"), eMediaMusic, false});
        }
        wnd = std::make_unique<CEnjoyWnd>();
        wnd->screenWidth = 800;
        wnd->screenHeight = 600;
        wnd->screenSaverBus = "unix:path=/nonexistent/bus";
        wnd->onEnded = [this] { ++ended; };
    }
    ~SShow()
    {
        wnd.reset();
        frame.DestroyWindow();
        SetMessageBoxHook(previous);
        SetSkinLayoutFolder(nullptr);
    }
    int Slide() const { return wnd->GetSequence()->CurrentSlide(); }
    void Key(UINT key) { wnd->SendMessage(WM_KEYDOWN, key, 0); }
};

} // namespace

// The plain viewer from the third medium of a list with music in it: music never shows, the keys
// move through the show within its ends, and Esc closes it and gives the library back.
TEST(EnjoyWnd, KeysMoveThroughTheShowAndEscEndsIt)
{
    SShow show(6, true);
    // List position 4 is the third picture (music at 1 and 3 before it).
    ASSERT_TRUE(show.wnd->StartShow(&show.frame, show.media, 4, 0));
    EXPECT_EQ(show.wnd->GetSequence()->GetClipCount(), 6);
    EXPECT_EQ(show.wnd->GetStartIndex(), 2);
    EXPECT_EQ(show.Slide(), 2);
    EXPECT_FALSE(show.wnd->IsPlaying());
    struct SStep
    {
        UINT key;
        int slide;
    } steps[] = {{VK_RIGHT, 3}, {VK_SPACE, 4}, {VK_NEXT, 5}, {VK_DOWN, 5}, {VK_LEFT, 4}, {VK_HOME, 0},
                 {VK_UP, 0},    {VK_END, 5},   {VK_PRIOR, 4}};
    for (const SStep& s : steps) {
        show.Key(s.key);
        EXPECT_EQ(show.Slide(), s.slide) << "key " << s.key;
    }
    show.Key(VK_ESCAPE);
    DispatchPendingMessages();
    EXPECT_FALSE(show.wnd->IsShowing());
    EXPECT_EQ(show.ended, 1);
    EXPECT_EQ(g_boxes, 0);
}

// A click on the strip: the middle cell and the gaps do nothing, cell 0 goes five slides back and
// pauses the show.
TEST(EnjoyWnd, StripClicks)
{
    SShow show(12);
    ASSERT_TRUE(show.wnd->StartShow(&show.frame, show.media, 8, 1));
    EXPECT_TRUE(show.wnd->IsPlaying());
    const RECT strip = show.wnd->StripRect();
    const int w = show.wnd->GetSequence()->CellWidth() + 2;
    const int y = (strip.top + strip.bottom) / 2;
    auto click = [&](int x) { show.wnd->SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(strip.left + x, y)); };
    const int start = show.Slide();
    click(5 * w + 10);
    click(3 * w + 1);
    EXPECT_EQ(show.Slide(), start);
    EXPECT_TRUE(show.wnd->IsPlaying());
    click(10);
    EXPECT_EQ(show.Slide(), start - 5);
    EXPECT_FALSE(show.wnd->IsPlaying());
}

// The first slide of a show begun in the middle of the list is shown from its start, not from its
// middle: it gets its whole time.
TEST(EnjoyWnd, TheFirstSlideIsShownFromItsStart)
{
    SShow show(6);
    ASSERT_TRUE(show.wnd->StartShow(&show.frame, show.media, 3, 0));
    EXPECT_FALSE(show.wnd->IsPlaying());
    // Paused on the slide's first frame, not half way through it.
    const CClip* slide = show.wnd->GetSequence()->GetClip(kMainTrack, 3);
    EXPECT_GE(show.wnd->GetPlayer()->GetPosition(), slide->start);
    EXPECT_LT(show.wnd->GetPlayer()->GetPosition(), slide->start + slide->length / 4);
    EXPECT_EQ(show.Slide(), 3);
}

// Plain Show from the show's menu: the show plays at once (also when it was paused), without
// transitions, and the menu entry is ticked while it is on.
TEST(EnjoyWnd, PlainShowPlaysAtOnceAndItsEntryIsTicked)
{
    SShow show(5);
    ASSERT_TRUE(show.wnd->StartShow(&show.frame, show.media, 1, 1));
    const bool transitions = show.wnd->GetSequence()->HasTransitions();
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    menu.AppendMenu(MF_STRING, kShowPlain, "Plain Show");
    struct SStep
    {
        bool pauseFirst;
        bool plain;
    } steps[] = {{false, true}, {false, false}, {true, true}};
    for (const SStep& step : steps) {
        SCOPED_TRACE(step.plain);
        if (step.pauseFirst && show.wnd->IsPlaying())
            show.wnd->TogglePlay();
        const int slide = show.Slide();
        show.wnd->OnShowCommand(kShowPlain);
        EXPECT_EQ(show.wnd->IsPlain(), step.plain);
        EXPECT_EQ(show.Slide(), slide) << "the show stays where it was";
        EXPECT_EQ(show.wnd->GetSequence()->HasTransitions(), transitions && !step.plain);
        if (step.plain) {
            EXPECT_TRUE(show.wnd->IsPlaying());
            EXPECT_EQ(show.wnd->GetPlayer()->GetState(), CSequencePlayer::eRun);
        }
        PrepareShowMenu(&menu, *show.wnd);
        EXPECT_EQ((menu.GetMenuState(kShowPlain, MF_BYCOMMAND) & MF_CHECKED) != 0, step.plain);
    }
}

// Nothing to show (only music): the user is told and no window stays.
TEST(EnjoyWnd, NothingToShow)
{
    SShow show(0);
    show.media = {SSlideSource{1, show.folder.Path("a.mp3"), eMediaMusic, false}};
    EXPECT_FALSE(show.wnd->StartShow(&show.frame, show.media, 0, 1));
    EXPECT_FALSE(show.wnd->IsShowing());
    EXPECT_EQ(g_boxes, 1);
    EXPECT_FALSE(show.wnd->StartShow(&show.frame, {}, 0, 1));
}

namespace {

// The show window's pixel at its middle, as 0xRRGGBB.
std::uint32_t MiddlePixel(CWnd* window)
{
    RECT client;
    window->GetClientRect(&client);
    const RECT spot{client.right / 2, client.bottom / 3, client.right / 2 + 1, client.bottom / 3 + 1};
    std::uint8_t bgrx[4] = {};
    if (!ReadWindowPixels(window->GetSafeHwnd(), spot, bgrx, 4))
        return 0xFFFFFFFFu;
    return (std::uint32_t{bgrx[2]} << 16) | (std::uint32_t{bgrx[1]} << 8) | bgrx[0];
}

bool Near(std::uint32_t pixel, std::uint32_t rgb)
{
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((pixel >> shift) & 0xFF) - static_cast<int>((rgb >> shift) & 0xFF)) > 12)
            return false;
    return true;
}

// Handles the window messages until the condition holds (a bound only against a hang).
template <class F>
bool DispatchUntil(F condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition() && std::chrono::steady_clock::now() < end) {
        DispatchPendingMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return condition();
}

} // namespace

// The show's clock starts when its first picture is on the screen, not before the desktop shows
// the window; and a repaint of the window while a still picture plays (the desktop making the
// window full screen) brings that picture back instead of leaving the screen black until the
// next slide.
TEST(EnjoyWnd, TheFirstPictureIsOnScreenForTheWholeSlide)
{
    SShow show(3);
    const std::uint32_t first = 0x005AA0; // picture 0: red 0, green 90, blue 160
    ASSERT_TRUE(show.wnd->StartShow(&show.frame, show.media, 0, 1));
    CSequencePlayer* player = show.wnd->GetPlayer();
    CWnd* window = show.wnd->GetShowWindow();
    EXPECT_NE(player->GetState(), CSequencePlayer::eRun) << "the clock ran before the window was painted";
    ASSERT_TRUE(DispatchUntil([&] { return player->GetState() == CSequencePlayer::eRun; }));
    EXPECT_TRUE(Near(MiddlePixel(window), first)) << std::hex << MiddlePixel(window);
    const std::uint32_t slide = show.wnd->GetSequence()->GetClip(kMainTrack, 0)->length;
    const std::uint32_t frame = player->GetFrameInterval();
    // A few frames in, the picture is a still that the player does not draw again by itself.
    ASSERT_TRUE(DispatchUntil([&] { return player->GetPosition() >= 5 * frame; }));
    ASSERT_LT(player->GetPosition(), slide / 2);
    window->Invalidate(FALSE);
    window->UpdateWindow();
    const std::uint32_t repainted = player->GetPosition();
    ASSERT_TRUE(DispatchUntil([&] { return player->GetPosition() >= repainted + 3 * frame; }));
    DispatchPendingMessages();
    ASSERT_LT(player->GetPosition(), slide / 2) << "still on the first slide";
    EXPECT_TRUE(Near(MiddlePixel(window), first)) << std::hex << MiddlePixel(window);
}

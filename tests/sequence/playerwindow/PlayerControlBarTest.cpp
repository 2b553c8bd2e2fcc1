#include "Main/core/image/RasterImage.h"
#include "Main/core/util/AppMessages.h"
#include "Main/library/items/MediaItem.h"
#include "Main/library/items/MediaItemFactory.h"
#include "Main/media/readers/MediaSource.h"
#include "Main/sequence/model/MediaSequence.h"
#include "Main/sequence/model/clips/TextClip.h"
#include "Main/sequence/player/SequencePlayer.h"
#include "Main/sequence/playerwindow/PlayerControlBar.h"
#include "Main/sequence/playerwindow/VolumePane.h"
#include "Main/ui/controls/GraphButton.h"
#include "Main/ui/controls/GraphScrollBar.h"
#include "Main/ui/controls/TimeCodeEdit.h"
#include "Platform/base/Profile.h"
#include "Platform/ui/dialogs/MessageBox.h"
#include "tests/sequence/SequenceTestSupport.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

// Counts the end-of-play notices the bar sends.
class CNotified : public CWnd
{
public:
    int ended = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == UM_PLAY_ENDED)
            ++ended;
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

int g_beeps = 0;

struct SBar
{
    CTempFolder folder;
    CNotified notified;
    std::unique_ptr<CPlayerControlBar> bar;
    explicit SBar(const std::string& settings = "")
    {
        SetSkinLayoutFolder(TAVELOR_PROGRAM_SKIN);
        notified.Create("", WS_POPUP, RECT{0, 0, 10, 10}, nullptr);
        const std::string path = settings.empty() ? folder.Path("SBProjSetting.cfg") : settings;
        bar = std::make_unique<CPlayerControlBar>(path.c_str());
        EXPECT_TRUE(bar->CreateAt(nullptr, WS_POPUP, 0, 0, 465, 368));
    }
    ~SBar()
    {
        bar.reset();
        notified.DestroyWindow();
        SetSkinLayoutFolder(nullptr);
    }
    int Slider() const { return bar->GetSlider()->GetPos(); }
    void Command(UINT id) { bar->SendMessage(WM_COMMAND, id, 0); }
};

std::unique_ptr<CMediaSequence> Titles(std::uint32_t length)
{
    auto s = std::make_unique<CMediaSequence>(6);
    if (length) {
        auto title = std::make_unique<CTextClip>();
        title->length = length;
        s->InsertClip(std::move(title), 0);
    }
    return s;
}

} // namespace

// The slider's and the time code's decisions on a 4 s sequence (and an empty one): what each
// report, drag, end and step leaves on the slider, in the play state and with the engine.
TEST(PlayerControlBar, SliderAndTimeCodeDecisions)
{
    SBar b;
    ASSERT_NE(b.bar->GetSlider(), nullptr);
    ASSERT_NE(b.bar->GetTimeCode(), nullptr);

    // A duration of 0: the slider counts to 100 and the play button is left alone.
    auto empty = Titles(0);
    ASSERT_EQ(b.bar->Open(empty.get(), 160, 120, 0, b.notified.m_hWnd, 1), 1);
    int low = -1, high = -1;
    b.bar->GetSlider()->GetRange(&low, &high);
    EXPECT_EQ(high, 100);
    auto* play = dynamic_cast<CGraphButton*>(b.bar->layout.FindControlById(kPlayerPlayButton));
    ASSERT_NE(play, nullptr);
    b.Command(kPlayerPlayButton);
    EXPECT_EQ(play->GetCheck(), 0);

    auto titles = Titles(4000);
    ASSERT_EQ(b.bar->Open(titles.get(), 160, 120, 0, b.notified.m_hWnd, 1), 1);
    b.bar->GetSlider()->GetRange(&low, &high);
    EXPECT_EQ(high, 160);
    EXPECT_EQ(b.bar->GetEngineKind(), CPlayerControlBar::eEngineSequence);
    // Play runs the owner's step before play starts (the storyboard lays its changed music), not
    // before it pauses.
    int before = 0;
    b.bar->beforePlay = [&before] { ++before; };
    b.Command(kPlayerPlayButton);
    EXPECT_EQ(before, 1);
    EXPECT_EQ(b.bar->GetPlayState(), CPlayerControlBar::ePlaying);
    b.Command(kPlayerPlayButton);
    EXPECT_EQ(before, 1);
    b.bar->beforePlay = nullptr;

    struct SReport
    {
        const char* name;
        int state; // the play state before
        std::uint32_t ms, extra;
        int slider; // expected position
        int stateAfter;
    } reports[] = {
        {"inside", CPlayerControlBar::ePlaying, 1000, 40, 40, CPlayerControlBar::ePlaying},
        // A real start at 0 reports (0, 0) too: it must not end play.
        {"start at 0", CPlayerControlBar::ePlaying, 0, 0, 0, CPlayerControlBar::ePlaying},
        {"last frame", CPlayerControlBar::ePlaying, 3960, 40, 159, CPlayerControlBar::ePlaying},
        {"past the end stopped", CPlayerControlBar::eStopped, 5000, 0, 159, CPlayerControlBar::eStopped},
    };
    for (const SReport& r : reports) {
        SCOPED_TRACE(r.name);
        b.bar->Stop(0);
        if (r.state == CPlayerControlBar::ePlaying)
            b.bar->TogglePlay();
        b.bar->GetEngine()->Pause();
        b.bar->OnPosition(r.ms, r.extra);
        EXPECT_EQ(b.Slider(), r.slider);
        EXPECT_EQ(b.bar->GetPlayState(), r.stateAfter);
    }
    DispatchPendingMessages();
    EXPECT_EQ(b.notified.ended, 0);

    // The end of play is its own report: once while playing, never after a stop.
    b.bar->Stop(0);
    b.bar->TogglePlay();
    b.bar->SendMessage(UM_PLAYER_FINISHED, 4000, 0);
    EXPECT_EQ(b.bar->GetPlayState(), CPlayerControlBar::eStopped);
    EXPECT_EQ(b.Slider(), 159);
    b.bar->SendMessage(UM_PLAYER_FINISHED, 4000, 0);
    DispatchPendingMessages();
    EXPECT_EQ(b.notified.ended, 1);

    // Reports queued before a stop are dropped with it.
    b.bar->GetSlider()->SetPos(7);
    b.bar->PostMessage(UM_PLAYER_POSITION, 2000, 40);
    b.bar->Stop(0);
    DispatchPendingMessages();
    EXPECT_EQ(b.Slider(), 7);

    // Paused, the slider seeks at once (t = position x 25 ms).
    b.bar->GetSlider()->SetPos(40);
    b.bar->SendMessage(WM_HSCROLL, MAKESCROLLWPARAM(SB_THUMBTRACK, 40),
                       reinterpret_cast<LPARAM>(b.bar->GetSlider()->GetSafeHwnd()));
    EXPECT_EQ(b.bar->GetPosition(), 1040u);

    // Playing, a drag only marks the seek; reports are ignored until the drag ends, then play
    // goes on from the new place.
    b.bar->TogglePlay();
    b.bar->GetEngine()->Pause();
    b.bar->GetSlider()->SetPos(100);
    b.bar->SendMessage(WM_HSCROLL, MAKESCROLLWPARAM(SB_THUMBTRACK, 100),
                       reinterpret_cast<LPARAM>(b.bar->GetSlider()->GetSafeHwnd()));
    EXPECT_TRUE(b.bar->IsSeeking());
    EXPECT_LT(b.bar->GetPosition(), 2500u);
    b.bar->OnPosition(3000, 40);
    EXPECT_EQ(b.Slider(), 100);
    b.bar->SendMessage(WM_HSCROLL, MAKESCROLLWPARAM(SB_ENDSCROLL, 100),
                       reinterpret_cast<LPARAM>(b.bar->GetSlider()->GetSafeHwnd()));
    EXPECT_FALSE(b.bar->IsSeeking());
    EXPECT_EQ(b.bar->GetPlayState(), CPlayerControlBar::ePlaying);
    EXPECT_GE(b.bar->GetPosition(), 2500u);
    EXPECT_EQ(play->GetCheck(), 1);
    b.bar->Stop(0);

    // The time code's step buttons move by exactly one 40 ms frame; a typed time seeks.
    ASSERT_EQ(b.bar->SeekTo(1000, 1), 1);
    b.bar->GetTimeCode()->SetTimeMs(1000, 0);
    b.Command(kPlayerTimeUpButton);
    EXPECT_EQ(b.bar->GetTimeCode()->GetTimeMs(), 1040);
    EXPECT_EQ(b.bar->GetPosition(), 1080u); // the frame at 1040 shown, the next one due
    b.Command(kPlayerTimeDownButton);
    EXPECT_EQ(b.bar->GetPosition(), 1040u);
    EXPECT_EQ(b.bar->OnTimeCode(3000, 1000), 1);
    EXPECT_EQ(b.bar->GetPosition(), 3040u);
    EXPECT_EQ(b.bar->OnTimeCode(4000, 1000), 0); // not below the duration
    EXPECT_EQ(b.bar->GetPlayState(), CPlayerControlBar::eStopped);
}

// Frame steps: a video moves one 40 ms frame and shows ffmpeg's frame of that time; music beeps.
TEST(PlayerControlBar, FrameStepMatchesFfmpeg)
{
    CTempFolder media;
    const std::string video = media.Path("clip.mpg");
    ASSERT_TRUE(Ffmpeg("-f lavfi -i testsrc2=size=160x120:rate=25:duration=4 -c:v mpeg1video -q:v 2 " +
                       ShellQuote(video)));
    auto item = CreateMediaItem(video.c_str(), 0, 0);
    ASSERT_TRUE(item);
    auto* source = dynamic_cast<CMediaSource*>(item.get());
    ASSERT_NE(source, nullptr);
    SBar b;
    ASSERT_EQ(b.bar->Open(source, 160, 120, 0, nullptr, 1), 1);
    // A seek more than a second away goes by the file's byte estimate (to a key frame); the one
    // after it, from near by, is exact.
    ASSERT_EQ(b.bar->SeekTo(1500, 1), 1);
    ASSERT_EQ(b.bar->SeekTo(2000, 1), 1);
    b.Command(kPlayerStepForwardButton);
    EXPECT_EQ(b.bar->GetPlayState(), CPlayerControlBar::eStopped);
    EXPECT_EQ(b.bar->GetPosition(), 2080u); // 2.04 s shown
    auto shown = b.bar->CaptureDisplay();
    ASSERT_TRUE(shown);
    // ffmpeg's frame of 2.04 s: frame 51 of the 25 fps stream, taken by its number, since ffmpeg's
    // own seek in an MPEG program stream lands on a neighbouring key frame.
    const SRgbPicture theirs = PpmFromCommand("ffmpeg -nostdin -loglevel error -i " + ShellQuote(video) +
                                              " -vf \"select=eq(n\\,51)\" -frames:v 1 -f image2pipe -vcodec ppm -");
    ASSERT_FALSE(theirs.rgb.empty());
    EXPECT_GE(PsnrOf(RgbOf(shown.get()), theirs), 35.0);
    b.Command(kPlayerStepBackButton);
    EXPECT_EQ(b.bar->GetPosition(), 2040u);

    const std::string wav = media.Path("tone.wav");
    ASSERT_TRUE(Ffmpeg("-f lavfi -i \"sine=frequency=440:sample_rate=44100:duration=2\" -c:a pcm_s16le " +
                       ShellQuote(wav)));
    auto music = CreateMediaItem(wav.c_str(), 0, 0);
    ASSERT_TRUE(music);
    ASSERT_EQ(b.bar->Open(dynamic_cast<CMediaSource*>(music.get()), 160, 120, 4, nullptr, 1), 1);
    EXPECT_EQ(b.bar->GetEngineKind(), CPlayerControlBar::eEngineMusic);
    EXPECT_NEAR(static_cast<double>(dynamic_cast<CMediaSource*>(music.get())->GetDuration()), 2000.0, 50.0);
    g_beeps = 0;
    const MessageBeepHook old = SetMessageBeepHook([](UINT) { ++g_beeps; });
    b.Command(kPlayerStepForwardButton);
    b.Command(kPlayerStepBackButton);
    SetMessageBeepHook(old);
    EXPECT_EQ(g_beeps, 2);
}

// The volume popup: its stored position 0 is full volume; a move sets the engine's volume; it is
// written back when the popup goes, and the audio button is enabled again.
TEST(PlayerControlBar, VolumePopup)
{
    CTempFolder folder;
    const std::string settings = folder.Put("SBProjSetting.cfg", "[PlayerWndSetting]\nAudioVolumePos=0\n");
    FlushProfileCache();
    SBar b(settings);
    auto titles = Titles(2000);
    ASSERT_EQ(b.bar->Open(titles.get(), 160, 120, 0, nullptr, 1), 1);
    EXPECT_EQ(b.bar->GetEngine()->GetVolume(), 100);
    b.Command(kPlayerAudioButton);
    CVolumePane* pane = b.bar->GetVolumePane();
    ASSERT_TRUE(pane && pane->GetSafeHwnd());
    CLayoutElement* audio = b.bar->layout.FindControlById(kPlayerAudioButton);
    EXPECT_EQ(audio->enabled, 0);
    pane->GetSlider()->SetPos(40);
    pane->SendMessage(WM_VSCROLL, MAKESCROLLWPARAM(SB_THUMBPOSITION, 40),
                      reinterpret_cast<LPARAM>(pane->GetSlider()->GetSafeHwnd()));
    EXPECT_EQ(b.bar->GetEngine()->GetVolume(), 61); // the engine takes v + 1
    pane->DestroyWindow();
    EXPECT_EQ(audio->enabled, 1);
    b.bar.reset();
    FlushProfileCache();
    EXPECT_EQ(GetPrivateProfileInt("PlayerWndSetting", "AudioVolumePos", -1, settings.c_str()), 40);
}

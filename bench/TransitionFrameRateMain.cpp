// A slideshow of photos with a transition between each two, played full screen by the show's own
// player at 25 frames a second into a window of the screen's size, as the slideshow plays it; the
// player's frame-interval record is read at the end: frames on screen, frames dropped (the screen a
// whole frame behind its schedule, or a frame skipped) over the whole show and inside the
// transitions, the longest and the mean gap between frames.
//   bench_transition_fps WIDTH HEIGHT SECONDS_PER_PHOTO photo ...
#include "Main/sequence/model/clips/ClipList.h"
#include "Main/sequence/player/FrameIntervalRecord.h"
#include "Main/sequence/player/PlayerOwner.h"
#include "Main/sequence/player/SequencePlayer.h"
#include "Main/sequence/playerwindow/PlayerPresenter.h"
#include "Main/sequence/slideshow/EnjoySequence.h"
#include "Platform/ui/windows/UiApplication.h"
#include "Platform/ui/windows/Wnd.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

// The show's window as the slideshow window gives it to its player; no reports are read.
class CShowOwner final : public IPlayerOwner
{
public:
    explicit CShowOwner(HWND window) : m_presenter(window) {}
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

} // namespace

int main(int argc, char** argv)
{
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s width height seconds-per-photo photo photo ...\n", argv[0]);
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (!EnsureUiApplication())
        return 1;
    const int width = std::atoi(argv[1]);
    const int height = std::atoi(argv[2]);
    const auto pictureMs = static_cast<std::uint32_t>(std::atof(argv[3]) * 1000);
    std::vector<SSlideSource> media;
    for (int i = 4; i < argc; ++i)
        media.push_back(SSlideSource{i, argv[i], eMediaPicture, false});

    CEnjoySequence show(nullptr);
    if (show.BuildShow(media, pictureMs, nullptr) < 2)
        return 1;
    show.FitPicturesTo(width, height);
    // Every kind of transition in turn, as a show with all of them checked plays them.
    std::vector<int> types;
    for (int t = 0; t < 59; ++t)
        types.push_back(t);
    show.ApplyTransitions(types);

    CWnd window;
    window.Create("", WS_POPUP | WS_VISIBLE, RECT{0, 0, width, height}, nullptr);
    CFrameIntervalRecord record;
    CShowOwner owner(window.GetSafeHwnd());
    CSequencePlayer player(&show, CSequencePlayer::eModeSlideshow, &owner);
    player.SetOutputSize(width, height, 0);
    player.WindowSized();
    player.SetFrameRecord(&record);
    if (!player.Play())
        return 1;
    while (player.GetState() != CSequencePlayer::eStop) {
        DispatchPendingMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    player.Stop(0);

    const std::vector<CFrameIntervalRecord::SFrame> frames = record.Frames();
    const CFrameIntervalRecord::SSummary all = CFrameIntervalRecord::Summarize(frames);
    // Each transition read on its own frames.
    int inTransitions = 0, transitionFrames = 0, transitions = 0;
    double longestInTransition = 0;
    for (int i = 0; CClip* t = show.GetClip(kTransitionTrack, i); ++i) {
        std::vector<CFrameIntervalRecord::SFrame> part;
        for (const auto& f : frames)
            if (f.position > t->start && f.position <= t->End())
                part.push_back(f);
        const CFrameIntervalRecord::SSummary s = CFrameIntervalRecord::Summarize(part);
        inTransitions += s.dropped;
        transitionFrames += s.frames;
        longestInTransition = std::max(longestInTransition, s.longestGap);
        ++transitions;
    }
    std::printf("show: %d frames of %u ms expected, %d on screen, %d dropped; longest gap %.1f ms, mean %.2f ms\n",
                static_cast<int>(show.GetDuration() / 40), 40u, all.frames, all.dropped, all.longestGap, all.meanGap);
    std::printf("transitions: %d, %d frames on screen, %d dropped; longest gap inside one %.1f ms\n", transitions,
                transitionFrames, inTransitions, longestInTransition);
    // Where the screen waited two frames or more: which slide's time it was.
    std::printf("waits of 80 ms or more at (ms of the show):");
    for (std::size_t i = 1; i < frames.size(); ++i)
        if (frames[i].at - frames[i - 1].at >= 80)
            std::printf(" %u (%.0f ms)", frames[i].position, frames[i].at - frames[i - 1].at);
    std::printf("\n");
    window.DestroyWindow();
    return 0;
}

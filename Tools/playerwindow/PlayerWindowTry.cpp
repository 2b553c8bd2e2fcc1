// Plays a video file and a music file in two preview player windows, each with all its controls,
// to try the player by hand or to take a screenshot of it (screenshot.sh).
//   playerwindow <video file> <music file, or - for none> [play]
// With "play" both start playing at once. With --sequence, one window plays a sequence instead: the
// first picture, a title, the second picture and the video with a transition at every seam, and
// the music under all of it:
//   playerwindow --sequence <picture> <picture> <video file> <music file> [play | at=MS]
// at=MS shows the sequence paused at that time.
// The skin comes from the program folder beside the executable (bin/Data/UI0).

#include "Main/core/resources/AppResourceFiles.h"
#include "Main/effects/captions/CaptionEffectHandle.h"
#include "Main/library/items/MediaItem.h"
#include "Main/library/items/MediaItemFactory.h"
#include "Main/library/items/MpegVideoItem.h"
#include "Main/media/readers/MediaSource.h"
#include "Main/sequence/model/clips/AudioFileClip.h"
#include "Main/sequence/model/clips/ImageClip.h"
#include "Main/sequence/model/clips/ItemClip.h"
#include "Main/sequence/model/clips/TextClip.h"
#include "Main/sequence/model/timeline/StoryTimeline.h"
#include "Main/sequence/player/SequencePlayer.h"
#include "Main/sequence/playerwindow/PlayerControlBar.h"
#include "Main/ui/skin/SkinLayoutFile.h"
#include "Platform/base/Folders.h"
#include "Platform/ui/windows/UiApplication.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// A top-level bar that ends the program when its window is closed.
class CTryBar : public CPlayerControlBar
{
protected:
    void PostNcDestroy() override { PostQuitMessage(0); }
};

constexpr std::uint32_t kSlideMs = 3000;

// Pictures and a title of 3 s, the whole video, transitions of 1 s between them all, the music
// under them. Null when a file is not taken.
std::unique_ptr<CStoryTimeline> BuildSequence(char** files)
{
    auto sequence = std::make_unique<CStoryTimeline>();
    auto picture = [](const char* path) {
        auto clip = std::make_unique<CImageClip>(path);
        clip->length = kSlideMs;
        return clip;
    };
    auto title = std::make_unique<CTextClip>();
    title->length = kSlideMs;
    auto video = std::make_unique<CItemClip>(files[2], 0, -1);
    // The size and length as an import reads them.
    if (!video->IsValid() || !video->GetItem()->MakeThumbnail(96, 96, 0, 0, 0, 0) ||
        video->GetItem()->fileInfo.fileLength <= 0) {
        std::fprintf(stderr, "playerwindow: %s is not a video this program reads\n", files[2]);
        return nullptr;
    }
    video->length = static_cast<std::uint32_t>(video->GetItem()->fileInfo.fileLength);
    sequence->InsertClip(picture(files[0]), 0);
    sequence->InsertClip(std::move(title), 1);
    sequence->InsertClip(picture(files[1]), 2);
    sequence->InsertClip(std::move(video), 3);
    auto caption = std::make_unique<CEffectHandle>(20);
    caption->SetText("Summer holiday", -1);
    sequence->AttachText(1, std::move(caption));
    sequence->ApplyTransitionsToAll({1, 5, 9}, 1000, false);
    auto music = std::make_unique<CAudioFileClip>(files[3]);
    music->length = sequence->GetDuration();
    if (sequence->AppendMusicClip(std::move(music)) < 0) {
        std::fprintf(stderr, "playerwindow: %s is not a music file this program reads\n", files[3]);
        return nullptr;
    }
    return sequence;
}

int PlaySequence(int argc, char** argv)
{
    if (argc < 6) {
        std::fprintf(stderr, "usage: playerwindow --sequence <picture> <picture> <video> <music> [play | at=MS]\n");
        return 2;
    }
    std::unique_ptr<CStoryTimeline> sequence = BuildSequence(argv + 2);
    if (!sequence)
        return 1;
    CTryBar bar;
    AfxSetMainWnd(&bar);
    CloseMainWindowOnSignals();
    bar.CreateAt(nullptr, WS_POPUP | WS_VISIBLE, 20, 20, 20 + 465, 20 + 368);
    bar.SetWindowText("Sequence");
    if (!bar.Open(sequence.get(), 320, 240, CSequencePlayer::eModeStoryboard, nullptr, 1)) {
        std::fprintf(stderr, "playerwindow: the sequence does not play\n");
        return 1;
    }
    if (argc > 6 && std::strcmp(argv[6], "play") == 0)
        bar.TogglePlay();
    else if (argc > 6 && std::strncmp(argv[6], "at=", 3) == 0)
        bar.SeekTo(static_cast<std::uint32_t>(std::atoi(argv[6] + 3)), 1);
    const int result = RunMessageLoop();
    bar.DeleteEngine();
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: playerwindow <video file> <music file, or -> [play]\n"
                             "       playerwindow --sequence <picture> <picture> <video> <music> [play | at=MS]\n");
        return 2;
    }
    if (!InitUiApplication(argc, argv))
        return 1;
    const std::string skin = GetProgramFolder() + "/UI0";
    SetSkinLayoutFolder(skin.c_str());
    // The players read their pictures (the music's) from the program's UI folder, as in the program.
    static CAppResourceFiles resources;
    resources.uiFolder = skin;
    SetAppResources(&resources);
    if (std::strcmp(argv[1], "--sequence") == 0) {
        const int result = PlaySequence(argc, argv);
        SetSkinLayoutFolder(nullptr);
        return result;
    }
    const bool withMusic = std::strcmp(argv[2], "-") != 0;
    auto video = CreateMediaItem(argv[1], 0, 0);
    auto music = withMusic ? CreateMediaItem(argv[2], 0, 0) : nullptr;
    auto* videoSource = dynamic_cast<CMediaSource*>(video.get());
    auto* musicSource = dynamic_cast<CMediaSource*>(music.get());
    if (!videoSource || (withMusic && !musicSource)) {
        std::fprintf(stderr, "playerwindow: %s is not a video or %s not a music file\n", argv[1], argv[2]);
        return 1;
    }
    CTryBar videoBar;
    AfxSetMainWnd(&videoBar);
    CloseMainWindowOnSignals();
    CPlayerControlBar musicBar;
    videoBar.CreateAt(nullptr, WS_POPUP | WS_VISIBLE, 20, 20, 20 + 465, 20 + 368);
    videoBar.SetWindowText(argv[1]);
    if (withMusic) {
        musicBar.CreateAt(nullptr, WS_POPUP | WS_VISIBLE, 505, 20, 505 + 465, 20 + 120);
        musicBar.SetWindowText(argv[2]);
    }
    if (!videoBar.Open(videoSource, 320, 240, 0, nullptr, 1) ||
        (withMusic && !musicBar.Open(musicSource, 320, 240, 4, nullptr, 1))) {
        std::fprintf(stderr, "playerwindow: the files do not play\n");
        return 1;
    }
    if (argc > 3 && std::strcmp(argv[3], "play") == 0) {
        videoBar.TogglePlay();
        if (withMusic)
            musicBar.TogglePlay();
    }
    const int result = RunMessageLoop();
    SetSkinLayoutFolder(nullptr);
    return result;
}

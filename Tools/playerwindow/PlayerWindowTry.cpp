// Plays a video file and a music file in two preview player windows, each with all its controls,
// to try the player by hand or to take a screenshot of it (screenshot.sh).
//   playerwindow <video file> <music file, or - for none> [play]
// With "play" both start playing at once. The skin comes from the program folder beside the
// executable (bin/Data/UI0).

#include "Main/library/items/MediaItem.h"
#include "Main/library/items/MediaItemFactory.h"
#include "Main/media/readers/MediaSource.h"
#include "Main/sequence/playerwindow/PlayerControlBar.h"
#include "Main/ui/skin/SkinLayout.h"
#include "Platform/base/Folders.h"
#include "Platform/ui/windows/UiApplication.h"

#include <cstdio>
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

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: playerwindow <video file> <music file, or -> [play]\n");
        return 2;
    }
    if (!InitUiApplication(argc, argv))
        return 1;
    const std::string skin = GetProgramFolder() + "/UI0";
    SetSkinLayoutFolder(skin.c_str());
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

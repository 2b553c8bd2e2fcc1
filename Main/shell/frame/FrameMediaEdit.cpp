/*
 * Puts a CMediaEditPane behind the IMediaEditPane interface and fills its callbacks from theApp,
 * the main frame and the caller's SMediaEditList. MakeFrameMediaEditPane sets the callbacks first
 * and creates the window last, so they are in place for whatever creation runs. The caller owns
 * the pane it gets back, or gets null when the window cannot be created.
 */
#include "Main/shell/frame/FrameMediaEdit.h"

#include "Main/browser/panes/RightPane.h"
#include "Main/sequence/playerwindow/PlayerControlBar.h"
#include "Main/sequence/videotools/MediaEditPane.h"
#include "Main/shell/app/MediaApp.h"
#include "Main/shell/frame/MainFrame.h"
#include "Main/shell/options/Options.h"

namespace {

class CFrameMediaEdit : public IMediaEditPane
{
public:
    CWnd* Window() override { return &pane; }
    void ShowMedia(MediaId id) override { pane.ShowMedia(id); }
    void Close() override { pane.Close(); }
    void StopPlaying() override
    {
        // Without a player there is nothing to stop, and the call does nothing.
        if (CPlayerControlBar* player = pane.Player())
            player->Stop(0);
    }
    void TogglePlay() override
    {
        if (CPlayerControlBar* player = pane.Player())
            player->TogglePlay();
    }

    CMediaEditPane pane;
};

} // namespace

SVideoToolsHost MakeFrameVideoToolsHost()
{
    SVideoToolsHost host;
    // CheckBackgroundBusy shows its own message box while a scan or indexing runs, so asking also
    // tells the user; without a frame the answer is false.
    host.backgroundBusy = [] {
        CMainFrame* frame = GetMainFrame();
        return frame && frame->CheckBackgroundBusy();
    };
    host.refreshViews = [](int code) { theApp.RefreshViews(code); };
    host.placeAfter = [](MediaId anchor, MediaId media) { theApp.PlaceAfter(anchor, media); };
    host.toggleScenes = [](bool leave) { theApp.ToggleSceneView(leave ? 1 : 0); };
    return host;
}

std::unique_ptr<IMediaEditPane> MakeFrameMediaEditPane(CWnd* parent, const SMediaEditList& list)
{
    auto made = std::make_unique<CFrameMediaEdit>();
    SVideoToolsHost host = MakeFrameVideoToolsHost();
    // The frame's host leaves this one unset, since only the list supplies it.
    host.thumbnailChanged = list.thumbnailChanged;
    made->pane.SetHost(host);
    made->pane.nextId = list.nextId;
    made->pane.previewNext = list.previewNext;
    // Read at each call, so a changed option counts without making the pane again.
    made->pane.playbackContinue = [] { return theApp.options && theApp.options->playbackContinue != 0; };
    // On failure the return also destroys the wrapper and its pane.
    if (!made->pane.CreatePane(parent, RECT{0, 0, 10, 10}))
        return nullptr;
    // The video's size rows: the player's width is what the right pane can give it (the strip beside
    // it narrows or widens); its height is the list area's.
    if (auto* right = dynamic_cast<CRightPane*>(parent); right && made->pane.Player())
        made->pane.Player()->sizeVideoArea = [right](int width, int) { right->SetMediaEditWidth(width); };
    return made;
}

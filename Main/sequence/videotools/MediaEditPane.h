#pragma once

// The right pane's edit mode for videos and music: the video tools above the preview player, and
// the loader that puts the selected media into the player. The pane owns all three; the right pane
// places it beside the list strip and tells it which media is selected. UI thread.

#include "Main/library/items/MediaItem.h"
#include "Main/sequence/videotools/MediaPreviewLoader.h"
#include "Main/sequence/videotools/VideoControlBar.h"
#include "Platform/ui/windows/Wnd.h"

#include <functional>
#include <memory>

class CPlayerControlBar;

class CMediaEditPane : public CWnd, private IMediaPreviewHost
{
public:
    CMediaEditPane();
    ~CMediaEditPane() override;

    BOOL CreatePane(CWnd* parent, const RECT& rect);

    // What the tools and the loader ask of the program around them.
    void SetHost(const SVideoToolsHost& host);
    // The list's media after an id (-1 at its end) and the option PlaybackContinue.
    std::function<MediaId(MediaId)> nextId;
    std::function<bool()> playbackContinue;
    // The loader went on to the next media of the list: the list selects and shows it.
    std::function<void(MediaId)> previewNext;

    // Opens the media in the player (nothing when it is the one shown or a picture).
    void ShowMedia(MediaId id);
    // Stops the player and lets the media go.
    void Close();

    CPlayerControlBar* Player() const { return m_player.get(); }
    CVideoControlBar* Tools() const { return m_tools.get(); }
    CMediaPreviewLoader* Loader() const { return m_loader.get(); }

protected:
    int OnCreate() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnDestroy() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnPaint() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // ---- IMediaPreviewHost
    CPlayerControlBar* PreviewPlayer() override { return m_player.get(); }
    MediaId NextMedia(MediaId id) override { return nextId ? nextId(id) : MediaId{-1}; }
    bool PlaybackContinues() override { return playbackContinue && playbackContinue(); }
    // The list follows once the loader's play has started.
    void PreviewMovedOn(MediaId id) override;

    SVideoToolsHost m_host;
    std::unique_ptr<CVideoControlBar> m_tools;
    std::unique_ptr<CPlayerControlBar> m_player;
    std::unique_ptr<CMediaPreviewLoader> m_loader;
    int m_toolsHeight = 34;
};

#pragma once

// Puts library media into the preview player of the right pane's edit mode: makes the media item
// for a media id, opens it in the player, sets the video tools for the kind of media, and, when
// the option PlaybackContinue is on, goes on to the next media of the list each time play ends
// (telling the owner window with UM_PREVIEW_NEXT). Pictures are not its business. UI thread.

#include "Main/library/items/MediaItem.h"

#include <functional>
#include <memory>

struct HWND__;
class CPlayerControlBar;
class CVideoControlBar;

class CMediaPreviewLoader
{
public:
    // owner: receives UM_PREVIEW_NEXT and the player's UM_PLAY_ENDED.
    explicit CMediaPreviewLoader(HWND__* owner);
    ~CMediaPreviewLoader();

    // The player and the tools of the pane (either may be null), the list's next media after an id
    // (-1 at its end) and the option PlaybackContinue.
    std::function<CPlayerControlBar*()> player;
    CVideoControlBar* tools = nullptr;
    std::function<MediaId(MediaId)> nextId;
    std::function<bool()> playbackContinue;

    // The shown media changed: opened; a playing preview goes on playing with it.
    void OpenAndPlay(MediaId id);
    // The player's play ended: the next media of the list plays when the option says so.
    void OnPlayEnded();
    // The player stops and the item goes.
    void Close();
    // 1 when the media was opened, 0 when it is the one loaded, a picture, or cannot be opened.
    int Open(CPlayerControlBar* bar, MediaId id, int flag);

    MediaId CurrentId() const { return m_currentId; }
    CMediaItem* Item() const { return m_item.get(); }

private:
    MediaId m_currentId = -1;
    HWND__* m_owner = nullptr;
    std::unique_ptr<CMediaItem> m_item;
};

// The option PlaybackContinue (option.cfg of the per-user folder, section "VideoScene"; 0 unless
// set), as the options store keeps it.
int ReadPlaybackContinue();

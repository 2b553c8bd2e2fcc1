#pragma once

// Puts library media into the preview player of the right pane's edit mode: makes the media item
// for a media id, opens it in the player, sets the video tools for the kind of media, and, when
// the option PlaybackContinue is on, goes on to the next media of the list each time play ends
// (telling its host). Pictures are not its business. UI thread.

#include "Main/library/items/MediaItem.h"

#include <memory>

struct HWND__;
class CPlayerControlBar;
class CVideoControlBar;

// What the loader asks of the pane that holds it, and what it tells it.
class IMediaPreviewHost
{
public:
    // The pane's player, null while it has none.
    virtual CPlayerControlBar* PreviewPlayer() = 0;
    // The list's media after an id, -1 at its end.
    virtual MediaId NextMedia(MediaId id) = 0;
    // The option PlaybackContinue.
    virtual bool PlaybackContinues() = 0;
    // The loader went on to the next media of the list and plays it.
    virtual void PreviewMovedOn(MediaId id) = 0;

protected:
    ~IMediaPreviewHost() = default;
};

class CMediaPreviewLoader
{
public:
    // playerNotices: the window the player tells of the end of play (UM_PLAY_ENDED).
    CMediaPreviewLoader(IMediaPreviewHost& host, HWND__* playerNotices);
    ~CMediaPreviewLoader();

    // The pane's video tools, set for the kind of media opened (may be null).
    CVideoControlBar* tools = nullptr;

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
    IMediaPreviewHost& m_host;
    MediaId m_currentId = -1;
    HWND__* m_playerNotices = nullptr;
    std::unique_ptr<CMediaItem> m_item;
};

// The option PlaybackContinue (option.cfg of the per-user folder, section "VideoScene"; 0 unless
// set), as the options store keeps it.
int ReadPlaybackContinue();

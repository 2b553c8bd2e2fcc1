#pragma once

// The right pane's edit mode for videos and music: the player with the video tools, made by the
// application (the browser builds no players) and placed by the right pane beside its list strip.

#include "Main/library/items/MediaItem.h"

#include <functional>
#include <memory>

class CWnd;

class IMediaEditPane
{
public:
    virtual ~IMediaEditPane() = default;
    // The pane's window, a child of the right pane.
    virtual CWnd* Window() = 0;
    // Opens the media in the player (nothing when it is the one shown or a picture).
    virtual void ShowMedia(MediaId id) = 0;
    // Stops the player and lets the media go.
    virtual void Close() = 0;
    // Play, or pause while playing.
    virtual void TogglePlay() {}
    // The player stops where it is.
    virtual void StopPlaying() {}
};

// What the pane asks of the right pane's list.
struct SMediaEditList
{
    // The list's media after an id, -1 at its end.
    std::function<MediaId(MediaId)> nextId;
    // Play went on to this media: the list selects it and brings it into sight.
    std::function<void(MediaId)> previewNext;
    // The media's thumbnail changed: its cell shows it again.
    std::function<void(MediaId)> thumbnailChanged;
};

// Null while the parent window cannot hold the pane.
using MediaEditFactory = std::unique_ptr<IMediaEditPane> (*)(CWnd* parent, const SMediaEditList& list);

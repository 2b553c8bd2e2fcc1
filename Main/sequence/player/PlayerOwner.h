#pragma once

// What a player tells its owner (the player control bar, the slideshow window, a browse view).
// Reports come from the render thread as well as the UI thread: an owner posts them on to its
// window, never handles them in place.

#include <cstdint>

class IPlayerOwner
{
public:
    virtual ~IPlayerOwner() = default;
    // The position of a frame (interval: its length; 40 from seeks).
    virtual void PostPosition(std::uint32_t ms, std::uint32_t interval) = 0;
    // The source played to its end; the position is back at 0.
    virtual void PostEnded(std::uint32_t ms) = 0;
    // Reading the source failed; playback stopped.
    virtual void PostFailed() = 0;
    // A seek the slideshow's sequence refused: it announces its current slide instead.
    virtual void NotifySlideChanged() {}
};

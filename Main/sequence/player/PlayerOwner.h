#pragma once

// What a player tells its owner (the player control bar, the slideshow window, a browse view), and
// where its pictures go: the player knows no window, its owner shows them. Reports come from the
// render thread as well as the UI thread: an owner posts them on to its window, never handles them
// in place.

#include <cstdint>

class CImageBase;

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

    // The size of the area the pictures are shown in (a window's client area). Asked on the UI
    // thread when the player is made and when it is told the area changed. 0 x 0, the default:
    // the pictures are shown nowhere and Present is never called.
    virtual void GetPresentSize(int* width, int* height)
    {
        *width = 0;
        *height = 0;
    }
    // Shows the picture scaled to the rectangle (x, y, width x height) of that area. Called by the
    // render thread while it plays and by the UI thread while it does not, never by both at once.
    virtual void Present(CImageBase* /*picture*/, int /*x*/, int /*y*/, int /*width*/, int /*height*/) {}
};

#pragma once

// The short preview of a clicked video or music item inside its cell. The application makes the
// players (the browser builds none): the browse view asks its host for one and holds it until the
// next interaction. Its reports reach the view's window as UM_PLAYER_POSITION (a frame to show)
// and UM_PLAYER_FINISHED.

#include <memory>

class CRasterImage;

class ICellPreview
{
public:
    virtual ~ICellPreview() = default;
    // Starts playing from the item's start; false when the file does not play.
    virtual bool Play() = 0;
    // Stops and rewinds; the player's thread has ended when this returns.
    virtual void Stop() = 0;
    // The frame on show; null for music and before the first frame.
    virtual std::unique_ptr<CRasterImage> CopyFrame() = 0;
};

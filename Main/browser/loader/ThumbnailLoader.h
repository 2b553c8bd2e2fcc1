#pragma once

// The program's one preview loader, bound to the browser's window: it loads from the media library
// at the screen's depth and tells the main frame of each picture (UM_THUMBNAIL_READY), whose active
// view takes the picture out and gives it to its cell. It is waited for at most 5 s at the close, so
// a decode that hangs does not keep the window from closing.

#include "Main/library/items/MediaItem.h"

#include <memory>

class CImageBase;

class CThumbnailLoader
{
public:
    static void Request(MediaId id);
    static std::unique_ptr<CImageBase> Lookup(MediaId id);
    // Once, when the main frame is destroyed.
    static void Stop();
};

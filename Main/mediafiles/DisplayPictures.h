#pragma once

// Pictures made for display from media: at a size, from the stored thumbnails for media whose file
// is on a removable disc, and empty pictures in the screen's format. UI thread only.

#include "Main/library/items/MediaItem.h"

#include <memory>

class CImageBase;
class CRasterImage;

// The media's picture fitted into width x height (width -1: the media's recorded size) at 32 bits;
// for an item on a removable disc whose file cannot be read, its large thumbnail (fitted, never
// enlarged). Null for an unknown media or an unreadable file of an item not on a disc.
std::unique_ptr<CImageBase> LoadMediaPicture(const char* path, MediaId id, int width, int height);

// Draws the item's stored picture (large thumbnail, else preview) into the target for the aspect
// a:b (0: the whole target), margins black; enlarging when asked. Targets wider than 400 pixels
// only for an item on a removable disc whose file is not there. 1 when it drew, 0 when the caller
// is to draw the real picture. Called by the storyboard's clip list once it lands.
int DrawOfflineThumbnail(CMediaItem* item, CImageBase* target, int aspectWidth, int aspectHeight, int enlarge);

// A new empty picture of the size at the screen's bits per pixel.
std::unique_ptr<CRasterImage> CreateScreenPicture(int width, int height);

// 0x100 when the display converts colour spaces in its blits, else 0; found once per process. Raises
// EMyDDrawError (and finds nothing) when no display can be made.
int HasDisplayCapability();

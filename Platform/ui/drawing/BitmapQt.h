#pragma once

// The Qt images under bitmaps and icons, for the window layer's own drawing code.

#include "Platform/ui/drawing/Bitmap.h"

#include <QImage>

// The bitmap's image; null for a null handle.
const QImage* BitmapImage(HBITMAP bitmap);
// The icon as a transparent image (ARGB32: the colour where the mask is clear, transparent where it
// is set); null for a null handle.
const QImage* IconImage(HICON icon);
// The hot spot (cursors show with it under the mouse point).
POINT IconHotSpot(HICON icon);

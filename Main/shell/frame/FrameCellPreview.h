#pragma once

// The browser's in-cell preview played by the application's players: a library video through the
// sequence player (or the platform's graph for the formats it plays), music through the graph.

#include "Main/browser/host/CellPreview.h"
#include "Main/library/items/MediaItem.h"

struct HWND__;

// Null when the file is missing, is not a video or music file, or does not open.
std::unique_ptr<ICellPreview> MakeFrameCellPreview(MediaId id, HWND__* notify);

#pragma once

// Starts a drag of album entries ("TavelorAlbum") out of a window: the transition and effect
// albums, the caption effects of the text pane and the music of the music pane. UI thread only.

#include "Main/sequence/albums/AlbumDragBlock.h"
#include "Platform/ui/windows/DragDrop.h"
#include "Platform/ui/windows/Wnd.h"

// Nothing happens for a block with nothing to carry. pressed: where the drag began, in the
// window's client coordinates. The effect the drop carried out.
DROPEFFECT DragAlbumEntries(CWnd* from, const SAlbumDragBlock& block, POINT pressed);

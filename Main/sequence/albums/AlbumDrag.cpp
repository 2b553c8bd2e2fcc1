#include "Main/sequence/albums/AlbumDrag.h"

#include "Main/ui/controls/DragSource.h"
#include "Platform/ui/windows/DragDrop.h"

namespace {

// The drag begins once the pointer leaves this many pixels around the press.
constexpr int kDragDistance = 5;

} // namespace

DROPEFFECT DragAlbumEntries(CWnd* from, const SAlbumDragBlock& block, POINT pressed)
{
    const std::string bytes = WriteAlbumDragBlock(block);
    if (bytes.empty() || !from)
        return DROPEFFECT_NONE;
    ReleaseCapture();
    static const UINT format = RegisterClipboardFormat("TavelorAlbum");
    COleDataSource source;
    source.CacheGlobalData(format, bytes);
    POINT screen = pressed;
    from->ClientToScreen(&screen);
    const RECT start{screen.x - kDragDistance, screen.y - kDragDistance, screen.x + kDragDistance, screen.y + kDragDistance};
    // As every drag of the program: it begins when the pointer leaves the start rectangle.
    CDragSource dragSource;
    return DoDragDrop(source, DROPEFFECT_MOVE, &start, &dragSource);
}

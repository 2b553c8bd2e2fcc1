/*
 * Keeps the borrowed pointer to the registered host, null until there is one, so callers test
 * BrowserHost() before using it, and fetches an item's picture straight from the library or, for
 * music, from a file.
 */
#include "Main/browser/host/BrowserHost.h"

#include "Main/core/codecs/ImageFile.h"
#include "Main/core/image/ImageBase.h"
#include "Main/core/resources/AppResources.h"
#include "Main/library/manager/MediaLibrary.h"

#include <string>

namespace {
IBrowserHost* g_host = nullptr;
}

void SetBrowserHost(IBrowserHost* host) { g_host = host; }

IBrowserHost* BrowserHost() { return g_host; }

int PrepareItemPictureDirect(CMediaItem* item, int large, int bitsPerPixel)
{
    // The answer is 1 here too: it says the attempt is over, not that the item now has a picture.
    if (!item || !g_mediaLibrary)
        return 1;
    if (item->kind == eMediaMusic) {
        const std::string path = AppResources().GetUIFolder() + "/musicThumbnail.jp";
        item->thumbnail = LoadImageFile(path.c_str(), -1, -1, 0, 32, 0);
        return 1;
    }
    if (large) {
        item->thumbnail = g_mediaLibrary->GetLargeThumbnail(item->mediaId, bitsPerPixel);
        return 1;
    }
    g_mediaLibrary->UpdateMedia(item, 0);
    return 1;
}

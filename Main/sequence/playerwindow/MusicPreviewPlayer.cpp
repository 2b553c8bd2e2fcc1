/*
 * Supplies the still picture that stands in for video while a sound file plays. The picture is
 * loaded and lettered with the item's texts on the first request, then kept, and callers receive a
 * fresh copy which they own. Playing itself is left to the base class.
 */
#include "Main/sequence/playerwindow/MusicPreviewPlayer.h"

#include "Main/core/codecs/ImageFile.h"
#include "Main/core/display/TextDrawing.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/resources/AppResources.h"
#include "Main/library/items/MediaItem.h"
#include "Platform/base/TextCodec.h"
#include "Platform/media/FilterGraph.h"

#include <algorithm>
#include <cstring>
#include <string>

CMusicPreviewPlayer::CMusicPreviewPlayer(CMediaItem* item, IPlayerOwner* owner) : CGraphPreviewPlayer(item, owner) {}

CMusicPreviewPlayer::~CMusicPreviewPlayer()
{
    // The thread ends before the graph is released, so it cannot be left running on a graph that
    // is gone.
    StopThread();
    m_graph.reset();
}

std::unique_ptr<CRasterImage> CMusicPreviewPlayer::CopyShownFrame()
{
    constexpr int kWidth = 320, kHeight = 240;
    // A failed load or allocation leaves m_picture empty, so the next call tries again.
    if (!m_picture) {
        const std::string path = AppResources().GetUIFolder() + "/musicBigThumbnail.jp";
        std::unique_ptr<CImageBase> loaded = LoadImageFile(path.c_str(), kWidth, kHeight, 0, 32, 0);
        std::uint8_t* bits = nullptr;
        if (!loaded || loaded->bpp != 32 || loaded->Lock(&bits) != S_OK || !bits)
            return nullptr;
        auto picture = std::make_unique<CRasterImage>(loaded->width, loaded->height, 32);
        // Copied row by row because the two images may pad their rows differently; a pixel takes 4
        // bytes.
        if (picture->pixels)
            for (int y = 0; y < loaded->height; ++y)
                std::memcpy(picture->pixels + static_cast<std::ptrdiff_t>(y) * picture->pitch,
                            bits + static_cast<std::ptrdiff_t>(y) * loaded->pitch, static_cast<std::size_t>(loaded->width) * 4);
        loaded->Unlock();
        if (!picture->pixels)
            return nullptr;
        // The first descriptive text (at most 30 bytes, cut between characters) and the title, each
        // about centred.
        LOGFONT font;
        InitLogFont(&font, -14, 400, 0, 0, 0, 6, 0, "Tahoma");
        const std::string texts[] = {m_item ? CutUtf8(m_item->fileInfo.comment.value_or(""), 30) : std::string(),
                                     m_item ? m_item->fileInfo.title.value_or("") : std::string()};
        const int tops[] = {2, 16};
        // Centring allows 3 pixels per byte either side of the middle: 20 bytes on a 320-pixel
        // picture start at 160 - 60 = 100. A text too long for this starts at 0.
        for (int i = 0; i < 2; ++i)
            if (!texts[i].empty())
                DrawTextOnImage(picture.get(), std::max(picture->width / 2 - 3 * static_cast<int>(texts[i].size()), 0), tops[i],
                                texts[i].c_str(), &font, 0xAC5D1B, nullptr);
        m_picture = std::move(picture);
    }
    auto copy = std::make_unique<CRasterImage>(m_picture->width, m_picture->height, 32);
    if (!copy->pixels)
        return nullptr;
    std::memcpy(copy->pixels, m_picture->pixels, static_cast<std::size_t>(m_picture->size));
    return copy;
}

/*
 * Media records sit in a map that a test fills and reads directly; the library finds them by id
 * and gives an unknown id a failure answer. CreateMediaItem makes a bare item, UpdateMedia
 * completes it from the record, and the frame copies what it needs out of an item while
 * UpdateMediaItem runs. Status writes and frame calls also leave text logs, so a test can check
 * order and count as well as the final state.
 */
#pragma once

// A library and a frame for the shell's helper functions, with the answers a test chooses.

#include "Main/core/image/PixelLock.h"
#include "Main/core/image/RasterImage.h"
#include "Main/library/database/MediaFileInfo.h"
#include "Main/library/items/ImageItem.h"
#include "Main/mediafiles/ShellServices.h"

#include <map>
#include <memory>
#include <string>

// A 24-bit picture whose pixels (a gradient) are all set and whose row padding is `padding`, so
// that two of them differ only where no reader should look.
inline std::unique_ptr<CRasterImage> MakeThumbnail(int width, int height, std::uint8_t padding = 0)
{
    auto picture = std::make_unique<CRasterImage>(width, height, 24);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = picture->pixels + static_cast<std::ptrdiff_t>(y) * picture->stride;
        // The loop runs over the whole stride, so bytes past width * 3 take the padding value. The
        // gradient wraps at 256: x = 40, y = 1 gives 293, stored as 37.
        for (int x = 0; x < picture->stride; ++x)
            row[x] = x < width * 3 ? static_cast<std::uint8_t>(x * 7 + y * 13) : padding;
    }
    return picture;
}

class CFakeShellLibrary : public IShellLibrary
{
public:
    // Tests brace-initialise the leading fields by position, so status, kind and path must stay
    // first and in this order.
    struct SMedia
    {
        int status = 0;
        int kind = eMediaPicture;
        std::string path;
        int width = 0;
        int height = 0;
        std::int64_t size = 0;
        FILETIME modified{};
        bool thumbnail = false;
        bool largeThumbnail = false;
    };

    int GetFileStatus(MediaId id) override { return Find(id) ? Find(id)->status : -1; }
    void SetFileStatus(MediaId id, int status) override
    {
        if (SMedia* media = Find(id))
            media->status = status;
        // Logged even for an unknown id or an unchanged status; status 1 for id 7 appends "7=1 ".
        statusWrites += std::to_string(id) + "=" + std::to_string(status) + " ";
    }
    int GetMediaKind(MediaId id) override { return Find(id) ? Find(id)->kind : 255; }
    // The library owns the result, which lasts until the next call with a known id replaces it.
    const CMediaFileInfo* GetFileInfo(MediaId id) override
    {
        SMedia* media = Find(id);
        if (!media)
            return nullptr;
        info = std::make_unique<CMediaFileInfo>(media->path.c_str());
        info->width = static_cast<std::uint16_t>(media->width);
        info->height = static_cast<std::uint16_t>(media->height);
        return info.get();
    }
    std::unique_ptr<CMediaItem> CreateMediaItem(MediaId id) override
    {
        SMedia* media = Find(id);
        if (!media)
            return nullptr;
        // An image item whatever the record's kind; sizes and thumbnail wait for UpdateMedia.
        auto item = std::make_unique<CImageItem>(media->path.c_str());
        item->mediaId = id;
        item->fileInfo.modificationTime = media->modified;
        return item;
    }
    int UpdateMedia(CMediaItem* item, int) override
    {
        SMedia* media = Find(item->mediaId);
        if (!media)
            return 0;
        item->fileInfo.width = static_cast<std::uint16_t>(media->width);
        item->fileInfo.height = static_cast<std::uint16_t>(media->height);
        item->fileInfo.size = media->size;
        // Without the flag, a thumbnail the item already holds stays.
        if (media->thumbnail)
            item->thumbnail = MakeThumbnail(96, 72);
        return 1;
    }
    std::unique_ptr<CImageBase> GetLargeThumbnail(MediaId id, int) override
    {
        SMedia* media = Find(id);
        return media && media->largeThumbnail ? std::make_unique<CRasterImage>(512, 384, 32) : nullptr;
    }
    std::unique_ptr<CImageBase> LoadPreview(CMediaItem*, int) override { return nullptr; }

    SMedia* Find(MediaId id)
    {
        // find, unlike operator[], adds no record for an unknown id.
        auto found = media.find(id);
        return found == media.end() ? nullptr : &found->second;
    }

    std::map<MediaId, SMedia> media;
    std::unique_ptr<CMediaFileInfo> info;
    std::string statusWrites;
};

class CFakeShellFrame : public IShellFrame
{
public:
    void UpdateMediaItem(CMediaItem* item) override
    {
        ++updates;
        lastWidth = item->fileInfo.width;
        lastHeight = item->fileInfo.height;
        lastThumbnail = item->thumbnail != nullptr;
        lastThumbnailPixels = Pixels(item->thumbnail.get());
        // Watching state is noted at call time, so an update between a stop and a start reads
        // "stop update start ".
        events += watching ? "update(watching) " : "update ";
    }
    void RefreshActiveView() override { ++refreshes; }
    bool IsWatching() override { return watching; }
    void StopWatching() override
    {
        watching = false;
        events += "stop ";
    }
    void StartWatching() override
    {
        watching = true;
        events += "start ";
    }

    int updates = 0;
    int refreshes = 0;
    // -1 tells "no update yet" from a width of 0.
    int lastWidth = -1;
    int lastHeight = -1;
    bool lastThumbnail = false;
    // The thumbnail's size and rows, as Pixels makes them.
    std::string lastThumbnailPixels;
    bool watching = true;

    // Two pictures compare equal when size, depth and visible bytes match. A null picture gives an
    // empty string, and a failed lock leaves just the "96x72x24:" prefix.
    static std::string Pixels(CImageBase* picture)
    {
        if (!picture)
            return {};
        std::string rows = std::to_string(picture->width) + "x" + std::to_string(picture->height) + "x" +
                           std::to_string(picture->bpp) + ":";
        CPixelLock lock(picture);
        // Only width * (bpp / 8) bytes of a row are taken, 288 for 96 pixels at 24 bits, which
        // keeps row padding out. Depths below 8 bits add no pixel bytes.
        for (int y = 0; lock.bits && y < picture->height; ++y)
            rows.append(reinterpret_cast<const char*>(lock.Row(y)), static_cast<std::size_t>(picture->width) * (picture->bpp / 8));
        return rows;
    }
    std::string events;
};

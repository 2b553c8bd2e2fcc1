/*
 * Moves a media item's thumbnail to and from a stream through the image record and thumbnail
 * record functions.
 */
#include "Main/library/items/MediaItem.h"

#include "Main/core/image/ImageRecord.h"
#include "Main/core/image/RasterImage.h"
#include "Main/library/stores/ThumbnailRecord.h"

CMediaItem::CMediaItem(const char* path) : fileInfo(path) {}

CMediaItem::~CMediaItem() = default;

int CMediaItem::ReadThumbnail(CByteStream* stream)
{
    std::unique_ptr<CRasterImage> picture = ReadImageRecordFromStream(stream);
    // A failed read returns before the assignment, so the earlier thumbnail stays.
    if (!picture)
        return 0;
    thumbnail = std::move(picture);
    return 1;
}

int CMediaItem::WriteThumbnail(CByteStream* stream)
{
    return WriteThumbnailRecord(thumbnail.get(), stream);
}

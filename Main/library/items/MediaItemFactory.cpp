/*
 * Turns a path's extension into a new media item: the extension finds a format row, the row's
 * reader indexes a table of maker functions, and the chosen maker constructs the item. The makers
 * share one signature so that they fit the table.
 */
#include "Main/library/items/MediaItemFactory.h"

#include "Main/core/codecs/MediaFormats.h"
#include "Main/library/items/DShowVideoItem.h"
#include "Main/library/items/ImageItem.h"
#include "Main/library/items/MpegVideoItem.h"
#include "Main/library/items/MusicItem.h"
#include "Main/library/items/QuickTimeVideoItem.h"

#include <iterator>

namespace {

using MakeItem = std::unique_ptr<CMediaItem> (*)(const char* path, int rangeStart, int rangeLength);

// One template serves the three video classes, as each constructor takes the path, range start and
// range length.
template <class TVideoItem>
std::unique_ptr<CMediaItem> MakeVideoItem(const char* path, int rangeStart, int rangeLength)
{
    return std::make_unique<TVideoItem>(path, rangeStart, rangeLength);
}

std::unique_ptr<CMediaItem> MakeMusicItem(const char* path, int, int)
{
    return std::make_unique<CMusicItem>(path);
}

std::unique_ptr<CMediaItem> MakePictureItem(const char* path, int, int)
{
    return std::make_unique<CImageItem>(path);
}

// The item of each reader of the format table, in the order of eMediaItemReader.
constexpr MakeItem kItemMakers[] = {
    &MakePictureItem,
    &MakeVideoItem<CMpegVideoItem>,
    &MakeVideoItem<CDShowVideoItem>,
    &MakeVideoItem<CQuickTimeVideoItem>,
    &MakeMusicItem,
};
// This checks only the count, which must reach Music's index; two swapped makers would still
// compile and build the wrong item, so keep the order by hand.
static_assert(std::size(kItemMakers) == static_cast<std::size_t>(eMediaItemReader::Music) + 1);

} // namespace

std::unique_ptr<CMediaItem> CreateMediaItem(const char* path, int rangeStart, int rangeLength)
{
    if (!path)
        return nullptr;
    // Video and sound by the imports' names; pictures by every name the picture readers take.
    const SMediaFormat* format = FindMediaFormat(MediaFileExtension(path));
    if (!format)
        format = FindPictureFormat(MediaFileExtension(path));
    if (!format)
        return nullptr;
    return kItemMakers[static_cast<std::size_t>(format->itemReader)](path, rangeStart, rangeLength);
}

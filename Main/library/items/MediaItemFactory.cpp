#include "Main/library/items/MediaItemFactory.h"

#include "Main/core/codecs/ImageFile.h"
#include "Main/core/io/PathFunctions.h"
#include "Main/core/text/CaseBlindCompare.h"
#include "Main/library/items/DShowVideoItem.h"
#include "Main/library/items/ImageItem.h"
#include "Main/library/items/MpegVideoItem.h"
#include "Main/library/items/MusicItem.h"
#include "Main/library/items/QuickTimeVideoItem.h"

namespace {

using MakeItem = std::unique_ptr<CMediaItem> (*)(const char* path, int rangeStart, int rangeLength);

struct SItemType
{
    const char* extensions[4];
    MakeItem make;
};

template <class TVideoItem>
std::unique_ptr<CMediaItem> MakeVideoItem(const char* path, int rangeStart, int rangeLength)
{
    return std::make_unique<TVideoItem>(path, rangeStart, rangeLength);
}

std::unique_ptr<CMediaItem> MakeMusicItem(const char* path, int, int)
{
    return std::make_unique<CMusicItem>(path);
}

// Rows are tested in order; a recognised extension ends the search, so that no later row (the
// picture types) claims it.
const SItemType kItemTypes[] = {
    {{".mpg", ".mpeg", ".vob", ".dat"}, &MakeVideoItem<CMpegVideoItem>},
    {{".avi", ".wmv", ".asf", nullptr}, &MakeVideoItem<CDShowVideoItem>},
    {{".mov", ".qt", nullptr, nullptr}, &MakeVideoItem<CQuickTimeVideoItem>},
    {{".mp3", ".wma", ".wav", nullptr}, &MakeMusicItem},
};

} // namespace

std::unique_ptr<CMediaItem> CreateMediaItem(const char* path, int rangeStart, int rangeLength)
{
    if (!path)
        return nullptr;
    const char* extension = FindExtension(path);
    for (const SItemType& type : kItemTypes)
        for (const char* candidate : type.extensions)
            if (candidate && CaseBlindCompare(extension, candidate) == 0)
                return type.make(path, rangeStart, rangeLength);
    if (GetImageFileType(path) != eImageFileUnknown)
        return std::make_unique<CImageItem>(path);
    return nullptr;
}

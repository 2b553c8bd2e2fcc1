#include "Main/sequence/videotools/VideoEditOps.h"

#include "Main/core/image/RasterImage.h"
#include "Main/core/imageops/ConvertImage.h"
#include "Main/core/imageops/FitRect.h"
#include "Main/core/util/ScreenFormat.h"
#include "Main/library/items/MpegVideoItem.h"
#include "Main/library/manager/MediaLibrary.h"

#include <algorithm>
#include <memory>
#include <string>

namespace {

struct SPiece
{
    std::string path;
    int kind = -1;
    std::int64_t start = 0;
    std::int64_t length = 0;
};

bool PieceOf(CMediaLibrary& library, MediaId id, SPiece* piece)
{
    std::unique_ptr<CMediaItem> item = library.CreateMediaItem(id);
    if (!item)
        return false;
    piece->path = item->fileInfo.path;
    piece->kind = item->kind;
    piece->start = item->fileInfo.rangeStart;
    piece->length = item->fileInfo.rangeLength;
    return true;
}

} // namespace

int ApplyKeyFrame(CMediaItem* item, CImageBase* frame, std::uint32_t position)
{
    if (!item || !frame || item->kind != eMediaVideo || frame->width <= 0 || frame->height <= 0)
        return 0;
    RECT fitted{};
    FitRectShrink(frame->width, frame->height, kKeyFrameSide, kKeyFrameSide, &fitted);
    const int w = std::max<int>(fitted.right - fitted.left, 1), h = std::max<int>(fitted.bottom - fitted.top, 1);
    auto thumbnail = std::make_unique<CRasterImage>(w, h, GetScreenFormat().bitsPerPixel == 32 ? 32 : 24);
    if (!ConvertImage(thumbnail.get(), nullptr, frame, nullptr))
        return 0;
    item->thumbnail = std::move(thumbnail);
    item->fileInfo.pictureOffset = static_cast<std::int32_t>(position);
    return 1;
}

int SplitMediaAt(CMediaLibrary& library, MediaId id, std::uint32_t position, MediaId* newId)
{
    if (newId)
        *newId = -1;
    if (id == -1 || position == 0)
        return eSplitNothing;
    if (id < 0) {
        std::unique_ptr<CMediaItem> scene = library.CreateMediaItem(id);
        if (!scene || position >= static_cast<std::uint32_t>(std::max(scene->fileInfo.rangeLength, 0)))
            return eSplitNothing;
        const MediaId made = library.SplitScene(id, static_cast<int>(position));
        if (made == -1)
            return eSplitFailed;
        if (newId)
            *newId = made;
        return eSplitDone;
    }
    std::unique_ptr<CMediaItem> first = library.CreateMediaItem(id);
    std::unique_ptr<CMediaItem> second = library.CreateMediaItem(id);
    if (!first || !second || first->kind != eMediaVideo)
        return eSplitNothing;
    library.UpdateMedia(first.get(), 1);
    library.UpdateMedia(second.get(), 1);
    const std::int64_t length = first->fileInfo.rangeLength;
    if (static_cast<std::int64_t>(position) >= length)
        return eSplitNothing;
    auto* piece = dynamic_cast<CMpegVideoItem*>(second.get());
    if (!piece)
        return eSplitNothing;
    piece->SetRange(first->fileInfo.rangeStart + static_cast<int>(position), static_cast<int>(length - position));
    piece->fileInfo.pictureOffset = 0;
    if (!piece->MakeStartThumbnail())
        return eSplitFailed;
    const std::string path = first->fileInfo.path;
    library.BeginImportSession(nullptr, nullptr, nullptr, 1);
    const MediaId made = library.AddMedia(path.c_str(), piece, 1, 0, 0, 0, 0, nullptr);
    library.EndImportSession();
    if (made < 0)
        return eSplitFailed;
    first->fileInfo.rangeLength = static_cast<std::int32_t>(position);
    if (first->fileInfo.pictureOffset >= static_cast<std::int32_t>(position))
        first->fileInfo.pictureOffset = 0;
    if (auto* video = dynamic_cast<CMpegVideoItem*>(first.get()))
        video->SetRange(first->fileInfo.rangeStart, static_cast<int>(position));
    if (!library.StoreItemInfo(first.get(), id)) {
        // The original keeps its whole length: the new piece would cover part of it twice.
        library.RemoveMedia(made, 1, 0);
        return eSplitFailed;
    }
    if (newId)
        *newId = made;
    return eSplitDone;
}

int CombineMedia(CMediaLibrary& library, const std::vector<MediaId>& ids, std::uint32_t* length)
{
    if (length)
        *length = 0;
    if (ids.size() < 2 || ids.front() == -1)
        return eCombineSingle;
    const MediaId firstId = ids.front();
    if (firstId < 0) {
        // Scenes: the library merges the run of selected scenes from the first.
        for (MediaId id : ids)
            if (id >= 0 || id == -1)
                return eCombineRefused;
        library.MergeScenes(firstId, static_cast<int>(ids.size()));
        if (std::unique_ptr<CMediaItem> merged = library.CreateMediaItem(firstId); merged && length)
            *length = static_cast<std::uint32_t>(std::max(merged->fileInfo.rangeLength, 0));
        return eCombineDone;
    }
    std::vector<SPiece> pieces(ids.size());
    for (std::size_t k = 0; k < ids.size(); ++k)
        if (ids[k] < 0 || !PieceOf(library, ids[k], &pieces[k]))
            return eCombineRefused;
    if (pieces.front().kind != eMediaVideo)
        return eCombineRefused;
    std::int64_t end = pieces.front().start + pieces.front().length;
    for (std::size_t k = 1; k < pieces.size(); ++k) {
        const SPiece& p = pieces[k];
        if (p.kind != pieces.front().kind || p.path != pieces.front().path || p.start != end || p.length <= 0)
            return eCombineRefused;
        end += p.length;
    }
    // Every piece after the first goes; a removal the library skipped (its lock not had) ends
    // the combine there, and the first piece covers only what was really removed.
    std::int64_t combined = pieces.front().length;
    int result = eCombineDone;
    for (std::size_t k = 1; k < ids.size(); ++k) {
        library.RemoveMedia(ids[k], 1, 0);
        if (library.GetFileInfo(ids[k])) {
            result = eCombineFailed;
            break;
        }
        combined += pieces[k].length;
    }
    std::unique_ptr<CMediaItem> first = library.CreateMediaItem(firstId);
    if (!first)
        return eCombineFailed;
    library.UpdateMedia(first.get(), 1);
    first->fileInfo.rangeLength = static_cast<std::int32_t>(combined);
    if (auto* video = dynamic_cast<CMpegVideoItem*>(first.get()))
        video->SetRange(first->fileInfo.rangeStart, static_cast<int>(combined));
    if (!library.StoreItemInfo(first.get(), firstId))
        return eCombineFailed;
    if (length)
        *length = static_cast<std::uint32_t>(combined);
    return result;
}

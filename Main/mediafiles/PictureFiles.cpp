#include "Main/mediafiles/PictureFiles.h"

#include "Main/core/codecs/ImageFile.h"
#include "Main/core/codecs/JpegCodec.h"
#include "Main/core/image/ImageBase.h"
#include "Main/core/imageops/AreaLinearScale.h"
#include "Main/core/imageops/FitRect.h"
#include "Main/core/imageops/FittedImage.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/util/CpuInfo.h"
#include "Main/core/io/ByteStream.h"
#include "Main/core/io/PathFunctions.h"
#include "Main/core/resources/AppResources.h"
#include "Main/library/database/MediaFileInfo.h"
#include "Main/library/items/ImageItem.h"
#include "Main/mediafiles/DisplayPictures.h"
#include "Main/mediafiles/JpegRotation.h"
#include "Main/mediafiles/ShellServices.h"
#include "Platform/shell/Wallpaper.h"
#include "Platform/ui/windows/Screen.h"

#include <cstdint>
#include <string>

namespace {

constexpr int kThumbnailSide = 96;
// Why a turn left a file, as the message naming the pictures left says it.
constexpr unsigned kUnreadableText = 15144;
constexpr unsigned kCutShortText = 15143;
constexpr unsigned kTooLargeText = 15145;
constexpr unsigned kNotWrittenText = 15146;

// The thumbnail the JPEG loader makes of a file from its decode at an eighth of the size: fitted
// into the thumbnail's square as the loader fits it, and scaled down by the loader's own scaler.
// Null where the loader would take the decoded rows as they are.
std::unique_ptr<CImageBase> ThumbnailFromEighthScale(const SEighthScale& eighth)
{
    int w = kThumbnailSide;
    int h = kThumbnailSide;
    FitSizeShrink(eighth.fileWidth, eighth.fileHeight, &w, &h);
    int fittedWidth = kThumbnailSide;
    int fittedHeight = kThumbnailSide;
    if (w != kThumbnailSide || h != kThumbnailSide) {
        RECT fitted{};
        FitRectShrink(w, h, kThumbnailSide, kThumbnailSide, &fitted);
        fittedWidth = fitted.right - fitted.left;
        fittedHeight = fitted.bottom - fitted.top;
    }
    if (fittedWidth == eighth.width && fittedHeight == eighth.height)
        return nullptr;
    auto raster = std::make_unique<CRasterImage>(fittedWidth, fittedHeight, 32);
    if (!raster->pixels)
        return nullptr;
    std::uint8_t* bits = nullptr;
    if (FAILED(raster->Lock(&bits)))
        return nullptr;
    const std::size_t rowBytes = static_cast<std::size_t>(eighth.width) * 4;
    ScaleAreaLinear32(
        eighth.width, eighth.height, [&](int row) { return eighth.pixels.data() + static_cast<std::size_t>(row) * rowBytes; },
        bits, raster->pitch, fittedWidth, fittedHeight, CCpuInfo().level);
    raster->Unlock();
    return raster;
}

} // namespace

unsigned TurnRefusalText(eJpegTurnFailure failure)
{
    switch (failure) {
    case eJpegTurnCutShort: return kCutShortText;
    case eJpegTurnTooLarge: return kTooLargeText;
    case eJpegTurnNotWritten: return kNotWrittenText;
    default: return kUnreadableText;
    }
}

std::unique_ptr<CImageBase> RotateMediaFile(const char* path, MediaId id, int rotation, int width, int height,
                                            int* turnedOut, eJpegTurnFailure* failure)
{
    if (turnedOut)
        *turnedOut = 0;
    if (failure)
        *failure = eJpegTurnUnreadable;
    if (!path || !*path)
        return nullptr;
    IShellLibrary* library = ShellLibrary();
    IShellFrame* frame = ShellFrame();
    const bool restartWatcher = frame && frame->IsWatching();
    if (restartWatcher)
        frame->StopWatching();

    // Rewritten in place through a temporary file beside it, renamed over it once complete. The
    // pixels stand upright then: a kept Orientation tag would turn them once more in viewers.
    // The thumbnail alone is a decode at an eighth of the size for any photo: the turn hands over
    // its pixels, so the file is not read again.
    SEighthScale eighthScale;
    const bool turned = RotateJpegLossless(path, path, rotation, true, width < 0 ? &eighthScale : nullptr, failure) != 0;
    if (turnedOut)
        *turnedOut = turned ? 1 : 0;

    std::unique_ptr<CImageBase> picture;
    std::unique_ptr<CImageBase> thumbnail;
    try {
        // Sides of 8 thumbnails or more: the loader decodes the file at an eighth too.
        if (width < 0 && !eighthScale.pixels.empty() && GetImageFileType(path) == eImageFileJpeg &&
            eighthScale.fileWidth >= 8 * kThumbnailSide && eighthScale.fileHeight >= 8 * kThumbnailSide) {
            thumbnail = ThumbnailFromEighthScale(eighthScale);
            if (!thumbnail)
                thumbnail = LoadImageFile(path, kThumbnailSide, kThumbnailSide, 0, 32, 1);
        } else if (width < 0) {
            thumbnail = LoadImageFile(path, kThumbnailSide, kThumbnailSide, 0, 32, 1);
        } else {
            picture = LoadImageFile(path, width, height, 0, 32, 1);
            if (picture)
                thumbnail = ScaleImageToFit(picture.get(), kThumbnailSide, kThumbnailSide, false);
        }
    } catch (...) {
        // An unreadable file leaves the media without a new thumbnail.
    }

    int oldWidth = -1;
    int oldHeight = -1;
    if (const CMediaFileInfo* info = library ? library->GetFileInfo(id) : nullptr) {
        oldWidth = info->width;
        oldHeight = info->height;
    }
    auto item = std::make_unique<CImageItem>(path);
    item->mediaId = id;
    {
        CWin32FileStream stream(path, 0);
        if (stream.GetHandle() != -1 && stream.GetHandle() != 0)
            item->fileInfo.ReadFileTimes(&stream);
    }
    item->thumbnail = std::move(thumbnail);
    // A failed turn keeps the size the record had.
    const int newWidth = turned ? oldHeight : oldWidth;
    const int newHeight = turned ? oldWidth : oldHeight;
    item->fileInfo.width = static_cast<std::uint16_t>(newWidth);
    item->fileInfo.height = static_cast<std::uint16_t>(newHeight);
    if (frame)
        frame->UpdateMediaItem(item.get());

    if (restartWatcher)
        frame->StartWatching();
    return picture;
}

int EstimateJpegBytes(CImageBase* thumbnail, int width, int height, int quality)
{
    if (!thumbnail || thumbnail->width <= 0 || thumbnail->height <= 0 || width <= 0 || height <= 0)
        return 0;
    const double pixels = static_cast<double>(width) * height;
    // Compressed bytes per pixel fall as pictures grow; the factors hold at qualities 70 and 90 and
    // the straight line through them serves the others.
    double factor70 = 2.25;
    double factor90 = 2.1;
    if (pixels >= 786432) {
        factor70 = 2.7;
        factor90 = 2.5;
    } else if (pixels >= 480000) {
        factor70 = 2.45;
        factor90 = 2.15;
    }
    const double divisor = 0.05 * ((90 - quality) * factor70 + (quality - 70) * factor90);
    const int thumbnailBytes = GetJpegSize(thumbnail, quality);
    if (divisor <= 0 || thumbnailBytes <= 0)
        return 0;
    const double scaled = pixels * thumbnailBytes / (static_cast<double>(thumbnail->width) * thumbnail->height);
    const double estimate = scaled / divisor;
    return estimate >= 2147483647.0 ? 2147483647 : static_cast<int>(estimate);
}

int EstimateJpegSize(MediaId id, int width, int height, int quality)
{
    IShellLibrary* library = ShellLibrary();
    std::unique_ptr<CMediaItem> item = library ? library->CreateMediaItem(id) : nullptr;
    if (!item)
        return 0;
    library->UpdateMedia(item.get(), 2);
    const int kind = library->GetMediaKind(id);
    const int fileSize = item->fileInfo.size > 2147483647 ? 2147483647 : static_cast<int>(item->fileInfo.size);
    if (kind == eMediaVideo || kind == eMediaMusic)
        return fileSize;
    if (kind == eMediaVideoScene) {
        width = item->fileInfo.width;
        height = item->fileInfo.height;
    }
    if (width == 0 || height == 0)
        return fileSize;
    return item->thumbnail ? EstimateJpegBytes(item->thumbnail.get(), width, height, quality) : 0;
}

int SetAsWallpaper(MediaId id, const char* path, std::string* error)
{
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    // Kept where the desktop can still find it after a restart, which the temporary folder is not.
    const std::string folder = AppResources().DataPath("Wallpaper") + "/";
    CreateDirectoryChain(folder.c_str());
    std::string file;
    MakeUniqueFileName(path, file, folder.c_str());
    RenameExtension(file, ".BMP");
    std::unique_ptr<CImageBase> picture = LoadMediaPicture(path, id, width, height);
    if (!picture || !SaveBmpImage(picture.get(), file.c_str())) {
        if (error)
            *error = "The picture could not be prepared as a wallpaper.";
        return 0;
    }
    return SetWallpaper(file.c_str(), kWallpaperCentre, error);
}

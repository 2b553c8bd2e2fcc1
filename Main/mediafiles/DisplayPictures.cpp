/*
 * Gets pictures for display by trying the real media first and falling back on what the library
 * has stored. Loading goes through the image codec or the library item, and a failure there leads
 * to the large thumbnail only for media on a disc. Drawing works the other way round: it starts
 * from the stored picture and returns 0 to hand the job back to the caller. Both take the library
 * from ShellLibrary() and do without it when it is null. The display capability is the one state
 * kept between calls.
 */
#include "Main/mediafiles/DisplayPictures.h"

#include "Main/core/codecs/ImageFile.h"
#include "Main/core/display/DDrawDisplay.h"
#include "Main/core/image/ImageView.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/imageops/ConvertImage.h"
#include "Main/core/imageops/FitRect.h"
#include "Main/core/imageops/FittedImage.h"
#include "Main/core/imageops/ImageOps.h"
#include "Main/core/util/ScreenFormat.h"
#include "Main/mediafiles/ShellServices.h"
#include "Platform/base/FileSystem.h"
#include "Platform/ui/windows/UiApplication.h"
#include "Platform/ui/windows/Wnd.h"

namespace {

constexpr int kFileOnDisc = 2;
// Wider targets show the real picture unless the file is out of reach.
constexpr int kLargestStoredDraw = 400;
// Blits that convert colour spaces (the display driver's capability bit).
constexpr DWORD kBltFourCc = 0x100;

// -1 until the display has been asked; 0 is a valid answer and is kept too.
int g_displayCapability = -1;

} // namespace

std::unique_ptr<CImageBase> LoadMediaPicture(const char* path, MediaId id, int width, int height)
{
    IShellLibrary* library = ShellLibrary();
    std::unique_ptr<CImageBase> picture;
    if (!path || GetImageFileType(path) == eImageFileUnknown) {
        std::unique_ptr<CMediaItem> item = library ? library->CreateMediaItem(id) : nullptr;
        if (!item)
            return nullptr;
        // The recorded size replaces the arguments themselves, so a thumbnail used further down is
        // fitted to it as well.
        if (width == -1) {
            width = item->fileInfo.width;
            height = item->fileInfo.height;
        }
        try {
            picture = item->LoadPicture(width, height, 32, nullptr);
        } catch (...) {
            picture.reset();
        }
    } else {
        try {
            picture = LoadImageFile(path, width, height, 0, 32, 1);
        } catch (...) {
            picture.reset();
        }
    }
    if (picture)
        return picture;
    if (!library || library->GetFileStatus(id) != kFileOnDisc)
        return nullptr;
    std::unique_ptr<CImageBase> thumbnail = library->GetLargeThumbnail(id, 0);
    // A width of -1 is still here after the image file branch; with no size to fit, the thumbnail
    // goes out as stored.
    if (!thumbnail || width <= 0)
        return thumbnail;
    std::unique_ptr<CImageBase> fitted = ScaleImageToFit(thumbnail.get(), width, height, false);
    return fitted ? std::move(fitted) : std::move(thumbnail);
}

int DrawOfflineThumbnail(CMediaItem* item, CImageBase* target, int a, int b, int enlarge)
{
    IShellLibrary* library = ShellLibrary();
    if (!item || !target || !library || target->width <= 0 || target->height <= 0)
        return 0;
    // Up to 400 pixels the file's state does not matter. Above that the path is probed only for an
    // item on a disc, as the first test settles the others.
    if (target->width > kLargestStoredDraw &&
        (library->GetFileStatus(item->mediaId) != kFileOnDisc || PathExists(item->fileInfo.path.c_str())))
        return 0;
    std::unique_ptr<CImageBase> source = library->GetLargeThumbnail(item->mediaId, 0);
    if (!source)
        source = library->LoadPreview(item, target->bpp);
    if (!source || source->width <= 0 || source->height <= 0)
        return 0;

    RECT placed{0, 0, target->width, target->height};
    if (a != 0 && b != 0) {
        // The target's height in square pixels of the display aspect.
        int squareHeight = b * target->width / a;
        // Also the divisor below, so it must not be 0.
        if (squareHeight < 1)
            squareHeight = 1;
        if (enlarge)
            FitRect(source->width, source->height, target->width, squareHeight, &placed);
        else
            FitRectShrink(source->width, source->height, target->width, squareHeight, &placed);
        // Back from square pixels to target rows: for 16:9 on 352x288 squareHeight is 9 * 352 / 16
        // = 198, and a bottom of 198 becomes 198 * 288 / 198 = 288.
        placed.top = static_cast<LONG>(static_cast<std::int64_t>(placed.top) * target->height / squareHeight);
        placed.bottom = static_cast<LONG>(static_cast<std::int64_t>(placed.bottom) * target->height / squareHeight);
    }
    const bool whole = placed.left == 0 && placed.top == 0 && placed.right == target->width &&
                       placed.bottom == target->height;
    if (whole) {
        ConvertImage(target, nullptr, source.get(), nullptr);
        return 1;
    }
    FillOutsideRect(target, placed.left, placed.top, placed.right - placed.left, placed.bottom - placed.top, 0);
    CImageView view(target, &placed);
    ConvertImage(&view, nullptr, source.get(), nullptr);
    return 1;
}

std::unique_ptr<CRasterImage> CreateScreenPicture(int width, int height)
{
    return std::make_unique<CRasterImage>(width, height, GetScreenFormat().bitsPerPixel, false);
}

int HasDisplayCapability()
{
    if (g_displayCapability >= 0)
        return g_displayCapability;
    CWnd* main = AfxGetMainWnd();
    CDDrawDisplay display(main ? main->GetSafeHwnd() : nullptr, DDSCL_NORMAL);
    // Stored only once the display was made: if that throws, the value stays -1 and the next call
    // tries again.
    g_displayCapability = static_cast<int>(display.caps & kBltFourCc);
    return g_displayCapability;
}

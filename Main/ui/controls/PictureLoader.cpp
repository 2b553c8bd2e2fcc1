#include "Main/ui/controls/PictureLoader.h"

#include "Main/core/codecs/ImageFile.h"
#include "Main/core/image/ImageCopy.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/imageops/FittedImage.h"

#include <cstdlib>

namespace {

constexpr int kMarkSize = 48;
constexpr std::uint8_t kMarkFace = 160;
constexpr std::uint8_t kMarkEdge = 96;
constexpr std::uint8_t kMarkCross = 232;

std::unique_ptr<CImageBase>& SkinMark()
{
    static std::unique_ptr<CImageBase> mark;
    return mark;
}

// A grey tile with a dark edge and a light cross; grey only, so the channel order of the picture
// does not matter, and symmetric, so neither does its row order.
std::unique_ptr<CImageBase> BuiltInMark()
{
    const SRgbColor face{kMarkFace, kMarkFace, kMarkFace};
    std::unique_ptr<CImageBase> mark = CRasterImage::CreateFilled(kMarkSize, kMarkSize, 24, &face);
    std::uint8_t* bits = nullptr;
    if (!mark || FAILED(mark->Lock(&bits)) || !bits)
        return mark;
    for (int y = 0; y < kMarkSize; ++y) {
        for (int x = 0; x < kMarkSize; ++x) {
            std::uint8_t value = kMarkFace;
            if (x == 0 || y == 0 || x == kMarkSize - 1 || y == kMarkSize - 1)
                value = kMarkEdge;
            else if (x >= 6 && x < kMarkSize - 6 && (std::abs(x - y) <= 1 || std::abs(x + y - (kMarkSize - 1)) <= 1))
                value = kMarkCross;
            std::uint8_t* p = bits + static_cast<std::ptrdiff_t>(y) * mark->pitch + 3 * x;
            p[0] = p[1] = p[2] = value;
        }
    }
    mark->Unlock();
    return mark;
}

std::unique_ptr<CImageBase> MissingPicture(int width, int height)
{
    std::unique_ptr<CImageBase> mark = SkinMark() ? CloneImage(SkinMark().get()) : BuiltInMark();
    if (mark && (mark->width > width || mark->height > height)) {
        if (auto fitted = ScaleImageToFit(mark.get(), width, height, false))
            return fitted;
    }
    return mark;
}

} // namespace

std::unique_ptr<CImageBase> LoadPictureGuarded(const char* path, int width, int height)
{
    if (!path || !*path || width <= 0 || height <= 0 || GetImageFileType(path) == eImageFileUnknown)
        return nullptr;
    std::unique_ptr<CImageBase> picture;
    try {
        picture = LoadImageFile(path, width, height, 0, 24, 1);
        if (picture && (picture->width > width || picture->height > height))
            picture = ScaleImageToFit(picture.get(), width, height, false);
    } catch (...) {
        // A decoder's fault ends in the mark like an unreadable file.
        picture.reset();
    }
    if (picture)
        return picture;
    try {
        return MissingPicture(width, height);
    } catch (...) {
        return nullptr;
    }
}

void SetMissingPicture(CImageBase* picture)
{
    SkinMark() = picture ? CloneImage(picture) : nullptr;
}

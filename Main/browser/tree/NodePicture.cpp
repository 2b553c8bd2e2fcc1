/*
 * Builds small 32-bit pictures: the source is converted to 32 bits, cropped, given an optional
 * mark and then edged with a shadow written straight into the pixels. The order matters, because
 * the edge lines overwrite whatever the crop and the mark left in the last three rows and columns.
 * The other two functions prepare a mark and a recoloured copy, and answer null when there is
 * nothing to work on.
 */
#include "Main/browser/tree/NodePicture.h"

#include "Main/core/image/ImageCopy.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/imageops/ConvertImage.h"
#include "Main/core/imageops/FitRect.h"
#include "Main/core/imageops/ImageOps.h"

#include <cstdint>

namespace {

void PutPixel(CRasterImage& picture, std::uint8_t* bits, int x, int y, std::uint32_t colour)
{
    if (x < 0 || y < 0 || x >= picture.width || y >= picture.height)
        return;
    *reinterpret_cast<std::uint32_t*>(bits + static_cast<std::ptrdiff_t>(y) * picture.pitch + x * 4) = colour;
}

} // namespace

std::unique_ptr<CRasterImage> MakeNodePicture(CImageBase* source, int size, CImageBase* mark, COLORREF background)
{
    // The edges take three rows and columns, so 4 is the smallest size that leaves a pixel of
    // picture.
    if (size < 4)
        return nullptr;
    auto result = std::make_unique<CRasterImage>(size, size, 32);
    const int w = source && source->width > 0 ? source->width : 32;
    const int h = source && source->height > 0 ? source->height : 32;
    std::unique_ptr<CRasterImage> work;
    if (source && source->width > 0 && source->height > 0) {
        work = std::make_unique<CRasterImage>(w, h, 32);
        if (!ConvertImage(work.get(), nullptr, source, nullptr))
            work.reset();
    }
    // Without a usable source, or when its conversion fails, a grey picture of the same w x h goes
    // through the same crop.
    if (!work) {
        const SRgbColor grey{0x80, 0x80, 0x80};
        work = CRasterImage::CreateFilled(w, h, 32, &grey);
    }
    RECT box{};
    RECT crop{};
    // The crop is chosen for the square left of and above the edges: 21 x 21 for a size of 24.
    FitRectFill(w, h, size - 3, size - 3, &box, &crop);
    ConvertImage(result.get(), nullptr, work.get(), &crop);
    if (mark)
        PasteImage(result.get(), 0, 0, mark, nullptr);

    // A COLORREF keeps red in its low byte, the pixels keep blue there: 0x0000FF becomes 0xFF0000.
    const std::uint32_t back = SwapRedBlue(background) & 0xFFFFFF;
    std::uint8_t* bits = nullptr;
    if (result->Lock(&bits) != 0 || !bits)
        return result;
    for (int y = 0; y < size; ++y) {
        PutPixel(*result, bits, size - 1, y, back);
        PutPixel(*result, bits, size - 2, y, 0xA9A9A9);
        PutPixel(*result, bits, size - 3, y, 0x727272);
    }
    for (int x = 0; x < size; ++x)
        PutPixel(*result, bits, x, size - 1, back);
    // Each shadow row stops where the column of its own shade stands, so the lines meet in a clean
    // corner.
    for (int x = 0; x < size - 2; ++x)
        PutPixel(*result, bits, x, size - 2, 0xA9A9A9);
    for (int x = 0; x < size - 3; ++x)
        PutPixel(*result, bits, x, size - 3, 0x727272);
    result->Unlock();
    return result;
}

std::unique_ptr<CRasterImage> MakeVideoMark(CImageBase* skinPicture)
{
    if (!skinPicture || skinPicture->width <= 0 || skinPicture->height <= 0)
        return nullptr;
    auto mark = std::make_unique<CRasterImage>(10, 10, 32);
    if (!ConvertImage(mark.get(), nullptr, skinPicture, nullptr))
        return nullptr;
    return mark;
}

std::unique_ptr<CImageBase> CornerReplacedCopy(CImageBase* picture, COLORREF background)
{
    if (!picture)
        return nullptr;
    std::unique_ptr<CImageBase> copy = CloneImage(picture);
    if (copy)
        ReplaceCornerColor(copy.get(), SwapRedBlue(background) & 0xFFFFFF);
    return copy;
}

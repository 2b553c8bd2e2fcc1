#include "Main/effects/captions/CaptionDrawing.h"

#include "Main/core/image/ImageView.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/imageops/ConvertImage.h"
#include "Main/core/imageops/ImageOps.h"

#include <algorithm>

namespace caption {

namespace {

int ClampCoordinate(std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, -(1 << 30), 1 << 30)); }

} // namespace

void DrawMask(CImageBase* picture, std::int64_t x, std::int64_t y, CImageBase* mask, std::uint32_t colour,
              std::int64_t weight)
{
    if (!mask)
        return;
    DrawMaskPart(picture, x, y, mask, 0, 0, mask->width, mask->height, colour, weight);
}

void DrawMaskPart(CImageBase* picture, std::int64_t x, std::int64_t y, CImageBase* mask, std::int64_t left,
                  std::int64_t top, std::int64_t right, std::int64_t bottom, std::uint32_t colour,
                  std::int64_t weight)
{
    if (!picture || !mask || weight <= 0)
        return;
    if (left < 0) {
        x -= left;
        left = 0;
    }
    if (top < 0) {
        y -= top;
        top = 0;
    }
    right = std::min<std::int64_t>(right, mask->width);
    bottom = std::min<std::int64_t>(bottom, mask->height);
    if (right <= left || bottom <= top)
        return;
    const int alpha = static_cast<int>(std::min(weight, kFull));
    if (left == 0 && top == 0 && right == mask->width && bottom == mask->height) {
        FillMaskedColor(picture, ClampCoordinate(x), ClampCoordinate(y), mask, colour, alpha);
        return;
    }
    RECT rect{static_cast<LONG>(left), static_cast<LONG>(top), static_cast<LONG>(right), static_cast<LONG>(bottom)};
    CImageView view(mask, &rect);
    FillMaskedColor(picture, ClampCoordinate(x), ClampCoordinate(y), &view, colour, alpha);
}

std::unique_ptr<CImageBase> MakeBlack(int width, int height, int bpp)
{
    if (width < 1 || height < 1)
        return nullptr;
    return CRasterImage::CreateFilled(width, height, bpp, nullptr);
}

std::unique_ptr<CImageBase> MakeFilled(int width, int height, int bpp, std::uint32_t colour)
{
    if (width < 1 || height < 1)
        return nullptr;
    const SRgbColor rgb{static_cast<std::uint8_t>(colour >> 16), static_cast<std::uint8_t>(colour >> 8),
                        static_cast<std::uint8_t>(colour)};
    return CRasterImage::CreateFilled(width, height, bpp, &rgb);
}

std::unique_ptr<CImageBase> StretchCopy(CImageBase* mask, int width, int height, int bpp)
{
    if (!mask)
        return nullptr;
    auto copy = MakeBlack(width, height, bpp);
    if (copy)
        ConvertImage(copy.get(), nullptr, mask, nullptr);
    return copy;
}

void StretchInto(CImageBase* picture, int left, int top, int right, int bottom, CImageBase* mask)
{
    if (!picture || !mask || right <= left || bottom <= top)
        return;
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, picture->width);
    bottom = std::min(bottom, picture->height);
    if (right <= left || bottom <= top)
        return;
    RECT rect{left, top, right, bottom};
    ConvertImage(picture, &rect, mask, nullptr);
}

CImageBase* Fit(CImageBase* mask, int roomWidth, int roomHeight, int bpp, std::unique_ptr<CImageBase>& holder,
                bool alwaysCopy)
{
    if (!mask)
        return nullptr;
    if (!alwaysCopy && mask->width <= roomWidth && mask->height <= roomHeight)
        return mask;
    holder = StretchCopy(mask, std::min(mask->width, roomWidth), std::min(mask->height, roomHeight), bpp);
    return holder.get();
}

std::unique_ptr<CImageBase> Part(CImageBase* picture, int left, int top, int right, int bottom)
{
    if (!picture || left < 0 || top < 0 || right > picture->width || bottom > picture->height || right <= left ||
        bottom <= top)
        return nullptr;
    RECT rect{left, top, right, bottom};
    return std::make_unique<CImageView>(picture, &rect);
}

void SlideInFromLeft(CImageBase* picture, CImageBase* text, std::int64_t u, std::int64_t length, int y,
                     std::uint32_t colour, std::int64_t weight)
{
    if (!picture || !text || length < 1)
        return;
    const std::int64_t x = text->width, p = (x / 2 + picture->width / 2) * u / length;
    DrawMaskPart(picture, std::max<std::int64_t>(p - x, 0), y, text, std::max<std::int64_t>(x - p, 0), 0, x,
                 text->height, colour, weight);
}

void SlideInFromRight(CImageBase* picture, CImageBase* text, std::int64_t u, std::int64_t length, int y,
                      std::uint32_t colour, std::int64_t weight)
{
    if (!picture || !text || length < 1)
        return;
    const std::int64_t x = text->width, a = (x / 2 + picture->width / 2) * u / length;
    DrawMaskPart(picture, picture->width - a, y, text, 0, 0, std::min(a, x), text->height, colour, weight);
}

void SlideOutToRight(CImageBase* picture, CImageBase* text, std::int64_t u, std::int64_t length, int y,
                     std::uint32_t colour, std::int64_t weight)
{
    if (!picture || !text || length < 1)
        return;
    const std::int64_t x = text->width, w = picture->width, o = (x / 2 + w / 2) * u / length;
    const std::int64_t left = w / 2 - x / 2 + o;
    if (left >= w)
        return;
    DrawMaskPart(picture, left, y, text, 0, 0, std::min(x, w - left), text->height, colour, weight);
}

void SlideOutToLeft(CImageBase* picture, CImageBase* text, std::int64_t u, std::int64_t length, int y,
                    std::uint32_t colour, std::int64_t weight)
{
    if (!picture || !text || length < 1)
        return;
    const std::int64_t x = text->width, w = picture->width, o = (x / 2 + w / 2) * u / length;
    if (w / 2 - x / 2 < o)
        DrawMaskPart(picture, 0, y, text, o - (w / 2 - x / 2), 0, x, text->height, colour, weight);
    else
        DrawMask(picture, w / 2 - x / 2 - o, y, text, colour, weight);
}

void DrawStill(CImageBase* picture, CImageBase* text, int y, std::uint32_t colour, std::int64_t weight)
{
    if (picture && text)
        DrawMask(picture, picture->width / 2 - text->width / 2, y, text, colour, weight);
}

} // namespace caption

#pragma once

// Small pictures for the caption tests and what is read back from them.

#include "Main/core/image/ImageBase.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/imageops/ImageOps.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace captiontest {

constexpr std::uint32_t kGrey = 0x404040;

inline std::unique_ptr<CRasterImage> MakePicture(int width, int height, std::uint32_t colour = kGrey, int bpp = 32)
{
    SRgbColor rgb{static_cast<std::uint8_t>(colour >> 16), static_cast<std::uint8_t>(colour >> 8),
                  static_cast<std::uint8_t>(colour)};
    return CRasterImage::CreateFilled(width, height, bpp, &rgb);
}

inline int Channel(std::uint32_t colour, int shift) { return static_cast<int>((colour >> shift) & 0xFF); }

inline bool Near(std::uint32_t a, std::uint32_t b, int tolerance)
{
    for (int shift : {0, 8, 16})
        if (std::abs(Channel(a, shift) - Channel(b, shift)) > tolerance)
            return false;
    return true;
}

// The bounding box of the pixels that differ from the reference picture (empty when none).
struct SChange
{
    int left = 0, top = 0, right = 0, bottom = 0, count = 0;
    bool Empty() const { return count == 0; }
};

inline SChange Changed(CImageBase* picture, CImageBase* reference)
{
    SChange c{1 << 30, 1 << 30, -1, -1, 0};
    for (int y = 0; y < picture->height; ++y)
        for (int x = 0; x < picture->width; ++x)
            if (GetPixelColor(picture, x, y) != GetPixelColor(reference, x, y)) {
                c.left = std::min(c.left, x);
                c.top = std::min(c.top, y);
                c.right = std::max(c.right, x + 1);
                c.bottom = std::max(c.bottom, y + 1);
                ++c.count;
            }
    if (c.count == 0)
        return SChange{};
    return c;
}

// How many pixels are within the tolerance of the colour.
inline int CountColour(CImageBase* picture, std::uint32_t colour, int tolerance)
{
    int n = 0;
    for (int y = 0; y < picture->height; ++y)
        for (int x = 0; x < picture->width; ++x)
            n += Near(GetPixelColor(picture, x, y), colour, tolerance) ? 1 : 0;
    return n;
}

} // namespace captiontest

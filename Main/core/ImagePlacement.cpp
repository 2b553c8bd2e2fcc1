#include "Main/core/ImagePlacement.h"

#include "Main/core/AreaLinearScale.h"
#include "Main/core/CpuInfo.h"
#include "Main/core/ImageView.h"
#include "Main/core/Memory.h"
#include "Main/core/RasterImage.h"

#include <algorithm>
#include <cstring>
#include <vector>

int FitRectInBox(int sw, int sh, int bw, int bh, bool enlarge, int* left, int* top, int* right, int* bottom)
{
    std::int64_t w = sw, h = sh;
    if (enlarge || sw > bw || sh > bh)
    {
        const std::int64_t a = std::int64_t{sw} * bh, b = std::int64_t{sh} * bw;
        if (a == b)
        {
            w = bw;
            h = bh;
        }
        else if (a < b)
        {
            w = (a + sh / 2) / sh;
            h = bh;
        }
        else
        {
            w = bw;
            h = (b + sw / 2) / sw;
        }
    }
    w = std::max<std::int64_t>(w, 1);
    h = std::max<std::int64_t>(h, 1);
    *left = static_cast<int>((bw - w) >> 1);
    *top = static_cast<int>((bh - h) >> 1);
    *right = *left + static_cast<int>(w);
    *bottom = *top + static_cast<int>(h);
    return *right;
}

namespace {

// Fills the part of an RGB picture outside the rectangle with the colour (0x00RRGGBB).
void FillOutside(CImageBase* image, const RECT& inner, int color)
{
    std::uint8_t* bits = nullptr;
    if (SUCCEEDED(image->Lock(&bits)) && bits && image->bpp >= 8)
    {
        const int n = image->bpp / 8;
        const std::uint64_t value = PackFillColor((color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF, image->bpp);
        auto fill = [&](int x0, int x1, int y) {
            if (x1 > x0)
                FillPixels(bits + static_cast<std::ptrdiff_t>(y) * image->pitch + static_cast<std::ptrdiff_t>(x0) * n,
                           value, static_cast<std::size_t>(x1 - x0) * n, n);
        };
        for (int y = 0; y < image->height; ++y)
        {
            if (y < inner.top || y >= inner.bottom)
                fill(0, image->width, y);
            else
            {
                fill(0, std::clamp<int>(inner.left, 0, image->width), y);
                fill(std::clamp<int>(inner.right, 0, image->width), image->width, y);
            }
        }
    }
    image->Unlock();
}

} // namespace

std::unique_ptr<CImageView> PlaceForAspect(CImageBase* target, int fileWidth, int fileHeight, int aspectX, int aspectY,
                                           int marginColor, int enlarge)
{
    if (aspectX == 0 || aspectY == 0 || fileWidth <= 0 || fileHeight <= 0)
        return nullptr;
    const int W = target->width;
    const int H = target->height;
    const int aspectHeight = static_cast<int>(std::max<std::int64_t>(std::int64_t{aspectY} * W / aspectX, 1));
    int l, t, r, b;
    FitRectInBox(fileWidth, fileHeight, W, aspectHeight, enlarge != 0, &l, &t, &r, &b);
    RECT placed{l, static_cast<LONG>(std::int64_t{t} * H / aspectHeight), r,
                static_cast<LONG>(std::int64_t{b} * H / aspectHeight)};
    if (placed.left == 0 && placed.top == 0 && placed.right == W && placed.bottom == H)
        return nullptr;
    if (marginColor >= 0)
        FillOutside(target, placed, marginColor);
    return std::make_unique<CImageView>(target, &placed);
}

int ScaleRasterInto(CImageBase* destination, CImageBase* source)
{
    if (!destination || !source || (destination->bpp != 24 && destination->bpp != 32))
        return 0;
    const int sbpp = source->bpp;
    if (sbpp != 8 && sbpp != 24 && sbpp != 32)
        return 0;
    const std::uint8_t* palette = nullptr;
    if (sbpp == 8)
        if (auto* raster = dynamic_cast<CRasterImage*>(source))
            palette = raster->palette;

    std::uint8_t* src = nullptr;
    std::uint8_t* dst = nullptr;
    int result = 0;
    if (SUCCEEDED(source->Lock(&src)) && src && SUCCEEDED(destination->Lock(&dst)) && dst)
    {
        try
        {
            const int sw = source->width, sh = source->height;
            const int dw = destination->width, dh = destination->height;
            std::vector<std::uint8_t> unitRow(static_cast<std::size_t>(sw) * 4, 0);
            auto rowAt = [&](int i) -> const std::uint8_t* {
                const std::uint8_t* s = src + static_cast<std::ptrdiff_t>(i) * source->pitch;
                if (sbpp == 32)
                    return s;
                for (int x = 0; x < sw; ++x)
                {
                    std::uint8_t* u = &unitRow[4 * static_cast<std::size_t>(x)];
                    if (sbpp == 24)
                        std::memcpy(u, s + 3 * x, 3);
                    else if (palette)
                        std::memcpy(u, palette + 4 * s[x], 3);
                    else
                        u[0] = u[1] = u[2] = s[x];
                }
                return unitRow.data();
            };
            auto emit = [&](int y, const std::uint8_t* units) {
                std::uint8_t* o = dst + static_cast<std::ptrdiff_t>(y) * destination->pitch;
                if (destination->bpp == 32)
                    std::memcpy(o, units, static_cast<std::size_t>(dw) * 4);
                else
                    for (int x = 0; x < dw; ++x)
                        std::memcpy(o + 3 * x, units + 4 * x, 3);
            };
            if (sw == dw && sh == dh)
            {
                for (int y = 0; y < dh; ++y)
                    emit(y, rowAt(y));
            }
            else if (destination->bpp == 32)
                ScaleAreaLinear32(sw, sh, rowAt, dst, destination->pitch, dw, dh, CCpuInfo().level);
            else
            {
                std::vector<std::uint8_t> scaled(static_cast<std::size_t>(dw) * dh * 4);
                ScaleAreaLinear32(sw, sh, rowAt, scaled.data(), static_cast<std::ptrdiff_t>(dw) * 4, dw, dh,
                                  CCpuInfo().level);
                for (int y = 0; y < dh; ++y)
                    emit(y, scaled.data() + static_cast<std::size_t>(y) * dw * 4);
            }
            result = 1;
        }
        catch (...)
        {
            result = 0;
        }
    }
    destination->Unlock();
    source->Unlock();
    return result;
}

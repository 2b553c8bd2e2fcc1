/*
 * Fills, tints, masks, blends and colour-keys pixels in place, and makes key masks. Most calls cut
 * their rectangle to the picture first, then lock the pixels and walk the rows with source and
 * mask offset by what was cut off. RGB pictures are handled as blue, green, red bytes, while
 * planar pictures have the colour converted to Y, U and V and each plane treated separately.
 * Blends are integer lerps with a shift. Being clipped away entirely counts as success in the
 * calls that return a result.
 */
#include "Main/core/imageops/ImageOps.h"

#include "Main/core/image/ImageBase.h"
#include "Main/core/image/PixelLock.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/image/SurfaceOps.h"
#include "Main/core/image/Yuv.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// A rectangle already cut to a picture by ClipTo, so the loops that use it need no bounds tests of
// their own.
struct SClip {
    int x0, y0, x1, y1; // inside the picture, right and bottom exclusive
    bool Empty() const { return x0 >= x1 || y0 >= y1; }
};

// Takes 64-bit values so that x + w cannot overflow for int inputs. In a picture 100 wide, x = -20
// with w = 50 gives x0 = 0 and x1 = 30; a caller reading a second picture then starts it at x0 - x
// = 20. A negative size counts as zero and gives an empty clip.
SClip ClipTo(const CImageBase* p, int64_t x, int64_t y, int64_t w, int64_t h)
{
    SClip c;
    c.x0 = static_cast<int>(std::clamp<int64_t>(x, 0, p->width));
    c.y0 = static_cast<int>(std::clamp<int64_t>(y, 0, p->height));
    c.x1 = static_cast<int>(std::clamp<int64_t>(x + std::max<int64_t>(w, 0), 0, p->width));
    c.y1 = static_cast<int>(std::clamp<int64_t>(y + std::max<int64_t>(h, 0), 0, p->height));
    return c;
}

uint8_t Blue(uint32_t c) { return static_cast<uint8_t>(c); }
uint8_t Green(uint32_t c) { return static_cast<uint8_t>(c >> 8); }
uint8_t Red(uint32_t c) { return static_cast<uint8_t>(c >> 16); }

bool IsRgb(const CImageBase* p)
{
    return p->kind == eImageRaster || p->kind == eImageSurface;
}

// The fourth byte is ignored, so results compare directly with 0x00RRGGBB colours. An 8-bit value
// is taken as a grey level, without looking at a palette: 0x40 becomes 0x404040.
uint32_t ColourAt(const uint8_t* p, int bytesPerPixel)
{
    if (bytesPerPixel == 1)
        return p[0] * 0x010101u;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
}

// x1 must not be below x0: the difference is passed to memset as an unsigned size.
void FillPlaneRect(uint8_t* plane, int pitch, int x0, int y0, int x1, int y1, uint8_t value)
{
    for (int y = y0; y < y1; ++y)
        std::memset(plane + static_cast<ptrdiff_t>(y) * pitch + x0, value, x1 - x0);
}

void FillYuvRect(CYUV* yuv, const SClip& c, uint32_t colour)
{
    CPixelLock lock(yuv);
    if (!lock.bits)
        return;
    const SYuvBytes v = RgbToYuv(Red(colour), Green(colour), Blue(colour));
    FillPlaneRect(lock.bits, yuv->yPitch, c.x0, c.y0, c.x1, c.y1, v.y);
    if (yuv->format == eYuvGrey)
        return;
    // The bits per pixel tell the chroma layout: below 16 it is halved both ways, from 16 to below
    // 24 only across, and at 24 it is full size.
    const int sx = yuv->bpp < 24 ? 2 : 1, sy = yuv->bpp < 16 ? 2 : 1;
    // Every chroma sample the rectangle touches.
    const int cx0 = c.x0 / sx, cx1 = std::min((c.x1 + sx - 1) / sx, yuv->uPitch);
    // Rounds outwards. Luma rows 3 to 5 with sy = 2 give cy0 = 1 and cy1 = 3, so chroma rows 1 and
    // 2 are written, and the first of them also colours luma row 2.
    const int cy0 = c.y0 / sy, cy1 = std::min((c.y1 + sy - 1) / sy, yuv->ChromaHeight());
    // The planes lie one after another in the buffer: luma, then U at ySize, then V at ySize +
    // uSize.
    FillPlaneRect(lock.bits + yuv->ySize, yuv->uPitch, cx0, cy0, cx1, cy1, v.u);
    FillPlaneRect(lock.bits + yuv->ySize + yuv->uSize, yuv->vPitch, cx0, cy0, cx1, cy1, v.v);
}

// Chooses the way to write by kind: direct pixels for RGB, the surface operations for YUY2
// surfaces, planes for a CYUV. Without surface operations a YUY2 picture is left unchanged.
void FillClipped(CImageBase* picture, const SClip& c, uint32_t colour)
{
    if (c.Empty())
        return;
    if (IsRgb(picture)) {
        CPixelLock lock(picture);
        if (lock.bits)
            FillRectPixels(lock.bits, picture->pitch, picture->bpp / 8, c.x0, c.y0, c.x1 - c.x0, c.y1 - c.y0, colour);
    }
    else if (picture->kind == eImageYuy2Surface || picture->kind == eImageYuy2Overlay) {
        if (ISurfaceOps* ops = GetSurfaceOps())
            ops->FillRect(picture, RECT{c.x0, c.y0, c.x1, c.y1}, colour);
    }
    else if (auto* yuv = dynamic_cast<CYUV*>(picture)) {
        FillYuvRect(yuv, c, colour);
    }
}

// Moves each channel towards the colour by alpha / 256, so 256 reaches it exactly. From 200 to 100
// at alpha 128 the step is -12800 >> 8 = -50, giving 150. The fourth byte is not touched.
void TintPixel(uint8_t* p, uint32_t colour, int alpha)
{
    const uint8_t c[3] = {Blue(colour), Green(colour), Red(colour)};
    for (int k = 0; k < 3; ++k)
        p[k] = static_cast<uint8_t>(p[k] + ((alpha * (c[k] - p[k])) >> 8));
}

// Visits the whole picture and tints pixels whose position in or out of the rectangle matches
// `inside`, which lets one loop serve both public calls. With a width or height of zero or less no
// pixel counts as in, so the outside variant tints everything.
void Tint(CImageBase* picture, int x, int y, int width, int height, uint32_t colour, int alpha, bool inside)
{
    if (!picture || (picture->bpp != 24 && picture->bpp != 32))
        return;
    alpha = std::clamp(alpha, 0, 256);
    CPixelLock lock(picture);
    if (!lock.bits)
        return;
    const int b = picture->bpp / 8;
    for (int row = 0; row < picture->height; ++row) {
        const bool rowIn = row >= y && row - y < height;
        uint8_t* p = lock.Row(row);
        for (int col = 0; col < picture->width; ++col, p += b) {
            const bool in = rowIn && col >= x && col - x < width;
            if (in == inside)
                TintPixel(p, colour, alpha);
        }
    }
}

// Blends `value` into a plane through a mask: d + ((value - d) x m x alpha >> 24).
void MaskColourPlane(uint8_t* plane, int pitch, int x0, int y0, int x1, int y1, const CPixelLock& mask, int mx, int my,
                     int maskStep, uint8_t value, int64_t alpha, int stepX = 1, int stepY = 1)
{
    // The shift of 24 is 8 bits for the mask and 16 for alpha, so an alpha of 65536 is full
    // strength. The product is formed in 64 bits because 255 * 255 * 65536 does not fit in an int.
    for (int y = y0; y < y1; ++y) {
        uint8_t* d = plane + static_cast<ptrdiff_t>(y) * pitch;
        // For a subsampled plane each step down skips stepY mask rows, as each step across skips
        // stepX mask pixels.
        const uint8_t* m = mask.Row(my + (y - y0) * stepY) + static_cast<ptrdiff_t>(mx) * maskStep;
        for (int x = x0; x < x1; ++x, m += maskStep * stepX)
            d[x] = static_cast<uint8_t>(d[x] + (((value - d[x]) * int64_t(m[0]) * alpha) >> 24));
    }
}

// d + ((c - d) x m >> 8) for one plane region.
void BlendPlane(uint8_t* dst, int dstPitch, const uint8_t* colour, int colourPitch, const uint8_t* mask, int maskPitch,
                int w, int h)
{
    // The shift rounds down, so at mask 255 a falling value arrives exactly while a rising one
    // stops one short: a difference of 100 adds 25500 >> 8 = 99, a difference of -100 takes off
    // 100.
    for (int y = 0; y < h; ++y) {
        uint8_t* d = dst + static_cast<ptrdiff_t>(y) * dstPitch;
        const uint8_t* c = colour + static_cast<ptrdiff_t>(y) * colourPitch;
        const uint8_t* m = mask + static_cast<ptrdiff_t>(y) * maskPitch;
        for (int x = 0; x < w; ++x)
            d[x] = static_cast<uint8_t>(d[x] + (((c[x] - d[x]) * m[x]) >> 8));
    }
}

// Blends plane by plane, which needs both pictures in the same format and the mask at 8 bits. Luma
// uses the mask as it is; chroma uses it at the size of the colour picture's chroma planes.
int MaskBlendYuv(CYUV* d, int x, int y, CYUV* c, CImageBase* mask)
{
    if (d->format != c->format)
        return 0;
    CPixelLock dl(d), cl(c), ml(mask);
    if (!dl.bits || !cl.bits || !ml.bits || mask->bpp != 8)
        return 0;
    // Luma: the mask's area clipped to the destination and to the colour picture.
    const SClip area = ClipTo(d, x, y, std::min(mask->width, c->width), std::min(mask->height, c->height));
    if (area.Empty())
        return 1;
    // How far into the colour picture and the mask the visible part starts; x = -10 gives ox = 10.
    const int ox = area.x0 - x, oy = area.y0 - y;
    BlendPlane(dl.bits + static_cast<ptrdiff_t>(area.y0) * d->yPitch + area.x0, d->yPitch,
               cl.bits + static_cast<ptrdiff_t>(oy) * c->yPitch + ox, c->yPitch, ml.Row(oy) + ox, mask->pitch,
               area.x1 - area.x0, area.y1 - area.y0);
    if (d->format == eYuvGrey)
        return 1;
    // Chroma: the mask resampled to the colour picture's chroma size unless it has it already.
    const int cw = c->uPitch, ch = c->ChromaHeight();
    const int sx = d->bpp < 24 ? 2 : 1, sy = d->bpp < 16 ? 2 : 1;
    std::vector<uint8_t> resampled;
    const uint8_t* m = ml.bits;
    int mPitch = mask->pitch;
    if (mask->width != cw || mask->height != ch) {
        // ResamplePlaneFloat takes no pitch, so the mask rows are first copied together without
        // their padding.
        std::vector<uint8_t> packed(static_cast<size_t>(mask->width) * mask->height);
        for (int row = 0; row < mask->height; ++row)
            std::memcpy(packed.data() + static_cast<size_t>(row) * mask->width, ml.Row(row), mask->width);
        resampled.resize(static_cast<size_t>(cw) * ch);
        ResamplePlaneFloat(resampled.data(), packed.data(), cw, ch, mask->width, mask->height);
        m = resampled.data();
        mPitch = cw;
    }
    // From here on positions are in chroma samples, and the clipping is done afresh against the
    // chroma planes rather than derived from the luma clip.
    const int cx = x / sx, cy = y / sy;
    const int x0 = std::max(cx, 0), y0 = std::max(cy, 0);
    const int x1 = std::min(cx + cw, d->uPitch), y1 = std::min(cy + ch, d->ChromaHeight());
    if (x0 >= x1 || y0 >= y1)
        return 1;
    for (int plane = 0; plane < 2; ++plane) {
        uint8_t* dp = dl.bits + d->ySize + (plane ? d->uSize : 0);
        const uint8_t* cp = cl.bits + c->ySize + (plane ? c->uSize : 0);
        BlendPlane(dp + static_cast<ptrdiff_t>(y0) * d->uPitch + x0, d->uPitch,
                   cp + static_cast<ptrdiff_t>(y0 - cy) * c->uPitch + (x0 - cx), c->uPitch,
                   m + static_cast<ptrdiff_t>(y0 - cy) * mPitch + (x0 - cx), mPitch, x1 - x0, y1 - y0);
    }
    return 1;
}

// The limits come before the cast because interpolation can leave the byte range, and converting
// an out-of-range double to uint8_t is undefined. Samples 0 and 255 with g = 0.5 give -127.5 for
// the first output.
uint8_t RoundPlaneValue(double v)
{
    if (v < 0)
        return 0;
    if (v > 254.5)
        return 255;
    return static_cast<uint8_t>(std::nearbyint(v + 0.5));
}

// One line of n samples `step` apart resampled into m outputs.
void ResampleLine(const double* in, int n, int inStep, double* out, int m, int outStep, bool area)
{
    // Input samples per output. The in and out steps let the same code run along a row (step 1) or
    // down a column (step of one row width).
    const double g = double(n) / m;
    for (int i = 0; i < m; ++i) {
        double v;
        if (area) {
            const double a = i * g, b = (i + 1) * g;
            double sum = 0;
            // Each input counts by the share of it that lies in [a, b). Three samples into two
            // give g = 1.5, so the first output is (in0 + 0.5 * in1) / 1.5. The k < n test keeps a
            // rounding excess in b from reading past the line.
            for (int k = static_cast<int>(a); k < n && k < b; ++k)
                sum += (std::min(b, k + 1.0) - std::max(a, double(k))) * in[k * inStep];
            v = sum / g;
        }
        else {
            const double x = i * g - 0.5;
            const int b = std::clamp(static_cast<int>(std::nearbyint(x)), 0, n - 1);
            const int b1 = std::min(b + 1, n - 1); // the last sample stands in for the one past it
            v = in[b * inStep] + (x - b) * (in[b1 * inStep] - in[b * inStep]);
        }
        out[i * outStep] = v;
    }
}

} // namespace

// Integer weights in hundredths. For channels of 0 to 255, Y stays in 16 to 235 and U and V in 16
// to 240, so no clamping is needed: white gives 235, 128, 128 and black 16, 128, 128.
SYuvBytes RgbToYuv(int red, int green, int blue)
{
    return {static_cast<uint8_t>((26 * red + 50 * green + 10 * blue) / 100 + 16),
            static_cast<uint8_t>((44 * blue - 15 * red - 29 * green) / 100 + 128),
            static_cast<uint8_t>((44 * red - 37 * green - 7 * blue) / 100 + 128)};
}

// Green and the top byte stay in place, so 0x00112233 becomes 0x00332211; applying it twice gives
// the input back.
uint32_t SwapRedBlue(uint32_t colour)
{
    return (colour & 0xFF00FF00u) | ((colour & 0xFF) << 16) | ((colour >> 16) & 0xFF);
}

// Does no clipping: the rectangle must already lie inside the pixels, as it does when it comes
// from ClipTo. At 32 bits the fourth byte is set to 0, and at 8 bits the low byte of the colour is
// the value written.
void FillRectPixels(uint8_t* pixels, int pitch, int bytesPerPixel, int x, int y, int width, int height, uint32_t colour)
{
    if (!pixels || width <= 0 || height <= 0 || (bytesPerPixel != 1 && bytesPerPixel != 3 && bytesPerPixel != 4))
        return;
    // Whole pixels a store, which the compiler widens; a page's background is most of a repaint.
    const uint8_t bytes[4] = {Blue(colour), Green(colour), Red(colour), 0};
    // Built by copying bytes, so the order in memory is blue, green, red whatever the machine's
    // byte order.
    uint32_t pixel = 0;
    std::memcpy(&pixel, bytes, 4);
    for (int row = y; row < y + height; ++row) {
        uint8_t* p = pixels + static_cast<ptrdiff_t>(row) * pitch + static_cast<ptrdiff_t>(x) * bytesPerPixel;
        if (bytesPerPixel == 1)
            std::memset(p, Blue(colour), width);
        else if (bytesPerPixel == 4)
            for (int i = 0; i < width; ++i)
                std::memcpy(p + 4 * static_cast<ptrdiff_t>(i), &pixel, 4);
        else
            for (int i = 0; i < width; ++i, p += 3)
                std::memcpy(p, bytes, 3);
    }
}

void FillImageRect(CImageBase* picture, int x, int y, int width, int height, uint32_t colour)
{
    if (picture && width > 0 && height > 0)
        FillClipped(picture, ClipTo(picture, x, y, width, height), colour);
}

// Fills up to four bands that do not overlap. Bands of negative size come out of ClipTo empty, so
// the rectangle may overhang the picture, and one lying wholly outside leads to the whole picture
// being filled.
void FillOutsideRect(CImageBase* picture, int x, int y, int width, int height, uint32_t colour)
{
    if (!picture)
        return;
    const int64_t w = picture->width, h = picture->height;
    const int64_t right = int64_t(x) + std::max(width, 0), bottom = int64_t(y) + std::max(height, 0);
    FillClipped(picture, ClipTo(picture, 0, 0, w, y), colour);                 // top band
    FillClipped(picture, ClipTo(picture, 0, y, x, bottom - y), colour);        // left band
    FillClipped(picture, ClipTo(picture, right, y, w - right, bottom - y), colour); // right band
    FillClipped(picture, ClipTo(picture, 0, bottom, w, h - bottom), colour);   // bottom band
}

void DrawVerticalLine(CImageBase* picture, int x, int y, int length, uint32_t colour)
{
    if (!picture || (picture->bpp != 24 && picture->bpp != 32))
        return;
    // A negative length runs to the bottom edge: y = 30 in a picture 100 high gives 70.
    const int64_t h = length < 0 ? int64_t(picture->height) - y : length;
    const SClip c = ClipTo(picture, x, y, 1, h);
    CPixelLock lock(picture);
    if (!lock.bits || c.Empty())
        return;
    FillRectPixels(lock.bits, picture->pitch, picture->bpp / 8, c.x0, c.y0, 1, c.y1 - c.y0, colour);
}

void DrawHorizontalLine(CImageBase* picture, int x, int y, int length, uint32_t colour)
{
    if (!picture || (picture->bpp != 24 && picture->bpp != 32))
        return;
    // A negative length runs to the right edge.
    const int64_t w = length < 0 ? int64_t(picture->width) - x : length;
    const SClip c = ClipTo(picture, x, y, w, 1);
    CPixelLock lock(picture);
    if (!lock.bits || c.Empty())
        return;
    FillRectPixels(lock.bits, picture->pitch, picture->bpp / 8, c.x0, c.y0, c.x1 - c.x0, 1, colour);
}

// Alpha runs from 0 (unchanged) to 256 (the plain colour); values beyond are clamped.
void TintRect(CImageBase* picture, int x, int y, int width, int height, uint32_t colour, int alpha)
{
    Tint(picture, x, y, width, height, colour, alpha, true);
}

void TintOutsideRect(CImageBase* picture, int x, int y, int width, int height, uint32_t colour, int alpha)
{
    Tint(picture, x, y, width, height, colour, alpha, false);
}

// Paints one colour through a mask whose top-left lies at (x, y). Alpha scales the whole mask,
// 65536 being full strength, and unlike in the tint calls it is not clamped.
int FillMaskedColor(CImageBase* picture, int x, int y, CImageBase* mask, uint32_t colour, int alpha)
{
    if (!picture || !mask)
        return 0;
    const SClip c = ClipTo(picture, x, y, mask->width, mask->height);
    CPixelLock pl(picture), ml(mask);
    if (!pl.bits || !ml.bits)
        return 0;
    if (c.Empty())
        return 1;
    // The first byte of each mask pixel is its weight, so a 24- or 32-bit mask with equal channels
    // works like an 8-bit one.
    const int maskStep = std::max(mask->bpp / 8, 1);
    const int mx = c.x0 - x, my = c.y0 - y;
    if (IsRgb(picture)) {
        const int b = picture->bpp / 8;
        if (b != 3 && b != 4)
            return 0;
        const uint8_t target[3] = {Blue(colour), Green(colour), Red(colour)};
        for (int row = c.y0; row < c.y1; ++row) {
            uint8_t* p = pl.At(c.x0, row);
            const uint8_t* m = ml.Row(my + row - c.y0) + static_cast<ptrdiff_t>(mx) * maskStep;
            for (int col = c.x0; col < c.x1; ++col, p += b, m += maskStep)
                for (int k = 0; k < 3; ++k)
                    p[k] = static_cast<uint8_t>(p[k] + (((target[k] - p[k]) * int64_t(m[0]) * alpha) >> 24));
        }
        return 1;
    }
    auto* yuv = dynamic_cast<CYUV*>(picture);
    if (!yuv)
        return 0;
    const SYuvBytes v = RgbToYuv(Red(colour), Green(colour), Blue(colour));
    MaskColourPlane(pl.bits, yuv->yPitch, c.x0, c.y0, c.x1, c.y1, ml, mx, my, maskStep, v.y, alpha);
    if (yuv->format == eYuvGrey)
        return 1;
    // Subsampled chroma takes the mask value at the first luma position of each chroma sample.
    const int sx = yuv->bpp < 24 ? 2 : 1, sy = yuv->bpp < 16 ? 2 : 1;
    // Rounds up, unlike the plain fill, because the mask is read at each sample's first luma
    // position. With x = 3 and sx = 2 the first sample is 2, at luma column 4 and mask column 1;
    // rounding down would read mask column -1.
    const int cx0 = (c.x0 + sx - 1) / sx, cy0 = (c.y0 + sy - 1) / sy;
    const int cx1 = std::min((c.x1 + sx - 1) / sx, yuv->uPitch), cy1 = std::min((c.y1 + sy - 1) / sy, yuv->ChromaHeight());
    if (cx0 >= cx1 || cy0 >= cy1)
        return 1;
    const int cmx = cx0 * sx - x, cmy = cy0 * sy - y;
    MaskColourPlane(pl.bits + yuv->ySize, yuv->uPitch, cx0, cy0, cx1, cy1, ml, cmx, cmy, maskStep, v.u, alpha, sx, sy);
    MaskColourPlane(pl.bits + yuv->ySize + yuv->uSize, yuv->vPitch, cx0, cy0, cx1, cy1, ml, cmx, cmy, maskStep, v.v,
                    alpha, sx, sy);
    return 1;
}

// Writes background plus (colour - background) * mask / 256 into the destination. Where the mask
// is 0 the background shows, and pixels outside the mask's area are not written. Planar
// destinations go to MaskBlendYuv, where the background arguments play no part.
int MaskBlendImage(CImageBase* destination, int x, int y, CImageBase* colourPicture, CImageBase* mask,
                   CImageBase* background, const POINT* backgroundOrigin)
{
    if (!destination || !colourPicture || !mask)
        return 0;
    if (destination->IsYuvImage()) {
        auto* d = dynamic_cast<CYUV*>(destination);
        auto* c = dynamic_cast<CYUV*>(colourPicture);
        return d && c ? MaskBlendYuv(d, x, y, c, mask) : 0;
    }
    // Without a background the destination blends with its own pixels, and without an origin the
    // background is read at the same (x, y).
    CImageBase* b = background ? background : destination;
    const POINT origin = backgroundOrigin ? *backgroundOrigin : POINT{x, y};
    const int bytes = destination->bpp / 8;
    if ((bytes != 3 && bytes != 4) || colourPicture->bpp != destination->bpp || b->bpp != destination->bpp)
        return 0;
    // The mask's area, clipped so every picture involved holds its part.
    int64_t x0 = 0, y0 = 0;
    int64_t x1 = std::min(mask->width, colourPicture->width), y1 = std::min(mask->height, colourPicture->height);
    // The limits are in mask coordinates. With x = -5 and a background origin of -8, the first
    // usable mask column is 8, the larger of the two overhangs.
    x0 = std::max<int64_t>({x0, -int64_t(x), -int64_t(origin.x)});
    y0 = std::max<int64_t>({y0, -int64_t(y), -int64_t(origin.y)});
    x1 = std::min<int64_t>({x1, int64_t(destination->width) - x, int64_t(b->width) - origin.x});
    y1 = std::min<int64_t>({y1, int64_t(destination->height) - y, int64_t(b->height) - origin.y});
    CPixelLock dl(destination), cl(colourPicture), ml(mask);
    // A destination serving as its own background is not locked a second time; its rows come from
    // the first lock.
    CPixelLock bl(b == destination ? nullptr : b);
    uint8_t* bBits = b == destination ? dl.bits : bl.bits;
    if (!dl.bits || !cl.bits || !ml.bits || !bBits)
        return 0;
    const int maskStep = std::max(mask->bpp / 8, 1);
    for (int64_t j = y0; j < y1; ++j) {
        uint8_t* d = dl.At(static_cast<int>(x + x0), static_cast<int>(y + j));
        const uint8_t* c = cl.At(static_cast<int>(x0), static_cast<int>(j));
        const uint8_t* bg = bBits + (origin.y + j) * b->pitch + (origin.x + x0) * bytes;
        const uint8_t* m = ml.Row(static_cast<int>(j)) + x0 * maskStep;
        for (int64_t i = x0; i < x1; ++i, d += bytes, c += bytes, bg += bytes, m += maskStep)
            for (int k = 0; k < 3; ++k)
                d[k] = static_cast<uint8_t>(bg[k] + (((c[k] - bg[k]) * m[0]) >> 8));
    }
    return 1;
}

// Resizes a tightly packed plane of bytes. Both passes work in double and rounding happens once at
// the end, so the intermediate rows lose nothing to it.
void ResamplePlaneFloat(uint8_t* dst, const uint8_t* src, int dstWidth, int dstHeight, int srcWidth, int srcHeight)
{
    if (!dst || !src || dstWidth <= 0 || dstHeight <= 0 || srcWidth <= 0 || srcHeight <= 0)
        return;
    // One choice, made by the heights, serves both axes: averaging when the height shrinks,
    // interpolation otherwise.
    const bool area = dstHeight < srcHeight;
    std::vector<double> in(static_cast<size_t>(srcWidth) * srcHeight);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = src[i];
    // Rows first, then columns.
    std::vector<double> rows(static_cast<size_t>(dstWidth) * srcHeight), out(static_cast<size_t>(dstWidth) * dstHeight);
    for (int y = 0; y < srcHeight; ++y)
        ResampleLine(&in[static_cast<size_t>(y) * srcWidth], srcWidth, 1, &rows[static_cast<size_t>(y) * dstWidth],
                     dstWidth, 1, area);
    // Walks down each column of the intermediate, whose rows are already dstWidth long, hence that
    // step on both sides.
    for (int x = 0; x < dstWidth; ++x)
        ResampleLine(&rows[x], srcHeight, dstWidth, &out[x], dstHeight, dstWidth, area);
    for (size_t i = 0; i < out.size(); ++i)
        dst[i] = RoundPlaneValue(out[i]);
}

// The source's fourth byte is the weight of each pixel and its colours are taken as not yet
// multiplied by it. Source 200 over 100 at weight 128 gives 100 + (12800 >> 8) = 150; weight 0
// leaves the destination as it was.
int AlphaBlendImage(CImageBase* destination, int x, int y, CImageBase* source)
{
    if (!destination || !source || source->bpp != 32 || (destination->bpp != 24 && destination->bpp != 32))
        return 0;
    const SClip c = ClipTo(destination, x, y, source->width, source->height);
    CPixelLock dl(destination), sl(source);
    if (!dl.bits || !sl.bits)
        return 0;
    const int b = destination->bpp / 8;
    for (int row = c.y0; row < c.y1; ++row) {
        uint8_t* d = dl.At(c.x0, row);
        const uint8_t* s = sl.At(c.x0 - x, row - y);
        for (int col = c.x0; col < c.x1; ++col, d += b, s += 4)
            for (int k = 0; k < 3; ++k)
                d[k] = static_cast<uint8_t>(d[k] + ((s[3] * (s[k] - d[k])) >> 8));
    }
    return 1;
}

// Answers 0 for positions outside the picture too, which a caller cannot tell from black. The
// picture is locked per call, so loops over many pixels read rows directly instead.
uint32_t GetPixelColor(CImageBase* picture, int x, int y)
{
    if (!picture || x < 0 || y < 0 || x >= picture->width || y >= picture->height)
        return 0;
    const int b = picture->bpp / 8;
    if (b != 1 && b != 3 && b != 4)
        return 0;
    CPixelLock lock(picture);
    return lock.bits ? ColourAt(lock.At(x, y), b) : 0;
}

uint32_t GetCornerColor(CImageBase* picture)
{
    if (!picture || picture->width <= 0 || picture->height <= 0)
        return 0;
    const int r = picture->width - 1, b = picture->height - 1;
    const uint32_t corners[4] = {GetPixelColor(picture, 0, 0), GetPixelColor(picture, r, 0),
                                 GetPixelColor(picture, 0, b), GetPixelColor(picture, r, b)};
    // The commonest corner wins, and the strict comparison gives ties to the earlier one in the
    // order top-left, top-right, bottom-left, bottom-right. Four different corners thus give the
    // top-left colour.
    int best = 0, bestCount = 0;
    for (int i = 0; i < 4; ++i) {
        const int count = static_cast<int>(std::count(corners, corners + 4, corners[i]));
        if (count > bestCount)
            best = i, bestCount = count;
    }
    return corners[best];
}

int BlitColorKeyed(CImageBase* destination, int x, int y, CImageBase* source, int key, int tolerance)
{
    if (!destination || !source || (source->bpp != 24 && source->bpp != 32) ||
        (destination->bpp != 24 && destination->bpp != 32))
        return 0;
    // The corner colour is read before the source is locked below, since GetPixelColor takes a
    // lock of its own.
    const uint32_t k = key == -1 ? GetCornerColor(source) : static_cast<uint32_t>(key);
    const int t = std::max(tolerance, 0);
    const int keys[3] = {Blue(k), Green(k), Red(k)};
    const SClip c = ClipTo(destination, x, y, source->width, source->height);
    CPixelLock dl(destination), sl(source);
    if (!dl.bits || !sl.bits)
        return 0;
    const int db = destination->bpp / 8, sb = source->bpp / 8;
    for (int row = c.y0; row < c.y1; ++row) {
        uint8_t* d = dl.At(c.x0, row);
        const uint8_t* s = sl.At(c.x0 - x, row - y);
        for (int col = c.x0; col < c.x1; ++col, d += db, s += sb) {
            bool keyed = true;
            // A pixel is skipped only when all three channels are within the tolerance. A key
            // channel of 240 with tolerance 32 matches 208 to 255.
            for (int ch = 0; ch < 3; ++ch)
                keyed = keyed && s[ch] >= std::max(0, keys[ch] - t) && s[ch] <= std::min(255, keys[ch] + t);
            if (!keyed)
                d[0] = s[0], d[1] = s[1], d[2] = s[2];
        }
    }
    return 1;
}

int ReplaceColor(CImageBase* picture, uint32_t colour, uint32_t newColour)
{
    if (!picture || (picture->bpp != 24 && picture->bpp != 32))
        return 0;
    CPixelLock lock(picture);
    if (!lock.bits)
        return 0;
    const int b = picture->bpp / 8;
    for (int row = 0; row < picture->height; ++row) {
        // Exact matches only; the top byte of `colour` is masked off because ColourAt leaves it 0,
        // and the pixel's fourth byte is kept.
        uint8_t* p = lock.Row(row);
        for (int col = 0; col < picture->width; ++col, p += b)
            if (ColourAt(p, b) == (colour & 0xFFFFFF))
                p[0] = Blue(newColour), p[1] = Green(newColour), p[2] = Red(newColour);
    }
    return 1;
}

int ReplaceCornerColor(CImageBase* picture, uint32_t newColour)
{
    // The corner colour is worked out as an argument, so it is known before ReplaceColor changes
    // any pixel.
    return picture ? ReplaceColor(picture, GetCornerColor(picture), newColour) : 0;
}

// Makes a mask of the picture's size with 255 where the pixel equals the key and 0 elsewhere, so
// it selects the keyed area and not what stands on it. A key of -1 takes the corner colour.
std::unique_ptr<CRasterImage> MakeKeyMask(CImageBase* picture, int key, int bits)
{
    if (!picture || (bits != 8 && bits != 24 && bits != 32))
        return nullptr;
    const int sb = picture->bpp / 8;
    if (sb != 1 && sb != 3 && sb != 4)
        return nullptr;
    const uint32_t k = key == -1 ? GetCornerColor(picture) : static_cast<uint32_t>(key) & 0xFFFFFF;
    auto mask = std::make_unique<CRasterImage>(picture->width, picture->height, bits);
    CPixelLock sl(picture);
    if (!mask->pixels || !sl.bits)
        return nullptr;
    for (int i = 0; mask->palette && i < 256; ++i) // a grey palette, so the mask converts as grey
        std::memset(mask->palette + 4 * i, i, 4);
    const int db = bits / 8;
    for (int row = 0; row < picture->height; ++row) {
        const uint8_t* s = sl.Row(row);
        uint8_t* d = mask->pixels + static_cast<ptrdiff_t>(row) * mask->pitch;
        for (int col = 0; col < picture->width; ++col, s += sb, d += db) {
            const uint8_t v = ColourAt(s, sb) == k ? 255 : 0;
            // Sets one byte at 8 bits and three at 24 or 32; the fourth byte is cleared
            // separately, so it does not carry the mask value.
            std::memset(d, v, std::min(db, 3));
            if (db == 4)
                d[3] = 0;
        }
    }
    return mask;
}

// Bytes per row for a layout number, 0 for one not listed. Layout 1 has three bytes a pixel
// rounded up to a multiple of 4, so a width of 5 gives (15 + 3) & ~3 = 16; the others are not
// padded.
int GetRowBytes(int layout, int width)
{
    switch (layout) {
    case 0: return 4 * width;
    case 1: return (3 * width + 3) & ~3;
    case 3:
    case 5:
    case 6: return width;
    case 4: return 2 * width;
    }
    return 0;
}

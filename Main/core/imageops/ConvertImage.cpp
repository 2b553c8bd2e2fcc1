/*
 * Copies, converts and scales pixels between pictures of different kind, depth and size.
 * ConvertImage is the dispatcher: it tries the display layer, the planar copy, the equal-size
 * conversions and the plain paste before it falls back to scaling. Scaling first brings the source
 * to the destination's depth in a temporary picture, so the scale kernels get both sides at one
 * depth. Rectangles are handled by wrapping pictures in views, which lets the whole-picture
 * routines serve parts as well. Rectangles that reach outside a picture are refused rather than
 * clipped, except on the display layer's route, where they are passed on unchecked.
 */
#include "Main/core/imageops/ConvertImage.h"

#include "Main/core/image/ImageView.h"
#include "Main/core/image/PixelLock.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/image/SurfaceOps.h"
#include "Main/core/image/Yuv.h"
#include "Main/core/imageops/ImageScale.h"
#include "Main/core/imageops/YuvConvert.h"
#include "Main/core/util/CpuInfo.h"
#include "Main/core/util/Memory.h"

#include "Main/core/image/ImageCopy.h"

#include <algorithm>
#include <cstring>

namespace {

bool IsRgb(const CImageBase* p)
{
    return p->kind == eImageRaster || p->kind == eImageSurface;
}

bool IsSurfaceKind(int kind)
{
    return kind == eImageSurface || kind == eImageYuy2Surface || kind == eImageYuy2Overlay || kind == eImageYv12Overlay;
}

bool IsYuy2(const CImageBase* p)
{
    return p->kind == eImageYuy2Surface || p->kind == eImageYuy2Overlay;
}

bool Empty(const RECT& r)
{
    // Inverted rectangles count as empty too.
    return r.left >= r.right || r.top >= r.bottom;
}

RECT Whole(const CImageBase* p)
{
    return RECT{0, 0, p->width, p->height};
}

// The palette of an 8-bit raster picture (or of the raster a view shows), or null.
const uint8_t* PaletteOf(CImageBase* p)
{
    // A view can show another view, so the walk goes on down to the picture that holds the
    // palette.
    while (auto* view = dynamic_cast<CImageView*>(p))
        p = view->parent;
    auto* raster = dynamic_cast<CRasterImage*>(p);
    return raster ? raster->palette : nullptr;
}

int SurfaceBlit(CImageBase* d, const RECT* dr, CImageBase* s, const RECT* sr)
{
    // Views of surfaces blit between their parents' rectangles.
    RECT dRect, sRect;
    if (auto* view = dynamic_cast<CImageView*>(d)) {
        // The rectangle is copied to a local declared at function level, because the pointer to it
        // is still needed at the blit below.
        dRect = view->rect, dr = &dRect, d = view->parent;
    }
    if (auto* view = dynamic_cast<CImageView*>(s)) {
        sRect = view->rect, sr = &sRect, s = view->parent;
    }
    ISurfaceOps* ops = GetSurfaceOps();
    if (!ops)
        return 0;
    ops->Blit(d, dr, s, sr);
    return 1;
}

// The rectangle (x, y, w, h) lies inside a picture of width x height.
bool Inside(int x, int y, int w, int h, const CImageBase* p)
{
    // Subtracting the extent from the picture size avoids the overflow that x + w could have. In a
    // picture 10 wide, a width of 4 allows x from 0 to 6; an extent larger than the picture makes
    // the limit negative, which no accepted x meets.
    return x >= 0 && y >= 0 && w >= 0 && h >= 0 && x <= p->width - w && y <= p->height - h;
}

// Copies rows of planar pictures between (dx, dy) of D and (sx, sy) of S, `w` x `h` luma samples,
// with the chroma scaled to D's chroma grid.
void CopyPlanes(CYUV* d, int dx, int dy, CYUV* s, int sx, int sy, int w, int h, uint8_t* dBits, uint8_t* sBits)
{
    for (int row = 0; row < h; ++row)
        std::memcpy(dBits + static_cast<ptrdiff_t>(dy + row) * d->yPitch + dx,
                    sBits + static_cast<ptrdiff_t>(sy + row) * s->yPitch + sx, w);
    // Grey pictures hold constant chroma, so the luma is the whole copy.
    if (d->format == eYuvGrey || s->format == eYuvGrey)
        return;
    // The format is read from the bit count: 12 bits halve the chroma both ways, 16 bits only
    // across, 24 bits not at all. Both pictures have one format here, as CopyYuvRegion checks, so
    // the divisors serve both.
    const int cx = d->bpp < 24 ? 2 : 1, cy = d->bpp < 16 ? 2 : 1;
    // Extents round up so that an odd last column or row keeps its chroma: 5 luma columns need 3
    // chroma columns. Start positions round down instead, so luma column 3 begins at chroma column
    // 1, the one it shares with column 2.
    const int cw = (w + cx - 1) / cx, ch = (h + cy - 1) / cy;
    // Odd positions can meet the rounded-up chroma edge; never pass either plane's edge.
    const int cols = std::min({cw, d->uPitch - dx / cx, s->uPitch - sx / cx});
    const int rows = std::min({ch, d->ChromaHeight() - dy / cy, s->ChromaHeight() - sy / cy});
    // Plane 0 is U, directly after the luma, and plane 1 is V, one U plane further. The offsets
    // come from each picture's own sizes, since the two may differ in width and height.
    for (int plane = 0; plane < 2; ++plane) {
        uint8_t* dp = dBits + d->ySize + (plane ? d->uSize : 0);
        const uint8_t* sp = sBits + s->ySize + (plane ? s->uSize : 0);
        for (int row = 0; row < rows; ++row)
            std::memcpy(dp + static_cast<ptrdiff_t>(dy / cy + row) * d->uPitch + dx / cx,
                        sp + static_cast<ptrdiff_t>(sy / cy + row) * s->uPitch + sx / cx, cols);
    }
}

// CopyPlanes between two planar pictures of one format, locked for the copy; 0 for any other pair.
int CopyYuvRegion(CImageBase* destination, int dx, int dy, CImageBase* source, int sx, int sy, int w, int h)
{
    auto* d = dynamic_cast<CYUV*>(destination);
    auto* s = dynamic_cast<CYUV*>(source);
    if (!d || !s || d->format != s->format)
        return 0;
    CPixelLock dl(d), sl(s);
    if (!dl.bits || !sl.bits)
        return 0;
    CopyPlanes(d, dx, dy, s, sx, sy, w, h, dl.bits, sl.bits);
    return 1;
}

// Blue, green and red of every pixel between 24- and 32-bit pictures; a fourth byte is not written.
int CopyChannels(CImageBase* d, int dx, int dy, CImageBase* s, int sx, int sy, int w, int h)
{
    // Depths and extents are not tested here; the callers must have made sure of 24 or 32 bits on
    // both sides and of a region inside both pictures.
    CPixelLock dl(d), sl(s);
    if (!dl.bits || !sl.bits)
        return 0;
    const int db = d->bpp / 8, sb = s->bpp / 8;
    for (int row = 0; row < h; ++row) {
        uint8_t* out = dl.At(dx, dy + row);
        const uint8_t* in = sl.At(sx, sy + row);
        for (int x = 0; x < w; ++x, out += db, in += sb)
            out[0] = in[0], out[1] = in[1], out[2] = in[2];
    }
    return 1;
}

int ExpandGreyToRgb(CImageBase* d, CImageBase* s)
{
    if (d->bpp != 24 && d->bpp != 32)
        return 0;
    const uint8_t* palette = IsRgb(s) ? PaletteOf(s) : nullptr;
    CPixelLock dl(d), sl(s);
    if (!dl.bits || !sl.bits)
        return 0;
    const int db = d->bpp / 8;
    // The loops run over the destination's size, which relies on ConvertPixels having refused a
    // smaller source.
    for (int y = 0; y < d->height; ++y) {
        uint8_t* out = dl.Row(y);
        const uint8_t* in = sl.Row(y);
        for (int x = 0; x < d->width; ++x, out += db) {
            // Palette entries are 4 bytes in blue, green, red order, so index 5 reads bytes 20 to
            // 22. Without a palette the sample itself is the grey level for all three channels.
            const uint8_t* c = palette ? palette + 4 * in[x] : nullptr;
            out[0] = c ? c[0] : in[x];
            out[1] = c ? c[1] : in[x];
            out[2] = c ? c[2] : in[x];
        }
    }
    return 1;
}

int ScaleWhole(CImageBase* d, CImageBase* s)
{
    if (d->bpp <= 8) {
        if (s->bpp != d->bpp)
            return 0;
        CPixelLock dl(d), sl(s);
        if (!dl.bits || !sl.bits)
            return 0;
        ScaleGreyBilinear(dl.bits, d->width, d->height, sl.bits, s->width, s->height, d->pitch, s->pitch);
        return 1;
    }
    std::unique_ptr<CRasterImage> temporary;
    // The kind is tested before the depth, so a YUY2 surface is converted even if its bit count
    // equals the destination's. The temporary keeps the source's size; only its depth is the
    // destination's.
    if (s->kind == eImageYuy2Surface) {
        temporary = std::make_unique<CRasterImage>(s->width, s->height, d->bpp);
        if (!temporary->pixels || !ConvertYuy2ToRgb(s, temporary.get()))
            return 0;
    }
    else if (s->bpp != d->bpp) {
        temporary = ConvertToBpp(s, d->bpp);
        if (!temporary)
            return 0;
    }
    return g_scaleImageKernels[CCpuInfo().level](d, temporary ? temporary.get() : s);
}

int ConvertRectangles(CImageBase* d, const RECT& dr, CImageBase* s, const RECT& sr)
{
    // Nothing to draw counts as success, and this comes before the bounds test, so an empty
    // rectangle lying outside the picture also answers 1.
    if (Empty(dr) || Empty(sr))
        return 1;
    if (!Inside(dr.left, dr.top, dr.right - dr.left, dr.bottom - dr.top, d) ||
        !Inside(sr.left, sr.top, sr.right - sr.left, sr.bottom - sr.top, s))
        return 0;
    CImageView sourceView(s, &sr);
    // Only the source rectangle is converted to the destination's depth.
    std::unique_ptr<CRasterImage> temporary;
    if (s->bpp != d->bpp) {
        temporary = ConvertToBpp(&sourceView, d->bpp);
        if (!temporary)
            return 0;
        // The temporary holds just the converted rectangle, starting at its own origin, so the
        // view now shows all of it and the old source rectangle no longer applies.
        sourceView.Bind(temporary.get(), nullptr);
    }
    CImageView destinationView(d, &dr);
    // Equal extents are copied exactly and skip the scale kernel: 40 x 30 onto 40 x 30 is pasted,
    // 40 x 30 onto 80 x 60 is scaled.
    if (destinationView.width == sourceView.width && destinationView.height == sourceView.height)
        return PasteImage(&destinationView, 0, 0, &sourceView, nullptr);
    return g_scaleImageKernels[CCpuInfo().level](&destinationView, &sourceView);
}

} // namespace

int ConvertPixels(CImageBase* destination, CImageBase* source)
{
    // The source may be larger than the destination. The 24/32-bit and 8-bit routes below then
    // convert only its top left part, as much as the destination holds.
    if (!destination || !source || source->width < destination->width || source->height < destination->height)
        return 0;
    if (destination->bpp == source->bpp)
        return CopyRasterPixels(destination, source);
    if ((destination->bpp == 32 && source->bpp == 24) || (destination->bpp == 24 && source->bpp == 32))
        return CopyChannels(destination, 0, 0, source, 0, 0, destination->width, destination->height);
    if (source->bpp == 8)
        return ExpandGreyToRgb(destination, source);
    return 0;
}

std::unique_ptr<CRasterImage> ConvertToBpp(CImageBase* source, int bits)
{
    // Null also means that the picture already has the depth asked for, so callers compare depths
    // first and treat null after that as a failure.
    if (!source || source->bpp == bits)
        return nullptr;
    const bool pair = ((bits == 32 || bits == 24) && (source->bpp == 24 || source->bpp == 32 || source->bpp == 8));
    if (!pair)
        return nullptr;
    auto image = std::make_unique<CRasterImage>(source->width, source->height, bits);
    if (!image->pixels || !ConvertPixels(image.get(), source))
        return nullptr;
    return image;
}

int PasteImage(CImageBase* destination, int x, int y, CImageBase* source, const RECT* srcRect)
{
    if (!destination || !source)
        return 0;
    if (srcRect) {
        if (!Inside(srcRect->left, srcRect->top, srcRect->right - srcRect->left, srcRect->bottom - srcRect->top, source))
            return 0;
        CImageView view(source, srcRect);
        // The view has the rectangle's size and the second call passes no rectangle, so the
        // recursion is one level deep.
        return PasteImage(destination, x, y, &view, nullptr);
    }
    if (!Inside(x, y, source->width, source->height, destination))
        return 0;
    // Different depths are pasted only between 24 and 32 bits; an 8-bit source is not expanded
    // here and has to go through ConvertToBpp first.
    if (destination->bpp != source->bpp) {
        const bool depths = (destination->bpp == 24 || destination->bpp == 32) && (source->bpp == 24 || source->bpp == 32);
        return depths && IsRgb(destination) && IsRgb(source)
                   ? CopyChannels(destination, x, y, source, 0, 0, source->width, source->height)
                   : 0;
    }
    // Planar pictures must leave before the row copy below: their 12 bits a pixel are spread over
    // three planes, and 12 / 8 would give one byte a pixel, the luma alone.
    if (destination->IsYuvImage())
        return CopyYuvRegion(destination, x, y, source, 0, 0, source->width, source->height);
    CPixelLock dl(destination), sl(source);
    if (!dl.bits || !sl.bits)
        return 0;
    // Rows are copied one at a time because the two pictures may have different pitches. At 32
    // bits the fourth byte is copied as well, unlike in CopyChannels.
    const size_t rowBytes = static_cast<size_t>(source->width) * (source->bpp / 8);
    for (int row = 0; row < source->height; ++row)
        std::memcpy(dl.At(x, y + row), sl.Row(row), rowBytes);
    return 1;
}

int CopyImageRegion(CImageBase* source, int x, int y, CImageBase* destination)
{
    // The destination's size sets the size of the region, and the source comes first in the
    // argument list, the reverse of PasteImage.
    if (!source || !destination || !Inside(x, y, destination->width, destination->height, source))
        return 0;
    if (source->IsYuvImage())
        return CopyYuvRegion(destination, 0, 0, source, x, y, destination->width, destination->height);
    if (source->bpp != destination->bpp)
        return 0;
    CPixelLock dl(destination), sl(source);
    if (!dl.bits || !sl.bits)
        return 0;
    const size_t rowBytes = static_cast<size_t>(destination->width) * (source->bpp / 8);
    for (int row = 0; row < destination->height; ++row)
        std::memcpy(dl.Row(row), sl.At(x, y + row), rowBytes);
    return 1;
}

std::unique_ptr<CImageBase> CropImage(CImageBase* source, int x, int y, int width, int height)
{
    if (!source || width <= 0 || height <= 0 || !Inside(x, y, width, height, source))
        return nullptr;
    std::unique_ptr<CImageBase> crop;
    if (source->IsYuvImage()) {
        auto* s = dynamic_cast<CYUV*>(source);
        if (!s)
            return nullptr;
        auto yuv = std::make_unique<CYUV>(width, height, s->format);
        if (!yuv->buffer)
            return nullptr;
        // CopyImageRegion moves samples only. Without this line a crop of a video-range picture
        // would be taken for full range when it is converted to RGB.
        yuv->videoRange = s->videoRange;
        crop = std::move(yuv);
    }
    else {
        auto raster = std::make_unique<CRasterImage>(width, height, source->bpp);
        if (!raster->pixels)
            return nullptr;
        crop = std::move(raster);
    }
    // The crop was made with the source's format or depth and exactly the region's size, which is
    // what CopyImageRegion needs. On failure the unique_ptr frees it.
    if (!CopyImageRegion(source, x, y, crop.get()))
        return nullptr;
    return crop;
}

// The order of the tests matters: each branch relies on the earlier ones having taken their cases
// away. Surface pairs and planar pictures are gone before any depth is compared, and equal sizes
// are gone before whole pictures are scaled. A null rectangle stands for the whole picture.
int ConvertImage(CImageBase* destination, const RECT* dstRect, CImageBase* source, const RECT* srcRect)
{
    CImageBase* d = destination;
    CImageBase* s = source;
    if (!d || !s)
        return 0;
    // Surface pairs of one kind and depth go to the display layer.
    if (IsSurfaceKind(s->kind) && s->kind == d->kind && s->bpp == d->bpp)
        return SurfaceBlit(d, dstRect, s, srcRect);
    // Planar pictures are converted by their own calls; here they are only copied.
    if (d->kind == eImageYuv || s->kind == eImageYuv) {
        if (!dstRect && !srcRect && d->kind == s->kind && d->width == s->width && d->height == s->height)
            return CopyImagePixels(d, s);
        return 0;
    }
    if (!dstRect && !srcRect && d->width == s->width && d->height == s->height) {
        if (IsYuy2(s) && IsRgb(d))
            return ConvertYuy2ToRgb(s, d);
        if (IsYuy2(d) && IsRgb(s))
            return ConvertRgbToYuy2(s, d);
        return ConvertPixels(d, s);
    }
    if (d->bpp == s->bpp && !srcRect) {
        // A target rectangle of exactly the source's size needs no scaling, only an offset. Any
        // other size falls through to ConvertRectangles.
        if (dstRect && dstRect->right - dstRect->left == s->width && dstRect->bottom - dstRect->top == s->height)
            return PasteImage(d, dstRect->left, dstRect->top, s, nullptr);
        if (!dstRect)
            return ScaleWhole(d, s);
    }
    // Only pictures of different depths get here without rectangles, as equal depths returned
    // above; ScaleWhole converts the source before it scales.
    if (!dstRect && !srcRect)
        return ScaleWhole(d, s);
    const RECT dr = dstRect ? *dstRect : Whole(d);
    const RECT sr = srcRect ? *srcRect : Whole(s);
    // Scaling by rectangle is for RGB kinds only, so a YUY2 picture on either side is refused
    // here.
    if (!IsRgb(d) || !IsRgb(s))
        return 0;
    return ConvertRectangles(d, dr, s, sr);
}

/*
 * Draws pictures into other pictures, or makes new ones, with their proportions kept. A rectangle
 * is worked out first, by the FitRect calls or by ratio arithmetic here, then margins are filled
 * where asked, and ConvertImage does the scaling and depth conversion. Part of a picture is
 * reached through a CImageView or by handing ConvertImage a rectangle, so no cropped copy is made
 * on the way. Reducing a CYUV into a new picture goes to the YUV scaling kernels instead.
 */
#include "Main/core/imageops/FittedImage.h"

#include "Main/core/image/ImageCopy.h"
#include "Main/core/image/ImageView.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/image/Yuv.h"
#include "Main/core/imageops/ConvertImage.h"
#include "Main/core/imageops/FitRect.h"
#include "Main/core/imageops/ImageOps.h"
#include "Main/core/imageops/YuvScale.h"
#include "Main/core/util/CpuInfo.h"

#include <algorithm>
#include <cstdint>

namespace {

bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

} // namespace

int ConvertImageFitted(CImageBase* destination, CImageBase* source, bool fit, int marginColour)
{
    if (!destination || !source)
        return 0;
    if (!fit)
        return ConvertImage(destination, nullptr, source, nullptr);
    RECT placed;
    FitRectShrink(source->width, source->height, destination->width, destination->height, &placed);
    if (SameRect(placed, RECT{0, 0, destination->width, destination->height}))
        return ConvertImage(destination, nullptr, source, nullptr);
    // A negative colour leaves the margin pixels as they were.
    if (marginColour >= 0)
        FillOutsideRect(destination, placed.left, placed.top, placed.right - placed.left, placed.bottom - placed.top,
                        static_cast<uint32_t>(marginColour));
    // The view makes the placed rectangle look like a whole picture, so the null rectangles below
    // fill just that part.
    CImageView view(destination, &placed);
    return ConvertImage(&view, nullptr, source, nullptr);
}

int DrawImageFitted(CImageBase* destination, CImageBase* source, const RECT& box, int marginColour, bool enlarge)
{
    if (!destination || !source || source->width <= 0 || source->height <= 0)
        return 0;
    RECT placed;
    const int bw = box.right - box.left, bh = box.bottom - box.top;
    if (enlarge)
        FitRect(source->width, source->height, bw, bh, &placed);
    else
        FitRectShrink(source->width, source->height, bw, bh, &placed);
    // The fit was made for a box starting at (0, 0); this moves it to the box's real corner, which
    // may lie outside the destination.
    placed.left += box.left, placed.right += box.left;
    placed.top += box.top, placed.bottom += box.top;
    // The source rectangle follows from the unclipped placement, so a picture overhanging both
    // sides keeps its proportions.
    const int64_t pw = placed.right - placed.left, ph = placed.bottom - placed.top;
    const int dw = destination->width, dh = destination->height;
    RECT src{0, 0, source->width, source->height};
    if (pw > 0 && ph > 0) {
        // Each overhang is turned into source pixels by the ratio of source size to placed size.
        // An 800x400 source in the box (-100, 0, 300, 200) is placed 400 wide, so src.left becomes
        // 100 * 800 / 400 = 200. The edges must be read here, before the clipping below changes
        // them.
        if (placed.left < 0)
            src.left = static_cast<LONG>(-int64_t(placed.left) * source->width / pw);
        if (placed.right > dw)
            src.right = static_cast<LONG>((int64_t(dw) - placed.left) * source->width / pw);
        if (placed.top < 0)
            src.top = static_cast<LONG>(-int64_t(placed.top) * source->height / ph);
        if (placed.bottom > dh)
            src.bottom = static_cast<LONG>((int64_t(dh) - placed.top) * source->height / ph);
    }
    placed.left = std::max<LONG>(placed.left, 0), placed.top = std::max<LONG>(placed.top, 0);
    placed.right = std::min<LONG>(placed.right, dw), placed.bottom = std::min<LONG>(placed.bottom, dh);
    // Nothing visible counts as success, as an empty rectangle does in ConvertImage.
    if (placed.left >= placed.right || placed.top >= placed.bottom || src.left >= src.right || src.top >= src.bottom)
        return 1;
    if (marginColour >= 0) {
        // The box is clipped to the destination and wrapped in a view, so the fill stops at the
        // box's edges; the placed rectangle is passed relative to that view.
        RECT inside{std::max<LONG>(box.left, 0), std::max<LONG>(box.top, 0), std::min<LONG>(box.right, dw),
                    std::min<LONG>(box.bottom, dh)};
        if (inside.left < inside.right && inside.top < inside.bottom) {
            CImageView area(destination, &inside);
            FillOutsideRect(&area, placed.left - inside.left, placed.top - inside.top, placed.right - placed.left,
                            placed.bottom - placed.top, static_cast<uint32_t>(marginColour));
        }
    }
    return ConvertImage(destination, &placed, source, &src);
}

std::unique_ptr<CImageBase> ScaleImageToFit(CImageBase* source, int boxWidth, int boxHeight, bool enlarge)
{
    if (!source)
        return nullptr;
    RECT placed;
    if (enlarge)
        FitRect(source->width, source->height, boxWidth, boxHeight, &placed);
    else
        FitRectShrink(source->width, source->height, boxWidth, boxHeight, &placed);
    const int w = placed.right - placed.left, h = placed.bottom - placed.top;
    // Empty when the source has no size; otherwise the fit gives sides of at least 1.
    if (w <= 0 || h <= 0)
        return nullptr;
    if (source->IsYuvImage()) {
        // A picture can answer IsYuvImage without being a CYUV; such a picture is not scaled and
        // the result is null.
        auto* yuv = dynamic_cast<CYUV*>(source);
        if (!yuv)
            return nullptr;
        if (w >= source->width && h >= source->height)
            return CloneImage(source);
        // The smaller of both sizes is taken per side, so neither side grows even when only one of
        // them shrinks.
        auto scaled = std::make_unique<CYUV>(std::min(w, source->width), std::min(h, source->height), yuv->format);
        scaled->videoRange = yuv->videoRange;
        // The buffer is tested first, so the kernel for this CPU level is not run on a picture
        // whose allocation failed.
        if (!scaled->buffer || !g_scaleYuvImageKernels[CCpuInfo().level](scaled.get(), yuv))
            return nullptr;
        return scaled;
    }
    auto scaled = std::make_unique<CRasterImage>(w, h, source->bpp);
    if (!scaled->pixels || !ConvertImage(scaled.get(), nullptr, source, nullptr))
        return nullptr;
    return scaled;
}

std::unique_ptr<CImageBase> ScaleImageToFill(CImageBase* source, int width, int height)
{
    if (!source || width <= 0 || height <= 0)
        return nullptr;
    RECT placed, part;
    // Only the source part matters here: the new picture is the box itself, so the placed
    // rectangle goes unused. A source without size leaves the part empty and ends below with null.
    FitRectFill(source->width, source->height, width, height, &placed, &part);
    if (part.left >= part.right || part.top >= part.bottom)
        return nullptr;
    auto filled = std::make_unique<CRasterImage>(width, height, source->bpp);
    if (!filled->pixels)
        return nullptr;
    CImageView view(source, &part);
    if (!ConvertImage(filled.get(), nullptr, &view, nullptr))
        return nullptr;
    return filled;
}

int DrawImageWithAspect(CImageBase* source, int a, int b, CImageBase* destination, int c, int d)
{
    if (!source || !destination)
        return 0;
    if (a == 0 || c == 0)
        return ConvertImage(destination, nullptr, source, nullptr);
    int w = source->width, h = source->height;
    RECT rD{}, rS{}, rC{};
    // Three fits in a row: the c:d shape inside the destination, the a:b shape inside the source,
    // then the first shape inside the second. A 720x576 source shown at 16:9 for a 640x480
    // destination at 4:3 gives 640x480, 720x405 and a 540x405 piece starting at column 90.
    FitRect(c, d, destination->width, destination->height, &rD);
    FitRect(a, b, w, h, &rS);
    FitRect(rD.right - rD.left, rD.bottom - rD.top, rS.right - rS.left, rS.bottom - rS.top, &rC);
    int sw = rS.right - rS.left, sh = rS.bottom - rS.top;
    if (sw <= 0 || sh <= 0)
        return 0;
    // Stretches the piece from the display shape back to stored pixels, each axis by its own
    // ratio. In the example above, columns 90 to 630 stay and the 405 rows become the full 576.
    RECT cut{static_cast<LONG>(static_cast<long long>(w) * rC.left / sw),
             static_cast<LONG>(static_cast<long long>(h) * rC.top / sh),
             static_cast<LONG>(static_cast<long long>(w) * rC.right / sw),
             static_cast<LONG>(static_cast<long long>(h) * rC.bottom / sh)};
    if (cut.left == 0 && cut.top == 0 && cut.right == w && cut.bottom == h)
        return ConvertImage(destination, nullptr, source, nullptr);
    // The cut is converted through a view; the caller's picture is not blackened around it.
    CImageView view(source, &cut);
    return ConvertImage(destination, nullptr, &view, nullptr);
}

int DrawImageLetterboxed(CImageBase* source, int a, int b, CImageBase* destination, int c, int d)
{
    if (!source || !destination)
        return 0;
    if (a <= 0 || b <= 0 || c <= 0 || d <= 0)
        return ConvertImage(destination, nullptr, source, nullptr);
    const int w = destination->width, h = destination->height;
    // Shares of the destination the source's shape takes: a wider source the whole width, a
    // narrower one the whole height. Compared in 64 bits: a and b may be a frame's pixel size.
    const auto across = static_cast<long long>(a) * d, down = static_cast<long long>(b) * c;
    int placedW = w, placedH = h;
    if (across > down)
        placedH = static_cast<int>((static_cast<long long>(h) * down * 2 + across) / (across * 2));
    else if (across < down)
        placedW = static_cast<int>((static_cast<long long>(w) * across * 2 + down) / (down * 2));
    // Even sizes and offsets keep the bars' edges off the middle of a chroma pair.
    if (placedH < h)
        placedH &= ~1;
    // Only a side that was reduced is made even; a full side of odd size keeps its last column or
    // row.
    if (placedW < w)
        placedW &= ~1;
    placedW = std::max(placedW, 2), placedH = std::max(placedH, 2);
    if (placedW >= w && placedH >= h)
        return ConvertImage(destination, nullptr, source, nullptr);
    const RECT placed{((w - placedW) / 2) & ~1, ((h - placedH) / 2) & ~1, 0, 0};
    // The minimum size of 2 can exceed a destination one pixel wide or high, so the size is capped
    // again here.
    const RECT inside{placed.left, placed.top, placed.left + std::min(placedW, w), placed.top + std::min(placedH, h)};
    FillOutsideRect(destination, inside.left, inside.top, inside.right - inside.left, inside.bottom - inside.top, 0);
    return ConvertImage(destination, &inside, source, nullptr);
}

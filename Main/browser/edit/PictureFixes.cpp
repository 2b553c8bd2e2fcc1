/*
 * Computes pictures and numbers for fix mode without a window and without state between calls.
 * Pixel work enters through ApplyFixEffect, which picks a filter and hands sharpening and
 * softening to SharpenOrSoften. The rectangle functions share CommonRect and ShiftRect, and answer
 * an all-zero rectangle when nothing usable remains, so callers test with IsEmptyRect. The path
 * functions work on text alone and take '/' as the only separator.
 */
#include "Main/browser/edit/PictureFixes.h"

#include "Main/core/image/RasterImage.h"
#include "Main/core/imageops/PictureFilters.h"
#include "Main/core/text/CaseBlindCompare.h"
#include "Main/effects/effects/PixelEffects.h"

#include <algorithm>
#include <cmath>

RECT CommonRect(const RECT& a, const RECT& b)
{
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    // Rectangles that are apart or only touch would give sides that are crossed or equal; these
    // become all zeros.
    return IsEmptyRect(r) ? RECT{} : r;
}

void ShiftRect(RECT* r, int dx, int dy)
{
    r->left += dx;
    r->right += dx;
    r->top += dy;
    r->bottom += dy;
}

void SharpenOrSoften(CImageBase* destination, CImageBase* source, int v)
{
    if (!destination || !source)
        return;
    v = std::clamp(v, -128, 128);
    // The sharpening strength stays within 256 on both paths: 63 makes one pass at 252, 64 makes
    // two at 128, and 128 makes two at 256.
    if (v > -64 && v < 64) {
        if (v < 0)
            ApplySoften(source, destination, v <= -32 ? 1 : 0);
        else
            ApplySharpen(source, destination, 4 * v);
        return;
    }
    // The second pass must read the finished first pass, so that one goes into a picture of its
    // own. If its pixels cannot be allocated, the destination is left as it was.
    CRasterImage temp(source->width, source->height, source->bpp);
    if (!temp.pixels)
        return;
    if (v < 0) {
        ApplySoften(source, &temp, 1);
        ApplySoften(&temp, destination, 1);
    } else {
        ApplySharpen(source, &temp, 2 * v);
        ApplySharpen(&temp, destination, 2 * v);
    }
}

CImageBase* ApplyFixEffect(CImageBase* destination, CImageBase* source, int effect, int p1, int p2,
                           std::unique_ptr<CImageBase>* made)
{
    // Refused before anything is allocated. After this test each remaining number has its own case
    // below, so the default is not reached.
    if (!source || effect < 0 || effect >= kFixEffectCount || effect == 1)
        return nullptr;
    if (!destination) {
        auto picture = std::make_unique<CRasterImage>(source->width, source->height, source->bpp);
        if (!picture->pixels)
            return nullptr;
        destination = picture.get();
        if (made)
            *made = std::move(picture);
    }
    // The argument order differs: the two Adjust functions and SharpenOrSoften take the
    // destination first, the others take the source first. Both are the same pointer type, so a
    // swapped pair would still compile.
    switch (effect) {
    case 0: AdjustBrightnessContrast(destination, source, p1, p2); break;
    case 2: AdjustHueSaturation(destination, source, 0, p1, 0); break;
    case 3: SharpenOrSoften(destination, source, p1); break;
    case 4: MakeGreyImage(source, destination); break;
    case 5: EqualizeImage(source, destination); break;
    case 6: ApplySepia(source, destination); break;
    case 7: InvertImage(source, destination); break;
    case 8: ApplyOilPaint(source, destination, 4); break;
    case 9: ApplyEmboss(source, destination, 3); break;
    default: break;
    }
    return destination;
}

RECT ScaleRectToPicture(const RECT& rect, POINT corner, int shownWidth, int shownHeight, int workingWidth,
                        int workingHeight)
{
    RECT r{};
    if (shownWidth <= 0 || shownHeight <= 0 || workingWidth <= 0 || workingHeight <= 0)
        return r;
    // Each direction has its own factor. With 400 shown columns for 1600 working ones, sx is 4,
    // and with the corner at x 10 a rectangle from 60 to 110 becomes columns 200 to 400.
    const double sx = static_cast<double>(workingWidth) / shownWidth;
    const double sy = static_cast<double>(workingHeight) / shownHeight;
    r.left = static_cast<LONG>((rect.left - corner.x) * sx);
    r.right = static_cast<LONG>((rect.right - corner.x) * sx);
    r.top = static_cast<LONG>((rect.top - corner.y) * sy);
    r.bottom = static_cast<LONG>((rect.bottom - corner.y) * sy);
    // A rectangle wholly outside the picture has both sides clamped to the same edge, which the
    // emptiness test below then catches.
    r.left = std::clamp<LONG>(r.left, 0, workingWidth);
    r.right = std::clamp<LONG>(r.right, 0, workingWidth);
    r.top = std::clamp<LONG>(r.top, 0, workingHeight);
    r.bottom = std::clamp<LONG>(r.bottom, 0, workingHeight);
    if (r.right <= r.left || r.bottom <= r.top)
        return RECT{};
    return r;
}

bool ResizeChangesPicture(int w, int h, int workingWidth, int workingHeight)
{
    return w >= 1 && h >= 1 && !(w == workingWidth && h == workingHeight);
}

RECT FitRectToRatio(const RECT& rect, const RECT& area, int rw, int rh)
{
    // Without a ratio the rectangle comes back as given, not even clipped to the area.
    if (rw <= 0 || rh <= 0)
        return rect;
    const RECT r = CommonRect(rect, area);
    const double areaW = area.right - area.left, areaH = area.bottom - area.top;
    const double w0 = r.right - r.left, h0 = r.bottom - r.top;
    if (w0 <= 0 || h0 <= 0 || areaW <= 0 || areaH <= 0)
        return RECT{};
    // Width and height follow from w * h = w0 * h0 and w / h = rw / rh. A 300 x 400 rectangle at 4
    // : 3 gives sqrt(120000 * 4 / 3) = 400 wide and 300 high. The width is limited first; if the
    // height is then too large, limiting it only narrows the width further, so both fit.
    double w = std::min(std::sqrt(w0 * h0 * rw / rh), areaW);
    double h = w * rh / rw;
    if (h > areaH) {
        h = areaH;
        w = h * rw / rh;
    }
    // The right and bottom sides come from the truncated size, not from the centre, so rounding
    // cannot make the rectangle larger than computed. From (100, 100)-(400, 500) at 4 : 3 the
    // centre (250, 300) gives (50, 150)-(450, 450).
    const double cx = (r.left + r.right) / 2.0, cy = (r.top + r.bottom) / 2.0;
    RECT out{static_cast<LONG>(cx - w / 2), static_cast<LONG>(cy - h / 2), 0, 0};
    out.right = out.left + static_cast<LONG>(w);
    out.bottom = out.top + static_cast<LONG>(h);
    // Shifted back inside the area.
    if (out.left < area.left)
        ShiftRect(&out, area.left - out.left, 0);
    if (out.right > area.right)
        ShiftRect(&out, area.right - out.right, 0);
    if (out.top < area.top)
        ShiftRect(&out, 0, area.top - out.top);
    if (out.bottom > area.bottom)
        ShiftRect(&out, 0, area.bottom - out.bottom);
    // The size is within the area, so the shifts succeed; what ends here is a side truncated to
    // zero. A 2 x 2 rectangle at 16 : 1 becomes 8 x 0.5, hence no rows.
    if (out.left < area.left || out.top < area.top || out.right <= out.left || out.bottom <= out.top)
        return RECT{};
    return out;
}

RECT SpanRatioRect(POINT anchor, POINT pointer, const RECT& area, int rw, int rh)
{
    RECT r{std::min(anchor.x, pointer.x), std::min(anchor.y, pointer.y), std::max(anchor.x, pointer.x),
           std::max(anchor.y, pointer.y)};
    const RECT clipped = CommonRect(r, area);
    // A pointer on the anchor's own row or column spans nothing, so a drag starts out empty.
    if (IsEmptyRect(clipped))
        return RECT{};
    if (rw <= 0 || rh <= 0)
        return clipped;
    // Whichever side is too long for the ratio is cut, so the result does not grow past the
    // dragged part. At 4 : 3, 100 x 300 becomes 100 x 75 and 400 x 100 becomes 133 x 100. The
    // 64-bit type keeps the products from overflowing.
    long long w = clipped.right - clipped.left, h = clipped.bottom - clipped.top;
    if (w * rh < h * rw)
        h = w * rh / rw;
    else
        w = h * rw / rh;
    RECT out{};
    // The corner at the anchor stays fixed. With the anchor at (100, 100) and the pointer at (0,
    // 400), the 100 x 75 rectangle covers (0, 100)-(100, 175).
    out.left = pointer.x < anchor.x ? anchor.x - static_cast<LONG>(w) : anchor.x;
    out.top = pointer.y < anchor.y ? anchor.y - static_cast<LONG>(h) : anchor.y;
    out.right = out.left + static_cast<LONG>(w);
    out.bottom = out.top + static_cast<LONG>(h);
    // The cut rectangle is laid against the unclipped anchor, so an anchor outside the area needs
    // this second clipping.
    return CommonRect(out, area);
}

int LockedOtherSide(int typed, int typedSide, int otherSide)
{
    // No ratio can be formed from a side of zero, so the other side is kept, only brought into
    // range.
    if (typedSide <= 0)
        return std::clamp(otherSide, 1, 10000);
    // For a 1600 x 1200 picture a typed width of 800 gives 600; a typed 0 gives 1, the lower
    // limit.
    const double v = static_cast<double>(typed) / typedSide * otherSide;
    return std::clamp(static_cast<int>(v), 1, 10000);
}

bool IsJpegPath(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    // A last dot before the last slash belongs to a folder, so "v1.2/sea" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return false;
    const std::string ext = path.substr(dot);
    return CaseBlindCompare(ext.c_str(), ".jpg") == 0 || CaseBlindCompare(ext.c_str(), ".jpeg") == 0;
}

std::string FixedPicturePath(const std::string& path)
{
    if (path.empty())
        return {};
    const auto slash = path.find_last_of('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    auto dot = path.find_last_of('.');
    // With no dot in the name itself the whole name is the stem: "v1.2/sea" gives
    // "v1.2/sea_fixed.jpg". A path already ending in "_fixed.jpg" comes back unchanged.
    if (dot == std::string::npos || dot < nameStart)
        dot = path.size();
    const std::string stem = path.substr(nameStart, dot - nameStart);
    std::string out = path.substr(0, dot);
    // Only the file's own name counts: a folder called "trip_fixed" still gets the suffix.
    if (stem.find("_fixed") == std::string::npos)
        out += "_fixed";
    return out + ".jpg";
}

std::string ShortenPathLabel(const std::string& path, int fit)
{
    const int limit = std::max(fit, 0) + 8;
    const int length = static_cast<int>(path.size());
    if (length <= limit)
        return path;
    const auto slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash);
    // The name keeps its leading slash and three places go to the dots. With fit 12 the limit is
    // 20, and "/home/pictures/trip/sea.jpg" leaves 20 - 8 - 3 = 9 for the head:
    // "/home/pic.../sea.jpg", exactly 20.
    const int head = limit - static_cast<int>(name.size()) - 3;
    if (head > 0)
        return path.substr(0, head) + "..." + name;
    // "For ..." takes 7 places. The limit is at least 8, so at least one character of the name is
    // shown.
    return "For ..." + name.substr(0, std::max(limit - 7, 0));
}

/*
 * Draws a picture with a decorative edge into a target image. DrawFramed works out the edge's
 * rectangle and the picture's area inside it, scales the template's mask and colour picture to
 * that edge, scales the picture, and hands all of them to ComposeEdge, which blends them pixel by
 * pixel under control of the mask. The loaded template, its scaled copies and the last picture's
 * buffer stay in the cache between calls, so a run of equal slots with one edge type scales the
 * template once. If the template cannot be used, the picture is copied plain.
 */
#include "Main/publish/album/EdgeCache.h"

#include "Main/core/codecs/JpegCodec.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/imageops/FitRect.h"
#include "Main/core/imageops/FittedImage.h"
#include "Main/core/imageops/ImageScale.h"
#include "Main/core/imageops/PictureFilters.h"
#include "Main/core/resources/AppResources.h"
#include "Main/mediafiles/IconSet.h"
#include "Main/pages/PageItem.h"

#include <algorithm>
#include <cstdio>

namespace {

// Locked pixels of a 24- or 32-bit picture, unlocked on leaving.
struct SPixels
{
    // bits stays null for a null picture, another colour depth or a failed lock, and callers test
    // it before using At. Pass these by reference: a copy would unlock the picture a second time.
    explicit SPixels(CImageBase* p) : picture(p)
    {
        if (p && (p->bpp == 24 || p->bpp == 32) && p->Lock(&bits) == S_OK && bits)
            bytes = p->bpp / 8;
        else
            bits = nullptr;
    }
    ~SPixels()
    {
        if (bits)
            picture->Unlock();
    }
    std::uint8_t* At(int x, int y) const { return bits + static_cast<std::ptrdiff_t>(y) * picture->pitch + x * bytes; }
    CImageBase* picture;
    std::uint8_t* bits = nullptr;
    int bytes = 0;
};

// The result is always 32-bit; a missing source, an empty size or a failed scaling gives null.
std::unique_ptr<CImageBase> Scaled(CImageBase* source, int w, int h)
{
    if (!source || w <= 0 || h <= 0)
        return nullptr;
    auto out = std::make_unique<CRasterImage>(w, h, 32);
    if (!ScaleImageAreaLinear(out.get(), source))
        return nullptr;
    return out;
}

// Copies the picture to (x, y) of the target, clipped.
void CopyInto(CImageBase* target, int x, int y, CImageBase* picture)
{
    SPixels t(target), p(picture);
    if (!t.bits || !p.bits)
        return;
    // With y at -3 the copy starts at the picture's row 3, which lands on target row 0. Only the
    // three colour bytes are written, a fourth byte in the target stays as it was.
    for (int row = std::max(0, -y); row < picture->height && y + row < target->height; ++row)
        for (int col = std::max(0, -x); col < picture->width && x + col < target->width; ++col) {
            const std::uint8_t* s = p.At(col, row);
            std::uint8_t* d = t.At(x + col, y + row);
            d[0] = s[0], d[1] = s[1], d[2] = s[2];
        }
}

} // namespace

namespace {

// One stretch of a row: the target T, the picture P (null outside the picture: the target stands
// in), the colour picture C (colour edges), the mask; n pixels of `bytes` each. The mode and the
// inside test are fixed for the stretch, so the loop branches only on the mask's band.
template <EEdgeComposition How, bool Inside>
void ComposeStretch(std::uint8_t* T, const std::uint8_t* P, const std::uint8_t* C, const std::uint8_t* M, int n,
                    int tBytes, int pBytes, int cBytes, int mBytes, int maskByte, const int* kc)
{
    // T and M advance with the loop while P and C are indexed by i, so a null P is never read when
    // Inside is false.
    for (int i = 0; i < n; ++i, T += tBytes, M += mBytes) {
        const int mv = M[maskByte];
        const std::uint8_t* p = Inside ? P + i * pBytes : T;
        // The mask runs from target through colour picture to picture: 0 keeps the target, 127 to
        // 129 show the colour picture alone, 255 the picture alone. At 192 the weight is 64 of
        // 128, so colour 100 and picture 200 give 150; at 64, target 40 and colour 100 give 70.
        // Outside the picture, the target takes its place in the upper half.
        if constexpr (How == eEdgeWithColourPicture) {
            const std::uint8_t* c = C + i * cBytes;
            if (mv == 255) {
                if (Inside)
                    T[0] = p[0], T[1] = p[1], T[2] = p[2];
            } else if (mv >= 130) {
                for (int ch = 0; ch < 3; ++ch)
                    T[ch] = static_cast<std::uint8_t>(c[ch] + (mv - 128) * (p[ch] - c[ch]) / 128);
            } else if (mv >= 127) {
                T[0] = c[0], T[1] = c[1], T[2] = c[2];
            } else if (mv > 0) {
                for (int ch = 0; ch < 3; ++ch)
                    T[ch] = static_cast<std::uint8_t>(T[ch] + mv * (c[ch] - T[ch]) / 128);
            }
        } else if constexpr (How == eEdgeTintedMask) {
            // Outside the picture the whole mask range blends the target towards the edge colour,
            // hence the 256. Inside, the edge colour is pure at 128: lower values blend it with
            // the target, higher ones with the picture. At 192, edge colour 0 and picture 200 give
            // 100.
            if (!Inside) {
                if (mv > 0)
                    for (int ch = 0; ch < 3; ++ch)
                        T[ch] = static_cast<std::uint8_t>(T[ch] + mv * (kc[ch] - T[ch]) / 256);
            } else if (mv == 255) {
                T[0] = p[0], T[1] = p[1], T[2] = p[2];
            } else if (mv >= 128) {
                for (int ch = 0; ch < 3; ++ch)
                    T[ch] = static_cast<std::uint8_t>(kc[ch] + (p[ch] - kc[ch]) * (mv - 128) / 128);
            } else if (mv > 0) {
                for (int ch = 0; ch < 3; ++ch)
                    T[ch] = static_cast<std::uint8_t>(T[ch] + mv * (kc[ch] - T[ch]) / 128);
            }
        } else if (Inside) {
            // The fading edge changes pixels only where the picture lies, and mask values 0 and 1
            // keep the target. At 128, target 40 and picture 240 give 140.
            if (mv == 255) {
                T[0] = p[0], T[1] = p[1], T[2] = p[2];
            } else if (mv > 1) {
                for (int ch = 0; ch < 3; ++ch)
                    T[ch] = static_cast<std::uint8_t>(T[ch] + mv * (p[ch] - T[ch]) / 256);
            }
        }
    }
}

// Cuts each row into a part left of the picture, a part on it and a part right of it, so that
// ComposeStretch need not test the position of every pixel.
template <EEdgeComposition How>
void ComposeRows(const SPixels& t, const SPixels& p, const SPixels& c, const SPixels& m, const RECT& e, const RECT& pr,
                 int x0, int x1, int y0, int y1, int maskByte, const int* kc)
{
    // Every value stays between the two it blends, so no clamping is needed.
    for (int y = y0; y < y1; ++y) {
        const int my = y - e.top;
        const bool rowInside = p.bits && y >= pr.top && y < pr.bottom && y - pr.top < p.picture->height;
        // Both bounds start at x1, so on a row without the picture the first stretch covers
        // everything and the other two are empty.
        int in0 = x1, in1 = x1;
        if (rowInside) {
            // For x0 0, x1 100 and a picture from 10 to 90 the stretches are 0 to 10, 10 to 90 and
            // 90 to 100. A picture wholly to one side gives an empty middle.
            in0 = std::clamp<int>(pr.left, x0, x1);
            in1 = std::clamp<int>(std::min<LONG>(pr.right, pr.left + p.picture->width), in0, x1);
        }
        auto stretch = [&](int from, int to, bool inside) {
            if (from >= to)
                return;
            std::uint8_t* T = t.At(from, y);
            const std::uint8_t* M = m.At(from - e.left, my);
            const std::uint8_t* C = c.bits ? c.At(from - e.left, my) : nullptr;
            if (inside)
                ComposeStretch<How, true>(T, p.At(from - pr.left, y - pr.top), C, M, to - from, t.bytes, p.bytes,
                                          c.bytes, m.bytes, maskByte, kc);
            else
                ComposeStretch<How, false>(T, nullptr, C, M, to - from, t.bytes, 0, c.bytes, m.bytes, maskByte, kc);
        };
        stretch(x0, in0, false);
        stretch(in0, in1, true);
        stretch(in1, x1, false);
    }
}

} // namespace

// The mask, and in its mode the colour picture, must already have the size of the edge rectangle,
// for nothing is scaled here and the smaller size limits the drawing. A picture that is null or
// cannot be locked counts as absent, and only the edge's effect on the target is drawn.
void ComposeEdge(CImageBase* target, const RECT& e, CImageBase* picture, const RECT& pr, CImageBase* mask,
                 CImageBase* colour, EEdgeComposition how, std::uint32_t k)
{
    SPixels t(target), m(mask), p(picture), c(how == eEdgeWithColourPicture ? colour : nullptr);
    if (!t.bits || !m.bits || (how == eEdgeWithColourPicture && !c.bits))
        return;
    // Channel 0 takes the lowest byte, so 0x0000FF gives 255, 0, 0 in the order the pixels are
    // stored.
    const int kc[3] = {static_cast<int>(k & 0xFF), static_cast<int>(k >> 8 & 0xFF), static_cast<int>(k >> 16 & 0xFF)};
    // The mask's value: its third byte, the first in the variant without colour.
    const int maskByte = how == eEdgeFadeMask ? 0 : 2;
    // The part of the edge rectangle on the target and under the mask (and the colour picture).
    int x1 = std::min<int>({static_cast<int>(e.right), target->width, static_cast<int>(e.left) + mask->width});
    int y1 = std::min<int>({static_cast<int>(e.bottom), target->height, static_cast<int>(e.top) + mask->height});
    if (c.bits) {
        x1 = std::min<int>(x1, static_cast<int>(e.left) + colour->width);
        y1 = std::min<int>(y1, static_cast<int>(e.top) + colour->height);
    }
    // Only the drawn range is clipped; mask offsets still count from the edge's own corner, so an
    // edge starting at -5 begins with mask column 5.
    const int x0 = std::max<int>(e.left, 0), y0 = std::max<int>(e.top, 0);
    if (x0 >= x1 || y0 >= y1)
        return;
    // Chooses the template instance once per call, which keeps the mode test out of the pixel
    // loops.
    switch (how) {
    case eEdgeWithColourPicture: ComposeRows<eEdgeWithColourPicture>(t, p, c, m, e, pr, x0, x1, y0, y1, maskByte, kc); break;
    case eEdgeTintedMask: ComposeRows<eEdgeTintedMask>(t, p, c, m, e, pr, x0, x1, y0, y1, maskByte, kc); break;
    case eEdgeFadeMask: ComposeRows<eEdgeFadeMask>(t, p, c, m, e, pr, x0, x1, y0, y1, maskByte, kc); break;
    }
}

CEdgeCache::CEdgeCache(std::string folder) : m_folder(std::move(folder))
{
    if (m_folder.empty())
        m_folder = AppResources().LocalizedPath("EdgeTemplate", nullptr);
}

CEdgeCache::~CEdgeCache() = default;

const std::vector<SEdgeEntry>& CEdgeCache::Entries()
{
    if (!m_listRead) {
        // Set before loading, so a list that could not be read stays empty and is not tried again
        // on every drawing.
        m_listRead = true;
        if (auto set = LoadIconSet("Edge", false))
            for (int i = 0; i < set->usedCount; ++i)
                if (const CPictureEntry* e = set->At(i))
                    m_entries.push_back({e->value1, e->value2, e->name});
    }
    return m_entries;
}

// Replaces the loaded template and drops the scaled copies made from the old one; otherwise
// DrawFramed would reuse them at an equal size. Edge number 3 reads 003_color.jp and 003_mask.jp.
// The type is recorded even when loading fails, so a missing template is not searched for again on
// each call.
void CEdgeCache::LoadTemplate(int edgeType)
{
    m_colour.reset();
    m_mask.reset();
    m_scaledColour.reset();
    m_scaledMask.reset();
    m_scaledW = m_scaledH = 0;
    m_edgeType = edgeType;
    if (edgeType & kEdgeNone)
        return;
    char name[32];
    std::snprintf(name, sizeof name, "/%03d_color.jp", edgeType & 0xFF);
    m_colour = LoadJpegImage((m_folder + name).c_str(), 32);
    std::snprintf(name, sizeof name, "/%03d_mask.jp", edgeType & 0xFF);
    m_mask = LoadJpegImage((m_folder + name).c_str(), 32);
}

// Returns the rectangle that was drawn: the whole edge with a template, the picture's area without
// one, and an empty rectangle when nothing could be drawn.
RECT CEdgeCache::DrawFramed(int edgeType, CImageBase* target, const RECT& item, CImageBase* source, std::uint32_t edgeColour,
                            int fill, int matchOrientation)
{
    RECT none{};
    if (!target || !source || source->width <= 0 || source->height <= 0 || item.right <= item.left || item.bottom <= item.top)
        return none;
    const bool noColour = (edgeType & (kEdgeMaskOnly | kEdgeNone)) != 0;
    if (edgeType != m_edgeType)
        LoadTemplate(edgeType);

    std::unique_ptr<CImageBase> turned;
    CImageBase* picture = source;
    const int iw = item.right - item.left, ih = item.bottom - item.top;
    // A 600 by 400 picture in a 300 by 400 rectangle is turned; a square counts as not wide. If
    // turning fails the picture is used as it is. turned owns the pixels that picture points to
    // and has to live until the end.
    if (matchOrientation && (picture->width > picture->height) != (iw > ih)) {
        turned = RotateImage90(picture, 0);
        if (turned)
            picture = turned.get();
    }

    // The edge follows the picture's shape unless the picture fills the rectangle.
    RECT edge = item;
    if (!fill) {
        RECT fitted{};
        FitRect(picture->width, picture->height, iw, ih, &fitted);
        edge = {item.left + fitted.left, item.top + fitted.top, item.left + fitted.right, item.top + fitted.bottom};
    }
    const int ew = edge.right - edge.left, eh = edge.bottom - edge.top;
    if (ew <= 0 || eh <= 0)
        return none;

    // A template whose pictures are missing is drawn without an edge.
    const bool withEdge = !(edgeType & kEdgeNone) && m_mask && (noColour || m_colour);
    RECT area = edge;
    SEdgeEntry entry;
    if (withEdge) {
        const auto& list = Entries();
        const int number = edgeType & 0xFF;
        // A number beyond the list leaves the entry at its default values.
        if (number < static_cast<int>(list.size()))
            entry = list[static_cast<std::size_t>(number)];
        // Templates of kind 0 are turned for an edge wider than high, so 300 by 200 uses the
        // turned mask and 200 by 300 the stored one.
        const int rotate = entry.kind == 0 && ew > eh ? 1 : 0;
        // Size and turning decide whether the scaled copies still fit; a change of edge type has
        // already cleared them in LoadTemplate.
        if (!m_scaledMask || m_scaledW != ew || m_scaledH != eh || m_scaledRotated != rotate) {
            std::unique_ptr<CRasterImage> rm, rc;
            CImageBase* mask = m_mask.get();
            CImageBase* colour = m_colour.get();
            if (rotate) {
                rm = RotateImage90(mask, 0);
                mask = rm.get();
                if (colour) {
                    rc = RotateImage90(colour, 0);
                    colour = rc.get();
                }
            }
            m_scaledMask = Scaled(mask, ew, eh);
            m_scaledColour = colour ? Scaled(colour, ew, eh) : nullptr;
            m_scaledW = ew, m_scaledH = eh, m_scaledRotated = rotate;
        }
        // Shrinks the picture's area inside the edge, while a mask-only edge keeps all of it. Kind
        // 512 moves the top down: height 200 and value 64 give 50 pixels. Kind 0 without tint
        // insets every side by the shorter length times value / 200: a 200 by 100 edge with value
        // 20 loses 10 per side. The limits leave at least one pixel each way.
        if (!(edgeType & kEdgeMaskOnly)) {
            if (entry.kind == 512) {
                area.top = std::min<LONG>(area.top + eh * entry.value / 256, area.bottom - 1);
            } else if (entry.kind == 0 && !(edgeType & kEdgeMaskTinted)) {
                const int inset = std::min(ew, eh) * entry.value / 200;
                area.left = std::min<LONG>(area.left + inset, (edge.left + edge.right) / 2);
                area.right = std::max<LONG>(area.right - inset, area.left + 1);
                area.top = std::min<LONG>(area.top + inset, (edge.top + edge.bottom) / 2);
                area.bottom = std::max<LONG>(area.bottom - inset, area.top + 1);
            }
        }
    }

    // The picture at the area's size: cropped to fill it, or fitted with the area shrinking to it.
    const int aw = area.right - area.left, ah = area.bottom - area.top;
    std::unique_ptr<CImageBase> scaled;
    if (fill) {
        scaled = ScaleImageToFill(picture, aw, ah);
    } else {
        RECT fitted{};
        FitRect(picture->width, picture->height, aw, ah, &fitted);
        area = {area.left + fitted.left, area.top + fitted.top, area.left + fitted.right, area.top + fitted.bottom};
        // The last picture's block is filled again when the size is the same (a page of equal slots).
        const int sw = area.right - area.left, sh = area.bottom - area.top;
        // Moving the buffer out leaves m_picture empty until the end of the call gives it back. If
        // refilling it fails, a new picture is made instead.
        if (m_picture && m_picture->width == sw && m_picture->height == sh && sw > 0 && sh > 0 &&
            ScaleImageAreaLinear(m_picture.get(), picture))
            scaled = std::move(m_picture);
        else
            scaled = Scaled(picture, sw, sh);
    }
    if (!scaled)
        return none;
    // Also taken when the mask could not be turned or scaled; the picture then appears without an
    // edge.
    if (!withEdge || !m_scaledMask) {
        CopyInto(target, area.left, area.top, scaled.get());
        if (!fill)
            m_picture = std::move(scaled);
        return area;
    }
    // Mask-only is tested first and wins when both flags are set.
    const EEdgeComposition how = (edgeType & kEdgeMaskOnly) ? eEdgeFadeMask
                                 : (edgeType & kEdgeMaskTinted) ? eEdgeTintedMask
                                                                : eEdgeWithColourPicture;
    ComposeEdge(target, edge, scaled.get(), area, m_scaledMask.get(), m_scaledColour.get(), how, noColour ? 0 : edgeColour);
    if (!fill)
        m_picture = std::move(scaled);
    return edge;
}

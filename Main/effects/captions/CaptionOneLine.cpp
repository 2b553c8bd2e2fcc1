// The one-line caption effects: slot 0's text placed, boxed, run as a ticker, or moved, grown and
// faded in and out over the caption's time.

#include "Main/effects/captions/CaptionBlend.h"
#include "Main/effects/captions/CaptionDrawing.h"
#include "Main/effects/captions/EffectRenderer.h"

#include "Main/core/image/ImageBase.h"
#include "Main/core/image/ImageCopy.h"
#include "Main/core/imageops/ConvertImage.h"
#include "Main/core/imageops/ImageOps.h"

#include <algorithm>

using namespace caption;

namespace {

// The in- and out-phases of the timed effects: c ms each, the out-phase starting at outStart.
struct SPhases
{
    // A total of 5000 gives c 1500 and outStart 3500; a total of 2000 gives 1000 for both, so the
    // text fades in and straight out again with no hold.
    explicit SPhases(int total) : c(total > 3000 ? 1500 : total / 2), outStart(static_cast<std::int64_t>(total) - c) {}
    // Too short a caption has no phases: it shows its end state, which is nothing.
    bool Valid() const { return c >= 1; }
    // Both fades divide by c, so Valid has to be checked first. With c 1500, FadeIn(750) is 32768;
    // FadeOut is full at outStart and 0 at the caption's end.
    std::int64_t FadeIn(std::int64_t t) const { return RisingWeight(t, 0, c); }
    std::int64_t FadeOut(std::int64_t t) const { return FallingWeight(t, outStart, c); }
    // Has to stay declared before outStart, whose initialiser reads it.
    std::int64_t c;
    std::int64_t outStart;
};

} // namespace

// Fits the text into the picture and picks its corner by id. Ids 1 and 3 fall to the default, top
// left, which is where x and y start.
void CEffectRenderer::DrawPlacement(CImageBase* picture, int id)
{
    CImageBase* text = m_images[0].get();
    if (!picture || !text)
        return;
    const int w = picture->width, h = picture->height;
    std::unique_ptr<CImageBase> holder;
    // The result may be the text itself or a copy owned by holder, so holder has to outlive the
    // drawing.
    CImageBase* f = Fit(text, w, h, picture->bpp, holder);
    if (!f)
        return;
    int x = 0, y = 0;
    switch (id) {
    case 0: y = h - f->height; break;            // bottom left
    case 2: case 4: x = w - f->width; break;     // top right
    case 5: x = w - f->width; y = h - f->height; break;
    case 6: y = h - f->height; break;
    case 7: x = w / 2 - f->width / 2; break;     // top centre
    case 8:                                       // bottom centre, a little above the border
        x = w / 2 < f->width / 2 ? 0 : w / 2 - f->width / 2;
        // The gap is a twentieth of the height: with h 480 and text 40 high, y is 416. Text 470
        // high would start at -14, so it is set flush with the bottom border instead, at 10.
        y = h - h / 20 - f->height;
        if (y < 0)
            y = std::max(h - f->height, 0);
        break;
    default: break;                               // top left
    }
    DrawMask(picture, x, y, f, m_textColour, kFull);
}

void CEffectRenderer::DrawBottomLeft(CImageBase* picture) { DrawPlacement(picture, 0); }
void CEffectRenderer::DrawTopCorner(CImageBase* picture, int side) { DrawPlacement(picture, side ? 2 : 1); }
void CEffectRenderer::DrawTopCentre(CImageBase* picture) { DrawPlacement(picture, 7); }
void CEffectRenderer::DrawBottomCentre(CImageBase* picture) { DrawPlacement(picture, 8); }

// Without a box, corners 0 to 3 become placements 3 to 6: top left, top right, bottom right,
// bottom left. With a box the corner is ignored and the box sits at the top left.
void CEffectRenderer::DrawCorner(CImageBase* picture, int corner, int t, int total, bool box)
{
    if (!box) {
        DrawPlacement(picture, 3 + std::clamp(corner, 0, 3));
        return;
    }
    CImageBase* text = m_images[0].get();
    if (!picture || !text)
        return;
    std::unique_ptr<CImageBase> holder;
    CImageBase* f = Fit(text, picture->width, picture->height, picture->bpp, holder);
    auto boxImage = f ? MakeFilled(f->width, f->height, picture->bpp, m_backColour) : nullptr;
    if (!boxImage)
        return;
    // The text is drawn into the box before blending, so both fade as one.
    DrawMask(boxImage.get(), 0, 0, f, m_textColour, kFull);
    // Fades in to opaque at half time and out again.
    std::int64_t weight;
    // Twice the elapsed share, in 65536ths: with total 4000, t 1000 gives 32768 and t 2000 gives
    // 65536. A caption without length stays at half weight, which also avoids dividing by zero.
    if (total <= 0)
        weight = 0x8000;
    else if (t <= total / 2)
        weight = static_cast<std::int64_t>(t) * 131072 / total;
    else
        weight = 131072 - static_cast<std::int64_t>(t) * 131072 / total;
    auto target = Part(picture, 0, 0, boxImage->width, boxImage->height);
    BlendImage(target.get(), boxImage.get(), static_cast<int>(std::clamp<std::int64_t>(weight, 0, kFull)));
}

void CEffectRenderer::DrawLowerBand(CImageBase* picture)
{
    CImageBase* text = m_images[0].get();
    if (!picture || !text)
        return;
    const int w = picture->width, h = picture->height;
    // The band is two thirds of the width and at most a twelfth of the height. Its top is placed
    // by the text's own height; if that puts it above the middle, it moves to a quarter of its
    // height above the bottom border. With h 480 and text 300 high, y would be 156, so it becomes
    // 430.
    const int bw = w - w / 3, bh = std::min(h / 12, text->height);
    int y = h - h / 20 - text->height;
    if (y < h / 2)
        y = h - bh / 4 - bh;
    FillImageRect(picture, 0, y, bw, bh, m_backColour);
    // Text that fits ends at the band's right edge. Otherwise it is stretched to the band in both
    // directions, without keeping its proportions.
    if (text->width <= bw && text->height <= bh) {
        DrawMask(picture, bw - text->width, y, text, m_textColour, kFull);
    } else if (auto copy = StretchCopy(text, bw, bh, picture->bpp)) {
        DrawMask(picture, 0, y, copy.get(), m_textColour, kFull);
    }
}

void CEffectRenderer::DrawCrossing(CImageBase* picture, int t, int total, bool bandAtBottom)
{
    CImageBase* text = m_images[0].get();
    if (!picture || !text)
        return;
    const std::int64_t w = picture->width, h = picture->height, tw = text->width;
    // A caption without length is over: the text has crossed.
    const std::int64_t p = total > 0 ? static_cast<std::int64_t>(static_cast<double>(t) / total * 65536) : 65536;
    // d is how far the text's left edge has come from the right border; the full way is w + tw, so
    // the text starts and ends just outside. With w 640 and tw 200, d 420 puts the whole text at x
    // 220, while d 700 leaves columns 60 to 200 at x 0.
    const std::int64_t d = (w + tw) * p / 65536;
    std::int64_t left = 0, right = std::min(d, tw);
    if (d > w) {
        left = d - w;
        right = tw;
    }
    // Matters for text wider than the picture: with w 640, tw 1000 and d 800, columns 160 to 1000
    // are cut to 160 to 800.
    if (right - left > w)
        right = left + w;
    std::unique_ptr<CImageBase> squeezed;
    // Only the height is squeezed. The width has to stay tw, because the columns above were worked
    // out from it.
    if (text->height > h) {
        squeezed = StretchCopy(text, text->width, static_cast<int>(h), picture->bpp);
        text = squeezed.get();
        if (!text)
            return;
    }
    const std::int64_t th = text->height, x = std::max<std::int64_t>(w - d, 0);
    std::int64_t y;
    // The band is filled before the text and on each call, so it also shows at the two ends, when
    // no text is drawn.
    if (bandAtBottom) {
        y = std::max<std::int64_t>(h - h / 20 - th, 0);
        FillImageRect(picture, 0, static_cast<int>(y), static_cast<int>(w), static_cast<int>(th), m_backColour);
    } else {
        y = h / 2 - th / 2;
    }
    if (p > 0 && p < 65536)
        DrawMaskPart(picture, x, y, text, left, 0, right, th, m_textColour, kFull);
}

void CEffectRenderer::DrawTicker(CImageBase* picture, int t, int total, bool band) { DrawCrossing(picture, t, total, band); }
void CEffectRenderer::DrawCentredTicker(CImageBase* picture, int t, int total) { DrawCrossing(picture, t, total, false); }

void CEffectRenderer::DrawDiagonalFly(CImageBase* picture, int t, int total)
{
    CImageBase* text = m_images[0].get();
    const SPhases ph(total);
    if (!picture || !text || !ph.Valid())
        return;
    const std::int64_t w = picture->width, h = picture->height;
    std::unique_ptr<CImageBase> holder;
    CImageBase* f = Fit(text, static_cast<int>(w - w / 5), static_cast<int>(h - h / 5), picture->bpp, holder);
    if (!f)
        return;
    // gx and gy are the distances from just outside a corner to the centre. The vertical step is
    // taken from the horizontal one through ratio, so both arrive together.
    const std::int64_t fw = f->width, fh = f->height, gx = fw / 2 + w / 2, gy = fh / 2 + h / 2;
    const double ratio = static_cast<double>(gy) / static_cast<double>(gx);
    if (t <= ph.c) {
        // In from the top-left corner, the text's bottom-right corner at (a, c).
        const auto a = static_cast<std::int64_t>(gx * (static_cast<double>(t) / ph.c));
        const auto c = static_cast<std::int64_t>(a * ratio);
        // l and tp are the columns and rows still outside the picture. Leaving them out of the
        // part keeps the drawn corner at 0 until the whole text is inside.
        const std::int64_t l = std::max<std::int64_t>(fw - a, 0), tp = std::max<std::int64_t>(fh - c, 0);
        DrawMaskPart(picture, a - (fw - l), c - (fh - tp), f, l, tp, fw, fh, m_textColour, ph.FadeIn(t));
    } else if (t <= ph.outStart) {
        DrawMask(picture, w / 2 - fw / 2, h / 2 - fh / 2, f, m_textColour, kFull);
    } else {
        const auto b = static_cast<std::int64_t>(gx * (static_cast<double>(t - ph.outStart) / ph.c));
        const auto c = static_cast<std::int64_t>(b * ratio);
        // The text leaves towards the bottom right, so its right and lower edges are cut first.
        // Once either count is below 1 it is outside and nothing is drawn.
        const std::int64_t right = std::min(gx - b, fw), bottom = std::min(gy - c, fh);
        if (right >= 1 && bottom >= 1)
            DrawMaskPart(picture, w / 2 - fw / 2 + b, h / 2 - fh / 2 + c, f, 0, 0, right, bottom, m_textColour,
                         ph.FadeOut(t));
    }
}

void CEffectRenderer::DrawPictureInPicture(CImageBase* picture, int t, int total)
{
    CImageBase* text = m_images[0].get();
    const SPhases ph(total);
    if (!picture || !text || !ph.Valid() || t <= 0 || t >= total)
        return;
    const int w = picture->width, h = picture->height;
    // The frame is put together on a canvas because the picture is needed unchanged as the source
    // of the inset.
    auto canvas = MakeFilled(w, h, picture->bpp, 0x0000C8);
    if (!canvas)
        return;
    // The band is black; the caption's own back colour is left as the user chose it.
    const int bw = w - w / 3, bh = std::min(text->height, h / 12);
    int y = h - h / 20 - bh;
    if (y < 0)
        y = h - bh;
    FillImageRect(canvas.get(), 0, y, bw, bh, 0);
    if (text->width <= bw && text->height <= bh) {
        DrawMask(canvas.get(), bw - text->width, y, text, m_textColour, kFull);
    } else if (auto copy = StretchCopy(text, bw, bh, picture->bpp)) {
        DrawMask(canvas.get(), 0, y, copy.get(), m_textColour, kFull);
    }
    // The inset rests at about 77% of each side: 490 x 368 in a picture of 640 x 480. During the
    // phases share runs from 1 down to 0 and back, so the width starts at 640 and passes 565
    // halfway.
    const int w0 = 2 * w / 3 + w / 10, h0 = 2 * h / 3 + h / 10, dw = w - w0, dh = h - h0;
    int width = w0, height = h0;
    if (t <= ph.c || t > ph.outStart) {
        const double share = t <= ph.c ? 1.0 - static_cast<double>(t) / ph.c
                                       : static_cast<double>(t - ph.outStart) / ph.c;
        width = static_cast<int>(share * dw + w0);
        height = dw > 0 ? static_cast<int>(static_cast<double>(dh) / dw * width) : h0;
    }
    width = std::clamp(width, 1, w);
    height = std::clamp(height, 1, h);
    RECT inset{0, 0, width, height};
    // Drawn after the caption band, so the picture covers the band while it is large and uncovers
    // it as it shrinks. In a picture 480 high with a 40-row band, the band starts at row 416,
    // below the resting inset.
    ConvertImage(canvas.get(), &inset, picture, nullptr);
    CopyImagePixels(picture, canvas.get());
}

void CEffectRenderer::DrawGrowFade(CImageBase* picture, int t, int total, int id)
{
    CImageBase* text = m_images[0].get();
    const SPhases ph(total);
    if (!picture || !text || !ph.Valid())
        return;
    const std::int64_t w = picture->width, h = picture->height;
    const int fw = static_cast<int>(std::min<std::int64_t>(text->width, w));
    const int fh = static_cast<int>(std::min<std::int64_t>(text->height, h));
    const std::int64_t yc = h / 2 - fh / 2;
    // Effects 13 and 14 grow the text from nothing, keeping its proportions: at t 750 of c 1500,
    // text of 400 x 50 is 200 x 25. Effect 17 skips this and only fades.
    if (t <= ph.c && id != 17) {
        const std::int64_t dw = static_cast<std::int64_t>(fw) * t / ph.c;
        const auto dh = static_cast<std::int64_t>(static_cast<double>(fh) / fw * dw);
        // In the first moments a side rounds down to 0 and there is nothing to stretch yet.
        if (dw < 1 || dh < 1)
            return;
        auto copy = StretchCopy(text, static_cast<int>(dw), static_cast<int>(dh), picture->bpp);
        if (id == 13)
            DrawMask(picture, w / 2 - dw / 2, h / 2 - dh / 2, copy.get(), m_textColour, ph.FadeIn(t));
        else
            DrawMask(picture, w / 2 - dw / 2, h - (h - yc) * t / ph.c, copy.get(), m_textColour, kFull);
        return;
    }
    auto copy = StretchCopy(text, fw, fh, picture->bpp);
    std::int64_t weight = kFull;
    // Only effect 17 gets here during the in-phase, as the growing effects have already returned.
    // All of them fade out.
    if (t <= ph.c)
        weight = ph.FadeIn(t);
    else if (t > ph.outStart)
        weight = ph.FadeOut(t);
    DrawMask(picture, w / 2 - fw / 2, yc, copy.get(), m_textColour, weight);
}

void CEffectRenderer::DrawZoomFade(CImageBase* picture, int t, int total) { DrawGrowFade(picture, t, total, 13); }
void CEffectRenderer::DrawRiseFade(CImageBase* picture, int t, int total) { DrawGrowFade(picture, t, total, 14); }
void CEffectRenderer::DrawFade(CImageBase* picture, int t, int total) { DrawGrowFade(picture, t, total, 17); }

void CEffectRenderer::DrawConverge(CImageBase* picture, int t, int total)
{
    CImageBase* text = m_images[0].get();
    const SPhases ph(total);
    if (!picture || !text || !ph.Valid() || t <= 0)
        return;
    const std::int64_t w = picture->width, h = picture->height;
    std::unique_ptr<CImageBase> holder;
    CImageBase* f = Fit(text, static_cast<int>(w), static_cast<int>(h), picture->bpp, holder);
    if (!f)
        return;
    const std::int64_t fw = f->width, fh = f->height, g = fw / 2 + w / 2, y = h / 2 - fh / 2;
    if (t <= ph.c) {
        // One copy enters from each border; they meet in the middle.
        const auto m = static_cast<std::int64_t>(static_cast<double>(t) / ph.c * g);
        const std::int64_t shown = std::min(fw, m), left = std::max<std::int64_t>(fw - m, 0);
        DrawMaskPart(picture, m - shown, y, f, left, 0, left + shown, fh, m_textColour, ph.FadeIn(t));
        DrawMaskPart(picture, w - m, y, f, 0, 0, shown, fh, m_textColour, ph.FadeIn(t));
    } else if (t <= ph.outStart) {
        DrawMask(picture, w / 2 - fw / 2, y, f, m_textColour, kFull);
    } else {
        // The copies part again: with w 800, fw 300 and o 440, r is 110, so one shows columns 0 to
        // 110 from x 690 and the other columns 190 to 300 from x 0.
        const auto o = static_cast<std::int64_t>((t - ph.outStart) * static_cast<double>(g) / ph.c);
        const std::int64_t r = std::min(g - o, fw);
        if (r >= 1 && fh >= 1) {
            DrawMaskPart(picture, w / 2 + o - fw / 2, y, f, 0, 0, r, fh, m_textColour, ph.FadeOut(t));
            DrawMaskPart(picture, std::max<std::int64_t>(w / 2 - fw / 2 - o, 0), y, f, fw - r, 0, fw, fh,
                         m_textColour, ph.FadeOut(t));
        }
    }
}

// The title and subtitle caption effects: slot 0 as a title, slot 1 as a subtitle under it, on a
// panel that slides out of a border or on the picture with staggered fades and slides.

#include "Main/effects/captions/CaptionBlend.h"
#include "Main/effects/captions/CaptionDrawing.h"
#include "Main/effects/captions/EffectRenderer.h"

#include "Main/core/image/ImageBase.h"
#include "Main/core/imageops/ConvertImage.h"

#include <algorithm>

using namespace caption;

namespace {

// A text copied at its room's size: the room is only used when the text does not fit it.
std::unique_ptr<CImageBase> CopyInRoom(CImageBase* text, int fitWidth, int fitHeight, int roomWidth, int roomHeight,
                                       int bpp)
{
    if (!text)
        return nullptr;
    int width = text->width, height = text->height;
    // The fit size and the room round the same fraction differently. For a picture 322 wide, w - w
    // / 5 is 258 and 4 * w / 5 is 257, so a text 258 wide keeps its size while one of 259 is
    // brought down to 257. Each side is limited on its own, so the proportions can change.
    if (width > fitWidth || height > fitHeight) {
        width = std::min(width, roomWidth);
        height = std::min(height, roomHeight);
    }
    return StretchCopy(text, width, height, bpp);
}

} // namespace

// Composes the whole panel with its texts for every frame, then shows all of it or just the rows
// that have slid out so far. With a total of 3000 it slides in up to t = 1000, stands until 1999
// and slides back from 2000; with 1500 both ramps last 750 and there is no standing phase.
void CEffectRenderer::DrawTitlePanel(CImageBase* picture, int t, int total, int bottom)
{
    CImageBase* title = m_images[0].get();
    CImageBase* subtitle = m_images[1].get();
    const std::int64_t c = total <= 2000 ? total / 2 : 1000, outStart = static_cast<std::int64_t>(total) - c;
    // A total of 1 gives c = 0, which would be a division by zero further down. Both ends are
    // open: at t = 0 and at t = total the picture stays untouched.
    if (!picture || (!title && !subtitle) || c < 1 || t <= 0 || t >= total)
        return;
    const int w = picture->width, h = picture->height;
    auto panel = MakeFilled(w, h / 4, picture->bpp, m_backColour);
    if (!panel)
        return;
    // On a 640 x 480 picture the panel is 120 high and the limit for each text is 512 x 40. The
    // title starts at row 20 of a bottom panel or row 40 of a top one, the subtitle at row 80 in
    // both.
    const int ph = panel->height, limitW = 8 * w / 10, limitH = ph / 3;
    std::unique_ptr<CImageBase> titleHolder, subtitleHolder;
    if (CImageBase* f = Fit(title, limitW, limitH, picture->bpp, titleHolder))
        DrawMask(panel.get(), w / 2 - f->width / 2, bottom ? ph / 6 : ph / 3, f, m_textColour, kFull);
    if (CImageBase* f = Fit(subtitle, limitW, limitH, picture->bpp, subtitleHolder))
        DrawMask(panel.get(), w / 2 - f->width / 2, 2 * (ph / 3), f, m_textColour, kFull);

    const int top = bottom ? h - ph : 0;
    if (t > c && t < outStart) {
        RECT place{0, top, w, top + ph};
        ConvertImage(picture, &place, panel.get(), nullptr);
        return;
    }
    // The panel slides out of its border while it fades in, and back at the end.
    const std::int64_t rows = t <= c ? static_cast<std::int64_t>(t) * ph / c : ph - ph * (t - outStart) / c;
    // The weight follows the same ramp as the rows. With 120 panel rows, a total of 3000 and c =
    // 1000, t = 250 shows 30 rows and t = 2500 shows 120 - 60 = 60.
    const std::int64_t weight = t <= c ? RisingWeight(t, 0, c) : FallingWeight(t, outStart, c);
    const int l = static_cast<int>(std::clamp<std::int64_t>(rows, 0, ph));
    // The first moments round down to no rows at all: 8 * 120 / 1000 is 0, and t = 9 gives the
    // first row.
    if (l <= 0 || w <= 0)
        return;
    // The edge facing the middle of the picture comes out first. With 30 of 120 rows on a picture
    // 480 high, a bottom panel puts its rows 0 to 29 at 450 to 479, a top panel its rows 90 to 119
    // at 0 to 29.
    auto shown = bottom ? Part(panel.get(), 0, 0, w, l) : Part(panel.get(), 0, ph - l, w, ph);
    auto place = bottom ? Part(picture, 0, h - l, w, h) : Part(picture, 0, 0, w, l);
    // Nothing is copied back afterwards, so this relies on place sharing its pixels with the
    // picture.
    BlendImage(place.get(), shown.get(), static_cast<int>(std::clamp<std::int64_t>(weight, 0, kFull)));
}

// The title comes first and leaves last. With a total of 8000 it fades in until 1000 and out from
// 7000, while the subtitle fades in from 1000 to 2000 and out from 6000 to 7000. A total of 4000
// or less is split into quarters, so the subtitle has no standing phase.
void CEffectRenderer::DrawTitleFades(CImageBase* picture, int t, int total)
{
    const std::int64_t c = total > 4000 ? 1000 : total / 4, outStart = static_cast<std::int64_t>(total) - c;
    if (!picture || (!m_images[0] && !m_images[1]) || c < 1)
        return;
    const int w = picture->width, h = picture->height, bpp = picture->bpp;
    auto title = CopyInRoom(m_images[0].get(), w - w / 5, 3 * h / 5, 4 * w / 5, 3 * h / 5, bpp);
    auto subtitle = CopyInRoom(m_images[1].get(), w - w / 5, h - 2 * h / 3, 4 * w / 5, h - 2 * h / 3, bpp);
    if (title) {
        std::int64_t weight = kFull;
        if (t <= c)
            weight = RisingWeight(t, 0, c);
        else if (t > outStart)
            weight = FallingWeight(t, outStart, c);
        // The title's lower edge rests on the line at 3/5 of the height, so a smaller text moves
        // down, not up. At height 480 a title of 40 rows starts at 248, and the subtitle begins at
        // 320.
        DrawStill(picture, title.get(), 3 * h / 5 - title->height, m_textColour, weight);
    }
    if (subtitle && t >= c && t <= outStart) {
        std::int64_t weight = kFull;
        if (t <= 2 * c)
            weight = RisingWeight(t, c, c);
        else if (t > outStart - c)
            weight = FallingWeight(t, outStart - c, c);
        DrawStill(picture, subtitle.get(), 2 * h / 3, m_textColour, weight);
    }
}

// Shared timeline of effects 21 to 25, where id picks how each text arrives and leaves. The title
// arrives during the first c, the subtitle during the second. From a total of 4000 up the
// subtitle's arrival and departure ramps stay apart; below that they can overlap, and the arrival
// wins because it is tested first.
void CEffectRenderer::DrawTitleMoves(CImageBase* picture, int t, int total, int id)
{
    const std::int64_t c = total > 3000 ? 1000 : total / 3, outStart = static_cast<std::int64_t>(total) - c;
    if (!picture || (!m_images[0] && !m_images[1]) || c < 1 || t <= 0 || t >= total)
        return;
    const int w = picture->width, h = picture->height, bpp = picture->bpp;
    auto titleCopy = CopyInRoom(m_images[0].get(), w - w / 5, 3 * h / 5, 4 * w / 5, 3 * h / 5, bpp);
    auto subtitleCopy = CopyInRoom(m_images[1].get(), w - w / 5, h - 2 * h / 3, 4 * w / 5, h - 2 * h / 3, bpp);
    CImageBase* title = titleCopy.get();
    CImageBase* subtitle = subtitleCopy.get();
    const std::uint32_t colour = m_textColour;
    const int titleY = title ? 3 * h / 5 - title->height : 0, subtitleY = 2 * h / 3;
    // Computed for every frame but used only after outStart, by effects 21 and 22.
    const std::int64_t fadeOut = FallingWeight(t, outStart, c);

    // Title.
    if (title) {
        switch (id) {
        case 21: case 22:
            if (t <= c)
                SlideInFromLeft(picture, title, t, c, titleY, colour, kFull);
            else
                DrawStill(picture, title, titleY, colour, t > outStart ? fadeOut : kFull);
            break;
        case 23:
            if (t <= c)
                DrawStill(picture, title, titleY, colour, RisingWeight(t, 0, c));
            else if (t <= outStart)
                DrawStill(picture, title, titleY, colour, kFull);
            else
                SlideOutToRight(picture, title, t - outStart, c, titleY, colour, kFull);
            break;
        // Here the title leaves first, during the ramp that ends at outStart, and is not drawn
        // after it; the subtitle follows in the last ramp.
        case 24:
            if (t <= c)
                SlideInFromLeft(picture, title, t, c, titleY, colour, kFull);
            else if (t <= outStart - c)
                DrawStill(picture, title, titleY, colour, kFull);
            else if (t <= outStart)
                SlideOutToRight(picture, title, t - outStart + c, c, titleY, colour, kFull);
            break;
        default:
            if (t <= c)
                SlideInFromLeft(picture, title, t, c, titleY, colour, kFull);
            else if (t <= outStart)
                DrawStill(picture, title, titleY, colour, kFull);
            else
                SlideOutToLeft(picture, title, t - outStart, c, titleY, colour, kFull);
            break;
        }
    }
    // Subtitle.
    if (!subtitle || t < c)
        return;
    // From here t is at least c, so t - c starts the subtitle's own slide at 0. Effects 21 and 22
    // differ only in this arrival: a fade or a slide.
    switch (id) {
    case 21: case 22:
        if (t <= 2 * c) {
            if (id == 21)
                DrawStill(picture, subtitle, subtitleY, colour, RisingWeight(t, c, c));
            else
                SlideInFromLeft(picture, subtitle, t - c, c, subtitleY, colour, kFull);
        } else {
            DrawStill(picture, subtitle, subtitleY, colour, t > outStart ? fadeOut : kFull);
        }
        break;
    // The subtitle is gone by outStart, the moment the title starts its own slide out. The offset
    // t - outStart + c runs from 0 to c over the ramp before that.
    case 23:
        if (t > outStart)
            break;
        if (t <= 2 * c)
            DrawStill(picture, subtitle, subtitleY, colour, RisingWeight(t, c, c));
        else if (t > outStart - c)
            SlideOutToRight(picture, subtitle, t - outStart + c, c, subtitleY, colour, kFull);
        else
            DrawStill(picture, subtitle, subtitleY, colour, kFull);
        break;
    case 24:
        if (t <= 2 * c)
            SlideInFromLeft(picture, subtitle, t - c, c, subtitleY, colour, kFull);
        else if (t > outStart)
            SlideOutToRight(picture, subtitle, t - outStart, c, subtitleY, colour, kFull);
        else
            DrawStill(picture, subtitle, subtitleY, colour, kFull);
        break;
    // The subtitle mirrors the title's entry by coming from the right, and it leaves to the right
    // before the title goes back to the left.
    default:
        if (t > outStart)
            break;
        if (t <= 2 * c)
            SlideInFromRight(picture, subtitle, t - c, c, subtitleY, colour, kFull);
        else if (t > outStart - c)
            SlideOutToRight(picture, subtitle, t - outStart + c, c, subtitleY, colour, kFull);
        else
            DrawStill(picture, subtitle, subtitleY, colour, kFull);
        break;
    }
}

// Apply passes m_effect - 21, so the flag turns back into the same id here.
void CEffectRenderer::DrawTitleSlideIn(CImageBase* picture, int t, int total, int subtitleSlides)
{
    DrawTitleMoves(picture, t, total, subtitleSlides ? 22 : 21);
}
void CEffectRenderer::DrawTitleFadeSlideOut(CImageBase* picture, int t, int total) { DrawTitleMoves(picture, t, total, 23); }
void CEffectRenderer::DrawTitleSlides(CImageBase* picture, int t, int total) { DrawTitleMoves(picture, t, total, 24); }
// 25 has no case label in DrawTitleMoves; it takes the default branch of both switches.
void CEffectRenderer::DrawTitleCrossSlides(CImageBase* picture, int t, int total) { DrawTitleMoves(picture, t, total, 25); }

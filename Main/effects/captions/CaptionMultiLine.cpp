// The multi-line caption effects: line pairs shown one pair per time segment, and pages of four
// lines scrolled upward like closing credits, plain or beside a boxed title over a squeezed picture.
// Only the lines on show keep text pictures.

#include "Main/effects/captions/CaptionBlend.h"
#include "Main/effects/captions/CaptionDrawing.h"
#include "Main/effects/captions/EffectRenderer.h"

#include "Main/core/image/ImageBase.h"
#include "Main/core/image/ImageCopy.h"
#include "Main/core/imageops/ConvertImage.h"

#include <algorithm>

using namespace caption;

namespace {

// Draws the rows of a page block scrolled by s: its row r lands on the picture's row base - s + r,
// clipped to the rows [clipTop, clipBottom), at x.
void DrawPageRows(CImageBase* picture, CImageBase* block, std::int64_t base, std::int64_t s, int x, int clipTop,
                  int clipBottom, std::uint32_t colour)
{
    // Works in block rows: with a 480-row block and picture, base 480 and s 100, the block's top
    // lands on row 380, so its rows 0 to 100 are drawn there and the rest waits below the border.
    // When the block lies wholly outside the clip, last is not above first and nothing is drawn.
    if (!block)
        return;
    const std::int64_t top = base - s;
    const std::int64_t first = std::max<std::int64_t>(0, clipTop - top);
    const std::int64_t last = std::min<std::int64_t>(block->height, clipBottom - top);
    if (last > first)
        DrawMaskPart(picture, x, top + first, block, 0, first, block->width, last, colour, kFull);
}

} // namespace

// Splits the caption's time into equal segments: slot 0 alone in the first, then slots 1 and 2, 3
// and 4 and so on. Each segment has an in-phase, a hold and an out-phase, and id picks how the
// lines move in them. The frame depends on t alone, so frames may be asked for in any order.
void CEffectRenderer::DrawLinePairs(CImageBase* picture, int t, int total, int id)
{
    const int n = m_slotCount;
    if (!picture || n <= 0 || t <= 0 || t >= total)
        return;
    // Five slots give 2 pairs and 3 segments; over 12000 ms each lasts 4000 ms.
    const std::int64_t pairs = n / 2, segments = pairs + 1, d = total / segments;
    // The phase length c is 1500 ms once each segment has 3000 ms, otherwise half a segment, so
    // the in- and out-phases cannot overlap. With 3 segments in 6000 ms, d is 2000 and c is 1000.
    const std::int64_t c = total < pairs * 3000 + 3000 ? total / (2 * pairs + 2) : 1500;
    const std::int64_t h2 = c / 2;
    // A caption too short for its segments shows its end state: nothing.
    if (d < 1 || c < 1 || (id == 29 && h2 < 1))
        return;
    // S and E are the start and end of segment e, and the phases below are measured from them.
    const std::int64_t e = t / d, S = d * e, E = S + d;
    const int w = picture->width, h = picture->height, bpp = picture->bpp;
    const int w80 = w - w / 5, h80 = h - h / 5;
    const std::uint32_t colour = m_textColour;
    const std::int64_t fadeIn = RisingWeight(t, S, c), fadeOut = FallingWeight(t, E - c, c);
    const bool inPhase = t <= S + c, outPhase = !inPhase && t > E - c;

    std::unique_ptr<CImageBase> block;
    std::unique_ptr<CImageBase> row1, row2;
    // The opening line goes into block for each id, so effects 28 and 29 also fade their first
    // segment instead of sliding it. It is held to four fifths of the picture each way.
    if (e == 0) {
        BuildTextImages(0, 1, true);
        CImageBase* line = m_images[0].get();
        if (!line)
            return;
        block = StretchCopy(line, std::min(line->width, w80), std::min(line->height, h80), bpp);
    } else {
        // Segment 1 starts at slot 1, segment 2 at slot 3. The division for d can leave a few
        // milliseconds over at the end; e then passes the last segment, firstSlot reaches n, and
        // nothing is drawn. With an even slot count the last segment has a first line but no
        // second.
        const std::int64_t firstSlot = 2 * e - 1;
        if (firstSlot >= n)
            return;
        BuildTextImages(static_cast<int>(firstSlot), 2, true);
        CImageBase* line1 = m_images[firstSlot].get();
        CImageBase* line2 = firstSlot + 1 < n ? m_images[firstSlot + 1].get() : nullptr;
        if (!line1 && !line2)
            return;
        // The two lines share the four-fifths height as 5/11 and 6/11. The first is then halved,
        // so it reads as a smaller heading: in a picture 480 high h80 is 384, giving hh at most 87
        // and f at most 209.
        int f = 0, w2 = 0;
        if (line2) {
            f = std::min(line2->height, h80 * 6 / 11);
            w2 = std::min(line2->width, w80);
        }
        int g, hh;
        if (line1) {
            g = std::min(line1->width, w80);
            hh = std::min(line1->height, h80 * 5 / 11) / 2;
        } else {
            // Without a first line its room is still reserved, and the width comes from the second
            // line, so that line keeps its usual place.
            g = w2;
            hh = (h80 * 5 / 11) / 2;
        }
        if (id == 26 || id == 27) {
            // A missing second line still gets blank room below the first. The block is centred as
            // a whole, so the first line stays above the middle.
            if (!line2)
                f = 3 * hh > h ? h - hh : 2 * hh;
            block = MakeBlack(g, hh + f, bpp);
            if (!block)
                return;
            // The heading takes the middle half of the width, from g/4 to 3g/4. The second line is
            // stretched to the full g, which is the first line's width whenever there is one.
            if (line1)
                StretchInto(block.get(), g / 4, 0, 3 * g / 4, hh, line1);
            if (line2)
                StretchInto(block.get(), 0, hh, g, hh + f, line2);
        } else {
            // Two rows meeting on the picture's middle line.
            if (line1 && (row1 = MakeBlack(g, hh, bpp)))
                StretchInto(row1.get(), g / 4, 0, 3 * g / 4, hh, line1);
            if (line2)
                row2 = StretchCopy(line2, w2, f, bpp);
            if (!row1 && !row2)
                return;
        }
    }

    if (block) {
        const std::int64_t bw = block->width, bh = block->height, y = h / 2 - bh / 2;
        if (id == 26 && inPhase) {
            // Two copies enter from the borders and meet in the middle.
            const std::int64_t g = bw / 2 + w / 2, m = g * (t - S) / c;
            const std::int64_t shown = std::min(bw, m), left = std::max<std::int64_t>(bw - m, 0);
            DrawMaskPart(picture, m - shown, y, block.get(), left, 0, left + shown, bh, colour, fadeIn);
            DrawMaskPart(picture, w - m, y, block.get(), 0, 0, shown, bh, colour, fadeIn);
        } else if (id == 26 && outPhase) {
            // The same path outward: u is how far each copy has moved from the centre and r how
            // many of its columns are still inside. With w 640, bw 200 and u 300, r is 120: one
            // copy shows columns 0 to 120 from x 520, the other columns 80 to 200 from x 0.
            const std::int64_t g = bw / 2 + w / 2, u = g * (t - (E - c)) / c, r = std::min(g - u, bw);
            if (r >= 1) {
                DrawMaskPart(picture, w / 2 + u - bw / 2, y, block.get(), 0, 0, r, bh, colour, fadeOut);
                DrawMaskPart(picture, std::max<std::int64_t>(w / 2 - bw / 2 - u, 0), y, block.get(), bw - r, 0, bw,
                             bh, colour, fadeOut);
            }
        } else {
            // Reached by effect 27, by the hold of effect 26, and by the opening line of effects
            // 28 and 29.
            const std::int64_t weight = inPhase ? fadeIn : outPhase ? fadeOut : kFull;
            DrawMask(picture, w / 2 - bw / 2, y, block.get(), colour, weight);
        }
        return;
    }

    // The first row ends on the middle line and the second starts on it, so they touch without
    // overlapping whatever their heights.
    const int y1 = row1 ? h / 2 - row1->height : 0, y2 = h / 2;
    if (id == 28) {
        // Each row leaves through the border it came from: the first by the left, the second by
        // the right.
        if (inPhase) {
            SlideInFromLeft(picture, row1.get(), t - S, c, y1, colour, fadeIn);
            SlideInFromRight(picture, row2.get(), t - S, c, y2, colour, fadeIn);
        } else if (outPhase) {
            SlideOutToLeft(picture, row1.get(), t - (E - c), c, y1, colour, fadeOut);
            SlideOutToRight(picture, row2.get(), t - (E - c), c, y2, colour, fadeOut);
        } else {
            DrawStill(picture, row1.get(), y1, colour, kFull);
            DrawStill(picture, row2.get(), y2, colour, kFull);
        }
        return;
    }
    // Effect 29: the rows enter one after the other and leave in the reverse order.
    if (t <= S + h2) {
        // Each phase is halved between the rows. With c 1500 and h2 750, the first row enters
        // during the first 750 ms and the second during the next 750; at the end the second leaves
        // from E - 1500 and the first from E - 750.
        SlideInFromLeft(picture, row1.get(), t - S, h2, y1, colour, RisingWeight(t, S, h2));
    } else if (t <= S + c) {
        DrawStill(picture, row1.get(), y1, colour, kFull);
        SlideInFromRight(picture, row2.get(), t - S - h2, h2, y2, colour, RisingWeight(t, S + h2, h2));
    } else if (t <= E - c) {
        DrawStill(picture, row1.get(), y1, colour, kFull);
        DrawStill(picture, row2.get(), y2, colour, kFull);
    } else if (t <= E - h2) {
        DrawStill(picture, row1.get(), y1, colour, kFull);
        SlideOutToRight(picture, row2.get(), t - (E - c), h2, y2, colour, FallingWeight(t, E - c, h2));
    } else {
        SlideOutToLeft(picture, row1.get(), t - (E - h2), h2, y1, colour, FallingWeight(t, E - h2, h2));
    }
}

// These four differ only in the id they pass on.
void CEffectRenderer::DrawLinePairsConverge(CImageBase* picture, int t, int total) { DrawLinePairs(picture, t, total, 26); }
void CEffectRenderer::DrawLinePairsFade(CImageBase* picture, int t, int total) { DrawLinePairs(picture, t, total, 27); }
void CEffectRenderer::DrawLinePairsSplit(CImageBase* picture, int t, int total) { DrawLinePairs(picture, t, total, 28); }
void CEffectRenderer::DrawLinePairsStagger(CImageBase* picture, int t, int total) { DrawLinePairs(picture, t, total, 29); }

// Treats the lines as a tall strip of picture-high pages and moves it up by s rows. Page 0 holds
// the title and two lines, later pages four lines each. Only the pages touching the picture are
// built, afresh for each frame.
void CEffectRenderer::DrawCredits(CImageBase* picture, int t, int total, bool columns)
{
    const int n = m_slotCount;
    if (!picture || n <= 0 || t <= 0 || t >= total)
        return;
    const int w = picture->width, h = picture->height, bpp = picture->bpp;
    // One empty page more, so that the last lines leave the picture.
    const std::int64_t pages = (n + 1 + 3) / 4 + 1;
    // The strip moves linearly with t. Seven slots make 3 pages counting the empty one, so in a
    // picture 480 high s is 720 at half time: page 0 starts at row -240 and page 1 at row 240.
    const std::int64_t s = pages * h * t / total;
    if (s <= 0 || h <= 0)
        return;
    // Page k is the one entering from below and k - 1 the one leaving at the top, so no other page
    // can be visible.
    const std::int64_t k = s / h;
    const int q = 3 * h / 20, f = 2 * w / 5;
    // The slot is tested before the array is indexed, and slots past the last line give null. The
    // helpers below skip null, which leaves the closing page empty.
    auto lineImage = [&](std::int64_t slot) { return slot < n ? m_images[slot].get() : nullptr; };
    // A centred line between rows top and bottom, half as wide as it is or f at most.
    auto centred = [&](CImageBase* page, CImageBase* line, int top, int bottom) {
        if (line) {
            const int hx = std::min(f, line->width / 2);
            StretchInto(page, w / 2 - hx, top, w / 2 + hx, bottom, line);
        }
    };
    // Column lines meet at the picture's middle: the left one ends there and the right one starts
    // there. Each is centred on its row and at most 2q high, while centred lines are held to q
    // because two of them share a row.
    auto leftColumn = [&](CImageBase* page, CImageBase* line, int row) {
        if (line) {
            const int hy = std::min(q, line->height / 2);
            StretchInto(page, w / 2 - std::min(f, line->width), row - hy, w / 2, row + hy, line);
        }
    };
    auto rightColumn = [&](CImageBase* page, CImageBase* line, int row) {
        if (line) {
            const int hy = std::min(q, line->height / 2);
            StretchInto(page, w / 2, row - hy, w / 2 + std::min(f, line->width), row + hy, line);
        }
    };
    auto lineHeight = [&](CImageBase* line) { return line ? std::min(q, line->height) : 0; };

    // The lines of the (at most two) pages on show keep their pictures while they scroll by.
    const std::int64_t firstPage = k == 0 ? 0 : k - 1;
    // Page 0 has three slots and later pages start at 4p - 1, so eight slots cover any two
    // neighbouring pages: 0 to 7 for pages 0 and 1, 3 to 10 for pages 1 and 2. This has to run
    // before lineImage is used, as the pictures are read from m_images.
    if (k == 0)
        BuildTextImages(0, 3, true);
    else
        BuildTextImages(static_cast<int>(std::min<std::int64_t>(firstPage == 0 ? 0 : 4 * firstPage - 1,
                                                                kCaptionSlotCount)),
                        8, true);
    for (std::int64_t p = firstPage; p <= k; ++p) {
        auto page = MakeBlack(w, h, bpp);
        if (!page)
            return;
        if (p == 0) {
            if (CImageBase* title = lineImage(0)) {
                const int hx = std::min(f, title->width / 2), hy = std::min(q, title->height / 2);
                StretchInto(page.get(), w / 2 - hx, h / 4 - hy, w / 2 + hx, h / 4 + hy, title);
            }
            CImageBase* a = lineImage(1);
            CImageBase* b = lineImage(2);
            if (columns) {
                leftColumn(page.get(), a, 3 * h / 4);
                rightColumn(page.get(), b, 3 * h / 4);
            } else {
                centred(page.get(), a, 3 * h / 4 - lineHeight(a), 3 * h / 4);
                centred(page.get(), b, 3 * h / 4, 3 * h / 4 + lineHeight(b));
            }
        } else {
            // Page 1 starts at slot 3 and page 2 at slot 7, because page 0 used only slots 0 to 2.
            const std::int64_t first = 4 * p - 1;
            CImageBase* lines[4] = {lineImage(first), lineImage(first + 1), lineImage(first + 2), lineImage(first + 3)};
            if (columns) {
                leftColumn(page.get(), lines[0], h / 4);
                rightColumn(page.get(), lines[1], h / 4);
                leftColumn(page.get(), lines[2], 3 * h / 4);
                rightColumn(page.get(), lines[3], 3 * h / 4);
            } else {
                centred(page.get(), lines[0], h / 4 - lineHeight(lines[0]), h / 4);
                centred(page.get(), lines[1], h / 4, h / 4 + lineHeight(lines[1]));
                centred(page.get(), lines[2], 3 * h / 4 - lineHeight(lines[2]), 3 * h / 4);
                centred(page.get(), lines[3], 3 * h / 4, 3 * h / 4 + lineHeight(lines[3]));
            }
        }
        // The page's bottom is (p + 1) x H in scroll coordinates: it enters at the bottom border.
        DrawPageRows(picture, page.get(), (p + 1) * h, s, 0, 0, h, m_textColour);
    }
}

void CEffectRenderer::DrawCreditsCentred(CImageBase* picture, int t, int total) { DrawCredits(picture, t, total, false); }
void CEffectRenderer::DrawCreditsColumns(CImageBase* picture, int t, int total) { DrawCredits(picture, t, total, true); }

// Runs in a fixed order: the picture is squeezed first, then the title box and the scrolling lines
// are drawn over the result. Slot 0 is the title, so the pages hold the remaining n - 1 lines,
// four to a page.
void CEffectRenderer::DrawBoxedCredits(CImageBase* picture, int t, int total, int id)
{
    const int n = m_slotCount;
    if (!picture || n <= 0 || t <= 0 || t >= total)
        return;
    const int w = picture->width, h = picture->height, bpp = picture->bpp;
    // The extra half page carries the last lines of effects 32 and 33 out of the lower half. Nine
    // slots give two pages, so s ends at 2.5h and the second page's bottom is then at h / 2, the
    // top of their clip.
    const std::int64_t s = static_cast<std::int64_t>(t) * (((n - 1) + 3) / 4 * h + h / 2) / total;
    if (s <= 0 || h <= 0)
        return;
    const std::int64_t k = s / h;

    // Squeeze the picture into one half over a dark blue background.
    std::int64_t squeezed, boxWeight;
    // Effect 34 squeezes the width and frees the right half for the lines; the others squeeze the
    // height and free the lower half.
    const std::int64_t full = id == 34 ? w : h;
    // One second to open, one to close. With full 480, t 500 gives 360 rows and a box weight of
    // 21845; from 1000 ms on it is 240 rows and 43690, about two thirds of kFull. The closing
    // second retraces this back to the whole picture.
    if (t <= 1000) {
        squeezed = full - static_cast<std::int64_t>(t) * full / 2000;
        boxWeight = static_cast<std::int64_t>(t) * 43690 / 1000;
    } else if (t <= total - 1000) {
        squeezed = full / 2;
        boxWeight = 43690;
    } else {
        const std::int64_t into = static_cast<std::int64_t>(t) - total + 1000;
        squeezed = into * full / 2000 + full / 2;
        boxWeight = 43690 - into * 43690 / 1000;
    }
    // The squeezed picture is put together on a separate image because the original is still being
    // read; only then is it copied back. If that image cannot be made, the picture keeps its full
    // size.
    if (auto background = MakeFilled(w, h, bpp, 0x0000C8)) {
        const int size = static_cast<int>(std::clamp<std::int64_t>(squeezed, 1, full));
        RECT into = id == 34 ? RECT{0, 0, size, h} : RECT{0, 0, w, size};
        ConvertImage(background.get(), &into, picture, nullptr);
        CopyImagePixels(picture, background.get());
    }

    auto drawBox = [&] {
        // The title picture is built right before it is read, so the box does not depend on what
        // BuildTextImages leaves in slot 0.
        BuildTitleImage();
        auto box = MakeFilled(2 * w / 3, h / 10, bpp, m_backColour);
        if (!box)
            return;
        if (CImageBase* title = m_images[0].get())
            if (auto stretched = StretchCopy(title, box->width, box->height, bpp))
                DrawMask(box.get(), 0, 0, stretched.get(), m_textColour, kFull);
        auto place = Part(picture, 0, h / 10, box->width, std::min(h / 10 + box->height, h));
        BlendImage(place.get(), box.get(), static_cast<int>(std::clamp<std::int64_t>(boxWeight, 0, kFull)));
    };
    // In effects 32 and 33 the box ends near h / 5 and the lines start at h / 2, so they never
    // meet. In effect 34 the box is two thirds wide and reaches into the right half, so it is
    // drawn last to lie over the lines.
    if (id != 34)
        drawBox();

    const std::int64_t firstPage = k == 0 ? 0 : k - 1;
    // Pages here start at slot 4p + 1, with no special first page: slots 1 to 4, then 5 to 8.
    BuildTextImages(static_cast<int>(std::min<std::int64_t>(4 * firstPage + 1, kCaptionSlotCount)), 8, false);
    const int q = 3 * h / 20, f = 2 * w / 5;
    const int pageWidth = id == 34 ? w / 2 : w;
    auto lineImage = [&](std::int64_t slot) { return slot < n ? m_images[slot].get() : nullptr; };
    auto lineHeight = [&](CImageBase* line) { return line ? std::min(q, line->height) : 0; };
    for (std::int64_t p = firstPage; p <= k; ++p) {
        auto page = MakeBlack(pageWidth, h, bpp);
        // Leaves only the loop, so effect 34 still gets its box.
        if (!page)
            break;
        const std::int64_t first = 4 * p + 1;
        CImageBase* lines[4] = {lineImage(first), lineImage(first + 1), lineImage(first + 2), lineImage(first + 3)};
        if (id == 32) {
            for (int i = 0; i < 4; ++i) {
                CImageBase* line = lines[i];
                if (!line)
                    continue;
                const int row = i < 2 ? h / 4 : 3 * h / 4, hy = std::min(q, line->height / 2);
                const int lw = std::min(f, line->width);
                if (i % 2 == 0)
                    StretchInto(page.get(), w / 2 - lw, row - hy, w / 2, row + hy, line);
                else
                    StretchInto(page.get(), w / 2, row - hy, w / 2 + lw, row + hy, line);
            }
        } else {
            // Effect 34's page is half as wide, so its lines reach w / 5 to each side of its
            // middle: with w 640 that is 128 around column 160 of a 320-wide page.
            const int middle = pageWidth / 2, limit = id == 34 ? w / 5 : f;
            const int rows[4][2] = {{h / 4 - lineHeight(lines[0]), h / 4},
                                    {h / 4, h / 4 + lineHeight(lines[1])},
                                    {3 * h / 4 - lineHeight(lines[2]), 3 * h / 4},
                                    {3 * h / 4, 3 * h / 4 + lineHeight(lines[3])}};
            for (int i = 0; i < 4; ++i)
                if (CImageBase* line = lines[i]) {
                    const int hx = std::min(limit, line->width / 2);
                    StretchInto(page.get(), middle - hx, rows[i][0], middle + hx, rows[i][1], line);
                }
        }
        const std::int64_t bottom = (p + 1) * h;
        // Effect 34 scrolls over the full height but only in the right half. The others use the
        // full width and are cut off at the middle row, so the lines vanish there instead of
        // running over the squeezed picture.
        if (id == 34)
            DrawPageRows(picture, page.get(), bottom, s, w / 2, 0, h, m_textColour);
        else
            DrawPageRows(picture, page.get(), bottom, s, 0, h / 2, h, m_textColour);
    }

    if (id == 34)
        drawBox();
}

void CEffectRenderer::DrawBoxedCreditsColumns(CImageBase* picture, int t, int total) { DrawBoxedCredits(picture, t, total, 32); }
void CEffectRenderer::DrawBoxedCreditsCentred(CImageBase* picture, int t, int total) { DrawBoxedCredits(picture, t, total, 33); }
void CEffectRenderer::DrawBoxedCreditsRight(CImageBase* picture, int t, int total) { DrawBoxedCredits(picture, t, total, 34); }

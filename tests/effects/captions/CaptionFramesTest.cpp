// Every caption effect's frames against frames drawn here from the effect's geometry: the text
// masks the renderer made are read back and blended into a copy of the picture by the rules of
// each effect, with the mask, fill and blend arithmetic written out here and the picture scaler of
// the core standing in for stretching.

#include "CaptionPictures.h"

#include "Main/core/image/ImageCopy.h"
#include "Main/core/imageops/ConvertImage.h"
#include "Main/core/util/CpuInfo.h"
#include "Main/effects/captions/EffectRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

using namespace captiontest;

namespace {

// The three channels of each text and back colour differ from one another (240, 200, 20 and 30,
// 60, 200), so drawing with swapped channels gives other pixels and the comparison reports it.
// Channel with shift 0 picks blue, 8 green and 16 red, which is the byte order of a pixel in
// memory here.
constexpr std::uint32_t kText = 0xF0C814;  // 0x00RRGGBB
constexpr std::uint32_t kBack = 0x1E3CC8;
constexpr std::uint32_t kDarkBlue = 0x0000C8;
// Weights are 16.16 fractions, so 0x10000 is full strength. The type is 64-bit because a byte
// difference times a coverage times this weight, up to 255 x 255 x 65536, does not fit in 32 bits.
constexpr std::int64_t kFull = 0x10000;

struct SRect
{
    // Right and bottom are exclusive, as the loops over these rectangles stop before them. {0, 0,
    // 4, 2} therefore covers 4 columns and 2 rows.
    int left, top, right, bottom;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

// A coverage mask read back: the blue byte of each pixel.
struct SMask
{
    int width = 0, height = 0;
    std::vector<std::uint8_t> cover;
    bool Empty() const { return width <= 0 || height <= 0; }
    // There is no range check, so the caller keeps x and y inside the mask. Rows are stored
    // without padding, in the order Read pushes them, so the stride is the width and not the
    // picture's pitch.
    int At(int x, int y) const { return cover[static_cast<size_t>(y) * width + x]; }
};

std::uint8_t* Pixel(CImageBase* picture, std::uint8_t* bits, int x, int y)
{
    return bits + static_cast<std::ptrdiff_t>(y) * picture->pitch + static_cast<std::ptrdiff_t>(x) * (picture->bpp / 8);
}

// A null picture or a failed lock gives a mask with size 0. Empty() then holds and CFrame::Mask
// draws nothing, so callers need no null check of their own. Width and height are set only once
// the bits are available.
SMask Read(CImageBase* picture)
{
    SMask m;
    std::uint8_t* bits = nullptr;
    if (!picture || picture->Lock(&bits) != S_OK || !bits) {
        if (picture)
            picture->Unlock();
        return m;
    }
    m.width = picture->width;
    m.height = picture->height;
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x)
            m.cover.push_back(Pixel(picture, bits, x, y)[0]);
    picture->Unlock();
    return m;
}

// A mask (or a rectangle of one) stretched whole into a black picture of the size, read back.
SMask Stretched(CImageBase* mask, int width, int height, int bpp)
{
    // Sizes computed from a running time can come out as 0 in the first milliseconds. They end
    // here as an empty mask and not as a request for a picture without pixels.
    if (!mask || width < 1 || height < 1)
        return {};
    // The scaling is done at the frame's own depth, which the caller passes, and on black, so
    // whatever the text does not cover reads back as coverage 0.
    auto copy = MakePicture(width, height, 0, bpp);
    ConvertImage(copy.get(), nullptr, mask, nullptr);
    return Read(copy.get());
}

// The expected frame: a copy of the picture drawn on by the rules written out here.
class CFrame
{
public:
    explicit CFrame(CRasterImage& source) : picture(MakePicture(source.width, source.height, 0, source.bpp))
    {
        // The source is copied and stays as it was, so one source serves for all the times of a
        // case. It also means that drawing on a CFrame never reaches the picture it was made from:
        // results must be taken from its `picture` member.
        CopyImagePixels(picture.get(), &source);
    }

    int W() const { return picture->width; }
    int H() const { return picture->height; }
    std::uint8_t* At(int x, int y) { return picture->pixels + static_cast<std::ptrdiff_t>(y) * picture->pitch + x * (picture->bpp / 8); }

    // The part {l, t, r, b} of the mask at (x, y): each colour byte moves towards the colour by
    // coverage x weight / 2^24, floored; the weight held to full strength, nothing at 0 or below.
    void Mask(const SMask& m, std::int64_t x, std::int64_t y, SRect part, std::uint32_t colour, std::int64_t weight)
    {
        if (m.Empty() || weight <= 0)
            return;
        // Rising and Falling may give values a little outside 0 to 0x10000 at the edges of a
        // phase. The early return takes care of the low side and this limit of the high side, so
        // the callers pass their weights unclamped.
        const std::int64_t alpha = std::min(weight, kFull);
        const int target[3] = {Channel(colour, 0), Channel(colour, 8), Channel(colour, 16)};
        for (int j = std::max(part.top, 0); j < std::min(part.bottom, m.height); ++j)
            for (int i = std::max(part.left, 0); i < std::min(part.right, m.width); ++i) {
                // The corner (part.left, part.top) of the mask lands on (x, y), not the mask's own
                // corner. With part.left = 10 and x = 0, mask column 10 is drawn in column 0.
                // Pixels outside the picture are skipped one by one, so x and y may be negative.
                const std::int64_t px = x + i - part.left, py = y + j - part.top;
                if (px < 0 || py < 0 || px >= W() || py >= H())
                    continue;
                // The shift floors, so the two directions differ. With coverage 255 at full
                // weight, a byte of 20 moving to 200 gains 180 x 255 / 256 = 179 and stops at 199,
                // while 200 moving to 20 changes by -179.3, floored to -180, and arrives exactly.
                // Rounding or dividing instead would break the exact comparison.
                std::uint8_t* p = At(static_cast<int>(px), static_cast<int>(py));
                for (int c = 0; c < 3; ++c)
                    p[c] = static_cast<std::uint8_t>(p[c] + (((target[c] - p[c]) * m.At(i, j) * alpha) >> 24));
            }
    }
    void Mask(const SMask& m, std::int64_t x, std::int64_t y, std::uint32_t colour, std::int64_t weight)
    {
        Mask(m, x, y, {0, 0, m.width, m.height}, colour, weight);
    }
    void Fill(SRect r, std::uint32_t colour)
    {
        // The rectangle is clipped to the picture, so bands may reach over its edge. The fourth
        // byte of a 32-bit pixel is left alone, and Difference does not look at it either.
        for (int y = std::max(r.top, 0); y < std::min(r.bottom, H()); ++y)
            for (int x = std::max(r.left, 0); x < std::min(r.right, W()); ++x) {
                At(x, y)[0] = static_cast<std::uint8_t>(Channel(colour, 0));
                At(x, y)[1] = static_cast<std::uint8_t>(Channel(colour, 8));
                At(x, y)[2] = static_cast<std::uint8_t>(Channel(colour, 16));
            }
    }
    // `box` (as many rows and columns as the rectangle) blended into the rectangle by weight: a
    // weight of 0xFFFF or more copies it; the processor's blend otherwise (the plain one moves each
    // colour byte by weight / 65536 of the way, floored; the vector one, on 32-bit pictures a
    // multiple of 4 pixels wide, adds the two sides' shares, each floored).
    void Blend(SRect r, CFrame& box, SRect from, std::int64_t weight)
    {
        // Unlike Mask and Fill, nothing is clipped after this check: both rectangles must lie
        // inside their pictures.
        if (weight <= 0 || r.Width() <= 0 || r.Height() <= 0)
            return;
        // The two formulas can differ by one. For 100 blended towards 200 at weight 32768 the
        // plain one gives 100 + 50 = 150, the vector one 100 + 49 = 149. The width tested is the
        // blended rectangle's, not the picture's: the credits' box is 106 columns on a 160-wide
        // picture and takes the plain path, but 80 on a 120-wide one.
        const bool vector = CCpuInfo().level == eCpuSse2 && picture->bpp == 32 && r.Width() % 4 == 0;
        for (int y = 0; y < r.Height(); ++y)
            for (int x = 0; x < r.Width(); ++x) {
                std::uint8_t* d = At(r.left + x, r.top + y);
                const std::uint8_t* s = box.At(from.left + x, from.top + y);
                for (int c = 0; c < 3; ++c) {
                    if (weight >= 0xFFFF)
                        d[c] = s[c];
                    else if (vector)
                        d[c] = static_cast<std::uint8_t>(std::min<std::int64_t>(
                            255, ((s[c] * weight) >> 16) + ((d[c] * (0xFFFF - weight)) >> 16)));
                    else
                        d[c] = static_cast<std::uint8_t>(d[c] + ((weight * (s[c] - d[c])) >> 16));
                }
            }
    }

    std::unique_ptr<CRasterImage> picture;
};

std::int64_t Trunc(double v)
{
    return static_cast<std::int64_t>(v);
}

// What the renderer made for the caption, read back.
struct SCaption
{
    // The renderer is only borrowed and must outlive this view. Its text pictures are looked up at
    // each call, so the expected frame is drawn after Apply has run.
    CEffectRenderer& renderer;
    int bpp;
    CImageBase* Picture(int slot) const { return renderer.GetTextImage(slot); }
    SMask Text(int slot) const { return Read(Picture(slot)); }
};

// The text fitted into a room: itself when it fits (unless always copied), else stretched into
// min(width) x min(height).
SMask Fit(const SCaption& cap, int slot, int roomWidth, int roomHeight, bool always = false)
{
    CImageBase* t = cap.Picture(slot);
    if (!t)
        return {};
    // Width and height are limited separately, so the proportions are not kept: a 200 x 30 text in
    // a room of 128 x 96 becomes 128 x 30. A text that fits is read directly, without passing
    // through the scaler.
    if (!always && t->width <= roomWidth && t->height <= roomHeight)
        return Read(t);
    return Stretched(t, std::min(t->width, roomWidth), std::min(t->height, roomHeight), cap.bpp);
}

// Slides of a text X wide on the row y, a phase of `length` ms having run u ms.
void SlideInFromLeft(CFrame& f, const SMask& m, std::int64_t u, std::int64_t length, int y, std::int64_t weight)
{
    // P is where the text's right edge stands. It runs from 0 to X/2 + W/2, the right edge of the
    // centred text. With W = 160 and X = 60, half the phase gives P = 55: columns 5 to 59 are
    // shown from x = 0. At the end P = 110 and the text starts at 50, where Still puts it.
    const std::int64_t X = m.width, P = (X / 2 + f.W() / 2) * u / length;
    f.Mask(m, std::max<std::int64_t>(P - X, 0), y, {static_cast<int>(std::max<std::int64_t>(X - P, 0)), 0, m.width, m.height},
           kText, weight);
}
void SlideInFromRight(CFrame& f, const SMask& m, std::int64_t u, std::int64_t length, int y, std::int64_t weight)
{
    // `a` is the distance of the text's left edge from the right border, and also the number of
    // columns visible until the whole text is in. With W = 160 and X = 60 it ends at 110, so x =
    // 50, the centred place.
    const std::int64_t X = m.width, a = (X / 2 + f.W() / 2) * u / length;
    f.Mask(m, f.W() - a, y, {0, 0, static_cast<int>(std::min(a, X)), m.height}, kText, weight);
}
void SlideOutToRight(CFrame& f, const SMask& m, std::int64_t u, std::int64_t length, int y, std::int64_t weight)
{
    // The text starts centred and `o` is how far it has gone. At u = length it has moved X/2 + W/2
    // columns and its left edge is on the right border, so nothing is left to draw.
    const std::int64_t X = m.width, o = (X / 2 + f.W() / 2) * u / length;
    const std::int64_t x = f.W() / 2 - X / 2 + o;
    if (x < f.W())
        f.Mask(m, x, y, {0, 0, static_cast<int>(std::min<std::int64_t>(X, f.W() - x)), m.height}, kText, weight);
}
void SlideOutToLeft(CFrame& f, const SMask& m, std::int64_t u, std::int64_t length, int y, std::int64_t weight)
{
    // While the left edge is inside the picture the whole text is drawn. After that it stays at x
    // = 0 and loses columns on its left: with W = 160, X = 60 and o = 55, the start at 50 is
    // passed by 5, so the part begins at column 5.
    const std::int64_t X = m.width, o = (X / 2 + f.W() / 2) * u / length;
    if (f.W() / 2 - X / 2 < o)
        f.Mask(m, 0, y, {static_cast<int>(X / 2 + o - f.W() / 2), 0, m.width, m.height}, kText, weight);
    else
        f.Mask(m, f.W() / 2 - X / 2 - o, y, kText, weight);
}
void Still(CFrame& f, const SMask& m, int y, std::int64_t weight)
{
    // Both halves are cut separately, so a width of 61 in a picture of 160 starts at 80 - 30 = 50,
    // while (160 - 61) / 2 would give 49.
    f.Mask(m, f.W() / 2 - m.width / 2, y, kText, weight);
}

std::int64_t Rising(std::int64_t t, std::int64_t start, std::int64_t length)
{
    // Multiplying first keeps the fraction: 250 ms of 1500 give 10922, where dividing first would
    // give 0. The length must not be 0.
    return (t - start) * 65536 / length;
}
std::int64_t Falling(std::int64_t t, std::int64_t start, std::int64_t length)
{
    // The negative quotient is cut towards zero before full strength is added, so the result is
    // rounded up: 1 ms into 1000 gives -65 + 65536 = 65471. Writing it as (length - u) x 65536 /
    // length would give 65470, which can change a pixel.
    return (start - t) * 65536 / length + 65536;
}

// The one-line effects (ids 0 to 17, 35, 36).
void OneLine(CFrame& f, const SCaption& cap, int id, std::int64_t t, std::int64_t total)
{
    const int W = f.W(), H = f.H();
    CImageBase* T = cap.Picture(0);
    if (!T || id == 36)
        return;  // 36 draws only a picture built under an earlier effect
    const int Tw = T->width, Th = T->height;
    // A caption has an entry of c ms, a hold and an exit of c ms. For 6000 ms these meet at 1500
    // and 4500. Up to 3000 ms the entry and exit share the time and the hold vanishes.
    const std::int64_t c = total > 3000 ? 1500 : total / 2, outStart = total - c;
    switch (id) {
    case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7: {
        const SMask F = Fit(cap, 0, W, H);
        const int right = W - F.width, bottom = H - F.height;
        // Both tables are indexed by the effect id, so their orders must stay in step. Id 5, for
        // example, takes (right, bottom). Several ids share a corner here, such as 1 and 3 at the
        // top left.
        const int xs[8] = {0, 0, right, 0, right, right, 0, W / 2 - F.width / 2};
        const int ys[8] = {bottom, 0, 0, 0, 0, bottom, bottom, 0};
        f.Mask(F, xs[id], ys[id], kText, kFull);
        break;
    }
    case 8: {
        // The position comes from the unfitted size Tw x Th although the fitted mask is drawn. A
        // text wider than the picture therefore starts at column 0, and one too tall for the
        // margin of H/20 is moved down to the bottom border, or to row 0 if it is taller than the
        // picture.
        const SMask F = Fit(cap, 0, W, H);
        const int x = W / 2 < Tw / 2 ? 0 : W / 2 - Tw / 2;
        int y = H - H / 20 - Th;
        if (y < 0)
            y = std::max(H - Th, 0);
        f.Mask(F, x, y, kText, kFull);
        break;
    }
    case 9: case 16: {
        const std::int64_t p = Trunc(static_cast<double>(t) / total * 65536);
        // The text travels W + Tw columns, from just outside the right border to just outside the
        // left. With W = 160, Tw = 100 and half the time, d = 130: it starts at x = 30 with all
        // columns. At d = 200 it is at x = 0 and columns 40 to 99 remain.
        const std::int64_t d = (W + Tw) * p / 65536;
        std::int64_t left = 0, right = std::min<std::int64_t>(d, Tw);
        if (d > W) {
            left = d - W;
            right = Tw;
        }
        if (right - left > W)
            right = left + W;
        const SMask text = Th > H ? Stretched(T, Tw, H, cap.bpp) : Read(T);
        const int th = text.height;
        const std::int64_t x = std::max<std::int64_t>(W - d, 0);
        int y = id == 9 ? H - H / 20 - th : H / 2 - th / 2;
        // Only effect 9 has a band. It is filled before the text, which blends over it, and it
        // does not depend on the progress, so it stands there even when the text is still or
        // already outside.
        if (id == 9) {
            y = std::max(y, 0);
            f.Fill({0, y, W, y + th}, kBack);
        }
        if (p > 0 && p < 65536)
            f.Mask(text, x, y, {static_cast<int>(left), 0, static_cast<int>(right), th}, kText, kFull);
        break;
    }
    case 10: {
        // The text enters at the top left corner and moves along a diagonal. gx and gy are the
        // ways of its lower right corner to the centred place, and the vertical step is derived
        // from the horizontal one by their ratio so that both arrive together.
        const SMask F = Fit(cap, 0, W - W / 5, H - H / 5);
        const std::int64_t Fw = F.width, Fh = F.height, gx = Fw / 2 + W / 2, gy = Fh / 2 + H / 2;
        const double ratio = static_cast<double>(gy) / gx;
        if (t <= c) {
            // The lower right corner stands at (A, C), so only the last A columns and C rows are
            // in the picture yet. For a text 60 wide and A = 55 the view starts at column 5 and is
            // drawn at x = 0.
            const std::int64_t A = Trunc(gx * (static_cast<double>(t) / c)), C = Trunc(A * ratio);
            const SRect view{static_cast<int>(std::max<std::int64_t>(Fw - A, 0)), static_cast<int>(std::max<std::int64_t>(Fh - C, 0)),
                             F.width, F.height};
            f.Mask(F, A - view.Width(), C - view.Height(), view, kText, Rising(t, 0, c));
        }
        else if (t <= outStart)
            f.Mask(F, W / 2 - Fw / 2, H / 2 - Fh / 2, kText, kFull);
        else {
            // The exit goes on in the same direction from the centre, leaving at the lower right.
            // What remains inside is the text's upper left part, gx - B columns by gy - C rows,
            // until one of them drops below 1.
            const std::int64_t B = Trunc(gx * (static_cast<double>(t - outStart) / c)), C = Trunc(B * ratio);
            const std::int64_t right = std::min(gx - B, Fw), bottom = std::min(gy - C, Fh);
            if (right >= 1 && bottom >= 1)
                f.Mask(F, W / 2 - Fw / 2 + B, H / 2 - Fh / 2 + C, {0, 0, static_cast<int>(right), static_cast<int>(bottom)}, kText,
                       Falling(t, outStart, c));
        }
        break;
    }
    case 11: {
        // The row is taken from the text's full height Th, not from the band's. With H = 120 and
        // Th = 20 the band is 10 rows high and starts at 120 - 6 - 20 = 94. A text so tall that
        // this falls in the upper half gets a band near the bottom border instead.
        const int bw = W - W / 3, bh = std::min(H / 12, Th);
        int y = H - H / 20 - Th;
        if (y < H / 2)
            y = H - bh / 4 - bh;
        f.Fill({0, y, bw, y + bh}, kBack);
        // A text that fits the band keeps its size and ends at the band's right edge. Otherwise it
        // is stretched over the whole band, even if only one of its two dimensions was too large.
        if (Tw <= bw && Th <= bh)
            f.Mask(Read(T), bw - Tw, y, kText, kFull);
        else
            f.Mask(Stretched(T, bw, bh, cap.bpp), 0, y, kText, kFull);
        break;
    }
    case 12: {
        if (t <= 0 || t >= total)
            break;
        auto canvas = MakePicture(W, H, kDarkBlue, cap.bpp);
        CFrame c2(*canvas);
        const int bw = W - W / 3, bh = std::min(Th, H / 12);
        int y = H - H / 20 - bh;
        if (y < 0)
            y = H - bh;
        c2.Fill({0, y, bw, y + bh}, 0);
        if (Tw <= bw && Th <= bh)
            c2.Mask(Read(T), bw - Tw, y, kText, kFull);
        else
            c2.Mask(Stretched(T, bw, bh, cap.bpp), 0, y, kText, kFull);
        // On 160 x 120 the inset picture rests at 122 x 92. On the way there and back its height
        // is derived from its width: at 750 ms the width is 141 and the height 28 / 38 x 141, cut
        // to 103.
        const int w0 = 2 * W / 3 + W / 10, h0 = 2 * H / 3 + H / 10, dw = W - w0, dh = H - h0;
        int width = w0, height = h0;
        if (t <= c || t > outStart) {
            width = static_cast<int>(t <= c ? (1 - static_cast<double>(t) / c) * dw + w0
                                            : static_cast<double>(dw) * (t - outStart) / c + w0);
            height = static_cast<int>(static_cast<double>(dh) / dw * width);
        }
        // The inset goes on last and may hide part of the band: at 250 ms it is 112 rows high,
        // while the band starts at row 104. The frame's picture is still the source of the inset
        // here, so it may be overwritten only after this scaling.
        RECT inset{0, 0, width, height};
        ConvertImage(c2.picture.get(), &inset, f.picture.get(), nullptr);
        CopyImagePixels(f.picture.get(), c2.picture.get());
        break;
    }
    case 13: case 14: case 17: {
        const int Fw = std::min(Tw, W), Fh = std::min(Th, H);
        const int yc = H / 2 - Fh / 2;
        // Effects 13 and 14 grow the text from nothing, with the height following the width. 13
        // grows about the centre while fading in. 14 is at full strength and its top row climbs
        // from H to yc. Effect 17 skips this and only fades, so the rising weight further down
        // applies to it alone.
        if (t <= c && id != 17) {
            const std::int64_t dw = Fw * t / c, dh = Trunc(static_cast<double>(Fh) / Fw * dw);
            // At 1 ms of a 1500 ms entry the width is Fw / 1500, which is 0 for these texts, and
            // nothing is drawn.
            if (dw < 1 || dh < 1)
                break;
            const SMask m = Stretched(T, static_cast<int>(dw), static_cast<int>(dh), cap.bpp);
            if (id == 13)
                f.Mask(m, W / 2 - dw / 2, H / 2 - dh / 2, kText, Rising(t, 0, c));
            else
                f.Mask(m, W / 2 - dw / 2, H - (H - yc) * t / c, kText, kFull);
            break;
        }
        const SMask m = Stretched(T, Fw, Fh, cap.bpp);
        const std::int64_t weight = t <= c ? Rising(t, 0, c) : t > outStart ? Falling(t, outStart, c) : kFull;
        f.Mask(m, W / 2 - Fw / 2, yc, kText, weight);
        break;
    }
    case 15: {
        if (t <= 0)
            break;
        const SMask F = Fit(cap, 0, W, H);
        const std::int64_t Fw = F.width, Fh = F.height, g = Fw / 2 + W / 2, y = H / 2 - Fh / 2;
        if (t <= c) {
            // Two copies of the text come in, one from each side, and after M = g columns both are
            // centred. Where they overlap the mask is blended twice, one after the other, so the
            // text looks stronger there than one copy at the same weight.
            const std::int64_t M = Trunc(static_cast<double>(t) / c * g);
            const std::int64_t left = std::max<std::int64_t>(Fw - M, 0), shown = std::min(Fw, M);
            f.Mask(F, M - shown, y, {static_cast<int>(left), 0, static_cast<int>(left + shown), F.height}, kText, Rising(t, 0, c));
            f.Mask(F, W - M, y, {0, 0, static_cast<int>(shown), F.height}, kText, Rising(t, 0, c));
        }
        else if (t <= outStart)
            f.Mask(F, W / 2 - Fw / 2, y, kText, kFull);
        else {
            // The copies part again, one to each side. Each shows r columns: the right-going copy
            // its first ones, the left-going copy its last ones.
            const std::int64_t o = Trunc((t - outStart) * static_cast<double>(g) / c), r = std::min(g - o, Fw);
            if (r >= 1 && Fh >= 1) {
                f.Mask(F, W / 2 + o - Fw / 2, y, {0, 0, static_cast<int>(r), F.height}, kText, Falling(t, outStart, c));
                f.Mask(F, std::max<std::int64_t>(W / 2 - Fw / 2 - o, 0), y, {static_cast<int>(Fw - r), 0, F.width, F.height}, kText,
                       Falling(t, outStart, c));
            }
        }
        break;
    }
    case 35: {
        // The text is drawn into a box of its own size at full strength, and then the box is
        // blended as a whole into the top left corner. Blending colour and text separately into
        // the frame would floor twice and give other bytes.
        const SMask F = Fit(cap, 0, W, H);
        auto boxPicture = MakePicture(F.width, F.height, kBack, cap.bpp);
        CFrame box(*boxPicture);
        box.Mask(F, 0, 0, kText, kFull);
        // The weight is a tent with its top at half the time: for 6000 ms it is 26214 at 1200,
        // 65536 at 3000 and 28399 at 4700.
        const std::int64_t weight = total <= 0 ? 0x8000 : t <= total / 2 ? t * 131072 / total : 131072 - t * 131072 / total;
        f.Blend({0, 0, F.width, F.height}, box, {0, 0, F.width, F.height}, std::min(weight, kFull));
        break;
    }
    default:
        break;
    }
}

// The title and subtitle effects (ids 18 to 25).
void Titles(CFrame& f, const SCaption& cap, int id, std::int64_t t, std::int64_t total)
{
    const int W = f.W(), H = f.H();
    if (id == 18 || id == 19) {
        const std::int64_t c = total <= 2000 ? total / 2 : 1000, outStart = total - c;
        if (t <= 0 || t >= total)
            return;
        auto panelPicture = MakePicture(W, H / 4, kBack, cap.bpp);
        CFrame panel(*panelPicture);
        const int ph = H / 4;
        const SMask title = Fit(cap, 0, 8 * W / 10, ph / 3), subtitle = Fit(cap, 1, 8 * W / 10, ph / 3);
        panel.Mask(title, W / 2 - title.width / 2, id == 19 ? ph / 6 : ph / 3, kText, kFull);
        panel.Mask(subtitle, W / 2 - subtitle.width / 2, 2 * (ph / 3), kText, kFull);
        const int top = id == 19 ? H - ph : 0;
        if (t > c && t < outStart) {
            f.Blend({0, top, W, top + ph}, panel, {0, 0, W, ph}, 0x10000);
            return;
        }
        // l is the number of panel rows in view: at 250 ms of a 1000 ms entry and a 30-row panel
        // it is 7, at weight 16384. Effect 18 shows the panel's last rows at the top, so it slides
        // down. Effect 19 shows its first rows at the bottom, so it rises.
        const std::int64_t l = t <= c ? t * ph / c : ph - ph * (t - outStart) / c;
        const std::int64_t weight = t <= c ? Rising(t, 0, c) : Falling(t, outStart, c);
        const int L = static_cast<int>(l);
        if (id == 18)
            f.Blend({0, 0, W, L}, panel, {0, ph - L, W, ph}, std::min(weight, kFull));
        else
            f.Blend({0, H - L, W, H}, panel, {0, 0, W, L}, std::min(weight, kFull));
        return;
    }
    // Texts copied at their room's size: the room counts only when the text does not fit.
    auto copy = [&](int slot, int roomHeight) -> SMask {
        CImageBase* m = cap.Picture(slot);
        if (!m)
            return {};
        int w = m->width, h = m->height;
        // The test uses W - W / 5 and the new width 4 * W / 5. They agree when W is a multiple of
        // 5, but for W = 163 they are 131 and 130. Unlike Fit, even a text that keeps its size
        // goes through the scaler.
        if (w > W - W / 5 || h > roomHeight) {
            w = std::min(w, 4 * W / 5);
            h = std::min(h, roomHeight);
        }
        return Stretched(m, w, h, cap.bpp);
    };
    const SMask title = copy(0, 3 * H / 5), subtitle = copy(1, H - 2 * H / 3);
    // The title's last row is just above 3H/5, whatever its height, and the subtitle hangs from
    // 2H/3. On 120 rows these are 72 and 80. The subtitle's room is exactly what is left below its
    // top row.
    const int titleY = 3 * H / 5 - title.height, subtitleY = 2 * H / 3;
    if (id == 20) {
        // A quarter is the limit because four fades follow one another: title in, subtitle in,
        // subtitle out, title out. For 6000 ms the subtitle comes between 1000 and 2000 and goes
        // between 4000 and 5000, inside the title's time.
        const std::int64_t c = total > 4000 ? 1000 : total / 4, outStart = total - c;
        if (!title.Empty())
            Still(f, title, titleY, t <= c ? Rising(t, 0, c) : t > outStart ? Falling(t, outStart, c) : kFull);
        if (!subtitle.Empty() && t >= c && t <= outStart)
            Still(f, subtitle, subtitleY, t <= 2 * c ? Rising(t, c, c) : t > outStart - c ? Falling(t, outStart - c, c) : kFull);
        return;
    }
    const std::int64_t c = total > 3000 ? 1000 : total / 3, outStart = total - c;
    if (t <= 0 || t >= total)
        return;
    // This stays at full strength until outStart, so effects 21 and 22 use it for both the hold
    // and the exit.
    const std::int64_t fadeOut = t > outStart ? Falling(t, outStart, c) : kFull;
    if (!title.Empty()) {
        if (id <= 22) {
            if (t <= c)
                SlideInFromLeft(f, title, t, c, titleY, kFull);
            else
                Still(f, title, titleY, fadeOut);
        }
        else if (id == 23) {
            if (t <= c)
                Still(f, title, titleY, Rising(t, 0, c));
            else if (t <= outStart)
                Still(f, title, titleY, kFull);
            else
                SlideOutToRight(f, title, t - outStart, c, titleY, kFull);
        }
        else if (id == 24) {
            // In effect 24 the title leaves one phase earlier than in 23 and 25. It is gone at
            // outStart, and the subtitle uses the last phase.
            if (t <= c)
                SlideInFromLeft(f, title, t, c, titleY, kFull);
            else if (t <= outStart - c)
                Still(f, title, titleY, kFull);
            else if (t <= outStart)
                SlideOutToRight(f, title, t - outStart + c, c, titleY, kFull);
        }
        else {
            if (t <= c)
                SlideInFromLeft(f, title, t, c, titleY, kFull);
            else if (t <= outStart)
                Still(f, title, titleY, kFull);
            else
                SlideOutToLeft(f, title, t - outStart, c, titleY, kFull);
        }
    }
    if (subtitle.Empty() || t < c)
        return;
    switch (id) {
    case 21:
        Still(f, subtitle, subtitleY, t <= 2 * c ? Rising(t, c, c) : fadeOut);
        break;
    case 22:
        if (t <= 2 * c)
            SlideInFromLeft(f, subtitle, t - c, c, subtitleY, kFull);
        else
            Still(f, subtitle, subtitleY, fadeOut);
        break;
    case 23:
        if (t > outStart)
            break;
        // The entry is tested before the exit, here and in the last branch. In a 3000 ms caption
        // both would run from 1000 to 2000, and only the entry is drawn.
        if (t <= 2 * c)
            Still(f, subtitle, subtitleY, Rising(t, c, c));
        else if (t > outStart - c)
            SlideOutToRight(f, subtitle, t - outStart + c, c, subtitleY, kFull);
        else
            Still(f, subtitle, subtitleY, kFull);
        break;
    case 24:
        if (t <= 2 * c)
            SlideInFromLeft(f, subtitle, t - c, c, subtitleY, kFull);
        else if (t > outStart)
            SlideOutToRight(f, subtitle, t - outStart, c, subtitleY, kFull);
        else
            Still(f, subtitle, subtitleY, kFull);
        break;
    default:
        if (t > outStart)
            break;
        if (t <= 2 * c)
            SlideInFromRight(f, subtitle, t - c, c, subtitleY, kFull);
        else if (t > outStart - c)
            SlideOutToRight(f, subtitle, t - outStart + c, c, subtitleY, kFull);
        else
            Still(f, subtitle, subtitleY, kFull);
        break;
    }
}

// Texts stretched into rectangles of a black block, the block read back as one mask.
class CBlock
{
public:
    // A size below 1 leaves the block without a picture. Put then does nothing and Mask returns an
    // empty mask.
    CBlock(int width, int height, int bpp) : picture(width >= 1 && height >= 1 ? MakePicture(width, height, 0, bpp) : nullptr) {}
    void Put(CImageBase* text, SRect r)
    {
        if (!picture || !text || r.Width() <= 0 || r.Height() <= 0)
            return;
        // Only the target rectangle is clipped to the block. The whole text is then scaled into
        // what remains, so a rectangle over the edge squeezes the text and does not crop it.
        RECT rect{std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, picture->width), std::min(r.bottom, picture->height)};
        if (rect.right > rect.left && rect.bottom > rect.top)
            ConvertImage(picture.get(), &rect, text, nullptr);
    }
    SMask Mask() const { return picture ? Read(picture.get()) : SMask{}; }

    std::unique_ptr<CRasterImage> picture;
};

// The line-pair effects (ids 26 to 29).
void LinePairs(CFrame& f, const SCaption& cap, int id, std::int64_t t, std::int64_t total)
{
    const int W = f.W(), H = f.H(), n = cap.renderer.GetSlotCount();
    if (n <= 0 || t <= 0 || t >= total)
        return;
    // The time is cut into one section for slot 0 and one for each further pair of lines. Six
    // slots in 6000 ms give 4 sections of 1500 ms with c = 750. Section e shows slots 2e - 1 and
    // 2e, so the last one has slot 5 alone.
    const std::int64_t pairs = n / 2, d = total / (pairs + 1);
    const std::int64_t c = total < pairs * 3000 + 3000 ? total / (2 * pairs + 2) : 1500, h2 = c / 2;
    const std::int64_t e = t / d, S = d * e, E = S + d;
    const int w80 = W - W / 5, h80 = H - H / 5;
    const bool in = t <= S + c, out = !in && t > E - c;
    SMask block, row1, row2;
    if (e == 0) {
        CImageBase* line = cap.Picture(0);
        if (!line)
            return;
        block = Stretched(line, std::min(line->width, w80), std::min(line->height, h80), cap.bpp);
    }
    else {
        const std::int64_t first = 2 * e - 1;
        // The division for d leaves a remainder, so the last few milliseconds can fall into a
        // section past the last line. Nothing is drawn then.
        if (first >= n)
            return;
        CImageBase* line1 = cap.Picture(static_cast<int>(first));
        CImageBase* line2 = first + 1 < n ? cap.Picture(static_cast<int>(first + 1)) : nullptr;
        if (!line1 && !line2)
            return;
        // The first line is shown at half its height and in the middle half of the width g, as a
        // small heading over the second. On 120 rows the 96 usable ones allow 43 / 2 = 21 rows for
        // it and 52 for the second line.
        const int f2 = line2 ? std::min(line2->height, h80 * 6 / 11) : 0, w2 = line2 ? std::min(line2->width, w80) : 0;
        const int g = line1 ? std::min(line1->width, w80) : w2;
        const int hh = line1 ? std::min(line1->height, h80 * 5 / 11) / 2 : (h80 * 5 / 11) / 2;
        if (id <= 27) {
            // When the second line is missing its rows stay black but still count in the height,
            // so the heading keeps a place above the centre. In this layout the second line is
            // stretched to the width of the first, whereas effects 28 and 29 keep its own.
            const int fb = line2 ? f2 : 3 * hh > H ? H - hh : 2 * hh;
            CBlock b(g, hh + fb, cap.bpp);
            b.Put(line1, {g / 4, 0, 3 * g / 4, hh});
            b.Put(line2, {0, hh, g, hh + fb});
            block = b.Mask();
        }
        else {
            if (line1) {
                CBlock b(g, hh, cap.bpp);
                b.Put(line1, {g / 4, 0, 3 * g / 4, hh});
                row1 = b.Mask();
            }
            if (line2)
                row2 = Stretched(line2, w2, f2, cap.bpp);
        }
    }
    const std::int64_t fadeIn = Rising(t, S, c), fadeOut = Falling(t, E - c, c);
    // The title section of effects 28 and 29 also takes this branch, since it fills `block` and
    // not the rows. It only fades there, as effect 27 does throughout. Effect 26 lets two copies
    // cross as in effect 15.
    if (!block.Empty()) {
        const std::int64_t bw = block.width, bh = block.height, y = H / 2 - bh / 2;
        if (id == 26 && in) {
            const std::int64_t G = bw / 2 + W / 2, M = G * (t - S) / c;
            const std::int64_t shown = std::min(bw, M), left = std::max<std::int64_t>(bw - M, 0);
            f.Mask(block, M - shown, y, {static_cast<int>(left), 0, static_cast<int>(left + shown), block.height}, kText, fadeIn);
            f.Mask(block, W - M, y, {0, 0, static_cast<int>(shown), block.height}, kText, fadeIn);
        }
        else if (id == 26 && out) {
            const std::int64_t G = bw / 2 + W / 2, u = G * (t - (E - c)) / c, r = std::min(G - u, bw);
            if (r >= 1) {
                f.Mask(block, W / 2 + u - bw / 2, y, {0, 0, static_cast<int>(r), block.height}, kText, fadeOut);
                f.Mask(block, std::max<std::int64_t>(W / 2 - bw / 2 - u, 0), y, {static_cast<int>(bw - r), 0, block.width, block.height},
                       kText, fadeOut);
            }
        }
        else
            f.Mask(block, W / 2 - bw / 2, y, kText, in ? fadeIn : out ? fadeOut : kFull);
        return;
    }
    // The rows meet at the middle line: the first ends there and the second starts there, whatever
    // their heights. In effect 28 each leaves by the side it entered from.
    const int y1 = H / 2 - row1.height, y2 = H / 2;
    if (id == 28) {
        if (in) {
            if (!row1.Empty()) SlideInFromLeft(f, row1, t - S, c, y1, fadeIn);
            if (!row2.Empty()) SlideInFromRight(f, row2, t - S, c, y2, fadeIn);
        }
        else if (out) {
            if (!row1.Empty()) SlideOutToLeft(f, row1, t - (E - c), c, y1, fadeOut);
            if (!row2.Empty()) SlideOutToRight(f, row2, t - (E - c), c, y2, fadeOut);
        }
        else {
            if (!row1.Empty()) Still(f, row1, y1, kFull);
            if (!row2.Empty()) Still(f, row2, y2, kFull);
        }
        return;
    }
    // 29: the rows enter one after the other and leave in the reverse order.
    auto one = [&](const SMask& m, auto draw) {
        if (!m.Empty())
            draw(m);
    };
    // Each half phase moves one row, with h2 as length for both the slide and the fade. With c =
    // 750 the first row enters until 375 ms and the second until 750.
    if (t <= S + h2)
        one(row1, [&](const SMask& m) { SlideInFromLeft(f, m, t - S, h2, y1, Rising(t, S, h2)); });
    else if (t <= S + c) {
        one(row1, [&](const SMask& m) { Still(f, m, y1, kFull); });
        one(row2, [&](const SMask& m) { SlideInFromRight(f, m, t - S - h2, h2, y2, Rising(t, S + h2, h2)); });
    }
    else if (t <= E - c) {
        one(row1, [&](const SMask& m) { Still(f, m, y1, kFull); });
        one(row2, [&](const SMask& m) { Still(f, m, y2, kFull); });
    }
    else if (t <= E - h2) {
        one(row1, [&](const SMask& m) { Still(f, m, y1, kFull); });
        one(row2, [&](const SMask& m) { SlideOutToRight(f, m, t - (E - c), h2, y2, Falling(t, E - c, h2)); });
    }
    else
        one(row1, [&](const SMask& m) { SlideOutToLeft(f, m, t - (E - h2), h2, y1, Falling(t, E - h2, h2)); });
}

// The page's rows at the scroll: row r lands on y = bottom - s + r, within [clipTop, clipBottom).
void Scroll(CFrame& f, const SMask& page, std::int64_t bottom, std::int64_t s, int x, int clipTop, int clipBottom)
{
    // Rows outside the window are cut from the mask, because Mask itself clips only at the
    // picture. With bottom = 120, s = 90 and clipTop = 60, the page's top is at 30, so drawing
    // starts with row 30 on y = 60.
    const std::int64_t top = bottom - s;
    const int first = static_cast<int>(std::max<std::int64_t>(0, clipTop - top));
    const int last = static_cast<int>(std::min<std::int64_t>(page.height, clipBottom - top));
    if (last > first)
        f.Mask(page, x, top + first, {0, first, page.width, last}, kText, kFull);
}

// The credits (ids 30 to 34).
void Credits(CFrame& f, const SCaption& cap, int id, std::int64_t t, std::int64_t total)
{
    const int W = f.W(), H = f.H(), n = cap.renderer.GetSlotCount();
    if (n <= 0 || t <= 0 || t >= total)
        return;
    const int q = 3 * H / 20, half = 2 * W / 5;
    // Slots past the last line give null, which the helpers below skip. The last page can
    // therefore be partly filled.
    auto line = [&](std::int64_t slot) { return slot < n ? cap.Picture(static_cast<int>(slot)) : nullptr; };
    auto height = [&](CImageBase* l) { return l ? std::min(q, l->height) : 0; };
    // A line centred on the column `middle`, half as wide as it is or `limit` at most.
    auto centred = [&](CBlock& page, CImageBase* l, int middle, int limit, int top, int bottom) {
        if (l)
            page.Put(l, {middle - std::min(limit, l->width / 2), top, middle + std::min(limit, l->width / 2), bottom});
    };
    auto column = [&](CBlock& page, CImageBase* l, bool left, int row) {
        if (!l)
            return;
        // Here the height is limited on each side of the row, so a line can be 2q high, while the
        // centred lines above get q at most. Left lines end at the middle column and right lines
        // begin there.
        const int hy = std::min(q, l->height / 2), lw = std::min(half, l->width);
        page.Put(l, left ? SRect{W / 2 - lw, row - hy, W / 2, row + hy} : SRect{W / 2, row - hy, W / 2 + lw, row + hy});
    };
    // Four lines in the centred layout.
    auto fourCentred = [&](CBlock& page, CImageBase* const (&l)[4], int middle, int limit) {
        centred(page, l[0], middle, limit, H / 4 - height(l[0]), H / 4);
        centred(page, l[1], middle, limit, H / 4, H / 4 + height(l[1]));
        centred(page, l[2], middle, limit, 3 * H / 4 - height(l[2]), 3 * H / 4);
        centred(page, l[3], middle, limit, 3 * H / 4, 3 * H / 4 + height(l[3]));
    };
    if (id <= 31) {
        // The first page holds three slots and the later ones four, so n + 1 is rounded up to
        // whole fours. The added page height lets the last page leave at the top. Six slots give 3
        // x 120 = 360 rows of scrolling, 180 of them at half the time.
        const std::int64_t pages = (n + 1 + 3) / 4 + 1, s = pages * H * t / total;
        if (s <= 0)
            return;
        // Page p occupies the rows from (p + 1) x H - s, so only pages k - 1 and k can be in the
        // picture. At s = 180 page 0 starts at -60 and page 1 at 60.
        const std::int64_t k = s / H;
        for (std::int64_t p = k == 0 ? 0 : k - 1; p <= k; ++p) {
            CBlock page(W, H, cap.bpp);
            if (p == 0) {
                if (CImageBase* title = line(0)) {
                    const int hx = std::min(half, title->width / 2), hy = std::min(q, title->height / 2);
                    page.Put(title, {W / 2 - hx, H / 4 - hy, W / 2 + hx, H / 4 + hy});
                }
                if (id == 30) {
                    centred(page, line(1), W / 2, half, 3 * H / 4 - height(line(1)), 3 * H / 4);
                    centred(page, line(2), W / 2, half, 3 * H / 4, 3 * H / 4 + height(line(2)));
                }
                else {
                    column(page, line(1), true, 3 * H / 4);
                    column(page, line(2), false, 3 * H / 4);
                }
            }
            else {
                // Page 0 has used slots 0 to 2, so page 1 begins with slot 3.
                CImageBase* const l[4] = {line(4 * p - 1), line(4 * p), line(4 * p + 1), line(4 * p + 2)};
                if (id == 30)
                    fourCentred(page, l, W / 2, half);
                else {
                    column(page, l[0], true, H / 4);
                    column(page, l[1], false, H / 4);
                    column(page, l[2], true, 3 * H / 4);
                    column(page, l[3], false, 3 * H / 4);
                }
            }
            Scroll(f, page.Mask(), (p + 1) * H, s, 0, 0, H);
        }
        return;
    }
    // The title goes into the box, so only n - 1 lines are paged. The extra H/2 brings the last
    // page in effects 32 and 33 just past the middle line, where it is cut off: six slots scroll 2
    // x 120 + 60 = 300 rows.
    const std::int64_t s = t * (((n - 1) + 3) / 4 * H + H / 2) / total;
    if (s <= 0)
        return;
    const std::int64_t k = s / H;
    const std::int64_t full = id == 34 ? W : H;
    // In the first second the picture shrinks to half its height or width while the box comes up
    // to 43690, about two thirds. At 500 ms a height of 120 is down to 90 and the box at 21845.
    // The last second runs this backwards. The first branch wins when a caption is too short for
    // both.
    std::int64_t squeezed, boxWeight;
    if (t <= 1000) {
        squeezed = full - t * full / 2000;
        boxWeight = t * 43690 / 1000;
    }
    else if (t <= total - 1000) {
        squeezed = full / 2;
        boxWeight = 43690;
    }
    else {
        squeezed = (t - total + 1000) * full / 2000 + full / 2;
        boxWeight = 43690 - (t - total + 1000) * 43690 / 1000;
    }
    auto background = MakePicture(W, H, kDarkBlue, cap.bpp);
    RECT into = id == 34 ? RECT{0, 0, static_cast<LONG>(squeezed), H} : RECT{0, 0, W, static_cast<LONG>(squeezed)};
    ConvertImage(background.get(), &into, f.picture.get(), nullptr);
    CopyImagePixels(f.picture.get(), background.get());
    auto box = [&] {
        // The title is stretched to the full box whatever its proportions. Box height and top
        // margin are both H/10, so the target rows end at twice the box's height.
        auto boxPicture = MakePicture(2 * W / 3, H / 10, kBack, cap.bpp);
        CFrame b(*boxPicture);
        if (CImageBase* title = line(0))
            b.Mask(Stretched(title, b.W(), b.H(), cap.bpp), 0, 0, kText, kFull);
        f.Blend({0, H / 10, b.W(), 2 * b.H()}, b, {0, 0, b.W(), b.H()}, boxWeight);
    };
    // The order matters for effect 34: its lines scroll over the full height from column W/2, and
    // the box reaches to 2W/3, so it has to be blended over them. In 32 and 33 the lines stay
    // below the middle and do not touch the box.
    if (id != 34)
        box();
    const int pageWidth = id == 34 ? W / 2 : W;
    for (std::int64_t p = k == 0 ? 0 : k - 1; p <= k; ++p) {
        CBlock page(pageWidth, H, cap.bpp);
        CImageBase* const l[4] = {line(4 * p + 1), line(4 * p + 2), line(4 * p + 3), line(4 * p + 4)};
        if (id == 32) {
            column(page, l[0], true, H / 4);
            column(page, l[1], false, H / 4);
            column(page, l[2], true, 3 * H / 4);
            column(page, l[3], false, 3 * H / 4);
        }
        else
            fourCentred(page, l, pageWidth / 2, id == 34 ? W / 5 : half);
        if (id == 34)
            Scroll(f, page.Mask(), (p + 1) * H, s, W / 2, 0, H);
        else
            Scroll(f, page.Mask(), (p + 1) * H, s, 0, H / 2, H);
    }
    if (id == 34)
        box();
}

// Both pictures must have the same size. Only the three colour bytes are compared, and the first
// difference in row order is returned, with an empty string for equal frames.
std::string Difference(CRasterImage& expected, CRasterImage& actual)
{
    for (int y = 0; y < expected.height; ++y)
        for (int x = 0; x < expected.width; ++x)
            for (int c = 0; c < 3; ++c) {
                const int e = expected.pixels[y * expected.pitch + x * (expected.bpp / 8) + c];
                const int a = actual.pixels[y * actual.pitch + x * (actual.bpp / 8) + c];
                if (e != a)
                    return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") byte " + std::to_string(c) +
                           ": expected " + std::to_string(e) + ", got " + std::to_string(a);
            }
    return "";
}

std::unique_ptr<CRasterImage> Textured(std::mt19937& rng, int width, int height, int bpp)
{
    auto picture = MakePicture(width, height, 0, bpp);
    for (int i = 0; i < picture->size; ++i)
        picture->pixels[i] = static_cast<std::uint8_t>(rng());
    return picture;
}

// Without the environment variable the seed is fixed, so runs repeat. A value that is not a number
// gives 0, as strtoul does. The test traces the seed, so a failing run can be repeated with it.
std::uint32_t TestSeed()
{
    if (const char* text = std::getenv("TAVELOR_TEST_SEED"))
        return static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10));
    return 20261212u;
}

} // namespace

// Every effect, at times in each of its phases, draws exactly the frame its geometry gives, at
// both depths and with the plain and the processor's blend; on a landscape picture, and on a
// portrait one whose lines are low enough to fit the bands unstretched.
TEST(CaptionFrames, EveryEffectFollowsItsGeometry)
{
    const std::uint32_t seed = TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    constexpr int kTotal = 6000;
    // The times fall inside phases of different lengths: 250 to 1200 ms lie in the 1500 ms
    // entries, 700 and 5200 in the 1000 ms ones, and 1 and 5999 next to the ends. A new phase in
    // an effect needs a time of its own here.
    const int times[] = {1, 250, 700, 1200, 1600, 2100, 2600, 3000, 3900, 4300, 4700, 5200, 5600, 5999};
    static const char* const kLines[] = {"Caption line", "Sub", "Anna Berg", "Camera", "Ben", "Music by Cleo"};
    struct SCase
    {
        int width, height, bpp, level;
    };
    // The level is read before the loop overrides it, so it is the machine's own and not that of
    // an earlier case.
    const int detected = CCpuInfo().level;
    const SCase cases[] = {{160, 120, 32, eCpuPlain}, {160, 120, 32, detected}, {160, 120, 24, eCpuPlain},
                           {160, 120, 24, detected}, {120, 240, 32, detected}};
    for (const SCase& k : cases) {
        const int previous = OverrideCpuLevel(k.level);
        auto source = Textured(rng, k.width, k.height, k.bpp);
        for (int id = 0; id <= 36; ++id) {
            // A fresh renderer for each effect matters for id 36, which would otherwise show a
            // picture left from the effect before it.
            CEffectRenderer renderer;
            renderer.SetEffect(id);
            renderer.SetTextColor(kText);
            renderer.SetBackColor(kBack);
            // Six lines leave a pair with one line and a credits page with free places, so the
            // handling of missing lines is covered too.
            const int lines = id >= 26 && id <= 34 ? 6 : id >= 18 && id <= 25 ? 2 : 1;
            for (int i = 0; i < lines; ++i)
                renderer.SetText(kLines[i], i);
            for (int t : times) {
                SCOPED_TRACE("effect " + std::to_string(id) + " at " + std::to_string(t) + " ms, " + std::to_string(k.width) +
                             "x" + std::to_string(k.height) + "x" + std::to_string(k.bpp) + ", level " +
                             std::to_string(k.level));
                auto frame = MakePicture(k.width, k.height, 0, k.bpp);
                // Apply draws into the frame it is given, so the frame starts as a copy of the
                // source, the same start CFrame makes for itself.
                CopyImagePixels(frame.get(), source.get());
                ASSERT_TRUE(renderer.Apply(frame.get(), t, kTotal));
                CFrame expected(*source);
                const SCaption cap{renderer, k.bpp};
                if (id <= 17 || id >= 35)
                    OneLine(expected, cap, id, t, kTotal);
                else if (id <= 25)
                    Titles(expected, cap, id, t, kTotal);
                else if (id <= 29)
                    LinePairs(expected, cap, id, t, kTotal);
                else
                    Credits(expected, cap, id, t, kTotal);
                ASSERT_EQ(Difference(*expected.picture, *frame), "");
            }
        }
        // Blend reads the processor level at each call to choose its formula, so the level may be
        // put back only after the case's last expected frame is drawn.
        OverrideCpuLevel(previous);
    }
}

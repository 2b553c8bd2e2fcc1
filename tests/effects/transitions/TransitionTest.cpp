/*
 * Draws the expected middle frame of each transition type from plain geometry and compares it with
 * what the transition's Apply produces at each runnable level. TypeOf turns a type number into a
 * family and a variant, Expected picks the drawing function for that family, and the function
 * draws through a CExpected, which holds both pictures and the frame being built. RunTransition
 * supplies the other side, applying the real transition to an output with the same starting fill.
 * Progress runs from 0, the old picture, to 65536, the new one; Expected serves the values
 * strictly between, and the ends are compared with the pictures themselves.
 */
#include "Main/core/image/ImageView.h"
#include "Main/effects/effects/ScaleImageRect.h"
#include "Main/effects/transitions/Transition.h"
#include "tests/effects/effects/EffectTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// The families and the variant of each type, as the type table of the transitions lists them.
enum class EFamily
{
    SoftWipe, Cover, BandOpen, ColumnOpen, Cross, Diamond, ZoomBlend, Box, CrossFade, Circle, FourCircles,
    Blinds, Triangle, Wedge, Rotate, Push, Stretch, Squeeze, CornerBox, Quadrants, SplitSlide,
};

// The variant counts from 0 within its family and mostly selects a direction, so the same number
// means different things in different families.
struct SType
{
    EFamily family;
    int variant;
};

SType TypeOf(int type)
{
    using F = EFamily;
    // The second four types repeat the first four directions; Expected tells them apart by the
    // type number and gives them a narrower band.
    static constexpr int kWipe[8] = {0, 1, 3, 2, 0, 1, 3, 2};
    static constexpr int kCover[4] = {0, 1, 3, 2};
    static constexpr int kTriangle[4] = {1, 0, 2, 3};
    static constexpr int kWedge[4] = {1, 3, 2, 0};
    // Each test relies on the earlier ones having returned, so the ranges must stay in ascending
    // order. Type 28, for instance, falls through to the triangles and reads kTriangle[1], variant
    // 0.
    if (type <= 7) return {F::SoftWipe, kWipe[type]};
    if (type <= 11) return {F::Cover, kCover[type - 8]};
    if (type == 12) return {F::BandOpen, 0};
    if (type == 13) return {F::ColumnOpen, 0};
    if (type == 14) return {F::Cross, 0};
    if (type <= 16) return {F::Diamond, type - 15};
    if (type <= 18) return {F::ZoomBlend, type - 17};
    if (type == 19) return {F::Box, 0};
    if (type == 20) return {F::CrossFade, 0};
    if (type == 21) return {F::Circle, 0};
    if (type == 22) return {F::FourCircles, 0};
    if (type <= 26) return {F::Blinds, type - 23};
    if (type <= 30) return {F::Triangle, kTriangle[type - 27]};
    if (type <= 34) return {F::Wedge, kWedge[type - 31]};
    // The order is reversed here: type 35 is variant 1 and type 36 is variant 0, which Rotate
    // turns by a positive angle.
    if (type <= 36) return {F::Rotate, 36 - type};
    if (type <= 40) return {F::Push, type - 37};
    if (type <= 44) return {F::Stretch, type - 41};
    if (type <= 48) return {F::Squeeze, type - 45};
    if (type <= 52) return {F::CornerBox, type - 49};
    if (type <= 54) return {F::Quadrants, type - 53};
    return {F::SplitSlide, type - 55};
}

// The last progress below 65536 that a family still draws rather than copies the new picture.
int LastDrawn(EFamily family)
{
    // The families listed first already show the whole new picture at 65535, which the main test
    // checks separately, so their last drawn frame is one step earlier.
    switch (family) {
    case EFamily::CrossFade: case EFamily::Diamond: case EFamily::Blinds: case EFamily::Triangle:
    case EFamily::Wedge: case EFamily::ZoomBlend: case EFamily::Rotate:
        return 65534;
    default:
        return 65535;
    }
}

struct SRect
{
    int left, top, right, bottom;
};

// An expected middle frame, drawn here from the family's geometry onto a copy of the output's
// starting contents: single pixels from either picture or blends of both, and rectangles placed or
// scaled (the scaler itself is checked on its own).
class CExpected
{
public:
    CExpected(CRasterImage& oldPicture, CRasterImage& newPicture, std::uint8_t fill)
        : from(oldPicture), to(newPicture), W(oldPicture.width), H(oldPicture.height),
          out(FilledPicture(W, H, oldPicture.bpp, fill))
    {
    }

    CRasterImage& Picture(int which) { return which ? to : from; }
    // Pixel (x, y) of the output is pixel (sx, sy) of the old (0) or new (1) picture.
    void Show(int x, int y, int which, int sx, int sy) { std::copy_n(PixelAt(Picture(which), sx, sy), 3, PixelAt(*out, x, y)); }
    void Show(int x, int y, int which) { Show(x, y, which, x, y); }
    // Each colour byte a + ((b - a) x weight >> 16), a from picture `which`, b from the other.
    void Blend(int x, int y, int which, std::int64_t weight)
    {
        // Only the three colour bytes are written; in a 32-bit picture the fourth keeps its
        // starting fill. The shift rounds down, so at weight 1 a step from 10 to 9 already gives
        // 9, while a step from 9 to 10 still gives 9.
        for (int c = 0; c < 3; ++c) {
            const int a = PixelAt(Picture(which), x, y)[c], b = PixelAt(Picture(1 - which), x, y)[c];
            PixelAt(*out, x, y)[c] = static_cast<std::uint8_t>(a + (((b - a) * weight) >> 16));
        }
    }
    // A rectangle of a picture into a rectangle of the output: copied when the sizes agree, else
    // scaled whole into it. Empty rectangles draw nothing.
    void Place(int which, SRect r, SRect at)
    {
        // Callers pass rectangles that shrink to nothing at small or large progress, such as a
        // strip 0 columns wide, and rely on this test instead of checking for themselves.
        if (r.right <= r.left || r.bottom <= r.top || at.right <= at.left || at.bottom <= at.top)
            return;
        if (r.right - r.left == at.right - at.left && r.bottom - r.top == at.bottom - at.top) {
            for (int y = at.top; y < at.bottom; ++y)
                for (int x = at.left; x < at.right; ++x)
                    Show(x, y, which, r.left + x - at.left, r.top + y - at.top);
            return;
        }
        // The view narrows the output to the target, and the source edges are passed multiplied by
        // 256, so columns 0 to 11 become 0 to 2816.
        const RECT target{at.left, at.top, at.right, at.bottom};
        CImageView view(out.get(), &target);
        const int scaled[4] = {r.left * 256, r.top * 256, r.right * 256, r.bottom * 256};
        ScaleImageRect(&view, &Picture(which), scaled);
    }
    void PlaceWhole(int which, SRect at) { Place(which, {0, 0, W, H}, at); }
    // Source and target are the same rectangle, so Place takes its copying branch and the pixels
    // stay where they are.
    void Keep(int which, SRect r) { Place(which, r, r); }
    // Every pixel from the old or the new picture as `isNew` says.
    template <class F>
    void Mask(F isNew)
    {
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                Show(x, y, isNew(x, y) ? 1 : 0);
    }

    // The pictures are held by reference and must outlive this object; only the output is owned.
    CRasterImage& from;
    CRasterImage& to;
    // Members are initialised in the order they are declared, and out is built from W and H, so
    // these must stay above it.
    const int W, H;
    std::unique_ptr<CRasterImage> out;
};

constexpr int kOld = 0, kNew = 1;

void SoftWipe(CExpected& e, int v, int divisor, std::int64_t p)
{
    const bool rows = v < 2;
    const int size = rows ? e.H : e.W;
    // L is the length of the blended band and the divisor of its weights. The band covers 2 * m
    // rows or columns, one fewer than L when L is odd: a size of 23 halved gives L 11 and a band
    // of 10.
    const int L = size / divisor, m = L / 2;
    int b, end, lead;
    // The band travels size + L in all, so it starts outside one edge and ends outside the other.
    // With size 48, L 24 and progress 32768 it has moved 36, so b is 12 and end is 36: old before
    // 12, blended from 12 to 35, new from 36.
    if (v == 0 || v == 2) {
        // Towards the top or the left: the old picture ahead of the band, the new one behind it.
        b = size - static_cast<int>(p * (size + L) >> 16);
        end = std::min(size, b + 2 * m);
        lead = kOld;
    }
    else {
        end = static_cast<int>(p * (size + L) >> 16);
        // b is taken from end before end is limited to the size, so the ramp keeps its slope while
        // it leaves the picture. With size 48, L 24 and progress 58000, end is 63 and b is 39;
        // limiting first would put b at 24.
        b = end - 2 * m;
        end = std::min(end, size);
        lead = kNew;
    }
    for (int y = 0; y < e.H; ++y)
        for (int x = 0; x < e.W; ++x) {
            const int i = rows ? y : x;
            // When b is negative the band has partly left the picture and its first visible weight
            // is above 0. A size below the divisor gives L 0, but the band is then empty and the
            // division by L is not reached.
            if (i < std::max(0, b))
                e.Show(x, y, lead);
            else if (i >= end)
                e.Show(x, y, 1 - lead);
            else
                e.Blend(x, y, lead, (static_cast<std::int64_t>(i - b) << 16) / L);
        }
}

void Diamond(CExpected& e, int v, std::int64_t p)
{
    const int W = e.W, H = e.H, inside = v == 0 ? kNew : kOld, outside = 1 - inside;
    // b is half the height of the diamond about row g. Variant 0 grows the new picture from the
    // centre; variant 1 counts progress backwards, so a diamond of the old picture shrinks
    // instead.
    const int b = static_cast<int>(((v == 0 ? p : 65536 - p) * H) >> 16), g = H / 2;
    for (int r = 0; r < H; ++r) {
        if (r < g - b || r > g + b) {
            for (int x = 0; x < W; ++x)
                e.Show(x, r, outside);
            continue;
        }
        // d is the distance from the nearer tip, and the half-width l follows from it by the
        // picture's proportions. On 32 x 48 at progress 32768, row 10 has d 10, l 6 and o 10, so
        // columns 10 to 20 are inside and columns 9 and 21 are the blended edges.
        const int d = r <= g ? r - (g - b) : (g + b) - r;
        const int l = static_cast<int>(d * (static_cast<double>(W) / H));
        const int o = W / 2 - l;
        for (int x = 0; x < W; ++x) {
            // Once o is 0 or less the row is inside from end to end and has no edge pixels. At a
            // tip l is 0, so nothing is inside and column o - 1 alone is blended.
            const bool in = o <= 0 || (x >= o && x < o + 2 * l - 1);
            const bool edge = o > 0 && (x == o - 1 || (l > 0 && x == o + 2 * l - 1));
            if (edge) {
                // Half of each: s + ((i - s) >> 1).
                for (int c = 0; c < 3; ++c) {
                    const int sv = PixelAt(e.Picture(outside), x, r)[c], iv = PixelAt(e.Picture(inside), x, r)[c];
                    PixelAt(*e.out, x, r)[c] = static_cast<std::uint8_t>(sv + ((iv - sv) >> 1));
                }
            }
            else
                e.Show(x, r, in ? inside : outside);
        }
    }
}

void Blinds(CExpected& e, int v, std::int64_t p)
{
    // 16 slats; slat i covers [i x size / 16, (i + 1) x size / 16), which is 16 slats of size / 16
    // when the size is a multiple of 16 and covers every row or column of other sizes too.
    const bool rows = v < 2, fromStart = v == 0 || v == 2;
    const int size = rows ? e.H : e.W;
    for (int y = 0; y < e.H; ++y)
        for (int x = 0; x < e.W; ++x) {
            const int i = rows ? y : x;
            int start = 0, end = 0;
            // Stops at the first slat that ends past i. Sizes under 16 produce empty slats, which
            // are stepped over: with size 7 the slats 0 and 1 are both [0, 0) and slat 2 is [0,
            // 1), so pixel 0 belongs to slat 2.
            for (int slat = 0; slat < 16 && end <= i; ++slat) {
                start = slat * size / 16;
                end = (slat + 1) * size / 16;
            }
            // The new part is rounded down per slat, so slats of unequal length advance
            // differently. At progress 40000 a slat of 2 shows one new line, while a slat of 1
            // stays old until the end.
            const int k = static_cast<int>((p * (end - start)) >> 16);
            const bool isNew = fromStart ? i < start + k : i >= end - k;
            e.Show(x, y, isNew ? kNew : kOld);
        }
}

int Trunc(double v)
{
    // Converting a double beyond int's range is undefined, and the tangent or its inverse grows
    // very large near the ends of the progress. The limit of 1e9 also leaves room for the sums and
    // differences the callers form with the result.
    return static_cast<int>(std::clamp(v, -1e9, 1e9));
}

void Triangle(CExpected& e, int v, std::int64_t p)
{
    const int W = e.W, H = e.H;
    // The angle rises from 0 to 90 degrees over the whole progress, so 16384 is 22.5 degrees. The
    // inverse needs a progress above 0, which Expected's callers keep to.
    const double t = std::tan(p * std::numbers::pi / 131072);
    const double inverse = 1 / t;
    e.Mask([&](int x, int y) {
        switch (v) {
        case 0: {
            // The base lies on the bottom edge and n is the height reached, cut at H. n - k counts
            // rows from the bottom starting at 1, so the last row is already narrowed by one step
            // of the inverse.
            const int n = std::min(H, Trunc(W * t * 0.5));
            if (y < H - n)
                return false;
            const int k = y - (H - n), u = Trunc((n - k) * inverse);
            return u < x && x < W - u;
        }
        case 1: {
            // Here the distance is y itself and starts at 0, so this is not an exact mirror of
            // variant 0. The strict left bound leaves column 0 old even in row 0, where u is 0,
            // while column W - 1 is new there.
            const int n = std::min(H, Trunc(W * t * 0.5));
            if (y >= n)
                return false;
            const int u = Trunc(y * inverse);
            return u < x && x < W - u;
        }
        case 2: {
            const int n = std::min(W, Trunc(H * t * 0.5));
            if (x >= n)
                return false;
            const int u = Trunc(x * inverse);
            return u < y && y < H - u;
        }
        default: {
            // The right-hand base counts W - x, which starts at 1 in the last column, as variant 0
            // does from the bottom; variant 2 starts at 0 on the left.
            const int g = std::max(0, W - Trunc(H * t * 0.5));
            if (x < g)
                return false;
            const int u = Trunc((W - x) * inverse);
            return u < y && y < H - u;
        }
        }
    });
}

void Wedge(CExpected& e, int v, std::int64_t p)
{
    const int W = e.W, H = e.H;
    const double t = std::tan(p * std::numbers::pi / 131072);
    e.Mask([&](int x, int y) {
        if (v < 2) {
            // The wedge has its point on one edge and widens by the tangent with distance from it.
            // On 640 x 480 at progress 16384, row 100 of variant 0 has k 41, so columns 280 to 360
            // are new. Both bounds are strict, so k of 0 shows nothing and k of 1 shows a single
            // column.
            const int k = Trunc(t * (v == 0 ? y : H - y));
            return W / 2 - k < x && x < W / 2 + k;
        }
        const int k = Trunc(t * (v == 2 ? x : W - x));
        return H / 2 - k < y && y < H / 2 + k;
    });
}

void ZoomBlend(CExpected& e, int v, std::int64_t p)
{
    // Variant 1 grows the new picture out of the old one; variant 0 shrinks the old picture over
    // the new one. The weight o belongs to the background, so the inner picture fades in as it
    // grows and fades out as it shrinks.
    const bool grow = v == 1;
    const double x = (grow ? p : 65536 - p) / 65536.0;
    const int background = grow ? kOld : kNew, inner = 1 - background;
    const std::int64_t o = grow ? 65536 - p : p;
    // On 640 x 480, growing at progress 16384, x is 0.25: the inner picture is 160 x 120 with its
    // corner at column 240, row 180, and o is 49152, three quarters background.
    const int top = static_cast<int>((1 - x) * e.H) >> 1, left = static_cast<int>((1 - x) * e.W) >> 1;
    const int innerWidth = static_cast<int>(x * e.W), innerHeight = static_cast<int>(x * e.H);
    for (int r = 0; r < e.H; ++r)
        for (int c = 0; c < e.W; ++c) {
            if (c < left || c >= left + innerWidth || r < top || r >= top + innerHeight) {
                e.Show(c, r, background);
                continue;
            }
            // Because the inner size is rounded down, its last pixel still maps inside the source:
            // at a scale of 0.25 column 159 of the inner picture reads column 636 of 640.
            const int sr = static_cast<int>((1 / x) * (r - top)), sc = static_cast<int>((1 / x) * (c - left));
            // A failed ASSERT leaves this function, not the test, and compiles only where the
            // function returns void. The frame then stays partly drawn, but the failure is
            // recorded.
            ASSERT_TRUE(sr < e.H && sc < e.W) << "sampled outside at " << c << "," << r;
            for (int ch = 0; ch < 3; ++ch) {
                const int in = PixelAt(e.Picture(inner), sc, sr)[ch], back = PixelAt(e.Picture(background), c, r)[ch];
                PixelAt(*e.out, c, r)[ch] = static_cast<std::uint8_t>(in + ((o * (back - in)) >> 16));
            }
        }
}

void Rotate(CExpected& e, int v, std::int64_t p)
{
    const int W = e.W, H = e.H;
    const double s = (65536 - p) / 65536.0, z = 1 - s;
    const double a = (v == 0 ? 1 : -1) * 2 * p * std::numbers::pi / 65536;
    // This rectangle is where the shrunken old picture would stand without any turn. Each output
    // pixel is turned about the centre and tested against it, so every pixel gets exactly one
    // value and no gaps can open.
    const int left = static_cast<int>(W * z) >> 1, top = static_cast<int>(H * z) >> 1;
    const int frameWidth = static_cast<int>(W * s), frameHeight = static_cast<int>(H * s);
    const double cosA = std::cos(a), sinA = std::sin(a);
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c) {
            const int dx = c - (W >> 1), dy = r - (H >> 1);
            // The turned point. The row's part is added first, as the drawing forms it once per row:
            // at exact half turns the other order moves a few edge pixels by one.
            const int X = static_cast<int>(dx * cosA + (-dy * sinA + (W >> 1)));
            const int Y = static_cast<int>(dx * sinA + (dy * cosA + (H >> 1)));
            // The casts above round towards zero, so a point between -1 and 0 becomes 0 and counts
            // as inside while left or top is 0. Rounding down instead would change edge pixels at
            // small progress.
            if (X < left || X >= left + frameWidth || Y < top || Y >= top + frameHeight) {
                e.Show(c, r, kNew);
                continue;
            }
            const int sr = static_cast<int>((Y - top) * (1 / s)), sc = static_cast<int>((X - left) * (1 / s));
            ASSERT_TRUE(sr < H && sc < W) << "sampled outside at " << c << "," << r;
            // The first half only turns and shrinks. From 32768 on, the old pixel found by the
            // turn also fades into the new pixel at the output position itself; at 49152 the
            // weight is 16384 of 32768, one half.
            if (p < 32768)
                e.Show(c, r, kOld, sc, sr);
            else
                for (int ch = 0; ch < 3; ++ch) {
                    const int o = PixelAt(e.from, sc, sr)[ch], n = PixelAt(e.to, c, r)[ch];
                    PixelAt(*e.out, c, r)[ch] = static_cast<std::uint8_t>(o + (((n - o) * (p - 32768)) >> 15));
                }
        }
}

void Moves(CExpected& e, EFamily family, int v, std::int64_t p)
{
    const int W = e.W, H = e.H;
    // Both distances round down, so below 65536 they stay short of the full size for pictures of
    // ordinary size.
    const int across = static_cast<int>((W * p) >> 16), down = static_cast<int>((H * p) >> 16);
    const int k = v < 2 ? across : down;  // columns or rows, but for the cover
    switch (family) {
    case EFamily::Cover:
        // Rows for the first two variants, columns for the others.
        if (v == 0) { e.Keep(kOld, {0, 0, W, H - down}); e.Place(kNew, {0, 0, W, down}, {0, H - down, W, H}); }
        if (v == 1) { e.Place(kNew, {0, H - down, W, H}, {0, 0, W, down}); e.Keep(kOld, {0, down, W, H}); }
        if (v == 2) { e.Keep(kOld, {0, 0, W - across, H}); e.Place(kNew, {0, 0, across, H}, {W - across, 0, W, H}); }
        if (v == 3) { e.Place(kNew, {W - across, 0, W, H}, {0, 0, across, H}); e.Keep(kOld, {across, 0, W, H}); }
        break;
    case EFamily::Push:
        // Both pictures move together by k, so the strip entering on one side is as wide as the
        // strip lost on the other. Sources and targets have equal sizes, so nothing is scaled.
        if (v == 0) { e.Place(kNew, {W - k, 0, W, H}, {0, 0, k, H}); e.Place(kOld, {0, 0, W - k, H}, {k, 0, W, H}); }
        if (v == 1) { e.Place(kOld, {k, 0, W, H}, {0, 0, W - k, H}); e.Place(kNew, {0, 0, k, H}, {W - k, 0, W, H}); }
        if (v == 2) { e.Place(kNew, {0, H - k, W, H}, {0, 0, W, k}); e.Place(kOld, {0, 0, W, H - k}, {0, k, W, H}); }
        if (v == 3) { e.Place(kOld, {0, k, W, H}, {0, 0, W, H - k}); e.Place(kNew, {0, 0, W, k}, {0, H - k, W, H}); }
        break;
    case EFamily::Stretch:
        if (k >= (v < 2 ? W : H)) { e.Keep(kNew, {0, 0, W, H}); break; }
        // Each picture is scaled whole into its share, the new one growing as the old one
        // flattens. With k 0 the new share is empty and the old picture is copied at full size.
        if (v == 0) { e.PlaceWhole(kNew, {0, 0, k, H}); e.PlaceWhole(kOld, {k, 0, W, H}); }
        if (v == 1) { e.PlaceWhole(kNew, {W - k, 0, W, H}); e.PlaceWhole(kOld, {0, 0, W - k, H}); }
        if (v == 2) { e.PlaceWhole(kNew, {0, 0, W, k}); e.PlaceWhole(kOld, {0, k, W, H}); }
        if (v == 3) { e.PlaceWhole(kNew, {0, H - k, W, H}); e.PlaceWhole(kOld, {0, 0, W, H - k}); }
        break;
    case EFamily::Squeeze: {
        if (k >= (v < 2 ? W : H)) { e.Keep(kNew, {0, 0, W, H}); break; }
        // Variants 0 and 2 press the two halves of the old picture against opposite edges while
        // the whole new one widens between them; variants 1 and 3 do the reverse. Rounding goes to
        // the middle: with W 23 and k 8, m is 7 and the middle is 9 wide.
        const int m = ((v < 2 ? W : H) - k) / 2;
        if (v == 0) { e.Place(kOld, {0, 0, W / 2, H}, {0, 0, m, H}); e.PlaceWhole(kNew, {m, 0, W - m, H}); e.Place(kOld, {W / 2, 0, W, H}, {W - m, 0, W, H}); }
        if (v == 1) { e.Place(kNew, {0, 0, W / 2, H}, {0, 0, k / 2, H}); e.PlaceWhole(kOld, {k / 2, 0, W - k / 2, H}); e.Place(kNew, {W / 2, 0, W, H}, {W - k / 2, 0, W, H}); }
        if (v == 2) { e.Place(kOld, {0, 0, W, H / 2}, {0, 0, W, m}); e.PlaceWhole(kNew, {0, m, W, H - m}); e.Place(kOld, {0, H / 2, W, H}, {0, H - m, W, H}); }
        if (v == 3) { e.Place(kNew, {0, 0, W, H / 2}, {0, 0, W, k / 2}); e.PlaceWhole(kOld, {0, k / 2, W, H - k / 2}); e.Place(kNew, {0, H / 2, W, H}, {0, H - k / 2, W, H}); }
        break;
    }
    case EFamily::CornerBox: {
        const int kx = across, ky = down;
        // The new picture grows, scaled whole, out of one corner. The old one stays in place and
        // is kept as a full-width strip plus the piece beside the box, so the rectangles do not
        // overlap.
        if (kx >= W && ky >= H) { e.Keep(kNew, {0, 0, W, H}); break; }
        if (v == 0) { e.PlaceWhole(kNew, {0, H - ky, kx, H}); e.Keep(kOld, {0, 0, W, H - ky}); e.Keep(kOld, {kx, H - ky, W, H}); }
        if (v == 1) { e.PlaceWhole(kNew, {W - kx, H - ky, W, H}); e.Keep(kOld, {0, 0, W, H - ky}); e.Keep(kOld, {0, H - ky, W - kx, H}); }
        if (v == 2) { e.PlaceWhole(kNew, {0, 0, kx, ky}); e.Keep(kOld, {0, ky, W, H}); e.Keep(kOld, {kx, 0, W, ky}); }
        if (v == 3) { e.PlaceWhole(kNew, {W - kx, 0, W, ky}); e.Keep(kOld, {0, ky, W, H}); e.Keep(kOld, {0, 0, W - kx, ky}); }
        break;
    }
    case EFamily::Quadrants: {
        const int hw = W / 2, hh = H / 2;
        const int sx = static_cast<int>((p * W) >> 17), sy = static_cast<int>((p * H) >> 17);
        // An odd size reaches its half before the progress ends, and this test then has to finish
        // the frame. At 65535 a 23 x 17 picture has sx 11 and sy 8; without the test, variant 0
        // would leave one old pixel at the centre.
        if (sx >= hw && sy >= hh) { e.Keep(kNew, {0, 0, W, H}); break; }
        // In variant 0 the old quarters slide in towards the centre and uncover the new picture
        // around them. Variant 1 starts with dx and dy at the half and shrinks them, so the new
        // quarters slide out from the centre over the old picture.
        const int dx = v == 0 ? sx : (W >> 1) - sx, dy = v == 0 ? sy : (H >> 1) - sy;
        const int moving = v == 0 ? kOld : kNew, still = 1 - moving;
        e.Place(moving, {0, 0, hw - dx, hh - dy}, {dx, dy, hw, hh});
        e.Place(moving, {hw + dx, 0, W, hh - dy}, {hw, dy, W - dx, hh});
        e.Place(moving, {0, hh + dy, hw - dx, H}, {dx, hh, hw, H - dy});
        e.Place(moving, {hw + dx, hh + dy, W, H}, {hw, hh, W - dx, H - dy});
        // The four strips frame the moving block. The side strips run between dy and H - dy so
        // that they do not overlap the top and bottom ones.
        e.Keep(still, {0, 0, W, dy});
        e.Keep(still, {0, H - dy, W, H});
        e.Keep(still, {0, dy, dx, H - dy});
        e.Keep(still, {W - dx, dy, W, H - dy});
        break;
    }
    default: {  // split slide
        // The shift by 17 gives half the travel, since two parts move at once. At progress 32768 a
        // width of 640 gives 160.
        const int half = static_cast<int>((p * (v < 2 ? W : H)) >> 17);
        if (half >= (v < 2 ? W / 2 : H / 2)) { e.Keep(kNew, {0, 0, W, H}); break; }
        const int hw = W / 2, hh = H / 2, q = half;
        // With W 640 and q 160, columns 160 to 319 show the new picture's columns 0 to 159, and
        // 320 to 479 show its 480 to 639: two new halves slide outwards from the middle. Variants
        // 1 and 3 slide the old halves inwards instead.
        if (v == 0) { e.Keep(kOld, {0, 0, hw - q, H}); e.Place(kNew, {0, 0, q, H}, {hw - q, 0, hw, H}); e.Place(kNew, {W - q, 0, W, H}, {hw, 0, hw + q, H}); e.Keep(kOld, {hw + q, 0, W, H}); }
        if (v == 1) { e.Keep(kNew, {0, 0, q, H}); e.Place(kOld, {0, 0, hw - q, H}, {q, 0, hw, H}); e.Place(kOld, {hw + q, 0, W, H}, {hw, 0, W - q, H}); e.Keep(kNew, {W - q, 0, W, H}); }
        if (v == 2) { e.Keep(kOld, {0, 0, W, hh - q}); e.Place(kNew, {0, 0, W, q}, {0, hh - q, W, hh}); e.Place(kNew, {0, H - q, W, H}, {0, hh, W, hh + q}); e.Keep(kOld, {0, hh + q, W, H}); }
        if (v == 3) { e.Keep(kNew, {0, 0, W, q}); e.Place(kOld, {0, 0, W, hh - q}, {0, q, W, hh}); e.Place(kOld, {0, hh + q, W, H}, {0, hh, W, H - q}); e.Keep(kNew, {0, H - q, W, H}); }
        break;
    }
    }
}

// The expected frame of a type at a progress strictly between its ends.
std::unique_ptr<CRasterImage> Expected(int type, CRasterImage& from, CRasterImage& to, std::int64_t p, std::uint8_t fill)
{
    CExpected e(from, to, fill);
    const int W = e.W, H = e.H;
    const auto [family, v] = TypeOf(type);
    switch (family) {
    // TypeOf gives types 0 to 3 and 4 to 7 the same variants, so the band width is chosen from the
    // type itself: half the size or a quarter of it.
    case EFamily::SoftWipe: SoftWipe(e, v, type < 4 ? 2 : 4, p); break;
    case EFamily::CrossFade:
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                e.Blend(x, y, kOld, p);
        break;
    case EFamily::BandOpen: {
        // An odd remainder goes to the far side: with H 17 and k 8, top is 4, rows 4 to 11 are
        // new, and 4 rows stay old above and 5 below.
        const int k = static_cast<int>((H * p) >> 16), top = (H - k) / 2;
        e.Mask([&](int, int y) { return y >= top && y < top + k; });
        break;
    }
    case EFamily::ColumnOpen: {
        const int k = static_cast<int>((W * p) >> 16), left = (W - k) / 2;
        e.Mask([&](int x, int) { return x >= left && x < left + k; });
        break;
    }
    case EFamily::Cross: case EFamily::Box: {
        // Both shapes use the same bar and band, each 2 * cx columns or 2 * cy rows wide; the
        // cross joins them and the box takes their overlap.
        const int cx = static_cast<int>(W * p / 65536) >> 1, cy = static_cast<int>(H * p / 65536) >> 1;
        e.Mask([&](int x, int y) {
            const bool bar = W / 2 - cx <= x && x < W / 2 + cx, band = H / 2 - cy <= y && y < H / 2 + cy;
            return family == EFamily::Cross ? bar || band : bar && band;
        });
        break;
    }
    case EFamily::Circle: {
        // The radius grows to the longer side, well past the corners. On 640 x 480 the farthest
        // corner is 400 from the centre, so the frame is entirely new from a progress of about
        // 41000. The comparison is strict, so a radius of 0 shows nothing.
        const std::int64_t r = p * std::max(W, H) / 65536;
        e.Mask([&](int x, int y) { return std::int64_t{y - H / 2} * (y - H / 2) + std::int64_t{x - W / 2} * (x - W / 2) < r * r; });
        break;
    }
    case EFamily::FourCircles: {
        const std::int64_t r = p * std::max(W >> 1, H >> 1) / 65536;
        // The quarter is rounded before it is tripled, and the order matters: a width of 23 puts
        // the centres at 5 and 15, where 3 * W >> 2 would give 17.
        const int cx[2] = {W >> 2, 3 * (W >> 2)}, cy[2] = {H >> 2, 3 * (H >> 2)};
        e.Mask([&](int x, int y) {
            for (int i : {0, 1})
                for (int j : {0, 1})
                    if (std::int64_t{x - cx[i]} * (x - cx[i]) + std::int64_t{y - cy[j]} * (y - cy[j]) < r * r)
                        return true;
            return false;
        });
        break;
    }
    case EFamily::Diamond: Diamond(e, v, p); break;
    case EFamily::Blinds: Blinds(e, v, p); break;
    case EFamily::Triangle: Triangle(e, v, p); break;
    case EFamily::Wedge: Wedge(e, v, p); break;
    case EFamily::ZoomBlend: ZoomBlend(e, v, p); break;
    case EFamily::Rotate: Rotate(e, v, p); break;
    default: Moves(e, family, v, p); break;
    }
    // A member is not moved implicitly on return, and a unique_ptr cannot be copied, so the move
    // has to be written out.
    return std::move(e.out);
}

// The default fill must match the one passed to Expected, because whatever neither side draws is
// compared as well. The level scope opens before the transition is created and lasts until Apply
// has returned.
std::unique_ptr<CRasterImage> RunTransition(int type, int level, CRasterImage& from, CRasterImage& to, int progress,
                                            std::uint8_t fill = 0x5A)
{
    CLevelScope scope(level);
    auto transition = CreateTransition(type);
    auto out = FilledPicture(from.width, from.height, from.bpp, fill);
    transition->Apply(&from, &to, out.get(), progress);
    return out;
}

} // namespace

// Every type's middle frames equal the frame drawn here from its definition, at every level, on
// pictures of odd and of even sizes, wide and tall, at both depths; the ends are the old and the
// new picture. A swapped direction, a wrong edge, radius or weight shows as a differing pixel.
TEST(Transitions, EveryTypesMiddleFramesFollowItsDefinition)
{
    const std::uint32_t seed = TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    const int middles[] = {1, 9000, 21845, 32768, 40000, 58000};
    // The sizes cover an odd picture, one whose sides are multiples of 16, and one smaller than
    // the 16 slats of the blinds.
    for (int bpp : {24, 32})
        for (auto [w, h] : {std::pair{23, 17}, std::pair{32, 48}, std::pair{7, 5}}) {
            auto from = RandomPicture(rng, w, h, bpp);
            auto to = RandomPicture(rng, w, h, bpp);
            for (int type = 0; type < kTransitionTypeCount; ++type) {
                const int last = LastDrawn(TypeOf(type).family);
                std::vector<int> progresses(std::begin(middles), std::end(middles));
                // Adds the family's last drawn step, where the rounding of edges and weights is
                // closest to its limit.
                progresses.push_back(last);
                for (int p : progresses) {
                    SCOPED_TRACE("type " + std::to_string(type) + ", progress " + std::to_string(p) + ", " +
                                 std::to_string(w) + "x" + std::to_string(h) + "x" + std::to_string(bpp));
                    // One expected frame serves all the levels, so a difference at a single level
                    // points to that level's code, and one at all of them to the shared geometry.
                    auto expected = Expected(type, *from, *to, p, 0x5A);
                    for (int level : RunnableLevels())
                        ASSERT_EQ(FirstDifference(*expected, *RunTransition(type, level, *from, *to, p)), "")
                            << "level " << level;
                }
                for (int level : RunnableLevels()) {
                    SCOPED_TRACE("type " + std::to_string(type) + ", level " + std::to_string(level));
                    EXPECT_EQ(FirstDifference(*from, *RunTransition(type, level, *from, *to, 0)), "");
                    EXPECT_EQ(FirstDifference(*to, *RunTransition(type, level, *from, *to, 65536)), "");
                    if (last < 65535) {
                        EXPECT_EQ(FirstDifference(*to, *RunTransition(type, level, *from, *to, 65535)), "");
                    }
                }
            }
        }
}

// Worked frames of the shapes and the moving families on pictures of a realistic shape.
TEST(Transitions, WorkedFrames)
{
    auto from = FilledPicture(640, 480, 32, 10);
    auto to = FilledPicture(640, 480, 32, 200);
    // The two fills are flat, so one byte tells the pictures apart. A blended pixel counts as not
    // new.
    auto isNew = [](CRasterImage& out, int x, int y) { return PixelAt(out, x, y)[0] == 200; };

    // Triangle on the bottom edge at 22.5 degrees: rows 348 to 479, the first showing the new
    // picture in columns 319 to 321 only.
    auto out = RunTransition(28, 0, *from, *to, 16384);
    EXPECT_FALSE(isNew(*out, 320, 347));
    EXPECT_FALSE(isNew(*out, 318, 348));
    EXPECT_TRUE(isNew(*out, 319, 348));
    EXPECT_TRUE(isNew(*out, 321, 348));
    EXPECT_FALSE(isNew(*out, 322, 348));

    // Quadrants sliding in at the half: new in 120-row bands at top and bottom, 160-column ones at
    // the sides.
    out = RunTransition(53, 0, *from, *to, 32768);
    EXPECT_TRUE(isNew(*out, 320, 119));
    EXPECT_FALSE(isNew(*out, 320, 120));
    EXPECT_TRUE(isNew(*out, 159, 240));
    EXPECT_FALSE(isNew(*out, 160, 240));
    EXPECT_TRUE(isNew(*out, 480, 240));
    EXPECT_FALSE(isNew(*out, 479, 240));

    // Rotation at a quarter: the old picture shrunk to 480 x 360 and turned a quarter, so it stands
    // 360 wide and 480 high about the centre.
    out = RunTransition(36, 0, *from, *to, 16384);
    EXPECT_TRUE(isNew(*out, 5, 5));
    EXPECT_FALSE(isNew(*out, 320, 240));
    EXPECT_FALSE(isNew(*out, 320, 10));
    EXPECT_TRUE(isNew(*out, 130, 240));
    EXPECT_FALSE(isNew(*out, 150, 240));

    // Wedge from the top at 0 is the old picture; box at the end covers everything.
    out = RunTransition(34, 0, *from, *to, 0);
    EXPECT_EQ(FirstDifference(*from, *out), "");
    out = RunTransition(19, 0, *from, *to, 65536);
    EXPECT_EQ(FirstDifference(*to, *out), "");
    out = RunTransition(21, 0, *from, *to, 0);
    EXPECT_EQ(FirstDifference(*from, *out), "");
}

// Blinds draw every row or column, also when the size is not a multiple of the 16 slats.
TEST(Transitions, BlindsCoverTheWholePicture)
{
    const std::uint32_t seed = TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    for (int type = 23; type <= 26; ++type)
        for (auto [w, h] : {std::pair{20, 21}, std::pair{7, 9}, std::pair{35, 34}}) {
            SCOPED_TRACE("type " + std::to_string(type) + ", " + std::to_string(w) + "x" + std::to_string(h));
            auto from = FilledPicture(w, h, 24, 10);
            auto to = FilledPicture(w, h, 24, 200);
            for (int p : {1, 20000, 50000, 65534}) {
                auto out = RunTransition(type, 0, *from, *to, p);
                // The starting fill 0x5A is 90, neither picture's value, so a skipped pixel is
                // caught here.
                for (std::uint8_t b : ColourBytes(*out))
                    ASSERT_TRUE(b == 10 || b == 200) << "progress " << p;
            }
        }
}

// Out-of-range types make the cross-fade; the factory sets the stored variant of each type; bad
// pictures leave the output untouched; progress outside the range is clamped.
TEST(Transitions, FactoryBadPicturesAndProgressRange)
{
    const std::uint32_t seed = TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    auto from = RandomPicture(rng, 9, 7, 32);
    auto to = RandomPicture(rng, 9, 7, 32);
    auto fade = RunTransition(20, 0, *from, *to, 30000);
    for (int type : {59, -5, 1 << 30})
        EXPECT_EQ(FirstDifference(*fade, *RunTransition(type, 0, *from, *to, 30000)), "") << type;
    struct SVariant
    {
        int type, variant;
    };
    // These are types whose variant differs from their position in the family, or whose tables
    // would be easy to mix up, so a reordered entry is noticed without drawing anything.
    for (SVariant v : {SVariant{2, 3}, {3, 2}, {6, 3}, {10, 3}, {27, 1}, {28, 0}, {31, 1}, {34, 0}, {35, 1}, {36, 0}})
        EXPECT_EQ(CreateTransition(v.type)->variant, v.variant) << v.type;

    for (int type = 0; type < kTransitionTypeCount; ++type) {
        SCOPED_TRACE(type);
        auto t = CreateTransition(type);
        // One picture differs by a single column and the other only in depth, so size and depth
        // are each tested alone.
        auto small = RandomPicture(rng, 8, 7, 32);
        auto shallow = RandomPicture(rng, 9, 7, 24);
        // All five calls share this output, so a write by any of them would still be visible in
        // the check that follows.
        auto out = FilledPicture(9, 7, 32, 0x5A);
        t->Apply(nullptr, to.get(), out.get(), 30000);
        t->Apply(from.get(), nullptr, out.get(), 30000);
        t->Apply(from.get(), to.get(), nullptr, 30000);
        t->Apply(small.get(), to.get(), out.get(), 30000);
        t->Apply(from.get(), shallow.get(), out.get(), 30000);
        for (std::uint8_t b : ColourBytes(*out))
            ASSERT_EQ(b, 0x5A);
        EXPECT_EQ(FirstDifference(*from, *RunTransition(type, 0, *from, *to, -100)), "");
        EXPECT_EQ(FirstDifference(*to, *RunTransition(type, 0, *from, *to, 70000)), "");
    }
}

// The transition clip's progress: complete at the end of the span and for a span of 0.
TEST(Transitions, TransitionProgressOfPosition)
{
    EXPECT_EQ(TransitionProgress(0, 960), 0);
    // Half of the span is half of 65536; a position beyond the span stays at 65536 instead of
    // growing.
    EXPECT_EQ(TransitionProgress(480, 960), 32768);
    EXPECT_EQ(TransitionProgress(2000, 960), 65536);
    EXPECT_EQ(TransitionProgress(40, 0), 65536);
}

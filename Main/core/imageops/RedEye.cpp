#include "Main/core/imageops/RedEye.h"

#include "Main/core/image/ImageBase.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

void RgbToHsv(int red, int green, int blue, int* hue, int* saturation, int* value)
{
    const double r = red / 255.0, g = green / 255.0, b = blue / 255.0;
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    const double s = mx < 0.00001 ? 0.0 : (mx - mn) / mx;
    double h = 0.0;
    if (s > 0.00001)
    {
        const double d = mx - mn;
        if (std::fabs(r - mx) < 0.00001)
            h = 60.0 * ((g - b) / d);
        else if (std::fabs(g - mx) < 0.00001)
            h = 60.0 * ((b - r) / d + 2.0);
        else
            h = 60.0 * ((r - g) / d + 4.0);
        if (h < 0)
            h += 360.0;
    }
    *hue = static_cast<int>(h + 0.5);
    *saturation = static_cast<int>(s * 100.0 + 0.5);
    *value = static_cast<int>(mx * 100.0 + 0.5);
}

namespace {

constexpr int kMaxEyeSide = 120;
// Red regions looked at in one rectangle: two eyes of a few faces and the specks beside them.
constexpr int kMaxRegions = 32;
// The least weight of the pull toward the dark target inside a pupil: the edge of a pupil is
// softened a little, never left red.
constexpr int kMinPupilWeight = 224;
// What a second pupil shares with the first one fixed in the same rectangle: the two eyes of a
// face (or of the faces of one picture) are lit by the same flash, so their red differs little,
// and their sizes lie within a factor of four. Hair, lips and red skin beside them differ in hue,
// saturation or brightness, or are not round.
constexpr int kSameHue = 12;
constexpr int kSameSaturation = 20;
constexpr int kSameValue = 25;
constexpr int kSizeFactor = 4;
// A pupil is round: its pixels fill at most the share of its box a disc does (about 79 %, less when
// small), lie within the ellipse its box holds (an eyelid's cut leaves some tenth outside), and
// where the rectangle's edge cuts one, the cut is a chord shorter than the pupil. A red band, bar
// or block fills its box, has its corners (a fifth of it) outside that ellipse, as a slanting band
// has its ends, and one the rectangle cuts runs along the edge its whole length. Below this side
// a few pixels of a small pupil fill their box as a block does.
constexpr int kMinBlockSide = 8;
constexpr int kBlockFillPercent = 90;
constexpr int kOutsideEllipsePercent = 15;
constexpr int kEdgeRunPercent = 90;

struct SColour
{
    int r = 0, g = 0, b = 0;
    int h = 0, s = 0, v = 0;
};

// One region grown from a seed, in rectangle coordinates.
struct SRegion
{
    std::vector<POINT> pixels;
    RECT box{};
    SColour seed;
    // Growth stopped at the largest eye: the box holds only a part of the red area.
    bool truncated = false;
    // It borders a region grown before it, from a redder seed: the softened rim of that one (the
    // pinker pixels a lens spreads around a pupil or a block), no pupil of its own.
    bool rim = false;
};

class CRedEyeFixer
{
public:
    CRedEyeFixer(std::uint8_t* bits, CImageBase* picture, const RECT& rect)
        : m_bits(bits), m_picture(picture), m_rect(rect), m_w(rect.right - rect.left), m_h(rect.bottom - rect.top),
          m_visited(static_cast<std::size_t>(m_w) * m_h, 0)
    {
    }

    // Every red region of the rectangle is grown, the reddest first, before any pixel changes.
    // When some are shaped like pupils (round, whole inside the rectangle), the reddest of them and
    // each one like it are fixed: a rectangle over both eyes fixes both, and the red hair, lips or
    // skin it also covers stay as they are. Otherwise the reddest region alone is fixed when it is
    // shaped like an eye at all (a rectangle drawn tight around one pupil).
    int Run()
    {
        EstimateBackground();
        OrderRedPixels();
        std::vector<SRegion> regions;
        POINT seed{};
        while (static_cast<int>(regions.size()) < kMaxRegions && NextSeed(&seed))
            regions.push_back(Grow(seed));
        if (regions.empty())
            return 0;
        const SRegion* reference = nullptr;
        int fixed = 0;
        for (const SRegion& region : regions)
        {
            if (region.rim || !IsPupilLike(region))
                continue;
            if (!reference)
                reference = &region;
            else if (!IsLike(region, *reference))
                continue;
            fixed |= Recolour(region);
        }
        if (!reference && IsEyeShaped(regions.front()) && IsRound(regions.front()))
            fixed = Recolour(regions.front());
        return fixed;
    }

private:
    // Colour at rectangle coordinates.
    SColour At(int x, int y) const
    {
        const std::uint8_t* p = Pixel(m_rect.left + x, m_rect.top + y);
        SColour c{p[2], p[1], p[0]};
        RgbToHsv(c.r, c.g, c.b, &c.h, &c.s, &c.v);
        return c;
    }
    std::uint8_t* Pixel(int px, int py) const
    {
        return m_bits + static_cast<std::ptrdiff_t>(py) * m_picture->pitch + static_cast<std::ptrdiff_t>(px) * (m_picture->bpp / 8);
    }
    std::size_t Index(int x, int y) const { return static_cast<std::size_t>(y) * m_w + x; }

    // The mean of the corners without the one that stands out most.
    void EstimateBackground()
    {
        const SColour corners[4] = {At(0, 0), At(m_w - 1, 0), At(0, m_h - 1), At(m_w - 1, m_h - 1)};
        int avg[3] = {0, 0, 0};
        for (const SColour& c : corners)
        {
            avg[0] += c.r;
            avg[1] += c.g;
            avg[2] += c.b;
        }
        for (int& a : avg)
            a >>= 2;
        int dropped = 0, worst = -1;
        for (int i = 0; i < 4; ++i)
        {
            int d = std::abs(corners[i].r - avg[0]) + std::abs(corners[i].g - avg[1]) + std::abs(corners[i].b - avg[2]);
            if (d > worst)
            {
                worst = d;
                dropped = i;
            }
        }
        m_background.r = (4 * avg[0] - corners[dropped].r) / 3;
        m_background.g = (4 * avg[1] - corners[dropped].g) / 3;
        m_background.b = (4 * avg[2] - corners[dropped].b) / 3;
    }

    static bool IsRed(const SColour& c)
    {
        return ((c.h > 340 || c.h <= 9) && c.s >= 36 && c.v > 30) || (c.r >= 61 && c.g + c.b < c.r);
    }

    // The red pixels, highest score (saturation plus value) first, then in scan order: each seed is
    // the first pixel of the highest score that no region took yet.
    void OrderRedPixels()
    {
        std::vector<std::pair<int, std::size_t>> scored;
        for (int y = 0; y < m_h; ++y)
            for (int x = 0; x < m_w; ++x)
                if (const SColour c = At(x, y); IsRed(c))
                    scored.emplace_back(-(c.s + c.v), Index(x, y));
        std::sort(scored.begin(), scored.end());
        m_order.reserve(scored.size());
        for (const auto& s : scored)
            m_order.push_back(s.second);
    }

    bool NextSeed(POINT* seed)
    {
        for (; m_next < m_order.size(); ++m_next)
            if (const std::size_t i = m_order[m_next]; !m_visited[i])
            {
                *seed = POINT{static_cast<LONG>(i % static_cast<std::size_t>(m_w)), static_cast<LONG>(i / static_cast<std::size_t>(m_w))};
                return true;
            }
        return false;
    }

    static int HueDistance(int a, int b)
    {
        if (a < 30)
            a = 360 - a;
        if (b < 30)
            b = 360 - b;
        return std::abs(a - b);
    }

    bool IsEyeColoured(int x, int y, const SColour& s) const
    {
        const SColour c = At(x, y);
        const int d = std::abs(c.r - s.r) + std::abs(c.g - s.g) + std::abs(c.b - s.b);
        if (d <= 14)
            return true;
        const int fromBackground =
            std::abs(c.r - m_background.r) + std::abs(c.g - m_background.g) + std::abs(c.b - m_background.b);
        if (d < 40 && fromBackground >= 30)
            return true;
        if ((c.r > 60 && 4 * (c.g + c.b) / 3 < c.r) || (c.r > 120 && c.g + c.b < c.r) || (c.g + c.b < c.r && d < 30))
            return true;
        auto in = [](int v, int lo, int hi) { return v >= lo && v <= hi; };
        if ((in(c.h, 0, 5) && in(c.s, 60, 100) && in(c.v, 60, 100)) ||
            (c.h > 5 && c.h <= 10 && in(c.s, 70, 100) && in(c.v, 70, 100)) ||
            (c.h > 10 && c.h <= 12 && in(c.s, 75, 100) && in(c.v, 75, 100)) ||
            (in(c.h, 345, 360) && c.s >= 60 && c.v >= 60))
            return true;
        if ((c.h > 10 && c.h <= 340) || c.s <= 40 || c.v <= 30 || HueDistance(c.h, s.h) > 4)
            return false;
        return std::abs(c.s - s.s) < 20 && std::abs(c.v - s.v) < 20;
    }

    // Breadth first from the seed over eye-coloured neighbours (left, right, up, down, then the
    // diagonals). A pixel that widens the box to the largest eye is taken but not grown from. The
    // rest of a red area cut off that way is marked as seen, so that it is not taken for another
    // region (the far end of a red stripe is no pupil). Then the holes (a catch light and the pink
    // around it) are taken: pixels with the region's own pixels on both sides in their row and in
    // their column. Enclosure is looked for among the region's pixels, not among any eye-coloured
    // pixels up to the rectangle's edge: in a rectangle over a face, the skin between the eyes has
    // a pupil on either side, hair above and lips below.
    SRegion Grow(POINT seed)
    {
        static constexpr int kDx[8] = {-1, 1, 0, 0, -1, 1, -1, 1};
        static constexpr int kDy[8] = {0, 0, -1, 1, -1, -1, 1, 1};
        SRegion region;
        region.seed = At(seed.x, seed.y);
        region.box = RECT{seed.x, seed.y, seed.x + 1, seed.y + 1};
        std::vector<POINT> pending, held;
        const std::uint8_t number = ++m_regions;
        auto widen = [&](int x, int y) {
            m_visited[Index(x, y)] = number;
            region.pixels.push_back({x, y});
            RECT& b = region.box;
            b.left = std::min<LONG>(b.left, x);
            b.top = std::min<LONG>(b.top, y);
            b.right = std::max<LONG>(b.right, x + 1);
            b.bottom = std::max<LONG>(b.bottom, y + 1);
        };
        auto add = [&](int x, int y) {
            widen(x, y);
            const RECT& b = region.box;
            if (b.right - b.left >= kMaxEyeSide || b.bottom - b.top >= kMaxEyeSide)
                held.push_back({x, y});
            else
                pending.push_back({x, y});
        };
        auto grow = [&](std::vector<POINT>& queue, auto&& take) {
            for (std::size_t i = 0; i < queue.size(); ++i)
            {
                const POINT at = queue[i];
                for (int k = 0; k < 8; ++k)
                {
                    const int x = at.x + kDx[k], y = at.y + kDy[k];
                    if (x >= 0 && y >= 0 && x < m_w && y < m_h && !m_visited[Index(x, y)] && IsEyeColoured(x, y, region.seed))
                        take(x, y);
                }
            }
        };
        add(seed.x, seed.y);
        grow(pending, add);
        region.truncated = !held.empty();
        grow(held, [&](int x, int y) {
            m_visited[Index(x, y)] = number;
            held.push_back({x, y});
        });
        for (const POINT& p : region.pixels)
            for (int k = 0; k < 8 && !region.rim; ++k) {
                const int x = p.x + kDx[k], y = p.y + kDy[k];
                if (x >= 0 && y >= 0 && x < m_w && y < m_h && m_visited[Index(x, y)] && m_visited[Index(x, y)] != number)
                    region.rim = true;
            }

        const RECT box = region.box;
        const int w = box.right - box.left, h = box.bottom - box.top;
        std::vector<int> rowFirst(h, w), rowLast(h, -1), columnFirst(w, h), columnLast(w, -1);
        for (const POINT& p : region.pixels)
        {
            const int x = p.x - box.left, y = p.y - box.top;
            rowFirst[y] = std::min(rowFirst[y], x);
            rowLast[y] = std::max(rowLast[y], x);
            columnFirst[x] = std::min(columnFirst[x], y);
            columnLast[x] = std::max(columnLast[x], y);
        }
        for (int y = 0; y < h; ++y)
            for (int x = rowFirst[y] + 1; x < rowLast[y]; ++x)
                if (y > columnFirst[x] && y < columnLast[x] && !m_visited[Index(box.left + x, box.top + y)])
                    widen(box.left + x, box.top + y);
        return region;
    }

    // The box as the recolouring takes it: one pixel more on the left.
    static RECT EyeBox(const SRegion& region)
    {
        RECT box = region.box;
        if (box.left > 0)
            --box.left;
        return box;
    }

    // Neither too wide nor too narrow for an eye.
    static bool IsEyeShaped(const SRegion& region)
    {
        const RECT box = EyeBox(region);
        const int w = box.right - box.left, h = box.bottom - box.top;
        const double ratio = static_cast<double>(w) / h;
        return !(w > 7 && (ratio >= 3.0 || ratio <= 0.3));
    }

    // Round (sides within a factor of two, filling at least half its box) and whole inside the
    // rectangle, with room around it: a pupil within its eye.
    bool IsPupilLike(const SRegion& region) const
    {
        const RECT& b = region.box;
        const int w = b.right - b.left, h = b.bottom - b.top;
        if (!IsEyeShaped(region) || !IsRound(region) || b.left <= 0 || b.top <= 0 || b.right >= m_w || b.bottom >= m_h)
            return false;
        return w <= 2 * h && h <= 2 * w && 2 * region.pixels.size() >= static_cast<std::size_t>(w) * h;
    }

    // No pupil is larger than the largest eye, fills its box like a block or a band, or runs along
    // the rectangle's edge: such a region is a red thing the rectangle was drawn over.
    bool IsRound(const SRegion& region) const
    {
        if (region.truncated)
            return false;
        const RECT& b = region.box;
        const int w = b.right - b.left, h = b.bottom - b.top;
        if (w < kMinBlockSide || h < kMinBlockSide)
            return true;
        if (100 * region.pixels.size() > static_cast<std::size_t>(kBlockFillPercent) * w * h)
            return false;
        // Pixel centres against the ellipse of the box, widened by half a pixel.
        const double cx = (b.left + b.right) / 2.0, cy = (b.top + b.bottom) / 2.0;
        const double rx = w / 2.0 + 0.5, ry = h / 2.0 + 0.5;
        std::size_t outside = 0;
        for (const POINT& p : region.pixels) {
            const double dx = (p.x + 0.5 - cx) / rx, dy = (p.y + 0.5 - cy) / ry;
            if (dx * dx + dy * dy > 1.0)
                ++outside;
        }
        if (100 * outside > static_cast<std::size_t>(kOutsideEllipsePercent) * region.pixels.size())
            return false;
        // The longest run of the region's pixels along each edge of the rectangle it touches.
        std::vector<std::uint8_t> left(h, 0), right(h, 0), top(w, 0), bottom(w, 0);
        for (const POINT& p : region.pixels) {
            if (p.x == 0)
                left[p.y - b.top] = 1;
            if (p.x == m_w - 1)
                right[p.y - b.top] = 1;
            if (p.y == 0)
                top[p.x - b.left] = 1;
            if (p.y == m_h - 1)
                bottom[p.x - b.left] = 1;
        }
        const auto alongEdge = [](const std::vector<std::uint8_t>& edge) {
            int run = 0, longest = 0;
            for (const std::uint8_t on : edge)
                longest = std::max(longest, run = on ? run + 1 : 0);
            return 100 * longest >= kEdgeRunPercent * static_cast<int>(edge.size());
        };
        return !alongEdge(left) && !alongEdge(right) && !alongEdge(top) && !alongEdge(bottom);
    }

    static bool IsLike(const SRegion& region, const SRegion& reference)
    {
        const SColour& a = region.seed;
        const SColour& b = reference.seed;
        const int hue = std::abs(a.h - b.h);
        if (std::min(hue, 360 - hue) > kSameHue || std::abs(a.s - b.s) > kSameSaturation || std::abs(a.v - b.v) > kSameValue)
            return false;
        const std::size_t n = region.pixels.size(), m = reference.pixels.size();
        return n * kSizeFactor >= m && m * kSizeFactor >= n;
    }

    int Recolour(const SRegion& region)
    {
        RECT box = EyeBox(region);
        const int W = box.right - box.left, H = box.bottom - box.top;
        box.left += m_rect.left;
        box.right += m_rect.left;
        box.top += m_rect.top;
        box.bottom += m_rect.top;

        const int cx = (box.left + box.right) >> 1, cy = (box.top + box.bottom) >> 1;
        const int rx = (2 * (W & ~1)) / 3;
        auto term = [](int d, int radius) {
            if (radius == 0)
                return d == 0 ? 0.0 : 1.0;
            return static_cast<double>(d) * d / (static_cast<double>(radius) * radius);
        };
        // Only the region's own red pixels change: the box around a pupil also holds skin, the
        // white and the iris, which a pull toward the dark target would stain.
        std::vector<std::uint8_t> red(region.pixels.size());
        for (std::size_t i = 0; i < region.pixels.size(); ++i)
            red[i] = IsRed(At(region.pixels[i].x, region.pixels[i].y)) ? 1 : 0;
        for (std::size_t i = 0; i < region.pixels.size(); ++i)
        {
            if (!red[i])
                continue;
            const int x = region.pixels[i].x + m_rect.left, y = region.pixels[i].y + m_rect.top;
            const int ry = y > box.top + (H >> 1) ? ((H >> 1) * 5) >> 2 : H >> 1;
            const double q = std::min(0.95, term(y - cy, ry) + term(x - cx, rx));
            const int h = std::max(kMinPupilWeight, static_cast<int>((1.0 - q) * 255 + 0.5));
            std::uint8_t* p = Pixel(x, y);
            const int B = p[0], G = p[1], R = p[2];
            const int m = (B + G) / 2;
            if (m >= R)
                continue;
            const int target = m >= 61 ? m - 60 : 0;
            p[2] = static_cast<std::uint8_t>((h * target + R * (255 - h)) / 255);
            p[1] = static_cast<std::uint8_t>((h * (G < 16 ? 0 : G - 15) + G * (255 - h)) / 255);
            p[0] = static_cast<std::uint8_t>((h * (B < 16 ? 0 : B - 15) + B * (255 - h)) / 255);
        }
        return 1;
    }

    std::uint8_t* m_bits;
    CImageBase* m_picture;
    RECT m_rect;
    int m_w;
    int m_h;
    // The number of the region that took each pixel of the rectangle (from 1), 0 for none yet.
    std::vector<std::uint8_t> m_visited;
    std::vector<std::size_t> m_order;
    std::size_t m_next = 0;
    std::uint8_t m_regions = 0;
    SColour m_background;
};

} // namespace

int FixRedEye(CImageBase* picture, const RECT* rect)
{
    if (!picture || !rect || (picture->bpp != 24 && picture->bpp != 32))
        return 0;
    if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
        rect->right > picture->width || rect->bottom > picture->height)
        return 0;
    std::uint8_t* bits = nullptr;
    int result = 0;
    if (SUCCEEDED(picture->Lock(&bits)) && bits)
    {
        try
        {
            result = CRedEyeFixer(bits, picture, *rect).Run();
        }
        catch (...)
        {
            result = 0;
        }
    }
    picture->Unlock();
    return result;
}

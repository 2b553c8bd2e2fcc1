#include "Main/core/imageops/RedEye.h"

#include "Main/core/image/ImageBase.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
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
// More red regions than two eyes (and a few specks beside them) in one rectangle are not pupils.
constexpr int kMaxRegions = 16;
// The least weight of the pull toward the dark target inside a pupil: the edge of a pupil is
// softened a little, never left red.
constexpr int kMinPupilWeight = 224;

struct SColour
{
    int r = 0, g = 0, b = 0;
    int h = 0, s = 0, v = 0;
};

class CRedEyeFixer
{
public:
    CRedEyeFixer(std::uint8_t* bits, CImageBase* picture, const RECT& rect)
        : m_bits(bits), m_picture(picture), m_rect(rect), m_w(rect.right - rect.left), m_h(rect.bottom - rect.top),
          m_visited(static_cast<std::size_t>(m_w) * m_h, 0)
    {
    }

    // Each red region of the rectangle, reddest first, is grown and, when shaped like a pupil,
    // recoloured: a rectangle over both eyes fixes both.
    int Run()
    {
        EstimateBackground();
        ScoreRedPixels();
        int fixed = 0;
        for (int regions = 0; regions < kMaxRegions && FindSeed(); ++regions)
        {
            m_region.clear();
            m_pending.clear();
            m_boxEmpty = true;
            Grow();
            fixed |= Recolour();
        }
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

    // A red pixel scores its saturation plus its value; -1 for the others.
    void ScoreRedPixels()
    {
        m_score.assign(static_cast<std::size_t>(m_w) * m_h, -1);
        for (int y = 0; y < m_h; ++y)
            for (int x = 0; x < m_w; ++x)
                if (const SColour c = At(x, y); IsRed(c))
                    m_score[static_cast<std::size_t>(y) * m_w + x] = c.s + c.v;
    }

    // The first red pixel of the highest score that no region took yet.
    bool FindSeed()
    {
        int best = -1;
        for (int y = 0; y < m_h; ++y)
            for (int x = 0; x < m_w; ++x)
            {
                const std::size_t i = static_cast<std::size_t>(y) * m_w + x;
                if (!m_visited[i] && m_score[i] > best)
                {
                    best = m_score[i];
                    m_seedX = x;
                    m_seedY = y;
                }
            }
        if (best >= 0)
            m_seed = At(m_seedX, m_seedY);
        return best >= 0;
    }

    static int HueDistance(int a, int b)
    {
        if (a < 30)
            a = 360 - a;
        if (b < 30)
            b = 360 - b;
        return std::abs(a - b);
    }

    bool IsEyeColoured(int x, int y) const
    {
        const SColour c = At(x, y);
        const SColour& s = m_seed;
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

    // Eye-coloured pixels on both sides in the row and above and below in the column.
    bool IsEnclosed(int x, int y) const
    {
        auto any = [&](int fromX, int fromY, int dx, int dy) {
            for (int cx = fromX + dx, cy = fromY + dy; cx >= 0 && cy >= 0 && cx < m_w && cy < m_h; cx += dx, cy += dy)
                if (IsEyeColoured(cx, cy))
                    return true;
            return false;
        };
        return any(x, y, -1, 0) && any(x, y, 1, 0) && any(x, y, 0, -1) && any(x, y, 0, 1);
    }

    void Add(int x, int y)
    {
        m_visited[static_cast<std::size_t>(y) * m_w + x] = 1;
        m_region.push_back({x, y});
        if (m_boxEmpty)
        {
            m_box = {x, y, x + 1, y + 1};
            m_boxEmpty = false;
        }
        m_box.left = std::min<LONG>(m_box.left, x);
        m_box.top = std::min<LONG>(m_box.top, y);
        m_box.right = std::max<LONG>(m_box.right, x + 1);
        m_box.bottom = std::max<LONG>(m_box.bottom, y + 1);
        if (m_box.right - m_box.left >= kMaxEyeSide || m_box.bottom - m_box.top >= kMaxEyeSide)
            return;
        m_pending.push_back({x, y});
    }

    void Grow()
    {
        static constexpr int kDx[8] = {-1, 1, 0, 0, -1, 1, -1, 1};
        static constexpr int kDy[8] = {0, 0, -1, 1, -1, -1, 1, 1};
        Add(m_seedX, m_seedY);
        for (std::size_t i = 0; i < m_pending.size(); ++i)
        {
            const POINT at = m_pending[i];
            for (int k = 0; k < 8; ++k)
            {
                const int x = at.x + kDx[k], y = at.y + kDy[k];
                if (x < 0 || y < 0 || x >= m_w || y >= m_h || m_visited[static_cast<std::size_t>(y) * m_w + x])
                    continue;
                if (IsEyeColoured(x, y) || IsEnclosed(x, y))
                    Add(x, y);
            }
        }
    }

    int Recolour()
    {
        RECT box = m_box;
        if (box.left > 0)
            --box.left;
        const int W = box.right - box.left, H = box.bottom - box.top;
        const double ratio = static_cast<double>(W) / H;
        if (W > 7 && (ratio >= 3.0 || ratio <= 0.3))
            return 0;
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
        std::vector<std::uint8_t> red(m_region.size());
        for (std::size_t i = 0; i < m_region.size(); ++i)
            red[i] = IsRed(At(m_region[i].x, m_region[i].y)) ? 1 : 0;
        for (std::size_t i = 0; i < m_region.size(); ++i)
        {
            if (!red[i])
                continue;
            const int x = m_region[i].x + m_rect.left, y = m_region[i].y + m_rect.top;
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
    std::vector<std::uint8_t> m_visited;
    std::vector<int> m_score;
    std::vector<POINT> m_pending;
    std::vector<POINT> m_region;
    SColour m_background;
    SColour m_seed;
    int m_seedX = 0;
    int m_seedY = 0;
    RECT m_box{};
    bool m_boxEmpty = true;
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

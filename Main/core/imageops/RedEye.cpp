#include "Main/core/imageops/RedEye.h"

#include "Main/core/image/ImageBase.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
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

// The largest eye: a close portrait from a camera of today shows a pupil 200 pixels across and more,
// with its soft edge. A red area wider or higher is no pupil (a wall, a band).
constexpr int kMaxEyeSide = 240;
// Red regions looked at in one rectangle: two eyes of a few faces and the specks beside them.
constexpr int kMaxRegions = 32;
// The work a rectangle over a large red area may cost, whatever the picture's size: the red pixels
// waiting as seeds at a time (the highest scores), the passes over the rectangle that gather them,
// the pixels the regions may take in all (a few faces' eyes, lips and hair take far fewer), and
// those of red areas larger than an eye marked as seen beyond the regions grown.
constexpr std::size_t kMaxSeeds = std::size_t{1} << 16;
constexpr int kMaxSeedPasses = 2;
constexpr std::size_t kMaxGrownPixels = std::size_t{16} * kMaxEyeSide * kMaxEyeSide;
constexpr std::size_t kMaxHeldPixels = std::size_t{4} * kMaxEyeSide * kMaxEyeSide;
// Seeds score saturation plus value, each in percent.
constexpr int kScores = 201;
// A flash lights a pupil a deep red; pale pink (skin beside a pupil in a compressed photo, the
// pink around a catch light) is never a pupil's reddest pixel.
constexpr int kMinPupilSaturation = 50;
// A flash lights a pupil's reddest pixel this far above its green and blue; a brown iris, skin and
// the specks a compressed photo leaves in them, or a pupil fixed before, stay below. A pupil takes
// a few pixels at least.
constexpr int kMinPupilRed = 90;
constexpr std::size_t kMinPupilPixels = 8;
// A fixed pupil's grey, in per cent of the mean of its green and blue.
constexpr int kDarkShare = 70;
// Beside a fixed pupil, red this close in hue to its reddest pixel is its own, this far past its disc.
constexpr int kStrongHue = 20;
constexpr double kGrowReach = 2.0;
// A loop whose hole shows this many pixels of the ground around the rectangle (within this
// distance, summed over the channels) and holds mostly ground is lettering, no pupil.
constexpr std::size_t kMinGroundHoles = 4;
constexpr int kGroundHoleDistance = 24;
// Red no eye sees in a pixel this dark.
constexpr int kMaxShownDark = 40;
// What a second pupil shares with the first one fixed in the same rectangle: the two eyes of a
// face (or of the faces of one picture) are lit by the same flash, so their red differs little,
// and their sizes lie within a factor of four. Hair, lips and red skin beside them differ in hue,
// saturation or brightness, or are not round.
constexpr int kSameHue = 12;
constexpr int kSameSaturation = 20;
constexpr int kSameValue = 25;
constexpr int kSizeFactor = 4;

// The pupil's soft edge: pixels this close to the region are looked at, the colour this far out is
// taken for what surrounds the pupil; a pixel less than this share pupil, or off the line between
// the two colours, or beside a pupil too like its surroundings, keeps its colour.
constexpr int kEdgeReach = 2;
constexpr double kMinEdgeShare = 0.15;
constexpr double kMinEdgeContrast = 30.0;
// The cosine of the angle between a pixel's step from its surroundings and the pupil's.
constexpr double kMinEdgeHeading = 0.95;
// Beside the pupil, red this much above green and blue, in hues this far from red, is the pupil's.
constexpr int kEdgeRedMargin = 16;
constexpr int kMaxEdgeHue = 12;
// On the pupil's disc a compressed photo leaves red in hues toward orange or purple (a brown iris
// or skin beside it lies further toward yellow).
constexpr int kMaxRimHue = 20;
constexpr int kMinRimHue = 300;
// The outline is where the region's red ends; the pupil's mottled rim reaches this much further.
constexpr double kRimReach = 0.5;
// A changed pixel within this much (any of red, green, blue) of the first unchanged pixel out from
// the pupil's centre, at most kSurroundReach pixels away, is what surrounds the pupil.
constexpr int kSurroundLikeness = 28;
constexpr int kSurroundReach = 4;

// The shape of a pupil. A pupil is a disc, seen whole, foreshortened into an ellipse (a face turned
// aside), or with its top and bottom hidden by the lids (their edges run level over it, nearly
// straight): each row of it then still ends on the disc, whose diameter is its widest row. A band,
// bar or block has square corners outside any such outline and straight sides, a slanting band
// has its ends outside it, lips or a sign wider than an eye narrow like an ellipse, and a letter
// or a ring leaves gaps or a hole no catch light makes. Below this side a few pixels of a small
// pupil look like a block: they are not judged.
constexpr int kMinShapeSide = 8;
// The layers of faint red around a pupil that are no part of its outline: the coarse colour of a
// compressed photo reaches two pixels past the red.
constexpr int kFaintRimLayers = 2;
constexpr std::size_t kMinRimPercent = 4;
// The catch light (with the pink around it) takes at most this share of a pupil, whether the
// pupil encloses it or it opens onto a lid.
constexpr int kMaxHolePercent = 25;
// and spans at most this share of its diameter (a window's reflection may be a streak across more
// than half of it), plus the pink a lens spreads around it.
constexpr int kMaxLightPercent = 62;
constexpr int kLightSlack = 4;
constexpr int kMaxLightSaturation = 30;
constexpr int kMinLightValue = 60;
// A pixel enclosed by the pupil's red this dark (value in percent) is the pupil's own.
constexpr int kMaxDarkValue = 40;
// How far the rows' ends may lie from the outline: the pixel grid, the soft edge a lens makes, and
// the blocks of a compressed photo.
constexpr double kOutlineSlack = 1.25;
constexpr double kOutlineSlackPerRadius = 0.02;
// From this width on, the arcs that end a disc's rows under the lids are told from a bar's
// straight sides.
constexpr int kMinArcWidth = 16;
// A catch light on the pupil's edge, or a lid's arc, pulls in the ends of some rows: this share of
// the ends is not held to the outline on its inner side.
constexpr std::size_t kMaxNotchedPercent = 25;
// The blocks of a compressed photo push out the ends of a few rows: this share of the ends is not
// held to the outline on its outer side.
constexpr std::size_t kMaxBumpPercent = 3;
// Width over height. Seen whole, a pupil lies between these (a foreshortened one is an ellipse);
// the lids may narrow it further, to a quarter of its height.
constexpr double kMinRatio = 0.3;
constexpr double kMaxRatio = 3.0;
constexpr double kMaxLidRatio = 4.0;
// A pupil holds no more pixels than its outline encloses, give or take its edge.
constexpr double kMaxAreaExcess = 1.12;
// A small pupil fills at least this share of the ellipse of its box.
constexpr double kMinSmallFill = 0.6;
// The lids' edges are arcs a few times wider than the pupil: the rows this close to a lid may end
// inside the disc, as a share of the radius plus a pixel.
constexpr double kLidSagPerRadius = 0.1;

// The number of the region that took each pixel of the window (from 1), 0 for none yet, kept in
// tiles made when a region first reaches them: a rectangle over a whole large picture costs only
// what its regions cover.
class CVisitedMap
{
public:
    CVisitedMap(int width, int height)
        : m_columns((width + kTile - 1) >> kShift),
          m_tiles(static_cast<std::size_t>(m_columns) * static_cast<std::size_t>((height + kTile - 1) >> kShift))
    {
    }
    std::uint8_t Get(int x, int y) const
    {
        const std::unique_ptr<std::uint8_t[]>& tile = m_tiles[Tile(x, y)];
        return tile ? tile[Offset(x, y)] : 0;
    }
    void Set(int x, int y, std::uint8_t number)
    {
        std::unique_ptr<std::uint8_t[]>& tile = m_tiles[Tile(x, y)];
        if (!tile)
            tile = std::make_unique<std::uint8_t[]>(kTile * kTile);
        tile[Offset(x, y)] = number;
    }

private:
    static constexpr int kShift = 6;
    static constexpr int kTile = 1 << kShift;
    std::size_t Tile(int x, int y) const
    {
        return static_cast<std::size_t>(y >> kShift) * static_cast<std::size_t>(m_columns) + static_cast<std::size_t>(x >> kShift);
    }
    static std::size_t Offset(int x, int y)
    {
        return static_cast<std::size_t>(y & (kTile - 1)) * kTile + static_cast<std::size_t>(x & (kTile - 1));
    }

    int m_columns;
    std::vector<std::unique_ptr<std::uint8_t[]>> m_tiles;
};

struct SColour
{
    int r = 0, g = 0, b = 0;
    int h = 0, s = 0, v = 0;
};

// The rows of a region's outline: where each starts and ends (from the outline's box), and which
// ends lie on the picture's edge, where the region may go on unseen.
struct SRows
{
    int left = 0, top = 0; // in window coordinates
    int width = 0, height = 0;
    std::size_t pixels = 0;
    std::vector<int> first, last;
    std::vector<std::uint8_t> openLeft, openRight;
};

// One region grown from a seed, in coordinates of the window the fixer looks at.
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
    // Pixels taken because the region's own pixels enclose them, neither dark nor red: the catch
    // light. A dark centre is the pupil's own (not lit red, or darkened by a fix of a part of it
    // before), and so is red too pale or mottled to be grown over (the blocks of a photo).
    std::size_t holes = 0;
    // Those of the colour around the rectangle: the ground a letter's loop (an O, the rings of a
    // "%") shows through; a catch light is white or pink whatever the skin.
    std::size_t groundHoles = 0;
    // The width and height of the white it encloses.
    int lightWidth = 0, lightHeight = 0;
    // The region's number in the visited map.
    std::uint8_t number = 0;
    // The centre of the pupil's disc or ellipse, and the rows of its outline, once its shape was
    // judged.
    double centreX = 0, centreY = 0, radiusX = 0, radiusY = 0;
    SRows outline;
};

// A pixel's new colour.
struct SChange
{
    int x, y, r, g, b;
};

class CRedEyeFixer
{
public:
    // The fixer looks beyond the rectangle as far as the largest eye reaches, so that a red area
    // the rectangle cuts or lies inside is judged whole; it changes only pixels inside it.
    CRedEyeFixer(std::uint8_t* bits, CImageBase* picture, const RECT& rect)
        : m_bits(bits), m_picture(picture),
          m_window{std::max<LONG>(0, rect.left - kMaxEyeSide), std::max<LONG>(0, rect.top - kMaxEyeSide),
                   std::min<LONG>(picture->width, rect.right + kMaxEyeSide),
                   std::min<LONG>(picture->height, rect.bottom + kMaxEyeSide)},
          m_w(m_window.right - m_window.left), m_h(m_window.bottom - m_window.top),
          m_rect{rect.left - m_window.left, rect.top - m_window.top, rect.right - m_window.left, rect.bottom - m_window.top},
          m_visited(m_w, m_h)
    {
    }

    // Every red region of the rectangle is grown, the reddest first, before any pixel changes.
    // The reddest region shaped like a pupil and each one like it are fixed: a rectangle over both
    // eyes fixes both, and the red hair, lips or skin it also covers stay as they are.
    int Run()
    {
        EstimateBackground();
        std::vector<SRegion> regions;
        POINT seed{};
        std::size_t grown = 0;
        while (static_cast<int>(regions.size()) < kMaxRegions && grown < kMaxGrownPixels && NextSeed(&seed))
        {
            regions.push_back(Grow(seed));
            grown += regions.back().pixels.size();
        }
        const SRegion* reference = nullptr;
        int fixed = 0;
        for (SRegion& region : regions)
        {
            if (region.rim || !IsPupil(region))
                continue;
            if (!reference)
                reference = &region;
            else if (!IsLike(region, *reference))
                continue;
            fixed |= Recolour(region);
        }
        return fixed;
    }

private:
    // The neighbours of a pixel: left, right, up, down, then the diagonals.
    static constexpr int kDx[8] = {-1, 1, 0, 0, -1, 1, -1, 1};
    static constexpr int kDy[8] = {0, 0, -1, 1, -1, -1, 1, 1};

    // Colour at window coordinates. Read before any pixel changes, or from outside the pupils.
    SColour At(int x, int y) const
    {
        const std::uint8_t* p = Pixel(m_window.left + x, m_window.top + y);
        SColour c{p[2], p[1], p[0]};
        RgbToHsv(c.r, c.g, c.b, &c.h, &c.s, &c.v);
        return c;
    }
    std::uint8_t* Pixel(int px, int py) const
    {
        return m_bits + static_cast<std::ptrdiff_t>(py) * m_picture->pitch + static_cast<std::ptrdiff_t>(px) * (m_picture->bpp / 8);
    }
    std::size_t Index(int x, int y) const { return static_cast<std::size_t>(y) * m_w + x; }
    bool InRect(int x, int y) const { return x >= m_rect.left && x < m_rect.right && y >= m_rect.top && y < m_rect.bottom; }

    // The mean of the rectangle's corners without the one that stands out most.
    void EstimateBackground()
    {
        const SColour corners[4] = {At(m_rect.left, m_rect.top), At(m_rect.right - 1, m_rect.top),
                                    At(m_rect.left, m_rect.bottom - 1), At(m_rect.right - 1, m_rect.bottom - 1)};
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

    // The dark of a pupil the flash did not light red, or of a part of it fixed before.
    static bool IsDark(const SColour& c) { return c.v <= kMaxDarkValue && !IsRed(c); }

    // The white of a catch light, or of a sign's bar or lettering.
    static bool IsLight(const SColour& c) { return c.s <= kMaxLightSaturation && c.v >= kMinLightValue; }

    // Saturation plus value of a colour whose largest channel is `most` and smallest `least`, as
    // RgbToHsv gives them, from a table made once.
    static int SaturationPlusValue(int most, int least)
    {
        static const std::vector<std::uint8_t> table = [] {
            std::vector<std::uint8_t> t(256 * 256);
            for (int m = 0; m < 256; ++m)
                for (int l = 0; l <= m; ++l)
                {
                    int h = 0, s = 0, v = 0;
                    RgbToHsv(m, l, l, &h, &s, &v);
                    t[static_cast<std::size_t>(m) * 256 + static_cast<std::size_t>(l)] = static_cast<std::uint8_t>(s + v);
                }
            return t;
        }();
        return table[static_cast<std::size_t>(most) * 256 + static_cast<std::size_t>(least)];
    }

    // Gathers the red pixels of the rectangle no region took yet, highest score (saturation plus
    // value) first, then in scan order; only the first kMaxSeeds of that order are kept, so that a
    // rectangle over a large red area costs no more memory than a small one.
    void GatherSeeds()
    {
        for (std::vector<std::size_t>& bucket : m_seeds)
            bucket.clear();
        m_seedCount = 0;
        m_seedsCut = false;
        int lowest = kScores;
        for (int y = m_rect.top; y < m_rect.bottom; ++y)
            for (int x = m_rect.left; x < m_rect.right; ++x)
            {
                const std::uint8_t* p = Pixel(m_window.left + x, m_window.top + y);
                // A pixel whose red is not above both green and blue is red by neither rule.
                if (p[2] <= std::max(p[0], p[1]) || m_visited.Get(x, y))
                    continue;
                // Red by the second rule, whatever its hue: its score is read from the table.
                int score = 0;
                if (p[2] >= 61 && p[0] + p[1] < p[2])
                    score = SaturationPlusValue(p[2], std::min(p[0], p[1]));
                else if (const SColour c = At(x, y); IsRed(c))
                    score = c.s + c.v;
                else
                    continue;
                if (m_seedCount >= kMaxSeeds)
                {
                    m_seedsCut = true;
                    if (score <= lowest)
                        continue;
                    m_seeds[lowest].pop_back();
                    --m_seedCount;
                    while (m_seeds[lowest].empty())
                        ++lowest;
                }
                m_seeds[score].push_back(Index(x, y));
                ++m_seedCount;
                lowest = std::min(lowest, score);
            }
        m_seedScore = kScores - 1;
        m_seedNext = 0;
        ++m_seedPasses;
    }

    // Each seed is the first pixel of the highest score that no region took yet. When the seeds kept
    // are all taken, the rectangle is gathered again, a few times at most.
    bool NextSeed(POINT* seed)
    {
        if (m_seedPasses == 0)
            GatherSeeds();
        for (;;)
        {
            for (; m_seedScore >= 0; --m_seedScore, m_seedNext = 0)
                for (const std::vector<std::size_t>& bucket = m_seeds[static_cast<std::size_t>(m_seedScore)];
                     m_seedNext < bucket.size(); ++m_seedNext)
                {
                    const std::size_t i = bucket[m_seedNext];
                    const int x = static_cast<int>(i % static_cast<std::size_t>(m_w)), y = static_cast<int>(i / static_cast<std::size_t>(m_w));
                    if (!m_visited.Get(x, y))
                    {
                        *seed = POINT{x, y};
                        return true;
                    }
                }
            if (!m_seedsCut || m_seedPasses >= kMaxSeedPasses)
                return false;
            GatherSeeds();
        }
    }

    static int HueDistance(int a, int b)
    {
        if (a < 30)
            a = 360 - a;
        if (b < 30)
            b = 360 - b;
        return std::abs(a - b);
    }

    // The rules that need only the channels come first: over a red area the hue is seldom worked out.
    bool IsEyeColoured(int x, int y, const SColour& s) const
    {
        const std::uint8_t* p = Pixel(m_window.left + x, m_window.top + y);
        SColour c{p[2], p[1], p[0]};
        const int d = std::abs(c.r - s.r) + std::abs(c.g - s.g) + std::abs(c.b - s.b);
        if (d <= 14)
            return true;
        const int fromBackground =
            std::abs(c.r - m_background.r) + std::abs(c.g - m_background.g) + std::abs(c.b - m_background.b);
        if (d < 40 && fromBackground >= 30)
            return true;
        if ((c.r > 60 && 4 * (c.g + c.b) / 3 < c.r) || (c.r > 120 && c.g + c.b < c.r) || (c.g + c.b < c.r && d < 30))
            return true;
        RgbToHsv(c.r, c.g, c.b, &c.h, &c.s, &c.v);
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
    // around it, also where it opens onto a lid) are taken: pixels with the region's own pixels on
    // both sides in their row or in their column. Enclosure is looked for among the region's
    // pixels, not among any eye-coloured pixels up to the rectangle's edge: in a rectangle over a
    // face, the skin between the eyes has a pupil on either side, hair above and lips below.
    SRegion Grow(POINT seed)
    {
        SRegion region;
        region.seed = At(seed.x, seed.y);
        region.box = RECT{seed.x, seed.y, seed.x + 1, seed.y + 1};
        // The queues are kept from region to region: their memory is reused.
        std::vector<POINT>& pending = m_pending;
        std::vector<POINT>& held = m_held;
        pending.clear();
        held.clear();
        const std::uint8_t number = ++m_regions;
        region.number = number;
        auto widen = [&](int x, int y) {
            m_visited.Set(x, y, number);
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
                    if (x >= 0 && y >= 0 && x < m_w && y < m_h && !m_visited.Get(x, y) && IsEyeColoured(x, y, region.seed))
                        take(x, y);
                }
            }
        };
        add(seed.x, seed.y);
        grow(pending, add);
        region.truncated = !held.empty();
        // A red area much larger than the window of the largest eye is marked only in part: the rest
        // of it seeds regions that border this one, the rims of no pupil.
        if (held.size() > m_heldLeft)
            held.resize(m_heldLeft);
        m_heldLeft -= held.size();
        grow(held, [&](int x, int y) {
            m_visited.Set(x, y, number);
            if (m_heldLeft > 0)
            {
                --m_heldLeft;
                held.push_back({x, y});
            }
        });
        for (const POINT& p : region.pixels)
            for (int k = 0; k < 8 && !region.rim; ++k) {
                const int x = p.x + kDx[k], y = p.y + kDy[k];
                if (x >= 0 && y >= 0 && x < m_w && y < m_h && m_visited.Get(x, y) && m_visited.Get(x, y) != number)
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
        RECT light{w, h, -1, -1};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (((x > rowFirst[y] && x < rowLast[y]) || (y > columnFirst[x] && y < columnLast[x])) &&
                    !m_visited.Get(box.left + x, box.top + y))
                {
                    widen(box.left + x, box.top + y);
                    const SColour c = At(box.left + x, box.top + y);
                    if (IsDark(c) || IsRedEdge(c))
                        continue;
                    ++region.holes;
                    if (std::abs(c.r - m_background.r) + std::abs(c.g - m_background.g) + std::abs(c.b - m_background.b) <= kGroundHoleDistance)
                        ++region.groundHoles;
                    if (IsLight(c))
                        light = RECT{std::min<LONG>(light.left, x), std::min<LONG>(light.top, y), std::max<LONG>(light.right, x),
                                 std::max<LONG>(light.bottom, y)};
                }
        if (light.right >= 0)
        {
            region.lightWidth = static_cast<int>(light.right - light.left + 1);
            region.lightHeight = static_cast<int>(light.bottom - light.top + 1);
        }
        return region;
    }

    // The rows of the region's outline. When asked, the faint rim around the red (a compressed
    // photo keeps the colour at half the resolution and spreads it over the iris and lids beside
    // the pupil) is peeled off first, layer by layer, so that the outline is where the red is. Then
    // a spur a pixel or two wide (where a compressed photo's blocks give the lid beside the pupil a
    // red cast) is opened away. Neither may take half the region.
    SRows Rows(const SRegion& region, bool peel) const
    {
        const RECT& b = region.box;
        const int w = b.right - b.left, h = b.bottom - b.top;
        std::vector<std::uint8_t> mask(static_cast<std::size_t>(w) * h, 0);
        for (const POINT& p : region.pixels)
            mask[static_cast<std::size_t>(p.y - b.top) * w + (p.x - b.left)] = 1;
        if (peel)
        {
            const int strong = 2 * (region.seed.r - std::max(region.seed.g, region.seed.b)) / 3;
            std::vector<std::uint8_t> peeled = mask, next;
            const auto in = [&](const std::vector<std::uint8_t>& m, int x, int y) {
                return x >= 0 && y >= 0 && x < w && y < h && m[static_cast<std::size_t>(y) * w + x];
            };
            std::size_t kept = region.pixels.size();
            for (int layer = 0; layer < kFaintRimLayers; ++layer)
            {
                next = peeled;
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        if (in(peeled, x, y) && !(in(peeled, x - 1, y) && in(peeled, x + 1, y) && in(peeled, x, y - 1) && in(peeled, x, y + 1)))
                        {
                            const std::uint8_t* p = Pixel(m_window.left + b.left + x, m_window.top + b.top + y);
                            if (p[2] - std::max(p[0], p[1]) < strong)
                            {
                                next[static_cast<std::size_t>(y) * w + x] = 0;
                                --kept;
                            }
                        }
                peeled.swap(next);
            }
            // A rim the coding spread is a ring around the whole region; a few faint corners
            // (a bar's, rounded by the coding) are none, and leave nothing new to judge.
            const std::size_t n = region.pixels.size();
            if (2 * kept < n || 100 * (n - kept) < kMinRimPercent * n)
                return SRows{};
            mask.swap(peeled);
        }
        if (w >= kMinArcWidth && h >= kMinArcWidth)
        {
            const auto all = [&](const std::vector<std::uint8_t>& m, int x, int y, bool every) {
                for (int j = -1; j <= 1; ++j)
                    for (int i = -1; i <= 1; ++i)
                    {
                        const int u = x + i, v = y + j;
                        const bool on = u >= 0 && v >= 0 && u < w && v < h && m[static_cast<std::size_t>(v) * w + u];
                        if (on != every)
                            return !every;
                    }
                return every;
            };
            std::vector<std::uint8_t> eroded(mask.size(), 0), opened(mask.size(), 0);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    eroded[static_cast<std::size_t>(y) * w + x] = all(mask, x, y, true);
            std::size_t kept = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    kept += opened[static_cast<std::size_t>(y) * w + x] = all(eroded, x, y, false);
            if (2 * kept >= region.pixels.size())
                mask.swap(opened);
        }
        SRows rows;
        int top = h, bottom = -1, left = w, right = -1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (mask[static_cast<std::size_t>(y) * w + x])
                {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                    left = std::min(left, x);
                    right = std::max(right, x);
                    ++rows.pixels;
                }
        rows.left = b.left + left;
        rows.top = b.top + top;
        rows.width = right - left + 1;
        rows.height = bottom - top + 1;
        rows.first.assign(rows.height, rows.width);
        rows.last.assign(rows.height, -1);
        rows.openLeft.assign(rows.height, 0);
        rows.openRight.assign(rows.height, 0);
        for (int y = 0; y < rows.height; ++y)
        {
            for (int x = 0; x < rows.width; ++x)
                if (mask[static_cast<std::size_t>(y + top) * w + x + left])
                {
                    rows.first[y] = std::min(rows.first[y], x);
                    rows.last[y] = std::max(rows.last[y], x);
                }
            rows.openLeft[y] = m_window.left + rows.left + rows.first[y] == 0;
            rows.openRight[y] = m_window.left + rows.left + rows.last[y] == m_picture->width - 1;
        }
        return rows;
    }

    // Shaped like a pupil: not larger than the largest eye, neither too wide nor too narrow, no
    // ring, no letter, and its outline a disc the lids may cut or an ellipse; a small one fills its
    // box as a pupil does.
    // A region the coding spread over its surroundings is judged by the outline of its red too.
    bool IsPupil(SRegion& region) const
    {
        if (region.truncated || region.seed.s < kMinPupilSaturation || IsInsideRed(region))
            return false;
        if (region.seed.r - std::max(region.seed.g, region.seed.b) < kMinPupilRed || region.pixels.size() < kMinPupilPixels)
            return false;
        if (region.groundHoles >= kMinGroundHoles && 2 * region.groundHoles > region.holes)
            return false;
        if (IsPupilShaped(region, Rows(region, false)))
            return true;
        if (region.box.right - region.box.left < kMinArcWidth)
            return false;
        const SRows peeled = Rows(region, true);
        return peeled.height > 0 && IsPupilShaped(region, peeled);
    }

    // A region ringed by red lies inside a larger red area (the pink around a catch light in a red
    // area larger than an eye): a pupil is ringed by its iris, lids or the white.
    bool IsInsideRed(const SRegion& region) const
    {
        const RECT& b = region.box;
        int red = 0, all = 0;
        for (int d = kEdgeReach + 1; d <= kEdgeReach + 2; ++d)
            for (int y = b.top - d; y < b.bottom + d; ++y)
                for (int x = b.left - d; x < b.right + d; ++x)
                {
                    if (y != b.top - d && y != b.bottom + d - 1 && x != b.left - d && x != b.right + d - 1)
                        continue;
                    if (x < 0 || y < 0 || x >= m_w || y >= m_h)
                        continue;
                    ++all;
                    red += IsRed(At(x, y));
                }
        return all > 0 && 2 * red > all;
    }

    bool IsPupilShaped(SRegion& region, const SRows& rows) const
    {
        region.outline = rows;
        region.centreX = rows.left + rows.width / 2.0;
        region.centreY = rows.top + rows.height / 2.0;
        region.radiusX = rows.width / 2.0;
        region.radiusY = rows.height / 2.0;
        if (rows.width < kMinShapeSide && rows.height < kMinShapeSide)
            return true;
        // Width over height of the box the recolouring takes, one pixel wider on the left.
        const double ratio = static_cast<double>(rows.width + (m_window.left + rows.left > 0 ? 1 : 0)) / rows.height;
        if (ratio <= kMinRatio || ratio >= kMaxLidRatio)
            return false;
        std::size_t spans = 0;
        for (int y = 0; y < rows.height; ++y)
            spans += static_cast<std::size_t>(rows.last[y] - rows.first[y] + 1);
        const std::size_t n = region.pixels.size();
        if (100 * (region.holes + spans - rows.pixels) > static_cast<std::size_t>(kMaxHolePercent) * n)
            return false;
        // A catch light is a spot; light across most of a red disc is a sign's lettering or bar.
        const int diameter = std::max(rows.width, rows.height);
        if (100 * (std::max(region.lightWidth, region.lightHeight) - kLightSlack) > kMaxLightPercent * diameter)
            return false;
        if (rows.width < kMinArcWidth && rows.height < kMinArcWidth)
            return FillsLikeAPupil(rows);
        // A disc under the lids has its centre where the rows fit it, not in its box's middle.
        double centre = 0;
        if (IsDiscUnderLids(rows, ratio >= kMaxRatio, &centre))
        {
            region.centreY = rows.top + centre;
            region.radiusY = region.radiusX;
            return true;
        }
        return ratio < kMaxRatio && IsEllipse(rows);
    }

    static double Slack(double radius) { return kOutlineSlack + kOutlineSlackPerRadius * radius; }

    // How far the rows' ends miss an outline: the farthest any lies outside it, and how far inside
    // they lie, leaving out the share a catch light (or a lid's arc) may pull in.
    static double Misfit(std::vector<double>& outsides, std::vector<double>& inside, std::size_t ends)
    {
        double outside = 0;
        if (const std::size_t bumps = ends * kMaxBumpPercent / 100; outsides.size() > bumps)
        {
            std::nth_element(outsides.begin(), outsides.begin() + static_cast<std::ptrdiff_t>(bumps), outsides.end(), std::greater<>());
            outside = outsides[bumps];
        }
        const std::size_t spared = ends * kMaxNotchedPercent / 100;
        if (inside.size() <= spared)
            return outside;
        std::nth_element(inside.begin(), inside.begin() + static_cast<std::ptrdiff_t>(spared), inside.end(), std::greater<>());
        return std::max(outside, inside[spared]);
    }

    // A small region's outline is mostly the pixel grid and the blocks of a compressed photo: it
    // is judged by how much of its box it fills. It fills no more than a disc as wide as it is, seen
    // between lids (a block fills more), and not much less than the ellipse of its box (a stroke of
    // a letter fills less).
    static bool FillsLikeAPupil(const SRows& rows)
    {
        const double a = rows.width / 2.0, b = rows.height / 2.0;
        const double ellipse = 3.14159265358979 * a * b;
        double most = ellipse;
        if (rows.height <= rows.width + 1)
        {
            most = 0;
            for (int y = 0; y < rows.height; ++y)
            {
                const double dy = y + 0.5 - b;
                most += 2.0 * std::sqrt(std::max(0.0, a * a - dy * dy));
            }
        }
        return rows.pixels <= kMaxAreaExcess * most && rows.pixels >= kMinSmallFill * ellipse;
    }

    // How far a point lies outside (above 0) or inside an ellipse of semi-axes a and b about the
    // origin, along the ray from its centre.
    static double RadialMiss(double x, double y, double a, double b)
    {
        const double along = std::hypot(x, y), scaled = std::hypot(x / a, y / b);
        return scaled > 0 ? along * (1.0 - 1.0 / scaled) : -std::min(a, b);
    }

    // The region's rows end on the ellipse its box holds, and it fills no more than that ellipse.
    static bool IsEllipse(const SRows& rows)
    {
        const double a = rows.width / 2.0, b = rows.height / 2.0;
        std::vector<double> outside;
        std::vector<double> inside;
        std::size_t ends = 0;
        for (int y = 0; y < rows.height; ++y)
        {
            const double dy = y + 0.5 - b;
            const double x[2] = {rows.first[y] - a, rows.last[y] + 1 - a};
            for (int k = 0; k < 2; ++k)
            {
                if (k == 0 ? rows.openLeft[y] : rows.openRight[y])
                    continue;
                ++ends;
                const double off = RadialMiss(x[k], dy, a, b);
                if (off > 0)
                    outside.push_back(off);
                else
                    inside.push_back(-off);
            }
        }
        const double worst = Misfit(outside, inside, ends);
        const double area = 3.14159265358979 * a * b;
        return worst <= Slack(std::max(a, b)) && rows.pixels <= kMaxAreaExcess * area;
    }

    // The region is a disc whose diameter is its widest row, seen between two level lids: each row
    // ends on the disc, except the rows along a lid's arc, which may end short of it; and it fills
    // no more than the disc between its top and bottom rows. The disc's centre row is found as the
    // one the rows fit best.
    static bool IsDiscUnderLids(const SRows& rows, bool wide, double* centreY)
    {
        if (rows.height > rows.width + 1)
            return false;
        const double radius = rows.width / 2.0, centreX = radius;
        const double sag = kLidSagPerRadius * radius + 1.0;
        double best = 1e9, bestCentre = 0;
        std::vector<double> inside;
        for (double cy = 0; cy <= rows.height; cy += 0.25)
        {
            std::vector<double> outside;
            std::size_t ends = 0;
            inside.clear();
            for (int y = 0; y < rows.height; ++y)
            {
                const double dy = y + 0.5 - cy;
                const bool byLid = y + 0.5 < sag || rows.height - (y + 0.5) < sag;
                const double x[2] = {rows.first[y] - centreX, rows.last[y] + 1 - centreX};
                for (int k = 0; k < 2; ++k)
                {
                    if (k == 0 ? rows.openLeft[y] : rows.openRight[y])
                        continue;
                    ++ends;
                    const double off = std::hypot(x[k], dy) - radius;
                    if (off > 0)
                        outside.push_back(off);
                    else if (!byLid)
                        inside.push_back(-off);
                }
            }
            const double worst = Misfit(outside, inside, ends);
            if (worst < best)
            {
                best = worst;
                bestCentre = cy;
            }
        }
        double area = 0;
        for (int y = 0; y < rows.height; ++y)
        {
            const double dy = y + 0.5 - bestCentre;
            area += 2.0 * std::sqrt(std::max(0.0, radius * radius - dy * dy));
        }
        // Against straight sides and against the ellipse of the box: a bar's rows end on two
        // upright lines, an ellipse's (lips, a sign) narrow all the way, and a disc's under the lids
        // end on its arcs and, at the top and bottom, on the lids' chords.
        double discSquares = 0, barSquares = 0, ellipseSquares = 0;
        const double a = rows.width / 2.0, b = rows.height / 2.0;
        std::size_t counted = 0;
        for (int y = 0; y < rows.height; ++y)
        {
            const bool byLid = y + 0.5 < sag || rows.height - (y + 0.5) < sag;
            const double x[2] = {rows.first[y] - centreX, rows.last[y] + 1 - centreX};
            const double in[2] = {static_cast<double>(rows.first[y]), static_cast<double>(rows.width - rows.last[y] - 1)};
            for (int k = 0; k < 2; ++k)
            {
                if (k == 0 ? rows.openLeft[y] : rows.openRight[y])
                    continue;
                const double off = std::hypot(x[k], y + 0.5 - bestCentre) - radius;
                const double disc = byLid ? std::max(0.0, off) : off;
                const double ellipse = RadialMiss(x[k], y + 0.5 - b, a, b);
                discSquares += disc * disc;
                barSquares += in[k] * in[k];
                ellipseSquares += ellipse * ellipse;
                ++counted;
            }
        }
        const double discRms = counted ? std::sqrt(discSquares / counted) : 0, barRms = counted ? std::sqrt(barSquares / counted) : 0;
        const double ellipseRms = counted ? std::sqrt(ellipseSquares / counted) : 0;
        *centreY = bestCentre;
        if (rows.width >= kMinArcWidth && (discRms >= barRms || (wide && discRms >= ellipseRms)))
            return false;
        return best <= Slack(radius) && rows.pixels <= kMaxAreaExcess * area;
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

    // The share of pupil in a pixel that mixes the pupil's colour with what surrounds it: how far
    // it lies from the surroundings toward the pupil, when it heads straight for the pupil (the
    // corner of a lid over the iris lies near that line too, but heads elsewhere); 0 otherwise.
    static double MixShare(const SColour& here, const SColour& around, const SColour& pupil)
    {
        const double pr = pupil.r - around.r, pg = pupil.g - around.g, pb = pupil.b - around.b;
        const double span = pr * pr + pg * pg + pb * pb;
        const double hr = here.r - around.r, hg = here.g - around.g, hb = here.b - around.b;
        const double along = hr * pr + hg * pg + hb * pb, length = hr * hr + hg * hg + hb * hb;
        if (span < kMinEdgeContrast * kMinEdgeContrast || along <= 0 || along < kMinEdgeHeading * std::sqrt(span * length))
            return 0;
        return std::min(1.0, along / span);
    }

    // Red that stands clearly above green and blue, in the red hues a pupil's edge takes.
    static bool IsRedEdge(const SColour& c)
    {
        return (c.h >= 340 || c.h <= kMaxEdgeHue) && c.s >= 36 && c.v > 30 && c.r > std::max(c.g, c.b) + kEdgeRedMargin;
    }

    // The pixel's centre lies on the pupil's disc or ellipse, between its top and bottom rows, and
    // at most a pixel past the ends of its row; in the rows along a lid's arc, between the row's
    // ends (the lid's corners lie on the disc).
    static bool InPupil(const SRegion& region, int x, int y)
    {
        const SRows& rows = region.outline;
        if (y < rows.top || y >= rows.top + rows.height || region.radiusX <= 0 || region.radiusY <= 0)
            return false;
        const double dx = (x + 0.5 - region.centreX) / (region.radiusX + kRimReach),
                     dy = (y + 0.5 - region.centreY) / (region.radiusY + kRimReach);
        if (dx * dx + dy * dy > 1.0)
            return false;
        const double sag = kLidSagPerRadius * region.radiusX + 1.0;
        const int row = y - rows.top;
        const int reach = row + 0.5 >= sag && rows.height - (row + 0.5) >= sag ? 1 : 0;
        return x >= rows.left + rows.first[row] - reach && x <= rows.left + rows.last[row] + reach;
    }

    // Within `margin` pixels of the outline's rows (the row above its top and below its bottom
    // taking the nearest row's ends).
    static bool InOutline(const SRows& rows, int x, int y, int margin)
    {
        if (rows.height <= 0 || y < rows.top - margin || y >= rows.top + rows.height + margin)
            return false;
        const int row = std::clamp(y - rows.top, 0, rows.height - 1);
        for (int k = std::max(0, row - margin); k <= std::min(rows.height - 1, row + margin); ++k)
            if (rows.last[k] >= rows.first[k] && x >= rows.left + rows.first[k] - margin && x <= rows.left + rows.last[k] + margin)
                return true;
        return false;
    }

    // The neutral dark a red pixel of the pupil becomes: grey, as bright as a share of its green and
    // blue, so that the pupil keeps its shading whatever red the flash lit it (deep, orange, pink).
    static int DarkLevel(int green, int blue) { return (green + blue) * kDarkShare / 200; }

    // Pulls a pixel whose red stands above its green and blue to the neutral dark.
    static void PullToDark(int* red, int* green, int* blue)
    {
        if ((*green + *blue) / 2 >= *red)
            return;
        *red = *green = *blue = DarkLevel(*green, *blue);
    }

    // Turns the region's red pixels inside the rectangle to the neutral dark, and its soft edge by
    // its share of pupil. The fix is kept only when no pixel of the pupil's disc shows red any more:
    // otherwise the picture is put back and the pupil refused, so that "fixed" never stands over a
    // red pupil.
    int Recolour(const SRegion& region)
    {
        // The soft edge is read before the pupil darkens.
        std::vector<SChange> changes = EdgeChanges(region);
        // Only the region's own red pixels change: the box around a pupil also holds skin, the
        // white and the iris, which a pull toward the dark would stain.
        bool own = false;
        for (const POINT& at : region.pixels)
        {
            if (!InRect(at.x, at.y) || !InOutline(region.outline, at.x, at.y, kEdgeReach))
                continue;
            const SColour c = At(at.x, at.y);
            if (!IsRed(c))
                continue;
            SChange change{at.x, at.y, c.r, c.g, c.b};
            PullToDark(&change.r, &change.g, &change.b);
            if (change.r == c.r && change.g == c.g && change.b == c.b)
                continue;
            changes.push_back(change);
            own = true;
        }
        if (!own)
            return 0;
        // Whatever red is left on the pupil's disc is the pupil's: a compressed photo mottles it into
        // pixels neither grown over nor read as its edge.
        {
            const SRows& rows = region.outline;
            const int left = rows.left - 2, width = rows.width + 4, top = rows.top - 1, height = rows.height + 2;
            std::vector<int> taken(static_cast<std::size_t>(width) * height, -1);
            const auto at = [&](int x, int y) { return static_cast<std::size_t>(y - top) * width + (x - left); };
            for (std::size_t i = 0; i < changes.size(); ++i)
                if (const SChange& c = changes[i]; c.x >= left && c.x < left + width && c.y >= top && c.y < top + height)
                    taken[at(c.x, c.y)] = static_cast<int>(i);
            for (int y = top; y < top + height; ++y)
                for (int x = left; x < left + width; ++x)
                {
                    if (x < 0 || y < 0 || x >= m_w || y >= m_h || !InRect(x, y) || !OnDisc(region, x, y, kRimReach + 1.0))
                        continue;
                    const int i = taken[at(x, y)];
                    const std::uint8_t* p = Pixel(m_window.left + x, m_window.top + y);
                    const std::uint8_t now[3] = {static_cast<std::uint8_t>(i < 0 ? p[0] : changes[i].b),
                                                 static_cast<std::uint8_t>(i < 0 ? p[1] : changes[i].g),
                                                 static_cast<std::uint8_t>(i < 0 ? p[2] : changes[i].r)};
                    if (!InPupil(region, x, y) || !ShowsRed(now))
                        continue;
                    SChange change{x, y, p[2], p[1], p[0]};
                    PullToDark(&change.r, &change.g, &change.b);
                    if (i < 0)
                        changes.push_back(change);
                    else
                        changes[i] = change;
                }
        }
        // Red as strong as half the pupil's, in its hue, beside what was darkened and near the
        // pupil's disc, is the pupil's too: a compressed photo pushes the pupil's red past the
        // region grown (its coarse colour) and mottles it between.
        GrowStrongRed(region, &changes);
        KeepOffSurroundings(region, &changes);
        std::vector<SChange> was;
        was.reserve(changes.size());
        for (const SChange& c : changes)
        {
            std::uint8_t* p = Pixel(m_window.left + c.x, m_window.top + c.y);
            was.push_back(SChange{c.x, c.y, p[2], p[1], p[0]});
            p[2] = static_cast<std::uint8_t>(c.r);
            p[1] = static_cast<std::uint8_t>(c.g);
            p[0] = static_cast<std::uint8_t>(c.b);
        }
        if (!LeftRed(region, changes))
            return 1;
        for (const SChange& c : was)
        {
            std::uint8_t* p = Pixel(m_window.left + c.x, m_window.top + c.y);
            p[2] = static_cast<std::uint8_t>(c.r);
            p[1] = static_cast<std::uint8_t>(c.g);
            p[0] = static_cast<std::uint8_t>(c.b);
        }
        return 0;
    }

    // Red an eye sees: well above green and blue, in a pixel not black.
    static bool ShowsRed(const std::uint8_t* p) { return p[2] > std::max(p[0], p[1]) + kEdgeRedMargin && p[2] > kMaxShownDark; }

    // Red in the hues of a pupil, standing above green and blue (skin lies further toward yellow).
    static bool ShowsPupilRed(const std::uint8_t* p)
    {
        if (!ShowsRed(p))
            return false;
        int h = 0, s = 0, v = 0;
        RgbToHsv(p[2], p[1], p[0], &h, &s, &v);
        return h <= kMaxEdgeHue || h >= kMinRimHue;
    }

    // On the ellipse of the pupil's disc widened by `reach`, between the rows of its outline and
    // one beyond.
    static bool OnDisc(const SRegion& region, int x, int y, double reach)
    {
        const SRows& rows = region.outline;
        if (y < rows.top - 1 || y > rows.top + rows.height || region.radiusX <= 0 || region.radiusY <= 0)
            return false;
        const double dx = (x + 0.5 - region.centreX) / std::max(0.5, region.radiusX + reach),
                     dy = (y + 0.5 - region.centreY) / std::max(0.5, region.radiusY + reach);
        return dx * dx + dy * dy <= 1.0;
    }

    // A pixel of the pupil's disc inside the rectangle, a pixel in from its outline, still shows red.
    bool LeftRed(const SRegion& region, const std::vector<SChange>& changes) const
    {
        const SRows& rows = region.outline;
        // The pupil as a whole, its rim included, reads red: a small pupil is mostly rim.
        long sum[3] = {0, 0, 0}, counted = 0;
        for (int y = rows.top; y < rows.top + rows.height; ++y)
            for (int x = rows.left + rows.first[y - rows.top]; x <= rows.left + rows.last[y - rows.top]; ++x)
            {
                if (!InRect(x, y) || !InPupil(region, x, y))
                    continue;
                const std::uint8_t* p = Pixel(m_window.left + x, m_window.top + y);
                if (OnDisc(region, x, y, -1.0) && ShowsRed(p))
                    return true;
                for (int k = 0; k < 3; ++k)
                    sum[k] += p[k];
                ++counted;
            }
        if (counted > 0 && sum[2] > std::max(sum[0], sum[1]) + kEdgeRedMargin * counted)
            return true;
        // The pupil's strong red going on past the pixels darkened: more pupil than was found.
        for (const SChange& c : changes)
            for (int k = 0; k < 8; ++k)
            {
                const int x = c.x + kDx[k], y = c.y + kDy[k];
                if (x >= 0 && y >= 0 && x < m_w && y < m_h && InRect(x, y) && IsStrongRed(region, At(x, y), 3))
                    return true;
            }
        return false;
    }

    // Red standing above green and blue by `quarters` quarters as much as the pupil's reddest pixel,
    // in its hue.
    static bool IsStrongRed(const SRegion& region, const SColour& c, int quarters = 2)
    {
        const SColour& seed = region.seed;
        const int hue = std::abs(c.h - seed.h);
        return c.r > kMaxShownDark && 4 * (c.r - std::max(c.g, c.b)) >= quarters * (seed.r - std::max(seed.g, seed.b)) &&
               std::min(hue, 360 - hue) <= kStrongHue;
    }

    // Drops the changes of pixels coloured like what surrounds the pupil there (the first pixel
    // out from the centre that is not changed): dark reddish skin under a lid, which a photo's
    // coding reddens beside the pupil, is skin, and darkening it leaves a stain beside the pupil.
    void KeepOffSurroundings(const SRegion& region, std::vector<SChange>* changes) const
    {
        const SRows& rows = region.outline;
        const int margin = 3 * kEdgeReach + 4;
        const int left = rows.left - margin, top = rows.top - margin, width = rows.width + 2 * margin, height = rows.height + 2 * margin;
        const auto inBox = [&](int x, int y) { return x >= left && y >= top && x < left + width && y < top + height; };
        const auto at = [&](int x, int y) { return static_cast<std::size_t>(y - top) * width + (x - left); };
        std::vector<std::uint8_t> taken(static_cast<std::size_t>(width) * height, 0);
        for (const SChange& c : *changes)
            if (inBox(c.x, c.y))
                taken[at(c.x, c.y)] = 1;
        std::vector<SChange> kept;
        kept.reserve(changes->size());
        for (const SChange& c : *changes)
        {
            const double dx = c.x + 0.5 - region.centreX, dy = c.y + 0.5 - region.centreY, length = std::hypot(dx, dy);
            bool skin = false;
            if (length >= 1.0 && inBox(c.x, c.y) && !InOutline(rows, c.x, c.y, 0))
            {
                const double ux = dx / length, uy = dy / length;
                for (int k = 1; k <= kSurroundReach; ++k)
                {
                    const int x = c.x + static_cast<int>(std::lround(k * ux)), y = c.y + static_cast<int>(std::lround(k * uy));
                    if (x < 0 || y < 0 || x >= m_w || y >= m_h || !inBox(x, y))
                        break;
                    if (taken[at(x, y)])
                        continue;
                    const std::uint8_t* p = Pixel(m_window.left + c.x, m_window.top + c.y);
                    const std::uint8_t* q = Pixel(m_window.left + x, m_window.top + y);
                    int apart = 0;
                    for (int n = 0; n < 3; ++n)
                        apart = std::max(apart, std::abs(p[n] - q[n]));
                    skin = apart <= kSurroundLikeness && !ShowsPupilRed(p);
                    break;
                }
            }
            if (!skin)
                kept.push_back(c);
        }
        changes->swap(kept);
    }

    // Darkens the strong red beside the changes, as far as kGrowReach past the pupil's disc.
    void GrowStrongRed(const SRegion& region, std::vector<SChange>* changes) const
    {
        const SRows& rows = region.outline;
        const int margin = kGrowReach + 2;
        const int left = rows.left - margin, top = rows.top - margin, width = rows.width + 2 * margin, height = rows.height + 2 * margin;
        std::vector<std::uint8_t> taken(static_cast<std::size_t>(width) * height, 0);
        const auto inBox = [&](int x, int y) { return x >= left && y >= top && x < left + width && y < top + height; };
        const auto at = [&](int x, int y) { return static_cast<std::size_t>(y - top) * width + (x - left); };
        for (const SChange& c : *changes)
            if (inBox(c.x, c.y))
                taken[at(c.x, c.y)] = 1;
        for (std::size_t i = 0; i < changes->size(); ++i)
        {
            const SChange c = (*changes)[i];
            if (c.r != c.g || c.g != c.b)
                continue;
            for (int k = 0; k < 8; ++k)
            {
                const int x = c.x + kDx[k], y = c.y + kDy[k];
                if (!inBox(x, y) || x < 0 || y < 0 || x >= m_w || y >= m_h || taken[at(x, y)] || !InRect(x, y) ||
                    !OnDisc(region, x, y, kGrowReach))
                    continue;
                const SColour here = At(x, y);
                if (!IsStrongRed(region, here))
                    continue;
                taken[at(x, y)] = 1;
                SChange change{x, y, here.r, here.g, here.b};
                PullToDark(&change.r, &change.g, &change.b);
                changes->push_back(change);
            }
        }
    }

    // The pupil's soft edge: a pixel at the region's edge or beside it mixes the pupil with what
    // surrounds it (the iris, a lid), often with too little red to be taken for red. Its share of
    // pupil is read off the line from the colour a little further out to the pupil's colour, and
    // only that share is darkened, so that the iris and the lids keep their colour.
    std::vector<SChange> EdgeChanges(const SRegion& region) const
    {
        const RECT& b = region.box;
        const double cx = region.centreX, cy = region.centreY;
        const auto inWindow = [&](int x, int y) { return x >= 0 && y >= 0 && x < m_w && y < m_h; };
        const auto ours = [&](int x, int y) { return inWindow(x, y) && m_visited.Get(x, y) == region.number; };
        std::vector<SChange> changes;
        for (int y = b.top - kEdgeReach; y < b.bottom + kEdgeReach; ++y)
            for (int x = b.left - kEdgeReach; x < b.right + kEdgeReach; ++x)
            {
                if (!inWindow(x, y) || !InRect(x, y) || (ours(x, y) && IsRed(At(x, y))))
                    continue;
                bool near = false;
                for (int j = -kEdgeReach; j <= kEdgeReach && !near; ++j)
                    for (int i = -kEdgeReach; i <= kEdgeReach && !near; ++i)
                        near = ours(x + i, y + j);
                if (!near)
                    continue;
                // On the pupil's disc a compressed photo mottles the red in any hue: a pixel still
                // plainly red there is the pupil's.
                if (const SColour c = At(x, y);
                    InPupil(region, x, y) && c.r > std::max(c.g, c.b) + kEdgeRedMargin && (c.h < kMaxRimHue || c.h >= kMinRimHue))
                {
                    SChange change{x, y, c.r, c.g, c.b};
                    PullToDark(&change.r, &change.g, &change.b);
                    changes.push_back(change);
                    continue;
                }
                // Out from the pupil's centre (under a lid that is not its box's centre).
                const double dx = x + 0.5 - cx, dy = y + 0.5 - cy, length = std::hypot(dx, dy);
                if (length < 1.0)
                    continue;
                const double ux = dx / length, uy = dy / length;
                // What surrounds the pupil there: the first pixel this far out that is not the
                // region's (a pixel of the region's edge looks past the rest of it).
                int ox = x, oy = y;
                for (int k = kEdgeReach; k <= 2 * kEdgeReach && ((ox == x && oy == y) || ours(ox, oy)); ++k)
                {
                    ox = x + static_cast<int>(std::lround(k * ux));
                    oy = y + static_cast<int>(std::lround(k * uy));
                }
                if (!inWindow(ox, oy) || ours(ox, oy))
                    continue;
                // The pupil's colour is its reddest: the region's own edge pixels are mixed too.
                const SColour& pupil = region.seed;
                const SColour here = At(x, y);
                const double share = MixShare(here, At(ox, oy), pupil);
                SChange change{x, y, here.r, here.g, here.b};
                if (share >= kMinEdgeShare)
                {
                    if ((pupil.g + pupil.b) / 2 >= pupil.r)
                        continue;
                    const int dark = DarkLevel(pupil.g, pupil.b);
                    const int target[3] = {dark, dark, dark};
                    const auto pull = [&](int value, int from, int to) {
                        return std::clamp(static_cast<int>(std::lround(value - share * (from - to))), 0, 255);
                    };
                    change.r = pull(here.r, pupil.r, target[0]);
                    change.g = pull(here.g, pupil.g, target[1]);
                    change.b = pull(here.b, pupil.b, target[2]);
                    // Red left beside the pupil's outline in the pupil's hues (not a skin's) is the
                    // pupil's: a compressed photo spreads its colour past the outline, so the share
                    // read off the line falls short.
                    int h = 0, sat = 0, v = 0;
                    RgbToHsv(change.r, change.g, change.b, &h, &sat, &v);
                    const int fromSeed = std::abs(h - pupil.h);
                    if (change.r > std::max(change.g, change.b) + kEdgeRedMargin && change.r > kMaxShownDark &&
                        (h <= kMaxEdgeHue || h >= kMinRimHue || std::min(fromSeed, 360 - fromSeed) <= kStrongHue) &&
                        InOutline(region.outline, x, y, 1))
                    {
                        change = SChange{x, y, here.r, here.g, here.b};
                        PullToDark(&change.r, &change.g, &change.b);
                    }
                }
                else if (IsRedEdge(here))
                {
                    // Where the lid or the white crowds a small eye, no colour around it is pure:
                    // a pixel still plainly red beside the pupil is taken for the pupil's.
                    PullToDark(&change.r, &change.g, &change.b);
                }
                else
                    continue;
                changes.push_back(change);
            }
        return changes;
    }

    std::uint8_t* m_bits;
    CImageBase* m_picture;
    // What the fixer looks at, in picture coordinates; everything else is in its coordinates.
    RECT m_window;
    int m_w;
    int m_h;
    RECT m_rect;
    CVisitedMap m_visited;
    // The seeds kept, window indices by score, each in scan order; where the next one is looked for.
    std::vector<std::size_t> m_seeds[kScores];
    std::size_t m_seedCount = 0;
    bool m_seedsCut = false;
    int m_seedPasses = 0;
    int m_seedScore = 0;
    std::size_t m_seedNext = 0;
    // The pixels of red areas larger than an eye still to be marked as seen.
    std::size_t m_heldLeft = kMaxHeldPixels;
    std::vector<POINT> m_pending, m_held;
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

#include "Components/Kallidor/SkinColour.h"

namespace
{
// How far each of the nine bounds below is moved outward, for dark pixels (Y <= 128) and bright
// ones. Tools/kallidor/calibrate_skin.py found them on labelled skin of many tones under cold, warm,
// dim and bright light: each bound widened until at least 98 % of the skin pixels pass under every
// light and nine in ten of each Monk skin-tone swatch, letting through as little else as it can.
// Pale skin under cold light and very dark skin are nearly grey, so nearly grey passes too; bluish
// and greenish greys do not.
constexpr int kDarkShift[9] = {2, 0, 12, 31, 10, 2, 1, 0, 9};
constexpr int kBrightShift[9] = {12, 2, 40, 31, 11, 6, 14, 1, 11};

// What of the bounds below moves with the luma: dark pixels allow a wider range of red-yellow hues
// than bright ones.
struct SBounds
{
    bool dark;
    int a, b, c, d;

    bool operator==(const SBounds&) const = default;
};

SBounds BoundsOf(int y)
{
    const bool dark = y <= 128;
    return SBounds{dark, dark ? ((256 - y) >> 4) - 2 : 6, dark ? 6 : (y >> 5) + 2, dark ? -8 : (y >> 4) - 16,
                   dark ? 20 - ((256 - y) >> 4) : 12};
}

// A region of the (u, v) plane bounded by nine lines, some of which move with the luma, and skin is
// never bluer than it is red. The three tests with fractional slopes are compared in double
// precision, the others in integers, so that a pixel on a boundary line decides the same way on
// every processor. u and v are centred on 0.
bool InSkinRegion(const SBounds& k, int u, int v)
{
    const int* s = k.dark ? kDarkShift : kBrightShift;
    return v >= -2 * u - 48 - s[0]
        && v >= -u - 17 - s[1]
        && v >= -4 * u - 128 - s[2]
        && v >= 2.5 * (u + k.a) - s[3]
        && v >= k.b - s[4]
        && v >= -0.5 * (u - k.c) - s[5]
        && v <= (220 - u) / 6 + s[6]
        && v <= -1.34 * (u - k.d) + s[7]
        && v >= u + 8 - s[8];
}
} // namespace

bool IsSkinColour(int y, int u, int v)
{
    return InSkinRegion(BoundsOf(y), u - 128, v - 128);
}

CSkinTable::CSkinTable()
{
    std::vector<SBounds> steps;
    for (int y = 0; y < 256; ++y)
    {
        const SBounds k = BoundsOf(y);
        std::size_t step = 0;
        while (step < steps.size() && !(steps[step] == k))
            ++step;
        if (step == steps.size())
        {
            steps.push_back(k);
            auto& bits = m_bits.emplace_back();
            bits.fill(0);
            for (unsigned uv = 0; uv < 65536; ++uv)
                if (InSkinRegion(k, static_cast<int>(uv >> 8) - 128, static_cast<int>(uv & 255) - 128))
                    bits[uv >> 6] |= uint64_t{1} << (uv & 63);
        }
        m_step[static_cast<std::size_t>(y)] = static_cast<uint8_t>(step);
    }
}

const CSkinTable& CSkinTable::Get()
{
    static const CSkinTable table;
    return table;
}

// Half: real face windows, under every light the calibration tried, have more than half of their
// pixels passing. Three eighths kept a margin for beards, glasses, hair and shadows, but on studio
// portraits under cold, warm and dim light it found no face more, and let through twice as many
// petals, clouds and leaves as faces.
int SkinPixelsNeeded(int side)
{
    return side * side / 2;
}

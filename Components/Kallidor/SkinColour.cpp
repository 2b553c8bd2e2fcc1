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
} // namespace

// A region of the (u, v) plane bounded by nine lines, some of which move with the luma: dark pixels
// allow a wider range of red-yellow hues than bright ones, and skin is never bluer than it is red. The three tests with fractional slopes are
// compared in double precision, the others in integers, so that a pixel on a boundary line decides
// the same way on every processor.
bool IsSkinColour(int y, int u, int v)
{
    u -= 128;
    v -= 128;
    const bool dark = y <= 128;
    const int* s = dark ? kDarkShift : kBrightShift;
    const int a = dark ? ((256 - y) >> 4) - 2 : 6;
    const int b = dark ? 6 : (y >> 5) + 2;
    const int c = dark ? -8 : (y >> 4) - 16;
    const int d = dark ? 20 - ((256 - y) >> 4) : 12;
    return v >= -2 * u - 48 - s[0]
        && v >= -u - 17 - s[1]
        && v >= -4 * u - 128 - s[2]
        && v >= 2.5 * (u + a) - s[3]
        && v >= b - s[4]
        && v >= -0.5 * (u - c) - s[5]
        && v <= (220 - u) / 6 + s[6]
        && v <= -1.34 * (u - d) + s[7]
        && v >= u + 8 - s[8];
}

// Half: real face windows, under every light the calibration tried, have more than half of their
// pixels passing. Three eighths kept a margin for beards, glasses, hair and shadows, but on studio
// portraits under cold, warm and dim light it found no face more, and let through twice as many
// petals, clouds and leaves as faces.
int SkinPixelsNeeded(int side)
{
    return side * side / 2;
}

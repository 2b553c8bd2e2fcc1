/*
 * Makes test pictures, compares their colour bytes and forces processor levels for the effect
 * tests. All pixel access goes through PixelAt, so the comparisons skip row padding and fourth
 * bytes and can take pictures of different depths.
 */
#include "tests/effects/effects/EffectTestSupport.h"

#include "Main/core/util/CpuInfo.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

std::vector<int> RunnableLevels()
{
    // The detected level after the TAVELOR_CPU_LEVEL cap: a run capped to plain tests plain only.
    const int detected = CCpuInfo().level;
    // Levels are listed plain first, and an SSE2 processor also runs the MMX kernels.
    if (detected == eCpuSse2)
        return {eCpuPlain, eCpuSse2, eCpuMmx};
    if (detected == eCpuMmx)
        return {eCpuPlain, eCpuMmx};
    return {eCpuPlain};
}

// Keeps the setting it replaces, so nested scopes unwind correctly in reverse order.
CLevelScope::CLevelScope(int level) : previous(OverrideCpuLevel(level)) {}

CLevelScope::~CLevelScope()
{
    OverrideCpuLevel(previous);
}

std::unique_ptr<CRasterImage> RandomPicture(std::mt19937& rng, int width, int height, int bpp)
{
    auto picture = std::make_unique<CRasterImage>(width, height, bpp);
    // The distribution is over int because the standard does not allow byte types here. One draw
    // per byte, padding included, makes later pictures depend on the order of calls.
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < picture->size; ++i)
        picture->pixels[i] = static_cast<std::uint8_t>(byte(rng));
    return picture;
}

std::unique_ptr<CRasterImage> FilledPicture(int width, int height, int bpp, std::uint8_t value)
{
    auto picture = std::make_unique<CRasterImage>(width, height, bpp);
    std::memset(picture->pixels, value, static_cast<size_t>(picture->size));
    return picture;
}

std::uint8_t* PixelAt(CRasterImage& picture, int x, int y)
{
    // With a pitch of 24, pixel (2, 1) at 24 bits starts at byte 24 + 6 = 30.
    return picture.pixels + static_cast<ptrdiff_t>(y) * picture.pitch + x * (picture.bpp / 8);
}

std::vector<std::uint8_t> ColourBytes(CRasterImage& picture)
{
    std::vector<std::uint8_t> bytes;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            bytes.insert(bytes.end(), PixelAt(picture, x, y), PixelAt(picture, x, y) + 3);
    return bytes;
}

int MaxDifference(CRasterImage& a, CRasterImage& b)
{
    const auto x = ColourBytes(a), y = ColourBytes(b);
    // Real differences end at 255, so 256 marks byte counts that do not match.
    int most = x.size() == y.size() ? 0 : 256;
    for (size_t i = 0; i < x.size() && i < y.size(); ++i)
        most = std::max(most, std::abs(x[i] - y[i]));
    return most;
}

std::string FirstDifference(CRasterImage& expected, CRasterImage& actual, int tolerance)
{
    // Checked first, so the loops never read outside the actual picture.
    if (expected.width != actual.width || expected.height != actual.height)
        return "sizes differ";
    for (int y = 0; y < expected.height; ++y)
        for (int x = 0; x < expected.width; ++x)
            for (int c = 0; c < 3; ++c) {
                const int e = PixelAt(expected, x, y)[c], a = PixelAt(actual, x, y)[c];
                if (std::abs(e - a) > tolerance)
                    return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") byte " + std::to_string(c) +
                           ": expected " + std::to_string(e) + ", got " + std::to_string(a);
            }
    return "";
}

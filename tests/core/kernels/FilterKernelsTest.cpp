/*
 * Checks picture filtering from two sides. The first test feeds the same rows to the plain row
 * functions and to the kernel table entry of each runnable level, and compares the bytes they
 * write. The second runs whole filters on pictures while CLevel holds the processor level, then
 * compares the result with slow per-pixel references written out here. For that, pictures are
 * copied into SPixels, which drops row padding and clamps reads at the edges, and Difference names
 * the first byte that disagrees. Each test draws its data from one seeded generator, so the order
 * of the draws decides what later cases see.
 */
#include "Main/core/image/RasterImage.h"
#include "Main/core/imageops/PictureFilters.h"
#include "Main/core/kernels/FilterKernels.h"
#include "Main/core/util/CpuInfo.h"
#include "tests/core/kernels/KernelLevels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>

namespace {

// Row contents: random bytes, then the extremes: 0 against 255 in turn, and 255 throughout.
std::vector<std::uint8_t> Pattern(std::mt19937& rng, size_t n, int pattern)
{
    if (pattern == 0)
        return RandomBytes(rng, n);
    // Patterns 1 and 2 draw nothing from the generator. Callers use 2 when they want a row of
    // plain 255 beside an alternating one.
    std::vector<std::uint8_t> bytes(n, 255);
    if (pattern == 1)
        for (size_t i = 0; i < n; i += 2)
            bytes[i] = 0;
    return bytes;
}

// The source bytes are unsigned, so each lands in 0 to 255 and none turns negative in the 16-bit
// copy.
std::vector<std::int16_t> Widened(const std::vector<std::uint8_t>& bytes)
{
    return {bytes.begin(), bytes.end()};
}

// Forces a processor level for the length of a scope.
class CLevel
{
public:
    // Keeps what OverrideCpuLevel returned and hands it back in the destructor, so nested scopes
    // unwind in order. Copying is deleted because a second owner would restore the level twice.
    explicit CLevel(int level) : previous(OverrideCpuLevel(level)) {}
    ~CLevel() { OverrideCpuLevel(previous); }
    CLevel(const CLevel&) = delete;
    CLevel& operator=(const CLevel&) = delete;

private:
    int previous;
};

// Fills all picture->size bytes, so the fourth byte of 32-bit pixels is random too and a filter
// that changes it by mistake shows up in the comparison.
std::unique_ptr<CRasterImage> RandomPicture(std::mt19937& rng, int width, int height, int bpp)
{
    auto picture = std::make_unique<CRasterImage>(width, height, bpp);
    const auto bytes = RandomBytes(rng, static_cast<size_t>(picture->size));
    std::copy(bytes.begin(), bytes.end(), picture->pixels);
    return picture;
}

// The bytes of every pixel of a picture, row by row (row padding left out).
std::vector<std::uint8_t> PixelBytes(const CRasterImage& picture)
{
    std::vector<std::uint8_t> bytes;
    // Counts pixel bytes only: 37 pixels at 24 bits give 111, whatever the pitch is. Stepping by
    // pitch but copying this length is what leaves the padding behind.
    const size_t row = static_cast<size_t>(picture.width) * (picture.bpp / 8);
    for (int y = 0; y < picture.height; ++y)
        bytes.insert(bytes.end(), picture.pixels + static_cast<ptrdiff_t>(y) * picture.pitch,
                     picture.pixels + static_cast<ptrdiff_t>(y) * picture.pitch + row);
    return bytes;
}

// A picture's bytes as [y][x][byte] with reads clamped into the picture.
struct SPixels
{
    std::vector<std::uint8_t> bytes;
    int width, height, n;
    // Takes signed coordinates, so references may ask for x - 1 at column 0 and get column 0
    // again. The byte index is not clamped and must be below n. Returning int lets callers sum and
    // subtract without wrapping at 8 bits.
    int operator()(int x, int y, int b) const
    {
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
        return bytes[(static_cast<size_t>(y) * width + x) * n + b];
    }
    // Writes go through here without clamping, so x and y must lie inside the picture.
    std::uint8_t& At(int x, int y, int b) { return bytes[(static_cast<size_t>(y) * width + x) * n + b]; }
};

SPixels Pixels(const CRasterImage& picture)
{
    return {PixelBytes(picture), picture.width, picture.height, picture.bpp / 8};
}

// The filters as their definitions state them, pixel by pixel.
SPixels ReferenceSoften(const SPixels& s, bool wide)
{
    const std::vector<int> taps = wide ? std::vector<int>{1, 4, 6, 4, 1} : std::vector<int>{1, 2, 1};
    // The shift is the base-2 logarithm of the sum of the taps: 1 + 2 + 1 = 4 gives 2, and 1 + 4 +
    // 6 + 4 + 1 = 16 gives 4. Changing the taps means changing both values, or flat areas would
    // shift in brightness.
    const int reach = wide ? 2 : 1, shift = wide ? 4 : 2;
    SPixels across = s, out = s;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            for (int b = 0; b < s.n; ++b) {
                int sum = 0;
                for (int k = -reach; k <= reach; ++k)
                    sum += taps[k + reach] * s(x + k, y, b);
                // Adding half the divisor rounds to nearest, with halves going up. Narrow taps
                // over 10, 20, 32 sum to 82, and (82 + 2) >> 2 is 21 for an exact 20.5.
                across.At(x, y, b) = static_cast<std::uint8_t>((sum + (1 << (shift - 1))) >> shift);
            }
    // The vertical pass reads the already rounded bytes of the horizontal one. Rounding therefore
    // happens twice, and a single two-dimensional sum would not always give the same bytes.
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            for (int b = 0; b < s.n; ++b) {
                int sum = 0;
                for (int k = -reach; k <= reach; ++k)
                    sum += taps[k + reach] * across(x, y + k, b);
                out.At(x, y, b) = static_cast<std::uint8_t>((sum + (1 << (shift - 1))) >> shift);
            }
    return out;
}

SPixels ReferenceSharpen(const SPixels& s, int strength)
{
    SPixels out = s;
    // Strength 256 gives 96; strength 100 gives 37, because 9600 / 256 = 37.5 is cut down.
    const int c = strength * 96 >> 8;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
            // The outermost ring of pixels keeps all bits of c, while the interior below works
            // with c >> 2 and 16-bit products, so the two can round differently.
            const bool border = x == 0 || y == 0 || x == s.width - 1 || y == s.height - 1;
            for (int b = 0; b < s.n; ++b) {
                // Sum of the eight surrounding samples, at most 2040. Clamped reads repeat edge
                // pixels, so the border also has eight terms.
                int neighbours = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        neighbours += dx || dy ? s(x + dx, y + dy, b) : 0;
                const int p = s(x, y, b);
                if (border) {
                    // Colour bytes in full precision; a fourth byte is the source's.
                    const int v = 8 * (c + 32) * p - c * neighbours;
                    // The weights of v add up to 8 * (c + 32) - 8 * c = 256, so >> 8 leaves flat
                    // areas unchanged. With c = 96 and 100 everywhere, v is 102400 - 76800 =
                    // 25600, which gives 100. Negative values are caught before the shift.
                    out.At(x, y, b) = b == 3 ? static_cast<std::uint8_t>(p) : v < 0 ? 0 : v < 65536 ? v >> 8 : 255;
                    continue;
                }
                // The remainders reproduce unsigned 16-bit products, which wrap once the strength
                // is large enough. At strength 256 the factors are 256 and 24, so the largest
                // products, 65280 and 48960, still fit.
                const int plus = (p * (((c + 32) >> 2) * 8)) % 65536;
                const int minus = (neighbours * (c >> 2)) % 65536;
                // A negative difference becomes 0 before the shift. Here the weights add up to 64,
                // hence >> 6: for c = 37 they are 136 and 9, and 136 - 8 * 9 = 64.
                out.At(x, y, b) = static_cast<std::uint8_t>(std::min(255, std::max(0, plus - minus) >> 6));
            }
        }
    return out;
}

SPixels ReferenceEmboss(const SPixels& s, const SPixels& before, int distance)
{
    // Starting from the destination's earlier contents keeps its fourth byte in 32-bit pixels,
    // since only bytes 0 to 2 are written below.
    SPixels out = before;
    // The distance is capped at half the shorter side, so a 16 x 16 picture allows up to 8 and the
    // distances tested here pass uncapped.
    const int n = std::min({distance, s.width / 2, s.height / 2});
    auto sum = [&](int x, int y) { return s(x, y, 0) + s(x, y, 1) + s(x, y, 2); };
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
            int grey = 128;
            // The partner pixel lies n to the left and n rows on, so the last n rows and first n
            // columns have none; the first n rows are left out as well. All of these stay at 128.
            // The division truncates towards zero: a difference of -4 gives -1 and grey 127, where
            // rounding down would give 126.
            if (y >= n && y < s.height - n && x >= n)
                grey = std::clamp(static_cast<int>(std::trunc((sum(x, y) - sum(x - n, y + n)) / 3.0)) + 128, 0, 255);
            for (int b = 0; b < 3; ++b)
                out.At(x, y, b) = static_cast<std::uint8_t>(grey);
        }
    return out;
}

// The most common level (value >> 3) of each colour in the (2 reach + 1) square around a pixel, edge
// pixels repeated, the lowest level on a tie, times 8.
SPixels ReferenceOilPaint(const SPixels& s, const SPixels& before, int reach)
{
    SPixels out = before;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            for (int b = 0; b < 3; ++b) {
                // There are 32 levels because 255 >> 3 is 31. The counters are int because a reach
                // of 8 covers 17 x 17 = 289 pixels, more than a byte can count; a reach of 4
                // covers only 81.
                int counts[32] = {};
                for (int dy = -reach; dy <= reach; ++dy)
                    for (int dx = -reach; dx <= reach; ++dx)
                        ++counts[s(x + dx, y + dy, b) >> 3];
                // max_element returns the first of equal maxima, which is what makes the lowest
                // level win a tie. The brightest possible result is 31 * 8 = 248.
                out.At(x, y, b) = static_cast<std::uint8_t>((std::max_element(counts, counts + 32) - counts) * 8);
            }
    return out;
}

SPixels ReferenceInvert(const SPixels& s, const SPixels& before)
{
    SPixels out = before;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            for (int b = 0; b < 3; ++b)
                out.At(x, y, b) = static_cast<std::uint8_t>(255 - s(x, y, b));
    return out;
}

SPixels ReferenceSepia(const SPixels& s, const SPixels& before)
{
    // A power curve scaled to 255 - b - c and lifted by c; a above 128 brightens the middle, a
    // below it darkens. Black becomes 0 in byte 0 and 70 in byte 2, while white becomes 185 and
    // 255. The cast truncates, so the added 0.5 rounds to nearest.
    auto curve = [](int a, int b, int c, int i) {
        const double v = std::pow(i / 255.0, 1.0 - (a - 128) / 255.0) * (255 - b - c) + 0.5;
        return std::clamp(c + static_cast<int>(v), 0, 255);
    };
    SPixels out = before;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
            const int grey = (s(x, y, 0) + s(x, y, 1) + s(x, y, 2)) / 3;
            out.At(x, y, 0) = static_cast<std::uint8_t>(curve(70, 70, 0, grey));
            out.At(x, y, 1) = static_cast<std::uint8_t>(grey);
            out.At(x, y, 2) = static_cast<std::uint8_t>(curve(180, 0, 70, grey));
        }
    return out;
}

// Runs over the length of expected, so actual must hold at least as many bytes. At width 37 and 3
// bytes per pixel, index 115 is pixel 38, reported as (1, 1) byte 1. An empty string means the two
// agree.
std::string Difference(const SPixels& expected, const std::vector<std::uint8_t>& actual)
{
    for (size_t i = 0; i < expected.bytes.size(); ++i)
        if (expected.bytes[i] != actual[i]) {
            const size_t pixel = i / expected.n;
            return "pixel (" + std::to_string(pixel % expected.width) + ", " + std::to_string(pixel / expected.width) +
                   ") byte " + std::to_string(i % expected.n) + ": expected " + std::to_string(expected.bytes[i]) +
                   ", got " + std::to_string(actual[i]);
        }
    return "";
}

} // namespace

// Every level of each filter kernel writes what the plain kernel writes, for 3- and 4-byte pixels,
// odd lengths, random rows and the extremes that saturate.
TEST(FilterKernels, EveryLevelMatchesPlain)
{
    const uint32_t seed = TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    // One generator serves all levels in turn, so each level sees different random rows; the plain
    // result is recomputed beside each of them.
    std::mt19937 rng(seed);
    for (int level : RunnableLevels())
        for (int bytes : {3, 4})
            for (int pixels : {0, 1, 5, 8, 13, 33, 100})
                for (int pattern = 0; pattern < 3; ++pattern) {
                    SCOPED_TRACE(std::string(LevelName(level)) + ", " + std::to_string(bytes) + " bytes, " +
                                 std::to_string(pixels) + " pixels, pattern " + std::to_string(pattern));
                    const size_t n = static_cast<size_t>(pixels) * bytes;
                    const size_t pad = 2 * static_cast<size_t>(bytes);  // two pixels either side
                    // Kernels that look at neighbours start pad bytes into the row and may read
                    // two pixels beyond either end. The others start at its first byte. With 0
                    // pixels the row still has its padding, but n is 0 and nothing may be written.
                    const auto row = Pattern(rng, n + 2 * pad, pattern);

                    std::vector<std::int16_t> plainWide(n), wide(n);
                    WidenBytes(plainWide.data(), row.data(), n);
                    g_widenBytesKernels[level](wide.data(), row.data(), n);
                    EXPECT_EQ(FirstDifference(plainWide, wide), "") << "widen";

                    const auto padded = Widened(row);
                    for (bool wideBlur : {false, true}) {
                        std::vector<std::int16_t> plain(n), fast(n);
                        SoftenAcross(plain.data(), padded.data() + pad, n, bytes, wideBlur);
                        g_softenAcrossKernels[level](fast.data(), padded.data() + pad, n, bytes, wideBlur);
                        EXPECT_EQ(FirstDifference(plain, fast), "") << "across, wide " << wideBlur;
                        std::vector<std::vector<std::int16_t>> rows;
                        std::vector<const std::int16_t*> pointers;
                        // For pattern 1 the rows alternate between pattern 1 and pattern 2, so
                        // even bytes run 0, 255, 0, 255, 0 down the column while odd ones stay at
                        // 255.
                        for (int k = 0; k < 5; ++k)
                            rows.push_back(Widened(Pattern(rng, n, pattern == 1 ? k % 2 + 1 : pattern)));
                        for (auto& r : rows)
                            pointers.push_back(r.data());
                        std::vector<std::uint8_t> downPlain(n), down(n);
                        SoftenDown(downPlain.data(), pointers.data(), n, wideBlur);
                        g_softenDownKernels[level](down.data(), pointers.data(), n, wideBlur);
                        EXPECT_EQ(FirstDifference(downPlain, down), "") << "down, wide " << wideBlur;
                    }

                    const auto above = Widened(Pattern(rng, n + 2 * pad, pattern));
                    const auto below = Widened(Pattern(rng, n + 2 * pad, pattern == 1 ? 2 : pattern));
                    // Strength 1000 makes the products wrap past 16 bits.
                    for (int strength : {0, 4, 128, 256, 1000}) {
                        // Same derivation as in ReferenceSharpen. Strengths 0 and 4 both end at d
                        // = 64 and e = 0; strength 1000 gives c = 375, d = 808 and e = 93, and 255
                        // * 808 is far above 65535.
                        const int c = strength * 96 >> 8;
                        const auto d = static_cast<std::uint16_t>(((c + 32) >> 2) * 8);
                        const auto e = static_cast<std::uint16_t>(c >> 2);
                        std::vector<std::uint8_t> plain(n), fast(n);
                        SharpenRow(plain.data(), above.data() + pad, padded.data() + pad, below.data() + pad, n, bytes,
                                   d, e);
                        g_sharpenRowKernels[level](fast.data(), above.data() + pad, padded.data() + pad,
                                                   below.data() + pad, n, bytes, d, e);
                        EXPECT_EQ(FirstDifference(plain, fast), "") << "sharpen " << strength;
                    }

                    const auto there = Pattern(rng, n, pattern == 1 ? 2 : pattern);
                    // Both outputs start from the same random bytes, so bytes that neither version
                    // writes compare equal and a byte written by just one of them is very likely
                    // to differ.
                    std::vector<std::uint8_t> embossPlain = RandomBytes(rng, n), emboss = embossPlain;
                    EmbossRow(embossPlain.data(), row.data(), there.data(), pixels, bytes);
                    g_embossRowKernels[level](emboss.data(), row.data(), there.data(), pixels, bytes);
                    EXPECT_EQ(FirstDifference(embossPlain, emboss), "") << "emboss";

                    std::vector<std::uint8_t> invertPlain = RandomBytes(rng, n), invert = invertPlain;
                    InvertRow(invertPlain.data(), row.data(), pixels, bytes);
                    g_invertRowKernels[level](invert.data(), row.data(), pixels, bytes);
                    EXPECT_EQ(FirstDifference(invertPlain, invert), "") << "invert";
                    // Inverts with the kernel, then back with the plain function, source and
                    // destination being the same buffer. Since 255 - (255 - x) = x, the row must
                    // come back unchanged.
                    std::vector<std::uint8_t> inPlace(row.begin(), row.begin() + static_cast<ptrdiff_t>(n));
                    g_invertRowKernels[level](inPlace.data(), inPlace.data(), pixels, bytes);
                    InvertRow(inPlace.data(), inPlace.data(), pixels, bytes);
                    EXPECT_TRUE(std::equal(inPlace.begin(), inPlace.end(), row.begin())) << "invert in place";

                    std::vector<std::uint8_t> greyPlain = RandomBytes(rng, n), grey = greyPlain;
                    GreyRow(greyPlain.data(), row.data(), pixels, bytes);
                    g_greyRowKernels[level](grey.data(), row.data(), pixels, bytes);
                    EXPECT_EQ(FirstDifference(greyPlain, grey), "") << "grey";
                    // Grey cannot be undone the way inversion can, so the in-place check needs a
                    // second copy run through the plain function.
                    std::vector<std::uint8_t> greyInPlacePlain(row.begin(), row.begin() + static_cast<ptrdiff_t>(n));
                    std::vector<std::uint8_t> greyInPlace = greyInPlacePlain;
                    GreyRow(greyInPlacePlain.data(), greyInPlacePlain.data(), pixels, bytes);
                    g_greyRowKernels[level](greyInPlace.data(), greyInPlace.data(), pixels, bytes);
                    EXPECT_EQ(FirstDifference(greyInPlacePlain, greyInPlace), "") << "grey in place";

                    // The gain's ends and the 16-bit boundaries it crosses, with offsets that clamp both ways.
                    for (int gain : {0, 1, 65535, 65536, 98304, 147456, kBrightnessGainLimit - 1})
                        for (int offset : {-kBrightnessOffsetLimit, -192, 0, 77, kBrightnessOffsetLimit}) {
                            // Brightness gets a byte count and no pixel size, so a fourth byte is
                            // treated like a colour byte.
                            std::vector<std::uint8_t> plain(n), fast(n);
                            BrightnessBytes(plain.data(), row.data(), n, gain, offset);
                            g_brightnessBytesKernels[level](fast.data(), row.data(), n, gain, offset);
                            EXPECT_EQ(FirstDifference(plain, fast), "") << "brightness " << gain << " " << offset;
                        }
                }
}

// Soften, sharpen, emboss, invert, oil paint and sepia on 24- and 32-bit pictures at every level write what
// their definitions give, computed here pixel by pixel: soften and sharpen work at both depths.
TEST(FilterKernels, FiltersMatchTheirDefinitionsAtEveryDepth)
{
    const uint32_t seed = TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    struct SFilter
    {
        const char* name;
        std::function<void(CRasterImage*, CRasterImage*)> run;
        // Receives the destination as it was before the run, because several filters leave its
        // fourth byte alone. The soften and sharpen references define all bytes from the source
        // and ignore it.
        std::function<SPixels(const SPixels& source, const SPixels& before)> expected;
    };
    const SFilter filters[] = {
        {"soften", [](CRasterImage* s, CRasterImage* d) { EXPECT_EQ(ApplySoften(s, d, 0), 0); },
         [](const SPixels& s, const SPixels&) { return ReferenceSoften(s, false); }},
        {"soften wide", [](CRasterImage* s, CRasterImage* d) { EXPECT_EQ(ApplySoften(s, d, 1), 0); },
         [](const SPixels& s, const SPixels&) { return ReferenceSoften(s, true); }},
        {"sharpen 256", [](CRasterImage* s, CRasterImage* d) { ApplySharpen(s, d, 256); },
         [](const SPixels& s, const SPixels&) { return ReferenceSharpen(s, 256); }},
        {"sharpen 100", [](CRasterImage* s, CRasterImage* d) { ApplySharpen(s, d, 100); },
         [](const SPixels& s, const SPixels&) { return ReferenceSharpen(s, 100); }},
        {"emboss 2", [](CRasterImage* s, CRasterImage* d) { ApplyEmboss(s, d, 2); },
         [](const SPixels& s, const SPixels& b) { return ReferenceEmboss(s, b, 2); }},
        {"emboss 3", [](CRasterImage* s, CRasterImage* d) { ApplyEmboss(s, d, 3); },
         [](const SPixels& s, const SPixels& b) { return ReferenceEmboss(s, b, 3); }},
        {"invert", InvertImage, ReferenceInvert},
        {"oil paint 1", [](CRasterImage* s, CRasterImage* d) { ApplyOilPaint(s, d, 1); },
         [](const SPixels& s, const SPixels& b) { return ReferenceOilPaint(s, b, 1); }},
        {"oil paint 4", [](CRasterImage* s, CRasterImage* d) { ApplyOilPaint(s, d, 4); },
         [](const SPixels& s, const SPixels& b) { return ReferenceOilPaint(s, b, 4); }},
        // Beyond byte counts: the general path.
        {"oil paint 8", [](CRasterImage* s, CRasterImage* d) { ApplyOilPaint(s, d, 8); },
         [](const SPixels& s, const SPixels& b) { return ReferenceOilPaint(s, b, 8); }},
        {"sepia", ApplySepia, ReferenceSepia},
    };
    for (int bpp : {24, 32})
        for (auto [w, h] : {std::pair{37, 21}, std::pair{16, 16}}) {
            auto source = RandomPicture(rng, w, h, bpp);
            // Strong edges too: a bright block on black, which drives the products to their ends.
            for (int y = 5; y < 12; ++y)
                std::fill_n(source->pixels + static_cast<ptrdiff_t>(y) * source->pitch + 3 * (bpp / 8), 6 * (bpp / 8), 255);
            // The bright block covers columns 3 to 8 of rows 5 to 11, and this black band starts
            // right under it at row 12. Both fit in the 16 x 16 picture, and both set the fourth
            // byte too.
            for (int y = 12; y < 15; ++y)
                std::fill_n(source->pixels + static_cast<ptrdiff_t>(y) * source->pitch, static_cast<size_t>(w) * (bpp / 8), 0);
            for (const SFilter& f : filters)
                for (int level : RunnableLevels()) {
                    SCOPED_TRACE(std::string(f.name) + ", " + std::to_string(w) + "x" + std::to_string(h) + "x" +
                                 std::to_string(bpp) + ", " + LevelName(level));
                    // Must be in place before the filter runs, and lasts to the end of this pass,
                    // so the next one starts from the restored level.
                    CLevel scope(level);
                    auto out = RandomPicture(rng, w, h, bpp);
                    // Has to be copied before the run, which overwrites the picture.
                    const SPixels before = Pixels(*out);
                    f.run(source.get(), out.get());
                    EXPECT_EQ(Difference(f.expected(Pixels(*source), before), PixelBytes(*out)), "");
                }
        }
}

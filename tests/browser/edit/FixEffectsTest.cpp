/*
 * Checks the fix effects on small pictures computed from a formula, so every expected byte can be
 * worked out or made a second way. Point effects are compared with arithmetic done in the test,
 * sharpening and softening with direct calls of the filters. Apply runs an effect and hands its
 * result to the caller, and SamePixels compares two pictures row by row.
 */
#include "Main/browser/edit/PictureFixes.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/imageops/PictureFilters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// A picture whose bytes follow the formula, made in code.
std::unique_ptr<CRasterImage> Picture(int w, int h, int bpp, int seed)
{
    auto p = std::make_unique<CRasterImage>(w, h, bpp);
    // x counts bytes, not pixels, and rows are stepped by pitch, which may exceed the bytes used.
    // With seed 1, byte 2 of row 1 is 74 + 91 + 13 = 178; larger sums wrap at 256.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * bpp / 8; ++x)
            p->pixels[y * p->pitch + x] = static_cast<std::uint8_t>((x * 37 + y * 91 + seed * 13) % 256);
    return p;
}

bool SamePixels(const CRasterImage& a, const CRasterImage& b)
{
    // Equal sizes and depths come first, since the row length below is taken from one picture and
    // used for both.
    if (a.width != b.width || a.height != b.height || a.bpp != b.bpp)
        return false;
    // Each picture is stepped by its own pitch and only the used bytes are compared, so padding
    // cannot make equal pictures differ.
    for (int y = 0; y < a.height; ++y)
        if (std::memcmp(a.pixels + y * a.pitch, b.pixels + y * b.pitch, a.width * a.bpp / 8) != 0)
            return false;
    return true;
}

std::unique_ptr<CRasterImage> Apply(CRasterImage* source, int effect, int p1 = 0, int p2 = 0)
{
    std::unique_ptr<CImageBase> made;
    // The returned pointer only tells success; the new picture is owned by made and passed on from
    // there. Callers use the result unchecked, so refused effects are tested by calling
    // ApplyFixEffect directly.
    CImageBase* out = ApplyFixEffect(nullptr, source, effect, p1, p2, &made);
    EXPECT_NE(out, nullptr);
    return std::unique_ptr<CRasterImage>(static_cast<CRasterImage*>(made.release()));
}

} // namespace

TEST(FixEffects, PointEffectsExactOnATinyPicture)
{
    auto source = Picture(3, 2, 24, 1);
    auto grey = Apply(source.get(), 4);
    auto negative = Apply(source.get(), 7);
    auto equalised = Apply(source.get(), 5);
    // Equalisation: each value maps to (values below it) x 255 / (3 x pixels).
    int below[256] = {};
    // Each byte raises the count of every value above it, so equal values do not count. The three
    // channels share one table of 18 bytes: the lowest, 13, maps to 0, and the highest, 252, has
    // 17 below it and maps to 17 x 255 / 18 = 240.
    for (int y = 0; y < 2; ++y)
        for (int i = 0; i < 9; ++i)
            for (int v = source->pixels[y * source->pitch + i] + 1; v < 256; ++v)
                ++below[v];
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const std::uint8_t* s = source->pixels + y * source->pitch + 3 * x;
            const std::uint8_t* g = grey->pixels + y * grey->pitch + 3 * x;
            const std::uint8_t* n = negative->pixels + y * negative->pitch + 3 * x;
            const std::uint8_t* e = equalised->pixels + y * equalised->pitch + 3 * x;
            for (int c = 0; c < 3; ++c) {
                // A plain mean in whole numbers: the first pixel, 13, 50, 87, gives 50 in all
                // three channels.
                EXPECT_EQ(g[c], (s[0] + s[1] + s[2]) / 3);
                EXPECT_EQ(n[c], 255 - s[c]);
                EXPECT_EQ(e[c], below[s[c]] * 255 / 18);
            }
        }
}

TEST(FixEffects, BrightnessAndContrastAtTheirEndsAndUnknownEffectsRefused)
{
    auto source = Picture(4, 4, 32, 2);
    auto same = Apply(source.get(), 0, 0, 0);
    EXPECT_TRUE(SamePixels(*same, *source)) << "0 and 0 is a copy";
    auto bright = Apply(source.get(), 0, 128, 0);
    auto dark = Apply(source.get(), 0, -128, 0);
    for (int y = 0; y < 4; ++y)
        for (int i = 0; i < 16; ++i) {
            // The fourth byte of a 32-bit pixel is no colour channel and is left out.
            if (i % 4 == 3)
                continue;
            const int v = source->pixels[y * source->pitch + i];
            // Equality is allowed, as a byte already at 255 cannot rise, nor one at 0 fall.
            EXPECT_GE(bright->pixels[y * bright->pitch + i], v);
            EXPECT_LE(dark->pixels[y * dark->pitch + i], v);
        }
    std::unique_ptr<CImageBase> made;
    EXPECT_EQ(ApplyFixEffect(nullptr, source.get(), 1, 0, 0, &made), nullptr) << "effect 1 is no effect";
    EXPECT_EQ(ApplyFixEffect(nullptr, source.get(), 10, 0, 0, &made), nullptr);
    EXPECT_EQ(ApplyFixEffect(nullptr, nullptr, 4, 0, 0, &made), nullptr);
}

TEST(FixEffects, SharpenSixtyFourIsTwoPassesAndSoftenMinusFortyOneWidePass)
{
    auto source = Picture(24, 20, 24, 3);
    // 64: sharpen with 128, twice.
    CRasterImage once(24, 20, 24), twice(24, 20, 24);
    // The second pass reads the first one's output, so the order matters. The passes add up to
    // four times the parameter: 64 gives 128 + 128, 20 gives a single 80.
    ApplySharpen(source.get(), &once, 128);
    ApplySharpen(&once, &twice, 128);
    auto sharpened = Apply(source.get(), 3, 64);
    EXPECT_TRUE(SamePixels(*sharpened, twice));
    // 20: one pass with 80.
    CRasterImage single(24, 20, 24);
    ApplySharpen(source.get(), &single, 80);
    EXPECT_TRUE(SamePixels(*Apply(source.get(), 3, 20), single));
    // -40: the 5 x 5 kernel once; -20: the 3 x 3 kernel; -64: 5 x 5 twice.
    CRasterImage wide(24, 20, 24), narrow(24, 20, 24), wide2(24, 20, 24);
    // Effect 3 sharpens for a positive parameter and softens for a negative one. The last argument
    // picks the kernel, 1 for the wide and 0 for the narrow.
    ApplySoften(source.get(), &wide, 1);
    ApplySoften(source.get(), &narrow, 0);
    ApplySoften(&wide, &wide2, 1);
    EXPECT_TRUE(SamePixels(*Apply(source.get(), 3, -40), wide));
    EXPECT_TRUE(SamePixels(*Apply(source.get(), 3, -20), narrow));
    EXPECT_TRUE(SamePixels(*Apply(source.get(), 3, -64), wide2));
}

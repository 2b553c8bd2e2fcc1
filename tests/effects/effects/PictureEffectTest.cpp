#include "Main/core/imageops/PictureFilters.h"
#include "Main/effects/effects/AnimatedEffects.h"
#include "Main/effects/effects/PictureEffect.h"
#include "Main/effects/effects/PixelEffects.h"
#include "Main/effects/effects/ScaleImageRect.h"
#include "tests/effects/effects/EffectTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>

namespace {

constexpr int kMiddle = 21845;  // a third of the way
const int kProgresses[] = {0, kMiddle, 65536};

// What an effect draws from the source at a progress, computed here without the effect's code;
// empty where the table test only compares levels.
using Expected = std::function<std::unique_ptr<CRasterImage>(CRasterImage& source, int progress)>;

std::unique_ptr<CRasterImage> MapBytes(CRasterImage& source, const std::function<int(int c, const std::uint8_t* px)>& f)
{
    auto out = FilledPicture(source.width, source.height, source.bpp, 0);
    for (int y = 0; y < source.height; ++y)
        for (int x = 0; x < source.width; ++x)
            for (int c = 0; c < 3; ++c)
                PixelAt(*out, x, y)[c] = static_cast<std::uint8_t>(f(c, PixelAt(source, x, y)));
    return out;
}

std::unique_ptr<CRasterImage> Copy(CRasterImage& source)
{
    return MapBytes(source, [](int c, const std::uint8_t* p) { return p[c]; });
}

std::unique_ptr<CRasterImage> Moved(CRasterImage& source, const std::function<std::pair<int, int>(int x, int y)>& from)
{
    auto out = FilledPicture(source.width, source.height, source.bpp, 0);
    for (int y = 0; y < source.height; ++y)
        for (int x = 0; x < source.width; ++x) {
            const auto [sx, sy] = from(x, y);
            std::copy_n(PixelAt(source, sx, sy), 3, PixelAt(*out, x, y));
        }
    return out;
}

std::unique_ptr<CRasterImage> Fade(CRasterImage& source, int progress, int first, bool fromColour)
{
    return MapBytes(source, [&](int c, const std::uint8_t* p) {
        const int a = fromColour ? first : p[c], b = fromColour ? p[c] : first;
        return a + (((b - a) * progress) >> 16);
    });
}

std::unique_ptr<CRasterImage> Filtered(CRasterImage& source, void (*filter)(CImageBase*, CImageBase*))
{
    auto out = FilledPicture(source.width, source.height, source.bpp, 0);
    filter(&source, out.get());
    return out;
}

// The expected output of every type, where it can be stated without running the effect.
Expected ExpectedFor(int type)
{
    switch (type) {
    case 0:
    case 1:
        return [type](CRasterImage& s, int p) {
            const int amount = type == 1 ? p : 65536 - p;
            if (amount == 0)
                return Copy(s);
            auto out = FilledPicture(s.width, s.height, s.bpp, 0);
            const int dx = (amount * (s.width >> 3)) >> 8, dy = (amount * (s.height >> 3)) >> 8;
            const int rect[4] = {dx, dy, s.width * 256 - dx, s.height * 256 - dy};
            ScaleImageRect(out.get(), &s, rect);
            return out;
        };
    case 2:
        return [](CRasterImage& s, int) { return MapBytes(s, [](int c, const std::uint8_t* p) { return std::min(255, p[c] * 52428 >> 16); }); };
    case 3:
        return [](CRasterImage& s, int) { return MapBytes(s, [](int c, const std::uint8_t* p) { return std::min(255, p[c] * 78643 >> 16); }); };
    case 4:
        return [](CRasterImage& s, int) { return MapBytes(s, [](int c, const std::uint8_t* p) { return p[c] < 128 ? 0 : 255; }); };
    case 5:
        return [](CRasterImage& s, int) { return MapBytes(s, [](int, const std::uint8_t* p) { return (p[0] + p[1] + p[2]) / 3; }); };
    case 9: return [](CRasterImage& s, int p) { return Fade(s, p, 0, true); };
    case 10: return [](CRasterImage& s, int p) { return Fade(s, p, 255, true); };
    case 11: return [](CRasterImage& s, int p) { return Fade(s, p, 0, false); };
    case 12: return [](CRasterImage& s, int p) { return Fade(s, p, 255, false); };
    case 13:
        return [](CRasterImage& s, int) { return Moved(s, [&](int x, int y) { return std::pair{s.width - 1 - x, y}; }); };
    case 14:
        return [](CRasterImage& s, int) { return Moved(s, [&](int x, int y) { return std::pair{x, s.height - 1 - y}; }); };
    case 15:
        return [](CRasterImage& s, int) {
            return Moved(s, [&](int x, int y) { return std::pair{s.width - 1 - x, s.height - 1 - y}; });
        };
    case 18:
        return [](CRasterImage& s, int) {
            auto out = FilledPicture(s.width, s.height, s.bpp, 0);
            ApplyEmboss(&s, out.get(), 2);
            return out;
        };
    case 20: return [](CRasterImage& s, int) { return Filtered(s, InvertImage); };
    case 21: return [](CRasterImage& s, int) { return Filtered(s, ApplySepia); };
    default:
        return {};
    }
}

// What progress 0 shows where the effect follows the progress; null where it draws its full result
// at every progress.
bool StartsOnSource(int type)
{
    return type == 1 || type == 6 || type == 7 || type == 8 || type == 11 || type == 12;
}

std::unique_ptr<CRasterImage> RunEffect(int type, int level, CRasterImage& source, int progress)
{
    CLevelScope scope(level);
    std::srand(TestSeed()); // the animations draw from the C runtime's generator; callers trace the seed
    auto effect = CreatePictureEffect(type);
    auto out = FilledPicture(source.width, source.height, source.bpp, 0x5A);
    effect->Apply(&source, out.get(), progress);
    return out;
}

} // namespace

// Every type at progress 0, a middle value and 65536 on small pictures of odd sizes, at every
// processor level: levels agree within 1, outputs match what the type means, and the types that
// ignore the progress draw the same at every progress.
TEST(PictureEffects, EveryTypeAtTheEndsAndMiddleAtEveryLevel)
{
    const std::uint32_t seed = TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    for (int bpp : {24, 32})
        for (auto [w, h] : {std::pair{7, 5}, std::pair{17, 19}}) {
            auto source = RandomPicture(rng, w, h, bpp);
            for (int type = 0; type < kPictureEffectTypeCount; ++type) {
                const Expected expected = ExpectedFor(type);
                for (int p : kProgresses) {
                    SCOPED_TRACE("type " + std::to_string(type) + ", progress " + std::to_string(p) + ", " +
                                 std::to_string(w) + "x" + std::to_string(h) + "x" + std::to_string(bpp));
                    auto plain = RunEffect(type, 0, *source, p);
                    for (int level : RunnableLevels()) {
                        auto out = RunEffect(type, level, *source, p);
                        EXPECT_EQ(FirstDifference(*plain, *out, 1), "") << "level " << level;
                    }
                    if (expected) {
                        auto want = expected(*source, p);
                        EXPECT_EQ(FirstDifference(*want, *plain), "");
                    }
                    if (p == 0 && StartsOnSource(type)) {
                        EXPECT_EQ(FirstDifference(*source, *plain), "");
                    }
                    if (p == 65536 && (type == 0 || type == 9 || type == 10)) {
                        EXPECT_EQ(FirstDifference(*source, *plain), "");
                    }
                }
            }
        }
}

// The worked values of the colour maps and the grey.
TEST(PictureEffects, ColourMapsAndGreyWorkedValues)
{
    struct SCase
    {
        int type;
        int in;
        int out;
    };
    const SCase cases[] = {{2, 255, 203}, {2, 100, 79}, {3, 200, 239}, {3, 212, 254},
                           {3, 213, 255}, {4, 127, 0},  {4, 128, 255}};
    for (const SCase& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " of " + std::to_string(c.in));
        auto source = FilledPicture(3, 2, 32, static_cast<std::uint8_t>(c.in));
        auto out = FilledPicture(3, 2, 32, 0x11);
        CreatePictureEffect(c.type)->Apply(source.get(), out.get(), 1234);
        EXPECT_EQ(PixelAt(*out, 2, 1)[1], c.out);
        EXPECT_EQ(PixelAt(*out, 2, 1)[3], 0x11) << "the fourth byte keeps its value";
    }
    auto source = FilledPicture(1, 1, 24, 0);
    std::copy_n(std::array<std::uint8_t, 3>{10, 20, 31}.data(), 3, PixelAt(*source, 0, 0));
    auto out = FilledPicture(1, 1, 24, 0);
    MakeGreyImage(source.get(), out.get());
    EXPECT_EQ(ColourBytes(*out), (std::vector<std::uint8_t>{20, 20, 20}));
}

// Zoom in ends on the inner three quarters of the picture enlarged, which is what ScaleImageRect
// draws for the rectangle inset by one eighth.
TEST(PictureEffects, ZoomInEndsOnTheInsetRectangle)
{
    const std::uint32_t seed = TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    auto source = RandomPicture(rng, 64, 48, 32);
    auto out = FilledPicture(64, 48, 32, 0);
    CreatePictureEffect(1)->Apply(source.get(), out.get(), 65536);
    auto want = FilledPicture(64, 48, 32, 0);
    const int rect[4] = {8 * 256, 6 * 256, 56 * 256, 42 * 256};
    ScaleImageRect(want.get(), source.get(), rect);
    EXPECT_EQ(FirstDifference(*want, *out), "");
}

// A square picture turned a quarter comes back at its own size unscaled: the turns are exact.
TEST(PictureEffects, QuarterTurnsOfASquare)
{
    const std::uint32_t seed = TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    auto source = RandomPicture(rng, 5, 5, 24);
    for (int type : {16, 17}) {
        auto out = FilledPicture(5, 5, 24, 0);
        CreatePictureEffect(type)->Apply(source.get(), out.get(), 0);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x) {
                // Clockwise: output (x, y) is source (y, 4 - x); counter-clockwise: (4 - y, x).
                const auto* s = type == 16 ? PixelAt(*source, y, 4 - x) : PixelAt(*source, 4 - y, x);
                ASSERT_TRUE(std::equal(s, s + 3, PixelAt(*out, x, y))) << type << " at " << x << "," << y;
            }
    }
}

// Out-of-range types make the plasma; null pictures, pictures of different sizes or depths and
// pictures without pixels draw nothing and do not fail.
TEST(PictureEffects, FactoryAndBadPictures)
{
    for (int type : {23, -1, 8, 1000})
        EXPECT_NE(dynamic_cast<CPlasmaEffect*>(CreatePictureEffect(type).get()), nullptr) << type;
    EXPECT_NE(dynamic_cast<CRippleEffect*>(CreatePictureEffect(6).get()), nullptr);
    EXPECT_NE(dynamic_cast<CFireEffect*>(CreatePictureEffect(7).get()), nullptr);

    const std::uint32_t seed = TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    auto source = RandomPicture(rng, 7, 5, 32);
    for (int type = 0; type < kPictureEffectTypeCount; ++type) {
        SCOPED_TRACE(type);
        auto effect = CreatePictureEffect(type);
        auto narrow = FilledPicture(6, 5, 32, 0x5A);
        auto shallow = FilledPicture(7, 5, 24, 0x5A);
        CRasterImage empty(0, 0, 32);
        effect->Apply(nullptr, narrow.get(), 30000);
        effect->Apply(source.get(), nullptr, 30000);
        effect->Apply(source.get(), narrow.get(), 30000);
        effect->Apply(source.get(), shallow.get(), 30000);
        effect->Apply(source.get(), &empty, 30000);
        for (auto* p : {narrow.get(), shallow.get()})
            for (std::uint8_t b : ColourBytes(*p))
                ASSERT_EQ(b, 0x5A);
    }
}

// Progress is clamped: values below 0 act as 0 and above 65536 as 65536. The animations copy the
// source at 0 and animate above it; Prepare builds their state once a size has been seen, and
// Release drops it.
TEST(PictureEffects, ProgressRangeAndAnimationState)
{
    const std::uint32_t seed = TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    auto source = RandomPicture(rng, 9, 7, 32);
    for (int type = 0; type < kPictureEffectTypeCount; ++type) {
        SCOPED_TRACE(type);
        auto low = RunEffect(type, 0, *source, -5000);
        auto zero = RunEffect(type, 0, *source, 0);
        auto high = RunEffect(type, 0, *source, 1 << 30);
        auto end = RunEffect(type, 0, *source, 65536);
        EXPECT_EQ(FirstDifference(*zero, *low), "");
        EXPECT_EQ(FirstDifference(*end, *high), "");
    }
    for (int type : {6, 7, 8}) {
        SCOPED_TRACE(type);
        auto effect = CreatePictureEffect(type);
        EXPECT_FALSE(effect->Prepare()) << "no size seen yet";
        auto out = FilledPicture(9, 7, 32, 0);
        std::srand(seed);
        for (int i = 0; i < 3; ++i)
            effect->Apply(source.get(), out.get(), 1);
        EXPECT_EQ(effect->prepared, 1);
        EXPECT_NE(FirstDifference(*source, *out), "") << "the animation draws over the picture";
        effect->Release();
        EXPECT_EQ(effect->prepared, 0);
        EXPECT_TRUE(effect->Prepare());
        EXPECT_EQ(effect->prepared, 1);
    }
}

// The ripple drops its first stone on the first step and redraws from the water at rest when the
// picture is too small to have interior cells.
TEST(PictureEffects, RippleOnTinyPicturesShowsTheSource)
{
    const std::uint32_t seed = TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    for (auto [w, h] : {std::pair{1, 1}, std::pair{2, 5}, std::pair{5, 2}}) {
        auto source = RandomPicture(rng, w, h, 24);
        auto out = FilledPicture(w, h, 24, 0x5A);
        auto effect = CreatePictureEffect(6);
        for (int i = 0; i < 25; ++i)
            effect->Apply(source.get(), out.get(), 100);
        EXPECT_EQ(FirstDifference(*source, *out), "") << w << "x" << h;
    }
}

// The holder's progress: a share of the duration in 16.16, complete at or past the end and for a
// duration of 0.
TEST(PictureEffects, EffectProgressOfTime)
{
    EXPECT_EQ(EffectProgress(0, 1000), 0);
    EXPECT_EQ(EffectProgress(500, 1000), 32768);
    EXPECT_EQ(EffectProgress(999, 1000), 65470);
    EXPECT_EQ(EffectProgress(5000, 1000), 65536);
    EXPECT_EQ(EffectProgress(0, 0), 65536);
    EXPECT_EQ(EffectProgress(0xFFFFFFFFu, 0xFFFFFFFFu), 65536);
}

// The fire's heat spreads as its column-by-column definition says, though the rows are walked,
// at every level.
TEST(PictureEffects, FireSpreadMatchesTheColumnWalk)
{
    const std::uint32_t seed = TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    const std::pair<int, int> sizes[] = {{1, 6}, {2, 7}, {3, 5}, {4, 8}, {5, 6}, {33, 12}};
    for (int level : RunnableLevels())
        for (auto [w, rows] : sizes) {
            SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(rows) + ", level " + std::to_string(level));
            CLevelScope scope(level);
            const size_t n = static_cast<size_t>(w) * rows + 4;
            std::vector<std::uint8_t> heat(n), reference, scratch(n);
            for (size_t i = 2; i < n - 2; ++i)
                heat[i] = static_cast<std::uint8_t>(rng() % 255);
            reference = heat;
            std::uint8_t* h = reference.data() + 2;
            for (int i = 0; i < w; ++i)
                for (int r = 2; r <= rows - 2; ++r) {
                    const std::ptrdiff_t k = static_cast<std::ptrdiff_t>(r) * w + i;
                    h[k + w] = static_cast<std::uint8_t>(
                        (h[k - w] + h[k - 2] + h[k + 2] + h[k - 1] + h[k + 1] + h[k] + h[k + w]) / 7);
                }
            SpreadHeat(heat.data() + 2, w, rows, scratch.data() + 2);
            EXPECT_EQ(heat, reference);
        }
}

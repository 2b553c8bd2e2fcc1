#include "Main/effects/Transition.h"
#include "tests/effects/EffectTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

const int kProgresses[] = {0, 21845, 40000, 65535, 65536};

// The middle frames of the simple families computed here from their definitions: the pixel of the
// output at (x, y) as (picture, x, y) with 0 the old and 1 the new picture, or a blend weight.
struct SSource
{
    int picture;  // 0 old, 1 new, 2 blend of old towards new by `weight`
    int x, y;
    std::uint32_t weight = 0;
};
using Reference = std::function<SSource(int x, int y, int W, int H, int p)>;

SSource Old(int x, int y) { return {0, x, y}; }
SSource New(int x, int y) { return {1, x, y}; }

// The soft wipe of a type: a band of size / divisor rows or columns blending between the pictures.
Reference SoftWipe(int type)
{
    static constexpr int kVariant[8] = {0, 1, 3, 2, 0, 1, 3, 2};
    const int variant = kVariant[type], divisor = type < 4 ? 2 : 4;
    return [=](int x, int y, int W, int H, int p) -> SSource {
        const bool rows = variant < 2;
        const int size = rows ? H : W, i = rows ? y : x;
        const int L = size / divisor, m = L / 2;
        if (variant == 0 || variant == 2) {
            const int b = size - (p * static_cast<std::int64_t>(size + L) >> 16);
            const int e = std::min(size, b + 2 * m);
            if (i < std::max(0, b))
                return Old(x, y);
            if (i >= e)
                return New(x, y);
            return {2, x, y, static_cast<std::uint32_t>(((i - b) << 16) / L)};
        }
        int e = p * static_cast<std::int64_t>(size + L) >> 16;
        const int b = e - 2 * m;
        e = std::min(e, size);
        if (i < std::max(0, b))
            return New(x, y);
        if (i >= e)
            return Old(x, y);
        // The new picture gives way to the old one across the band.
        return {3, x, y, static_cast<std::uint32_t>(((i - b) << 16) / L)};
    };
}

Reference ReferenceFor(int type)
{
    if (type >= 0 && type <= 7)
        return SoftWipe(type);
    if (type == 20)
        return [](int x, int y, int, int, int p) { return SSource{2, x, y, static_cast<std::uint32_t>(p)}; };
    if (type >= 8 && type <= 11) {
        static constexpr int kVariant[4] = {0, 1, 3, 2};
        const int v = kVariant[type - 8];
        return [v](int x, int y, int W, int H, int p) {
            const int k = (static_cast<std::int64_t>(v < 2 ? H : W) * p) >> 16;
            switch (v) {
            case 0: return y < H - k ? Old(x, y) : New(x, y - (H - k));
            case 1: return y < k ? New(x, y + H - k) : Old(x, y);
            case 2: return x < W - k ? Old(x, y) : New(x - (W - k), y);
            default: return x < k ? New(x + W - k, y) : Old(x, y);
            }
        };
    }
    if (type >= 37 && type <= 40) {
        const int v = type - 37;
        return [v](int x, int y, int W, int H, int p) {
            const int k = (static_cast<std::int64_t>(v < 2 ? W : H) * p) >> 16;
            switch (v) {
            case 0: return x < k ? New(x + W - k, y) : Old(x - k, y);
            case 1: return x < W - k ? Old(x + k, y) : New(x - (W - k), y);
            case 2: return y < k ? New(x, y + H - k) : Old(x, y - k);
            default: return y < H - k ? Old(x, y + k) : New(x, y - (H - k));
            }
        };
    }
    return {};
}

std::unique_ptr<CRasterImage> Render(const Reference& ref, CRasterImage& from, CRasterImage& to, int p)
{
    auto out = FilledPicture(from.width, from.height, from.bpp, 0);
    for (int y = 0; y < from.height; ++y)
        for (int x = 0; x < from.width; ++x) {
            const SSource s = ref(x, y, from.width, from.height, p);
            for (int c = 0; c < 3; ++c) {
                const int f = PixelAt(from, s.x, s.y)[c], t = PixelAt(to, s.x, s.y)[c];
                int v = s.picture == 0 ? f : s.picture == 1 ? t : 0;
                if (s.picture == 2)
                    v = f + (((t - f) * static_cast<std::int64_t>(s.weight)) >> 16);
                if (s.picture == 3)
                    v = t + (((f - t) * static_cast<std::int64_t>(s.weight)) >> 16);
                PixelAt(*out, x, y)[c] = static_cast<std::uint8_t>(v);
            }
        }
    return out;
}

std::unique_ptr<CRasterImage> RunTransition(int type, int level, CRasterImage& from, CRasterImage& to, int progress)
{
    CLevelScope scope(level);
    auto transition = CreateTransition(type);
    auto out = FilledPicture(from.width, from.height, from.bpp, 0x5A);
    transition->Apply(&from, &to, out.get(), progress);
    return out;
}

} // namespace

// Every type at the ends and in the middle on small pictures of odd sizes at every level: the old
// picture at 0, the new one at 65536, levels within 1 of each other, and the cross-fade, soft wipes,
// covers and pushes equal to their definitions in between.
TEST(Transitions, EveryTypeAtTheEndsAndMiddleAtEveryLevel)
{
    const std::uint32_t seed = TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    for (int bpp : {24, 32})
        for (auto [w, h] : {std::pair{7, 5}, std::pair{19, 17}, std::pair{1, 3}}) {
            auto from = RandomPicture(rng, w, h, bpp);
            auto to = RandomPicture(rng, w, h, bpp);
            for (int type = 0; type < kTransitionTypeCount; ++type) {
                const Reference ref = ReferenceFor(type);
                for (int p : kProgresses) {
                    SCOPED_TRACE("type " + std::to_string(type) + ", progress " + std::to_string(p) + ", " +
                                 std::to_string(w) + "x" + std::to_string(h) + "x" + std::to_string(bpp));
                    auto plain = RunTransition(type, 0, *from, *to, p);
                    for (int level : RunnableLevels()) {
                        auto out = RunTransition(type, level, *from, *to, p);
                        EXPECT_EQ(FirstDifference(*plain, *out, 1), "") << "level " << level;
                    }
                    if (p == 0) {
                        EXPECT_EQ(FirstDifference(*from, *plain), "");
                    }
                    if (p == 65536) {
                        EXPECT_EQ(FirstDifference(*to, *plain), "");
                    }
                    if (ref && p != 65536 && !(type == 20 && p == 65535)) {
                        EXPECT_EQ(FirstDifference(*Render(ref, *from, *to, p), *plain), "");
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
    std::mt19937 rng(TestSeed());
    for (int type = 23; type <= 26; ++type)
        for (auto [w, h] : {std::pair{20, 21}, std::pair{7, 9}, std::pair{35, 34}}) {
            SCOPED_TRACE("type " + std::to_string(type) + ", " + std::to_string(w) + "x" + std::to_string(h));
            auto from = FilledPicture(w, h, 24, 10);
            auto to = FilledPicture(w, h, 24, 200);
            for (int p : {1, 20000, 50000, 65534}) {
                auto out = RunTransition(type, 0, *from, *to, p);
                for (std::uint8_t b : ColourBytes(*out))
                    ASSERT_TRUE(b == 10 || b == 200) << "progress " << p;
            }
        }
}

// Out-of-range types make the cross-fade; the factory sets the stored variant of each type; bad
// pictures leave the output untouched; progress outside the range is clamped.
TEST(Transitions, FactoryBadPicturesAndProgressRange)
{
    std::mt19937 rng(TestSeed());
    auto from = RandomPicture(rng, 9, 7, 32);
    auto to = RandomPicture(rng, 9, 7, 32);
    auto fade = RunTransition(20, 0, *from, *to, 30000);
    for (int type : {59, -5, 1 << 30})
        EXPECT_EQ(FirstDifference(*fade, *RunTransition(type, 0, *from, *to, 30000)), "") << type;
    struct SVariant
    {
        int type, variant;
    };
    for (SVariant v : {SVariant{2, 3}, {3, 2}, {6, 3}, {10, 3}, {27, 1}, {28, 0}, {31, 1}, {34, 0}, {35, 1}, {36, 0}})
        EXPECT_EQ(CreateTransition(v.type)->variant, v.variant) << v.type;

    for (int type = 0; type < kTransitionTypeCount; ++type) {
        SCOPED_TRACE(type);
        auto t = CreateTransition(type);
        auto small = RandomPicture(rng, 8, 7, 32);
        auto shallow = RandomPicture(rng, 9, 7, 24);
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
    EXPECT_EQ(TransitionProgress(480, 960), 32768);
    EXPECT_EQ(TransitionProgress(2000, 960), 65536);
    EXPECT_EQ(TransitionProgress(40, 0), 65536);
}

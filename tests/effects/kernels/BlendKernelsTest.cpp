#include "Main/effects/kernels/BlendKernels.h"
#include "tests/effects/effects/EffectTestSupport.h"

#include <gtest/gtest.h>

#include <array>

namespace {

struct SKernelCase
{
    const char* name;
    int fade;  // -1 for the cross-fade
};

constexpr std::array<SKernelCase, 5> kKernels = {{
    {"cross-fade", -1},
    {"from black", eFadeFromBlack},
    {"from white", eFadeFromWhite},
    {"to black", eFadeToBlack},
    {"to white", eFadeToWhite},
}};

// The fade's two ends for colour byte c: the first and the final colour.
std::pair<int, int> FadeEnds(int fade, int c)
{
    switch (fade) {
    case eFadeFromBlack: return {0, c};
    case eFadeFromWhite: return {255, c};
    case eFadeToBlack: return {c, 0};
    default: return {c, 255};
    }
}

void RunKernel(const SKernelCase& k, int level, std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b,
               int pixels, int bytes, std::uint32_t w)
{
    if (k.fade < 0)
        g_crossFadeKernels[level](out, a, b, pixels, bytes, w);
    else
        g_fadeKernels[k.fade][level](out, a, pixels, bytes, w);
}

} // namespace

// Every level writes the colour bytes of the floored blend a + ((b - a) x w >> 16), so a project
// looks the same on every processor, at the ends of the weight range and at odd row lengths.
TEST(BlendKernels, EveryLevelWritesTheFlooredBlend)
{
    const std::uint32_t seed = TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    const std::uint32_t weights[] = {0, 1, 255, 32768, 40000, 65534, 65535, 65536};
    for (const SKernelCase& k : kKernels)
        for (int level : RunnableLevels())
            for (int bytes : {3, 4})
                for (int pixels : {0, 1, 3, 4, 5, 8, 17, 37})
                    for (std::uint32_t w : weights)
                        for (int pattern = 0; pattern < 3; ++pattern) {
                            SCOPED_TRACE(std::string(k.name) + " level " + std::to_string(level) + ", " +
                                         std::to_string(bytes) + " bytes, " + std::to_string(pixels) +
                                         " pixels, weight " + std::to_string(w) + ", pattern " +
                                         std::to_string(pattern));
                            const size_t n = static_cast<size_t>(pixels) * bytes;
                            std::vector<std::uint8_t> a(n + 1), b(n + 1), out(n + 1, 0x5A);
                            for (size_t i = 0; i < n; ++i) {
                                // Random bytes, then the extremes: 0 against 255, and 255 on both.
                                a[i] = pattern == 0 ? byte(rng) : pattern == 1 ? 0 : 255;
                                b[i] = pattern == 0 ? byte(rng) : 255;
                            }
                            RunKernel(k, level, out.data(), a.data(), b.data(), pixels, bytes, w);
                            for (int x = 0; x < pixels; ++x)
                                for (int c = 0; c < 3; ++c) {
                                    const size_t i = static_cast<size_t>(x) * bytes + c;
                                    const auto [from, to] = k.fade < 0 ? std::pair<int, int>{a[i], b[i]}
                                                                      : FadeEnds(k.fade, a[i]);
                                    const int expected = from + (((to - from) * static_cast<std::int64_t>(w)) >> 16);
                                    ASSERT_EQ(out[i], expected) << "pixel " << x << " byte " << c;
                                }
                            EXPECT_EQ(out[n], 0x5A) << "wrote past the row";
                        }
}

// The plain kernels leave the fourth byte of 4-byte pixels as the output held it.
TEST(BlendKernels, PlainKernelsKeepTheFourthByte)
{
    std::vector<std::uint8_t> a(4 * 5, 10), b(4 * 5, 200), out(4 * 5, 77);
    CrossFadeRow(out.data(), a.data(), b.data(), 5, 4, 30000);
    FadeToWhiteRow(out.data(), a.data(), 5, 4, 30000);
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(out[4 * x + 3], 77);
}

// The blend with a weight per pixel (the soft wipes' band across columns) writes, at every level,
// each colour byte's floored blend by its own pixel's weight and keeps the fourth byte.
TEST(BlendKernels, WeightedBlendFollowsEachPixelsWeight)
{
    const std::uint32_t seed = TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    for (int level : RunnableLevels())
        for (int bytes : {3, 4})
            for (int pixels : {0, 1, 4, 7, 33})
                for (int pattern = 0; pattern < 3; ++pattern) {
                    SCOPED_TRACE("level " + std::to_string(level) + ", " + std::to_string(bytes) + " bytes, " +
                                 std::to_string(pixels) + " pixels, pattern " + std::to_string(pattern));
                    const size_t n = static_cast<size_t>(pixels) * bytes;
                    std::vector<std::uint8_t> a(n), b(n), out(n);
                    std::vector<std::uint16_t> weights(static_cast<size_t>(pixels));
                    for (size_t i = 0; i < n; ++i) {
                        a[i] = static_cast<std::uint8_t>(pattern == 0 ? rng() : pattern == 1 ? 0 : 255);
                        b[i] = static_cast<std::uint8_t>(pattern == 0 ? rng() : 255);
                        out[i] = static_cast<std::uint8_t>(rng());
                    }
                    for (auto& w : weights)
                        w = static_cast<std::uint16_t>(pattern == 2 ? 65535 : rng());
                    const auto before = out;
                    g_weightedBlendKernels[level](out.data(), a.data(), b.data(), weights.data(), pixels, bytes);
                    for (int x = 0; x < pixels; ++x)
                        for (int c = 0; c < bytes; ++c) {
                            const size_t i = static_cast<size_t>(x) * bytes + c;
                            const int expected = c == 3 ? before[i] : a[i] + (((b[i] - a[i]) * static_cast<std::int64_t>(weights[x])) >> 16);
                            ASSERT_EQ(out[i], expected) << "pixel " << x << " byte " << c;
                        }
                }
}

#include "Main/core/ImageView.h"
#include "Main/effects/ScaleImageRect.h"
#include "Main/effects/ScaleRectKernels.h"
#include "tests/effects/EffectTestSupport.h"

#include <gtest/gtest.h>

namespace {

int Whole(int pixels)
{
    return pixels * 256;
}

} // namespace

// A rectangle of whole pixels of the destination's size is copied exactly, at every level and
// between depths (the zoom effects' first and last frames rely on it).
TEST(ScaleImageRect, EqualSizesCopyExactly)
{
    std::mt19937 rng(TestSeed());
    for (int level : RunnableLevels()) {
        CLevelScope scope(level);
        for (int sourceBpp : {24, 32})
            for (int destinationBpp : {24, 32}) {
                SCOPED_TRACE(std::to_string(sourceBpp) + " -> " + std::to_string(destinationBpp) + ", level " +
                             std::to_string(level));
                auto source = RandomPicture(rng, 13, 9, sourceBpp);
                auto destination = FilledPicture(7, 5, destinationBpp, 0);
                const int rect[4] = {Whole(3), Whole(2), Whole(10), Whole(7)};
                ASSERT_EQ(ScaleImageRect(destination.get(), source.get(), rect), 1);
                for (int y = 0; y < 5; ++y)
                    for (int x = 0; x < 7; ++x)
                        for (int c = 0; c < 3; ++c)
                            ASSERT_EQ(PixelAt(*destination, x, y)[c], PixelAt(*source, x + 3, y + 2)[c]);
            }
    }
}

// Enlarging and reducing keep flat areas exact, interpolate linearly between pixel centres, and
// average the covered area.
TEST(ScaleImageRect, InterpolatesAndAverages)
{
    auto flat = FilledPicture(5, 3, 32, 123);
    auto big = FilledPicture(17, 11, 32, 0);
    const int most[4] = {Whole(0) + 77, Whole(0) + 13, Whole(5) - 40, Whole(3) - 1};
    ASSERT_EQ(ScaleImageRect(big.get(), flat.get(), most), 1);
    for (std::uint8_t b : ColourBytes(*big))
        ASSERT_EQ(b, 123);

    // Two pixels 0 and 200 enlarged to four: centres at source 0.25, 0.75 ... clamped to the ends.
    auto pair = FilledPicture(2, 1, 24, 0);
    PixelAt(*pair, 1, 0)[0] = 200;
    auto four = FilledPicture(4, 1, 24, 9);
    const int all[4] = {0, 0, Whole(2), Whole(1)};
    ASSERT_EQ(ScaleImageRect(four.get(), pair.get(), all), 1);
    const int expected[4] = {0, 50, 150, 200};
    for (int x = 0; x < 4; ++x)
        EXPECT_NEAR(PixelAt(*four, x, 0)[0], expected[x], 1) << x;

    // Four pixels into one: their mean.
    auto square = FilledPicture(2, 2, 32, 0);
    PixelAt(*square, 0, 0)[1] = 10;
    PixelAt(*square, 1, 0)[1] = 20;
    PixelAt(*square, 0, 1)[1] = 30;
    PixelAt(*square, 1, 1)[1] = 41;
    auto one = FilledPicture(1, 1, 32, 0);
    const int both[4] = {0, 0, Whole(2), Whole(2)};
    ASSERT_EQ(ScaleImageRect(one.get(), square.get(), both), 1);
    EXPECT_EQ(PixelAt(*one, 0, 0)[1], 25);
}

// Rectangles reaching past the source are clipped; empty ones, null pictures and other depths draw
// nothing; a view as destination is drawn only inside its rectangle.
TEST(ScaleImageRect, ClipsAndRefuses)
{
    std::mt19937 rng(TestSeed());
    auto source = RandomPicture(rng, 6, 4, 32);
    auto destination = FilledPicture(9, 7, 32, 0x33);
    const int outside[4] = {-Whole(5), -Whole(5), Whole(50), Whole(50)};
    EXPECT_EQ(ScaleImageRect(destination.get(), source.get(), outside), 1);
    const int empty[4] = {Whole(3), 0, Whole(3), Whole(4)};
    EXPECT_EQ(ScaleImageRect(destination.get(), source.get(), empty), 0);
    EXPECT_EQ(ScaleImageRect(nullptr, source.get(), empty), 0);
    auto grey = FilledPicture(6, 4, 8, 0);
    const int whole[4] = {0, 0, Whole(6), Whole(4)};
    EXPECT_EQ(ScaleImageRect(destination.get(), grey.get(), whole), 0);

    auto canvas = FilledPicture(9, 7, 32, 0x33);
    const RECT r{2, 1, 7, 6};
    CImageView view(canvas.get(), &r);
    ASSERT_EQ(ScaleImageRect(&view, source.get(), whole), 1);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x)
            if (x < 2 || x >= 7 || y < 1 || y >= 6) {
                for (int c = 0; c < 4; ++c)
                    ASSERT_EQ(PixelAt(*canvas, x, y)[c], 0x33) << x << "," << y;
            }
}

// Every level of the scaler's row kernels writes the same values as the plain one, on random rows,
// on the extremes, and with the zero weights that mark pixels past a row's end.
TEST(ScaleImageRect, RowKernelsAgreeAtEveryLevel)
{
    const std::uint32_t seed = TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> weight(0, kScaleUnity);
    for (int level : RunnableLevels())
        for (int outputs : {1, 2, 7, 16})
            for (int taps : {1, 2, 3, 5})
                for (int pattern = 0; pattern < 2; ++pattern) {
                    SCOPED_TRACE("level " + std::to_string(level) + ", " + std::to_string(outputs) + " outputs, " +
                                 std::to_string(taps) + " taps");
                    const int sourceWidth = outputs + taps;
                    std::vector<std::uint8_t> source(static_cast<size_t>(sourceWidth) * 4);
                    for (auto& b : source)
                        b = static_cast<std::uint8_t>(pattern ? 255 : rng() & 255);
                    std::vector<int> first(outputs);
                    std::vector<std::int16_t> weights(static_cast<size_t>(outputs) * taps, 0);
                    for (int i = 0; i < outputs; ++i) {
                        first[i] = i;
                        int left = kScaleUnity;
                        for (int k = 0; k + 1 < taps; ++k) {
                            const int w = std::min(left, weight(rng));
                            weights[static_cast<size_t>(i) * taps + k] = static_cast<std::int16_t>(w);
                            left -= w;
                        }
                        weights[static_cast<size_t>(i) * taps + taps - 1] = static_cast<std::int16_t>(left);
                    }
                    std::vector<std::int16_t> plain(4 * outputs), fast(4 * outputs);
                    ScaleRowTaps(plain.data(), source.data(), first.data(), weights.data(), taps, outputs);
                    g_scaleRowTapsKernels[level](fast.data(), source.data(), first.data(), weights.data(), taps, outputs);
                    ASSERT_EQ(plain, fast);
                    if (taps == 2) {
                        g_scaleRowLinearKernels[level](fast.data(), source.data(), first.data(), weights.data(), outputs);
                        ASSERT_EQ(plain, fast);
                    }
                    std::vector<std::uint8_t> blendPlain(4 * outputs), blendFast(4 * outputs);
                    const int wa = weight(rng);
                    BlendWorkRows(blendPlain.data(), plain.data(), plain.data() + 1, wa, kScaleUnity - wa,
                                  4 * outputs - 1);
                    g_blendWorkRowsKernels[level](blendFast.data(), plain.data(), plain.data() + 1, wa,
                                                  kScaleUnity - wa, 4 * outputs - 1);
                    ASSERT_EQ(blendPlain, blendFast);
                }
}

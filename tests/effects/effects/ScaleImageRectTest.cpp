#include "Main/core/image/ImageView.h"
#include "Main/effects/effects/PixelEffects.h"
#include "Main/effects/effects/ScaleImageRect.h"
#include "Main/effects/kernels/ScaleRectKernels.h"
#include "tests/effects/effects/EffectTestSupport.h"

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
    const std::uint32_t seed = TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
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
    const std::uint32_t seed = TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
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

// Every level of the scaler's row kernels writes the same values as the plain one, on random rows
// and on the extremes (every byte 255, weights of 0 and of 1.0).
TEST(ScaleImageRect, RowKernelsAgreeAtEveryLevel)
{
    const std::uint32_t seed = TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> weight(0, kScaleUnity);
    // Weights of each output adding up to 1.0, some of them 0.
    auto weightsOf = [&](int outputs, int taps) {
        std::vector<std::int16_t> w(static_cast<size_t>(outputs) * taps, 0);
        for (int i = 0; i < outputs; ++i) {
            int left = kScaleUnity;
            for (int k = 0; k + 1 < taps; ++k) {
                const int v = rng() % 4 == 0 ? 0 : std::min(left, weight(rng));
                w[static_cast<size_t>(i) * taps + k] = static_cast<std::int16_t>(v);
                left -= v;
            }
            w[static_cast<size_t>(i) * taps + taps - 1] = static_cast<std::int16_t>(left);
        }
        return w;
    };
    for (int level : RunnableLevels())
        for (int outputs : {1, 2, 7, 16, 33})
            for (int taps : {2, 4, 6})
                for (int pattern = 0; pattern < 2; ++pattern) {
                    SCOPED_TRACE("level " + std::to_string(level) + ", " + std::to_string(outputs) + " outputs, " +
                                 std::to_string(taps) + " taps, pattern " + std::to_string(pattern));
                    // Firsts grow by 0 to 2 pixels, as when enlarging or reducing.
                    std::vector<int> first(outputs);
                    for (int i = 1; i < outputs; ++i)
                        first[i] = first[i - 1] + static_cast<int>(rng() % 3);
                    const int pixels = first[outputs - 1] + taps;
                    std::vector<std::uint8_t> source(static_cast<size_t>(pixels) * 4);
                    for (auto& b : source)
                        b = static_cast<std::uint8_t>(pattern ? 255 : rng() & 255);
                    const int count = pixels - 1;
                    std::vector<std::int16_t> pairsPlain(static_cast<size_t>(count) * 8), pairs(pairsPlain.size());
                    PairPixels(pairsPlain.data(), source.data(), count);
                    g_pairPixelsKernels[level](pairs.data(), source.data(), count);
                    ASSERT_EQ(FirstDifference(pairsPlain, pairs), "") << "pairs";
                    // Pairs down the columns of 4 rows of `count` pixels, read down and up.
                    const std::ptrdiff_t pitch = static_cast<std::ptrdiff_t>(count) * 4 + 8;
                    std::vector<std::uint8_t> grid(static_cast<size_t>(pitch) * 4);
                    for (auto& b : grid)
                        b = static_cast<std::uint8_t>(pattern ? 255 : rng() & 255);
                    for (const bool down : {true, false}) {
                        const int entries = 3;
                        const std::ptrdiff_t stride = 8 * entries;
                        const std::uint8_t* first = down ? grid.data() : grid.data() + 3 * pitch;
                        std::vector<std::int16_t> columnsPlain(static_cast<size_t>(count) * stride, 7);
                        auto columns = columnsPlain;
                        PairColumns(columnsPlain.data(), stride, first, down ? pitch : -pitch, entries, count);
                        g_pairColumnsKernels[level](columns.data(), stride, first, down ? pitch : -pitch, entries, count);
                        ASSERT_EQ(FirstDifference(columnsPlain, columns), "") << "column pairs, down " << down;
                    }
                    const auto weights = weightsOf(outputs, taps);
                    std::vector<std::int16_t> plain(4 * outputs), fast(4 * outputs);
                    ScaleRowPairs(plain.data(), pairsPlain.data(), first.data(), weights.data(), taps, outputs);
                    g_scaleRowPairsKernels[level](fast.data(), pairsPlain.data(), first.data(), weights.data(), taps,
                                                  outputs);
                    ASSERT_EQ(FirstDifference(plain, fast), "") << "scaled row";
                    if (taps == 2) {
                        // Two taps read from the row's bytes give what its pairs give, at every level.
                        std::vector<std::int16_t> fromBytes(4 * outputs);
                        ScaleRowTwoTaps(fromBytes.data(), source.data(), first.data(), weights.data(), outputs);
                        ASSERT_EQ(FirstDifference(plain, fromBytes), "") << "two taps, plain";
                        g_scaleRowTwoTapsKernels[level](fromBytes.data(), source.data(), first.data(), weights.data(),
                                                        outputs);
                        ASSERT_EQ(FirstDifference(plain, fromBytes), "") << "two taps";
                    }

                    // Down the rows: two rows blended, any number of rows summed.
                    const size_t values = 4 * static_cast<size_t>(outputs) - 1;
                    for (const auto& [wa, wb] : {std::pair{weight(rng), -1}, std::pair{kScaleUnity, 0}}) {
                        const int second = wb < 0 ? kScaleUnity - wa : wb;
                        std::vector<std::uint8_t> blendPlain(values), blendFast(values);
                        BlendWorkRows(blendPlain.data(), plain.data(), plain.data() + 1, wa, second, values);
                        g_blendWorkRowsKernels[level](blendFast.data(), plain.data(), plain.data() + 1, wa, second, values);
                        ASSERT_EQ(FirstDifference(blendPlain, blendFast), "") << "blend " << wa;
                    }
                    for (int rowCount : {1, 3, 4, 7, 9}) {
                        const auto w = weightsOf(1, rowCount);
                        std::vector<const std::int16_t*> rows(rowCount);
                        for (int k = 0; k < rowCount; ++k)
                            rows[k] = plain.data() + (k % 2);
                        std::vector<std::uint8_t> sumPlain(values - 1), sumFast(values - 1);
                        SumWorkRows(sumPlain.data(), rows.data(), w.data(), rowCount, values - 1);
                        g_sumWorkRowsKernels[level](sumFast.data(), rows.data(), w.data(), rowCount, values - 1);
                        ASSERT_EQ(FirstDifference(sumPlain, sumFast), "") << rowCount << " rows";
                    }
                }
}

// An enlarged rectangle starting and ending at every fraction of a pixel comes out byte for byte as
// the plain kernels draw it, fourth bytes included, at every level (the SSE2 row runs the AVX2
// forms where the processor has them), on odd sizes that leave every kernel a tail.
TEST(ScaleImageRect, EveryLevelDrawsThePlainBytesAtEveryFraction)
{
    const std::uint32_t seed = TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    auto allBytes = [](CRasterImage& p) {
        std::vector<std::uint8_t> bytes;
        for (int y = 0; y < p.height; ++y)
            bytes.insert(bytes.end(), PixelAt(p, 0, y), PixelAt(p, 0, y) + static_cast<size_t>(p.width) * 4);
        return bytes;
    };
    for (auto [w, h] : {std::pair{37, 23}, std::pair{70, 5}, std::pair{9, 31}}) {
        auto source = RandomPicture(rng, w, h, 32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; x += 3)
                std::fill_n(PixelAt(*source, x, y), 4, std::uint8_t{255});
        for (int fraction = 0; fraction < 256; ++fraction) {
            // Inset by up to two pixels on each side, the four ends at unrelated fractions.
            const int rect[4] = {Whole(fraction % 2) + fraction, Whole(1) + (fraction * 37) % 256,
                                 Whole(w - 1) - (fraction * 101) % 256, Whole(h - fraction % 3) - (fraction * 13) % 256};
            auto expected = FilledPicture(w, h, 32, 0x5A);
            {
                CLevelScope scope(eCpuPlain);
                ASSERT_EQ(ScaleImageRect(expected.get(), source.get(), rect), 1);
            }
            for (int level : RunnableLevels()) {
                SCOPED_TRACE("level " + std::to_string(level) + ", " + std::to_string(w) + "x" + std::to_string(h) +
                             ", fraction " + std::to_string(fraction));
                CLevelScope scope(level);
                auto actual = FilledPicture(w, h, 32, 0x5A);
                ASSERT_EQ(ScaleImageRect(actual.get(), source.get(), rect), 1);
                ASSERT_EQ(FirstDifference(allBytes(*expected), allBytes(*actual)), "");
            }
        }
    }
}

// The turned picture scaled without being made is the turned picture made and scaled, in both
// directions, at both depths, on wide, tall, square and one-pixel pictures, at every level.
TEST(ScaleImageRect, TurnedScalingEqualsTurningThenScaling)
{
    const std::uint32_t seed = TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    for (int level : RunnableLevels())
        for (int bpp : {24, 32})
            for (auto [w, h] : {std::pair{61, 23}, std::pair{23, 61}, std::pair{17, 17}, std::pair{1, 9}, std::pair{40, 2}})
                for (bool clockwise : {true, false}) {
                    SCOPED_TRACE("level " + std::to_string(level) + ", " + std::to_string(w) + "x" + std::to_string(h) +
                                 "x" + std::to_string(bpp) + (clockwise ? ", clockwise" : ", counter-clockwise"));
                    CLevelScope scope(level);
                    auto source = RandomPicture(rng, w, h, bpp);
                    auto turned = FilledPicture(h, w, bpp, 0);
                    (clockwise ? RotatePixelsRight : RotatePixelsLeft)(turned->pixels, source->pixels, w, h, bpp / 8,
                                                                       turned->pitch, source->pitch);
                    auto expected = FilledPicture(w, h, bpp, 0x5A);
                    const int whole[4] = {0, 0, Whole(h), Whole(w)};
                    ASSERT_EQ(ScaleImageRect(expected.get(), turned.get(), whole), 1);
                    auto actual = FilledPicture(w, h, bpp, 0x5A);
                    ASSERT_EQ(ScaleTurnedImage(actual.get(), source.get(), clockwise), 1);
                    EXPECT_EQ(FirstDifference(*expected, *actual), "");
                }
}

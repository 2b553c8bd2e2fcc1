#include "Main/core/ImageView.h"
#include "Main/effects/ScaleImageRect.h"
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

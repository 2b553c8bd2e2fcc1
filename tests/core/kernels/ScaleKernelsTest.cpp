/*
 * Holds each runnable level of the scaling and YUV packing kernels to the plain level's bytes, and
 * checks plain itself against references that use no vector code: a double-precision box average,
 * exact integer division, flat colours and values worked out by hand. Whole pictures go through
 * Scale, which hands source rows to ScaleAreaLinear32 through a callback and returns a buffer that
 * still holds its guard bytes. Random input comes from one generator per test, whose seed is put
 * in the trace so that a failure names the data it came from.
 */
#include "Main/core/imageops/AreaLinearScale.h"
#include "Main/core/kernels/ScaleRowKernels.h"
#include "Main/core/kernels/YuvPackKernels.h"
#include "tests/core/kernels/KernelLevels.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Rows follow each other without padding, unlike Scale's output, whose pitch is two bytes wider
// than its pixels. The pointer from Row holds only while pixels is neither resized nor destroyed.
struct Picture32 {
    int width, height;
    std::vector<uint8_t> pixels; // rows of 4 x width bytes
    const uint8_t* Row(int y) const { return pixels.data() + size_t(y) * width * 4; }
};

// Pattern 0 keeps the random bytes, 1 makes every byte 255, and any other value alternates black
// and white pixels. The alternation counts pixels through the whole buffer, so an even width gives
// vertical stripes and an odd width a checkerboard: at width 7, pixel 7 starts row 1 and is white,
// while pixel 0 above it is black.
Picture32 RandomPicture(std::mt19937& rng, int w, int h, int pattern = 0)
{
    Picture32 p{w, h, RandomBytes(rng, size_t(w) * h * 4)};
    for (size_t i = 0; pattern && i < p.pixels.size(); ++i)
        p.pixels[i] = pattern == 1 ? 255 : ((i / 4) % 2 ? 255 : 0);
    return p;
}

// Row y of the result starts at y * (4 * dw + 2), and callers must index with that same pitch.
// Because the guard bytes stay in the result, comparing two results whole compares the guards as
// well.
std::vector<uint8_t> Scale(const Picture32& s, int dw, int dh, int level)
{
    // Two guard bytes after each row catch writes past the row.
    const ptrdiff_t pitch = 4 * dw + 2;
    std::vector<uint8_t> out(size_t(pitch) * dh, 0xA5);
    int lastRow = -1;
    // The scaler may ask for the same row again but must not go back to an earlier one. Starting
    // lastRow at -1 lets row 0 pass as the first request.
    ScaleAreaLinear32(s.width, s.height, [&](int row) {
        EXPECT_GE(row, lastRow);
        EXPECT_GE(row, 0);
        EXPECT_LT(row, s.height);
        lastRow = row;
        return s.Row(row);
    }, out.data(), pitch, dw, dh, level);
    for (int y = 0; y < dh; ++y)
        EXPECT_EQ(out[size_t(y) * pitch + 4 * dw], 0xA5);
    return out;
}

// The exact box average of a source area in double precision.
double BoxAverage(const Picture32& s, double x0, double x1, double y0, double y1, int c)
{
    double sum = 0;
    // Each source pixel counts by the part of it inside the box. For 13 columns reduced to 5,
    // output pixel 1 spans 2.6 to 5.2: column 2 weighs 0.4, columns 3 and 4 weigh 1 each and
    // column 5 weighs 0.2, together 2.6. The tests against height and width matter when rounding
    // puts the far edge a hair past the picture, where ceil would add one more row or column.
    for (int y = int(y0); y < std::ceil(y1) && y < s.height; ++y) {
        double wy = std::min(y1, y + 1.0) - std::max(y0, double(y));
        for (int x = int(x0); x < std::ceil(x1) && x < s.width; ++x) {
            double wx = std::min(x1, x + 1.0) - std::max(x0, double(x));
            sum += wx * wy * s.Row(y)[4 * x + c];
        }
    }
    return sum / ((x1 - x0) * (y1 - y0));
}

} // namespace

// Every level's row kernels give the plain values on odd group counts and all weights.
TEST(ScaleKernels, RowKernelsMatchPlainAtEveryLevel)
{
    uint32_t seed = TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    const CScaleRowKernels& plain = *g_scaleRowKernels[eCpuPlain];
    // A group is four values, one pixel's channels. Counts such as 1, 3, 5 and 13 leave a
    // remainder for any loop that takes two or more groups a step.
    for (int groups : {1, 2, 3, 5, 8, 13}) {
        std::vector<uint16_t> a(4 * groups), b(4 * groups);
        for (int i = 0; i < 4 * groups; ++i) {
            // The row kernels take samples already widened to 16 bits, so the values stay within 0
            // to 255 although the type holds more.
            a[i] = static_cast<uint16_t>(rng() % 256);
            b[i] = static_cast<uint16_t>(rng() % 256);
        }
        // Accumulators as a reduction fills them: three whole rows, and a carry of at most one
        // row's weight, so the totals stay within the divisor's range.
        std::vector<uint32_t> acc0(4 * groups), carry0(4 * groups);
        for (auto& v : acc0)
            v = rng() % (3 * 255 + 1);
        for (uint32_t whole : {1u, 5u, 7u, 300u, 40000u}) {
            for (auto& v : carry0)
                v = rng() % (255 * whole + 1);
            for (uint32_t cut : {0u, 1u, whole / 2, whole - 1}) {
                // A cut must stay below the whole weight. With whole 1 the list is 0, 1, 0, 0, so
                // the 1 is dropped; with whole 5 it is 0, 1, 2, 4 and all four run.
                if (cut >= whole)
                    continue;
                // In units of whole, the three accumulated rows weigh 3, the carry at most 1 and
                // the cut row less than 1, so a count of 5 * whole covers the largest total.
                const CAreaRowStep step{whole, cut, MakeAreaDivisor(5 * whole)};
                std::vector<uint8_t> emitPlain(4 * groups);
                // The kernels update the accumulators in place, so plain and each level start from
                // their own copies of acc0 and carry0.
                std::vector<uint32_t> accPlain = acc0, carryPlain = carry0;
                plain.emitRow(emitPlain.data(), groups, step, accPlain.data(), carryPlain.data(), b.data());
                // addRow continues on what emitRow left behind, so the comparisons cover the state
                // handed to the next output row as well as the emitted bytes.
                plain.addRow(accPlain.data(), a.data(), groups);
                for (int level : RunnableLevels()) {
                    SCOPED_TRACE(std::string(LevelName(level)) + " groups " + std::to_string(groups) + " whole " +
                                 std::to_string(whole) + " cut " + std::to_string(cut));
                    const CScaleRowKernels& k = *g_scaleRowKernels[level];
                    std::vector<uint8_t> emit(4 * groups);
                    std::vector<uint32_t> acc = acc0, carry = carry0;
                    k.emitRow(emit.data(), groups, step, acc.data(), carry.data(), b.data());
                    k.addRow(acc.data(), a.data(), groups);
                    EXPECT_EQ(FirstDifference(emitPlain, emit), "");
                    EXPECT_EQ(FirstDifference(accPlain, acc), "");
                    EXPECT_EQ(FirstDifference(carryPlain, carry), "");
                }
            }
        }
        // 0 and 65535 are the ends of the weight's type, and 32768 is the first weight with the
        // top bit set, which a signed 16-bit multiply would take as negative.
        for (uint16_t weight : {uint16_t(0), uint16_t(1), uint16_t(32768), uint16_t(65535)}) {
            std::vector<uint8_t> blendPlain(4 * groups);
            plain.blendRows(blendPlain.data(), a.data(), b.data(), weight, groups);
            for (int level : RunnableLevels()) {
                SCOPED_TRACE(std::string(LevelName(level)) + " groups " + std::to_string(groups) + " weight " +
                             std::to_string(weight));
                std::vector<uint8_t> blend(4 * groups);
                g_scaleRowKernels[level]->blendRows(blend.data(), a.data(), b.data(), weight, groups);
                EXPECT_EQ(FirstDifference(blendPlain, blend), "");
            }
        }
    }
    // The widths run from one source column stretched to 40 up to 600 columns squeezed into one,
    // with equal widths at 1, 2 and 16.
    for (int sw : {1, 2, 3, 7, 16, 33, 600}) {
        for (int dw : {1, 2, 5, 16, 17, 40}) {
            auto row = RandomBytes(rng, 4 * size_t(sw));
            std::vector<uint16_t> expected(4 * size_t(dw)), actual(4 * size_t(dw));
            plain.resampleRow(expected.data(), row.data(), sw, dw);
            for (int level : RunnableLevels()) {
                g_scaleRowKernels[level]->resampleRow(actual.data(), row.data(), sw, dw);
                EXPECT_EQ(FirstDifference(expected, actual), "")
                    << LevelName(level) << " " << sw << " to " << dw;
            }
        }
    }
}

// Whole-picture scaling is the same at every level, stays within the picture's rows, and its
// reductions are the true area average within one level, also when one output pixel covers
// far more than 257 source rows or columns (a panorama into a thumbnail).
TEST(ScaleKernels, AreaLinearScalingAtEveryLevel)
{
    uint32_t seed = TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    struct Case {
        const char* name;
        int sw, sh, dw, dh;
    };
    // The panorama cases put 3000 / 5 = 600 columns, or about 667 rows, into one output pixel. A
    // 16-bit sum of white samples is full at 257 * 255 = 65535, so these cases need wider sums or
    // an earlier carry into them.
    const Case cases[] = {
        {"same size", 7, 5, 7, 5},
        {"halve", 8, 6, 4, 3},
        {"odd reduce", 13, 11, 5, 3},
        {"equal heights", 100, 50, 50, 50},
        {"panorama columns", 3000, 3, 5, 1},
        {"panorama rows", 3, 2000, 1, 3},
        {"to one pixel", 600, 400, 1, 1},
        {"enlarge", 3, 2, 8, 7},
        {"enlarge one column", 1, 3, 4, 6},
        {"mixed", 40, 3, 7, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int pattern = 0; pattern < 3; ++pattern) {
            Picture32 s = RandomPicture(rng, c.sw, c.sh, pattern);
            auto plain = Scale(s, c.dw, c.dh, eCpuPlain);
            if (pattern == 1) { // flat white stays white, reduced or enlarged
                for (int y = 0; y < c.dh; ++y)
                    for (int x = 0; x < 4 * c.dw; ++x)
                        ASSERT_EQ(plain[y * (4 * c.dw + 2) + x], 255) << "byte " << x << " of row " << y;
            }
            // Plain is among the runnable levels, so it is scaled a second time here and must
            // repeat its own result.
            for (int level : RunnableLevels())
                ASSERT_EQ(FirstDifference(plain, Scale(s, c.dw, c.dh, level)), "") << LevelName(level);
            // The box average describes reductions only. A case that grows in either direction
            // interpolates there, so "mixed", which narrows 40 columns to 7 but turns 3 rows into
            // 9, is left out too.
            if (c.sw < c.dw || c.sh < c.dh)
                continue;
            const ptrdiff_t pitch = 4 * c.dw + 2;
            // Output pixel x stands for source columns x * gx to (x + 1) * gx, and rows likewise:
            // halving 8 columns to 4 gives gx = 2, so pixel 1 averages columns 2 and 3.
            double gx = double(c.sw) / c.dw, gy = double(c.sh) / c.dh;
            for (int y = 0; y < c.dh; ++y)
                for (int x = 0; x < c.dw; ++x)
                    for (int ch = 0; ch < 4; ++ch)
                        ASSERT_NEAR(plain[y * pitch + 4 * x + ch], BoxAverage(s, x * gx, (x + 1) * gx, y * gy, (y + 1) * gy, ch), 1.0)
                            << "pixel " << x << ", " << y << " channel " << ch << " pattern " << pattern;
        }
    }
}

// Equal heights take each source row alone, resampled across by the plain row kernel (a video
// frame's display-aspect cut drawn into a frame as tall as it).
TEST(ScaleKernels, EqualHeightsResampleEachRowAlone)
{
    uint32_t seed = TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    // Each entry is source width, output width and the height shared by both: enlarging, reducing,
    // equal widths and a single source column.
    const int sizes[][3] = {{36, 48, 5}, {48, 36, 5}, {9, 9, 3}, {1, 7, 2}};
    for (const auto& size : sizes) {
        const int sw = size[0], dw = size[1], h = size[2];
        SCOPED_TRACE(std::to_string(sw) + " to " + std::to_string(dw));
        Picture32 s = RandomPicture(rng, sw, h);
        std::vector<uint16_t> work(4 * size_t(dw));
        for (int level : RunnableLevels()) {
            auto out = Scale(s, dw, h, level);
            for (int y = 0; y < h; ++y) {
                // The reference row holds 16-bit values while the picture holds bytes; the
                // comparison is by value, so it also requires each resampled value to fit a byte.
                ResampleRow(work.data(), s.Row(y), sw, dw);
                for (int x = 0; x < 4 * dw; ++x)
                    ASSERT_EQ(out[y * (4 * dw + 2) + x], work[x]) << LevelName(level) << " byte " << x << " of row " << y;
            }
        }
    }
}

// The area divisor gives every in-range sum divided by its count, rounded to the nearest with
// halves up: all sums for small counts, the rounding boundaries and flat sums for large ones.
TEST(ScaleKernels, AreaDivisorRoundsExactly)
{
    for (uint32_t count : {1u, 2u, 3u, 5u, 7u, 255u, 256u, 405u, 720u, 4000u, 65535u, 65536u, 1000003u,
                           uint32_t(kAreaMaxCount)}) {
        SCOPED_TRACE("count " + std::to_string(count));
        const CAreaDivisor d = MakeAreaDivisor(count);
        // Adding count / 2 before the integer division rounds halves up: for count 2 and sum 3, (3
        // + 1) / 2 = 2. A failed ASSERT_EQ leaves only the lambda, so the loops go on to the next
        // sum.
        auto check = [&](uint64_t sum) {
            // Sums above 255 * count are outside the divisor's range. The boundary loop below
            // produces some at q = 255, and they are dropped here before the cast to 32 bits.
            if (sum <= 255 * uint64_t(count)) {
                ASSERT_EQ(DivideArea(static_cast<uint32_t>(sum), d), (sum + count / 2) / count) << "sum " << sum;
            }
        };
        if (count <= 720) {
            for (uint64_t sum = 0; sum <= 255 * uint64_t(count); ++sum)
                check(sum);
            continue;
        }
        // The quotient can change only at a rounding boundary, so the sums on both sides of it are
        // tried for each result q. For count 4000 and q = 1, 5999 still gives 1 and 6000 gives 2.
        // q is 64 bits wide, which keeps q * count from wrapping.
        for (uint64_t q = 0; q <= 255; ++q)
            for (uint64_t sum : {q * count, q * count + 1, q * count + count / 2 - 1, q * count + count / 2,
                                 q * count + count / 2 + 1, q * count + count - 1})
                check(sum);
    }
}

// A flat picture comes out flat and equal at every level, reduced by any ratio (odd and even
// sizes, a panorama, a 1-pixel target) or enlarged: the weights of every output pixel add up
// exactly to its area.
TEST(ScaleKernels, FlatPicturesStayFlatAtEveryLevel)
{
    // The last two colours differ in each channel, so a kernel that mixes or swaps channels fails
    // even though the grey ones would pass.
    const uint8_t colours[][4] = {{0, 0, 0, 0},         {1, 1, 1, 1},       {30, 30, 30, 30},
                                  {128, 128, 128, 128}, {254, 254, 254, 254}, {255, 255, 255, 255},
                                  {10, 255, 30, 0},     {254, 1, 128, 255}};
    struct Case {
        int sw, sh, dw, dh;
    };
    const Case cases[] = {
        {720, 540, 640, 360}, {480, 640, 405, 480}, {641, 479, 160, 120}, {13, 11, 5, 3},
        {99, 98, 97, 96},     {4000, 7, 3, 2},      {3001, 3, 1, 1},      {601, 401, 1, 1},
        {3, 2, 8, 7},         {5, 5, 17, 12},       {1, 1, 3, 2},         {40, 3, 7, 9},
        {7, 40, 9, 3},
    };
    for (const Case& c : cases) {
        for (const auto& colour : colours) {
            // With a flat source the expected output is the colour itself at any ratio, so plain
            // is checked here directly and not only used as the reference.
            Picture32 s{c.sw, c.sh, std::vector<uint8_t>(size_t(c.sw) * c.sh * 4)};
            for (size_t i = 0; i < s.pixels.size(); ++i)
                s.pixels[i] = colour[i % 4];
            for (int level : RunnableLevels()) {
                SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " to " + std::to_string(c.dw) + "x" +
                             std::to_string(c.dh) + " colour " + std::to_string(colour[0]) + "," +
                             std::to_string(colour[1]) + "," + std::to_string(colour[2]) + "," +
                             std::to_string(colour[3]) + " " + LevelName(level));
                auto out = Scale(s, c.dw, c.dh, level);
                const ptrdiff_t pitch = 4 * c.dw + 2;
                for (int y = 0; y < c.dh; ++y)
                    for (int x = 0; x < 4 * c.dw; ++x)
                        ASSERT_EQ(out[y * pitch + x], colour[x % 4]) << "byte " << x << " of row " << y;
            }
        }
    }
}

// Enlarging 2 rows to 4 gives source row 0 three times, then the mean of rows 0 and 1.
TEST(ScaleKernels, LinearEnlargementRows)
{
    // The expected rows pin down the sampling position: source row 1 never appears at its full
    // 200, only as half of the last output row, (100 + 200) / 2 = 150.
    Picture32 s{1, 2, {100, 100, 100, 100, 200, 200, 200, 200}};
    auto out = Scale(s, 1, 4, eCpuPlain);
    // Scale's pitch for one pixel: 4 bytes and 2 guard bytes.
    const ptrdiff_t pitch = 6;
    EXPECT_EQ(out[0], 100);
    EXPECT_EQ(out[pitch], 100);
    EXPECT_EQ(out[2 * pitch], 100);
    EXPECT_EQ(out[3 * pitch], 150);
}

// YUY2 packing and chroma halving: same bytes at every level, rounded pair means, and every row
// of an odd-height picture written.
TEST(ScaleKernels, YuvPackingAtEveryLevel)
{
    const uint32_t seed = TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    for (int w : {1, 2, 5, 16, 17, 34}) {
        for (int h : {1, 2, 5}) {
            // Chroma sizes round up, so an odd last column or row still has its own sample: height
            // 5 has 3 chroma rows.
            int cw = (w + 1) / 2, ch = (h + 1) / 2;
            auto y = RandomBytes(rng, size_t(w) * h), u = RandomBytes(rng, size_t(cw) * ch), v = RandomBytes(rng, size_t(cw) * ch);
            // An odd width is filled up to a whole pair, which takes 2 * (w + 1) bytes. The 3
            // bytes beyond are guards and also make the pitch odd, so rows start unaligned.
            const int pitch = 2 * (w + 1) + 3;
            std::vector<uint8_t> plain(size_t(pitch) * h, 0xA5);
            Yuv420ToYuy2(y.data(), u.data(), v.data(), w, h, plain.data(), pitch);
            // YUY2 stores Y, U, Y, V for two pixels, so byte 0 is the row's first luma and byte 1
            // its first U. Two luma rows share a chroma row: rows 0 to 4 read chroma rows 0, 0, 1,
            // 1, 2.
            for (int row = 0; row < h; ++row) {
                EXPECT_EQ(plain[row * pitch], y[row * w]) << "row " << row;
                EXPECT_EQ(plain[row * pitch + 1], u[(row / 2) * cw]);
                EXPECT_EQ(plain[row * pitch + 2 * (w + 1)], 0xA5) << "wrote past the pairs";
            }
            auto u444 = RandomBytes(rng, w), v444 = RandomBytes(rng, w);
            std::vector<uint8_t> packPlain(2 * (w + 1));
            PackYuy2Row(y.data(), u444.data(), v444.data(), w, packPlain.data());
            for (int level : RunnableLevels()) {
                SCOPED_TRACE(std::string(LevelName(level)) + " " + std::to_string(w) + " x " + std::to_string(h));
                // The same 0xA5 fill as in plain lets the whole-buffer comparison include the
                // bytes between rows.
                std::vector<uint8_t> out(size_t(pitch) * h, 0xA5), pack(2 * (w + 1));
                g_yuv420ToYuy2Kernels[level](y.data(), u.data(), v.data(), w, h, out.data(), pitch);
                EXPECT_EQ(FirstDifference(plain, out), "");
                g_packYuy2RowKernels[level](y.data(), u444.data(), v444.data(), w, pack.data());
                EXPECT_EQ(FirstDifference(packPlain, pack), "");
            }
        }
    }
    // The U pair 1 and 2 has the mean 1.5, which must round up to 2; a truncating average would
    // give 1.
    const uint8_t y2[2] = {10, 20}, u2[2] = {1, 2}, v2[2] = {4, 4};
    for (int level : RunnableLevels()) {
        uint8_t out[4];
        g_packYuy2RowKernels[level](y2, u2, v2, 2, out);
        EXPECT_EQ(out[1], 2) << LevelName(level);
    }
    // Two rows of three samples become one row of two. The first 2 x 2 blocks average 2.5 and
    // 254.75 and are expected as 2 and 254, so here the fraction is dropped, unlike in the packed
    // pairs above.
    const uint8_t uIn[6] = {1, 2, 100, 3, 4, 100}, vIn[6] = {255, 255, 0, 255, 254, 0};
    uint8_t uOut[2], vOut[2];
    DecimateChroma444To420(uIn, vIn, uOut, vOut, 3, 2);
    EXPECT_EQ(uOut[0], 2);
    EXPECT_EQ(vOut[0], 254);
    EXPECT_EQ(uOut[1], 100); // the odd last column pairs with itself
    EXPECT_EQ(vOut[1], 0);
}

/*
 * Compares the encoder's sample kernels with references: the plain row of the kernel table, known
 * values, double-precision transforms and numpy. The vector rows must equal the plain row bit for
 * bit on random and extreme blocks, so an accuracy check made on the plain row alone carries over
 * to them for the forward transform. Motion searches run on a synthetic picture and a copy shifted
 * by a known amount, and later on random trials whose answers are measured again sample by sample.
 * Random inputs come from fixed seeds, so a failing trial number names the same data on the next
 * run.
 */
#include "Main/core/kernels/KernelTable.h"
#include "Main/core/util/CpuInfo.h"
#include "Main/movie/video/EncoderKernels.h"
#include "tests/media/video/MpegTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Distance in bytes from one row to the next in the random pictures. It is wider than the 16
// samples of a macroblock, so a kernel that steps by block width instead of by this value reads
// different samples and fails.
constexpr int kLx = 64;

struct SPicture
{
    // 48 rows and 64 spare bytes. The furthest read the tests ask for is a 16 x 16 block at
    // half-sample offsets, which needs 17 rows and 17 columns, so the rest is margin.
    std::vector<uint8_t> p = std::vector<uint8_t>(kLx * 48 + 64);
};

// Random samples, with runs of 0 and 255 so the clamps and saturations are reached.
SPicture RandomPicture(std::mt19937& rng)
{
    SPicture pic;
    for (auto& v : pic.p) {
        // Drawn for each sample on its own: one in eight becomes 0, one in eight 255, and the
        // others take a second draw cut to its low byte. A picture therefore uses a varying number
        // of draws.
        const int r = static_cast<int>(rng() % 8);
        v = r == 0 ? 0 : r == 1 ? 255 : static_cast<uint8_t>(rng());
    }
    return pic;
}

// The plain row is the yardstick of the comparisons below. Changing its results moves the expected
// value for the other rows too, which is why separate tests tie it to known values and to numpy.
const SEncoderKernels& Plain()
{
    return GetEncoderKernels(eCpuPlain);
}

} // namespace

TEST(EncoderKernels, EveryLevelMatchesPlainOnRandomAndEdgeBlocks)
{
    // The order of draws decides the data of each later trial, so an extra draw anywhere in the
    // loop changes what the following trials test.
    std::mt19937 rng(7);
    for (int level : {eCpuSse2, eCpuMmx}) {
        const SEncoderKernels& k = GetEncoderKernels(level);
        for (int trial = 0; trial < 200; ++trial) {
            SPicture a = RandomPicture(rng), b = RandomPicture(rng), c = RandomPicture(rng);
            // Against a sample of 0 the difference is 255 and its square 65025, which fits 16
            // unsigned bits but not 16 signed ones. Sums over a block are far larger still, so a
            // narrow accumulator shows up here.
            if (trial == 0)
                std::fill(a.p.begin(), a.p.end(), 255);
            // The low four bits of the trial number are the half-sample flags and bit 4 picks the
            // height, so 32 trials in a row meet each combination once and 200 trials at least six
            // times. Trial 21 (binary 10101) gives hx 1, hy 0, hx2 1, hy2 0 and height 8.
            const int hx = trial & 1, hy = (trial >> 1) & 1, hx2 = (trial >> 2) & 1, hy2 = (trial >> 3) & 1;
            const int h = trial & 16 ? 8 : 16;
            EXPECT_EQ(k.blockSse16(a.p.data(), b.p.data(), kLx, hx, hy, h), Plain().blockSse16(a.p.data(), b.p.data(), kLx, hx, hy, h));
            EXPECT_EQ(k.bidirSad16(a.p.data(), b.p.data(), c.p.data(), kLx, hx, hy, hx2, hy2, h),
                      Plain().bidirSad16(a.p.data(), b.p.data(), c.p.data(), kLx, hx, hy, hx2, hy2, h));
            EXPECT_EQ(k.bidirSse16(a.p.data(), b.p.data(), c.p.data(), kLx, hx, hy, hx2, hy2, h),
                      Plain().bidirSse16(a.p.data(), b.p.data(), c.p.data(), kLx, hx, hy, hx2, hy2, h));
#if TAVELOR_HAVE_SSE2_KERNELS
            // The SSE2 forms too where the processor takes their AVX2 ones.
            EXPECT_EQ(BlockSse16Sse2(a.p.data(), b.p.data(), kLx, hx, hy, h), Plain().blockSse16(a.p.data(), b.p.data(), kLx, hx, hy, h));
            EXPECT_EQ(BidirSse16Sse2(a.p.data(), b.p.data(), c.p.data(), kLx, hx, hy, hx2, hy2, h),
                      Plain().bidirSse16(a.p.data(), b.p.data(), c.p.data(), kLx, hx, hy, hx2, hy2, h));
#endif
            EXPECT_EQ(k.macroblockVariance(a.p.data(), kLx), Plain().macroblockVariance(a.p.data(), kLx));
            // Aligned SSE2 loads and stores need 16-byte addresses, so the coefficient blocks are
            // aligned while the picture rows get no such promise.
            alignas(16) int16_t x[64], y[64];
            k.subtractPrediction(a.p.data(), b.p.data(), kLx, x);
            Plain().subtractPrediction(a.p.data(), b.p.data(), kLx, y);
            EXPECT_EQ(0, std::memcmp(x, y, sizeof x));
            alignas(16) int16_t four[2][256];
            // The offsets 1 and 3 give the two pictures different alignments, so a kernel that
            // assumes aligned sample rows cannot pass. The result is four blocks of 64
            // differences, 256 in all.
            k.subtractMacroblock(a.p.data() + 1, b.p.data() + 3, kLx, four[0]);
            Plain().subtractMacroblock(a.p.data() + 1, b.p.data() + 3, kLx, four[1]);
            EXPECT_EQ(0, std::memcmp(four[0], four[1], sizeof four[0]));
            // Equality with the plain row would not show a block order wrong in both, so one block
            // is also computed by the 8 x 8 kernel: 8 rows down and 8 samples right, expected as
            // the fourth block at 3 * 64 = 192.
            Plain().subtractPrediction(a.p.data() + 1 + 8 * kLx + 8, b.p.data() + 3 + 8 * kLx + 8, kLx, y);
            EXPECT_EQ(0, std::memcmp(four[0] + 192, y, sizeof y)); // the bottom right block
            k.intraSubtract(a.p.data(), kLx, x);
            Plain().intraSubtract(a.p.data(), kLx, y);
            EXPECT_EQ(0, std::memcmp(x, y, sizeof x));
            // The draw of 0..510 less 255 covers -255..255, the full range of a difference of two
            // bytes. Both arrays get the same values because the transforms work in place.
            for (int i = 0; i < 64; ++i)
                x[i] = y[i] = static_cast<int16_t>(static_cast<int>(rng() % 511) - 255);
            k.forwardDct(x);
            Plain().forwardDct(y);
            EXPECT_EQ(0, std::memcmp(x, y, sizeof x));
            // Residuals of -600..599 are wide enough to push a sum below 0 or above 255 whatever
            // the prediction is, so both clamps are used. Only x is filled, since both rows read
            // it.
            for (int i = 0; i < 64; ++i)
                x[i] = static_cast<int16_t>(static_cast<int>(rng() % 1200) - 600);
            // Both targets start as the same copy, and the whole pictures are compared afterwards,
            // so a write outside the 8 x 8 block is caught as well as a wrong sample inside it.
            SPicture out1 = c, out2 = c;
            k.addPrediction(a.p.data(), out1.p.data(), kLx, x);
            Plain().addPrediction(a.p.data(), out2.p.data(), kLx, x);
            EXPECT_EQ(out1.p, out2.p);
            k.intraStore(out1.p.data(), kLx, x);
            Plain().intraStore(out2.p.data(), kLx, x);
            EXPECT_EQ(out1.p, out2.p);
        }
    }
}

// The blocks that drive one coefficient to its largest value (each sample +-255 with the sign of
// that coefficient's basis function), where a transform in 16-bit lanes would overflow first.
TEST(EncoderKernels, ForwardDctLevelsAgreeOnTheLargestCoefficients)
{
    // Agreement is bit exact, not within a tolerance: a row that rounds differently from the plain
    // one fails even when its answer is just as accurate.
    for (int level : {eCpuSse2, eCpuMmx}) {
        const SEncoderKernels& k = GetEncoderKernels(level);
        // uv is the coefficient's index in the block: uv % 8 is the horizontal frequency and uv /
        // 8 the vertical one, the same row-major order used to read x[uv] below.
        for (int uv = 0; uv < 64; ++uv)
            for (int sign : {1, -1}) {
                alignas(16) int16_t x[64], y[64];
                for (int i = 0; i < 64; ++i) {
                    // Each sample takes the sign of the basis function at its place, so all 64
                    // products add up instead of cancelling. For uv 0 the cosines are 1 and the
                    // block is flat at 255 or -255.
                    const double c = std::cos((2 * (i % 8) + 1) * (uv % 8) * M_PI / 16) *
                                     std::cos((2 * (i / 8) + 1) * (uv / 8) * M_PI / 16);
                    x[i] = y[i] = static_cast<int16_t>(c >= 0 ? 255 * sign : -255 * sign);
                }
                k.forwardDct(x);
                Plain().forwardDct(y);
                EXPECT_EQ(0, std::memcmp(x, y, sizeof x)) << "coefficient " << uv;
                // Guards against two rows agreeing on the same wrapped value: the driven
                // coefficient must be large and have the sign it was driven to. For uv 0 a flat
                // 255 gives 8 * 255 = 2040, and sign -1 turns -2040 back to 2040.
                EXPECT_GT(sign * x[uv], 1000) << "coefficient " << uv;
            }
    }
}

// Several blocks in one call (two at a time where the processor runs AVX2, including an odd one
// left at the end) against the plain transform one block at a time, on random and extreme blocks.
TEST(EncoderKernels, ForwardDctOnSeveralBlocksMatchesPlainBlockByBlock)
{
    std::mt19937 rng(11);
    for (int trial = 0; trial < 300; ++trial) {
        // 32-byte alignment suits aligned 256-bit loads, which the AVX2 path may meet at the start
        // of each pair of blocks.
        alignas(32) int16_t blocks[6 * 64], expected[6 * 64];
        for (int i = 0; i < 6 * 64; ++i) {
            const int r = static_cast<int>(rng() % 8);
            blocks[i] = static_cast<int16_t>(r == 0 ? -255 : r == 1 ? 255 : static_cast<int>(rng() % 511) - 255);
        }
        // Blocks alternate between all 255 and all -255, so neighbours handled together have first
        // coefficients of 2040 and -2040, and a mix-up between the two halves of a wide register
        // cannot go unseen.
        if (trial == 0) // the extremes of the first coefficient, one per block
            for (int i = 0; i < 6 * 64; ++i)
                blocks[i] = static_cast<int16_t>(i / 64 % 2 ? -255 : 255);
        std::memcpy(expected, blocks, sizeof blocks);
        // The expected values come from the single-block transform of the plain row, so the plain
        // row's own several-block entry is tested in the loop below and not taken for granted.
        for (int b = 0; b < 6; ++b)
            Plain().forwardDct(expected + 64 * b);
        // Even trials pass 5 blocks, which leaves one over after two pairs; odd trials pass 6.
        const int count = trial % 2 ? 6 : 5;
        for (int level : {eCpuPlain, eCpuSse2, eCpuMmx}) {
            alignas(32) int16_t x[6 * 64];
            std::memcpy(x, blocks, sizeof x);
            GetEncoderKernels(level).forwardDctBlocks(x, count);
            ASSERT_EQ(0, std::memcmp(x, expected, sizeof(int16_t) * 64 * count)) << level << " " << trial;
            // The transform must not touch blocks past the count. With 5 the sixth block has to
            // equal its input; with 6 the length is 0 and the comparison holds trivially.
            ASSERT_EQ(0, std::memcmp(x + 64 * count, blocks + 64 * count, sizeof(int16_t) * 64 * (6 - count)));
        }
#if TAVELOR_HAVE_SSE2_KERNELS
        // Both paths of the SSE2 row, whichever the processor takes.
        alignas(32) int16_t single[2 * 64];
        std::memcpy(single, blocks, sizeof single);
        ForwardDct8x8Sse2(single);
        ForwardDct8x8Sse2(single + 64);
        ASSERT_EQ(0, std::memcmp(single, expected, sizeof single));
        // The build condition only says the function exists. Running it on a processor without
        // AVX2 would stop the program with an illegal instruction, so the processor is asked too.
        if (HasAvx2()) {
            // The third and fourth blocks start at 2 * 64 = 128, so the pair kernel gets other
            // data than the two single calls above.
            std::memcpy(single, blocks + 128, sizeof single);
            ForwardDctPairAvx2(single);
            ASSERT_EQ(0, std::memcmp(single, expected + 128, sizeof single));
        }
#endif
    }
}

TEST(EncoderKernels, ClampsAndFlatBlocksGiveTheKnownValues)
{
    for (int level : {eCpuPlain, eCpuSse2, eCpuMmx}) {
        const SEncoderKernels& k = GetEncoderKernels(level);
        // The target starts at 77, a value no result here can have, so a kernel that writes
        // nothing is not mistaken for one that clamps. 3 - 10 = -7 must become 0.
        std::vector<uint8_t> pred(kLx * 8, 3), cur(kLx * 8, 77);
        alignas(16) int16_t e[64];
        std::fill(e, e + 64, int16_t(-10));
        k.addPrediction(pred.data(), cur.data(), kLx, e);
        EXPECT_EQ(cur[0], 0);
        // 250 + 10 = 260 must become 255. This time the last sample of the block is read, so the
        // clamp is seen at both ends of it.
        std::fill(pred.begin(), pred.end(), 250);
        std::fill(e, e + 64, int16_t(10));
        k.addPrediction(pred.data(), cur.data(), kLx, e);
        EXPECT_EQ(cur[kLx * 7 + 7], 255);
        // 17 rows, because half-sample steps in both directions read one row and one column beyond
        // the 16 x 16 block. On flat content (4 * 93 + 2) >> 2 is 93 again, so the distance stays
        // 0.
        std::vector<uint8_t> flat(kLx * 17 + 16, 93);
        EXPECT_EQ(k.macroblockVariance(flat.data(), kLx), 0);
        EXPECT_EQ(k.blockSse16(flat.data(), flat.data(), kLx, 1, 1, 16), 0);
        std::fill(e, e + 64, int16_t(0));
        // A lone first coefficient spreads evenly: 8 / 8 = 1 in each sample. The forward check
        // below is the reverse, 8 * 100 = 800 with nothing left for the other 63.
        e[0] = 8;
        k.inverseDct(e);
        for (int i = 0; i < 64; ++i)
            EXPECT_EQ(e[i], 1);
        std::fill(e, e + 64, int16_t(100));
        k.forwardDct(e);
        EXPECT_EQ(e[0], 800);
        for (int i = 1; i < 64; ++i)
            EXPECT_EQ(e[i], 0);
    }
}

// The accuracy test of IEEE 1180-1990 over both inverse transforms the levels use.
TEST(EncoderKernels, InverseDctsPassTheIeee1180AccuracyTest)
{
    // Row u holds the basis function of frequency u. The scale, with the extra 1 / sqrt(2) for u =
    // 0, makes the matrix orthonormal, so its transpose is its inverse and one lambda can serve
    // both directions.
    double c[8][8];
    for (int u = 0; u < 8; ++u)
        for (int x = 0; x < 8; ++x)
            c[u][x] = (u ? 0.5 : 0.5 / std::sqrt(2.0)) * std::cos((2 * x + 1) * u * M_PI / 16);
    // Reference transform in double precision, done as two passes: along the rows into t, then
    // down the columns into out. Swapping the indices of c selects the inverse.
    auto transform = [&](const double* in, double* out, bool inverse) {
        double t[64];
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 8; ++j) {
                double s = 0;
                for (int k = 0; k < 8; ++k)
                    s += (inverse ? c[k][j] : c[j][k]) * in[i * 8 + k];
                t[i * 8 + j] = s;
            }
        for (int j = 0; j < 8; ++j)
            for (int i = 0; i < 8; ++i) {
                double s = 0;
                for (int k = 0; k < 8; ++k)
                    s += (inverse ? c[k][i] : c[i][k]) * t[k * 8 + j];
                out[i * 8 + j] = s;
            }
    };
    for (int level : {eCpuPlain, eCpuSse2}) {
        const SEncoderKernels& k = GetEncoderKernels(level);
        // The three ranges draw samples in -256..255, -5..5 and -300..300, and each is run again
        // with the signs turned.
        for (int range : {256, 5, 300})
            for (int sign : {1, -1}) {
                // Restarted for each range and sign, so the run with sign -1 sees exactly the
                // negated blocks of the run with sign 1. The unsigned type makes the overflow of
                // the multiplication wrap as the generator needs.
                uint32_t randx = 1; // the standard's generator on 32-bit longs
                auto random = [&](long low, long high) {
                    randx = randx * 1103515245u + 12345u;
                    // The mask keeps i at or below 0x7ffffffe, so the quotient below stays under 1
                    // and the scaled value under low + high + 1. low is given as a magnitude:
                    // random(256, 255) has 512 outcomes, -256 to 255.
                    const long i = static_cast<long>(randx & 0x7ffffffe);
                    double x = static_cast<double>(i) / static_cast<double>(0x7fffffff);
                    x *= static_cast<double>(low + high + 1);
                    return static_cast<long>(x) - low;
                };
                double errorSum[64] = {}, squareSum[64] = {};
                int peak = 0;
                const int blocks = 10000;
                for (int n = 0; n < blocks; ++n) {
                    double in[64], coef[64], ref[64];
                    for (double& v : in)
                        v = static_cast<double>(random(range == 300 ? 300 : range, range == 256 ? 255 : range) * sign);
                    transform(in, coef, false);
                    alignas(16) int16_t block[64];
                    for (int i = 0; i < 64; ++i) {
                        // The rounded and clamped coefficient goes to both the reference and the
                        // kernel. Feeding the reference the unrounded one would charge the kernel
                        // with an error made here.
                        coef[i] = std::clamp(std::nearbyint(coef[i]), -2048.0, 2047.0);
                        block[i] = static_cast<int16_t>(coef[i]);
                    }
                    transform(coef, ref, true);
                    k.inverseDct(block);
                    for (int i = 0; i < 64; ++i) {
                        // The reference is clamped to -256..255 but the kernel's output is not, so
                        // the kernel has to saturate by itself: an unclamped 300 would be 45 away
                        // from 255 and break the peak limit.
                        const int expected = static_cast<int>(std::clamp(std::nearbyint(ref[i]), -256.0, 255.0));
                        const int e = block[i] - expected;
                        peak = std::max(peak, std::abs(e));
                        // The signed sum shows a bias, where errors lean one way; the squares show
                        // how often and how far samples are off, even when the signs cancel.
                        errorSum[i] += e;
                        squareSum[i] += e * e;
                    }
                }
                double totalError = 0, totalSquare = 0, worstMean = 0, worstSquare = 0;
                for (int i = 0; i < 64; ++i) {
                    // The worst values are taken per position in the block, so one bad position
                    // cannot hide behind 63 good ones; the totals average over all positions.
                    worstMean = std::max(worstMean, std::fabs(errorSum[i]) / blocks);
                    worstSquare = std::max(worstSquare, squareSum[i] / blocks);
                    totalError += errorSum[i];
                    totalSquare += squareSum[i];
                }
                SCOPED_TRACE(testing::Message() << "level " << level << " range " << range << " sign " << sign);
                // With 10000 blocks the limits can be read as counts. As no error may exceed 1, a
                // square sum counts wrong samples: at most 600 at one position and 12800 over the
                // 640000 samples. The signed sum may reach 150 at one position and 960 overall.
                EXPECT_LE(peak, 1);
                EXPECT_LE(worstSquare, 0.06);
                EXPECT_LE(totalSquare / (64.0 * blocks), 0.02);
                EXPECT_LE(worstMean, 0.015);
                EXPECT_LE(std::fabs(totalError) / (64.0 * blocks), 0.0015);
            }
    }
}

TEST(EncoderKernels, ForwardDctIsWithinOneOfNumpysDoublePrecisionTransform)
{
    // The Debian package's numpy belongs to the system interpreter.
    if (!RunTool("/usr/bin/python3 -c 'import numpy'"))
        GTEST_SKIP() << "numpy is not installed";
    std::mt19937 rng(11);
    const int blocks = 400;
    std::vector<int16_t> input(static_cast<size_t>(blocks) * 64);
    for (int b = 0; b < blocks; ++b)
        for (int i = 0; i < 64; ++i) {
            // Blocks cycle through four kinds: the full range at random, columns alternating
            // between -255 and 255, small values in -5..5, and a ramp down the rows from -110 to
            // 100 in steps of 30.
            const int kind = b % 4;
            input[static_cast<size_t>(b) * 64 + i] = static_cast<int16_t>(
                kind == 0 ? static_cast<int>(rng() % 511) - 255 : kind == 1 ? (i % 2 ? 255 : -255)
                : kind == 2 ? static_cast<int>(rng() % 11) - 5 : static_cast<int>((i / 8) * 30 - 110));
        }
    const auto dir = TestFolder("encoder");
    // The process id keeps test processes running at the same time from overwriting each other's
    // files.
    const auto in = dir / ("fdct-in." + std::to_string(::getpid()));
    const auto out = dir / ("fdct-out." + std::to_string(::getpid()));
    // The stream is a temporary that closes at the end of the statement, so the data is on disk
    // before the script opens it. The samples are written in the machine's byte order, which the
    // script reads as little-endian.
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(input.data()),
                                              static_cast<std::streamsize>(input.size() * 2));
    // In the einsum u comes from the rows and v from the columns, so the output is row-major with
    // the vertical frequency first, as the kernel stores it.
    const std::string script =
        "import numpy as np, sys\n"
        "x = np.fromfile(sys.argv[1], dtype='<i2').astype(np.float64).reshape(-1, 8, 8)\n"
        "k = np.arange(8)\n"
        "c = np.cos((2 * k[None, :] + 1) * k[:, None] * np.pi / 16) * 0.5\n"
        "c[0, :] /= np.sqrt(2)\n"
        "y = np.einsum('uy,byx,vx->buv', c, x, c)\n"
        "np.round(y).astype('<i2').tofile(sys.argv[2])\n";
    const auto py = dir / ("fdct." + std::to_string(::getpid()) + ".py");
    std::ofstream(py) << script;
    ASSERT_TRUE(RunTool("/usr/bin/python3 '" + py.string() + "' '" + in.string() + "' '" + out.string() + "'"));
    const auto bytes = ReadFileBytes(out);
    ASSERT_EQ(bytes.size(), input.size() * 2);
    for (int b = 0; b < blocks; ++b) {
        alignas(16) int16_t block[64];
        std::copy(input.begin() + b * 64, input.begin() + b * 64 + 64, block);
        // Only the plain row is compared, since the other rows are held to it bit for bit by the
        // tests above.
        GetEncoderKernels(eCpuPlain).forwardDct(block);
        for (int i = 0; i < 64; ++i) {
            const size_t at = (static_cast<size_t>(b) * 64 + i) * 2;
            // Two little-endian bytes become a signed value through the cast: F8 FF gives 0xFFF8,
            // which is -8.
            const int reference = static_cast<int16_t>(bytes[at] | (bytes[at + 1] << 8));
            ASSERT_LE(std::abs(block[i] - reference), 1) << "block " << b << " coefficient " << i;
        }
    }
    std::filesystem::remove(in);
    std::filesystem::remove(out);
    std::filesystem::remove(py);
}

namespace {

// A smooth picture of w x h and its copy moved by (dx, dy) half samples (positive: the content
// moved left/up, so the macroblock at (x, y) of the moved picture is found at (x + dx/2, y + dy/2)).
std::vector<uint8_t> SmoothPicture(int w, int h)
{
    // One row more than h is filled, as a vertical half-sample position in the last row needs the
    // row below it.
    std::vector<uint8_t> p(static_cast<size_t>(w) * (h + 1) + 16);
    // The waves and the ripple of 0..10 stay within 18..248, so the cast to a byte does not wrap.
    // The ripple gives neighbouring places different values, which helps the true shift stand out
    // as the match.
    for (int y = 0; y <= h; ++y)
        for (int x = 0; x < w; ++x)
            p[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(
                128 + 60 * std::sin(x * 0.21 + y * 0.05) + 50 * std::cos(y * 0.17 - x * 0.03) + ((x * 7 + y * 13) % 11));
    return p;
}

// The result has the stride and size of p, and rows from h on stay 0. Samples are averaged with
// the same rounding as in HalfSampleSad, which the tests rely on when they expect a distance of
// exactly 0.
std::vector<uint8_t> Moved(const std::vector<uint8_t>& p, int w, int h, int dx, int dy)
{
    std::vector<uint8_t> q(p.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The shift right rounds down, so negative shifts work with the low bit as the half:
            // -5 gives -3 and a half, that is -2.5. The clamp stops at w - 2 and h - 2 to leave a
            // neighbour for averaging, so the last column and row repeat their neighbours even for
            // a shift of 0.
            const int sx = std::clamp(x + (dx >> 1), 0, w - 2), sy = std::clamp(y + (dy >> 1), 0, h - 2);
            const uint8_t* s = &p[static_cast<size_t>(sy) * w + sx];
            const int hx = dx & 1, hy = dy & 1;
            q[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(
                hx && hy ? (s[0] + s[1] + s[w] + s[w + 1] + 2) >> 2
                : hx     ? (s[0] + s[1] + 1) >> 1
                : hy     ? (s[0] + s[w] + 1) >> 1
                         : s[0]);
        }
    return q;
}

#if TAVELOR_HAVE_SSE2_KERNELS
// One trial of the predictive search tests: smooth content, noisy in two trials of three, moved by a
// random shift; the block at a position inside the picture or on each edge, its height from a bit of
// its own so both heights meet all four rows; random windows and candidates (all zero in every fifth
// trial when asked).
struct SSearchTrial
{
    std::vector<uint8_t> ref, cur;
    // block is the height; the width is 16. x0 and y0 are the block's place and sx and sy the
    // reach of the window, in whole samples.
    int block, x0, y0, sx, sy;
    // Up to six pairs of x and y, displacements from the block's place in whole samples; count
    // says how many pairs the search is given.
    int candidates[12];
    int count;
};

// Draws from the caller's generator, so the trials depend on the order they are made in. A single
// trial cannot be rebuilt from its number without running those before it.
SSearchTrial MakeSearchTrial(std::mt19937& rng, const std::vector<uint8_t>& smooth, int w, int h, int trial,
                             bool zeroCandidatesEveryFifth)
{
    SSearchTrial t;
    t.ref = smooth;
    if (trial % 3)
        for (auto& v : t.ref)
            v = static_cast<uint8_t>(std::clamp(v + static_cast<int>(rng() % 9) - 4, 0, 255));
    // Shifts of -12..12 half samples, up to 6 samples each way. The window reaches 1..10, so the
    // true match lies outside it in some trials.
    const int dy = static_cast<int>(rng() % 25) - 12;
    const int dx = static_cast<int>(rng() % 25) - 12;
    t.cur = Moved(t.ref, w, h, dx, dy);
    t.block = trial & 16 ? 8 : 16;
    // x0 follows trial % 4 and y0 trial / 4 % 4, while bit 4 sets the height, so 32 trials in a
    // row meet each place at both heights. With w 96, trial 23 gives x0 80, y0 24 and height 8.
    t.x0 = std::array<int, 4>{0, 32, 48, w - 16}[trial % 4];
    t.y0 = std::array<int, 4>{0, 24, 40, h - t.block}[(trial / 4) % 4];
    t.sx = 1 + static_cast<int>(rng() % 10);
    t.sy = 1 + static_cast<int>(rng() % 10);
    // Candidates reach 20 samples while the window ends at 10 or less, so some have to be brought
    // back to its edge.
    for (int& c : t.candidates)
        c = zeroCandidatesEveryFifth && trial % 5 == 0 ? 0 : static_cast<int>(rng() % 41) - 20;
    // 0 is a valid outcome: the search must also work with no candidate at all.
    t.count = static_cast<int>(rng() % 7);
    return t;
}
#endif

} // namespace

TEST(EncoderKernels, FullSearchFindsKnownWholeAndHalfSampleShifts)
{
    const int w = 96, h = 80;
    const auto ref = SmoothPicture(w, h);
    // In half samples: {4, -6} is 2 right and 3 up, {3, 5} is 1.5 and 2.5. The largest is 5
    // samples, inside the window of 6, so an exact match can be reached.
    const int shifts[][2] = {{0, 0}, {4, -6}, {-6, 2}, {3, 5}, {-5, -1}, {1, 0}, {10, 10}};
    for (int level : {eCpuPlain, eCpuSse2, eCpuMmx})
        for (const auto& s : shifts) {
            const auto cur = Moved(ref, w, h, s[0], s[1]);
            int ox = 0, oy = 0;
            const int x0 = 32, y0 = 32;
            const int d = GetEncoderKernels(level).fullSearch(ref.data(), ref.data(), cur.data() + y0 * w + x0, w, x0,
                                                               y0, 6, 6, 16, w, h, &ox, &oy);
            EXPECT_EQ(d, 0) << level << " " << s[0] << "," << s[1];
            // The answer is a place in the picture in half samples, not a displacement, so twice
            // the block's place is taken off. A shift of -5 comes back as ox = 59, and 59 - 64 =
            // -5.
            EXPECT_EQ(ox - 2 * x0, s[0]) << level;
            EXPECT_EQ(oy - 2 * y0, s[1]) << level;
        }
}

TEST(EncoderKernels, PredictiveSearchFindsKnownShiftsFromNearbyCandidates)
{
    const int w = 96, h = 80;
    const auto ref = SmoothPicture(w, h);
    // Shifts in half samples, each with a misleading candidate and one a step or two off the truth.
    const int shifts[][2] = {{0, 0}, {4, -6}, {-6, 2}, {3, 5}, {-5, -1}, {1, 0}, {10, 10}, {-12, 9}};
    for (int level : {eCpuPlain, eCpuSse2, eCpuMmx})
        for (const auto& s : shifts) {
            const auto cur = Moved(ref, w, h, s[0], s[1]);
            // The second pair is one sample off in each direction: for {-12, 9} the whole-sample
            // part is -6, 4 and the candidate -5, 3. The search has to walk the last step and then
            // find the half sample.
            const int candidates[] = {-5, 5, (s[0] >> 1) + 1, (s[1] >> 1) - 1};
            int ox = 0, oy = 0;
            const int x0 = 32, y0 = 32;
            const int d = GetEncoderKernels(level).predictiveSearch(ref.data(), ref.data(), cur.data() + y0 * w + x0, w,
                                                                    x0, y0, 7, 7, 16, w, h, candidates, 2, &ox, &oy);
            EXPECT_EQ(d, 0) << level << " " << s[0] << "," << s[1];
            EXPECT_EQ(ox - 2 * x0, s[0]) << level;
            EXPECT_EQ(oy - 2 * y0, s[1]) << level;
        }
}

TEST(EncoderKernels, FullSearchStaysInsideItsWindowAndThePicture)
{
    const int w = 96, h = 80;
    const auto ref = SmoothPicture(w, h);
    // The best match lies 4 rows below, outside a vertical range of 2: no level may go there.
    const auto cur = Moved(ref, w, h, 0, 8);
    for (int level : {eCpuPlain, eCpuSse2, eCpuMmx}) {
        int ox = 0, oy = 0;
        GetEncoderKernels(level).fullSearch(ref.data(), ref.data(), cur.data() + 32 * w + 32, w, 32, 32, 4, 2, 16, w, h,
                                            &ox, &oy);
        EXPECT_LE(std::abs(oy - 64), 5) << level; // within +-2 samples and the half-sample step
        // At the top left corner every candidate lies inside the picture.
        const auto corner = Moved(ref, w, h, -8, -8);
        // The content came from 4 samples up and left, so at the corner the best match lies
        // outside the picture and pulls the search against both edges.
        GetEncoderKernels(level).fullSearch(ref.data(), ref.data(), corner.data(), w, 0, 0, 6, 6, 16, w, h, &ox, &oy);
        EXPECT_GE(ox, 0);
        EXPECT_GE(oy, 0);
        // The same at the other end: the match lies 4 rows below a block that already touches the
        // bottom, where the last allowed place is 2 * (80 - 16) = 128.
        GetEncoderKernels(level).fullSearch(ref.data(), ref.data(), cur.data() + (h - 16) * w + (w - 16), w, w - 16,
                                            h - 16, 6, 6, 16, w, h, &ox, &oy);
        EXPECT_LE(ox, 2 * (w - 16));
        EXPECT_LE(oy, 2 * (h - 16));
        // Candidates far outside the window and the picture are taken to their edges.
        const int far[] = {40, 40, -40, -40, 3, -30};
        GetEncoderKernels(level).predictiveSearch(ref.data(), ref.data(), cur.data() + 32 * w + 32, w, 32, 32, 4, 2, 16,
                                                  w, h, far, 3, &ox, &oy);
        // The window of 4 samples is 8 half samples, and the half-sample step adds 1; vertically
        // it is 2 * 2 + 1 = 5.
        EXPECT_LE(std::abs(ox - 64), 9) << level;
        EXPECT_LE(std::abs(oy - 64), 5) << level;
        GetEncoderKernels(level).predictiveSearch(ref.data(), ref.data(), corner.data(), w, 0, 0, 6, 6, 16, w, h, far, 3,
                                                  &ox, &oy);
        EXPECT_GE(ox, 0);
        EXPECT_GE(oy, 0);
        GetEncoderKernels(level).predictiveSearch(ref.data(), ref.data(), cur.data() + (h - 16) * w + (w - 16), w,
                                                  w - 16, h - 16, 6, 6, 16, w, h, far, 3, &ox, &oy);
        EXPECT_LE(ox, 2 * (w - 16));
        EXPECT_LE(oy, 2 * (h - 16));
    }
}

#if TAVELOR_HAVE_SSE2_KERNELS
TEST(EncoderKernels, Avx2SearchAnswersAsTheSse2Search)
{
    if (!HasAvx2())
        GTEST_SKIP() << "this processor has no AVX2";
    // Smooth content moved by many shifts, with noise so the walk stops at different places, at
    // positions inside the picture and on each edge, with candidates near, far and repeated.
    const int w = 96, h = 80;
    std::mt19937 rng(11);
    const auto smooth = SmoothPicture(w, h);
    for (int trial = 0; trial < 400; ++trial) {
        const SSearchTrial t = MakeSearchTrial(rng, smooth, w, h, trial, true);
        const auto& [ref, cur, block, x0, y0, sx, sy, candidates, count] = t;
        const uint8_t* macroblock = cur.data() + y0 * w + x0;
        int sseX = 0, sseY = 0, avxX = 0, avxY = 0;
        // Distance and position are both compared. With repeated candidates or equal distances the
        // two searches must also settle ties alike, or the encoded stream would depend on the
        // processor.
        const int sse = PredictiveSearchSse2(ref.data(), ref.data(), macroblock, w, x0, y0, sx, sy, block, w, h,
                                             candidates, count, &sseX, &sseY);
        const int avx = PredictiveSearchAvx2(ref.data(), ref.data(), macroblock, w, x0, y0, sx, sy, block, w, h,
                                             candidates, count, &avxX, &avxY);
        ASSERT_EQ(avx, sse) << "trial " << trial;
        ASSERT_EQ(avxX, sseX) << "trial " << trial;
        ASSERT_EQ(avxY, sseY) << "trial " << trial;
        // The search picture apart from the half-sample one: the centre is measured again.
        const int sseApart = PredictiveSearchSse2(cur.data(), ref.data(), macroblock, w, x0, y0, sx, sy, block, w, h,
                                                  candidates, count, &sseX, &sseY);
        const int avxApart = PredictiveSearchAvx2(cur.data(), ref.data(), macroblock, w, x0, y0, sx, sy, block, w, h,
                                                  candidates, count, &avxX, &avxY);
        ASSERT_EQ(avxApart, sseApart) << "trial " << trial;
        ASSERT_EQ(avxX, sseX) << "trial " << trial;
        ASSERT_EQ(avxY, sseY) << "trial " << trial;
    }
}
#endif

#if TAVELOR_HAVE_SSE2_KERNELS
namespace {

// The distance of the 16 x h block to the reference at (x2, y2) in half samples, sample by sample.
int HalfSampleSad(const std::vector<uint8_t>& reference, int lx, int x2, int y2, const uint8_t* block, int h)
{
    int sum = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 16; ++x) {
            // x2 and y2 must not be negative, and the place has to leave room for the block. The
            // neighbour to the right or below is read only when that half is set.
            const uint8_t* s = &reference[static_cast<size_t>((y2 >> 1) + y) * lx + (x2 >> 1) + x];
            const int hx = x2 & 1, hy = y2 & 1;
            const int p = hx && hy ? (s[0] + s[1] + s[lx] + s[lx + 1] + 2) >> 2
                          : hx     ? (s[0] + s[1] + 1) >> 1
                          : hy     ? (s[0] + s[lx] + 1) >> 1
                                   : s[0];
            sum += std::abs(p - block[static_cast<size_t>(y) * lx + x]);
        }
    return sum;
}

} // namespace

// The SIMD searches share their steps, so beside agreeing with each other each answer is checked
// on its own: the distance given is the reference's at the position given, inside the window and
// the picture, no worse than the zero vector, and a whole-sample answer no worse than its four
// half-sample neighbours.
TEST(EncoderKernels, SimdSearchAnswersTheDistanceOfItsPosition)
{
    struct SKernel
    {
        const char* name;
        PredictiveSearchKernel* search;
    };
    // The SSE2 search runs wherever this is built, and the AVX2 one joins when the processor has
    // it, so the test still checks something without AVX2.
    std::vector<SKernel> kernels = {{"SSE2", PredictiveSearchSse2}};
    if (HasAvx2())
        kernels.push_back({"AVX2", PredictiveSearchAvx2});
    const int w = 96, h = 80;
    std::mt19937 rng(23);
    const auto smooth = SmoothPicture(w, h);
    for (int trial = 0; trial < 300; ++trial) {
        const SSearchTrial t = MakeSearchTrial(rng, smooth, w, h, trial, false);
        const auto& [ref, cur, block, x0, y0, sx, sy, candidates, count] = t;
        const uint8_t* macroblock = cur.data() + y0 * w + x0;
        for (const SKernel& k : kernels) {
            SCOPED_TRACE(std::string(k.name) + " trial " + std::to_string(trial));
            for (const bool apart : {false, true}) {
                // With cur as the search picture the block matches itself perfectly at its own
                // place, while the distance must still be the one measured in ref. A kernel that
                // returns the distance of its whole-sample walk fails here.
                const std::vector<uint8_t>& search = apart ? cur : ref;
                int ox = -1, oy = -1;
                const int d = k.search(search.data(), ref.data(), macroblock, w, x0, y0, sx, sy, block, w, h,
                                       candidates, count, &ox, &oy);
                ASSERT_EQ(d, HalfSampleSad(ref, w, ox, oy, macroblock, block)) << ox << "," << oy;
                // The window's edge less one half sample, cut at the picture's edge. For x0 32 and
                // sx 4 the answer lies in 55..73; for x0 80 the upper bound is the picture's 160.
                EXPECT_GE(ox, std::max(0, 2 * (x0 - sx) - 1));
                EXPECT_LE(ox, std::min(2 * (w - 16), 2 * (x0 + sx) + 1));
                EXPECT_GE(oy, std::max(0, 2 * (y0 - sy) - 1));
                EXPECT_LE(oy, std::min(2 * (h - block), 2 * (y0 + sy) + 1));
                // Holds only when the walk looks at ref itself. A walk over another picture may
                // leave the zero vector for a place that is worse in ref.
                if (!apart) {
                    EXPECT_LE(d, HalfSampleSad(ref, w, 2 * x0, 2 * y0, macroblock, block));
                }
                // The neighbour check is for answers that stayed on a whole sample; an odd
                // coordinate means a half-sample step was already taken.
                if (ox % 2 || oy % 2)
                    continue;
                const int around[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
                for (const auto& a : around) {
                    const int x2 = ox + a[0], y2 = oy + a[1];
                    // Neighbours past the picture are no choice for the search: at ox = 0 the left
                    // one would be -1.
                    if (x2 >= 0 && x2 <= 2 * (w - 16) && y2 >= 0 && y2 <= 2 * (h - block)) {
                        EXPECT_LE(d, HalfSampleSad(ref, w, x2, y2, macroblock, block)) << x2 << "," << y2;
                    }
                }
            }
        }
    }
}
#endif

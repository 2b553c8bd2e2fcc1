#include "Main/media/video/MpegKernels.h"

#include "Main/core/util/CpuInfo.h"
#include "tests/support/TestSeed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// Every level the processor runs, the plain one first.
std::vector<int> Levels()
{
    std::vector<int> levels{eCpuPlain};
    int detected = CCpuInfo().level;
    if (detected == eCpuSse2)
        levels.push_back(eCpuSse2);
    if (detected == eCpuSse2 || detected == eCpuMmx)
        levels.push_back(eCpuMmx);
    return levels;
}

// Every kernel row the processor runs: each level, and where the SSE2 row holds AVX2 transforms,
// that row once more without them.
struct SKernelRow
{
    std::string name;
    const SMpegKernels* kernels;
};

std::vector<SKernelRow> KernelRows()
{
    std::vector<SKernelRow> rows;
    for (int level : Levels())
        rows.push_back({"level " + std::to_string(level), &GetMpegKernels(level)});
    const bool before = AllowMpegAvx2(false);
    const SMpegKernels* narrow = &GetMpegKernels(eCpuSse2);
    AllowMpegAvx2(before);
    if (CCpuInfo().level == eCpuSse2 && narrow != &GetMpegKernels(eCpuSse2))
        rows.push_back({"SSE2 without AVX2", narrow});
    return rows;
}

struct alignas(16) SBlock
{
    int16_t v[64];
};

void ExpectSameBlock(const SBlock& plain, const SBlock& other, const std::string& row, const char* slot)
{
    for (int i = 0; i < 64; ++i) {
        if (plain.v[i] != other.v[i]) {
            ADD_FAILURE() << slot << " " << row << " differs at " << i << ": plain " << plain.v[i]
                          << ", level " << other.v[i] << " (seed " << TestSeed() << ")";
            return;
        }
    }
}

std::vector<SBlock> IdctInputs()
{
    std::vector<SBlock> inputs;
    std::mt19937 rng(TestSeed());
    auto add = [&](auto fill) {
        SBlock b{};
        for (int i = 0; i < 64; ++i)
            b.v[i] = static_cast<int16_t>(fill(i));
        inputs.push_back(b);
    };
    for (int n = 0; n < 3000; ++n) {
        // Sparse blocks like real residuals, full-range blocks, and a few huge crafted values; the
        // first four or two rows alone, also with the last coefficient that mismatch control sets
        // (+-1, or another value that must not take the +-1 shortcut).
        std::uniform_int_distribution<int> small(-300, 300), full(-2048, 2047), huge(-32768, 32767);
        int kind = n % 7;
        const int last = n % 5 == 0 ? 0 : n % 5 == 1 ? 1 : n % 5 == 2 ? -1 : n % 5 == 3 ? 2 : -32768;
        add([&](int i) {
            if (kind == 0)
                return i < 10 && rng() % 3 == 0 ? small(rng) : 0;
            if (kind == 1)
                return small(rng);
            if (kind == 2)
                return full(rng);
            if (kind == 3)
                return huge(rng);
            if (i == 63)
                return last;
            if (i >= (kind == 6 ? 16 : 32))
                return 0;
            return kind == 5 ? huge(rng) : full(rng);
        });
    }
    add([](int) { return 2047; });
    add([](int) { return -2048; });
    add([](int i) { return (i & 1) ? 2047 : -2048; });
    add([](int i) { return ((i >> 3) + i) & 1 ? 32767 : -32768; });
    add([](int i) { return i == 0 ? 32767 : 0; });
    add([](int i) { return i == 0 ? -32768 : 0; });
    add([](int i) { return i == 63 ? 32767 : 0; });
    return inputs;
}

// The 2-D inverse DCT in double precision, as IEEE 1180 defines it.
void IdctDouble(const int16_t* in, double* out)
{
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            double s = 0;
            for (int v = 0; v < 8; ++v)
                for (int u = 0; u < 8; ++u) {
                    double cu = u ? 1 : std::sqrt(0.5), cv = v ? 1 : std::sqrt(0.5);
                    s += cu * cv * in[8 * v + u] * std::cos((2 * x + 1) * u * M_PI / 16)
                         * std::cos((2 * y + 1) * v * M_PI / 16);
                }
            out[8 * y + x] = s / 4;
        }
}

TEST(MpegKernels, EveryIdctLevelMatchesPlainBitExactly)
{
    // The SIMD 8x8 IDCT must reproduce the reference arithmetic, also where crafted values wrap.
    for (const SKernelRow& row : KernelRows()) {
        const SMpegKernels& k = *row.kernels;
        for (const SBlock& in : IdctInputs()) {
            SBlock plain = in, other = in;
            IdctReference(plain.v);
            k.idct8x8(other.v);
            ExpectSameBlock(plain, other, row.name, "idct8x8");
            plain = in, other = in;
            Idct4x4(plain.v);
            k.idct4x4(other.v);
            ExpectSameBlock(plain, other, row.name, "idct4x4");
            plain = in, other = in;
            Idct2x2(plain.v);
            k.idct2x2(other.v);
            ExpectSameBlock(plain, other, row.name, "idct2x2");
            if (HasFailure())
                return;
        }
    }
}

TEST(MpegKernels, EveryIdctStoreLevelMatchesTransformThenStore)
{
    // The transform stored into the frame gives the bytes of the plain transform of that size
    // followed by the plain block store, at every level, and leaves the block cleared.
    std::mt19937 rng(TestSeed());
    using Transform = void (*)(int16_t*);
    const Transform transforms[3] = {IdctReference, Idct4x4, Idct2x2};
    for (const SKernelRow& row : KernelRows()) {
        const SMpegKernels& k = *row.kernels;
        for (int shift = 0; shift < 3; ++shift)
            for (const SBlock& in : IdctInputs()) {
                for (int add : {0, 1}) {
                    std::vector<uint8_t> expected(24 * 8), frame(24 * 8);
                    for (size_t i = 0; i < frame.size(); ++i)
                        expected[i] = frame[i] = static_cast<uint8_t>(rng());
                    SBlock reference = in, block = in;
                    transforms[shift](reference.v);
                    StoreBlockPlain(expected.data() + 3, 24, reference.v, 8 >> shift, add);
                    k.idctStore[shift](frame.data() + 3, 24, block.v, add);
                    auto diff = std::mismatch(expected.begin(), expected.end(), frame.begin());
                    ASSERT_TRUE(diff.first == expected.end())
                        << "idctStore shift " << shift << " " << row.name << " add " << add << " differs at "
                        << (diff.first - expected.begin()) << ": " << int(*diff.first) << " vs "
                        << int(*diff.second) << " (seed " << TestSeed() << ")";
                    ASSERT_TRUE(std::all_of(std::begin(block.v), std::end(block.v), [](int16_t v) { return v == 0; }))
                        << "idctStore shift " << shift << " " << row.name << " leaves coefficients";
                }
            }
    }
}

TEST(MpegKernels, ReferenceIdctIsWithinOneOfTheExactTransform)
{
    // The integer IDCT's accuracy: never off by more than one sample value on realistic input.
    std::mt19937 rng(TestSeed());
    std::uniform_int_distribution<int> dist(-256, 255);
    double sumError = 0;
    for (int n = 0; n < 500; ++n) {
        SBlock b{};
        for (int i = 0; i < 64; ++i)
            b.v[i] = static_cast<int16_t>(dist(rng) >> (i / 8 + i % 8) / 2);
        double exact[64];
        IdctDouble(b.v, exact);
        IdctReference(b.v);
        for (int i = 0; i < 64; ++i) {
            double e = std::clamp(std::round(exact[i]), -256.0, 255.0);
            ASSERT_LE(std::abs(b.v[i] - e), 1) << "sample " << i << " of block " << n;
            sumError += b.v[i] - e;
        }
    }
    EXPECT_LT(std::abs(sumError / (500 * 64)), 0.02);
}

TEST(MpegKernels, DcOnlyBlocksGiveTheMeanAtEveryScale)
{
    // A lone DC coefficient d is the block mean d / 8, rounded to nearest at every scale, 1/8 (the
    // DC alone) included: 1020 gives 128, where a truncating shift would give 127 and darken every
    // residual block by nearly half a level, an error that accumulates along chains of P pictures.
    // Only the full-size IDCT clamps.
    struct SCase
    {
        int dc, full, reduced;
    } cases[] = {{0, 0, 0}, {8, 1, 1}, {1020, 128, 128}, {-5, -1, -1}, {-2048, -256, -256}, {2047, 255, 256},
                 {12, 2, 2}, {-4, 0, 0}, {-12, -1, -1}, {4, 1, 1}, {1019, 127, 127}, {-1020, -127, -127}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.dc);
        SBlock b{};
        b.v[0] = static_cast<int16_t>(c.dc);
        SBlock full = b, four = b, two = b;
        IdctReference(full.v);
        Idct4x4(four.v);
        Idct2x2(two.v);
        for (int i = 0; i < 64; ++i)
            EXPECT_EQ(full.v[i], c.full);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(four.v[i], c.reduced);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(two.v[i], c.reduced);
        // At 1/8 the block is one sample: added to a prediction of 100, or put with +128 (clamped).
        for (int level : Levels()) {
            for (int add : {1, 0}) {
                SBlock dcAlone = b;
                uint8_t sample = 100;
                GetMpegKernels(level).idctStore[3](&sample, 1, dcAlone.v, add);
                EXPECT_EQ(sample, std::clamp((add ? 100 : 128) + c.reduced, 0, 255)) << "level " << level << " add " << add;
                EXPECT_EQ(dcAlone.v[0], 0);
            }
        }
    }
}

TEST(MpegKernels, ReducedIdctsFollowTheAreaMeanOfTheFullTransform)
{
    // Decoding at 1/2 and 1/4 scale must look like the full picture shrunk: each reduced sample is
    // close to the mean of the full samples it covers, for the low frequencies pictures are made of.
    std::mt19937 rng(TestSeed());
    std::uniform_int_distribution<int> dist(-400, 400);
    for (int n = 0; n < 300; ++n) {
        SBlock b{};
        for (int v = 0; v < 3; ++v)
            for (int u = 0; u < 3; ++u)
                b.v[8 * v + u] = static_cast<int16_t>(dist(rng) / (1 + u + v));
        double exact[64];
        IdctDouble(b.v, exact);
        SBlock four = b, two = b;
        Idct4x4(four.v);
        Idct2x2(two.v);
        for (int k : {4, 2}) {
            const int16_t* r = k == 4 ? four.v : two.v;
            int cell = 8 / k;
            for (int y = 0; y < k; ++y)
                for (int x = 0; x < k; ++x) {
                    double mean = 0;
                    for (int i = 0; i < cell; ++i)
                        for (int j = 0; j < cell; ++j)
                            mean += exact[8 * (y * cell + i) + x * cell + j];
                    mean /= cell * cell;
                    ASSERT_NEAR(r[k * y + x], mean, 12.0) << k << "x" << k << " block " << n;
                }
        }
    }
}

struct SPlaneFixture
{
    int width = 48, height = 40;
    std::vector<uint8_t> y, u, v;
    SPlaneFixture(std::mt19937& rng)
    {
        std::uniform_int_distribution<int> d(0, 255);
        for (auto* p : {&y, &u, &v}) {
            size_t n = p == &y ? size_t(width) * height : size_t(width / 2) * (height / 2);
            p->resize(n);
            for (auto& s : *p)
                s = static_cast<uint8_t>(d(rng));
        }
    }
    SMpegPlanes Planes() { return SMpegPlanes{{y.data(), u.data(), v.data()}, width, height, width / 2, height / 2}; }
};

TEST(MpegKernels, EveryPredictionLevelMatchesPlain)
{
    // Prediction kernels of every width, half-sample case and average flag agree with plain.
    std::mt19937 rng(TestSeed());
    std::vector<uint8_t> src(128 * 40), base(128 * 40);
    for (auto& s : src)
        s = static_cast<uint8_t>(rng());
    for (auto& s : base)
        s = static_cast<uint8_t>(rng());
    src[0] = 255, src[1] = 255, src[64] = 255, src[65] = 255; // all-255 corner reaches the top
    for (int level : Levels()) {
        const SMpegKernels& k = GetMpegKernels(level);
        // Rows lx apart as in full-size predictions (lx == lx2) and the field rows of reduced ones;
        // heights of frame, field and odd predictions.
        for (int w : {16, 8, 4, 2, 1})
            for (int flags = 0; flags < 8; ++flags)
                for (auto [lx, lx2] : {std::pair{64, 64}, std::pair{64, 128}, std::pair{128, 128}})
                    for (int h : {16, 8, 4, 3}) {
                        int xh = flags & 1, yh = (flags >> 1) & 1, avg = flags >> 2;
                        std::vector<uint8_t> plain = base, other = base;
                        PredictPlain(plain.data(), src.data(), lx, lx2, w, h, xh, yh, avg);
                        k.predict(other.data(), src.data(), lx, lx2, w, h, xh, yh, avg);
                        auto diff = std::mismatch(plain.begin(), plain.end(), other.begin());
                        ASSERT_TRUE(diff.first == plain.end())
                            << "predict level " << level << " w " << w << " h " << h << " lx " << lx << " lx2 "
                            << lx2 << " flags " << flags << " at " << (diff.first - plain.begin()) << ": "
                            << int(*diff.first) << " vs " << int(*diff.second) << " (seed " << TestSeed() << ")";
                    }
    }
}

TEST(MpegKernels, EveryMacroblockPredictionLevelMatchesPlain)
{
    // The whole-macroblock prediction (luma 16 x h, chroma 8 x h / 2 from planes with rows half as
    // far apart) agrees with plain for every half-sample case of luma and chroma, frame and field
    // heights (each with loops of its own) and another height, row steps and the average flag;
    // plain is three single predictions.
    std::mt19937 rng(TestSeed());
    std::vector<uint8_t> src[3], base[3];
    for (int c = 0; c < 3; ++c) {
        src[c].resize(c ? 64 * 40 : 128 * 40);
        base[c].resize(src[c].size());
        for (auto& v : src[c])
            v = static_cast<uint8_t>(rng() % 4 == 0 ? 255 : rng());
        for (auto& v : base[c])
            v = static_cast<uint8_t>(rng());
    }
    for (int level : Levels()) {
        const SMpegKernels& k = GetMpegKernels(level);
        for (int stride : {48, 96})
            for (int h : {16, 8, 4})
                for (int flags = 0; flags < 32; ++flags) {
                    const int lumaHalf = flags & 3, chromaHalf = (flags >> 2) & 3, average = flags >> 4;
                    std::vector<uint8_t> plain[3] = {base[0], base[1], base[2]}, other[3] = {base[0], base[1], base[2]};
                    const uint8_t* from[3] = {src[0].data() + 5, src[1].data() + 3, src[2].data() + 7};
                    // Destinations start at a macroblock column, as in the frame; sources anywhere.
                    uint8_t* expected[3] = {plain[0].data() + 16, plain[1].data() + 8, plain[2].data() + 8};
                    uint8_t* actual[3] = {other[0].data() + 16, other[1].data() + 8, other[2].data() + 8};
                    PredictMacroblockPlain(expected, from, stride, h, lumaHalf, chromaHalf, average);
                    k.predictMacroblock(actual, from, stride, h, lumaHalf, chromaHalf, average);
                    for (int c = 0; c < 3; ++c)
                        ASSERT_EQ(plain[c], other[c]) << "macroblock prediction level " << level << " plane " << c
                                                      << " stride " << stride << " h " << h << " flags " << flags
                                                      << " (seed " << TestSeed() << ")";
                    // Plain is the single predictions of each plane.
                    std::vector<uint8_t> single = base[1];
                    PredictPlain(single.data() + 8, from[1], stride / 2, stride / 2, 8, h / 2, chromaHalf & 1,
                                 chromaHalf >> 1, average);
                    ASSERT_EQ(single, plain[1]);
                }
    }
}

TEST(MpegKernels, EveryBilinearLevelMatchesPlain)
{
    // The reduced-size bilinear prediction agrees with plain for every width, fraction and flag,
    // including the heaviest weights next to all-255 samples, at the heights of frame and field
    // predictions (loops of their own) and another one.
    std::mt19937 rng(TestSeed());
    std::vector<uint8_t> src(64 * 40), base(64 * 40);
    for (auto& s : src)
        s = static_cast<uint8_t>(rng() % 3 == 0 ? 255 : rng());
    for (auto& s : base)
        s = static_cast<uint8_t>(rng());
    for (int level : Levels()) {
        const SMpegKernels& k = GetMpegKernels(level);
        for (int precision = 2; precision <= 4; ++precision)
            for (int w : {8, 4, 2, 1})
                for (int fx = 0; fx < (1 << precision); ++fx)
                    for (int fy = 0; fy < (1 << precision); fy += 1 + (fx & 1))
                        for (int average : {0, 1})
                            for (int lx2 : {128, 64}) // field rows, and rows one line apart
                                for (int h : {8, 4, 2, 3}) {
                                    // The source in a buffer that ends with the last sample the
                                    // prediction may read, so that reading past it is caught.
                                    const size_t need =
                                        static_cast<size_t>((h - 1) * lx2 + (fy ? 64 : 0) + w + (fx ? 1 : 0));
                                    std::vector<uint8_t> tight(src.begin(),
                                                               src.begin() + static_cast<ptrdiff_t>(need));
                                    std::vector<uint8_t> plain = base, other = base;
                                    PredictBilinear(plain.data(), tight.data(), 64, lx2, w, h, fx, fy, precision,
                                                    average);
                                    k.predictBilinear(other.data(), tight.data(), 64, lx2, w, h, fx, fy, precision,
                                                      average);
                                    ASSERT_EQ(plain, other)
                                        << "bilinear level " << level << " w " << w << " h " << h << " fx " << fx
                                        << " fy " << fy << " precision " << precision << " lx2 " << lx2;
                                }
        std::vector<uint8_t> flat(64 * 40, 200), out(64 * 40, 0);
        k.predictBilinear(out.data(), flat.data(), 64, 64, 8, 8, 3, 5, 3, 0);
        EXPECT_EQ(out[0], 200); // a flat area stays flat: the weights add up exactly
    }
}

TEST(MpegKernels, HalfSampleAverageIsExactAtEveryLevel)
{
    // Four equal samples interpolate to themselves: no level may bias the mean downwards.
    for (int level : Levels()) {
        for (int v : {0, 1, 128, 255}) {
            std::vector<uint8_t> src(17 * 17, static_cast<uint8_t>(v)), dst(17 * 17, 7);
            GetMpegKernels(level).predict(dst.data(), src.data(), 17, 17, 16, 16, 1, 1, 0);
            EXPECT_EQ(dst[0], v) << "level " << level;
            EXPECT_EQ(dst[15 * 17 + 15], v) << "level " << level;
        }
    }
}

TEST(MpegKernels, BlockStoreAddsOrPutsWithClampAtEveryLevel)
{
    // Intra blocks gain +128, others add to the prediction; both clamp to 0..255.
    std::mt19937 rng(TestSeed());
    std::uniform_int_distribution<int> d(-600, 600);
    for (int level : Levels()) {
        for (int n : {8, 4, 2, 1})
            for (int add : {0, 1}) {
                SBlock b{};
                for (int i = 0; i < 64; ++i)
                    b.v[i] = static_cast<int16_t>(i == 0 ? 32767 : i == 1 ? -32768 : d(rng));
                std::vector<uint8_t> frame(8 * 20);
                for (auto& s : frame)
                    s = static_cast<uint8_t>(rng());
                std::vector<uint8_t> plain = frame, other = frame;
                StoreBlockPlain(plain.data(), 20, b.v, n, add);
                GetMpegKernels(level).storeBlock(other.data(), 20, b.v, n, add);
                EXPECT_EQ(plain, other) << "store level " << level << " n " << n << " add " << add;
                EXPECT_EQ(plain[0], 255);
                if (n > 1) {
                    EXPECT_EQ(plain[1], 0);
                }
                if (n > 2) {
                    int expect = std::clamp((add ? frame[2] : 128) + b.v[2], 0, 255);
                    EXPECT_EQ(plain[2], expect);
                }
            }
    }
}

TEST(MpegKernels, ClearAndDeinterlaceMatchPlainAtEveryLevel)
{
    // The remaining slots: clearing blocks, and deinterlacing planes whose width is not a multiple of 16.
    std::mt19937 rng(TestSeed());
    for (int level : Levels()) {
        const SMpegKernels& k = GetMpegKernels(level);
        SBlock blocks[3];
        for (auto& b : blocks)
            for (auto& v : b.v)
                v = static_cast<int16_t>(rng());
        int16_t* pointers[3] = {blocks[0].v, blocks[1].v, blocks[2].v};
        k.clearBlocks(pointers, 2);
        for (int i = 0; i < 64; ++i) {
            EXPECT_EQ(blocks[0].v[i], 0);
            EXPECT_EQ(blocks[1].v[i], 0);
        }
        EXPECT_NE(std::count(blocks[2].v, blocks[2].v + 64, 0), 64);

        for (int width : {44, 22, 720, 1}) {
            int rows = 7;
            std::vector<uint8_t> src(size_t(width) * rows);
            for (auto& s : src)
                s = static_cast<uint8_t>(rng());
            std::vector<uint8_t> plain(src.size()), other(src.size());
            DeinterlacePlain(plain.data(), src.data(), width, rows, width);
            k.deinterlace(other.data(), src.data(), width, rows, width);
            EXPECT_EQ(plain, other) << "deinterlace level " << level << " width " << width;
            EXPECT_EQ(plain[0], (src[0] + src[width] + 1) >> 1);
            EXPECT_EQ(plain[size_t(width) * 3], (src[size_t(width) * 2] + src[size_t(width) * 3] + 1) >> 1);
        }
    }
}

TEST(MpegKernels, FormPredictionKeepsDamagedVectorsInsideThePlanes)
{
    // A vector far outside the reference is clamped to its edge instead of reading outside it; a
    // vector inside predicts exactly the samples it names.
    std::mt19937 rng(TestSeed());
    SPlaneFixture ref(rng), cur(rng);
    const SMpegKernels& k = GetMpegKernels(CCpuInfo().level);
    struct SCase
    {
        const char* name;
        int dx, dy;
        bool inside;
    } cases[] = {{"zero", 0, 0, true},      {"half right", 1, 0, true},   {"far right", 4000, 0, false},
                 {"far up", 0, -4000, false}, {"huge both", 1 << 30, -(1 << 30), false},
                 {"just past bottom", 0, 2 * 24 + 1, false}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        SMpegPlanes s = ref.Planes(), d = cur.Planes();
        bool inside = FormPrediction(k, s, 0, d, 0, 48, 48, 16, 16, 16, 16, c.dx, c.dy, 0, 1);
        EXPECT_EQ(inside, c.inside);
        if (c.inside && c.dx == 0 && c.dy == 0) {
            for (int r = 16; r < 32; ++r)
                for (int i = 16; i < 32; ++i)
                    ASSERT_EQ(cur.y[r * 48 + i], ref.y[r * 48 + i]);
        }
    }
    // A destination outside the frame is refused, not written.
    SMpegPlanes s = ref.Planes(), d = cur.Planes();
    EXPECT_FALSE(FormPrediction(k, s, 0, d, 0, 48, 48, 16, 16, 40, 0, 0, 0, 0, 1));
    EXPECT_FALSE(FormPrediction(k, s, 1, d, 1, 96, 96, 16, 16, 0, 20, 0, 0, 0, 1));
}

} // namespace

#include "Main/core/kernels/ColorKernels.h"
#include "Main/core/util/CpuInfo.h"
#include "tests/core/kernels/KernelLevels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>

namespace {

struct PlanarTable {
    const char* name;
    const KernelTable<YuvPlanesToRgbKernel>* table;
    bool is420;
    int bytesPerPixel;
    bool videoRange;
};

const PlanarTable kPlanarTables[] = {
    {"4:4:4 to 24", &g_yuv444ToBgr24Kernels, false, 3, false},
    {"4:4:4 to 32", &g_yuv444ToBgrx32Kernels, false, 4, false},
    {"JPEG 4:2:0 to 24", &g_ycc420ToBgr24Kernels, true, 3, false},
    {"JPEG 4:2:0 to 32", &g_ycc420ToBgrx32Kernels, true, 4, false},
    {"video 4:2:0 to 24", &g_yuv420ToBgr24Kernels, true, 3, true},
    {"video 4:2:0 to 32", &g_yuv420ToBgrx32Kernels, true, 4, true},
    {"video 4:4:4 to 24", &g_yuv444VideoToBgr24Kernels, false, 3, true},
    {"video 4:4:4 to 32", &g_yuv444VideoToBgrx32Kernels, false, 4, true},
};

struct Planes {
    std::vector<uint8_t> y, u, v;
};

Planes MakePlanes(std::mt19937& rng, int w, int h, bool is420, int pattern)
{
    int cw = is420 ? (w + 1) / 2 : w, ch = is420 ? (h + 1) / 2 : h;
    Planes p{RandomBytes(rng, size_t(w) * h), RandomBytes(rng, size_t(cw) * ch), RandomBytes(rng, size_t(cw) * ch)};
    // Patterns 1 and 2 reach saturation: bright saturated colours and alternating extremes.
    for (size_t i = 0; pattern && i < p.y.size(); ++i)
        p.y[i] = pattern == 1 ? 255 : (i % 2 ? 255 : 0);
    for (size_t i = 0; pattern && i < p.u.size(); ++i) {
        p.u[i] = pattern == 1 ? 255 : (i % 2 ? 0 : 255);
        p.v[i] = pattern == 1 ? 255 : (i % 3 ? 0 : 255);
    }
    return p;
}

// Output with a 1-byte misalignment and a guard band after every row.
std::vector<uint8_t> Convert(YuvPlanesToRgbKernel* kernel, const Planes& p, int w, int h, int bpp, int* pitch)
{
    *pitch = w * bpp + 5;
    std::vector<uint8_t> out(1 + size_t(*pitch) * h, 0xA5);
    kernel(p.y.data(), p.u.data(), p.v.data(), w, h, out.data() + 1, *pitch);
    return out;
}

// The real-valued definition of each convention, for checking the fixed-point arithmetic.
void ReferenceRgb(int y, int cb, int cr, bool videoRange, double rgb[3])
{
    double Y = videoRange ? 1.164383 * (y - 16) : y;
    double s = videoRange ? 1.138393 : 1.0; // 255/224 for video-range chroma
    double u = (cb - 128) * s, v = (cr - 128) * s;
    rgb[0] = Y + 1.402 * v;
    rgb[1] = Y - 0.344136 * u - 0.714136 * v;
    rgb[2] = Y + 1.772 * u;
}

} // namespace

// Every member of every planar table writes exactly the plain member's bytes, on odd and even
// sizes, unaligned rows and saturating inputs, and nothing outside its rows.
TEST(ColorKernels, PlanarTablesMatchPlainAtEveryLevel)
{
    uint32_t seed = TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    const int widths[] = {1, 2, 7, 15, 16, 17, 32, 33, 71};
    const int heights[] = {1, 2, 3, 5};
    for (const PlanarTable& t : kPlanarTables) {
        SCOPED_TRACE(t.name);
        for (int w : widths) {
            for (int h : heights) {
                for (int pattern = 0; pattern < 3; ++pattern) {
                    Planes p = MakePlanes(rng, w, h, t.is420, pattern);
                    int pitch = 0;
                    auto plain = Convert((*t.table)[eCpuPlain], p, w, h, t.bytesPerPixel, &pitch);
                    for (int row = 0; row < h; ++row)
                        for (int k = w * t.bytesPerPixel; k < pitch; ++k)
                            ASSERT_EQ(plain[1 + size_t(row) * pitch + k], 0xA5) << "guard written, row " << row;
                    for (int level : RunnableLevels()) {
                        auto out = Convert((*t.table)[level], p, w, h, t.bytesPerPixel, &pitch);
                        std::string diff = FirstDifference(plain, out);
                        ASSERT_EQ(diff, "") << LevelName(level) << ", " << w << " x " << h << ", pattern " << pattern;
                    }
                }
            }
        }
    }
}

// The 4:2:0 to 32-bit tables' SSE2 member, with and without its AVX2 code, writes the plain bytes:
// widths around the 32-pixel block (odd ones end on a lone chroma column), every row parity (an odd
// last row has its chroma row to itself), rows that start on a 32-byte boundary (streamed) or on an
// odd byte with an odd pitch, and every luma and chroma value together.
TEST(ColorKernels, Yuv420ToBgrx32MatchesPlainWithAndWithoutAvx2)
{
    uint32_t seed = TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
#if defined(__x86_64__)
    // A machine with AVX2 has that form in the SSE2 row and the SSE2 form in the MMX-class row, so
    // running every level covers both.
    for (const auto* table : {&g_ycc420ToBgrx32Kernels, &g_yuv420ToBgrx32Kernels}) {
        EXPECT_EQ((*table)[eCpuSse2] != (*table)[eCpuMmx], __builtin_cpu_supports("avx2") != 0);
        EXPECT_NE((*table)[eCpuMmx], (*table)[eCpuPlain]);
    }
#endif

    struct Layout {
        const char* name;
        int offset;    // of the first row from a 64-byte boundary
        int pitchPad;  // bytes after each row
        int pitchRound; // pitch rounded up to this
    };
    const Layout layouts[] = {{"aligned rows", 0, 0, 64}, {"odd start, odd pitch", 1, 7, 1}, {"packed", 0, 0, 1}};
    // Output in a 64-byte aligned block with a guard band of 0xA5 around and between the rows.
    auto convert = [](YuvPlanesToRgbKernel* kernel, const Planes& p, int w, int h, const Layout& l) {
        const int pitch = (4 * w + l.pitchPad + l.pitchRound - 1) / l.pitchRound * l.pitchRound;
        const size_t bytes = size_t(l.offset) + size_t(pitch) * h + 64;
        std::unique_ptr<uint8_t[], void (*)(uint8_t*)> block(
            static_cast<uint8_t*>(::operator new[](bytes, std::align_val_t(64))),
            [](uint8_t* q) { ::operator delete[](q, std::align_val_t(64)); });
        std::fill(block.get(), block.get() + bytes, uint8_t(0xA5));
        kernel(p.y.data(), p.u.data(), p.v.data(), w, h, block.get() + l.offset, pitch);
        return std::vector<uint8_t>(block.get(), block.get() + bytes);
    };
    // Every (U, V) pair once in a 256 x 256 chroma plane, luma running through every value on each
    // row at a different phase.
    Planes all{std::vector<uint8_t>(513 * 512), std::vector<uint8_t>(257 * 256), std::vector<uint8_t>(257 * 256)};
    for (int row = 0; row < 512; ++row)
        for (int x = 0; x < 513; ++x)
            all.y[size_t(row) * 513 + x] = uint8_t(x * 7 + row * 3);
    for (int row = 0; row < 256; ++row) {
        for (int x = 0; x < 257; ++x) {
            all.u[size_t(row) * 257 + x] = uint8_t(x);
            all.v[size_t(row) * 257 + x] = uint8_t(row);
        }
    }

    const PlanarTable tables[] = {kPlanarTables[3], kPlanarTables[5]};
    const int widths[] = {32, 33, 34, 47, 63, 64, 65, 97, 130, 721};
    const int heights[] = {1, 2, 3, 4, 5};
    for (const PlanarTable& t : tables) {
        SCOPED_TRACE(t.name);
        for (const Layout& l : layouts) {
            SCOPED_TRACE(l.name);
            const auto plainAll = convert((*t.table)[eCpuPlain], all, 513, 512, l);
            for (int level : RunnableLevels())
                ASSERT_EQ(FirstDifference(plainAll, convert((*t.table)[level], all, 513, 512, l)), "")
                    << LevelName(level) << ", every value";
            for (int w : widths) {
                for (int h : heights) {
                    for (int pattern = 0; pattern < 3; ++pattern) {
                        Planes p = MakePlanes(rng, w, h, true, pattern);
                        const auto plain = convert((*t.table)[eCpuPlain], p, w, h, l);
                        for (int level : RunnableLevels())
                            ASSERT_EQ(FirstDifference(plain, convert((*t.table)[level], p, w, h, l)), "")
                                << LevelName(level) << ", " << w << " x " << h << ", pattern " << pattern;
                    }
                }
            }
        }
    }
}

// The fixed-point arithmetic of both conventions stays within one level of the real-valued
// formulas over the whole input cube, and hits the documented fixed points exactly.
TEST(ColorKernels, ArithmeticFollowsTheConventions)
{
    for (bool video : {false, true}) {
        SCOPED_TRACE(video ? "video range" : "full range");
        auto& table = video ? g_yuv420ToBgrx32Kernels : g_ycc420ToBgrx32Kernels;
        int worst = 0;
        for (int y = 0; y < 256; y += 3) {
            for (int cb = 0; cb < 256; cb += 5) {
                for (int cr = 0; cr < 256; cr += 7) {
                    uint8_t Y[2] = {uint8_t(y), uint8_t(y)}, U = uint8_t(cb), V = uint8_t(cr), out[8];
                    table[eCpuPlain](Y, &U, &V, 2, 1, out, 8);
                    double ref[3];
                    ReferenceRgb(y, cb, cr, video, ref);
                    for (int c = 0; c < 3; ++c) {
                        int expected = int(std::lround(std::clamp(ref[c], 0.0, 255.0)));
                        worst = std::max(worst, std::abs(out[2 - c] - expected));
                    }
                }
            }
        }
        EXPECT_LE(worst, 1);
    }
    struct Case {
        const char* name;
        const KernelTable<YuvPlanesToRgbKernel>* table;
        uint8_t y, u, v, b, g, r;
    };
    const Case cases[] = {
        {"JFIF grey", &g_ycc420ToBgrx32Kernels, 128, 128, 128, 128, 128, 128},
        {"JFIF grey 4:4:4", &g_yuv444ToBgr24Kernels, 128, 128, 128, 128, 128, 128},
        {"video white", &g_yuv420ToBgrx32Kernels, 235, 128, 128, 255, 255, 255},
        {"video black", &g_yuv420ToBgr24Kernels, 16, 128, 128, 0, 0, 0},
        {"video white 4:4:4", &g_yuv444VideoToBgr24Kernels, 235, 128, 128, 255, 255, 255},
        {"video black 4:4:4", &g_yuv444VideoToBgrx32Kernels, 16, 128, 128, 0, 0, 0},
        {"video brightest blue does not wrap", &g_yuv420ToBgrx32Kernels, 255, 255, 128, 255, 229, 255},
        {"video saturated blue", &g_yuv420ToBgrx32Kernels, 41, 240, 110, 255, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int level : RunnableLevels()) {
            uint8_t Y[2] = {c.y, c.y}, out[8] = {};
            (*c.table)[level](Y, &c.u, &c.v, 2, 1, out, 8);
            EXPECT_EQ(out[0], c.b) << LevelName(level);
            EXPECT_EQ(out[1], c.g) << LevelName(level);
            EXPECT_EQ(out[2], c.r) << LevelName(level);
        }
    }
}

// The JPEG colour hook and the chroma doubling have a member at every level, equal to plain.
TEST(ColorKernels, JpegHooksMatchPlainAtEveryLevel)
{
    const uint32_t seed = TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    for (int n : {1, 15, 16, 31, 32, 33, 100}) {
        auto y = RandomBytes(rng, n + 1), cb = RandomBytes(rng, n + 1), cr = RandomBytes(rng, n + 1);
        std::vector<uint8_t> plain(4 * n + 1), out(4 * n + 1);
        g_jpegYccToBgrx32Kernels[eCpuPlain](y.data() + 1, cb.data() + 1, cr.data() + 1, n, plain.data() + 1);
        std::vector<uint8_t> d0(n + 1), d1(n + 1), p0(n + 1), p1(n + 1);
        DoubleChromaRows(cb.data(), cr.data(), p0.data() + 1, p1.data() + 1, n);
        for (int level : RunnableLevels()) {
            SCOPED_TRACE(std::string(LevelName(level)) + " n " + std::to_string(n));
            ASSERT_NE(g_jpegYccToBgrx32Kernels[level], nullptr);
            g_jpegYccToBgrx32Kernels[level](y.data() + 1, cb.data() + 1, cr.data() + 1, n, out.data() + 1);
            EXPECT_EQ(FirstDifference(plain, out), "");
            g_doubleChromaKernels[level](cb.data(), cr.data(), d0.data() + 1, d1.data() + 1, n);
            EXPECT_EQ(FirstDifference(p0, d0), "");
            EXPECT_EQ(FirstDifference(p1, d1), "");
        }
        // The plain row with the 32-bit flag leaves the fourth byte alone.
        std::vector<uint8_t> row(4 * n, 0x77);
        YuvRowToBgr(y.data() + 1, cb.data() + 1, cr.data() + 1, n, row.data(), true, true);
        EXPECT_EQ(row[3], 0x77);
        EXPECT_EQ(row[0], plain[1]);
    }
}

// YUY2 rows: white and black at the video-range limits, and every column converted, also the
// last width mod 4 ones.
TEST(ColorKernels, Yuy2ToRgbConvertsEveryColumn)
{
    struct Case {
        const char* name;
        int width;
        uint8_t luma;
        uint8_t expected;
    };
    const Case cases[] = {{"six pixels of white", 6, 235, 255}, {"seven of black", 7, 16, 0}, {"one grey", 1, 126, 128}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> yuy2(4 * ((c.width + 1) / 2));
        for (size_t i = 0; i < yuy2.size(); i += 2) {
            yuy2[i] = c.luma;
            yuy2[i + 1] = 128;
        }
        std::vector<uint8_t> out32(4 * c.width + 4, 0xA5), out24(3 * c.width + 3, 0xA5);
        Yuy2RowsToBgrx32(yuy2.data(), 0, c.width, 1, out32.data(), 0);
        Yuy2RowsToBgr24(yuy2.data(), 0, c.width, 1, out24.data(), 0);
        for (int x = 0; x < c.width; ++x) {
            EXPECT_EQ(out32[4 * x + 2], c.expected) << "column " << x;
            EXPECT_EQ(out32[4 * x + 3], 0);
            EXPECT_EQ(out24[3 * x], c.expected) << "column " << x;
        }
        EXPECT_EQ(out32[4 * c.width], 0xA5);
        EXPECT_EQ(out24[3 * c.width], 0xA5);
    }
}

// RGB to YUY2 and the encoder frame kernels against the real-valued BT.601 video-range formulas.
TEST(ColorKernels, RgbToYuvFollowsBt601)
{
    auto reference = [](int r, int g, int b, double yuv[3]) {
        yuv[0] = 16 + 0.256788 * r + 0.504129 * g + 0.097906 * b;
        yuv[1] = 128 - 0.148223 * r - 0.290993 * g + 0.439216 * b;
        yuv[2] = 128 + 0.439216 * r - 0.367788 * g - 0.071427 * b;
    };
    const uint32_t seed = TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    const int w = 9, h = 3; // odd width: the last pixel pairs with itself
    auto bgrx = RandomBytes(rng, size_t(w) * h * 4);
    bgrx[0] = bgrx[4] = 0, bgrx[1] = bgrx[5] = 0, bgrx[2] = bgrx[6] = 255; // a pair of pure red
    std::vector<uint8_t> yuy2(size_t(w + 1) * 2 * h);
    BgrRowsToYuy2(bgrx.data(), 4 * w, 4, w, h, yuy2.data(), (w + 1) * 2);
    EXPECT_EQ(yuy2[0], 81);
    EXPECT_EQ(yuy2[3], 240);
    std::vector<uint8_t> y444(w * h), u444(w * h), v444(w * h), y420(w * h), u420(5 * 2), v420(5 * 2);
    for (int level : RunnableLevels()) {
        g_frameToYuv444Kernels[level](bgrx.data(), 4 * w, w, h, y444.data(), u444.data(), v444.data(), w, w);
        g_frameToYuv420Kernels[level](bgrx.data(), 4 * w, w, h, y420.data(), u420.data(), v420.data(), w, 5);
    }
    for (int row = 0; row < h; ++row) {
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = &bgrx[(row * w + x) * 4];
            const uint8_t* q = x + 1 < w && x % 2 == 0 ? p + 4 : (x % 2 ? p - 4 : p);
            double one[3], pair[3], two[3];
            reference(p[2], p[1], p[0], one);
            reference(q[2], q[1], q[0], two);
            for (int c = 0; c < 3; ++c)
                pair[c] = (one[c] + two[c]) / 2;
            SCOPED_TRACE("row " + std::to_string(row) + " column " + std::to_string(x));
            // The 4:4:4 frame kernel scales luma by 219/256 rather than 219/255: up to 1.5.
            EXPECT_NEAR(y444[row * w + x], one[0], 1.5);
            EXPECT_NEAR(u444[row * w + x], one[1], 1.5);
            EXPECT_NEAR(v444[row * w + x], one[2], 1.5);
            EXPECT_NEAR(y420[row * w + x], one[0], 1.0);
            const uint8_t* yp = &yuy2[row * (w + 1) * 2 + (x / 2) * 4];
            EXPECT_NEAR(yp[2 * (x % 2)], one[0], 1.0);
            EXPECT_NEAR(yp[1], pair[1], 1.5);
            EXPECT_NEAR(yp[3], pair[2], 1.5);
            if (row % 2 == 0) {
                EXPECT_NEAR(u420[(row / 2) * 5 + x / 2], pair[1], 1.5);
                EXPECT_NEAR(v420[(row / 2) * 5 + x / 2], pair[2], 1.5);
            }
        }
    }
}

// The encoder's frame kernel writes exactly the plain kernel's planes at every level, on widths
// around its sixteen-pixel steps (odd ones pair the last pixel with itself), odd heights, frames
// of pure black and white, and nothing past each row's samples.
TEST(ColorKernels, FrameToYuv420MatchesPlainAtEveryLevel)
{
    const uint32_t seed = TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    for (int w : {1, 2, 15, 16, 17, 31, 33, 48, 352, 355}) {
        for (int h : {1, 2, 3, 6}) {
            for (int pattern = 0; pattern < 3; ++pattern) {
                const int framePitch = 4 * w + 8, planePitch = w + 5, chromaPitch = (w + 1) / 2 + 3;
                auto frame = RandomBytes(rng, size_t(framePitch) * h);
                if (pattern)
                    std::fill(frame.begin(), frame.end(), pattern == 1 ? 0 : 255);
                auto convert = [&](int level) {
                    std::vector<uint8_t> planes(size_t(planePitch) * h + 2 * size_t(chromaPitch) * ((h + 1) / 2), 0xA5);
                    uint8_t* u = planes.data() + size_t(planePitch) * h;
                    g_frameToYuv420Kernels[level](frame.data(), framePitch, w, h, planes.data(), u,
                                                  u + size_t(chromaPitch) * ((h + 1) / 2), planePitch, chromaPitch);
                    return planes;
                };
                const auto plain = convert(eCpuPlain);
                EXPECT_EQ(plain[size_t(w)], 0xA5) << "guard written";
                for (int level : RunnableLevels())
                    ASSERT_EQ(FirstDifference(plain, convert(level)), "")
                        << LevelName(level) << ", " << w << " x " << h << ", pattern " << pattern;
            }
        }
    }
}

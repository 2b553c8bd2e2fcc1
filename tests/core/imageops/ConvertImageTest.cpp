#include "Main/core/image/ImageView.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/imageops/ConvertImage.h"
#include "Main/core/imageops/FitRect.h"
#include "Main/core/imageops/FittedImage.h"
#include "Main/core/imageops/ImageScale.h"
#include "Main/core/util/CpuInfo.h"
#include "Main/core/util/MyError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// A picture whose pixel (x, y) has blue x, green y, red 7 (and 9 in a fourth byte).
std::unique_ptr<CRasterImage> Ramp(int w, int h, int bpp)
{
    auto p = std::make_unique<CRasterImage>(w, h, bpp);
    for (int i = 0; bpp == 8 && i < 256; ++i) // a grey palette
        std::fill(p->palette + 4 * i, p->palette + 4 * i + 4, static_cast<uint8_t>(i));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* q = p->pixels + y * p->pitch + x * (bpp / 8);
            if (bpp == 8) {
                q[0] = static_cast<uint8_t>(x + 10 * y);
                continue;
            }
            q[0] = static_cast<uint8_t>(x), q[1] = static_cast<uint8_t>(y), q[2] = 7;
            if (bpp == 32)
                q[3] = 9;
        }
    return p;
}

uint8_t* Px(CRasterImage& p, int x, int y)
{
    return p.pixels + y * p.pitch + x * (p.bpp / 8);
}

// Runs a body once at each level this processor can run, restoring the level afterwards.
template <class F>
void AtEveryLevel(F body)
{
    const int detected = CCpuInfo().level;
    for (int level : {eCpuPlain, eCpuSse2, eCpuMmx}) {
        if (level != eCpuPlain && detected == eCpuPlain)
            continue;
        if (level == eCpuSse2 && detected != eCpuSse2)
            continue;
        OverrideCpuLevel(level);
        SCOPED_TRACE("level " + std::to_string(level));
        body(level);
    }
    OverrideCpuLevel(-1);
}

} // namespace

// Equal sizes copy or convert depth; 8-bit grey replicates and a palette is looked up; the fourth
// byte of a 32-bit destination is not written.
TEST(ConvertImage, EqualSizesConvertDepth)
{
    struct Case {
        const char* name;
        int srcBpp, dstBpp;
    };
    const Case cases[] = {{"24 to 24", 24, 24}, {"32 to 24", 32, 24}, {"24 to 32", 24, 32}, {"grey to 32", 8, 32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = Ramp(5, 3, c.srcBpp);
        CRasterImage d(5, 3, c.dstBpp);
        std::fill(d.pixels, d.pixels + d.size, 0xEE);
        ASSERT_EQ(ConvertImage(&d, nullptr, s.get(), nullptr), 1);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) {
                const uint8_t* q = Px(d, x, y);
                if (c.srcBpp == 8) {
                    EXPECT_EQ(q[0], x + 10 * y);
                    EXPECT_EQ(q[2], x + 10 * y);
                }
                else {
                    EXPECT_EQ(q[0], x);
                    EXPECT_EQ(q[1], y);
                    EXPECT_EQ(q[2], 7);
                }
                if (c.dstBpp == 32) {
                    EXPECT_EQ(q[3], c.srcBpp == 32 ? 9 : 0xEE);
                }
            }
    }
    auto grey = Ramp(2, 1, 8);
    for (int i = 0; i < 256; ++i)
        grey->palette[4 * i] = 1, grey->palette[4 * i + 1] = 2, grey->palette[4 * i + 2] = static_cast<uint8_t>(i);
    CRasterImage d(2, 1, 24);
    ASSERT_EQ(ConvertPixels(&d, grey.get()), 1);
    EXPECT_EQ(Px(d, 1, 0)[0], 1);
    EXPECT_EQ(Px(d, 1, 0)[2], 1);
    auto s16 = std::make_unique<CRasterImage>(4, 4, 16);
    EXPECT_EQ(ConvertToBpp(s16.get(), 24), nullptr);
}

// Pastes between depths start at the right byte, and rectangles that leave their picture draw
// nothing and answer 0; empty rectangles draw nothing and answer 1.
TEST(ConvertImage, PastesAndRectangles)
{
    auto s24 = Ramp(3, 2, 24);
    CRasterImage d32(10, 4, 32), d24(10, 4, 24);
    std::fill(d32.pixels, d32.pixels + d32.size, 0);
    std::fill(d24.pixels, d24.pixels + d24.size, 0);
    ASSERT_EQ(PasteImage(&d32, 5, 1, s24.get(), nullptr), 1);
    EXPECT_EQ(d32.pixels[d32.pitch + 5 * 4 + 2], 7);
    EXPECT_EQ(d32.pixels[d32.pitch + 4 * 4 + 2], 0);
    auto s32 = Ramp(3, 2, 32);
    ASSERT_EQ(PasteImage(&d24, 5, 1, s32.get(), nullptr), 1);
    EXPECT_EQ(d24.pixels[d24.pitch + 15 + 2], 7);
    EXPECT_EQ(d24.pixels[d24.pitch + 14], 0);

    EXPECT_EQ(PasteImage(&d24, 8, 0, s32.get(), nullptr), 0) << "overhangs the right edge";
    EXPECT_EQ(PasteImage(&d24, -1, 0, s32.get(), nullptr), 0);
    const RECT outside{8, 0, 11, 2};
    EXPECT_EQ(ConvertImage(&d24, &outside, s24.get(), nullptr), 0);
    const RECT empty{4, 1, 4, 3};
    EXPECT_EQ(ConvertImage(&d24, &empty, s24.get(), nullptr), 1);

    // A rectangle of the source into a rectangle of the destination of another size and depth.
    auto big = Ramp(8, 8, 32);
    const RECT from{2, 2, 6, 6}, to{0, 0, 2, 2};
    CRasterImage small(3, 3, 24);
    std::fill(small.pixels, small.pixels + small.size, 0xEE);
    ASSERT_EQ(ConvertImage(&small, &to, big.get(), &from), 1);
    EXPECT_EQ(Px(small, 2, 2)[0], 0xEE) << "outside the destination rectangle";
    EXPECT_EQ(Px(small, 0, 0)[2], 7);

    auto crop = CropImage(big.get(), 3, 4, 2, 2);
    ASSERT_NE(crop, nullptr);
    EXPECT_EQ(Px(static_cast<CRasterImage&>(*crop), 1, 1)[0], 4);
    EXPECT_EQ(Px(static_cast<CRasterImage&>(*crop), 1, 1)[1], 5);
    EXPECT_EQ(CropImage(big.get(), 7, 7, 2, 2), nullptr);
}

// A flat picture scaled by ConvertImage stays flat at every level and depth, whether the source is
// the whole picture, a view of it or a rectangle of it.
TEST(ConvertImage, FlatPicturesStayFlat)
{
    struct Case {
        int sw, sh, dw, dh, bpp;
        uint8_t b, g, r;
    };
    const Case cases[] = {
        {720, 540, 640, 360, 32, 0, 255, 0},  {720, 540, 640, 360, 24, 1, 254, 128},
        {480, 640, 405, 480, 32, 10, 0, 30},  {480, 640, 405, 480, 24, 255, 30, 1},
        {33, 17, 160, 120, 32, 254, 128, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " to " + std::to_string(c.dw) + "x" +
                     std::to_string(c.dh) + " at " + std::to_string(c.bpp) + " bits");
        // The picture sits inside a frame of another colour, so the view and the rectangle see only it.
        CRasterImage s(c.sw + 4, c.sh + 6, c.bpp);
        const int b = c.bpp / 8;
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) {
                const bool inside = x >= 3 && x < 3 + c.sw && y >= 2 && y < 2 + c.sh;
                uint8_t* q = Px(s, x, y);
                q[0] = inside ? c.b : 99, q[1] = inside ? c.g : 99, q[2] = inside ? c.r : 99;
                if (b == 4)
                    q[3] = 0;
            }
        const RECT area{3, 2, 3 + c.sw, 2 + c.sh};
        CImageView view(&s, &area);
        AtEveryLevel([&](int) {
            for (int way = 0; way < 2; ++way) {
                CRasterImage d(c.dw, c.dh, c.bpp);
                ASSERT_EQ(way ? ConvertImage(&d, nullptr, &s, &area) : ConvertImage(&d, nullptr, &view, nullptr), 1);
                for (int y = 0; y < c.dh; ++y)
                    for (int x = 0; x < c.dw; ++x) {
                        const uint8_t* q = Px(d, x, y);
                        ASSERT_TRUE(q[0] == c.b && q[1] == c.g && q[2] == c.r)
                            << (way ? "rectangle" : "view") << " pixel " << x << ", " << y << ": " << +q[0] << " "
                            << +q[1] << " " << +q[2];
                    }
            }
        });
    }
}

// Whole-picture scaling: the plain level samples (nearest neighbour), the others average, and a
// 24-bit destination gets what a 32-bit one gets.
TEST(ConvertImage, ScalingByLevel)
{
    auto s = Ramp(4, 2, 24);
    for (int x = 0; x < 4; ++x)
        Px(*s, x, 0)[0] = Px(*s, x, 1)[0] = static_cast<uint8_t>(40 * x);
    AtEveryLevel([&](int level) {
        CRasterImage d24(2, 1, 24), d32(2, 1, 32);
        ASSERT_EQ(ConvertImage(&d24, nullptr, s.get(), nullptr), 1);
        auto s32 = ConvertToBpp(s.get(), 32);
        ASSERT_EQ(ConvertImage(&d32, nullptr, s32.get(), nullptr), 1);
        if (level == eCpuPlain) {
            EXPECT_EQ(Px(d24, 0, 0)[0], 40); // source columns 1 and 3
            EXPECT_EQ(Px(d24, 1, 0)[0], 120);
        }
        else {
            EXPECT_EQ(Px(d24, 0, 0)[0], 20); // means of columns 0, 1 and 2, 3
            EXPECT_EQ(Px(d24, 1, 0)[0], 100);
        }
        for (int x = 0; x < 2; ++x)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(Px(d24, x, 0)[k], Px(d32, x, 0)[k]);
    });
    auto three = Ramp(3, 1, 32);
    CRasterImage two(2, 1, 32);
    ASSERT_EQ(ScaleImageNearest(&two, three.get()), 1);
    EXPECT_EQ(Px(two, 0, 0)[0], 0);
    EXPECT_EQ(Px(two, 1, 0)[0], 2);
}

// Grey bilinear: corners exact, centres of pairs the rounded mean, and 1-pixel targets safe.
TEST(ConvertImage, GreyBilinear)
{
    const uint8_t src[9] = {0, 100, 201, 10, 110, 211, 20, 120, 221};
    uint8_t dst[25];
    ScaleGreyBilinear(dst, 5, 5, src, 3, 3, 5, 3);
    EXPECT_EQ(dst[0], 0);
    EXPECT_EQ(dst[4], 201);
    EXPECT_EQ(dst[20], 20);
    EXPECT_EQ(dst[24], 221);
    EXPECT_EQ(dst[1], 50);
    EXPECT_EQ(dst[3], 151); // (100 + 201) / 2 rounded
    EXPECT_EQ(dst[2 * 5 + 2], 110);
    uint8_t one[5];
    ScaleGreyBilinear(one, 1, 1, src, 3, 3, 1, 3);
    EXPECT_EQ(one[0], 0);
    ScaleGreyBilinear(one, 5, 1, src, 3, 3, 5, 3);
    EXPECT_EQ(one[4], 201);
    ScaleGreyBilinear(one, 1, 5, src, 3, 3, 1, 3);
    EXPECT_EQ(one[4], 20);
}

// The fitting rectangles of the worked examples.
TEST(FitRect, WorkedExamples)
{
    RECT r, s;
    EXPECT_EQ(FitRectShrink(400, 300, 100, 100, &r), 100);
    EXPECT_EQ(r.top, 12);
    EXPECT_EQ(r.bottom, 87);
    FitRectFill(400, 300, 100, 100, &r, &s);
    EXPECT_EQ(r.left, -17);
    EXPECT_EQ(r.right, 116);
    EXPECT_EQ(s.left, 50);
    EXPECT_EQ(s.right, 350);
    EXPECT_EQ(s.bottom, 300);
    FitRectShrink(50, 20, 100, 100, &r);
    EXPECT_EQ(r.left, 25);
    EXPECT_EQ(r.top, 40);
    EXPECT_EQ(r.right, 75);
    FitRect(50, 20, 100, 100, &r);
    EXPECT_EQ(r.top, 30);
    EXPECT_EQ(r.bottom, 70);
    EXPECT_EQ(r.right, 100);
    int w = 200, h = 200;
    EXPECT_EQ(FitSizeShrink(2000, 1500, &w, &h), 3);
    EXPECT_EQ(w, 250);
    EXPECT_EQ(h, 188);
    w = 300, h = 300;
    EXPECT_EQ(FitSizeShrink(100, 50, &w, &h), 0);
    EXPECT_EQ(w, 100);
    FitRectShrink(0, 10, 100, 100, &r);
    EXPECT_EQ(r.right, 0);
}

// A picture overhanging both sides of the target shows its centred part in proportion.
TEST(FittedImage, DrawOverhangingBothSides)
{
    auto s = Ramp(200, 1, 32);
    for (int x = 0; x < 200; ++x)
        Px(*s, x, 0)[0] = static_cast<uint8_t>(x);
    CRasterImage d(100, 1, 32);
    const RECT box{-50, 0, 150, 1};
    ASSERT_EQ(DrawImageFitted(&d, s.get(), box, -1, true), 1);
    OverrideCpuLevel(eCpuPlain);
    CRasterImage plain(100, 1, 32);
    ASSERT_EQ(DrawImageFitted(&plain, s.get(), box, -1, true), 1);
    OverrideCpuLevel(-1);
    EXPECT_EQ(Px(plain, 0, 0)[0], 50);
    EXPECT_EQ(Px(plain, 99, 0)[0], 149);
    EXPECT_NEAR(Px(d, 0, 0)[0], 50, 1);
    EXPECT_NEAR(Px(d, 99, 0)[0], 149, 1);

    // Margins of the box are filled, the placed picture is not.
    auto tall = Ramp(10, 20, 24);
    CRasterImage target(20, 20, 24);
    std::fill(target.pixels, target.pixels + target.size, 0);
    ASSERT_EQ(ConvertImageFitted(&target, tall.get(), true, 0x00FF0000), 1);
    EXPECT_EQ(Px(target, 0, 10)[2], 255);
    EXPECT_EQ(Px(target, 10, 10)[2], 7);

    auto fit = ScaleImageToFit(tall.get(), 5, 5, false);
    ASSERT_NE(fit, nullptr);
    EXPECT_EQ(fit->width, 3); // (10 x 5 + 10) / 20
    EXPECT_EQ(fit->height, 5);
    auto fill = ScaleImageToFill(tall.get(), 10, 5);
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->width, 10);
}

namespace {

struct SRowSource {
    CRasterImage* picture;
    std::vector<int> asked;
    static void Next(void* user, uint8_t** rows, int index)
    {
        auto* self = static_cast<SRowSource*>(user);
        self->asked.push_back(index);
        // Fill the scaler's buffer on even rows, point at the picture's row on odd ones.
        const uint8_t* row = self->picture->pixels + index * self->picture->pitch;
        if (index % 2 == 0)
            std::copy(row, row + self->picture->width * (self->picture->bpp / 8), rows[0]);
        else
            rows[0] = const_cast<uint8_t*>(row);
    }
};

} // namespace

// Row-source scalers ask for rows in increasing order inside the source, end with the last row,
// and give what the whole-picture scalers give.
TEST(ConvertImage, RowSourceScalers)
{
    auto s = Ramp(9, 7, 32);
    for (int i = 0; i < s->size; ++i)
        s->pixels[i] = static_cast<uint8_t>(i * 13);
    struct Case {
        int w, h;
    };
    for (Case c : {Case{4, 3}, Case{9, 7}, Case{12, 15}, Case{1, 1}}) {
        AtEveryLevel([&](int level) {
            SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
            CRasterImage byRows(c.w, c.h, 32), whole(c.w, c.h, 32);
            SRowSource source{s.get(), {}};
            g_scaleRowsKernels[level](9, 7, &byRows, &SRowSource::Next, &source);
            ASSERT_EQ(g_scaleImageKernels[level](&whole, s.get()), 1);
            EXPECT_EQ(0, std::memcmp(byRows.pixels, whole.pixels, whole.size));
            ASSERT_FALSE(source.asked.empty());
            EXPECT_EQ(source.asked.back(), 6);
            for (size_t i = 0; i < source.asked.size(); ++i) {
                EXPECT_GE(source.asked[i], 0);
                EXPECT_LE(source.asked[i], 6);
                if (i) {
                    EXPECT_GE(source.asked[i], source.asked[i - 1]);
                }
            }
        });
    }
}

// A failing row source surfaces as EMyInternalError from the area row scaler.
TEST(ConvertImage, RowSourceFailureIsInternalError)
{
    CRasterImage d(4, 4, 32);
    auto failing = [](void*, uint8_t**, int index) {
        if (index == 3)
            throw EMyFileFormatError();
    };
    EXPECT_THROW(ScaleRowsAreaLinear(8, 8, &d, failing, nullptr), EMyInternalError);
}

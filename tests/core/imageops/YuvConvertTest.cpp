#include "Main/core/image/RasterImage.h"
#include "Main/core/image/Yuv.h"
#include "Main/core/imageops/ConvertImage.h"
#include "Main/core/imageops/FittedImage.h"
#include "Main/core/imageops/YuvConvert.h"
#include "Main/core/imageops/YuvScale.h"
#include "Main/core/util/CpuInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

void FillYuv(CYUV& p, int seed)
{
    for (int i = 0; i < p.size; ++i)
        p.buffer[i] = static_cast<uint8_t>((i * 37 + seed * 11) % 256);
}

} // namespace

// CYUV pictures of odd sizes convert in full range, each pixel with its own chroma sample, at
// every level alike.
TEST(YuvConvert, CyuvToRgbFollowsJfif)
{
    for (eYuvFormat format : {eYuv420, eYuv444, eYuvGrey}) {
        for (int bpp : {24, 32}) {
            SCOPED_TRACE(std::to_string(format) + " to " + std::to_string(bpp));
            CYUV s(5, 3, format);
            FillYuv(s, format);
            if (format == eYuvGrey)
                s.FillChroma();
            CRasterImage first(5, 3, bpp);
            std::fill(first.pixels, first.pixels + first.size, 0); // rows have padding
            ASSERT_EQ(ConvertYuvToRgb(eCpuPlain, &first, &s), 1);
            for (int level : {eCpuSse2, eCpuMmx}) {
                CRasterImage other(5, 3, bpp);
                std::fill(other.pixels, other.pixels + other.size, 0);
                ASSERT_EQ(ConvertYuvToRgb(level, &other, &s), 1);
                EXPECT_EQ(0, std::memcmp(first.pixels, other.pixels, first.size));
            }
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 5; ++x) {
                    const int cx = format == eYuv444 ? x : x / 2, cy = format == eYuv444 ? y : y / 2;
                    const double Y = s.buffer[y * 5 + x];
                    const double cb = s.UPlane()[cy * s.uPitch + cx] - 128.0, cr = s.VPlane()[cy * s.uPitch + cx] - 128.0;
                    const double r = std::clamp(Y + 1.402 * cr, 0.0, 255.0), b = std::clamp(Y + 1.772 * cb, 0.0, 255.0);
                    const uint8_t* p = first.pixels + y * first.pitch + x * (bpp / 8);
                    EXPECT_NEAR(p[2], r, 1.0) << x << ", " << y;
                    EXPECT_NEAR(p[0], b, 1.0) << x << ", " << y;
                }
        }
    }
}

// YUY2 round trip through the video range keeps colours within a few levels, over every column.
TEST(YuvConvert, Yuy2RoundTrip)
{
    CRasterImage rgb(7, 2, 32), back(7, 2, 24);
    // Colours shared by each pair of pixels, so the pair's chroma loses nothing.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 7; ++x)
            for (int k = 0; k < 4; ++k)
                rgb.pixels[y * rgb.pitch + 4 * x + k] = static_cast<uint8_t>(40 + 50 * k + 20 * (x / 2) + 9 * y);
    // A 16-bit raster stands in for the YUY2 surface: the conversions only need its rows.
    CRasterImage yuy2(7, 2, 16);
    ASSERT_EQ(ConvertRgbToYuy2(&rgb, &yuy2), 1);
    ASSERT_EQ(ConvertYuy2ToRgb(&yuy2, &back), 1);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 7; ++x)
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(back.pixels[y * back.pitch + 3 * x + k], rgb.pixels[y * rgb.pitch + 4 * x + k], 3)
                    << x << ", " << y;

    // Video-range samples are packed as they are, every column and row.
    CYUV planar(7, 3, eYuv420);
    FillYuv(planar, 3);
    planar.videoRange = true;
    CRasterImage packed(7, 3, 16);
    ASSERT_EQ(ConvertYuvToYuy2(eCpuPlain, &packed, &planar), 1);
    const uint8_t lastY = planar.buffer[2 * 7 + 6], lastU = planar.UPlane()[1 * planar.uPitch + 3];
    EXPECT_EQ(packed.pixels[2 * packed.pitch + 12], lastY); // last luma of the last row
    EXPECT_EQ(packed.pixels[2 * packed.pitch + 13], lastU);
    // Full-range samples are brought into video range: luma 0 ... 255 onto 16 ... 235, chroma onto
    // 16 ... 240 around 128.
    planar.videoRange = false;
    ASSERT_EQ(ConvertYuvToYuy2(eCpuPlain, &packed, &planar), 1);
    EXPECT_EQ(packed.pixels[2 * packed.pitch + 12], std::lround(16 + lastY * 219.0 / 255));
    EXPECT_EQ(packed.pixels[2 * packed.pitch + 13], std::lround(128 + (lastU - 128) * 224.0 / 255));
}

// Chroma halving, and area reduction of CYUV pictures: a 2:1 shrink gives the rounded mean of each
// 2 x 2 block in every plane; a picture is never enlarged.
TEST(YuvConvert, PlanarReduction)
{
    CYUV full(4, 4, eYuv444), half(4, 4, eYuv420);
    FillYuv(full, 1);
    ASSERT_EQ(ConvertYuv444To420(&half, &full), 1);
    const uint8_t* u = full.UPlane();
    EXPECT_EQ(half.UPlane()[1], (u[2] + u[3] + u[6] + u[7]) >> 2);

    CYUV s(6, 4, eYuv420);
    FillYuv(s, 2);
    CYUV d(3, 2, eYuv420);
    ASSERT_EQ(ScaleYuvImageArea(&d, &s), 1);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const uint8_t* p = s.buffer + 2 * y * 6 + 2 * x;
            EXPECT_EQ(d.buffer[y * 3 + x], (p[0] + p[1] + p[6] + p[7] + 2) / 4) << x << ", " << y;
        }
    // Chroma 3 x 2 into 2 x 1: 1.5 samples across, two rows down.
    const uint8_t* c = s.UPlane();
    const double expected = (c[0] + c[3] + 0.5 * (c[1] + c[4])) / 3.0;
    EXPECT_EQ(d.UPlane()[0], static_cast<int>(std::floor(expected + 0.5)));
    CYUV bigger(8, 8, eYuv420);
    EXPECT_EQ(ScaleYuvImageArea(&bigger, &s), 0);

    CYUV photo(640, 480, eYuv420);
    FillYuv(photo, 4);
    auto same = ScaleImageToFit(&photo, 1000, 1000, true);
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->width, 640);
    auto thumb = ScaleImageToFit(&photo, 160, 160, false);
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(thumb->width, 160);
    EXPECT_EQ(thumb->height, 120);
}

namespace {

struct SPlanarSource {
    CYUV* picture;
    int last = -1;
    static void Next(void* user, uint8_t** rows, int index)
    {
        auto* self = static_cast<SPlanarSource*>(user);
        CYUV* p = self->picture;
        EXPECT_GE(index, self->last);
        self->last = index;
        rows[0] = p->buffer + index * p->yPitch;
        rows[1] = p->UPlane() + (index / 2) * p->uPitch;
        rows[2] = p->VPlane() + (index / 2) * p->uPitch;
    }
};

} // namespace

// The row-source CYUV scaler gives what the whole-picture one gives.
TEST(YuvConvert, PlanarRowSourceReduction)
{
    CYUV s(13, 9, eYuv420);
    FillYuv(s, 5);
    for (int level : {eCpuPlain, eCpuSse2, eCpuMmx}) {
        CYUV byRows(5, 4, eYuv420), whole(5, 4, eYuv420);
        byRows.Clear(); // the padding after each plane is compared too
        whole.Clear();
        SPlanarSource source{&s};
        g_scaleYuvRowsKernels[level](13, 9, &byRows, &SPlanarSource::Next, &source);
        ASSERT_EQ(g_scaleYuvImageKernels[level](&whole, &s), 1);
        EXPECT_EQ(0, std::memcmp(byRows.buffer, whole.buffer, whole.size));
        EXPECT_EQ(source.last, 8);
    }
}

#include "Main/core/image/RasterImage.h"
#include "Main/core/image/Yuv.h"
#include "Main/core/imageops/ImageDC.h"
#include "Main/core/imageops/ImageOps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

std::unique_ptr<CRasterImage> Filled(int w, int h, int bpp, uint8_t value)
{
    auto p = std::make_unique<CRasterImage>(w, h, bpp);
    std::fill(p->pixels, p->pixels + p->size, value);
    for (int i = 0; p->palette && i < 256; ++i) // a grey palette
        std::fill(p->palette + 4 * i, p->palette + 4 * i + 4, static_cast<uint8_t>(i));
    return p;
}

uint8_t* Px(CRasterImage& p, int x, int y)
{
    return p.pixels + y * p.pitch + x * (p.bpp / 8);
}

} // namespace

// Single pixels, corner colours and colour keys.
TEST(ImageOps, PixelsCornersAndKeys)
{
    auto grey = Filled(2, 2, 8, 64);
    EXPECT_EQ(GetPixelColor(grey.get(), 1, 1), 0x404040u);
    auto rgb = Filled(2, 2, 24, 0);
    Px(*rgb, 0, 0)[0] = 16, Px(*rgb, 0, 0)[1] = 32, Px(*rgb, 0, 0)[2] = 48;
    EXPECT_EQ(GetPixelColor(rgb.get(), 0, 0), 0x302010u);
    EXPECT_EQ(GetPixelColor(rgb.get(), 2, 0), 0u);
    // Corners A, B, B, A: A comes first.
    Px(*rgb, 1, 1)[0] = 16, Px(*rgb, 1, 1)[1] = 32, Px(*rgb, 1, 1)[2] = 48;
    Px(*rgb, 1, 0)[0] = Px(*rgb, 0, 1)[0] = 99;
    EXPECT_EQ(GetCornerColor(rgb.get()), 0x302010u);

    auto source = Filled(2, 1, 24, 0);
    Px(*source, 0, 0)[2] = 138, Px(*source, 0, 0)[1] = 118, Px(*source, 0, 0)[0] = 128;
    Px(*source, 1, 0)[2] = 139, Px(*source, 1, 0)[1] = 128, Px(*source, 1, 0)[0] = 128;
    auto target = Filled(3, 1, 24, 7);
    ASSERT_EQ(BlitColorKeyed(target.get(), 1, 0, source.get(), 0x808080, 10), 1);
    EXPECT_EQ(Px(*target, 1, 0)[2], 7) << "inside the key's range: skipped";
    EXPECT_EQ(Px(*target, 2, 0)[2], 139);
    ASSERT_EQ(BlitColorKeyed(target.get(), 2, 0, source.get(), 0x808080, 0), 1) << "clipped at the edge";

    auto mask = MakeKeyMask(rgb.get(), -1, 32);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(Px(*mask, 0, 0)[0], 255);
    EXPECT_EQ(Px(*mask, 1, 0)[0], 0);
    EXPECT_EQ(Px(*mask, 0, 0)[3], 0);
    ASSERT_EQ(ReplaceCornerColor(rgb.get(), 0x0000FF), 1);
    EXPECT_EQ(GetPixelColor(rgb.get(), 1, 1), 0x0000FFu);
    EXPECT_EQ(ReplaceCornerColor(nullptr, 0), 0);
}

// A fill wide enough to run in vector form, with odd edges, writes B, G, R, 0 inside and keeps
// every byte outside, both at 32 and 24 bits.
TEST(ImageOps, WideFillKeepsItsEdges)
{
    for (int bpp : {32, 24}) {
        auto p = Filled(37, 5, bpp, 0xAB);
        FillImageRect(p.get(), 3, 1, 29, 3, 0x00123456);
        const int bytes = bpp / 8;
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 37; ++x) {
                const bool inside = x >= 3 && x < 32 && y >= 1 && y < 4;
                const uint8_t expected[4] = {0x56, 0x34, 0x12, 0};
                for (int c = 0; c < bytes; ++c)
                    ASSERT_EQ(Px(*p, x, y)[c], inside ? expected[c] : 0xAB) << bpp << " bits at " << x << "," << y << " byte " << c;
            }
    }
}

// Fills, tints and mask blends, including placements that overhang the target.
TEST(ImageOps, FillsTintsAndBlends)
{
    auto p = Filled(4, 4, 32, 0);
    FillImageRect(p.get(), 2, 2, 10, 10, 0x00FF8040);
    EXPECT_EQ(Px(*p, 3, 3)[0], 0x40);
    EXPECT_EQ(Px(*p, 3, 3)[2], 0xFF);
    EXPECT_EQ(Px(*p, 3, 3)[3], 0);
    EXPECT_EQ(Px(*p, 1, 1)[0], 0);
    FillOutsideRect(p.get(), 1, 1, 2, 2, 0x000001);
    EXPECT_EQ(Px(*p, 0, 0)[0], 1);
    EXPECT_EQ(Px(*p, 1, 1)[0], 0);
    EXPECT_EQ(Px(*p, 3, 3)[0], 1);
    DrawVerticalLine(p.get(), 2, 1, -1, 0x000009);
    EXPECT_EQ(Px(*p, 2, 3)[0], 9);

    auto t = Filled(2, 1, 24, 100);
    TintRect(t.get(), 0, 0, 1, 1, 0x00FFFFFF, 256);
    TintRect(t.get(), 1, 0, 1, 1, 0x00FFFFFF, 0);
    EXPECT_EQ(Px(*t, 0, 0)[0], 255);
    EXPECT_EQ(Px(*t, 1, 0)[0], 100);
    TintOutsideRect(t.get(), 0, 0, 1, 1, 0, 128);
    EXPECT_EQ(Px(*t, 1, 0)[0], 50);

    // A full-strength mask moves 0 to 254; a mask hanging over every edge touches only the target.
    auto m = Filled(6, 6, 8, 255);
    auto q = Filled(4, 4, 24, 0);
    ASSERT_EQ(FillMaskedColor(q.get(), -1, -1, m.get(), 0x00FFFFFF, 0x10000), 1);
    EXPECT_EQ(Px(*q, 0, 0)[0], 254);
    EXPECT_EQ(Px(*q, 3, 3)[2], 254);
    auto colour = Filled(6, 6, 24, 200);
    ASSERT_EQ(MaskBlendImage(q.get(), 2, 2, colour.get(), m.get(), nullptr, nullptr), 1);
    EXPECT_EQ(Px(*q, 3, 3)[0], 254 + ((200 - 254) * 255 >> 8));
    EXPECT_EQ(Px(*q, 1, 1)[0], 254);
    ASSERT_EQ(MaskBlendImage(q.get(), -3, -3, colour.get(), m.get(), nullptr, nullptr), 1);

    auto alpha = Filled(2, 2, 32, 255);
    ASSERT_EQ(AlphaBlendImage(q.get(), 3, 3, alpha.get()), 1);
    EXPECT_EQ(Px(*q, 3, 3)[0], 254);

    // The worked example: a 4:2:0 picture filled with pure red.
    CYUV yuv(60, 80, eYuv420);
    std::fill(yuv.buffer, yuv.buffer + yuv.size, 0);
    FillImageRect(&yuv, 10, 20, 30, 40, 0x00FF0000);
    EXPECT_EQ(yuv.buffer[20 * 60 + 10], 82);
    EXPECT_EQ(yuv.buffer[59 * 60 + 39], 82);
    EXPECT_EQ(yuv.buffer[19 * 60 + 10], 0);
    EXPECT_EQ(yuv.UPlane()[10 * yuv.uPitch + 5], 90);
    EXPECT_EQ(yuv.VPlane()[29 * yuv.uPitch + 19], 240);
    EXPECT_EQ(yuv.VPlane()[29 * yuv.uPitch + 20], 0);
    // Blending a full-size mask into the subsampled picture stays inside every plane.
    auto yuvMask = Filled(60, 80, 8, 255);
    ASSERT_EQ(FillMaskedColor(&yuv, 1, 1, yuvMask.get(), 0x0000FF, 0x10000), 1);
    EXPECT_EQ(SwapRedBlue(0x00112233), 0x00332211u);
    const SYuvBytes white = RgbToYuv(255, 255, 255);
    EXPECT_EQ(white.y, 235);
    EXPECT_EQ(white.u, 128);
    EXPECT_EQ(GetRowBytes(1, 5), 16);
    EXPECT_EQ(GetRowBytes(4, 5), 10);
    EXPECT_EQ(GetRowBytes(2, 5), 0);
}

// The plane resampler rounds as documented and reads no sample past a row (the planes are exact
// allocations, so AddressSanitizer would report any).
TEST(ImageOps, ResamplePlaneFloat)
{
    std::vector<uint8_t> src{10, 20, 30, 40};
    std::vector<uint8_t> wide(8), narrow(2);
    ResamplePlaneFloat(wide.data(), src.data(), 8, 1, 4, 1);
    EXPECT_EQ(wide[6], 36); // 30 + 0.5 x 10 = 35, then + 0.5 rounds to the even 36
    EXPECT_EQ(wide[7], 40); // the last sample stands in for the one past the row: 40.5 to even
    ResamplePlaneFloat(narrow.data(), std::vector<uint8_t>{10, 20, 30, 40, 10, 20, 30, 40}.data(), 2, 1, 4, 2);
    EXPECT_EQ(narrow[0], 16); // 15.0 + 0.5 rounds to the even 16
    EXPECT_EQ(narrow[1], 36);
}

namespace {

class CRecordingDC final : public IDrawContext
{
public:
    int BitsPerPixel() override { return 32; }
    int SetDIBitsToDevice(int x, int y, int width, int height, int srcX, int srcY, const SBitmapInfoHeader& h,
                          const uint8_t* bits) override
    {
        calls.push_back({x, y, width, height, srcX, srcY, h.biBitCount, bits ? bits[0] : -1});
        return 1;
    }
    int StretchDIBits(const RECT&, const SBitmapInfoHeader&, const uint8_t*) override { return 1; }
    struct Call {
        int x, y, w, h, srcX, srcY, bits, first;
    };
    std::vector<Call> calls;
};

} // namespace

// Bitmap headers and drawing through the device-context interface.
TEST(ImageOps, DeviceContexts)
{
    CRasterImage p(640, 480, 32);
    SBitmapInfoHeader h;
    FillBitmapInfoHeader(&p, &h);
    EXPECT_EQ(h.biHeight, -480);
    EXPECT_EQ(h.biClrUsed, 0u);
    EXPECT_EQ(h.biXPelsPerMeter, 7874);
    CRecordingDC dc;
    auto grey = Filled(4, 2, 8, 77);
    ASSERT_EQ(DrawImageToDC(grey.get(), &dc, 3, 4, nullptr), 1);
    ASSERT_EQ(dc.calls.size(), 1u);
    EXPECT_EQ(dc.calls[0].bits, 32) << "grey converted to the device's depth";
    EXPECT_EQ(dc.calls[0].first, 77);
    const RECT part{1, 0, 3, 1};
    auto rgb = Filled(4, 2, 24, 5);
    ASSERT_EQ(DrawImageToDC(rgb.get(), &dc, 0, 0, &part), 1);
    EXPECT_EQ(dc.calls[1].srcY, 1);
    EXPECT_EQ(dc.calls[1].w, 2);
    dc.calls.clear();
    PaintImageCentered(rgb.get(), &dc, 10, 10, 0);
    ASSERT_EQ(dc.calls.size(), 5u); // the picture and four margins
    EXPECT_EQ(dc.calls[0].x, 3);
    EXPECT_EQ(dc.calls[0].y, 4);
}

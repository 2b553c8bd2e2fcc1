#include "Main/core/display/DDrawDisplay.h"
#include "Main/core/display/ScreenCapture.h"
#include "Main/core/display/SurfaceImage.h"
#include "Main/core/image/ImageCopy.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/image/Yuv.h"
#include "Main/core/util/MyError.h"

#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/windows/Screen.h"
#include "Platform/ui/windows/UiApplication.h"
#include "Platform/ui/windows/WindowDc.h"
#include "Platform/ui/windows/Wnd.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <memory>
#include <thread>
#include <vector>

namespace {

// A window that paints nothing itself, so what the display draws stays.
class VideoWnd : public CWnd
{
protected:
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
};

struct Fixture
{
    Fixture()
    {
        EXPECT_TRUE(wnd.Create("Video", WS_VISIBLE, RECT{0, 0, 200, 150}, nullptr));
        PumpMessagesUntil([] { return false; }, 30);
        display = std::make_unique<CDDrawDisplay>(wnd.GetSafeHwnd(), DDSCL_NORMAL);
    }
    ~Fixture()
    {
        display.reset();
        wnd.DestroyWindow();
    }
    // Blue, green, red of a window pixel.
    std::uint32_t Pixel(int x, int y)
    {
        std::uint32_t value = 0;
        EXPECT_TRUE(ReadWindowPixels(wnd.GetSafeHwnd(), RECT{x, y, x + 1, y + 1}, &value, 4));
        return value & 0xFFFFFF;
    }
    VideoWnd wnd;
    std::unique_ptr<CDDrawDisplay> display;
};

std::unique_ptr<CRasterImage> Solid(int w, int h, int bpp, std::uint8_t b, std::uint8_t g, std::uint8_t r)
{
    auto p = std::make_unique<CRasterImage>(w, h, bpp);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* px = p->pixels + y * p->pitch + x * (bpp / 8);
            px[0] = b, px[1] = g, px[2] = r;
        }
    return p;
}

} // namespace

// Surface pictures of every kind come out with the kind and layout asked for.
TEST(Display, CreateSurfaceImageKinds)
{
    Fixture f;
    struct Case {
        int kind, bits, expectKind, expectBpp;
    };
    for (Case c : {Case{1, 0, 1, 32}, Case{1, 24, 1, 24}, Case{3, 16, 3, 16}, Case{4, 16, 4, 16}, Case{5, 16, 5, 16}}) {
        SCOPED_TRACE(c.kind);
        std::unique_ptr<CImageBase> p(f.display->CreateSurfaceImage(33, 7, c.bits, 0, c.kind));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->kind, c.expectKind);
        EXPECT_EQ(p->bpp, c.expectBpp);
        std::uint8_t* bits = nullptr;
        EXPECT_EQ(p->Lock(&bits), S_OK);
        EXPECT_NE(bits, nullptr);
        p->Unlock();
    }
    EXPECT_EQ(f.display->CreateSurfaceImage(0, 7, 32, 0, 1), nullptr);
    EXPECT_EQ(f.display->CreateSurfaceImage(100000, 7, 32, 0, 1), nullptr);
    EXPECT_THROW(CDDrawDisplay(reinterpret_cast<HWND>(~std::uintptr_t{0}), DDSCL_NORMAL), EMyDDrawError);
}

// In-memory pictures show unscaled; surface pictures scale through a scratch picture kept while the
// asked size stays within 40 pixels below it.
TEST(Display, ShowAndScratchReuse)
{
    Fixture f;
    auto red = Solid(20, 10, 24, 0, 0, 255);
    f.display->Show(red.get(), 5, 5, nullptr, nullptr, 0, 0);
    EXPECT_EQ(f.Pixel(5, 5), 0xFF0000u);
    EXPECT_EQ(f.Pixel(24, 14), 0xFF0000u);
    EXPECT_NE(f.Pixel(25, 5), 0xFF0000u);

    std::unique_ptr<CSurfaceImage> green(
        static_cast<CSurfaceImage*>(f.display->CreateSurfaceImage(32, 24, 0, 0, eImageSurface)));
    std::uint8_t* bits = nullptr;
    green->Lock(&bits);
    for (int i = 0; i < green->size; i += 4)
        bits[i + 1] = 255;
    green->Unlock();
    EXPECT_EQ(f.display->BlitImage(green.get(), 100, 50, nullptr, 64, 48), 0);
    EXPECT_EQ(f.Pixel(163, 97), 0x00FF00u);
    ASSERT_NE(f.display->scratch, nullptr);
    EXPECT_EQ(f.display->scratch->width, 104);
    EXPECT_EQ(f.display->scratch->height, 88);
    // Judged by size, not by address: a freed picture's replacement may get the same address.
    f.display->BlitImage(green.get(), 0, 0, nullptr, 74, 58);
    EXPECT_EQ(f.display->scratch->width, 104) << "reused within the margin (a new one would be 114 wide)";
    EXPECT_EQ(f.display->scratch->height, 88);
    f.display->BlitImage(green.get(), 0, 0, nullptr, 63, 48);
    EXPECT_EQ(f.display->scratch->width, 103) << "104 is more than 63 + 40: replaced";
    EXPECT_EQ(f.display->scratch->height, 88);
}

// With a display, CreateImage makes a surface picture, which Show scales; without one, a picture in
// memory, shown unscaled.
TEST(Display, CreateImageOnTheDisplay)
{
    Fixture f;
    for (bool systemMemory : {false, true}) {
        SCOPED_TRACE(systemMemory);
        std::unique_ptr<CImageBase> picture = CreateImage(20, 10, 32, f.display.get(), systemMemory, false);
        ASSERT_NE(picture, nullptr);
        ASSERT_EQ(picture->kind, eImageSurface);
        auto* surface = static_cast<CSurfaceImage*>(picture.get());
        EXPECT_EQ(surface->surface->caps, systemMemory ? DDSCAPS_SYSTEMMEMORY : DDSCAPS_OFFSCREENPLAIN);
        EXPECT_EQ(picture->bpp, 32);
    }
    std::unique_ptr<CImageBase> blue = CreateImage(20, 10, 24, f.display.get(), false, false);
    ASSERT_NE(blue, nullptr);
    EXPECT_EQ(blue->bpp, 24);
    std::uint8_t* bits = nullptr;
    ASSERT_EQ(blue->Lock(&bits), S_OK);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            bits[y * blue->pitch + 3 * x] = 255;
    blue->Unlock();
    f.display->Show(blue.get(), 0, 0, nullptr, nullptr, 60, 30);
    EXPECT_EQ(f.Pixel(59, 29), 0x0000FFu) << "shown at the asked size";

    std::unique_ptr<CImageBase> memory = CreateImage(20, 10, 24, nullptr, false, true);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(memory->kind, eImageRaster);
    EXPECT_EQ(memory->pitch, 64);
    EXPECT_EQ(CreateImage(0, 10, 24, f.display.get(), false, false), nullptr);
}

// Clones of surface pictures: RGB surfaces copy into memory pictures, YUY2 and YV12 surfaces into
// surface pictures of their own kind; every pixel byte is copied and the copy is independent.
TEST(Display, CloneSurfacePictures)
{
    Fixture f;
    struct Case {
        int kind, bits, cloneKind;
    };
    for (Case c : {Case{eImageSurface, 24, eImageRaster}, Case{eImageYuy2Surface, 16, eImageYuy2Surface},
                   Case{eImageYuy2Overlay, 16, eImageYuy2Overlay}, Case{eImageYv12Overlay, 16, eImageYv12Overlay}}) {
        SCOPED_TRACE(c.kind);
        std::unique_ptr<CImageBase> source(f.display->CreateSurfaceImage(7, 3, c.bits, 0, c.kind));
        ASSERT_NE(source, nullptr);
        std::uint8_t* bits = nullptr;
        ASSERT_EQ(source->Lock(&bits), S_OK);
        for (int i = 0; i < source->size; ++i)
            bits[i] = static_cast<std::uint8_t>(3 + 5 * i);
        std::vector<std::uint8_t> before(bits, bits + source->size);
        source->Unlock();

        std::unique_ptr<CImageBase> copy = CloneImage(source.get());
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->kind, c.cloneKind);
        EXPECT_EQ(copy->width, 7);
        EXPECT_EQ(copy->height, 3);
        EXPECT_EQ(copy->bpp, c.bits);
        source->Clear();
        std::uint8_t* copied = nullptr;
        ASSERT_EQ(copy->Lock(&copied), S_OK);
        for (int y = 0; y < 3; ++y)
            EXPECT_EQ(std::memcmp(copied + y * copy->pitch, before.data() + y * source->pitch, copy->stride), 0)
                << "row " << y;
        copy->Unlock();
    }
}

// A planar picture shows through an RGB surface picture; an overlay stays visible when the window
// paints its key colour.
TEST(Display, YuvThroughSurfacesAndOverlay)
{
    Fixture f;
    CYUV yuv(16, 8, eYuv420);
    std::memset(yuv.buffer, 255, yuv.ySize); // white
    std::memset(yuv.buffer + yuv.ySize, 128, yuv.uSize + yuv.vSize);
    std::unique_ptr<CImageBase> via(f.display->CreateSurfaceImage(16, 8, 32, 0, eImageSurface));
    f.display->Show(&yuv, 0, 0, via.get(), nullptr, 0, 0);
    EXPECT_EQ(f.Pixel(15, 7), 0xFFFFFFu);

    std::memset(yuv.buffer, 0, yuv.ySize); // black
    std::unique_ptr<CImageBase> overlay(f.display->CreateSurfaceImage(16, 8, 16, 0, eImageYuy2Overlay));
    EXPECT_EQ(f.display->Show(&yuv, 40, 40, overlay.get(), nullptr, 0, 0), 0);
    EXPECT_EQ(f.Pixel(45, 45), 0x000000u);
    {
        CClientDC dc(&f.wnd);
        f.display->PaintColorKey(&dc);
    }
    EXPECT_EQ(f.Pixel(0, 0), 0x100010u) << "the key colour around it";
    EXPECT_EQ(f.Pixel(45, 45), 0x000000u) << "the overlay still shows";
}

// One planar picture shows the same colours whichever surface it goes through (an RGB surface, a
// YUY2 surface, a YUY2 or YV12 overlay), in its own range: video-range white 235 and black 16
// become 255 and 0, full-range 255 and 0 stay, grey 126 (video) and 128 (full) come out 128, and a
// red agrees within a level on every route.
TEST(Display, YuvRangeIsTheSameOnEveryRoute)
{
    Fixture f;
    struct Band {
        std::uint8_t y, u, v;
        std::uint32_t rgb; // exact on every route; 0 for "agree with the first route"
    };
    struct Case {
        const char* name;
        eYuvFormat format;
        bool videoRange;
        Band bands[4];
    };
    const Case cases[] = {
        {"video 4:2:0", eYuv420, true, {{235, 128, 128, 0xFFFFFF}, {16, 128, 128, 0x000000}, {81, 90, 240, 0}, {126, 128, 128, 0x808080}}},
        {"video 4:4:4", eYuv444, true, {{235, 128, 128, 0xFFFFFF}, {16, 128, 128, 0x000000}, {81, 90, 240, 0}, {126, 128, 128, 0x808080}}},
        {"video grey", eYuvGrey, true, {{235, 128, 128, 0xFFFFFF}, {16, 128, 128, 0x000000}, {81, 128, 128, 0}, {126, 128, 128, 0x808080}}},
        {"full 4:2:0", eYuv420, false, {{255, 128, 128, 0xFFFFFF}, {0, 128, 128, 0x000000}, {76, 85, 255, 0}, {128, 128, 128, 0x808080}}},
        {"full 4:4:4", eYuv444, false, {{255, 128, 128, 0xFFFFFF}, {0, 128, 128, 0x000000}, {76, 85, 255, 0}, {128, 128, 128, 0x808080}}},
        {"full grey", eYuvGrey, false, {{255, 128, 128, 0xFFFFFF}, {0, 128, 128, 0x000000}, {76, 128, 128, 0}, {128, 128, 128, 0x808080}}},
    };
    constexpr int kWidth = 16, kHeight = 8, kBandWidth = 4;
    const int viaKinds[] = {eImageSurface, eImageYuy2Surface, eImageYuy2Overlay, eImageYv12Overlay};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CYUV yuv(kWidth, kHeight, c.format);
        ASSERT_NE(yuv.buffer, nullptr);
        yuv.videoRange = c.videoRange;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                yuv.buffer[y * yuv.yPitch + x] = c.bands[x / kBandWidth].y;
        const int chromaStep = c.format == eYuv444 ? 1 : 2;
        for (int y = 0; c.format != eYuvGrey && y < yuv.ChromaHeight(); ++y)
            for (int x = 0; x < yuv.ChromaWidth(); ++x) {
                const Band& band = c.bands[x * chromaStep / kBandWidth];
                yuv.UPlane()[y * yuv.uPitch + x] = band.u;
                yuv.VPlane()[y * yuv.vPitch + x] = band.v;
            }
        std::uint32_t first[4] = {};
        for (int route = 0; route < 4; ++route) {
            SCOPED_TRACE("through kind " + std::to_string(viaKinds[route]));
            std::unique_ptr<CImageBase> via(
                f.display->CreateSurfaceImage(kWidth, kHeight, viaKinds[route] == eImageSurface ? 32 : 16, 0, viaKinds[route]));
            ASSERT_NE(via, nullptr);
            const int left = 20 * route;
            f.display->Show(&yuv, left, 20, via.get(), nullptr, 0, 0);
            for (int b = 0; b < 4; ++b) {
                // Columns 0 and 1 of a band: the second pixel of a YUY2 pair blends its chroma with
                // the next pair's, which lies in the same band.
                for (int column : {0, 1}) {
                    const std::uint32_t got = f.Pixel(left + b * kBandWidth + column, 23);
                    if (c.bands[b].rgb || b != 2) {
                        EXPECT_EQ(got, c.bands[b].rgb) << "band " << b << ", column " << column;
                        continue;
                    }
                    if (route == 0 && column == 0)
                        first[b] = got;
                    for (int shift : {0, 8, 16}) {
                        const int a = (got >> shift) & 0xFF, e = (first[b] >> shift) & 0xFF;
                        EXPECT_LE(std::abs(a - e), 1) << "band " << b << ", column " << column << ", shift " << shift
                                                      << ": " << a << " against " << e;
                    }
                }
            }
        }
        if (c.format != eYuvGrey) {
            EXPECT_GE((first[2] >> 16) & 0xFF, 250u) << "red";
            EXPECT_LE(first[2] & 0xFFFF, 0x0505u);
        }
    }
}

// Surface blits refuse rectangles past either picture; text draws on a surface picture.
TEST(Display, SurfaceBlitBoundsAndText)
{
    Fixture f;
    std::unique_ptr<CSurfaceImage> a(static_cast<CSurfaceImage*>(f.display->CreateSurfaceImage(10, 10, 32, 1, 1)));
    std::unique_ptr<CSurfaceImage> b(static_cast<CSurfaceImage*>(f.display->CreateSurfaceImage(40, 20, 32, 1, 1)));
    RECT past{0, 0, 11, 10};
    EXPECT_EQ(a->Blit(b.get(), &past, nullptr), 0);
    EXPECT_EQ(a->Blit(b.get(), nullptr, &past), 1) << "inside the 40 x 20 source";

    LOGFONT lf{};
    lf.lfHeight = -14;
    std::strcpy(lf.lfFaceName, "Tahoma");
    EXPECT_EQ(b->BeginText(RGB(255, 255, 255), &lf), 1);
    EXPECT_GT(b->DrawString(0, 0, "Hi", nullptr, 0), 0);
    b->EndText();
    std::uint8_t* bits = nullptr;
    b->Lock(&bits);
    int lit = 0;
    for (int i = 0; i < b->size; i += 4)
        lit += bits[i] > 128;
    b->Unlock();
    EXPECT_GT(lit, 5);
}

// A render thread's frames reach the window in order once the UI thread handles its messages.
TEST(Display, ShowFromARenderThread)
{
    Fixture f;
    std::thread render([&] {
        auto blue = Solid(8, 8, 32, 255, 0, 0);
        auto white = Solid(8, 8, 32, 255, 255, 255);
        f.display->Show(blue.get(), 0, 0, nullptr, nullptr, 0, 0);
        f.display->Show(white.get(), 0, 0, nullptr, nullptr, 0, 0);
    });
    render.join();
    PumpMessagesUntil([&] { return f.Pixel(3, 3) == 0xFFFFFFu; }, 2000);
    EXPECT_EQ(f.Pixel(3, 3), 0xFFFFFFu);
}

// A window's capture holds its pixels; an empty area captures nothing.
TEST(Display, CaptureWindow)
{
    Fixture f;
    auto red = Solid(10, 10, 32, 0, 0, 255);
    f.display->Show(red.get(), 0, 0, nullptr, nullptr, 0, 0);
    CScreenCapture capture;
    std::unique_ptr<CImageBase> shot(capture.CaptureWindow(f.wnd.GetSafeHwnd(), nullptr, 1));
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->width, 200);
    std::uint8_t* bits = nullptr;
    shot->Lock(&bits);
    EXPECT_EQ(bits[2], 255);
    EXPECT_EQ(bits[0], 0);
    shot->Unlock();
    RECT empty{5, 5, 5, 9};
    EXPECT_EQ(capture.CaptureWindow(f.wnd.GetSafeHwnd(), &empty, 1), nullptr);
}

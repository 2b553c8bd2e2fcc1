#include "Main/core/display/TextDrawing.h"
#include "Main/core/display/WindowImagePainter.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/image/Yuv.h"
#include "Main/core/imageops/FittedImage.h"

#include "Platform/ui/resources/LanguageModule.h"
#include "Platform/ui/windows/Screen.h"
#include "Platform/ui/windows/UiApplication.h"
#include "Platform/ui/windows/Wnd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

std::unique_ptr<CRasterImage> Blank(int w, int h, int bpp)
{
    auto p = std::make_unique<CRasterImage>(w, h, bpp);
    std::memset(p->pixels, 0, static_cast<size_t>(p->size));
    return p;
}

const std::uint8_t* At(CRasterImage& p, int x, int y) { return p.pixels + y * p.pitch + x * (p.bpp / 8); }

} // namespace

// The default record names Tahoma and leaves the unnamed fields 0; a long face is cut to fit.
TEST(TextDrawing, InitLogFont)
{
    LOGFONT lf;
    std::memset(&lf, 0x55, sizeof lf);
    InitLogFont(&lf, -12, 700, 1, 2, 3, 4, 5, nullptr);
    EXPECT_STREQ(lf.lfFaceName, "Tahoma");
    EXPECT_EQ(lf.lfHeight, -12);
    EXPECT_EQ(lf.lfWeight, 700);
    EXPECT_EQ(lf.lfWidth, 0);
    EXPECT_EQ(lf.lfItalic, 0);
    EXPECT_EQ(lf.lfPitchAndFamily, 5);
    InitLogFont(&lf, -12, 400, 0, 0, 0, 0, 0, "An extremely long face name that goes on and on");
    EXPECT_EQ(std::strlen(lf.lfFaceName), 31u);
}

// Frames: clipped sides are not drawn, thick frames fill, colours are COLORREF.
TEST(TextDrawing, DrawImageFrame)
{
    auto p = Blank(10, 8, 32);
    DrawImageFrame(p.get(), 2, 2, 8, 6, 1, RGB(255, 0, 0));
    EXPECT_EQ(std::memcmp(At(*p, 2, 2), "\x00\x00\xFF\x00", 4), 0);
    EXPECT_EQ(At(*p, 7, 5)[2], 255);
    EXPECT_EQ(At(*p, 4, 4)[2], 0) << "inside stays";

    auto q = Blank(10, 8, 24);
    DrawImageFrame(q.get(), -3, 1, 6, 7, 1, RGB(0, 255, 0));
    EXPECT_EQ(At(*q, 0, 3)[1], 0) << "the clipped left side is not drawn";
    EXPECT_EQ(At(*q, 5, 3)[1], 255);
    EXPECT_EQ(At(*q, 0, 1)[1], 255) << "the top is drawn, clipped";

    auto r = Blank(6, 6, 32);
    DrawImageFrame(r.get(), 0, 0, 6, 6, 9, RGB(0, 0, 255));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            ASSERT_EQ(At(*r, x, y)[0], 255) << x << "," << y;
    DrawImageFrame(r.get(), 4, 4, 4, 9, 1, 0); // empty: nothing, no crash
    DrawImageFrame(nullptr, 0, 0, 2, 2, 1, 0);
}

// Text becomes a blue coverage mask and blends in any colour; an empty text renders to nothing.
TEST(TextDrawing, RenderAndDrawText)
{
    LOGFONT lf;
    InitLogFont(&lf, -24, 700, 0, 0, 0, 0, 0, nullptr);
    EXPECT_EQ(RenderTextImage("", &lf, nullptr), nullptr);
    std::unique_ptr<CImageBase> mask(RenderTextImage("Tavelor", &lf, nullptr));
    ASSERT_NE(mask, nullptr);
    EXPECT_GT(mask->width, mask->height);
    auto* m = static_cast<CRasterImage*>(mask.get());
    int covered = 0, coloured = 0;
    for (int y = 0; y < m->height; ++y)
        for (int x = 0; x < m->width; ++x) {
            covered += At(*m, x, y)[0] > 200;
            coloured += At(*m, x, y)[1] + At(*m, x, y)[2];
        }
    EXPECT_GT(covered, 20);
    EXPECT_EQ(coloured, 0);

    auto picture = Blank(200, 60, 32);
    DrawTextOnImage(picture.get(), 190, 10, "Tavelor", &lf, 0xFF0000, nullptr); // overhangs the right edge
    int red = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 200; ++x)
            red += At(*picture, x, y)[2] > 200;
    EXPECT_GT(red, 0);
}

// 4:3 into 16:9 takes the centre rows and leaves the source untouched.
TEST(AppResources, DrawImageWithAspect)
{
    auto source = Blank(720, 540, 32);
    for (int y = 0; y < 540; ++y)
        for (int x = 0; x < 720; ++x)
            const_cast<std::uint8_t*>(At(*source, x, y))[y < 67 ? 2 : y < 472 ? 1 : 0] = 255;
    std::vector<std::uint8_t> before(source->pixels, source->pixels + source->size);
    auto destination = Blank(640, 360, 32);
    EXPECT_EQ(DrawImageWithAspect(source.get(), 4, 3, destination.get(), 16, 9), 1);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), source->pixels));
    // Green only, give or take the scaler's last bits: no red rows from above, no blue from below.
    for (int y : {0, 180, 359}) {
        const std::uint8_t* p = At(*destination, 320, y);
        EXPECT_EQ(p[0], 0) << "row " << y;
        EXPECT_GE(p[1], 250) << "row " << y;
        EXPECT_EQ(p[2], 0) << "row " << y;
    }
}

// A picture of another shape than the frame it goes into keeps all of itself: centred between black
// bars, its coloured edges (red left, blue right, green top, yellow bottom) at the bars' edges, and
// nothing left of what the frame held before.
TEST(AppResources, DrawImageLetterboxed)
{
    struct SCase
    {
        const char* name;
        int sourceW, sourceH, a, b, frameW, frameH;
        RECT placed;
    } const cases[] = {
        {"16:9 into 4:3", 1280, 720, 16, 9, 720, 480, {0, 60, 720, 420}},
        {"2.35:1 frame size into 4:3", 940, 400, 940, 400, 720, 480, {0, 104, 720, 376}},
        {"16:9 coded 720 x 480 into VCD", 720, 480, 16, 9, 352, 240, {0, 30, 352, 210}},
        {"portrait into 4:3", 480, 640, 480, 640, 720, 576, {158, 0, 562, 576}},
        {"4:3 stays whole", 720, 480, 4, 3, 720, 480, {0, 0, 720, 480}},
        {"no aspect stays whole", 1280, 720, 0, 0, 720, 480, {0, 0, 720, 480}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = Blank(c.sourceW, c.sourceH, 32);
        const int edgeW = c.sourceW / 8, edgeH = c.sourceH / 8;
        for (int y = 0; y < c.sourceH; ++y)
            for (int x = 0; x < c.sourceW; ++x) {
                auto* p = const_cast<std::uint8_t*>(At(*source, x, y));
                const bool left = x < edgeW, right = x >= c.sourceW - edgeW, top = y < edgeH, bottom = y >= c.sourceH - edgeH;
                p[2] = left || bottom ? 255 : 0;            // red: left, and yellow's half
                p[1] = top || bottom ? 255 : 0;             // green: top, and yellow's half
                p[0] = right ? 255 : 0;                     // blue: right
                if (!left && !right && !top && !bottom)
                    p[0] = p[1] = p[2] = 255;
            }
        auto frame = Blank(c.frameW, c.frameH, 32);
        std::memset(frame->pixels, 128, static_cast<std::size_t>(frame->size));
        ASSERT_EQ(DrawImageLetterboxed(source.get(), c.a, c.b, frame.get(), 4, 3), 1);
        // The lit area, measured: every pixel outside it black.
        RECT lit{c.frameW, c.frameH, -1, -1};
        for (int y = 0; y < c.frameH; ++y)
            for (int x = 0; x < c.frameW; ++x) {
                const std::uint8_t* p = At(*frame, x, y);
                if (p[0] + p[1] + p[2] > 60) {
                    lit.left = std::min<LONG>(lit.left, x), lit.top = std::min<LONG>(lit.top, y);
                    lit.right = std::max<LONG>(lit.right, x + 1), lit.bottom = std::max<LONG>(lit.bottom, y + 1);
                } else {
                    ASSERT_EQ(p[0] + p[1] + p[2], 0) << x << "," << y << " neither black nor picture";
                }
            }
        EXPECT_EQ(lit.left, c.placed.left);
        EXPECT_EQ(lit.top, c.placed.top);
        EXPECT_EQ(lit.right, c.placed.right);
        EXPECT_EQ(lit.bottom, c.placed.bottom);
        // The source's edges land at the lit area's edges, half way along each.
        const int midX = (c.placed.left + c.placed.right) / 2, midY = (c.placed.top + c.placed.bottom) / 2;
        const std::uint8_t* l = At(*frame, c.placed.left + 1, midY);
        const std::uint8_t* r = At(*frame, c.placed.right - 2, midY);
        const std::uint8_t* t = At(*frame, midX, c.placed.top + 1);
        const std::uint8_t* b = At(*frame, midX, c.placed.bottom - 2);
        EXPECT_TRUE(l[2] > 200 && l[1] < 50 && l[0] < 50) << "red left";
        EXPECT_TRUE(r[0] > 200 && r[1] < 50 && r[2] < 50) << "blue right";
        EXPECT_TRUE(t[1] > 200 && t[0] < 50 && t[2] < 50) << "green top";
        EXPECT_TRUE(b[1] > 200 && b[2] > 200 && b[0] < 50) << "yellow bottom";
    }
}

// The window painter draws planar pictures converted, and centres with coloured margins.
TEST(WindowImagePainter, ConvertsAndCentres)
{
    struct Quiet : CWnd {
        BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    } wnd;
    ASSERT_TRUE(wnd.Create("P", WS_VISIBLE, RECT{0, 0, 100, 50}, nullptr));
    CYUV yuv(10, 10, eYuv420);
    std::memset(yuv.buffer, 255, yuv.ySize);
    std::memset(yuv.buffer + yuv.ySize, 128, yuv.uSize + yuv.vSize);
    CWindowImagePainter painter(wnd.GetSafeHwnd());
    painter.PaintImageAt(&yuv, 3, 3, nullptr);
    std::uint32_t pixel = 0;
    ReadWindowPixels(wnd.GetSafeHwnd(), RECT{5, 5, 6, 6}, &pixel, 4);
    EXPECT_EQ(pixel & 0xFFFFFF, 0xFFFFFFu);

    auto red = Blank(20, 10, 32);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            const_cast<std::uint8_t*>(At(*red, x, y))[2] = 255;
    painter.PaintImage(red.get(), 0x0000FF);
    ReadWindowPixels(wnd.GetSafeHwnd(), RECT{50, 25, 51, 26}, &pixel, 4);
    EXPECT_EQ(pixel & 0xFFFFFF, 0xFF0000u) << "picture in the middle";
    ReadWindowPixels(wnd.GetSafeHwnd(), RECT{1, 1, 2, 2}, &pixel, 4);
    EXPECT_EQ(pixel & 0xFFFFFF, 0x0000FFu) << "blue margin";
    wnd.DestroyWindow();
}

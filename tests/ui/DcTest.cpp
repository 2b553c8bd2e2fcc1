#include "Platform/ui/Dc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A 32-bit top-down picture in memory, as the picture classes hold them.
struct Picture
{
    Picture(int w, int h, int bpp = 32) : width(w), height(h), bpp(bpp), pitch((w * bpp / 8 + 3) & ~3), bytes(pitch * h, 0) {}
    int width, height, bpp, pitch;
    std::vector<unsigned char> bytes;
    unsigned char* At(int x, int y) { return &bytes[y * pitch + x * (bpp / 8)]; }
    COLORREF Color(int x, int y) { auto* p = At(x, y); return RGB(p[2], p[1], p[0]); }
};

} // namespace

// Fills land in blue-green-red byte order at 32 and 24 bits; unsupported depths draw nothing.
TEST(DeviceContext, FillsInThePicturesByteOrder)
{
    for (int bpp : {32, 24}) {
        SCOPED_TRACE(bpp);
        Picture pic(7, 5, bpp);
        CPictureDC dc(pic.bytes.data(), pic.width, pic.height, pic.pitch, bpp);
        ASSERT_TRUE(dc.IsValid());
        dc.FillSolidRect(RECT{1, 1, 3, 2}, RGB(0x11, 0x22, 0x33));
        EXPECT_EQ(dc.GetPixel(1, 1), RGB(0x11, 0x22, 0x33));
        EXPECT_EQ(pic.At(2, 1)[0], 0x33);
        EXPECT_EQ(pic.At(2, 1)[1], 0x22);
        EXPECT_EQ(pic.At(2, 1)[2], 0x11);
        EXPECT_EQ(pic.Color(3, 1), 0u) << "right edge excluded";
        EXPECT_EQ(pic.Color(1, 2), 0u) << "bottom edge excluded";
    }
    Picture grey(4, 4, 8);
    EXPECT_FALSE(CPictureDC(grey.bytes.data(), 4, 4, 4, 8).IsValid());
    EXPECT_FALSE(CPictureDC(grey.bytes.data(), 4, 4, 2, 32).IsValid()) << "pitch shorter than a row";
}

// Lines leave out their end point; rectangles are outlined with the pen inside their edges.
TEST(DeviceContext, LinesAndRectangles)
{
    Picture pic(10, 10);
    CPictureDC dc(pic.bytes.data(), 10, 10, pic.pitch, 32);
    CPen red(PS_SOLID, 1, RGB(255, 0, 0));
    dc.SelectObject(&red);
    dc.MoveTo(0, 0);
    dc.LineTo(5, 0);
    EXPECT_EQ(pic.Color(4, 0), RGB(255, 0, 0));
    EXPECT_EQ(pic.Color(5, 0), 0u);

    CBrush green(RGB(0, 255, 0));
    dc.SelectObject(&green);
    dc.Rectangle(2, 2, 8, 8);
    EXPECT_EQ(pic.Color(2, 2), RGB(255, 0, 0));
    EXPECT_EQ(pic.Color(7, 7), RGB(255, 0, 0));
    EXPECT_EQ(pic.Color(5, 5), RGB(0, 255, 0));
    EXPECT_EQ(pic.Color(8, 8), 0u);
}

// The focus frame inverts; drawing it twice gives back the picture.
TEST(DeviceContext, FocusRectIsItsOwnUndo)
{
    Picture pic(9, 6);
    for (size_t i = 0; i < pic.bytes.size(); ++i)
        pic.bytes[i] = static_cast<unsigned char>(i * 7);
    std::vector<unsigned char> before = pic.bytes;
    {
        CPictureDC dc(pic.bytes.data(), 9, 6, pic.pitch, 32);
        dc.DrawFocusRect(RECT{1, 1, 8, 5});
    }
    EXPECT_NE(pic.bytes, before);
    {
        CPictureDC dc(pic.bytes.data(), 9, 6, pic.pitch, 32);
        dc.DrawFocusRect(RECT{1, 1, 8, 5});
    }
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 9; ++x)
            ASSERT_EQ(pic.Color(x, y), RGB(before[y * pic.pitch + x * 4 + 2], before[y * pic.pitch + x * 4 + 1],
                                           before[y * pic.pitch + x * 4]))
                << x << "," << y;
}

// Text is measured, aligned in its rectangle, clipped to it, and drawn in the text colour.
TEST(DeviceContext, TextMeasureAlignAndClip)
{
    Picture pic(120, 40);
    CPictureDC dc(pic.bytes.data(), 120, 40, pic.pitch, 32);
    LOGFONT lf{};
    lf.lfHeight = -16;
    lf.lfWeight = FW_BOLD;
    std::strcpy(lf.lfFaceName, "Tahoma");
    CFont font;
    ASSERT_TRUE(font.CreateFontIndirect(&lf));
    dc.SelectObject(&font);

    RECT calc{0, 0, 0, 0};
    int height = dc.DrawText("Wide", -1, &calc, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_GT(calc.right, 20);
    EXPECT_GE(height, 14);
    EXPECT_EQ(calc.bottom, height);
    SIZE extent = dc.GetTextExtent("Wide", 4);
    EXPECT_EQ(extent.cx, calc.right);

    dc.SetTextColor(RGB(255, 255, 255));
    dc.SetBkMode(TRANSPARENT);
    RECT box{40, 0, 80, 40};
    dc.DrawText("Wide", -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    int inkLeft = 120, inkRight = -1, inkTop = 40, inkBottom = -1;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x)
            if (pic.At(x, y)[0] > 128) {
                inkLeft = std::min(inkLeft, x);
                inkRight = std::max(inkRight, x);
                inkTop = std::min(inkTop, y);
                inkBottom = std::max(inkBottom, y);
            }
    ASSERT_GE(inkRight, 0) << "text was drawn";
    EXPECT_GE(inkLeft, 40) << "clipped to its rectangle";
    EXPECT_LT(inkRight, 80);
    EXPECT_LE(std::abs((inkLeft + inkRight) - 120), 4) << "centred";
    EXPECT_LE(std::abs((inkTop + inkBottom) - 40), 6) << "centred vertically";

    RECT narrow{0, 0, 30, 20};
    RECT measured = narrow;
    dc.DrawText("A long caption here", -1, &measured, DT_CALCRECT | DT_SINGLELINE | DT_END_ELLIPSIS);
    EXPECT_LE(measured.right, 30) << "the ellipsis keeps the text inside";
}

// Blits copy, mirror and stretch between contexts; a source rectangle outside the pixels is refused.
TEST(DeviceContext, BlitsAndTheirBounds)
{
    CMemoryDC source(4, 2);
    source.FillSolidRect(RECT{0, 0, 2, 2}, RGB(255, 0, 0));
    source.FillSolidRect(RECT{2, 0, 4, 2}, RGB(0, 0, 255));
    Picture pic(8, 4);
    CPictureDC dc(pic.bytes.data(), 8, 4, pic.pitch, 32);
    EXPECT_TRUE(dc.BitBlt(0, 0, 4, 2, &source, 0, 0, SRCCOPY));
    EXPECT_EQ(pic.Color(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(pic.Color(3, 1), RGB(0, 0, 255));
    EXPECT_TRUE(dc.StretchBlt(4, 0, 4, 2, &source, 3, 0, -4, 2, SRCCOPY)) << "mirrored";
    EXPECT_EQ(pic.Color(4, 0), RGB(0, 0, 255));
    EXPECT_EQ(pic.Color(7, 0), RGB(255, 0, 0));
    EXPECT_TRUE(dc.StretchBlt(0, 2, 8, 2, &source, 0, 0, 2, 1, SRCCOPY)) << "stretched";
    EXPECT_EQ(pic.Color(7, 3), RGB(255, 0, 0));
    EXPECT_FALSE(dc.BitBlt(0, 0, 4, 2, &source, 2, 1, SRCCOPY)) << "reaches past the source";
    EXPECT_FALSE(dc.DrawPixels(0, 0, 2, 2, pic.bytes.data(), 8, 4, pic.pitch, 32, -1, 0, 2, 2));
}

// Clip rectangles limit drawing and come back with RestoreDC.
TEST(DeviceContext, ClipAndSavedStates)
{
    Picture pic(6, 6);
    CPictureDC dc(pic.bytes.data(), 6, 6, pic.pitch, 32);
    int saved = dc.SaveDC();
    dc.IntersectClipRect(2, 2, 4, 4);
    RECT box;
    dc.GetClipBox(&box);
    EXPECT_EQ(box.left, 2);
    EXPECT_EQ(box.right, 4);
    dc.FillSolidRect(RECT{0, 0, 6, 6}, RGB(9, 9, 9));
    EXPECT_EQ(pic.Color(1, 1), 0u);
    EXPECT_EQ(pic.Color(2, 2), RGB(9, 9, 9));
    EXPECT_TRUE(dc.RestoreDC(saved));
    dc.FillSolidRect(RECT{0, 0, 6, 6}, RGB(7, 7, 7));
    EXPECT_EQ(pic.Color(1, 1), RGB(7, 7, 7));
}

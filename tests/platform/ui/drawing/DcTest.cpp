/*
 * Checks the drawing contexts by drawing small shapes, text and blits, then reading single pixels
 * back. Picture owns a zeroed byte buffer and CPictureDC draws straight into it, so a test can
 * compare what the context reports with the bytes themselves; CMemoryDC brings its own pixels and
 * serves as blit source or second target. Pens, brushes, fonts, colours, clip and origin are state
 * of the context, so they are set before the drawing call they should affect. Expected edges
 * follow one rule throughout: left and top belong to a rectangle, right and bottom do not.
 */
#include "Platform/ui/drawing/Dc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A 32-bit top-down picture in memory, as the picture classes hold them.
struct Picture
{
    // Rows are padded to a multiple of four bytes: 7 pixels at 24 bits take 21 bytes, so the pitch
    // is 24. The buffer size uses the pitch member, so pitch must stay declared before bytes.
    Picture(int w, int h, int bpp = 32) : width(w), height(h), bpp(bpp), pitch((w * bpp / 8 + 3) & ~3), bytes(pitch * h, 0) {}
    int width, height, bpp, pitch;
    std::vector<unsigned char> bytes;
    // No range check: the caller keeps x and y inside the picture. At 24 bits and a pitch of 24,
    // pixel (2, 1) starts at byte 24 + 6 = 30.
    unsigned char* At(int x, int y) { return &bytes[y * pitch + x * (bpp / 8)]; }
    // Skips the fourth byte of a 32-bit pixel, so colour checks don't depend on what a context
    // leaves there.
    COLORREF Color(int x, int y) { auto* p = At(x, y); return RGB(p[2], p[1], p[0]); }
};

} // namespace

// Fills land in blue-green-red byte order at 32 and 24 bits; unsupported depths draw nothing.
TEST(DeviceContext, FillsInThePicturesByteOrder)
{
    for (int bpp : {32, 24}) {
        SCOPED_TRACE(bpp);
        // Width 7 gives the 24-bit rows three bytes of padding, so code that took width * 3 for
        // the pitch would miss the second row.
        Picture pic(7, 5, bpp);
        CPictureDC dc(pic.bytes.data(), pic.width, pic.height, pic.pitch, bpp);
        ASSERT_TRUE(dc.IsValid());
        dc.FillSolidRect(RECT{1, 1, 3, 2}, RGB(0x11, 0x22, 0x33));
        EXPECT_EQ(dc.GetPixel(1, 1), RGB(0x11, 0x22, 0x33));
        // The raw bytes are needed here: GetPixel would still agree with FillSolidRect if both
        // swapped red and blue.
        EXPECT_EQ(pic.At(2, 1)[0], 0x33);
        EXPECT_EQ(pic.At(2, 1)[1], 0x22);
        EXPECT_EQ(pic.At(2, 1)[2], 0x11);
        EXPECT_EQ(pic.Color(3, 1), 0u) << "right edge excluded";
        EXPECT_EQ(pic.Color(1, 2), 0u) << "bottom edge excluded";
    }
    Picture grey(4, 4, 8);
    // A pitch of 4 is right for four 8-bit pixels, which leaves the depth as the only reason to
    // refuse.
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
    // Covers pixels 2 to 7 each way, so (7, 7) is the last outlined corner and (8, 8) stays
    // untouched.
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
    // 216 bytes stepped by 7 modulo 256 are all different, so a pixel restored from the wrong
    // place would show.
    for (size_t i = 0; i < pic.bytes.size(); ++i)
        pic.bytes[i] = static_cast<unsigned char>(i * 7);
    std::vector<unsigned char> before = pic.bytes;
    {
        CPictureDC dc(pic.bytes.data(), 9, 6, pic.pitch, 32);
        dc.DrawFocusRect(RECT{1, 1, 8, 5});
    }
    EXPECT_NE(pic.bytes, before);
    {
        // A new context draws the second frame, so the undo has to come from the pixels and not
        // from anything the first context remembered.
        CPictureDC dc(pic.bytes.data(), 9, 6, pic.pitch, 32);
        dc.DrawFocusRect(RECT{1, 1, 8, 5});
    }
    // Compares colours instead of whole buffers, which leaves the fourth byte of each pixel out of
    // the promise.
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
    // A negative height asks for the character height in pixels, without the internal leading that
    // a positive cell height includes.
    lf.lfHeight = -16;
    lf.lfWeight = FW_BOLD;
    std::strcpy(lf.lfFaceName, "Tahoma");
    CFont font;
    ASSERT_TRUE(font.CreateFontIndirect(&lf));
    dc.SelectObject(&font);

    RECT calc{0, 0, 0, 0};
    // DT_CALCRECT draws nothing and writes the size into the rectangle; starting at zero makes
    // right and bottom the width and height.
    int height = dc.DrawText("Wide", -1, &calc, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_GT(calc.right, 20);
    EXPECT_GE(height, 14);
    EXPECT_EQ(calc.bottom, height);
    SIZE extent = dc.GetTextExtent("Wide", 4);
    EXPECT_EQ(extent.cx, calc.right);
    // Wrapped text measured in a rectangle of no height wraps at its width, not at every word.
    RECT wrapped{0, 0, 4 * extent.cx, 0};
    EXPECT_EQ(dc.DrawText("Wide Wide", -1, &wrapped, DT_CALCRECT | DT_WORDBREAK), height);
    // The measuring call above overwrote the rectangle, so it is set afresh. This width holds one
    // word but not two, hence two lines.
    wrapped = RECT{0, 0, extent.cx + 2, 0};
    EXPECT_EQ(dc.DrawText("Wide Wide", -1, &wrapped, DT_CALCRECT | DT_WORDBREAK), 2 * height);

    dc.SetTextColor(RGB(255, 255, 255));
    // The scan below takes any bright pixel for ink, so the background behind the glyphs must stay
    // unpainted.
    dc.SetBkMode(TRANSPARENT);
    RECT box{40, 0, 80, 40};
    dc.DrawText("Wide", -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // The limits start reversed so that the first ink pixel replaces them. Without ink, inkRight
    // stays -1 and would pass the upper bound check, so the assertion after the scan has to come
    // first.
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
    // The sum of both edges is twice the centre: the box runs from 40 to 80, giving 120. A
    // tolerance of 4 on the sum allows 2 pixels off centre.
    EXPECT_LE(std::abs((inkLeft + inkRight) - 120), 4) << "centred";
    EXPECT_LE(std::abs((inkTop + inkBottom) - 40), 6) << "centred vertically";

    RECT narrow{0, 0, 30, 20};
    RECT measured = narrow;
    // The rectangle is read as well as written: its right edge of 30 is the limit for the ellipsis
    // before the measured width replaces it.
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
    // A negative source width reads leftwards from column 3, so target columns 4 to 7 get source
    // columns 3, 2, 1, 0: blue first, red last.
    EXPECT_TRUE(dc.StretchBlt(4, 0, 4, 2, &source, 3, 0, -4, 2, SRCCOPY)) << "mirrored";
    EXPECT_EQ(pic.Color(4, 0), RGB(0, 0, 255));
    EXPECT_EQ(pic.Color(7, 0), RGB(255, 0, 0));
    // Only the red half is in the source rectangle; blue at (7, 3) would mean the scaling read
    // beyond it.
    EXPECT_TRUE(dc.StretchBlt(0, 2, 8, 2, &source, 0, 0, 2, 1, SRCCOPY)) << "stretched";
    EXPECT_EQ(pic.Color(7, 3), RGB(255, 0, 0));
    // Starting at (2, 1), a 4 by 2 block would need columns up to 5 and rows up to 2, but the
    // source ends at column 3 and row 1.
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
    // Pixel (1, 1) was left black by the clipped fill, so its new colour shows that the full clip
    // area is back.
    dc.FillSolidRect(RECT{0, 0, 6, 6}, RGB(7, 7, 7));
    EXPECT_EQ(pic.Color(1, 1), RGB(7, 7, 7));
}

// Straight lines in every direction leave out their end point, as slanted ones do.
TEST(DeviceContext, StraightLinesLeaveOutTheirEndPoint)
{
    struct Case
    {
        const char* name;
        POINT from, to;
        std::vector<POINT> drawn, notDrawn;
    };
    // The second point in most notDrawn lists lies one step behind the start, to catch a line that
    // grows backwards. A line from a point to itself draws nothing.
    const Case cases[] = {
        {"right", {1, 2}, {5, 2}, {{1, 2}, {4, 2}}, {{5, 2}, {0, 2}}},
        {"left", {5, 3}, {1, 3}, {{5, 3}, {2, 3}}, {{1, 3}, {6, 3}}},
        {"down", {2, 1}, {2, 6}, {{2, 1}, {2, 5}}, {{2, 6}, {2, 0}}},
        {"up", {3, 6}, {3, 1}, {{3, 6}, {3, 2}}, {{3, 1}, {3, 7}}},
        {"a point", {4, 4}, {4, 4}, {}, {{4, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool memory : {false, true}) {
            Picture pic(8, 8);
            CPictureDC picture(pic.bytes.data(), 8, 8, pic.pitch, 32);
            CMemoryDC bitmap(8, 8);
            // The cast gives both branches the common base type; the two context classes do not
            // convert to each other.
            CDC& dc = memory ? static_cast<CDC&>(bitmap) : picture;
            CPen blue(PS_SOLID, 1, RGB(0, 0, 255));
            dc.SelectObject(&blue);
            dc.MoveTo(c.from.x, c.from.y);
            dc.LineTo(c.to.x, c.to.y);
            for (POINT p : c.drawn)
                EXPECT_EQ(dc.GetPixel(p.x, p.y), RGB(0, 0, 255)) << p.x << "," << p.y;
            for (POINT p : c.notDrawn)
                EXPECT_EQ(dc.GetPixel(p.x, p.y), 0u) << p.x << "," << p.y;
        }
    }
}

// A window origin moves what is drawn, the clip box and the source of blits into logical
// coordinates; it is saved and restored with the other state.
TEST(DeviceContext, WindowOriginMovesDrawingClipAndBlits)
{
    CMemoryDC dc(20, 10, RGB(9, 9, 9));
    EXPECT_EQ(dc.GetPixel(3, 3), RGB(9, 9, 9));
    const int saved = dc.SaveDC();
    // Logical (100, 50) now names pixel (0, 0), so the fill at (102, 51) lands on pixel (2, 1).
    // The clip box shifts likewise: its bottom is 10 + 50 = 60.
    dc.SetWindowOrg(100, 50);
    dc.FillSolidRect(RECT{102, 51, 104, 53}, RGB(200, 0, 0));
    EXPECT_EQ(dc.GetPixel(102, 51), RGB(200, 0, 0));
    RECT clip;
    dc.GetClipBox(&clip);
    EXPECT_EQ(clip.left, 100);
    EXPECT_EQ(clip.bottom, 60);
    Picture pic(20, 10);
    CPictureDC target(pic.bytes.data(), 20, 10, pic.pitch, 32);
    // The source position is in the source's logical coordinates: (101, 50) is pixel (1, 0), so
    // target (1, 1) receives the red pixel (2, 1).
    target.BitBlt(0, 0, 4, 4, &dc, 101, 50, SRCCOPY);
    EXPECT_EQ(pic.Color(1, 1), RGB(200, 0, 0));
    EXPECT_EQ(pic.Color(0, 0), RGB(9, 9, 9));
    dc.RestoreDC(saved);
    EXPECT_EQ(dc.GetWindowOrg().x, 0);
    // Restoring resets the origin but not the pixels: the red drawn at (102, 51) is now read at
    // (2, 1).
    EXPECT_EQ(dc.GetPixel(2, 1), RGB(200, 0, 0));
}

// A single line of text measures as it is drawn, on both ways of drawing it (glyph by glyph for
// simple scripts, shaped for others), and an ellipsis keeps it inside its box.
TEST(DeviceContext, OneLineTextMeasuresAsDrawn)
{
    CMemoryDC dc(300, 40, RGB(255, 255, 255));
    LOGFONT lf{};
    lf.lfHeight = -13;
    std::strcpy(lf.lfFaceName, "Sans");
    CFont font;
    ASSERT_TRUE(font.CreateFontIndirect(&lf));
    dc.SelectObject(&font);
    dc.SetTextColor(RGB(0, 0, 0));
    dc.SetBkMode(TRANSPARENT);
    constexpr UINT kLine = DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER;
    for (const char* text : {"Morning at the lake, 12:30", "\xe6\x97\xa9\xe4\xb8\x8a\xe5\xa5\xbd caf\xc3\xa9"}) {
        SCOPED_TRACE(text);
        const SIZE extent = dc.GetTextExtent(text, -1);
        RECT calc{0, 0, 0, 0};
        dc.DrawText(text, -1, &calc, kLine | DT_CALCRECT);
        EXPECT_EQ(calc.right, extent.cx);
        EXPECT_GT(extent.cx, 30);
        // The context is shared by both texts, so ink from the previous round must be wiped before
        // the scan.
        dc.FillSolidRect(RECT{0, 0, 300, 40}, RGB(255, 255, 255));
        RECT box{10, 0, 290, 40};
        dc.DrawText(text, -1, &box, kLine);
        int inkRight = -1;
        // Columns go in the outer loop in rising order, so the last assignment is the rightmost
        // ink column.
        for (int x = 0; x < 300; ++x)
            for (int y = 0; y < 40; ++y)
                if (dc.GetPixel(x, y) != RGB(255, 255, 255))
                    inkRight = x;
        // Text starting at 10 should end near 10 + extent.cx. The slack lets the last glyph have a
        // few blank columns at its side or reach slightly past its advance.
        EXPECT_GT(inkRight, 10 + extent.cx - 6);
        EXPECT_LT(inkRight, 10 + extent.cx + 2);

        dc.FillSolidRect(RECT{0, 0, 300, 40}, RGB(255, 255, 255));
        RECT narrow{0, 0, 40, 40};
        dc.DrawText(text, -1, &narrow, kLine | DT_END_ELLIPSIS | DT_NOCLIP); // only the ellipsis keeps it in
        for (int x = 40; x < 300; ++x)
            for (int y = 0; y < 40; ++y)
                ASSERT_EQ(dc.GetPixel(x, y), RGB(255, 255, 255)) << "ink outside the box at " << x;
    }
}

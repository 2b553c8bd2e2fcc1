#include "Main/ui/skin/DrawHelpers.h"
#include "Main/ui/controls/GraphEdit.h"
#include "Main/ui/controls/GraphPicture.h"
#include "Main/ui/controls/GraphStatic.h"
#include "Main/ui/controls/PictureLoader.h"
#include "Platform/ui/controls/TreeView.h"
#include "Platform/ui/windows/WindowDc.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TextInk.h"
#include "tests/ui/skin/SkinTestSupport.h"

#include <QLineEdit>

#include <gtest/gtest.h>

#include <fstream>

namespace {

COLORREF Pixel(const CMemoryDC& dc, int x, int y)
{
    const auto* p = static_cast<const std::uint8_t*>(dc.Pixels()) + y * dc.Pitch() + 4 * x;
    return RGB(p[2], p[1], p[0]);
}

} // namespace

TEST(DrawHelpers, BlendsAndGradientsFollowTheirFormulas)
{
    CMemoryDC dc(40, 40);
    // Pixel i of n: a (n - i + 1) / (n + 1) + b i / (n + 1), per channel, rounded down.
    BlendPixelRow(&dc, 0, 0, RGB(0, 0, 0), RGB(255, 90, 30), 4);
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(Pixel(dc, i - 1, 0), RGB(255 * i / 5, 90 * i / 5, 30 * i / 5));
    BlendPixelColumn(&dc, 10, 0, RGB(100, 100, 100), RGB(0, 0, 0), 3);
    EXPECT_EQ(Pixel(dc, 10, 0), RGB(75, 75, 75));
    EXPECT_EQ(Pixel(dc, 10, 2), RGB(25, 25, 25));
    // Line i of n: top (n - 1 - i) / (n - 1) + bottom i / (n - 1).
    DrawGradientLines(&dc, 0, 5, 20, 5, RGB(208, 219, 228), RGB(134, 153, 174));
    EXPECT_EQ(Pixel(dc, 0, 5), RGB(208, 219, 228));
    EXPECT_EQ(Pixel(dc, 19, 9), RGB(134, 153, 174));
    EXPECT_EQ(Pixel(dc, 7, 7), RGB(208 / 2 + 134 / 2, 219 / 2 + 153 / 2, 228 / 2 + 174 / 2));
    EXPECT_NE(Pixel(dc, 20, 7), RGB(134, 153, 174)); // the end point is not drawn
    DrawHLine(&dc, 0, 20, 5, RGB(1, 2, 3));
    DrawVLine(&dc, 30, 0, 5, RGB(4, 5, 6));
    EXPECT_EQ(Pixel(dc, 4, 20), RGB(1, 2, 3));
    EXPECT_EQ(Pixel(dc, 30, 4), RGB(4, 5, 6));
}

TEST(DrawHelpers, ChildRectanglesAreInTheParentsClientArea)
{
    CWnd frame, child;
    ASSERT_TRUE(frame.Create("Framed", WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{40, 40, 340, 240}, nullptr));
    ASSERT_TRUE(child.Create("", WS_CHILD | WS_VISIBLE, RECT{10, 20, 60, 50}, &frame));
    RECT r;
    ASSERT_EQ(GetChildRect(&child, &r), 1);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 20);
    EXPECT_EQ(r.right, 60);
    EXPECT_EQ(GetChildRect(nullptr, &r), 0);
    POINT p{5, 5};
    ClientPointToParent(&child, &p);
    EXPECT_EQ(p.x, 15);
    EXPECT_EQ(p.y, 25);
}

// A picture is centred, shrunk only when larger than the inner area, kept as given otherwise, and
// framed by a shadow when the frame has one.
TEST(GraphPicture, PicturesAreCentredShrunkOnceAndShadowed)
{
    CWnd host;
    ASSERT_TRUE(host.Create("host", WS_VISIBLE, RECT{0, 0, 200, 200}, nullptr));
    CGraphPicture plain(0);
    ASSERT_TRUE(plain.Create("", WS_VISIBLE, RECT{0, 0, 100, 80}, &host));
    plain.SetBackColor(0x203040);
    auto exact = MakeTestPicture("c00FF00_100x80");
    CRasterImage* given = exact.get();
    plain.SetPicture(exact.release(), 1);
    EXPECT_EQ(plain.Picture(), given);
    auto small = MakeTestPicture("cFF0000_20x10");
    plain.SetPicture(small.release(), 1);
    plain.SetPicture(nullptr, 1); // keeps what it shows
    ASSERT_NE(plain.Picture(), nullptr);
    EXPECT_EQ(plain.Picture()->width, 20);
    EXPECT_EQ(WindowPixel(plain, 40, 35), 0xFF0000u);
    EXPECT_EQ(WindowPixel(plain, 59, 44), 0xFF0000u);
    EXPECT_EQ(WindowPixel(plain, 39, 35), 0x203040u);
    EXPECT_EQ(WindowPixel(plain, 60, 45), 0x203040u);

    CGraphPicture shadowed(6);
    ASSERT_TRUE(shadowed.Create("", WS_VISIBLE, RECT{0, 100, 100, 180}, &host));
    shadowed.SetBackColor(0xFFFFFF);
    auto large = MakeTestPicture("c0000FF_400x100");
    CRasterImage* largeGiven = large.get();
    shadowed.SetPicture(large.release(), 1);
    ASSERT_NE(shadowed.Picture(), largeGiven);
    EXPECT_LE(shadowed.Picture()->width, 88);
    EXPECT_LE(shadowed.Picture()->height, 68);
    const int pw = shadowed.Picture()->width, ph = shadowed.Picture()->height;
    const int px = 6 + (88 - pw) / 2, py = 6 + (68 - ph) / 2;
    EXPECT_EQ(WindowPixel(shadowed, px + 1, py + 1), 0x0000FFu);
    // Just below the picture the shadow starts dark and fades to the background.
    const unsigned under = WindowPixel(shadowed, px + pw / 2, py + ph);
    EXPECT_LT(under & 0xFF, 0x40u);
    EXPECT_EQ(WindowPixel(shadowed, px + pw / 2, py + ph + 6), 0xFFFFFFu);
}

TEST(GraphStatic, DrawsItsTextInItsColours)
{
    CWnd host;
    ASSERT_TRUE(host.Create("host", WS_VISIBLE, RECT{0, 0, 200, 100}, nullptr));
    CGraphStatic label;
    ASSERT_TRUE(label.Create("Ready", RECT{0, 0, 120, 30}, &host));
    EXPECT_EQ(label.GetDlgCtrlID(), 0xFFFFu);
    EXPECT_EQ(label.Format(), 0x4014u);
    label.SetColors(RGB(255, 0, 0), RGB(0, 0, 80));
    label.SetText("WWWW", DT_SINGLELINE | DT_VCENTER);
    QImage image = label.Widget()->grab().toImage();
    EXPECT_EQ(image.pixel(119, 0) & 0xFFFFFF, 0x000050u);
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            red += c.red() > 160 && c.green() < 60 && c.blue() < 100;
        }
    EXPECT_GT(red, 10);
    EXPECT_EQ(label.GetWindowText(), "WWWW");
}

// A label shows file names and the user's texts: an "&" is drawn as it is, not taken for a
// mnemonic (which drops it and underlines the next character), in every format the labels use.
TEST(GraphStatic, DrawsAmpersandsAsTheyAre)
{
    CWnd host;
    ASSERT_TRUE(host.Create("host", WS_VISIBLE, RECT{0, 0, 300, 100}, nullptr));
    CGraphStatic label;
    ASSERT_TRUE(label.Create("", RECT{0, 0, 280, 40}, &host));
    // The label draws in its window's font.
    CClientDC dc(&label);
    for (const UINT format : {0x4014u, static_cast<UINT>(DT_WORDBREAK), static_cast<UINT>(DT_SINGLELINE | DT_VCENTER)}) {
        for (const std::string text : {"&&&&&&&&", "Tom & Jerry"}) {
            SCOPED_TRACE(text + " in format " + std::to_string(format));
            label.SetText(text.c_str(), format);
            const QImage image = label.Widget()->grab().toImage();
            EXPECT_NEAR(InkSpan(image, image.rect()), LiteralTextWidth(text, dc), 3);
        }
    }
}

TEST(GraphEdit, TakesItsColoursAndFont)
{
    CRecordingParent host;
    ASSERT_TRUE(host.Create("host", WS_VISIBLE, RECT{0, 0, 200, 100}, nullptr));
    CGraphEdit edit;
    ASSERT_TRUE(edit.Create(WS_VISIBLE, RECT{10, 10, 190, 30}, &host, 77));
    EXPECT_EQ(edit.LogFont().lfHeight, -12);
    EXPECT_STREQ(edit.LogFont().lfFaceName, "Tahoma");
    edit.SetBkColor(RGB(10, 20, 30));
    edit.SetTextColor(RGB(200, 210, 220));
    auto* field = qobject_cast<QLineEdit*>(edit.Field());
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->palette().color(QPalette::Base), QColor(10, 20, 30));
    EXPECT_EQ(field->palette().color(QPalette::Text), QColor(200, 210, 220));
    EXPECT_EQ(WindowPixel(edit, 170, 2), 0x0A141Eu);
    LOGFONT big = edit.LogFont();
    big.lfHeight = -20;
    edit.SetFont(big);
    EXPECT_EQ(field->font().pixelSize(), 20);
    edit.SetText("abc");
    EXPECT_EQ(edit.GetText(), "abc");
}

// A file that is there but cannot be decoded shows the missing-picture mark, fitted to the frame;
// a path that names no picture file shows the background.
TEST(GraphPicture, UndecodableFilesShowTheMissingPictureMark)
{
    CTempFolder folder;
    const std::string broken = folder.Path("broken.jpg");
    std::ofstream(broken, std::ios::binary) << "not a picture";
    EXPECT_EQ(LoadPictureGuarded(folder.Path("notes.txt").c_str(), 100, 100), nullptr);
    auto fitted = LoadPictureGuarded(broken.c_str(), 20, 30);
    ASSERT_NE(fitted, nullptr);
    EXPECT_LE(fitted->width, 20);
    EXPECT_LE(fitted->height, 30);

    CWnd host;
    ASSERT_TRUE(host.Create("host", WS_VISIBLE, RECT{0, 0, 200, 200}, nullptr));
    CGraphPicture frame(0);
    ASSERT_TRUE(frame.Create("", WS_VISIBLE, RECT{0, 0, 100, 80}, &host));
    frame.SetBackColor(0x203040);
    frame.SetPictureFile(broken.c_str(), 1);
    // The 48-pixel mark centred: its edge, its face and the middle of its cross.
    EXPECT_EQ(WindowPixel(frame, 26, 16), 0x606060u);
    EXPECT_EQ(WindowPixel(frame, 30, 40), 0xA0A0A0u);
    EXPECT_EQ(WindowPixel(frame, 49, 39), 0xE8E8E8u);
    EXPECT_EQ(WindowPixel(frame, 25, 40), 0x203040u);

    CGraphPicture none(0);
    ASSERT_TRUE(none.Create("", WS_VISIBLE, RECT{0, 100, 50, 150}, &host));
    none.SetBackColor(0x102030);
    none.SetPictureFile(folder.Path("notes.txt").c_str(), 1);
    EXPECT_EQ(WindowPixel(none, 25, 25), 0x102030u);
    EXPECT_EQ(none.Picture(), nullptr);
}

// The helper puts items first by default and asks the owner for their images.
TEST(DrawHelpers, InsertTreeItemPutsItemsFirstWithTheImageCallback)
{
    CWnd host;
    ASSERT_TRUE(host.Create("host", WS_VISIBLE, RECT{0, 0, 200, 200}, nullptr));
    CTreeCtrl tree;
    ASSERT_TRUE(tree.Create(WS_VISIBLE, RECT{0, 0, 200, 200}, &host, 3));
    HTREEITEM b = InsertTreeItem(&tree, nullptr, "b", 2, nullptr);
    HTREEITEM a = InsertTreeItem(&tree, nullptr, "a", 1, nullptr);
    HTREEITEM c = InsertTreeItem(&tree, nullptr, "c", 3, b);
    HTREEITEM a1 = InsertTreeItem(&tree, a, std::string(300, 'x').c_str(), 11, nullptr);
    ASSERT_TRUE(a && b && c && a1);
    EXPECT_EQ(tree.GetRootItem(), a);
    EXPECT_EQ(tree.GetNextSiblingItem(a), b);
    EXPECT_EQ(tree.GetNextSiblingItem(b), c);
    EXPECT_EQ(tree.GetParentItem(a1), a);
    EXPECT_EQ(tree.GetItemData(a1), 11);
    EXPECT_EQ(tree.GetItemText(a1).size(), 259u);
    // The host answers nothing, so the image asked of it stays 0; the selected image is 0 as given.
    EXPECT_EQ(tree.GetItemImage(a), 0);
    EXPECT_EQ(tree.GetItemImage(a, true), 0);
    EXPECT_EQ(InsertTreeItem(nullptr, nullptr, "x", 0, nullptr), nullptr);
}

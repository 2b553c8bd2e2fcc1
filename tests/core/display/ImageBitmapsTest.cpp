#include "Main/core/display/ImageBitmaps.h"
#include "Main/core/image/ImageView.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/image/Yuv.h"

#include "Platform/ui/drawing/BitmapQt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Every byte of the picture's rows a different value, so a row read at the wrong offset shows.
void FillPattern(CImageBase& picture)
{
    std::uint8_t* bits = nullptr;
    ASSERT_EQ(picture.Lock(&bits), S_OK);
    for (int y = 0; y < picture.height; ++y)
        for (int i = 0; i < picture.stride; ++i)
            bits[y * picture.pitch + i] = static_cast<std::uint8_t>(1 + 7 * i + 31 * y);
    picture.Unlock();
}

std::uint8_t* PixelOf(CRasterImage& picture, int x, int y)
{
    return picture.pixels + y * picture.pitch + x * (picture.bpp / 8);
}

void SetColour(CRasterImage& picture, int x, int y, std::uint32_t rgb)
{
    std::uint8_t* p = PixelOf(picture, x, y);
    p[0] = static_cast<std::uint8_t>(rgb), p[1] = static_cast<std::uint8_t>(rgb >> 8),
    p[2] = static_cast<std::uint8_t>(rgb >> 16);
}

std::uint32_t ColourAt(CImageBase& picture, int x, int y)
{
    std::uint8_t* bits = nullptr;
    picture.Lock(&bits);
    const std::uint8_t* p = bits + y * picture.pitch + x * (picture.bpp / 8);
    std::uint32_t rgb = p[0] | p[1] << 8 | p[2] << 16;
    picture.Unlock();
    return rgb;
}

struct BitmapDeleter
{
    void operator()(BitmapObject* b) const { DeleteObject(b); }
};
struct IconDeleter
{
    void operator()(IconObject* i) const { DestroyIcon(i); }
};
using BitmapPtr = std::unique_ptr<BitmapObject, BitmapDeleter>;
using IconPtr = std::unique_ptr<IconObject, IconDeleter>;

constexpr std::uint32_t kKey = 0xFF00FF;   // magenta corners: the transparent colour
constexpr std::uint32_t kRed = 0xFF0000;
constexpr std::uint32_t kBlue = 0x0000FF;

// A 16 x 16 picture: the key colour all round, a red square (4 ... 11) and one blue pixel (5, 6).
std::unique_ptr<CRasterImage> IconPicture(int bpp)
{
    auto picture = std::make_unique<CRasterImage>(16, 16, bpp);
    std::memset(picture->pixels, 0, picture->size);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            SetColour(*picture, x, y, x >= 4 && x < 12 && y >= 4 && y < 12 ? kRed : kKey);
    SetColour(*picture, 5, 6, kBlue);
    return picture;
}

} // namespace

// A picture goes into a bitmap with rows of its own pitch and comes back with the same pixels in
// 4-byte rows, whatever its depth and row length.
TEST(ImageBitmaps, PictureRoundTrip)
{
    struct Case {
        const char* name;
        int width, height, bpp;
        bool rows16;
    };
    const Case cases[] = {
        {"24-bit, 3 wide (rows padded)", 3, 2, 24, false},
        {"24-bit, 16-byte rows", 3, 2, 24, true},
        {"32-bit", 5, 3, 32, false},
        {"16-bit", 3, 1, 16, false},
        {"8-bit, 16-byte rows", 7, 2, 8, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRasterImage picture(c.width, c.height, c.bpp, c.rows16);
        FillPattern(picture);
        BitmapPtr bitmap(ImageToBitmap(&picture));
        ASSERT_NE(bitmap, nullptr);
        BITMAP info{};
        ASSERT_EQ(GetObject(bitmap.get(), sizeof info, &info), static_cast<int>(sizeof info));
        EXPECT_EQ(info.bmWidth, c.width);
        EXPECT_EQ(info.bmHeight, c.height);
        EXPECT_EQ(info.bmWidthBytes, picture.pitch);
        EXPECT_EQ(info.bmBitsPixel, c.bpp);

        std::unique_ptr<CRasterImage> back = ImageFromBitmap(bitmap.get());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->width, c.width);
        EXPECT_EQ(back->bpp, c.bpp);
        EXPECT_EQ(back->pitch, back->stride) << "4-byte rows";
        for (int y = 0; y < c.height; ++y)
            EXPECT_EQ(std::memcmp(back->pixels + y * back->pitch, picture.pixels + y * picture.pitch, c.width * c.bpp / 8), 0)
                << "row " << y;
    }
    CRasterImage parent(10, 6, 24);
    FillPattern(parent);
    RECT inner{2, 1, 7, 4};
    CImageView view(&parent, &inner);
    BitmapPtr fromView(ImageToBitmap(&view));
    ASSERT_NE(fromView, nullptr);
    std::unique_ptr<CRasterImage> viewBack = ImageFromBitmap(fromView.get());
    ASSERT_NE(viewBack, nullptr);
    EXPECT_EQ(viewBack->width, 5);
    EXPECT_EQ(std::memcmp(PixelOf(*viewBack, 0, 2), parent.pixels + 3 * parent.pitch + 6, 15), 0)
        << "a view hands over its own pixels";

    CYUV yuv(4, 4, eYuv420);
    EXPECT_EQ(ImageToBitmap(&yuv), nullptr);
    EXPECT_EQ(ImageToBitmap(nullptr), nullptr);
    EXPECT_EQ(ImageFromBitmap(nullptr), nullptr);
}

// A bitmap whose rows are two-byte multiples (a 24-bit bitmap 2 pixels wide has 6-byte rows) reads
// into the picture's 8-byte rows row by row, the padding cleared.
TEST(ImageBitmaps, BitmapRowsOfAnotherLength)
{
    const std::uint8_t bits[12] = {1, 2, 3, 4, 5, 6, 11, 12, 13, 14, 15, 16};
    BITMAP description{0, 2, 2, 6, 1, 24, const_cast<std::uint8_t*>(bits)};
    BitmapPtr bitmap(CreateBitmapIndirect(&description));
    ASSERT_NE(bitmap, nullptr);
    std::unique_ptr<CRasterImage> picture = ImageFromBitmap(bitmap.get());
    ASSERT_NE(picture, nullptr);
    ASSERT_EQ(picture->pitch, 8);
    const std::uint8_t expected[16] = {1, 2, 3, 4, 5, 6, 0, 0, 11, 12, 13, 14, 15, 16, 0, 0};
    EXPECT_EQ(std::memcmp(picture->pixels, expected, 16), 0);

    BITMAP odd{0, 3, 1, 9, 1, 24, nullptr};
    EXPECT_EQ(CreateBitmapIndirect(&odd), nullptr) << "rows are two-byte multiples";
    BITMAP shortRows{0, 3, 1, 8, 1, 24, nullptr};
    EXPECT_EQ(CreateBitmapIndirect(&shortRows), nullptr) << "a row holds its pixels";
}

// A one-bit bitmap becomes 0 where a bit is set and 255 where it is clear, each row read from its
// own row start, also when the width is not a multiple of 16.
TEST(ImageBitmaps, MonoBitmapToImage)
{
    struct Case {
        const char* name;
        int width;
        LONG widthBytes;
    };
    for (Case c : {Case{"16 wide", 16, 2}, Case{"10 wide", 10, 2}, Case{"20 wide", 20, 4}}) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> bits(static_cast<std::size_t>(c.widthBytes) * 2);
        bits[0] = 0xA5; // row 0: 1010 0101
        bits[1] = 0x80; // pixel 8 set
        bits[c.widthBytes] = 0x01; // row 1: pixel 7 set
        BITMAP description{0, c.width, 2, c.widthBytes, 1, 1, bits.data()};
        BitmapPtr bitmap(CreateBitmapIndirect(&description));
        ASSERT_NE(bitmap, nullptr);
        std::unique_ptr<CRasterImage> picture = MonoBitmapToImage(bitmap.get());
        ASSERT_NE(picture, nullptr);
        ASSERT_EQ(picture->bpp, 8);
        const std::uint8_t row0[10] = {0, 255, 0, 255, 255, 0, 255, 0, 0, 255};
        const std::uint8_t row1[10] = {255, 255, 255, 255, 255, 255, 255, 0, 255, 255};
        EXPECT_EQ(std::memcmp(picture->pixels, row0, 10), 0);
        EXPECT_EQ(std::memcmp(picture->pixels + picture->pitch, row1, 10), 0);
        for (int x = 10; x < c.width; ++x)
            EXPECT_EQ(picture->pixels[x], 255);
    }
    CRasterImage colour(4, 4, 32);
    FillPattern(colour);
    BitmapPtr deep(ImageToBitmap(&colour));
    EXPECT_EQ(MonoBitmapToImage(deep.get()), nullptr) << "only one-bit bitmaps";
}

// An icon of a picture: the corner colour becomes transparent (black in the colour bitmap, set in
// the mask); the cursor flag and the hot spot are kept; the Qt image underneath is transparent there.
TEST(ImageBitmaps, IconFromPicture)
{
    for (int bpp : {24, 32}) {
        SCOPED_TRACE(bpp);
        auto picture = IconPicture(bpp);
        IconPtr cursor(CreateIconFromImage(picture.get(), 0, true, 3, 4));
        ASSERT_NE(cursor, nullptr);
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(cursor.get(), &info));
        BitmapPtr colourBitmap(info.hbmColor), maskBitmap(info.hbmMask);
        EXPECT_EQ(info.fIcon, FALSE);
        EXPECT_EQ(info.xHotspot, 3u);
        EXPECT_EQ(info.yHotspot, 4u);
        std::unique_ptr<CRasterImage> colour = ImageFromBitmap(colourBitmap.get());
        std::unique_ptr<CRasterImage> mask = MonoBitmapToImage(maskBitmap.get());
        ASSERT_NE(colour, nullptr);
        ASSERT_NE(mask, nullptr);
        EXPECT_EQ(ColourAt(*colour, 0, 0), 0u) << "the key colour is black in the colour bitmap";
        EXPECT_EQ(ColourAt(*colour, 4, 4), kRed);
        EXPECT_EQ(ColourAt(*colour, 5, 6), kBlue);
        EXPECT_EQ(mask->pixels[0], 0) << "transparent";
        EXPECT_EQ(mask->pixels[4 * mask->pitch + 4], 255) << "opaque";
        EXPECT_EQ(mask->pixels[4 * mask->pitch + 12], 0);

        const QImage* image = IconImage(cursor.get());
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(qAlpha(image->pixel(0, 0)), 0);
        EXPECT_EQ(image->pixel(4, 4), 0xFFFF0000u);
        EXPECT_EQ(image->pixel(5, 6), 0xFF0000FFu);

        IconPtr icon(CreateIconFromImage(picture.get(), 0, false, 0, 0));
        ICONINFO iconInfo{};
        ASSERT_TRUE(GetIconInfo(icon.get(), &iconInfo));
        DeleteObject(iconInfo.hbmColor);
        DeleteObject(iconInfo.hbmMask);
        EXPECT_EQ(iconInfo.fIcon, TRUE);
    }
    CRasterImage grey(16, 16, 8);
    EXPECT_EQ(CreateIconFromImage(&grey, 0, false, 0, 0), nullptr);
}

// An icon drawn on a background: the background shows where the icon is transparent; another size
// fits the drawing inside it (shrunk, never enlarged, black margins).
TEST(ImageBitmaps, ImageFromIcon)
{
    constexpr std::uint32_t kGreen = 0x00FF00;
    // Opaque pixels go through the mask blend at full weight, b + ((c - b) x 255 >> 8), which keeps
    // 254 of a channel's 255.
    constexpr std::uint32_t kBlendedRed = 0xFE0000;
    constexpr std::uint32_t kBlendedBlue = 0x0000FE;
    auto picture = IconPicture(32);
    IconPtr icon(CreateIconFromImage(picture.get(), 0, false, 0, 0));
    ASSERT_NE(icon, nullptr);

    std::unique_ptr<CImageBase> drawn = ImageFromIcon(icon.get(), kGreen, 0, 0);
    ASSERT_NE(drawn, nullptr);
    EXPECT_EQ(drawn->width, 16);
    EXPECT_EQ(drawn->bpp, 32);
    EXPECT_EQ(ColourAt(*drawn, 0, 0), kGreen);
    EXPECT_EQ(ColourAt(*drawn, 15, 3), kGreen);
    EXPECT_EQ(ColourAt(*drawn, 4, 4), kBlendedRed);
    EXPECT_EQ(ColourAt(*drawn, 5, 6), kBlendedBlue);

    std::unique_ptr<CImageBase> half = ImageFromIcon(icon.get(), kGreen, 8, 8);
    ASSERT_NE(half, nullptr);
    EXPECT_EQ(half->width, 8);
    EXPECT_EQ(ColourAt(*half, 0, 0), kGreen);
    EXPECT_EQ(ColourAt(*half, 4, 4), kBlendedRed);

    std::unique_ptr<CImageBase> wide = ImageFromIcon(icon.get(), kGreen, 32, 16);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->width, 32);
    EXPECT_EQ(ColourAt(*wide, 0, 0), 0u) << "a black margin left of the centred icon";
    EXPECT_EQ(ColourAt(*wide, 8, 0), kGreen);
    EXPECT_EQ(ColourAt(*wide, 12, 4), kBlendedRed);

    EXPECT_EQ(ImageFromIcon(nullptr, kGreen, 0, 0), nullptr);
}

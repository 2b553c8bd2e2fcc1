#include "Main/core/image/RasterImage.h"
#include "Main/core/imageops/PictureFilters.h"
#include "Main/core/imageops/RedEye.h"
#include "tests/core/codecs/CodecTestSupport.h"
#include "tests/support/RedEyeFace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

namespace {

std::unique_ptr<CRasterImage> Flat(int width, int height, int r, int g, int b, int bits = 32)
{
    SRgbColor c{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)};
    return CRasterImage::CreateFilled(width, height, bits, &c);
}

std::uint8_t* At(CRasterImage* image, int x, int y)
{
    return image->pixels + y * image->pitch + x * (image->bpp / 8);
}

void SetPixel(CRasterImage* image, int x, int y, int r, int g, int b)
{
    std::uint8_t* p = At(image, x, y);
    p[0] = static_cast<std::uint8_t>(b);
    p[1] = static_cast<std::uint8_t>(g);
    p[2] = static_cast<std::uint8_t>(r);
}

bool SamePixels(CRasterImage* a, CRasterImage* b)
{
    for (int y = 0; y < a->height; ++y)
        if (std::memcmp(At(a, 0, y), At(b, 0, y), static_cast<std::size_t>(a->width) * (a->bpp / 8)) != 0)
            return false;
    return true;
}

} // namespace

// Invert keeps the fourth byte; sepia follows its tone curves; equalising a one-value picture maps
// it to 0; emboss of a flat picture is 128 everywhere.
TEST(PictureFilters, PointFilters)
{
    auto src = Flat(4, 4, 255, 128, 0);
    At(src.get(), 0, 0)[3] = 77;
    auto dst = Flat(4, 4, 0, 0, 0);
    At(dst.get(), 1, 1)[3] = 99;
    InvertImage(src.get(), dst.get());
    EXPECT_EQ(PixelAt(dst.get(), 2, 2), 0x007FFFu);
    EXPECT_EQ(At(dst.get(), 1, 1)[3], 99);

    auto white = Flat(2, 2, 255, 255, 255);
    ApplySepia(white.get(), dst.get());
    EXPECT_EQ(PixelAt(dst.get(), 0, 0), 0xFFFFB9u); // red 255, green 255, blue 185
    auto black = Flat(2, 2, 0, 0, 0);
    ApplySepia(black.get(), dst.get());
    EXPECT_EQ(PixelAt(dst.get(), 0, 0), 0x460000u); // red 70

    auto hundred = Flat(3, 3, 100, 100, 100);
    auto out = Flat(3, 3, 9, 9, 9);
    EqualizeImage(hundred.get(), out.get());
    EXPECT_EQ(PixelAt(out.get(), 1, 1), 0u);

    auto flat = Flat(10, 10, 30, 60, 90);
    auto relief = Flat(10, 10, 0, 0, 0);
    ApplyEmboss(flat.get(), relief.get(), 3);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            ASSERT_EQ(PixelAt(relief.get(), x, y), 0x808080u) << x << "," << y;
}

// Brightness and contrast: 0, 0 copies exactly; the worked values of the formula.
TEST(PictureFilters, BrightnessContrast)
{
    auto src = Flat(2, 1, 100, 255, 0);
    At(src.get(), 1, 0)[0] = 7;
    auto dst = Flat(2, 1, 1, 1, 1);
    AdjustBrightnessContrast(dst.get(), src.get(), 0, 0);
    EXPECT_TRUE(SamePixels(dst.get(), src.get()));

    // Brightness 0, contrast 100: A = 98304, B = -128; 100 -> 22, 255 -> 254, 0 -> 0.
    AdjustBrightnessContrast(dst.get(), src.get(), 0, 100);
    EXPECT_EQ(PixelAt(dst.get(), 0, 0), (22u << 16) | (254u << 8) | 0u);
    // Brightness 100, contrast 0: x1.5.
    AdjustBrightnessContrast(dst.get(), src.get(), 100, 0);
    EXPECT_EQ(PixelAt(dst.get(), 0, 0), (150u << 16) | (255u << 8) | 0u);
    EXPECT_EQ(At(dst.get(), 1, 0)[0], 10);
}

// Every byte value, the fourth byte included, at settings inside and beyond the usual -100..100 range,
// at both depths: each byte becomes clamp(B + (A x v >> 16)) with A and B worked out from the settings.
TEST(PictureFilters, BrightnessContrastEveryByte)
{
    const std::pair<int, int> settings[] = {{-100, -100}, {-37, 58}, {100, 100}, {100, -100},
                                            {999, 999},   {-900, 300}, {250, -600}};
    for (int bits : {24, 32})
        for (auto [brightness, contrast] : settings) {
            SCOPED_TRACE(std::to_string(bits) + " bits, " + std::to_string(brightness) + ", " + std::to_string(contrast));
            auto src = Flat(67, 3, 0, 0, 0, bits);
            for (int y = 0; y < 3; ++y)
                for (int i = 0; i < 67 * bits / 8; ++i)
                    At(src.get(), 0, y)[i] = static_cast<std::uint8_t>(i * 7 + y * 85);
            auto dst = Flat(67, 3, 1, 2, 3, bits);
            AdjustBrightnessContrast(dst.get(), src.get(), brightness, contrast);
            const long long b = (brightness + 200) >> 1, c = (contrast + 200) >> 1;
            const long long a = (b * 65536) / 100 * c / 100, offset = ((100 - c) * 256) / 100 * b / 100;
            for (int y = 0; y < 3; ++y)
                for (int i = 0; i < 67 * bits / 8; ++i) {
                    const long long v = At(src.get(), 0, y)[i];
                    const long long scaled = a >= 0 ? (a * v) >> 16 : -((-a * v + 65535) >> 16);
                    ASSERT_EQ(At(dst.get(), 0, y)[i], std::clamp(offset + scaled, 0LL, 255LL)) << "byte " << i;
                }
        }
}

// Saturation -100 turns each pixel into the weighted grey; no change at all keeps the picture within
// the fixed-point rounding.
TEST(PictureFilters, HueSaturationMatrix)
{
    auto src = Flat(3, 1, 200, 100, 50);
    SetPixel(src.get(), 1, 0, 10, 250, 90);
    SetPixel(src.get(), 2, 0, 255, 255, 255);
    auto dst = Flat(3, 1, 0, 0, 0);
    AdjustHueSaturation(dst.get(), src.get(), 0, -100, 0);
    for (int x = 0; x < 3; ++x)
    {
        const std::uint8_t* s = At(src.get(), x, 0);
        const int grey = static_cast<int>(0.3086 * s[2] + 0.6094 * s[1] + 0.082 * s[0]);
        const std::uint8_t* d = At(dst.get(), x, 0);
        for (int b = 0; b < 3; ++b)
            EXPECT_NEAR(d[b], grey, 1) << "pixel " << x << " byte " << b;
    }
    AdjustHueSaturation(dst.get(), src.get(), 0, 0, 0);
    for (int x = 0; x < 3; ++x)
        for (int b = 0; b < 3; ++b)
            EXPECT_NEAR(At(dst.get(), x, 0)[b], At(src.get(), x, 0)[b], 1);
    // A half turn of hue moves red towards cyan.
    auto red = Flat(1, 1, 200, 40, 40);
    AdjustHueSaturation(dst.get(), red.get(), 180, 0, 0);
    EXPECT_LT(At(dst.get(), 0, 0)[2], At(dst.get(), 0, 0)[1]);
}

// Sharpen and soften keep flat pictures flat, refuse small pictures, and sharpen raises an edge.
TEST(PictureFilters, SharpenAndSoften)
{
    auto flat = Flat(20, 20, 90, 120, 150);
    auto dst = Flat(20, 20, 0, 0, 0);
    ApplySharpen(flat.get(), dst.get(), 256);
    EXPECT_EQ(PixelAt(dst.get(), 0, 0), 0x5A7896u);
    EXPECT_EQ(PixelAt(dst.get(), 10, 10), 0x5A7896u);
    for (int wide : {0, 1})
    {
        EXPECT_EQ(ApplySoften(flat.get(), dst.get(), wide), 0);
        EXPECT_EQ(PixelAt(dst.get(), 0, 19), 0x5A7896u);
        EXPECT_EQ(PixelAt(dst.get(), 10, 10), 0x5A7896u);
    }

    auto narrow = Flat(8, 100, 1, 2, 3);
    auto untouched = Flat(8, 100, 9, 9, 9);
    EXPECT_EQ(ApplySoften(narrow.get(), untouched.get(), 1), 8);
    EXPECT_EQ(PixelAt(untouched.get(), 4, 50), 0x090909u);
    auto small = Flat(15, 40, 1, 2, 3);
    auto same = Flat(15, 40, 9, 9, 9);
    ApplySharpen(small.get(), same.get(), 256);
    EXPECT_EQ(PixelAt(same.get(), 4, 20), 0x090909u);

    // A vertical edge: sharpening darkens the dark side next to it and brightens the bright side.
    auto edge = Flat(20, 20, 100, 100, 100);
    for (int y = 0; y < 20; ++y)
        for (int x = 10; x < 20; ++x)
            SetPixel(edge.get(), x, y, 150, 150, 150);
    ApplySharpen(edge.get(), dst.get(), 128);
    EXPECT_LT(At(dst.get(), 9, 10)[0], 100);
    EXPECT_GT(At(dst.get(), 10, 10)[0], 150);
    // The 3-tap soften gives the edge the (1, 2, 1) / 4 average.
    ApplySoften(edge.get(), dst.get(), 0);
    EXPECT_EQ(At(dst.get(), 9, 10)[0], (100 + 200 + 150 + 2) / 4);
}

// Oil paint takes the most common value in the window, rounded down to steps of 8.
TEST(PictureFilters, OilPaint)
{
    auto src = Flat(9, 9, 100, 50, 20);
    SetPixel(src.get(), 4, 4, 250, 250, 250);
    auto dst = Flat(9, 9, 0, 0, 0);
    ApplyOilPaint(src.get(), dst.get(), 1);
    EXPECT_EQ(PixelAt(dst.get(), 4, 4), (96u << 16) | (48u << 8) | 16u);
    EXPECT_EQ(PixelAt(dst.get(), 0, 0), (96u << 16) | (48u << 8) | 16u);
}

// A quarter turn swaps the size and moves the corners the right way.
TEST(PictureFilters, RotateQuarterTurn)
{
    auto src = Flat(3, 2, 0, 0, 0, 24);
    SetPixel(src.get(), 2, 0, 255, 0, 0); // top-right red
    auto left = RotateImage90(src.get(), 1);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->width, 2);
    EXPECT_EQ(left->height, 3);
    EXPECT_EQ(PixelAt(left.get(), 0, 0), 0xFF0000u);
    auto right = RotateImage90(src.get(), 0);
    ASSERT_TRUE(right);
    EXPECT_EQ(PixelAt(right.get(), 1, 2), 0xFF0000u);
    EXPECT_FALSE(RotateImage90(nullptr, 0));
}

namespace {

// A grey face with a red pupil: a disc of the colour centred in the picture.
std::unique_ptr<CRasterImage> EyePicture(int size, int radius, int r, int g, int b)
{
    auto image = Flat(size, size, 150, 140, 130);
    const int c = size / 2;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if ((x - c) * (x - c) + (y - c) * (y - c) <= radius * radius)
                SetPixel(image.get(), x, y, r, g, b);
    return image;
}

} // namespace

TEST(RedEye, HsvOfKnownColours)
{
    int h, s, v;
    RgbToHsv(255, 0, 0, &h, &s, &v);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(s, 100);
    EXPECT_EQ(v, 100);
    RgbToHsv(0, 128, 255, &h, &s, &v);
    EXPECT_EQ(h, 210);
    RgbToHsv(100, 100, 100, &h, &s, &v);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(v, 39);
}

// A red pupil is found and darkened to a neutral grey (70 % of the mean of its green and blue, as
// dark as its shading was); the face around it keeps its colour.
TEST(RedEye, DarkensThePupil)
{
    auto image = EyePicture(41, 6, 200, 40, 40);
    RECT rect{0, 0, 41, 41};
    ASSERT_EQ(FixRedEye(image.get(), &rect), 1);
    EXPECT_EQ(PixelAt(image.get(), 20, 20), (28u << 16) | (28u << 8) | 28u);
    EXPECT_EQ(PixelAt(image.get(), 2, 2), (150u << 16) | (140u << 8) | 130u);
    // The pupil's outermost row loses its red too.
    EXPECT_GT(At(image.get(), 20, 14)[2], 0);
    EXPECT_LT(At(image.get(), 20, 14)[2], 200);
}

// No red pixel, a band too wide for an eye, a bad rectangle: 0 and nothing changed.
TEST(RedEye, RefusesWithoutChange)
{
    auto grey = Flat(30, 30, 120, 120, 120);
    RECT rect{5, 5, 25, 25};
    EXPECT_EQ(FixRedEye(grey.get(), &rect), 0);

    auto band = Flat(260, 60, 150, 140, 130);
    for (int y = 20; y < 40; ++y)
        for (int x = 10; x < 250; ++x)
            SetPixel(band.get(), x, y, 200, 30, 30);
    auto before = Flat(260, 60, 0, 0, 0);
    std::memcpy(before->pixels, band->pixels, static_cast<std::size_t>(band->size));
    RECT whole{0, 0, 260, 60};
    EXPECT_EQ(FixRedEye(band.get(), &whole), 0);
    EXPECT_TRUE(SamePixels(band.get(), before.get()));

    RECT outside{0, 0, 300, 60};
    EXPECT_EQ(FixRedEye(band.get(), &outside), 0);
    RECT empty{10, 10, 10, 20};
    EXPECT_EQ(FixRedEye(band.get(), &empty), 0);
    EXPECT_EQ(FixRedEye(nullptr, &whole), 0);
}

namespace {

// A grey picture with red drawn where `inside` says, sharp or softened over 3 x 3 as a lens does.
template <typename Inside>
std::unique_ptr<CRasterImage> RedShape(int width, int height, bool soft, Inside inside)
{
    auto sharp = Flat(width, height, 150, 140, 130);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (inside(x, y))
                SetPixel(sharp.get(), x, y, 200, 30, 30);
    if (!soft)
        return sharp;
    auto blurred = Flat(width, height, 0, 0, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int k = 0; k < 9; ++k)
                    sum += At(sharp.get(), std::clamp(x + k % 3 - 1, 0, width - 1), std::clamp(y + k / 3 - 1, 0, height - 1))[c];
                At(blurred.get(), x, y)[c] = static_cast<std::uint8_t>((sum + 4) / 9);
            }
    return blurred;
}

} // namespace

// A pupil is round. A red band the rectangle cuts, a bar or a block inside it, a slanting band, or
// the rectangle drawn inside a red area is no pupil, whatever its size, place or sharpness: 0 and
// every pixel kept (a block, not a darkened one). Round pupils of any size, and a pupil cut a little
// by the rectangle's edge, are still fixed.
TEST(RedEye, BandsBarsAndBlocksAreNoPupils)
{
    struct SShape
    {
        const char* name;
        int width, height;
        RECT red;
        RECT rect;
        int slant = 0; // instead of `red`, a band this wide along the picture's diagonal
    };
    const SShape shapes[] = {
        {"band 80 tall across a rectangle 100 wide", 300, 200, {0, 60, 300, 140}, {100, 20, 200, 180}},
        {"band 80 tall across a rectangle wider than an eye", 300, 200, {0, 60, 300, 140}, {20, 30, 280, 170}},
        {"band 80 tall, its end inside the rectangle", 300, 200, {170, 60, 300, 140}, {100, 20, 230, 180}},
        {"band 40 tall across the rectangle's bottom", 300, 200, {0, 150, 300, 190}, {120, 90, 190, 170}},
        {"band 50 wide down the rectangle", 200, 300, {70, 0, 120, 300}, {40, 100, 160, 200}},
        {"bar 200 x 50", 300, 120, {50, 35, 250, 85}, {30, 20, 270, 100}},
        {"bar 100 x 40", 200, 120, {50, 40, 150, 80}, {30, 20, 170, 100}},
        {"bar 40 x 90, off centre", 160, 160, {20, 50, 60, 140}, {5, 10, 150, 155}},
        {"square 8", 40, 40, {16, 16, 24, 24}, {5, 5, 35, 35}},
        {"square 20", 80, 80, {40, 20, 60, 40}, {10, 5, 75, 70}},
        {"square 60", 150, 150, {40, 45, 100, 105}, {20, 20, 130, 130}},
        {"square 119", 200, 200, {40, 40, 159, 159}, {30, 30, 170, 170}},
        {"rectangle inside a red area", 200, 200, {0, 0, 200, 200}, {50, 60, 150, 140}},
        {"slanting band 30 wide", 200, 200, {}, {50, 50, 150, 150}, 30},
    };
    for (const SShape& c : shapes)
        for (const bool soft : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (soft ? ", softened" : ", sharp"));
            const auto inside = [&](int x, int y) {
                if (c.slant)
                    return std::abs(x - y) * 10 <= c.slant * 7; // 1 / sqrt 2 of the width on each row
                return x >= c.red.left && x < c.red.right && y >= c.red.top && y < c.red.bottom;
            };
            auto picture = RedShape(c.width, c.height, soft, inside);
            auto before = RedShape(c.width, c.height, soft, inside);
            EXPECT_EQ(FixRedEye(picture.get(), &c.rect), 0);
            EXPECT_TRUE(SamePixels(picture.get(), before.get()));
        }

    // Round pupils, small to the largest eye, a flattened one, and one the rectangle's edge cuts by a
    // few pixels: fixed, their centres no longer red.
    struct SPupil
    {
        const char* name;
        int radiusX, radiusY;
        RECT rect;
    };
    const SPupil pupils[] = {
        {"radius 4", 4, 4, {70, 70, 130, 130}},
        {"radius 20", 20, 20, {50, 50, 150, 150}},
        {"radius 55", 55, 55, {30, 30, 170, 170}},
        {"ellipse 30 x 15", 30, 15, {40, 40, 160, 160}},
        {"cut at the right", 12, 12, {60, 60, 109, 140}},
        {"cut at the top", 12, 12, {60, 91, 140, 140}},
    };
    for (const SPupil& c : pupils)
        for (const bool soft : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (soft ? ", softened" : ", sharp"));
            auto picture = RedShape(200, 200, soft, [&](int x, int y) {
                const double dx = (x - 100.0) / c.radiusX, dy = (y - 100.0) / c.radiusY;
                return dx * dx + dy * dy <= 1.0;
            });
            EXPECT_EQ(FixRedEye(picture.get(), &c.rect), 1);
            EXPECT_LT(At(picture.get(), 100, 100)[2], 60);
        }
}

namespace {

constexpr int kSkin[3] = {246, 181, 153};
constexpr int kPupilRadius = 7;
constexpr int kEyeX[2] = {80, 170};
constexpr int kEyeY = 60;

// A face of the skin colour with two eyes: white, a brown iris, a red pupil with a white catch
// light, then softened over 3 x 3 as a camera's lens does, so that pink pixels ring each pupil.
std::unique_ptr<CRasterImage> RedEyedFace()
{
    auto sharp = Flat(250, 120, kSkin[0], kSkin[1], kSkin[2]);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 250; ++x)
            for (int eye : kEyeX) {
                const int dx = x - eye, dy = y - kEyeY;
                const int d2 = dx * dx + dy * dy;
                if (dx * dx * 16 + dy * dy * 64 <= 24 * 24 * 16)
                    SetPixel(sharp.get(), x, y, 236, 230, 224);
                if (d2 <= 13 * 13)
                    SetPixel(sharp.get(), x, y, 112, 74, 50);
                if (d2 <= kPupilRadius * kPupilRadius)
                    SetPixel(sharp.get(), x, y, 205, 38, 44);
                if ((dx - 2) * (dx - 2) + (dy + 2) * (dy + 2) <= 2)
                    SetPixel(sharp.get(), x, y, 250, 250, 250);
            }
    auto soft = Flat(250, 120, 0, 0, 0);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 250; ++x)
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int k = 0; k < 9; ++k)
                    sum += At(sharp.get(), std::clamp(x + k % 3 - 1, 0, 249), std::clamp(y + k / 3 - 1, 0, 119))[c];
                At(soft.get(), x, y)[c] = static_cast<std::uint8_t>((sum + 4) / 9);
            }
    return soft;
}

bool InsidePupil(int x, int y, int margin)
{
    for (int eye : kEyeX)
        if ((x - eye) * (x - eye) + (y - kEyeY) * (y - kEyeY) <= (kPupilRadius + margin) * (kPupilRadius + margin))
            return true;
    return false;
}

} // namespace

// A rectangle over both eyes of a face fixes both red pupils: no pupil pixel stays red (red above
// 1.5 times the mean of green and blue), while every pixel away from the pupils (skin between and
// around the eyes, the white, the iris) keeps its exact colour. A rectangle whose edge cuts a pupil
// by a few pixels, on any side, fixes the part inside and changes no pixel outside it.
TEST(RedEye, BothPupilsFixedAndTheFaceKept)
{
    for (const RECT rect : {RECT{40, 30, 210, 90}, RECT{50, 40, 110, 80}, RECT{0, 0, 250, 120}, RECT{40, 30, 86, 90},
                            RECT{74, 30, 140, 90}, RECT{50, 30, 110, 66}, RECT{50, 54, 110, 100}}) {
        SCOPED_TRACE(std::to_string(rect.left) + "," + std::to_string(rect.top) + " " + std::to_string(rect.right) +
                     "," + std::to_string(rect.bottom));
        auto face = RedEyedFace();
        auto before = Flat(250, 120, 0, 0, 0);
        std::memcpy(before->pixels, face->pixels, static_cast<std::size_t>(face->size));
        ASSERT_EQ(FixRedEye(face.get(), &rect), 1);
        int stillRed = 0, changedOutside = 0;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 250; ++x) {
                const std::uint8_t* p = At(face.get(), x, y);
                const bool inRect = x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
                if (InsidePupil(x, y, 0) && inRect && 2 * p[2] > 3 * (p[0] + p[1]) / 2)
                    ++stillRed;
                if ((!InsidePupil(x, y, 2) || !inRect) && std::memcmp(p, At(before.get(), x, y), 4) != 0)
                    ++changedOutside;
            }
        EXPECT_EQ(stillRed, 0);
        EXPECT_EQ(changedOutside, 0);
        // Measured patches: the skin between the eyes and the pupils' centres.
        EXPECT_EQ(PixelAt(face.get(), 125, kEyeY), PixelAt(before.get(), 125, kEyeY));
        for (int eye : kEyeX) {
            const bool inRect = eye >= rect.left && eye < rect.right;
            const std::uint8_t* centre = At(face.get(), eye - 2, kEyeY + 2);
            if (inRect) {
                EXPECT_LT(centre[2], 60) << eye;
            } else {
                EXPECT_EQ(centre[2], At(before.get(), eye - 2, kEyeY + 2)[2]) << eye;
            }
        }
    }
}

// One rectangle over a whole face fixes both red pupils and changes nothing else, pixel by pixel,
// whatever red the face also holds: auburn or brown hair crossing the rectangle's edge with a
// round lock inside, lips (one lipstick redder than the pupils), rosy cheeks, a red stripe no eye
// is shaped like. Without pupils in it, the stripe is refused (0) and the picture left alone; a
// rectangle drawn tight around one pupil still fixes it.
TEST(RedEye, OnlyThePupilsChangeBesideHairLipsAndSkin)
{
    struct SCase
    {
        const char* name;
        SFaceParts parts;
        bool pupils = true;
    };
    const SCase cases[] = {
        {"plain face", {}},
        {"auburn hair", {SRgb{145, 60, 40}, {}, {}}},
        {"brown hair", {SRgb{100, 60, 35}, {}, {}}},
        {"copper hair", {SRgb{175, 80, 45}, {}, {}}},
        {"lips", {{}, SRgb{200, 80, 90}, {}}},
        {"lipstick redder than the pupils", {{}, SRgb{215, 30, 50}, {}}},
        {"rosy cheeks", {{}, {}, SRgb{214, 120, 110}}},
        {"red stripe", {{}, {}, {}, true}},
        {"all of them", {SRgb{145, 60, 40}, SRgb{200, 80, 90}, SRgb{214, 120, 110}}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto face = MakeRedEyeFace(c.parts);
        auto before = MakeRedEyeFace(c.parts);
        ASSERT_EQ(FixRedEye(face.get(), &kFaceRect), 1);
        int stillRed = 0, changedOutside = 0;
        for (int y = 0; y < kFaceHeight; ++y)
            for (int x = 0; x < kFaceWidth; ++x) {
                const std::uint8_t* p = At(face.get(), x, y);
                if (InFacePupil(x, y, 0) && 2 * p[2] > 3 * (p[0] + p[1]) / 2)
                    ++stillRed;
                if (!InFacePupil(x, y, 2) && std::memcmp(p, At(before.get(), x, y), 4) != 0)
                    ++changedOutside;
            }
        EXPECT_EQ(stillRed, 0);
        EXPECT_EQ(changedOutside, 0);
    }

    // The stripe alone: its first 120 pixels are too wide for an eye, and the rest of it is no
    // second region.
    SFaceParts stripeOnly;
    stripeOnly.stripe = true;
    auto stripe = MakeRedEyeFace(stripeOnly);
    auto stripeBefore = MakeRedEyeFace(stripeOnly);
    const RECT aroundStripe{40, 140, 280, 196};
    EXPECT_EQ(FixRedEye(stripe.get(), &aroundStripe), 0);
    EXPECT_TRUE(SamePixels(stripe.get(), stripeBefore.get()));

    // Tight around the left pupil, its fringe touching every edge.
    auto tight = MakeRedEyeFace({});
    const int px = kFacePupils[0][0], py = kFacePupils[0][1];
    const RECT aroundPupil{px - 8, py - 8, px + 9, py + 9};
    ASSERT_EQ(FixRedEye(tight.get(), &aroundPupil), 1);
    EXPECT_LT(At(tight.get(), px - 2, py + 2)[2], 60);
    EXPECT_EQ(PixelAt(tight.get(), kFacePupils[1][0], py), PixelAt(stripeBefore.get(), kFacePupils[1][0], py));
}

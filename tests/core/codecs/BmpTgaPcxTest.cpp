#include "Main/core/codecs/BmpCodec.h"
#include "Main/core/codecs/PcxCodec.h"
#include "Main/core/codecs/TgaCodec.h"
#include "Main/core/image/RasterImage.h"
#include "tests/core/codecs/CodecTestSupport.h"
#include "tests/core/codecs/PictureFileMakers.h"

#include <gtest/gtest.h>

namespace {

// Opens the codec on the bytes and reads into a new picture of `bits`; null when either fails.
template <class Codec>
std::unique_ptr<CRasterImage> Decode(const Bytes& bytes, int bits, const SRgbColor* prefill = nullptr)
{
    CBytesStream stream(bytes);
    Codec codec;
    if (!codec.Open(nullptr, 0, stream.get()))
        return nullptr;
    auto image = CRasterImage::CreateFilled(codec.width, codec.height, bits, prefill);
    if (!image || !codec.Read(image.get()))
        return nullptr;
    return image;
}

} // namespace

// Stored rows are bottom-up and padded to 4 bytes; a 32-bit picture gets 0 in the fourth byte.
TEST(BmpCodec, ReadsPaddedBottomUpRows)
{
    SBmpSpec s;
    s.width = 3;
    // Bottom row: blue, green, red; top row: white, black, grey. 9 bytes + 3 padding each.
    s.pixels = {255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0, 0, 0, 128, 128, 128, 0, 0, 0};
    auto image = Decode<CBmpCodec>(MakeBmp(s), 32);
    ASSERT_TRUE(image);
    EXPECT_EQ(PixelAt(image.get(), 0, 1), 0x0000FFu);
    EXPECT_EQ(PixelAt(image.get(), 2, 1), 0xFF0000u);
    EXPECT_EQ(PixelAt(image.get(), 0, 0), 0xFFFFFFu);
    EXPECT_EQ(PixelAt(image.get(), 2, 0), 0x808080u);
    EXPECT_EQ(image->pixels[3], 0);
}

// A negative height stores the top row first.
TEST(BmpCodec, NegativeHeightIsTopDown)
{
    SBmpSpec s;
    s.width = 1;
    s.height = -2;
    s.pixels = {1, 2, 3, 0, 4, 5, 6, 0};
    auto image = Decode<CBmpCodec>(MakeBmp(s), 24);
    ASSERT_TRUE(image);
    EXPECT_EQ(PixelAt(image.get(), 0, 0), 0x030201u);
    EXPECT_EQ(PixelAt(image.get(), 0, 1), 0x060504u);
}

// 1-, 4- and 8-bit files go through their palette, or keep their indices (and the palette) in
// 8-bit pictures.
TEST(BmpCodec, PaletteDepths)
{
    SBmpSpec one;
    one.bitCount = 1;
    one.width = 2;
    one.height = 1;
    one.palette = {0, 0, 255, 0, 255, 0, 0, 0}; // red, blue
    one.pixels = {0x40, 0, 0, 0};               // 0, 1
    auto mono = Decode<CBmpCodec>(MakeBmp(one), 24);
    ASSERT_TRUE(mono);
    EXPECT_EQ(PixelAt(mono.get(), 0, 0), 0xFF0000u);
    EXPECT_EQ(PixelAt(mono.get(), 1, 0), 0x0000FFu);
    auto monoIndices = Decode<CBmpCodec>(MakeBmp(one), 8);
    ASSERT_TRUE(monoIndices);
    EXPECT_EQ(monoIndices->pixels[0], 0);
    EXPECT_EQ(monoIndices->pixels[1], 1);
    EXPECT_EQ(monoIndices->palette[4], 255);

    SBmpSpec four;
    four.bitCount = 4;
    four.width = 3;
    four.height = 1;
    four.colorsUsed = 3;
    four.palette = {0, 0, 0, 0, 10, 20, 30, 0, 40, 50, 60, 0};
    four.pixels = {0x12, 0x00, 0, 0};
    auto nibbles = Decode<CBmpCodec>(MakeBmp(four), 32);
    ASSERT_TRUE(nibbles);
    EXPECT_EQ(PixelAt(nibbles.get(), 0, 0), 0x1E140Au);
    EXPECT_EQ(PixelAt(nibbles.get(), 1, 0), 0x3C3228u);
    EXPECT_EQ(PixelAt(nibbles.get(), 2, 0), 0u);

    SBmpSpec eight;
    eight.bitCount = 8;
    eight.width = 2;
    eight.height = 1;
    eight.colorsUsed = 2;
    eight.palette = {1, 2, 3, 0, 4, 5, 6, 0};
    eight.pixels = {1, 0, 0, 0};
    auto indices = Decode<CBmpCodec>(MakeBmp(eight), 8);
    ASSERT_TRUE(indices);
    EXPECT_EQ(indices->pixels[0], 1);
    EXPECT_EQ(indices->pixels[1], 0);
    EXPECT_EQ(indices->palette[4], 4);
    EXPECT_EQ(indices->palette[6], 6);
}

// The palette never reaches into the pixels: a count larger than the room before the pixel offset
// is cut there, and the pixels start at the offset even with bytes in between.
TEST(BmpCodec, PaletteBoundedByPixelOffset)
{
    SBmpSpec s;
    s.bitCount = 8;
    s.width = 2;
    s.height = 1;
    s.colorsUsed = 256;
    s.palette = {9, 9, 9, 0, 7, 7, 7, 0};
    s.pixels = {1, 2, 0, 0};
    auto image = Decode<CBmpCodec>(MakeBmp(s), 24);
    ASSERT_TRUE(image);
    EXPECT_EQ(PixelAt(image.get(), 0, 0), 0x070707u);
    EXPECT_EQ(PixelAt(image.get(), 1, 0), 0u); // entry 2 lies beyond the palette's room

    SBmpSpec gap;
    gap.width = 1;
    gap.height = 1;
    gap.gap = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    gap.pixels = {1, 2, 3, 0};
    auto shifted = Decode<CBmpCodec>(MakeBmp(gap), 24);
    ASSERT_TRUE(shifted);
    EXPECT_EQ(PixelAt(shifted.get(), 0, 0), 0x030201u);

    // A writer that left the offset 0: the pixels follow the palette.
    SBmpSpec zero = gap;
    zero.gap.clear();
    zero.offsetZero = true;
    auto follow = Decode<CBmpCodec>(MakeBmp(zero), 24);
    ASSERT_TRUE(follow);
    EXPECT_EQ(PixelAt(follow.get(), 0, 0), 0x030201u);
}

// 16 bits: 5-5-5 without masks and with a 0x3E0 green mask, 5-6-5 with green mask 0x7E0; each
// channel widened by repeating its top bits, so full scale is 255.
TEST(BmpCodec, SixteenBitLayouts)
{
    SBmpSpec s;
    s.bitCount = 16;
    s.width = 2;
    s.height = 1;
    s.pixels = {0xFF, 0x07, 0x54, 0x29}; // 0x07FF, 0x2954
    auto plain = Decode<CBmpCodec>(MakeBmp(s), 24);
    ASSERT_TRUE(plain);
    // 5-5-5: blue 31, green 31, red 1; then blue 20, green 10, red 10.
    EXPECT_EQ(PixelAt(plain.get(), 0, 0), (8u << 16) | (255u << 8) | 255u);
    EXPECT_EQ(PixelAt(plain.get(), 1, 0), (82u << 16) | (82u << 8) | 165u);

    s.compression = 3;
    s.masks.clear();
    Put32(s.masks, 0xF800);
    Put32(s.masks, 0x7E0);
    Put32(s.masks, 0x1F);
    auto fields = Decode<CBmpCodec>(MakeBmp(s), 24);
    ASSERT_TRUE(fields);
    // 5-6-5: blue 31, green 63, red 0; then blue 20, green 10, red 5.
    EXPECT_EQ(PixelAt(fields.get(), 0, 0), (0u << 16) | (255u << 8) | 255u);
    EXPECT_EQ(PixelAt(fields.get(), 1, 0), (41u << 16) | (40u << 8) | 165u);
}

// RLE8: runs, literals (cut at the row end), a position jump and an early end of line, after which
// decoding goes on; every pixel they pass over, and every pixel after the end, is palette colour 0.
TEST(BmpCodec, RunLengthFollowsJumpsAndEarlyEnds)
{
    SBmpSpec s;
    s.bitCount = 8;
    s.compression = 1;
    s.width = 4;
    s.height = 3;
    s.colorsUsed = 3;
    s.palette = {9, 9, 9, 0, 0, 0, 255, 0, 0, 255, 0, 0}; // grey, red, green
    s.pixels = {1, 1,          // bottom row: red at x 0
                0, 2, 2, 1,    // jump 2 right and 1 up: x 3 of the middle row
                1, 2,          // green
                0, 0,          // end of line
                0, 3, 2, 1, 2, 0, // literal green, red, green
                5, 1,          // run of red, cut at the row end
                0, 1};         // end of picture
    const SRgbColor blue{0, 0, 255};
    const std::uint32_t grey = 0x090909, red = 0xFF0000, green = 0x00FF00;
    const std::uint32_t expected[3][4] = {{green, red, green, red}, {grey, grey, grey, green}, {red, grey, grey, grey}};
    for (int bits : {24, 32})
    {
        SCOPED_TRACE(bits);
        auto image = Decode<CBmpCodec>(MakeBmp(s), bits, &blue);
        ASSERT_TRUE(image);
        for (int y = 0; y < 3; ++y)
        {
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(PixelAt(image.get(), x, y), expected[y][x]) << x << "," << y;
        }
        if (bits == 32)
        {
            EXPECT_EQ(image->pixels[image->pitch + 4 * 1 + 3], 0); // a skipped pixel's fourth byte
        }
    }

    // Data that ends without an end-of-picture code: a partial picture with a warning.
    SBmpSpec cut = s;
    cut.pixels = {4, 2, 0, 0, 2, 1};
    CBytesStream stream(MakeBmp(cut));
    CBmpCodec codec;
    ASSERT_EQ(codec.Open(nullptr, 0, stream.get()), 1);
    auto image = CRasterImage::CreateFilled(4, 3, 24, &blue);
    ASSERT_EQ(codec.Read(image.get()), 1);
    EXPECT_NE(codec.problem, nullptr);
    EXPECT_EQ(PixelAt(image.get(), 3, 2), green);
    EXPECT_EQ(PixelAt(image.get(), 1, 1), red);
    EXPECT_EQ(PixelAt(image.get(), 2, 1), grey);
    EXPECT_EQ(PixelAt(image.get(), 0, 0), grey);

    // RLE4: a run alternates the two nibbles.
    SBmpSpec four;
    four.bitCount = 4;
    four.compression = 2;
    four.width = 3;
    four.height = 1;
    four.colorsUsed = 3;
    four.palette = s.palette;
    four.pixels = {3, 0x12, 0, 1};
    auto nibbles = Decode<CBmpCodec>(MakeBmp(four), 24);
    ASSERT_TRUE(nibbles);
    EXPECT_EQ(PixelAt(nibbles.get(), 0, 0), red);
    EXPECT_EQ(PixelAt(nibbles.get(), 1, 0), green);
    EXPECT_EQ(PixelAt(nibbles.get(), 2, 0), red);
}

// Damaged BMP files are refused by Open or Read, never read out of bounds.
TEST(BmpCodec, BadInput)
{
    SBmpSpec good;
    const Bytes valid = MakeBmp(good);
    struct Case
    {
        const char* name;
        Bytes bytes;
    };
    auto with = [&](auto change) {
        SBmpSpec s = good;
        change(s);
        return MakeBmp(s);
    };
    std::vector<Case> cases = {
        {"empty", {}},
        {"signature only", {'B', 'M'}},
        {"garbage signature", with([](SBmpSpec&) {})},
        {"header cut", Bytes(valid.begin(), valid.begin() + 30)},
        {"os2 header", with([](SBmpSpec& s) { s.headerSize = 12; })},
        {"width 0", with([](SBmpSpec& s) { s.width = 0; })},
        {"height 0", with([](SBmpSpec& s) { s.height = 0; })},
        {"huge width", with([](SBmpSpec& s) { s.width = 100000; })},
        {"huge area", with([](SBmpSpec& s) { s.width = 60000; s.height = 60000; })},
        {"most negative height", with([](SBmpSpec& s) { s.height = INT32_MIN; })},
        {"bit count 7", with([](SBmpSpec& s) { s.bitCount = 7; })},
        {"rows cut", Bytes(valid.begin(), valid.end() - 5)},
        {"jpeg compression", with([](SBmpSpec& s) { s.compression = 4; })},
        {"rle8 at 24 bits", with([](SBmpSpec& s) { s.compression = 1; })},
        {"pixel offset past the end", with([](SBmpSpec& s) { s.pixels.clear(); s.gap = {0}; })},
    };
    cases[2].bytes[0] = 'X';
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(Decode<CBmpCodec>(c.bytes, 32));
    }
}

// Rows go bottom-up unless descriptor bit 5 is set; bit 4 stores each row right to left.
TEST(TgaReader, RowOrderFromDescriptor)
{
    const Bytes pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}; // 2 x 2, 24 bits
    auto bottomUp = Decode<CTgaReader>(MakeTga(2, 2, 2, 24, 0, pixels), 24);
    ASSERT_TRUE(bottomUp);
    EXPECT_EQ(PixelAt(bottomUp.get(), 0, 1), 0x030201u);
    auto topFirst = Decode<CTgaReader>(MakeTga(2, 2, 2, 24, 0x20, pixels), 24);
    ASSERT_TRUE(topFirst);
    EXPECT_EQ(PixelAt(topFirst.get(), 0, 0), 0x030201u);
    auto mirrored = Decode<CTgaReader>(MakeTga(2, 2, 2, 24, 0x30, pixels), 24);
    ASSERT_TRUE(mirrored);
    EXPECT_EQ(PixelAt(mirrored.get(), 1, 0), 0x030201u);
}

// Run-length rows, 32-bit alpha kept (and 0 in the fourth byte for the other depths), 16-bit
// 5-5-5 widened so full scale is 255, colour map and grey ramp.
TEST(TgaReader, DepthsAndRunLength)
{
    const SRgbColor sentinel{0xAB, 0xAB, 0xAB};
    // Row of 3: a run of 2 (packet 0x81) and one literal (packet 0x00).
    auto rle = Decode<CTgaReader>(MakeTga(10, 3, 1, 24, 0, {0x81, 1, 2, 3, 0x00, 4, 5, 6}), 32, &sentinel);
    ASSERT_TRUE(rle);
    EXPECT_EQ(PixelAt(rle.get(), 1, 0), 0x030201u);
    EXPECT_EQ(PixelAt(rle.get(), 2, 0), 0x060504u);
    for (int x = 0; x < 3; ++x)
        EXPECT_EQ(rle->pixels[4 * x + 3], 0);

    auto alpha = Decode<CTgaReader>(MakeTga(2, 1, 1, 32, 0, {1, 2, 3, 200}), 32);
    ASSERT_TRUE(alpha);
    EXPECT_EQ(alpha->pixels[3], 200);

    // Blue 31 (top bit set, ignored), then blue 20, green 10, red 10.
    auto fifteen = Decode<CTgaReader>(MakeTga(2, 2, 1, 16, 0, {0x1F, 0x80, 0x54, 0x29}), 32, &sentinel);
    ASSERT_TRUE(fifteen);
    EXPECT_EQ(PixelAt(fifteen.get(), 0, 0), 0x0000FFu);
    EXPECT_EQ(PixelAt(fifteen.get(), 1, 0), 0x5252A5u);
    EXPECT_EQ(fifteen->pixels[3], 0);

    auto mapped = Decode<CTgaReader>(MakeTga(1, 2, 1, 8, 0, {1, 2}, {10, 20, 30, 40, 50, 60}, 1), 24);
    ASSERT_TRUE(mapped);
    EXPECT_EQ(PixelAt(mapped.get(), 0, 0), 0x1E140Au);
    EXPECT_EQ(PixelAt(mapped.get(), 1, 0), 0x3C3228u);

    auto grey = Decode<CTgaReader>(MakeTga(3, 1, 1, 8, 0, {77}), 24);
    ASSERT_TRUE(grey);
    EXPECT_EQ(PixelAt(grey.get(), 0, 0), 0x4D4D4Du);
}

// Damaged TGA files fail Open or Read; a run packet crossing the row end writes nothing past it.
TEST(TgaReader, BadInput)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
    };
    const std::vector<Case> cases = {
        {"empty", {}},
        {"header cut", Bytes(10, 0)},
        {"type 5", MakeTga(5, 1, 1, 24, 0, {1, 2, 3})},
        {"uncompressed too short", MakeTga(2, 4, 4, 24, 0, {1, 2, 3})},
        {"depth 12", MakeTga(2, 1, 1, 12, 0, {1, 2})},
        {"width 0", MakeTga(10, 0, 1, 24, 0, {0, 1, 2, 3})},
        {"run crosses row end", MakeTga(10, 2, 2, 24, 0, {0x82, 1, 2, 3, 0x81, 1, 2, 3})},
        {"run data missing", MakeTga(10, 4, 4, 24, 0, {0x83, 1})},
        {"palette past 256", MakeTga(1, 1, 1, 8, 0, {0}, {1, 2, 3, 4, 5, 6}, 255)},
        {"palette entry size 8", MakeTga(1, 1, 1, 8, 0, {0}, {1, 2}, 0, 8)},
        {"huge run-length picture", MakeTga(10, 65535, 65535, 32, 0, {0xFF, 1, 2, 3, 4})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(Decode<CTgaReader>(c.bytes, 32));
    }
}

// 8-bit rows through the trailing palette (runs cut at the row end), grey palettes, 24-bit planes.
TEST(PcxReader, DecodesRowsAndPalettes)
{
    // Width 3: a run of 5 x 7 is cut to 3; next row literal 1, 2, 3.
    auto eight = Decode<CPcxReader>(MakePcx(3, 2, 1, 3, 1, {0xC5, 7, 1, 2, 3}, true), 24);
    ASSERT_TRUE(eight);
    EXPECT_EQ(PixelAt(eight.get(), 2, 0), 0x0700F8u); // red 7, blue 248
    EXPECT_EQ(PixelAt(eight.get(), 1, 1), 0x0200FDu);

    auto grey = Decode<CPcxReader>(MakePcx(2, 2, 1, 2, 2, {90, 90, 0xC2, 90}, false), 24);
    ASSERT_TRUE(grey);
    EXPECT_EQ(PixelAt(grey.get(), 0, 0), 0x5A5A5Au);

    // Rows of 2 pixels: red plane, green plane, blue plane.
    const SRgbColor sentinel{0xAB, 0xAB, 0xAB};
    auto planes = Decode<CPcxReader>(MakePcx(2, 2, 3, 2, 1, {10, 11, 20, 21, 30, 31, 0xC6, 0}, false), 32, &sentinel);
    ASSERT_TRUE(planes);
    EXPECT_EQ(PixelAt(planes.get(), 1, 0), 0x0B151Fu);
    EXPECT_EQ(planes->pixels[3], 0); // the fourth byte is written, not left as it was
}

// Damaged PCX files are refused: flat extents, short rows, a missing trailing palette, short data.
TEST(PcxReader, BadInput)
{
    Bytes flat = MakePcx(2, 2, 1, 2, 2, {90, 90, 90, 90}, false);
    flat[8] = flat[4];
    Bytes notPcx = MakePcx(2, 2, 1, 2, 2, {90, 90, 90, 90}, false);
    notPcx[0] = 9;
    struct Case
    {
        const char* name;
        Bytes bytes;
    };
    const std::vector<Case> cases = {
        {"empty", {}},
        {"header cut", Bytes(100, 10)},
        {"manufacturer", notPcx},
        {"x min = x max", flat},
        {"bytes per line below width", MakePcx(4, 1, 1, 2, 2, {1, 2, 3, 4}, false)},
        {"no room for the trailing palette", MakePcx(2, 1, 1, 2, 1, {1, 2}, false)},
        {"data runs out", MakePcx(4, 4, 1, 4, 2, {1, 2, 3}, false)},
        {"palette information 3", MakePcx(2, 2, 1, 2, 3, {90, 90, 90, 90}, false)},
        {"huge", MakePcx(65535, 65535, 3, 65535, 1, {0xFF, 1}, false)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(Decode<CPcxReader>(c.bytes, 24));
    }
}

// The layouts these readers refuse by design say so: OS/2 bitmaps, TGA runs across rows and PCX
// files below 8 bits per pixel.
TEST(PictureReaders, RefusalsSayWhy)
{
    SBmpSpec os2;
    os2.headerSize = 12;
    CBytesStream bmp(MakeBmp(os2));
    CBmpCodec bmpCodec;
    EXPECT_EQ(bmpCodec.Open(nullptr, 0, bmp.get()), 0);
    ASSERT_NE(bmpCodec.problem, nullptr);
    EXPECT_NE(std::string(bmpCodec.problem).find("OS/2"), std::string::npos);

    CBytesStream tga(MakeTga(10, 2, 2, 24, 0, {0x82, 1, 2, 3, 0x81, 1, 2, 3}));
    CTgaReader tgaReader;
    ASSERT_EQ(tgaReader.Open(nullptr, 0, tga.get()), 1);
    CRasterImage image(2, 2, 24);
    EXPECT_EQ(tgaReader.Read(&image), 0);
    ASSERT_NE(tgaReader.problem, nullptr);
    EXPECT_NE(std::string(tgaReader.problem).find("run crosses"), std::string::npos);

    Bytes fourBit = MakePcx(8, 2, 1, 4, 2, {0x11, 0x11, 0x11, 0x11}, false);
    fourBit[3] = 4;
    CBytesStream pcx(fourBit);
    CPcxReader pcxReader;
    EXPECT_EQ(pcxReader.Open(nullptr, 0, pcx.get()), 0);
    ASSERT_NE(pcxReader.problem, nullptr);
    EXPECT_NE(std::string(pcxReader.problem).find("fewer than 8 bits"), std::string::npos);
}

// Our files open in independent tools, and independent decoders give the pixels we give.

#include "Main/core/codecs/ImageFile.h"
#include "Main/core/codecs/JpegCodec.h"
#include "Main/core/codecs/PcxCodec.h"
#include "Main/core/image/RasterImage.h"
#include "tests/core/codecs/CodecTestSupport.h"
#include "tests/core/codecs/PictureFileMakers.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

namespace {

const char* kConvert = "/usr/bin/convert";
const char* kIdentify = "/usr/bin/identify";
const char* kDjpeg = "/usr/bin/djpeg";

bool HaveTools()
{
    return RunCommand(std::string(kConvert) + " -version") && RunCommand(std::string(kDjpeg) + " -version </dev/null");
}

// Output of a command, or empty.
std::string Capture(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        pclose(pipe);
    }
    return out;
}

struct SPpm
{
    int width = 0;
    int height = 0;
    Bytes rgb;
};

SPpm ReadPpm(const std::string& path)
{
    Bytes file = ReadFileBytes(path);
    SPpm ppm;
    std::string head(file.begin(), file.begin() + std::min<std::size_t>(file.size(), 64));
    std::istringstream in(head);
    std::string magic;
    int maxValue = 0;
    in >> magic >> ppm.width >> ppm.height >> maxValue;
    if (magic != "P6" || maxValue != 255)
        return {};
    std::size_t start = static_cast<std::size_t>(in.tellg()) + 1;
    ppm.rgb.assign(file.begin() + static_cast<std::ptrdiff_t>(start), file.end());
    return ppm;
}

// The largest difference of any channel between our picture and the PPM.
int MaxDifference(CImageBase* image, const SPpm& ppm)
{
    if (image->width != ppm.width || image->height != ppm.height ||
        ppm.rgb.size() < static_cast<std::size_t>(ppm.width) * ppm.height * 3)
        return 1000;
    int worst = 0;
    for (int y = 0; y < ppm.height; ++y)
        for (int x = 0; x < ppm.width; ++x)
        {
            std::uint32_t ours = PixelAt(image, x, y);
            const std::uint8_t* theirs = &ppm.rgb[(static_cast<std::size_t>(y) * ppm.width + x) * 3];
            worst = std::max({worst, std::abs(int(ours >> 16) - theirs[0]),
                              std::abs(int((ours >> 8) & 0xFF) - theirs[1]), std::abs(int(ours & 0xFF) - theirs[2])});
        }
    return worst;
}

std::unique_ptr<CRasterImage> Photo(int width, int height)
{
    auto image = std::make_unique<CRasterImage>(width, height, 32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            std::uint8_t* p = image->pixels + y * image->pitch + x * 4;
            p[0] = static_cast<std::uint8_t>((x * 7 + y * 3) & 0xFF);
            p[1] = static_cast<std::uint8_t>(128 + 100 * ((x / 5 + y / 7) % 2));
            p[2] = static_cast<std::uint8_t>(y * 255 / height);
        }
    return image;
}

} // namespace

// A JPEG we save decodes in djpeg and ImageMagick as a 4:2:0 JFIF picture of its size, with the
// pixels our own decoder gives.
TEST(CheckedByOthers, OurJpegOpensElsewhere)
{
    if (!HaveTools())
        GTEST_SKIP() << "djpeg or ImageMagick is not installed";
    CTempFolder folder;
    std::string path = folder.Path("ours.jpg");
    auto photo = Photo(96, 64);
    ASSERT_EQ(SaveJpeg(photo.get(), path.c_str(), 85), 1);
    EXPECT_EQ(Capture(std::string(kIdentify) + " -format '%m %w %h %[jpeg:sampling-factor]' " + path),
              "JPEG 96 64 2x2,1x1,1x1");
    ASSERT_TRUE(RunCommand(std::string(kDjpeg) + " -ppm -outfile " + folder.Path("djpeg.ppm") + " " + path));
    auto ours = LoadImageFile(path.c_str(), -1, -1, 0, 32, 1);
    ASSERT_TRUE(ours);
    EXPECT_LE(MaxDifference(ours.get(), ReadPpm(folder.Path("djpeg.ppm"))), 1);
}

// A JPEG made by ImageMagick decodes to ImageMagick's pixels within 1 and to djpeg's exactly at full
// size, in 24 and 32 bits, and at 1/8 to djpeg's reduced decode.
TEST(CheckedByOthers, TheirJpegDecodesAlike)
{
    if (!HaveTools())
        GTEST_SKIP() << "djpeg or ImageMagick is not installed";
    CTempFolder folder;
    std::string path = folder.Path("theirs.jpg");
    ASSERT_TRUE(RunCommand(std::string(kConvert) + " -seed 7 -size 160x120 plasma:fractal -quality 90 " + path));
    ASSERT_TRUE(RunCommand(std::string(kConvert) + " " + path + " " + folder.Path("magick.ppm")));
    auto full = LoadImageFile(path.c_str(), -1, -1, 0, 24, 1);
    ASSERT_TRUE(full);
    EXPECT_LE(MaxDifference(full.get(), ReadPpm(folder.Path("magick.ppm"))), 1);
    ASSERT_TRUE(RunCommand(std::string(kDjpeg) + " -ppm -outfile " + folder.Path("djpeg.ppm") + " " + path));
    const SPpm djpeg = ReadPpm(folder.Path("djpeg.ppm"));
    EXPECT_EQ(MaxDifference(full.get(), djpeg), 0);
    auto full32 = LoadImageFile(path.c_str(), -1, -1, 0, 32, 1);
    ASSERT_TRUE(full32);
    EXPECT_EQ(MaxDifference(full32.get(), djpeg), 0);

    ASSERT_TRUE(RunCommand(std::string(kDjpeg) + " -scale 1/8 -ppm -outfile " + folder.Path("eighth.ppm") + " " + path));
    auto eighth = LoadImageFile(path.c_str(), 20, 15, 0, 32, 1);
    ASSERT_TRUE(eighth);
    EXPECT_LE(MaxDifference(eighth.get(), ReadPpm(folder.Path("eighth.ppm"))), 1);
}

// BMP files we write open in ImageMagick with our pixels; files ImageMagick writes in every format
// we read give ImageMagick's pixels exactly.
TEST(CheckedByOthers, LosslessFormatsAgree)
{
    if (!HaveTools())
        GTEST_SKIP() << "djpeg or ImageMagick is not installed";
    CTempFolder folder;
    auto photo = Photo(13, 9);
    std::string ours = folder.Path("ours.bmp");
    ASSERT_EQ(SaveBmpImage(photo.get(), ours.c_str()), 1);
    EXPECT_EQ(Capture(std::string(kIdentify) + " -format '%m %w %h' " + ours), "BMP3 13 9");
    ASSERT_TRUE(RunCommand(std::string(kConvert) + " " + ours + " " + folder.Path("ours.ppm")));
    EXPECT_EQ(MaxDifference(photo.get(), ReadPpm(folder.Path("ours.ppm"))), 0);

    struct Case
    {
        const char* name;
        const char* options;
        int tolerance = 0;
    };
    const Case cases[] = {
        {"rgb.bmp", "BMP3:"},
        {"palette.bmp", "-colors 20 -type Palette BMP3:"},
        {"rle8.bmp", "-colors 20 -type Palette -compress RLE BMP3:"},
        {"v5.bmp", "BMP:"},
        {"rgb.tga", "TGA:"},
        {"rle.tga", "-compress RLE TGA:"},
        {"rgb.pcx", "PCX:"},
        {"palette.pcx", "-colors 20 -type Palette PCX:"},
        {"rgb.png", "PNG24:"},
        {"palette.png", "-colors 20 PNG8:"},
        {"still.gif", "-colors 20 GIF:"},
        // A TIFF colour map holds 16-bit values, which the two libraries take to 8 bits differently.
        {"lzw.tif", "-depth 8 -compress lzw TIFF:", 1},
    };
    const std::string source = folder.Path("source.png");
    ASSERT_TRUE(RunCommand(std::string(kConvert) + " -seed 3 -size 13x9 plasma:fractal " + source));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string path = folder.Path(c.name);
        ASSERT_TRUE(RunCommand(std::string(kConvert) + " " + source + " " + c.options + path));
        // ImageMagick keeps a TGA's stored row order unless asked to orient it as the header says.
        ASSERT_TRUE(
            RunCommand(std::string(kConvert) + " " + path + " -auto-orient -depth 8 " + folder.Path("theirs.ppm")));
        std::unique_ptr<CImageBase> image;
        if (std::string(c.name).ends_with(".pcx"))
        {
            // PCX is not a type by name: it is read with its reader directly.
            CPcxReader reader;
            ASSERT_EQ(reader.Open(path.c_str(), 0, nullptr), 1);
            image = std::make_unique<CRasterImage>(reader.width, reader.height, 32);
            ASSERT_EQ(reader.Read(image.get()), 1);
        }
        else
            image = LoadImageFile(path.c_str(), -1, -1, 0, 32, 1);
        ASSERT_TRUE(image);
        EXPECT_LE(MaxDifference(image.get(), ReadPpm(folder.Path("theirs.ppm"))), c.tolerance);
    }
}

namespace {

// A little-endian TIFF of 8-bit red, green, blue and alpha, uncompressed in one strip, its alpha
// unassociated (extra sample 2) or associated (1).
Bytes RgbaTiff(int width, int height, const Bytes& rgba, unsigned extraSample)
{
    struct Tag
    {
        unsigned tag, type;
        std::uint32_t count, value;
    };
    const std::uint32_t tagCount = 11;
    const std::uint32_t bitsAt = 8 + 2 + tagCount * 12 + 4;
    const std::uint32_t pixelsAt = bitsAt + 8;
    const Tag tags[tagCount] = {
        {256, 4, 1, static_cast<std::uint32_t>(width)}, {257, 4, 1, static_cast<std::uint32_t>(height)},
        {258, 3, 4, bitsAt}, {259, 3, 1, 1}, {262, 3, 1, 2}, {273, 4, 1, pixelsAt}, {277, 3, 1, 4},
        {278, 4, 1, static_cast<std::uint32_t>(height)}, {279, 4, 1, static_cast<std::uint32_t>(rgba.size())},
        {284, 3, 1, 1}, {338, 3, 1, extraSample},
    };
    Bytes b = {'I', 'I', 42, 0};
    Put32(b, 8);
    Put16(b, tagCount);
    for (const Tag& t : tags)
    {
        Put16(b, t.tag);
        Put16(b, t.type);
        Put32(b, t.count);
        if (t.type == 3 && t.count == 1)
        {
            Put16(b, t.value);
            Put16(b, 0);
        }
        else
            Put32(b, t.value);
    }
    Put32(b, 0);
    for (int i = 0; i < 4; ++i)
        Put16(b, 8);
    b.insert(b.end(), rgba.begin(), rgba.end());
    return b;
}

// 16-bit pixels of every 5-bit level in each channel, white and black among them.
Bytes SixteenBitLevels(int count, bool sixBitGreen)
{
    Bytes pixels;
    for (int i = 0; i < count; ++i)
    {
        const unsigned level = static_cast<unsigned>(i) & 31;
        const unsigned v = sixBitGreen ? (level << 11) | ((63 - 2 * level) << 5) | ((level * 7) & 31)
                                       : (level << 10) | ((31 - level) << 5) | ((level * 7) & 31);
        Put16(pixels, i == count - 1 ? (sixBitGreen ? 0xFFFF : 0x7FFF) : v);
    }
    return pixels;
}

// The picture our loader gives for the file (PCX through its reader), 32 bits.
std::unique_ptr<CImageBase> LoadOurs(const std::string& path)
{
    return LoadImageFile(path.c_str(), -1, -1, 0, 32, 1);
}

} // namespace

// Files made here with colours that a reader can get wrong: a 1-bit bitmap with a coloured palette,
// 16-bit bitmaps and TGA files (5-bit channels widened so white stays white), run-length bitmaps
// with position jumps and early ends, a 16-bit grey PNG without gamma, TIFF files with alpha.
// ImageMagick reads each to our colours.
TEST(CheckedByOthers, ColoursOfUnusualFilesAgree)
{
    if (!HaveTools())
        GTEST_SKIP() << "djpeg or ImageMagick is not installed";
    CTempFolder folder;

    // 1 bit: red and blue, 9 pixels a row (two stored bytes, padded to four).
    Bytes oneBit;
    for (int row = 0; row < 3; ++row)
        PutAll(oneBit, {0xA5u ^ static_cast<unsigned>(row * 0x3C), 0x80, 0, 0});
    const Bytes redBlue = {0, 0, 255, 0, 255, 0, 0, 0};
    // 16 bits, 32 pixels a row, two rows.
    Bytes sixteen = SixteenBitLevels(32, false);
    Bytes sixteenTwo = sixteen;
    sixteen.insert(sixteen.end(), sixteenTwo.begin(), sixteenTwo.end());
    Bytes fiveSixFive = SixteenBitLevels(32, true);
    fiveSixFive.insert(fiveSixFive.end(), fiveSixFive.begin(), fiveSixFive.end());
    Bytes masks;
    for (std::uint32_t m : {0xF800u, 0x07E0u, 0x001Fu})
        Put32(masks, m);
    // Run-length: a run, a jump right and up, an early end of line, a literal, then the end.
    const Bytes palette3 = {40, 40, 40, 0, 0, 0, 255, 0, 0, 255, 0, 0};
    // (Runs stay inside their rows: where a run crosses a row end, readers differ. ImageMagick reads
    // a little past the end code, so two bytes of padding follow it.)
    const Bytes runs = {2, 1, 0, 2, 2, 1, 1, 2, 0, 0, 0, 3, 2, 1, 2, 0, 0, 1, 0, 0};
    const Bytes runs4 = {3, 0x12, 0, 2, 2, 1, 2, 0x21, 0, 0, 0, 5, 0x12, 0x10, 0x20, 0, 0, 1, 0, 0};

    // 16-bit grey: a ramp over all 64 columns.
    const std::string grey16 = folder.Path("grey16.png");
    ASSERT_TRUE(RunCommand(std::string(kConvert) +
                           " -size 4x64 gradient:black-white -rotate -90 -colorspace gray -define png:bit-depth=16 "
                           "-define png:color-type=0 -define png:exclude-chunks=gAMA,cHRM,sRGB,bKGD,date,tIME " +
                           grey16));
    const Bytes greyFile = ReadFileBytes(grey16);
    const std::string greyChunks(greyFile.begin(), greyFile.end());
    ASSERT_GT(greyFile.size(), 26u);
    ASSERT_EQ(greyFile[24], 16);
    ASSERT_EQ(greyChunks.find("gAMA"), std::string::npos);
    ASSERT_EQ(greyChunks.find("sRGB"), std::string::npos);

    // Alpha from opaque to clear over 8 pixels, colour varying.
    Bytes rgba;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; ++x)
            PutAll(rgba, {static_cast<unsigned>(30 * x), 200, static_cast<unsigned>(255 - 20 * x - y),
                          static_cast<unsigned>(255 - 32 * x)});

    struct Case
    {
        const char* name;
        Bytes bytes; // empty: the file is already there
        int tolerance = 0;
    };
    const Case cases[] = {
        {"one-bit.bmp", MakeBmp(9, 3, 1, 0, redBlue, oneBit)},
        {"five-five-five.bmp", MakeBmp(32, 2, 16, 0, {}, sixteen)},
        {"five-six-five.bmp", MakeBmp(32, 2, 16, 3, masks, fiveSixFive)},
        // ImageMagick scales a TGA's 5-bit levels by 255 / 31 rounded: 1 off bit replication at some.
        {"sixteen.tga", MakeTga(2, 32, 2, 16, 0x20, sixteen), 1},
        {"runs-and-jumps.bmp", MakeBmp(5, 4, 8, 1, palette3, runs)},
        {"runs-and-jumps-4.bmp", MakeBmp(7, 3, 4, 2, palette3, runs4)},
        // The two libraries take 16-bit values to 8 bits with different rounding.
        {"grey16.png", {}, 1},
        {"unassociated.tif", RgbaTiff(8, 2, rgba, 2)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = folder.Path(c.name);
        if (!c.bytes.empty())
            WriteFileBytes(path, c.bytes);
        ASSERT_TRUE(RunCommand(std::string(kConvert) + " " + path + " -alpha off -depth 8 " + folder.Path("theirs.ppm")));
        auto ours = LoadOurs(path);
        ASSERT_TRUE(ours);
        EXPECT_LE(MaxDifference(ours.get(), ReadPpm(folder.Path("theirs.ppm"))), c.tolerance);
    }
    // White stays white in 16-bit files.
    auto tga = LoadOurs(folder.Path("sixteen.tga"));
    EXPECT_EQ(PixelAt(tga.get(), 31, 0), 0xFFFFFFu);

    // The TIFF's alpha as stored; stored premultiplied (associated), the colour comes back divided.
    auto alpha = LoadOurs(folder.Path("unassociated.tif"));
    std::uint8_t* bits = nullptr;
    ASSERT_EQ(alpha->Lock(&bits), S_OK);
    EXPECT_EQ(bits[4 * 3 + 3], 255 - 32 * 3);
    alpha->Unlock();
    Bytes premultiplied = rgba;
    for (std::size_t i = 0; i < premultiplied.size(); i += 4)
        for (int c = 0; c < 3; ++c)
            premultiplied[i + c] = static_cast<std::uint8_t>((rgba[i + c] * rgba[i + 3] + 127) / 255);
    WriteFileBytes(folder.Path("associated.tif"), RgbaTiff(8, 2, premultiplied, 1));
    auto divided = LoadOurs(folder.Path("associated.tif"));
    ASSERT_TRUE(divided);
    for (int x = 0; x < 7; ++x) // the last pixel is clear: its colour is gone
    {
        const std::uint8_t* p = &rgba[static_cast<std::size_t>(x) * 4];
        const std::uint32_t got = PixelAt(divided.get(), x, 0);
        const int slack = 255 / p[3] + 1; // one step of the premultiplied value
        EXPECT_NEAR(int(got >> 16), p[0], slack) << x;
        EXPECT_NEAR(int((got >> 8) & 0xFF), p[1], slack) << x;
        EXPECT_NEAR(int(got & 0xFF), p[2], slack) << x;
    }
}

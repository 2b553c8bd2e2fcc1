// Our files open in independent tools, and independent decoders give the pixels we give.

#include "Main/core/ImageFile.h"
#include "Main/core/JpegCodec.h"
#include "Main/core/PcxCodec.h"
#include "Main/core/RasterImage.h"
#include "tests/codecs/CodecTestSupport.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

namespace {

const char* kConvert = "/usr/bin/convert";
const char* kIdentify = "/usr/bin/identify";
const char* kDjpeg = "/usr/bin/djpeg";

std::wstring Wide(const std::string& path)
{
    return std::wstring(path.begin(), path.end());
}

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
    ASSERT_EQ(SaveJpeg(photo.get(), Wide(path).c_str(), 85), 1);
    EXPECT_EQ(Capture(std::string(kIdentify) + " -format '%m %w %h %[jpeg:sampling-factor]' " + path),
              "JPEG 96 64 2x2,1x1,1x1");
    ASSERT_TRUE(RunCommand(std::string(kDjpeg) + " -ppm -outfile " + folder.Path("djpeg.ppm") + " " + path));
    auto ours = LoadImageFile(path.c_str(), -1, -1, 0, 32, 1);
    ASSERT_TRUE(ours);
    EXPECT_LE(MaxDifference(ours.get(), ReadPpm(folder.Path("djpeg.ppm"))), 1);
}

// A JPEG made by ImageMagick decodes to ImageMagick's pixels within 1 at full size, and at 1/8 to
// djpeg's reduced decode.
TEST(CheckedByOthers, TheirJpegDecodesAlike)
{
    if (!HaveTools())
        GTEST_SKIP() << "djpeg or ImageMagick is not installed";
    CTempFolder folder;
    std::string path = folder.Path("theirs.jpg");
    ASSERT_TRUE(RunCommand(std::string(kConvert) + " -size 160x120 plasma:fractal -seed 7 -quality 90 " + path));
    ASSERT_TRUE(RunCommand(std::string(kConvert) + " " + path + " " + folder.Path("magick.ppm")));
    auto full = LoadImageFile(path.c_str(), -1, -1, 0, 24, 1);
    ASSERT_TRUE(full);
    EXPECT_LE(MaxDifference(full.get(), ReadPpm(folder.Path("magick.ppm"))), 1);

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
    ASSERT_EQ(SaveBmpImage(photo.get(), Wide(ours).c_str()), 1);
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
    ASSERT_TRUE(RunCommand(std::string(kConvert) + " -size 13x9 plasma:fractal -seed 3 " + source));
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
            ASSERT_EQ(reader.Open(Wide(path).c_str(), 0, nullptr), 1);
            image = std::make_unique<CRasterImage>(reader.width, reader.height, 32);
            ASSERT_EQ(reader.Read(image.get()), 1);
        }
        else
            image = LoadImageFile(path.c_str(), -1, -1, 0, 32, 1);
        ASSERT_TRUE(image);
        EXPECT_LE(MaxDifference(image.get(), ReadPpm(folder.Path("theirs.ppm"))), c.tolerance);
    }
}

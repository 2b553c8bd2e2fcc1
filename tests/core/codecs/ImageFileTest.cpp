#include "Main/core/codecs/BmpCodec.h"
#include "Main/core/codecs/GdiplusImage.h"
#include "Main/core/codecs/ImageFile.h"
#include "Main/core/codecs/JpegCodec.h"
#include "Main/core/image/RasterImage.h"
#include "Platform/base/TextCodec.h"
#include "tests/core/codecs/CodecTestSupport.h"
#include "tests/core/codecs/PictureFileMakers.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/resource.h>

namespace {

std::unique_ptr<CRasterImage> Flat(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b, int bits = 32)
{
    SRgbColor c{r, g, b};
    return CRasterImage::CreateFilled(width, height, bits, &c);
}

std::string SaveFlatBmp(const CTempFolder& folder, const std::string& name, int width, int height)
{
    std::string path = folder.Path(name);
    auto image = Flat(width, height, 10, 200, 30);
    EXPECT_EQ(SaveBmpImage(image.get(), path.c_str()), 1);
    return path;
}

// Colours equal within 1 per channel: the area scaler may round an edge pixel the other way.
::testing::AssertionResult Near(std::uint32_t actual, std::uint32_t expected, int tolerance = 1)
{
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int((actual >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) > tolerance)
            return ::testing::AssertionFailure() << std::hex << "0x" << actual << " is not near 0x" << expected;
    return ::testing::AssertionSuccess();
}

// The system's ImageMagick, not a stand-in earlier on the path.
const char* kConvert = "/usr/bin/convert";

} // namespace

// The type is the last extension of the name, in any case.
TEST(ImageFile, TypeByExtension)
{
    struct Case
    {
        const char* path;
        eImageFileType type;
    };
    const Case cases[] = {
        {"a/b/PHOTO.JPG", eImageFileJpeg}, {"x.jpeg", eImageFileJpeg}, {"skin.jp", eImageFileJpeg},
        {"skin.ui", eImageFileBmp},        {"a.BMP", eImageFileBmp},    {"scan.tiff", eImageFileTiff},
        {"scan.tif", eImageFileTiff},      {"a.b.gif", eImageFileGif},  {"a.png", eImageFilePng},
        {"clip.wmf", eImageFileWmf},       {"p.pgm", eImageFilePgm},    {"t.tga", eImageFileTga},
        {"noextension", eImageFileUnknown}, {"layers.psd", eImageFileUnknown}, {"dir.jpg/file", eImageFileUnknown},
        {"x.PCX", eImageFilePcx},          {"x.emf", eImageFileEmf},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(GetImageFileType(c.path), c.type);
    }
    EXPECT_EQ(GetImageFileType(nullptr), eImageFileUnknown);
}

// A 3 x 2 32-bit picture is written as a 24-bit file: 54 header bytes, then rows of 9 pixel bytes
// and 3 zero bytes, bottom row first.
TEST(ImageFile, SaveBmpLayout)
{
    CTempFolder folder;
    auto image = Flat(3, 2, 1, 2, 3);
    image->pixels[0] = 9; // top-left blue
    std::string path = folder.Path("small.bmp");
    ASSERT_EQ(SaveBmpImage(image.get(), path.c_str()), 1);
    Bytes file = ReadFileBytes(path);
    ASSERT_EQ(file.size(), 54u + 2 * 12);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[2], 78); // file size
    EXPECT_EQ(file[10], 54); // pixel offset
    EXPECT_EQ(file[28], 24); // bit count
    EXPECT_EQ(file[22], 2);  // positive height
    const Bytes bottom = {3, 2, 1, 3, 2, 1, 3, 2, 1, 0, 0, 0};
    const Bytes top = {9, 2, 1, 3, 2, 1, 3, 2, 1, 0, 0, 0};
    EXPECT_EQ(Bytes(file.begin() + 54, file.begin() + 66), bottom);
    EXPECT_EQ(Bytes(file.begin() + 66, file.end()), top);

    // An 8-bit picture keeps its palette and reads back as it was.
    auto indexed = std::make_unique<CRasterImage>(5, 3, 8);
    for (int i = 0; i < 256 * 4; ++i)
        indexed->palette[i] = static_cast<std::uint8_t>(i / 4);
    for (int i = 0; i < indexed->size; ++i)
        indexed->pixels[i] = static_cast<std::uint8_t>(i * 7);
    std::string eight = folder.Path("eight.bmp");
    ASSERT_EQ(SaveBmpImage(indexed.get(), eight.c_str()), 1);
    auto back = LoadBmpImage(eight.c_str(), -1);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->bpp, 8);
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(0, std::memcmp(back->pixels + y * back->pitch, indexed->pixels + y * indexed->pitch, 5));
    EXPECT_EQ(back->palette[4 * 77], 77);

    EXPECT_EQ(SaveBmpImage(nullptr, path.c_str()), 0);
}

// A write that fails part way through the rows is reported, not answered as success.
TEST(ImageFile, SaveBmpReportsFailedRowWrite)
{
    CTempFolder folder;
    auto image = Flat(64, 64, 1, 2, 3);
    std::string path = folder.Path("cut.bmp");
    // Let the headers through and stop the file in the rows.
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int result = SaveBmpImage(image.get(), path.c_str());
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(SaveBmpImage(image.get(), L"/nonexistent-folder/x.bmp"), 0);
}

// Loading at the file's size, at a box with the aspect kept, and the types that give null.
TEST(ImageFile, LoadImageFileSizes)
{
    CTempFolder folder;
    std::string bmp = SaveFlatBmp(folder, "wide.bmp", 400, 200);
    auto full = LoadImageFile(bmp.c_str(), -1, -1, 0, 32, 1);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->width, 400);
    EXPECT_EQ(full->height, 200);
    EXPECT_TRUE(Near(PixelAt(full.get(), 5, 5), 0x0AC81Eu));

    auto fitted = LoadImageFile(bmp.c_str(), 100, 100, 0, 32, 1);
    ASSERT_TRUE(fitted);
    EXPECT_EQ(fitted->width, 100);
    EXPECT_EQ(fitted->height, 50);
    EXPECT_TRUE(Near(PixelAt(fitted.get(), 50, 25), 0x0AC81Eu));

    auto stretched = LoadImageFile(bmp.c_str(), 100, 100, 0, 24, 0);
    ASSERT_TRUE(stretched);
    EXPECT_EQ(stretched->height, 100);

    // A 2 x 2 grey PCX (palette information 2) opens by its extension like the other codecs.
    const std::string pcx = folder.Path("grey.pcx");
    WriteFileBytes(pcx, MakePcx(2, 2, 1, 2, 2, {90, 90, 0xC2, 90}, false));
    auto grey = LoadImageFile(pcx.c_str(), -1, -1, 0, 32, 1);
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey->width, 2);
    EXPECT_EQ(PixelAt(grey.get(), 1, 1) & 0xFFFFFFu, 0x5A5A5Au);

    std::string pgm = folder.Put("grey.pgm", "P5\n2 2\n255\n\1\2\3\4");
    EXPECT_FALSE(LoadImageFile(pgm.c_str(), -1, -1, 0, 32, 1));
    EXPECT_FALSE(LoadImageFile(folder.Path("missing.bmp").c_str(), -1, -1, 0, 32, 1));
    EXPECT_FALSE(LoadImageFile(folder.Put("x.unknown", "BM").c_str(), -1, -1, 0, 32, 1));
    EXPECT_FALSE(LoadImageFile(folder.Put("bad.png", "not a png").c_str(), -1, -1, 0, 32, 1));
}

// Fitting into a 720 x 480 target for a 4:3 display: a 640 x 480 picture fills it; a 480 x 640 one
// is placed 405 wide from x = 157 with black margins; without enlarging, 640 x 480 gets margins all
// round.
TEST(ImageFile, LoadIntoForDisplayAspect)
{
    CTempFolder folder;
    std::string landscape = SaveFlatBmp(folder, "land.bmp", 640, 480);
    std::string portrait = SaveFlatBmp(folder, "port.bmp", 480, 640);
    auto target = Flat(720, 480, 255, 255, 255);

    ASSERT_EQ(LoadImageFileInto(landscape.c_str(), target.get(), 4, 3, 0, 1), 1);
    EXPECT_TRUE(Near(PixelAt(target.get(), 0, 0), 0x0AC81Eu));
    EXPECT_TRUE(Near(PixelAt(target.get(), 719, 479), 0x0AC81Eu));

    target = Flat(720, 480, 255, 255, 255);
    ASSERT_EQ(LoadImageFileInto(portrait.c_str(), target.get(), 4, 3, 0, 1), 1);
    EXPECT_EQ(PixelAt(target.get(), 156, 240), 0u);
    EXPECT_TRUE(Near(PixelAt(target.get(), 157, 240), 0x0AC81Eu));
    EXPECT_TRUE(Near(PixelAt(target.get(), 561, 240), 0x0AC81Eu));
    EXPECT_EQ(PixelAt(target.get(), 562, 240), 0u);
    EXPECT_TRUE(Near(PixelAt(target.get(), 300, 0), 0x0AC81Eu));

    auto big = Flat(1000, 800, 255, 255, 255);
    ASSERT_EQ(LoadImageFileInto(landscape.c_str(), big.get(), 4, 3, 0x0000FF, 0), 1);
    EXPECT_TRUE(Near(PixelAt(big.get(), 500, 5), 0x0000FFu));
    EXPECT_TRUE(Near(PixelAt(big.get(), 5, 400), 0x0000FFu));
    EXPECT_TRUE(Near(PixelAt(big.get(), 500, 400), 0x0AC81Eu));

    // A margin colour below 0 leaves the margins as they were.
    target = Flat(720, 480, 255, 255, 255);
    ASSERT_EQ(LoadImageFileInto(portrait.c_str(), target.get(), 4, 3, -1, 1), 1);
    EXPECT_TRUE(Near(PixelAt(target.get(), 10, 10), 0xFFFFFFu));
    EXPECT_EQ(LoadImageFileInto(folder.Path("none.bmp").c_str(), target.get(), 4, 3, 0, 1), 0);
}

// JPEG files take the JPEG codec's own road into the target, with the same placement.
TEST(ImageFile, LoadJpegIntoForDisplayAspect)
{
    CTempFolder folder;
    std::string portrait = folder.Path("port.jpg");
    auto flat = Flat(480, 640, 10, 200, 30);
    ASSERT_EQ(SaveJpeg(flat.get(), portrait.c_str(), 95), 1);
    for (int bits : {32, 24})
    {
        SCOPED_TRACE(bits);
        auto target = Flat(720, 480, 255, 255, 255, bits);
        ASSERT_EQ(LoadImageFileInto(portrait.c_str(), target.get(), 4, 3, 0, 1), 1);
        EXPECT_EQ(PixelAt(target.get(), 156, 240), 0u);
        EXPECT_TRUE(Near(PixelAt(target.get(), 158, 240), 0x0AC81Eu, 3));
        EXPECT_TRUE(Near(PixelAt(target.get(), 560, 470), 0x0AC81Eu, 3));
        EXPECT_EQ(PixelAt(target.get(), 562, 240), 0u);
    }
    auto target = Flat(720, 480, 255, 255, 255);
    EXPECT_EQ(LoadImageFileInto(folder.Put("bad.jpg", "no jpeg").c_str(), target.get(), 4, 3, 0, 1), 0);
}

// PNG, GIF and TIFF files made by ImageMagick load with their colours and report their own depth.
TEST(ImageFile, LibraryFormats)
{
    if (!RunCommand(std::string(kConvert) + " -version"))
        GTEST_SKIP() << "ImageMagick is not installed";
    CTempFolder folder;
    struct Case
    {
        const char* name;
        const char* args;
        int depth;
        std::uint32_t colour;
    };
    const Case cases[] = {
        {"rgb.png", "-size 6x4 xc:#102030 -depth 8 PNG24:", 24, 0x102030},
        {"alpha.png", "-size 6x4 xc:#10203080 -depth 8 PNG32:", 32, 0x102030},
        {"grey16.png", "-size 6x4 xc:#808080 -define png:bit-depth=16 -define png:color-type=0 PNG:", 16, 0x808080},
        {"palette.gif", "-size 6x4 xc:#FF0000 GIF:", 8, 0xFF0000},
        {"rgb.tif", "-size 6x4 xc:#102030 -depth 8 -compress lzw TIFF:", 24, 0x102030},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string path = folder.Path(c.name);
        ASSERT_TRUE(RunCommand(std::string(kConvert) + " " + c.args + path));
        int w = -1, h = -1, bits = 32;
        auto image = LoadGdiplusImage(path.c_str(), &w, &h, &bits, 1, nullptr);
        ASSERT_TRUE(image);
        EXPECT_EQ(w, 6);
        EXPECT_EQ(h, 4);
        EXPECT_EQ(bits, c.depth);
        EXPECT_EQ(image->bpp, 32);
        EXPECT_EQ(PixelAt(image.get(), 3, 2), c.colour);

        auto half = LoadImageFile(path.c_str(), 3, 3, 0, 24, 1);
        ASSERT_TRUE(half);
        EXPECT_EQ(half->width, 3);
        EXPECT_EQ(half->height, 2);
        EXPECT_TRUE(Near(PixelAt(half.get(), 1, 1), c.colour));
    }
}

// A placeable metafile is drawn at the size its header gives, as the desktop shows it: the frame
// (either corner first) over its units an inch, at 96 pixels an inch, rounded. Its drawing fills
// that size to the edges: a red rectangle over the frame's left half and a blue one over its right
// half cover the picture's halves, corners included. A frame of no inch, or one past the largest
// side drawn, is refused.
TEST(ImageFile, MetafileRendersAtItsHeadersSize)
{
    struct SCase
    {
        unsigned left, top, right, bottom, inch;
        int width, height; // 0: refused
    };
    const SCase cases[] = {
        {0, 0, 800, 600, 96, 800, 600},      {0, 0, 400, 300, 96, 400, 300},     {0, 0, 600, 450, 72, 800, 600},
        {0, 0, 100, 50, 72, 133, 67},        {0, 0, 1000, 700, 1440, 67, 47},    {0, 0, 2540, 1270, 254, 960, 480},
        {100, 50, 900, 650, 96, 800, 600},   {800, 600, 0, 0, 96, 800, 600},     {0, 0, 3000, 2000, 576, 500, 333},
        {0, 0, 800, 600, 0, 0, 0},           {0, 0, 4000, 3000, 72, 0, 0},       {0, 0, 3072, 100, 72, 4096, 133},
    };
    CTempFolder folder;
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.right) + " x " + std::to_string(c.bottom) + " from " + std::to_string(c.left) +
                     ", " + std::to_string(c.top) + " at " + std::to_string(c.inch) + " an inch");
        Bytes records;
        auto record = [&](unsigned function, std::initializer_list<unsigned> words) {
            Put32(records, static_cast<std::uint32_t>(3 + words.size()));
            Put16(records, function);
            for (unsigned w : words)
                Put16(records, w);
        };
        const unsigned left = std::min(c.left, c.right), top = std::min(c.top, c.bottom);
        const unsigned width = std::max(c.left, c.right) - left, height = std::max(c.top, c.bottom) - top;
        record(0x020B, {top, left});                                  // window origin (y, x)
        record(0x020C, {height, width});                              // window extent (y, x)
        // The frame in two halves, red then blue, each drawn over its whole half: no pen.
        record(0x02FA, {5, 0, 0, 0, 0});                              // null pen
        record(0x012D, {0});                                          // select it
        record(0x02FC, {0, 0x00FF, 0x0000, 0});                       // solid red brush
        record(0x012D, {1});                                          // select it
        record(0x041B, {top + height, left + width / 2, top, left});  // rectangle (bottom, right, top, left)
        record(0x02FC, {0, 0x0000, 0x00FF, 0});                       // solid blue brush
        record(0x012D, {2});                                          // select it
        record(0x041B, {top + height, left + width, top, left + width / 2});
        record(0x0000, {});                                           // end
        Bytes wmf = WmfPlaceableHeader(c.right, c.bottom, c.inch, c.left, c.top);
        Put16(wmf, 1);
        Put16(wmf, 9);
        Put16(wmf, 0x0300);
        Put32(wmf, static_cast<std::uint32_t>((18 + records.size()) / 2));
        Put16(wmf, 3); // objects: the pen and two brushes
        Put32(wmf, 8); // the largest record: the pen
        Put16(wmf, 0);
        wmf.insert(wmf.end(), records.begin(), records.end());

        CGdiplusImage image(wmf.data(), wmf.size(), 32);
        if (c.width == 0) {
            EXPECT_NE(image.status, CGdiplusImage::kStatusOk);
            continue;
        }
        ASSERT_EQ(image.status, CGdiplusImage::kStatusOk);
        // The drawing fills the picture to its edges, split in the middle: every corner, and both
        // sides of the split at the top and the bottom. So it does where the program opens the
        // file, by its name.
        const std::string path = folder.Path("frame.wmf");
        WriteFileBytes(path, wmf);
        const auto loaded = LoadImageFile(path.c_str(), -1, -1, 0, 32, 1);
        ASSERT_TRUE(loaded);
        for (CImageBase* picture : {static_cast<CImageBase*>(&image), loaded.get()}) {
            EXPECT_EQ(picture->width, c.width);
            EXPECT_EQ(picture->height, c.height);
            const int w = c.width, h = c.height, mid = w / 2;
            const struct
            {
                int x, y;
                std::uint32_t colour;
            } points[] = {{1, 1, 0xFF0000},           {1, h - 2, 0xFF0000},       {w - 2, 1, 0x0000FF},
                          {w - 2, h - 2, 0x0000FF},   {mid - 2, 1, 0xFF0000},     {mid + 2, h - 2, 0x0000FF},
                          {mid - 2, h - 2, 0xFF0000}, {mid + 2, 1, 0x0000FF},     {w / 4, h / 2, 0xFF0000}};
            for (const auto& p : points)
                EXPECT_EQ(PixelAt(picture, p.x, p.y), p.colour) << p.x << "," << p.y;
        }
    }
}

// Enhanced metafiles written by another program (tests/fixtures/emf, from the SVG beside each):
// typed by name, drawn at their frame's size at 96 dots per inch, flat colours and a stretched
// bitmap where the SVG put them, and fitted into a smaller box through the loader.
TEST(ImageFile, EnhancedMetafilesFromAnotherWriter)
{
    struct SPoint
    {
        int x, y;
        std::uint32_t colour;
    };
    struct SCase
    {
        const char* file;
        int width, height; // the SVG's page; the writer's frame adds up to 3 pixels
        std::vector<SPoint> points;
    };
    const SCase cases[] = {
        {"halves.emf", 200, 100, {{5, 5, 0xFF0000}, {95, 95, 0xFF0000}, {105, 5, 0x0000FF}, {195, 95, 0x0000FF}}},
        {"bitmap.emf", 120, 80,
         {{5, 40, 0xFFFFFF}, {40, 15, 0x00A000}, {80, 15, 0x00A000}, {40, 65, 0xFFFF00}, {80, 65, 0xFFFF00},
          {115, 40, 0xFFFFFF}}},
    };
    EXPECT_EQ(GetImageFileType("a/B.EMF"), eImageFileEmf);
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = std::string(TAVELOR_EMF_FIXTURES) + "/" + c.file;
        CGdiplusImage image(path.c_str(), 32);
        ASSERT_EQ(image.status, CGdiplusImage::kStatusOk);
        EXPECT_NEAR(image.width, c.width, 3);
        EXPECT_NEAR(image.height, c.height, 3);
        for (const SPoint& p : c.points)
            EXPECT_TRUE(Near(PixelAt(&image, p.x, p.y), p.colour)) << p.x << "," << p.y << ": " << std::hex
                                                                    << PixelAt(&image, p.x, p.y);

        int w = c.width / 2, h = c.height / 2, depth = 24;
        auto half = LoadGdiplusImage(path.c_str(), &w, &h, &depth, 1, nullptr);
        ASSERT_TRUE(half);
        EXPECT_NEAR(half->width, c.width / 2, 3);
        EXPECT_NEAR(half->height, c.height / 2, 3);
        EXPECT_TRUE(Near(PixelAt(half.get(), c.points[1].x / 2, c.points[1].y / 2), c.points[1].colour));
    }
}

// Damaged files of the library formats fail cleanly.
TEST(ImageFile, LibraryFormatsBadInput)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
    };
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                 0, 0, 0x40, 0, 0, 0, 0x40, 0, 8, 2, 0, 0, 0};
    Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0, 0};
    Bytes tiff = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0, 1, 4, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0, 0};
    const std::vector<Case> cases = {
        {"empty", {}},
        {"unknown", {'h', 'e', 'l', 'l', 'o'}},
        {"png header only", png},
        {"gif huge screen", gif},
        {"gif magic only", {'G', 'I', 'F', '8', '9', 'a'}},
        {"tiff one tag", tiff},
        {"wmf magic only", {0xD7, 0xCD, 0xC6, 0x9A}},
        {"emf header record alone", [] {
             Bytes emf = Emf(2646, 2646);
             emf.resize(88);
             return emf;
         }()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CGdiplusImage image(c.bytes.data(), c.bytes.size(), 32);
        EXPECT_NE(image.status, CGdiplusImage::kStatusOk);
        std::uint8_t* bits = nullptr;
        EXPECT_TRUE(FAILED(image.Lock(&bits)));
        EXPECT_EQ(bits, nullptr);
    }
}

// A name outside ASCII reaches the same file through the UTF-8 entry points and through the wide
// forms of the codecs, the file stream and the picture-file functions; a missing one still fails
// quietly.
TEST(ImageFile, NonAsciiNamesThroughBothForms)
{
    CTempFolder folder;
    // "Ünïcødé 写真" as the bytes expected on disk, and as the wide text a wide caller hands over.
    const std::string name = "\xC3\x9Cn\xC3\xAF" "c\xC3\xB8" "d\xC3\xA9 \xE5\x86\x99\xE7\x9C\x9F";
    const std::wstring wideName = L"\u00DCn\u00EFc\u00F8d\u00E9 \u5199\u771F";
    const std::string dir = folder.Path(name);
    ASSERT_TRUE(std::filesystem::create_directory(dir));
    const std::wstring wideDir = Utf8ToWide(dir);
    const std::string jpg = dir + "/" + name + ".jpg", bmp = dir + "/" + name + ".bmp", gif = dir + "/" + name + ".gif";
    const std::wstring wideJpg = wideDir + L"/" + wideName + L".jpg", wideBmp = wideDir + L"/" + wideName + L".bmp";
    const std::wstring wideGif = wideDir + L"/" + wideName + L".gif";

    auto picture = Flat(8, 6, 10, 200, 30);
    ASSERT_EQ(SaveJpeg(picture.get(), jpg.c_str(), 95), 1);
    ASSERT_EQ(SaveBmpImage(picture.get(), wideBmp.c_str()), 1);
    EXPECT_TRUE(std::filesystem::exists(bmp)); // under the UTF-8 bytes, not a mangled name
    // One red pixel: colour table FF0000 / 000000, LZW codes clear, 0, end.
    WriteFileBytes(gif, {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0x2C, 0, 0, 0, 0,
                         1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, 0x3B});

    struct SCase
    {
        const char* name;
        std::function<std::unique_ptr<CImageBase>()> load;
        int width, height;
        std::uint32_t colour;
    };
    const SCase cases[] = {
        {"LoadImageFile JPEG", [&] { return LoadImageFile(jpg.c_str(), -1, -1, 0, 32, 1); }, 8, 6, 0x0AC81E},
        {"LoadImageFile BMP", [&] { return LoadImageFile(bmp.c_str(), -1, -1, 0, 32, 1); }, 8, 6, 0x0AC81E},
        {"LoadImageFile GIF", [&] { return LoadImageFile(gif.c_str(), -1, -1, 0, 32, 1); }, 1, 1, 0xFF0000},
        {"LoadImageFileInto BMP",
         [&]() -> std::unique_ptr<CImageBase> {
             auto target = Flat(4, 3, 0, 0, 0);
             return LoadImageFileInto(bmp.c_str(), target.get(), 0, 0, -1, 1) ? std::move(target) : nullptr;
         },
         4, 3, 0x0AC81E},
        {"LoadJpegImage wide", [&] { return LoadJpegImage(wideJpg.c_str(), 32); }, 8, 6, 0x0AC81E},
        {"LoadJpegScaled wide", [&] { return LoadJpegScaled(wideJpg.c_str(), 4, 3, 32, 0, 1); }, 4, 3, 0x0AC81E},
        {"LoadJpegInto wide",
         [&]() -> std::unique_ptr<CImageBase> {
             auto target = Flat(8, 6, 0, 0, 0);
             return LoadJpegInto(wideJpg.c_str(), target.get(), nullptr, 0, 0, -1, 1) ? std::move(target) : nullptr;
         },
         8, 6, 0x0AC81E},
        {"CJpegCodec::Open wide",
         [&]() -> std::unique_ptr<CImageBase> {
             CJpegCodec codec;
             return codec.Open(wideJpg.c_str(), 0, nullptr) ? DecodeImageScaled(&codec, -1, -1, 32, 1) : nullptr;
         },
         8, 6, 0x0AC81E},
        {"LoadBmpImage wide", [&] { return LoadBmpImage(wideBmp.c_str(), 32); }, 8, 6, 0x0AC81E},
        {"CBmpCodec::Open wide",
         [&]() -> std::unique_ptr<CImageBase> {
             CBmpCodec codec;
             return codec.Open(wideBmp.c_str(), 0, nullptr) ? DecodeImageScaled(&codec, -1, -1, 32, 1) : nullptr;
         },
         8, 6, 0x0AC81E},
        {"CFileStream wide",
         [&]() -> std::unique_ptr<CImageBase> {
             CFileStream stream(wideBmp.c_str(), 0);
             return LoadBmpImage(nullptr, 32, &stream);
         },
         8, 6, 0x0AC81E},
        {"LoadGdiplusImage wide",
         [&] {
             int w = -1, h = -1, bits = 32;
             return LoadGdiplusImage(wideGif.c_str(), &w, &h, &bits, 1, nullptr);
         },
         1, 1, 0xFF0000},
        {"CGdiplusImage wide", [&] { return std::make_unique<CGdiplusImage>(wideGif.c_str(), 32); }, 1, 1, 0xFF0000},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CImageBase> loaded = c.load();
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->width, c.width);
        EXPECT_EQ(loaded->height, c.height);
        EXPECT_TRUE(Near(PixelAt(loaded.get(), c.width / 2, c.height / 2), c.colour, 3));
    }

    const std::string missing = dir + "/" + name + "-missing.jpg";
    const std::wstring wideMissing = wideDir + L"/" + wideName + L"-missing.jpg";
    EXPECT_FALSE(LoadImageFile(missing.c_str(), -1, -1, 0, 32, 1));
    EXPECT_FALSE(LoadJpegImage(wideMissing.c_str(), 32));
    CFileStream none(wideMissing.c_str(), 0);
    EXPECT_EQ(none.GetHandle(), 0);
}

// Names are bytes: a file named in another encoding (Latin-1 "été") opens by those bytes instead of
// being looked for under a name with replacement characters.
TEST(ImageFile, NamesThatAreNotUtf8OpenByTheirBytes)
{
    CTempFolder folder;
    const std::string path = folder.Path("\xE9t\xE9.bmp");
    auto picture = Flat(5, 4, 10, 200, 30);
    if (!SaveBmpImage(picture.get(), path.c_str()))
        GTEST_SKIP() << "this file system keeps no names that are not UTF-8";
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"\xE9t\xE9.bmp"});
    auto loaded = LoadImageFile(path.c_str(), -1, -1, 0, 32, 1);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(PixelAt(loaded.get(), 2, 2), 0x0AC81Eu);
}

/*
 * Checks how media items are made from a path, how image items produce and store thumbnails, read
 * metadata, load pictures and save edited ones. The tests write small files into a temporary
 * folder, run an item on them and compare the outcome with sizes, bytes and colours worked out
 * here. Thumbnail records are written to a memory stream, taken apart by Parse and recounted by
 * CountBins, so the writer is not checked against its own code. ImageMagick's convert, djpeg and
 * exiftool serve as outside judges and must be installed.
 */
#include "Main/core/codecs/ImageFile.h"
#include "Main/core/image/ImageRecord.h"
#include "Main/core/image/Yuv.h"
#include "Main/core/io/ByteStream.h"
#include "Main/library/database/PropertyFields.h"
#include "Main/library/items/ImageItem.h"
#include "Main/library/items/MediaItemFactory.h"
#include "Main/library/metadata/ExifInfo.h"
#include "Main/library/metadata/IptcInfo.h"
#include "Main/library/stores/ThumbnailRecord.h"
#include "tests/library/TestPictures.h"
#include "tests/support/BytesStream.h"
#include "tests/support/OrientedJpeg.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <sstream>

namespace {

// Four quadrants of saturated colours: blue, red / green, white.
std::unique_ptr<CRasterImage> MakeQuadrants(int width, int height)
{
    auto picture = std::make_unique<CRasterImage>(width, height, 24);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Rows are found through the pitch, since a row may be longer than 3 * width bytes.
            std::uint8_t* p = picture->pixels + static_cast<std::ptrdiff_t>(y) * picture->pitch + 3 * x;
            const bool right = x >= width / 2, bottom = y >= height / 2;
            const std::uint8_t bgr[4][3] = {{255, 0, 0}, {0, 0, 255}, {0, 255, 0}, {255, 255, 255}};
            // The row index is 0 or 2 for top or bottom, plus 1 for the right half: the bottom
            // left pixel takes entry 2, which is green. The table's bytes are in blue, green, red
            // order.
            std::memcpy(p, bgr[(bottom ? 2 : 0) + (right ? 1 : 0)], 3);
        }
    return picture;
}

// A thumbnail record taken apart by hand: the image record's fields and pixels, the tag, the bins.
struct SRecord
{
    int width = 0, height = 0, bits = 0;
    std::uint32_t count = 0;
    std::string pixels;
    // Stays -1 when the bytes end before the tag and bins, a value no 16-bit field can yield.
    int tag = -1;
    std::array<int, 64> bins{};
    std::size_t size = 0;
};

// Little-endian, with no bounds check: the caller makes sure that at + 1 lies inside the string.
int U16(const std::string& b, std::size_t at)
{
    return static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8);
}

// The layout is width, height and bits as 16-bit values at 0, 2 and 4, the pixel byte count as 32
// bits at 6, then the pixels from 10, a 16-bit tag and 64 bins of 16 bits. A record that is too
// short comes back partly filled, with its real size.
SRecord Parse(const std::string& bytes)
{
    SRecord r;
    r.size = bytes.size();
    if (bytes.size() < 10)
        return r;
    r.width = U16(bytes, 0);
    r.height = U16(bytes, 2);
    r.bits = U16(bytes, 4);
    r.count = static_cast<std::uint32_t>(U16(bytes, 6)) | (static_cast<std::uint32_t>(U16(bytes, 8)) << 16);
    // The tag takes 2 bytes and the bins 64 * 2 = 128; without this check U16 would read past the
    // end.
    if (bytes.size() < 10 + r.count + 2 + 128)
        return r;
    r.pixels = bytes.substr(10, r.count);
    r.tag = U16(bytes, 10 + r.count);
    for (int i = 0; i < 64; ++i)
        r.bins[i] = U16(bytes, 12 + r.count + 2 * i);
    return r;
}

// The histogram the record should hold, counted here from its own pixels.
std::array<int, 64> CountBins(const SRecord& r)
{
    std::array<int, 64> bins{};
    // Rows are padded to a multiple of four bytes: 30 pixels need 90 bytes and take 92, while 96
    // pixels need 288 and take just that.
    const int stride = (r.width * 3 + 3) & ~3;
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) {
            const unsigned char* p = reinterpret_cast<const unsigned char*>(r.pixels.data()) + y * stride + 3 * x;
            // The top two bits of each channel give a level from 0 to 3, weighted 1 for blue, 4
            // for green and 16 for red. Pure red is 16 * 3 = 48 and white is 3 + 12 + 48 = 63.
            ++bins[(p[0] >> 6) + 4 * (p[1] >> 6) + 16 * (p[2] >> 6)];
        }
    return bins;
}

// Also checks that WriteThumbnail returns the number of bytes it wrote, so each test that uses
// this helper covers the return value.
std::string WrittenRecord(IThumbnailItem& item)
{
    CBytesStream stream("");
    int n = item.WriteThumbnail(stream.get());
    std::string bytes = stream.Written();
    EXPECT_EQ(n, static_cast<int>(bytes.size()));
    return bytes;
}

// The PNG comes from ImageMagick, not from the library under test.
std::string Png(const CTempFolder& folder, const std::string& name, int width, int height)
{
    std::string path = folder.Path(name);
    RunCommand("/usr/bin/convert -size " + std::to_string(width) + "x" + std::to_string(height) +
               " gradient:red-blue " + ShellQuote(path));
    return path;
}

// A failed write is reported but does not stop the test, and the path is returned all the same.
std::string Jpeg(const CTempFolder& folder, const std::string& name, CImageBase* picture)
{
    std::string path = folder.Path(name);
    EXPECT_TRUE(WriteJpegFile(path, picture));
    return path;
}

std::string Bytes(const std::string& path)
{
    return CTempFolder::Get(path);
}

} // namespace

// The extension chooses the item, case ignored; video and music extensions never become pictures.
TEST(MediaItem, FactoryChoosesByExtension)
{
    struct Case
    {
        const char* path;
        bool made;
        int kind;
        int format;
    };
    // Besides the plain extensions, the rows cover mixed case, a dot in a folder name, which must
    // not count as an extension, and names with no extension at all.
    const Case cases[] = {
        {"/a/photo.JPG", true, eMediaPicture, eImageFileJpeg}, {"/a/photo.jp", true, eMediaPicture, eImageFileJpeg},
        {"/a/photo.jpeg", true, eMediaPicture, eImageFileJpeg}, {"/a/b.c/pic.Png", true, eMediaPicture, eImageFilePng},
        {"/a/scan.bmp", true, eMediaPicture, eImageFileBmp},    {"/a/old.tga", true, eMediaPicture, eImageFileTga},
        {"/a/paint.Pcx", true, eMediaPicture, eImageFilePcx},
        {"/a/readme.txt", false, 0, 0},                         {"/a/noextension", false, 0, 0},
        {"/a.jpg/noextension", false, 0, 0},                    {"/a/CLIP.DAT", true, eMediaVideo, eFormatMpeg},
        {"/a/song.Mp3", true, eMediaMusic, eFormatMp3},         {"/a/film.mov", true, eMediaVideo, eFormatMov},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::unique_ptr<CMediaItem> item = CreateMediaItem(c.path, 0, 0);
        ASSERT_EQ(item != nullptr, c.made);
        // For a refused path the missing item is the whole result, so there is nothing more to
        // compare.
        if (!item)
            continue;
        EXPECT_EQ(item->kind, c.kind);
        EXPECT_EQ(item->format, c.format);
        EXPECT_EQ(item->fileInfo.path, c.path);
        // A new item belongs to no database record yet and has made no thumbnail.
        EXPECT_EQ(item->mediaId, -1);
        EXPECT_EQ(item->thumbnail, nullptr);
    }
    EXPECT_EQ(CreateMediaItem(nullptr, 0, 0), nullptr);
}

// A 96 x 96 request on a 4000 x 3000 JPEG: a 96 x 72 thumbnail of 32 bits, stored as a 24-bit image
// record, the tag and a histogram that counts the record's own pixels, blue in the low bits.
TEST(MediaItem, JpegThumbnailRecordHoldsItsHistogram)
{
    CTempFolder folder;
    auto quadrants = MakeQuadrants(4000, 3000);
    CImageItem item(Jpeg(folder, "big.jpg", quadrants.get()).c_str());
    ASSERT_EQ(item.MakeThumbnail(96, 96, 0, 0, 0, 0), 1);
    ASSERT_TRUE(item.thumbnail);
    EXPECT_EQ(item.thumbnail->width, 96);
    EXPECT_EQ(item.thumbnail->height, 72);
    EXPECT_EQ(item.thumbnail->bpp, 32);
    EXPECT_EQ(item.fileInfo.width, 4000);
    EXPECT_EQ(item.fileInfo.height, 3000);

    SRecord r = Parse(WrittenRecord(item));
    EXPECT_EQ(r.width, 96);
    EXPECT_EQ(r.height, 72);
    EXPECT_EQ(r.bits, 24);
    // 72 rows of 96 * 3 = 288 bytes, a multiple of four, so there is no padding here.
    EXPECT_EQ(r.count, 72u * 288u);
    EXPECT_EQ(r.tag, 0xFFFE);
    EXPECT_EQ(r.size, 10 + r.count + 2 + 128);
    // 96 * 72 = 6912: each pixel is counted in exactly one bin.
    EXPECT_EQ(std::accumulate(r.bins.begin(), r.bins.end(), 0), 6912);
    EXPECT_EQ(r.bins, CountBins(r));
    // Each quadrant fills about a quarter: blue (3), red (48), green (12), white (63).
    for (int bin : {3, 48, 12, 63})
        EXPECT_NEAR(r.bins[bin], 6912 / 4, 6912 / 40) << "bin " << bin;

    // What was written reads back as the thumbnail.
    CImageItem back("/unused.jpg");
    CBytesStream in(WrittenRecord(item));
    ASSERT_EQ(back.ReadThumbnail(in.get()), 1);
    ASSERT_TRUE(back.thumbnail);
    EXPECT_EQ(back.thumbnail->width, 96);
    // The depth is 24 and not the 32 of the thumbnail that was written, because the record stores
    // 24-bit pixels.
    EXPECT_EQ(back.thumbnail->bpp, 24);
}

// Thumbnails of every kind are stored as 24-bit RGB, and a bin beyond 65535 pixels is stored full,
// not wrapped.
TEST(MediaItem, RecordConvertsEveryKindAndSaturatesBins)
{
    struct Case
    {
        const char* name;
        std::unique_ptr<CImageBase> picture;
        int fullBin;
        int fullCount;
    };
    std::vector<Case> cases;
    SRgbColor grey{128, 128, 128};
    // Grey 128 has level 2 in each channel, which gives bin 2 + 8 + 32 = 42, and 20 * 10 pixels
    // make 200.
    cases.push_back({"32-bit", CRasterImage::CreateFilled(20, 10, 32, &grey), 42, 200});
    SRgbColor orange{255, 128, 0};
    // Red 255 is level 3, green 128 level 2 and blue level 0, so the bin is 48 + 8 = 56. The 400 *
    // 300 = 120000 pixels do not fit in 16 bits, so 65535 is expected.
    cases.push_back({"one colour beyond 65535 pixels", CRasterImage::CreateFilled(400, 300, 24, &orange), 16 * 3 + 4 * 2,
                     65535});
    auto yuv = std::make_unique<CYUV>(30, 20, eYuv444);
    // Filling all three planes with 128 gives a middle grey, as 128 is the neutral value of both
    // colour planes. It lands in bin 42 like the RGB grey.
    std::memset(yuv->buffer, 128, static_cast<std::size_t>(yuv->size));
    cases.push_back({"planar YUV", std::move(yuv), 42, 600});
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a stream of its own, as Parse expects the record to start at byte 0.
        CBytesStream stream("");
        int n = WriteThumbnailRecord(c.picture.get(), stream.get());
        SRecord r = Parse(stream.Written());
        ASSERT_EQ(n, static_cast<int>(r.size));
        EXPECT_EQ(r.bits, 24);
        EXPECT_EQ(r.width, c.picture->width);
        EXPECT_EQ(r.bins[c.fullBin], c.fullCount);
        // The sum equals the one full bin, so no pixel was counted anywhere else.
        EXPECT_EQ(std::accumulate(r.bins.begin(), r.bins.end(), 0), c.fullCount);
    }
    CBytesStream stream("");
    EXPECT_EQ(WriteThumbnailRecord(nullptr, stream.get()), -1);
    CImageItem empty("/none.jpg");
    // An item whose thumbnail was never made fails in the same way as a null picture.
    EXPECT_EQ(empty.WriteThumbnail(stream.get()), -1);
    auto wide = CRasterImage::CreateFilled(10000, 2, 24, &grey);
    // A picture 10000 pixels wide is refused even though it has just two rows.
    EXPECT_EQ(WriteThumbnailRecord(wide.get(), stream.get()), -1);
}

// Size limits by path: JPEG below 15000, other types below 5000; below the minimum the size is
// still recorded but no thumbnail is made.
TEST(MediaItem, ThumbnailSizeLimits)
{
    CTempFolder folder;
    struct Case
    {
        const char* name;
        std::string path;
        int minimum;
        int made;
        int width;
    };
    // The JPEG widths of 16000 and 6000 lie on both sides of the JPEG limit, and 6000 is also
    // beyond the limit for other types. That shows the two limits are separate.
    auto wideJpeg = MakeGradient(16000, 8);
    auto limitJpeg = MakeGradient(6000, 100);
    auto small = MakeGradient(50, 40);
    auto bmpPicture = MakeGradient(5000, 2);
    const std::string bmp = folder.Path("limit.bmp");
    ASSERT_EQ(SaveBmpImage(bmpPicture.get(), bmp.c_str()), 1);
    // The PNG of 4999 and the BMP of 5000 mark the exact edge of the smaller limit. The last
    // column is the width recorded in the file information: 0 when the size is over the limit or
    // the file is missing, 50 when it is just too small.
    const Case cases[] = {
        {"16000-wide JPEG", Jpeg(folder, "wide.jpg", wideJpeg.get()), 0, 0, 0},
        {"6000-wide JPEG", Jpeg(folder, "limit.jpg", limitJpeg.get()), 0, 1, 6000},
        {"6000-wide PNG", Png(folder, "wide.png", 6000, 100), 0, 0, 0},
        {"4999-wide PNG", Png(folder, "fits.png", 4999, 50), 0, 1, 4999},
        {"5000-wide BMP", bmp, 0, 0, 0},
        {"JPEG below the minimum", Jpeg(folder, "small.jpg", small.get()), 80, 0, 50},
        {"PNG below the minimum", Png(folder, "small.png", 50, 40), 80, 0, 50},
        {"missing file", folder.Path("missing.jpg"), 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CImageItem item(c.path.c_str());
        // The same minimum is passed for width and height; 80 rules out the 50 x 40 pictures, and
        // 0 sets no minimum.
        EXPECT_EQ(item.MakeThumbnail(96, 96, 0, c.minimum, c.minimum, 0), c.made);
        EXPECT_EQ(item.thumbnail != nullptr, c.made == 1);
        EXPECT_EQ(item.fileInfo.width, c.width);
    }
}

// The thumbnail of every reader fits the box; codec thumbnails are 32-bit, the system library's 24.
TEST(MediaItem, ThumbnailOfEveryTypeFitsTheBox)
{
    CTempFolder folder;
    auto picture = MakeGradient(300, 200);
    const std::string bmp = folder.Path("a.bmp");
    ASSERT_EQ(SaveBmpImage(picture.get(), bmp.c_str()), 1);
    struct Case
    {
        std::string path;
        int bits;
    };
    // 300 x 200 scaled by 0.4 fills the 120 box in width and leaves a height of 80, whichever
    // reader did the work.
    const Case cases[] = {{Jpeg(folder, "a.jpg", picture.get()), 32}, {bmp, 32}, {Png(folder, "a.png", 300, 200), 24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        CImageItem item(c.path.c_str());
        ASSERT_EQ(item.MakeThumbnail(120, 120, 0, 0, 0, 0), 1);
        EXPECT_EQ(item.thumbnail->width, 120);
        EXPECT_EQ(item.thumbnail->height, 80);
        EXPECT_EQ(item.thumbnail->bpp, c.bits);
        EXPECT_EQ(item.fileInfo.width, 300);
        EXPECT_GT(item.fileInfo.size, 0);
        // The high half of a real file time is not zero, so this shows that the time was filled
        // in.
        EXPECT_NE(item.fileInfo.modificationTime.dwHighDateTime, 0u);
    }
}

// Asking for no thumbnail fills the file information and reads the metadata only.
TEST(MediaItem, ZeroWidthReadsOnlyTheFileInformation)
{
    CTempFolder folder;
    auto picture = MakeGradient(64, 48);
    std::string path = Jpeg(folder, "tagged.jpg", picture.get());
    ASSERT_TRUE(TagWithExiftool(path, "-Make=ACME -IPTC:City=Brighton"));
    for (int readIptc : {0, 1}) {
        SCOPED_TRACE(readIptc);
        // A new item for each pass, so that metadata read in one pass cannot satisfy the checks of
        // the other.
        CImageItem item(path.c_str());
        // The result is 0 because no thumbnail was made, although the file information and
        // metadata were read.
        EXPECT_EQ(item.MakeThumbnail(0, 0, readIptc, 0, 0, 0), 0);
        EXPECT_EQ(item.thumbnail, nullptr);
        EXPECT_EQ(item.fileInfo.size, static_cast<std::int64_t>(Bytes(path).size()));
        EXPECT_NE(item.fileInfo.creationTime.dwHighDateTime, 0u);
        // The picture's size is not found out on this path, so callers cannot rely on the width
        // after such a call.
        EXPECT_EQ(item.fileInfo.width, 0);
        ASSERT_TRUE(item.exif && item.exif->HasData());
        std::string camera;
        EXPECT_EQ(item.exif->GetInfo(eExifCamera, camera), 1);
        EXPECT_EQ(camera, "ACME");
        // The IPTC data is read only on request, while the EXIF data above is present in both
        // passes.
        EXPECT_EQ(item.iptc != nullptr, readIptc == 1);
        if (item.iptc) {
            char city[64] = "";
            item.iptc->GetText(IptcTextOf(kPropertyIptcCity), city, sizeof city);
            EXPECT_STREQ(city, "Brighton");
        }
        std::string dump;
        item.GetExifText(nullptr, dump);
        EXPECT_NE(dump.find("Make:  ACME"), std::string::npos) << dump;
    }
    // A picture that is not a JPEG carries neither.
    CImageItem png(Png(folder, "p.png", 8, 8).c_str());
    // IPTC is asked for here, so its absence comes from the file type and not from the request.
    EXPECT_EQ(png.MakeThumbnail(0, 0, 1, 0, 0, 0), 0);
    EXPECT_EQ(png.exif, nullptr);
    EXPECT_EQ(png.iptc, nullptr);
}

// Loading a picture: BMP at its own size decodes unscaled, other requests fit the box keeping the
// aspect; the JPEG is never larger than the box.
TEST(MediaItem, LoadPictureFitsTheRequest)
{
    CTempFolder folder;
    auto picture = MakeGradient(90, 60, 32);
    const std::string bmp = folder.Path("a.bmp");
    ASSERT_EQ(SaveBmpImage(picture.get(), bmp.c_str()), 1);
    {
        CImageItem item(bmp.c_str());
        auto same = item.LoadPicture(90, 60, 32, nullptr);
        ASSERT_TRUE(same);
        ASSERT_EQ(same->width, 90);
        ASSERT_EQ(same->height, 60);
        auto* raster = static_cast<CRasterImage*>(same.get());
        // Counts the pixels that differ in blue, green or red. The fourth byte of each pixel is
        // left out, and each picture is stepped by its own pitch.
        int differing = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 90; ++x)
                differing += std::memcmp(raster->pixels + y * raster->pitch + 4 * x,
                                         picture->pixels + y * picture->pitch + 4 * x, 3) != 0;
        EXPECT_EQ(differing, 0);
        // 90 x 60 in a box of 30 is scaled by a third, to 30 x 20; the depth follows the request,
        // not the 32-bit source.
        auto fitted = item.LoadPicture(30, 30, 24, nullptr);
        ASSERT_TRUE(fitted);
        EXPECT_EQ(fitted->width, 30);
        EXPECT_EQ(fitted->height, 20);
        EXPECT_EQ(fitted->bpp, 24);
    }
    auto big = MakeGradient(4000, 3000);
    CImageItem jpeg(Jpeg(folder, "big.jpg", big.get()).c_str());
    // 4000 x 3000 in a box of 400 is scaled by a tenth, to 400 x 300.
    auto loaded = jpeg.LoadPicture(400, 400, 24, nullptr);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->width, 400);
    EXPECT_EQ(loaded->height, 300);
    CImageItem png(Png(folder, "a.png", 300, 200).c_str());
    auto fromPng = png.LoadPicture(150, 150, 24, nullptr);
    ASSERT_TRUE(fromPng);
    EXPECT_EQ(fromPng->width, 150);
    EXPECT_EQ(fromPng->height, 100);
    // A missing file and an unknown extension both give a null picture, so callers must test the
    // result.
    EXPECT_EQ(CImageItem(folder.Path("missing.jpg").c_str()).LoadPicture(10, 10, 24, nullptr), nullptr);
    EXPECT_EQ(CImageItem("/x/unknown.xyz").LoadPicture(10, 10, 24, nullptr), nullptr);
}

// A media of each EXIF orientation records its upright size and makes its thumbnail and its
// loaded picture upright; its file is not changed.
TEST(MediaItem, ThumbnailAndPictureStandAsTheOrientationSays)
{
    CTempFolder folder;
    // EXIF defines eight orientations: four turns, each with and without mirroring. The same
    // upright result is expected from all of them.
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE("orientation " + std::to_string(orientation));
        const std::string path = MakeOrientedJpeg(folder.Path(), orientation);
        const std::string before = WholeFileBytes(path);
        CImageItem item(path.c_str());
        ASSERT_EQ(item.MakeThumbnail(96, 96, 0, 0, 0, 0), 1);
        EXPECT_EQ(item.fileInfo.width, kUprightWidth);
        EXPECT_EQ(item.fileInfo.height, kUprightHeight);
        ExpectUprightQuarters(item.thumbnail.get());
        ASSERT_TRUE(item.thumbnail);
        EXPECT_EQ(item.thumbnail->width, 96);
        std::unique_ptr<CImageBase> picture = item.LoadPicture(200, 200, 32, nullptr);
        ExpectUprightQuarters(picture.get());
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->width, 200);
        // Compared after both the thumbnail and the picture were made, so neither step may turn
        // the file itself.
        EXPECT_EQ(WholeFileBytes(path), before);
    }
}

// Saving an edited picture: without EXIF a plain JPEG; with EXIF the segment comes first, its length
// two more than the block needs, ending in the encoder's FF D8; the file decodes as one JPEG and
// exiftool reads the same EXIF tags as in the original.
TEST(MediaItem, SaveWithExifKeepsTheBlock)
{
    CTempFolder folder;
    auto original = MakeGradient(64, 48);
    auto edited = MakeGradient(48, 64);
    std::string plainPath = Jpeg(folder, "plain.jpg", original.get());
    {
        CImageItem item(plainPath.c_str());
        // With a null target the picture goes over the item's own file, which is why the checks
        // below read plainPath.
        ASSERT_EQ(item.SaveWithExif(edited.get(), nullptr), 1);
        std::string saved = Bytes(plainPath);
        // FF D8 starts a JPEG and FF E0 is the encoder's JFIF segment, so no EXIF segment stands
        // between them.
        EXPECT_EQ(saved.substr(0, 4), std::string("\xFF\xD8\xFF\xE0", 4));
        // The second line of djpeg's output holds width and height; 48 64 is the edited picture,
        // as the one it replaced was 64 x 48.
        EXPECT_EQ(RunCommand("djpeg -pnm " + ShellQuote(plainPath) + " | head -c 16 | sed -n 2p"), "48 64\n");
    }

    std::string taggedPath = Jpeg(folder, "tagged.jpg", original.get());
    ASSERT_TRUE(TagWithExiftool(taggedPath, "-Make=Canon '-Model=Canon EOS 5D' -Orientation#=6 -ExposureTime=1/125 "
                                            "'-DateTimeOriginal=2004:07:15 10:20:30' -GPSLatitude=52.5 "
                                            "-GPSLatitudeRef=N '-XPTitle=Caf\xc3\xa9' -ISO=100"));
    const std::string before = RunCommand("exiftool -a -G1 -s -EXIF:all " + ShellQuote(taggedPath));
    // Makes sure the tags were really there; otherwise two listings without them could match at
    // the end.
    ASSERT_NE(before.find("Canon EOS 5D"), std::string::npos);
    const std::string originalBytes = Bytes(taggedPath);
    CImageItem item(taggedPath.c_str());
    const std::string target = folder.Path("edited.jpg");
    ASSERT_EQ(item.SaveWithExif(edited.get(), target.c_str()), 1);
    // Nothing read the metadata before the save, so SaveWithExif has loaded the block itself.
    ASSERT_TRUE(item.exif && item.exif->HasData());
    const std::string saved = Bytes(target);
    ASSERT_EQ(saved.substr(0, 4), std::string("\xFF\xD8\xFF\xE1", 4));
    // JPEG segment lengths are big-endian, unlike the fields of the thumbnail record, and count
    // their own two bytes.
    const std::size_t length = (static_cast<unsigned char>(saved[4]) << 8) | static_cast<unsigned char>(saved[5]);
    // The 4 extra bytes are the length field and the FF D8 that the segment takes in at its end.
    EXPECT_EQ(length, item.exif->SaveData(false).size() + 4);
    // The segment ends at 4 + length. With a length of 100 this reads from byte 102: the last two
    // bytes inside the segment are FF D8, and the encoder's FF E0 follows at 104.
    EXPECT_EQ(saved.substr(4 + length - 2, 4), std::string("\xFF\xD8\xFF\xE0", 4));
    EXPECT_EQ(RunCommand("djpeg -pnm " + ShellQuote(target) + " | head -c 16 | sed -n 2p"), "48 64\n");
    // The listing must match in full, so the orientation and the other tags are carried over as
    // they were.
    EXPECT_EQ(RunCommand("exiftool -a -G1 -s -EXIF:all " + ShellQuote(target)), before);
    EXPECT_EQ(Bytes(taggedPath), originalBytes) << "the original is untouched";
}

// A save that fails leaves the user's file exactly as it was, with nothing beside it.
TEST(MediaItem, FailedSaveLeavesTheFileAlone)
{
    CTempFolder folder;
    auto original = MakeGradient(64, 48);
    std::string path = Jpeg(folder, "photo.jpg", original.get());
    ASSERT_TRUE(TagWithExiftool(path, "-Make=ACME"));
    const std::string kept = Bytes(path);
    CImageItem item(path.c_str());

    // The encoder takes no 16-bit pictures: the encode fails after the EXIF block was written.
    CRasterImage unencodable(32, 32, 16);
    // Shows that the picture has pixels, so the failure below comes from its depth and not from an
    // empty picture.
    ASSERT_TRUE(unencodable.pixels);
    EXPECT_EQ(item.SaveWithExif(&unencodable, nullptr), 0);
    EXPECT_EQ(Bytes(path), kept);
    // The folder holds just the photo, so a failed save must also clear away whatever it wrote
    // beside it.
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"photo.jpg"});

    // A read-only file is not replaced.
    std::filesystem::permissions(path, std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
    // This picture can be encoded, so the refusal is due to the missing write permission alone.
    EXPECT_EQ(item.SaveWithExif(original.get(), nullptr), 0);
    EXPECT_EQ(Bytes(path), kept);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"photo.jpg"});
    // A null picture is reported as a failed save as well.
    EXPECT_EQ(item.SaveWithExif(nullptr, nullptr), 0);
}

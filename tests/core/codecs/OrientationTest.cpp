#include "Main/core/codecs/ImageFile.h"
#include "Main/core/codecs/JpegCodec.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/image/Yuv.h"
#include "tests/support/OrientedJpeg.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The Y, Cb and Cr of the four quarters' colours, as full-range JPEG YCbCr has them.
constexpr int kQuarterLuma[4] = {76, 150, 29, 255};
constexpr int kQuarterCb[4] = {85, 44, 255, 128};
constexpr int kQuarterCr[4] = {255, 21, 107, 128};

// Both chroma planes are checked too: a decoder that turns the luma but leaves the colour planes
// as stored passes on luma alone.
void ExpectUprightYuv(const CYUV& yuv)
{
    ASSERT_NE(yuv.buffer, nullptr);
    EXPECT_EQ(yuv.width * kUprightHeight, yuv.height * kUprightWidth);
    for (int q = 0; q < 4; ++q) {
        const int x = yuv.width * (1 + 2 * (q % 2)) / 4;
        const int y = yuv.height * (1 + 2 * (q / 2)) / 4;
        EXPECT_NEAR(yuv.buffer[y * yuv.yPitch + x], kQuarterLuma[q], 6) << "quarter " << q;
        const int cx = x * yuv.ChromaWidth() / yuv.width;
        const int cy = y * yuv.ChromaHeight() / yuv.height;
        EXPECT_NEAR(yuv.UPlane()[cy * yuv.uPitch + cx], kQuarterCb[q], 8) << "quarter " << q << " Cb";
        EXPECT_NEAR(yuv.VPlane()[cy * yuv.vPitch + cx], kQuarterCr[q], 8) << "quarter " << q << " Cr";
    }
}

} // namespace

// Every orientation comes out upright on each way a JPEG is decoded: whole, scaled to a thumbnail,
// placed into a picture with margins, and as planar YUV; the file itself stays byte for byte.
TEST(JpegOrientation, EveryValueDecodesUpright)
{
    CTempFolder folder;
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE("orientation " + std::to_string(orientation));
        const std::string path = MakeOrientedJpeg(folder.Path(), orientation);
        const std::string before = WholeFileBytes(path);
        ASSERT_FALSE(before.empty());

        CJpegCodec codec;
        ASSERT_EQ(codec.Open(path.c_str(), 0, nullptr), 1);
        EXPECT_EQ(codec.orientation, orientation);
        EXPECT_EQ(codec.width, kUprightWidth);
        EXPECT_EQ(codec.height, kUprightHeight);

        std::unique_ptr<CImageBase> whole = LoadImageFile(path.c_str(), -1, -1, 0, 32, 0);
        ExpectUprightQuarters(whole.get());
        ASSERT_TRUE(whole);
        EXPECT_EQ(whole->width, kUprightWidth);

        std::unique_ptr<CImageBase> thumbnail = LoadImageFile(path.c_str(), 96, 96, 0, 24, 1);
        ExpectUprightQuarters(thumbnail.get());
        ASSERT_TRUE(thumbnail);
        EXPECT_EQ(thumbnail->width, 96);

        // A square picture gets the upright one centred between grey margins above and below.
        CRasterImage placed(200, 200, 32);
        ASSERT_EQ(LoadImageFileInto(path.c_str(), &placed, 1, 1, 0x808080, 1), 1);
        EXPECT_EQ(UprightTestRgb(&placed, 100, 5), (std::array<int, 3>{128, 128, 128}));
        CRasterImage inner(200, 150, 32);
        {
            std::uint8_t* from = nullptr;
            std::uint8_t* to = nullptr;
            placed.Lock(&from);
            inner.Lock(&to);
            for (int y = 0; y < 150; ++y)
                std::memcpy(to + y * inner.pitch, from + (y + 25) * placed.pitch, 200 * 4);
            inner.Unlock();
            placed.Unlock();
        }
        ExpectUprightQuarters(&inner);

        std::unique_ptr<CImageBase> planar = LoadJpegScaled(path.c_str(), -1, -1, 32, 1, 0);
        ASSERT_TRUE(planar && planar->kind == eImageYuv);
        ExpectUprightYuv(*dynamic_cast<CYUV*>(planar.get()));
        CJpegCodec halves;
        ASSERT_EQ(halves.Open(path.c_str(), 0, nullptr), 1);
        CYUV subsampled(160, 120, eYuv420);
        ASSERT_EQ(halves.Read(&subsampled), 1);
        ExpectUprightYuv(subsampled);

        EXPECT_EQ(WholeFileBytes(path), before);
        EXPECT_EQ(ReadJpegOrientation(path.c_str()), orientation);
    }
}

// The orientation read from the leading segments alone: past a large block in front of the EXIF
// data and past an EXIF thumbnail; 1 without EXIF data, 0 for what is no readable JPEG file.
TEST(JpegOrientation, ReadFromTheLeadingSegments)
{
    CTempFolder folder;
    const std::string path = MakeOrientedJpeg(folder.Path(), 6);
    const std::string thumb = folder.Path("thumb.jpg");
    RunCommand("convert -size 160x120 xc:'#808080' " + ShellQuote(thumb));
    RunCommand("exiftool -q -overwrite_original '-ThumbnailImage<=" + thumb + "' '-Comment=" + std::string(6000, 'c') +
               "' " + ShellQuote(path));
    EXPECT_EQ(ReadJpegOrientation(path.c_str()), 6);
    const std::string plain = folder.Path("plain.jpg");
    RunCommand("convert -size 32x24 xc:red " + ShellQuote(plain));
    EXPECT_EQ(ReadJpegOrientation(plain.c_str()), 1);
    EXPECT_EQ(ReadJpegOrientation(folder.Path("missing.jpg").c_str()), 0);
    EXPECT_EQ(ReadJpegOrientation(folder.Put("text.jpg", "no picture").c_str()), 0);
}

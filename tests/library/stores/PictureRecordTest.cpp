/*
 * Tests the stored form of a picture, a six-byte header followed by a JPEG stream, and who owns a
 * scene's picture. The record tests build their data from generated gradients: one passes a record
 * through a thumbnail store and compares the pixels, the other joins hand-made headers to a JPEG
 * to see which pairs are accepted. The scene test uses a picture whose destructor sets a flag, so
 * its deletion can be seen from outside.
 */
#include "Main/core/image/RasterImage.h"
#include "Main/library/scenes/VideoScene.h"
#include "Main/library/stores/JpegImageRecord.h"
#include "Main/library/stores/ThumbnailStore.h"
#include "tests/library/TestPictures.h"
#include "tests/support/BytesStream.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Each value becomes two bytes, low byte first, so 300 (0x012C) gives 2C 01. The result is six
// bytes long, and a value above 65535 would lose its upper bits.
std::string Header(int width, int height, int bits)
{
    std::string h;
    for (int v : {width, height, bits}) {
        h += static_cast<char>(v & 0xFF);
        h += static_cast<char>((v >> 8) & 0xFF);
    }
    return h;
}

std::string EncodedJpeg(int width, int height)
{
    auto picture = MakeGradient(width, height);
    CBytesStream out("");
    EXPECT_EQ(SaveJpeg(picture.get(), nullptr, 90, out.get()), 1);
    return out.Written();
}

// A picture that tells when it is deleted.
class CWatchedPicture : public CRasterImage
{
public:
    explicit CWatchedPicture(bool* deleted) : CRasterImage(4, 4, 24), m_deleted(deleted) {}
    // The destructor is virtual, so the flag is set even when the picture is deleted through a
    // base pointer. The flag must outlive the picture.
    ~CWatchedPicture() override { *m_deleted = true; }

private:
    bool* m_deleted;
};

} // namespace

// A 400 x 300 picture of 32 bits is stored as 90 01 2C 01 20 00 and a JPEG stream, and reads back
// through a thumbnail store at its size and depth, close to what was stored.
TEST(JpegImageRecord, RoundTripThroughAStore)
{
    CTempFolder folder;
    auto picture = MakeGradient(400, 300, 32);
    CJpegImageRecord writer(picture.get());
    CBytesStream stream("");
    const int written = writer.WriteThumbnail(stream.get());
    const std::string bytes = stream.Written();
    ASSERT_EQ(written, static_cast<int>(bytes.size()));
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x90\x01\x2C\x01\x20\x00\xFF\xD8", 8));

    CThumbnailStore store(folder.Path("Thumbnail2").c_str(), true, true, 4, false);
    // The writer has already written its record once to the stream above, so storing it here
    // relies on that write leaving its picture intact.
    const int number = store.Add(&writer);
    ASSERT_GE(number, 0);
    CJpegImageRecord reader(nullptr, 32);
    ASSERT_EQ(store.Get(number, &reader), 1);
    std::unique_ptr<CImageBase> back = reader.TakePicture();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, 400);
    EXPECT_EQ(back->height, 300);
    EXPECT_EQ(back->bpp, 32);
    auto* raster = static_cast<CRasterImage*>(back.get());
    // JPEG is lossy, so the test takes the mean error: 400 x 300 x 3 is 360000 samples, whose
    // differences must sum to less than 720000. The fourth byte of each pixel is not compared.
    long long error = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            for (int c = 0; c < 3; ++c)
                error += std::abs(raster->pixels[y * raster->pitch + 4 * x + c] - picture->pixels[y * picture->pitch + 4 * x + c]);
    EXPECT_LT(error / (400.0 * 300 * 3), 2.0);

    CJpegImageRecord none(nullptr);
    EXPECT_EQ(none.WriteThumbnail(stream.get()), -1);
}

// The stored header decides the allocation, so it must be sane and match the JPEG's own size.
TEST(JpegImageRecord, RefusesHeadersTheStreamDoesNotMatch)
{
    const std::string jpeg = EncodedJpeg(40, 30);
    struct Case
    {
        const char* name;
        std::string bytes;
        int result;
    };
    // The side of 65535 at four bytes a pixel would ask for about 17 GB, so accepting that header
    // would be costly before any JPEG data is decoded.
    const Case cases[] = {
        {"matching", Header(40, 30, 24) + jpeg, 1},
        {"32-bit", Header(40, 30, 32) + jpeg, 1},
        {"no picture", Header(0, 30, 24) + jpeg, 0},
        {"only the empty width", std::string("\0\0", 2), 0},
        {"header larger than the JPEG", Header(4000, 3000, 24) + jpeg, 0},
        {"header smaller than the JPEG", Header(20, 15, 24) + jpeg, 0},
        {"side beyond the cap", Header(65535, 65535, 32) + jpeg, 0},
        {"8-bit depth", Header(40, 30, 8) + jpeg, 0},
        {"16-bit without a display", Header(40, 30, 16) + jpeg, 0},
        {"cut header", Header(40, 30, 24).substr(0, 4), 0},
        {"cut stream", Header(40, 30, 24) + jpeg.substr(0, jpeg.size() / 3), 0},
        {"no JPEG", Header(40, 30, 24) + "not a jpeg", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CJpegImageRecord reader(nullptr, 32);
        CBytesStream stream(c.bytes);
        EXPECT_EQ(reader.ReadThumbnail(stream.get()), c.result);
        std::unique_ptr<CImageBase> picture = reader.TakePicture();
        // A refused record must leave no picture behind, not even a partly decoded one.
        EXPECT_EQ(picture != nullptr, c.result == 1);
        if (picture) {
            EXPECT_EQ(picture->width, 40);
            EXPECT_EQ(picture->height, 30);
        }
    }
}

// A scene owns its picture: deleting the scene deletes it; a scene without picture has none.
TEST(VideoScene, OwnsItsPicture)
{
    bool deleted = false;
    {
        CVideoScene scene(1500, 4000, std::make_unique<CWatchedPicture>(&deleted));
        EXPECT_EQ(scene.start, 1500);
        EXPECT_EQ(scene.length, 4000);
        EXPECT_EQ(scene.pictureOffset, 0);
        // Checked while the scene is still alive, so the later check shows that the end of the
        // block caused the deletion.
        EXPECT_FALSE(deleted);
    }
    EXPECT_TRUE(deleted);
    CVideoScene empty;
    EXPECT_EQ(empty.start, 0);
    EXPECT_EQ(empty.length, 0);
    EXPECT_EQ(empty.picture, nullptr);
}

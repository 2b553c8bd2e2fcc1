#include "Main/core/codecs/JpegCodec.h"
#include "Main/core/codecs/JpegTransform.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/image/Yuv.h"
#include "tests/core/codecs/CodecTestSupport.h"
#include "tests/core/codecs/HostilePictures.h"
#include "tests/core/codecs/PictureFileMakers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <jpeglib.h>
#include <string_view>

namespace {

// A 32-bit picture of smooth gradients, which JPEG keeps closely.
std::unique_ptr<CRasterImage> Gradient(int width, int height, int bits = 32)
{
    auto image = std::make_unique<CRasterImage>(width, height, bits);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            std::uint8_t* p = image->pixels + y * image->pitch + x * (bits / 8);
            if (bits == 8)
            {
                p[0] = static_cast<std::uint8_t>(x * 255 / width);
                continue;
            }
            p[0] = static_cast<std::uint8_t>(x * 255 / width);
            p[1] = static_cast<std::uint8_t>(y * 255 / height);
            p[2] = 128;
        }
    return image;
}

std::unique_ptr<CRasterImage> Flat(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    SRgbColor c{r, g, b};
    return CRasterImage::CreateFilled(width, height, 32, &c);
}

Bytes Encode(CImageBase* image, int quality = 90)
{
    CMemoryStream out(nullptr, 0);
    EXPECT_EQ(SaveJpeg(image, nullptr, quality, &out), 1);
    void* data = nullptr;
    int n = out.GetBuffer(&data);
    const auto* p = static_cast<const std::uint8_t*>(data);
    return Bytes(p, p + n);
}

int MaxDifference(CImageBase* a, CImageBase* b)
{
    int worst = 0;
    for (int y = 0; y < a->height; ++y)
        for (int x = 0; x < a->width; ++x)
        {
            std::uint32_t p = PixelAt(a, x, y), q = PixelAt(b, x, y);
            for (int s = 0; s < 24; s += 8)
                worst = std::max(worst, std::abs(int((p >> s) & 0xFF) - int((q >> s) & 0xFF)));
        }
    return worst;
}

// A stream whose writes fail after `room` bytes, like a full disk.
class CFullStream : public CMemoryStream
{
public:
    explicit CFullStream(int room) : CMemoryStream(nullptr, 0), m_room(room) {}
    int Write(const void* buffer, int count) override
    {
        int n = std::min(count, m_room);
        m_room -= n;
        return n > 0 ? CMemoryStream::Write(buffer, n) : 0;
    }

private:
    int m_room;
};

} // namespace

// Encoding then decoding at full size keeps the picture closely, in 32 and 24 bits; the encoder
// answers the bytes it wrote and GetJpegSize the same count.
TEST(JpegCodec, RoundTrip)
{
    auto source = Gradient(64, 48);
    CMemoryStream out(nullptr, 0);
    CJpegCodec writer;
    ASSERT_EQ(writer.Open(nullptr, 1, &out), 1);
    int written = writer.Encode(source.get(), 95);
    ASSERT_GT(written, 0);
    EXPECT_EQ(out.GetBuffer(nullptr), written);
    EXPECT_EQ(GetJpegSize(source.get(), 95), written);
    EXPECT_LT(written, 40960); // not the memory stream's starting capacity
    EXPECT_EQ(GetJpegSize(nullptr, 95), 0);

    Bytes jpeg = Encode(source.get(), 95);
    for (int bits : {32, 24})
    {
        SCOPED_TRACE(bits);
        CBytesStream in(jpeg);
        auto image = LoadJpegImage(nullptr, bits, in.get());
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, 64);
        EXPECT_EQ(image->height, 48);
        EXPECT_LE(MaxDifference(image.get(), source.get()), 8);
    }
}

// The reduction is the largest DCT scale whose output covers the request.
TEST(JpegCodec, FitSizePicksTheDctScale)
{
    Bytes big = WithJpegFrameSize(Encode(Flat(16, 16, 10, 20, 30).get()), 4000, 3000);
    CBytesStream in(big);
    CJpegCodec codec;
    ASSERT_EQ(codec.Open(nullptr, 0, in.get()), 1);
    EXPECT_EQ(codec.width, 4000);
    EXPECT_EQ(codec.bpp, 24);
    EXPECT_EQ(codec.format, eYuv444);
    struct Case
    {
        int w, h, code, outW, outH;
    };
    const Case cases[] = {
        {160, 160, 3, 500, 375}, {5000, 5000, 0, 4000, 3000}, {400, 300, 3, 500, 375},
        {501, 375, 3, 500, 375}, {2000, 1500, 1, 2000, 1500}, {2001, 1501, 0, 4000, 3000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        int w = c.w, h = c.h;
        EXPECT_EQ(codec.FitSize(&w, &h), c.code);
        EXPECT_EQ(w, c.outW);
        EXPECT_EQ(h, c.outH);
    }
}

// A new picture keeps the image's aspect when asked; a scaled decode of a flat picture stays flat.
TEST(JpegCodec, DecodeToNewImageSizes)
{
    Bytes big = WithJpegFrameSize(Encode(Flat(16, 16, 200, 100, 50).get()), 4000, 3000);
    {
        CBytesStream in(big);
        auto kept = LoadJpegScaled(nullptr, 100, 100, 32, 0, 1, in.get());
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->width, 100);
        EXPECT_EQ(kept->height, 75);
    }
    {
        CBytesStream in(big);
        auto square = LoadJpegScaled(nullptr, 100, 100, 32, 0, 0, in.get());
        ASSERT_TRUE(square);
        EXPECT_EQ(square->width, 100);
        EXPECT_EQ(square->height, 100);
    }
    Bytes flat = Encode(Flat(160, 120, 200, 100, 50).get(), 100);
    for (auto [w, h] : {std::pair{20, 15}, std::pair{40, 30}, std::pair{33, 17}, std::pair{160, 120}})
    {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        CBytesStream in(flat);
        auto image = LoadJpegScaled(nullptr, w, h, 32, 0, 0, in.get());
        ASSERT_TRUE(image);
        ASSERT_EQ(image->width, w);
        std::uint32_t centre = PixelAt(image.get(), w / 2, h / 2);
        EXPECT_NEAR(int(centre >> 16), 200, 2);
        EXPECT_NEAR(int((centre >> 8) & 0xFF), 100, 2);
        EXPECT_NEAR(int(centre & 0xFF), 50, 2);
    }
}

// Planar outputs: the Y plane holds the luma, chroma at full size or averaged for 4:2:0, and a
// grey file fills the chroma with 128; a grey file asked for in YUV mode comes back as RGB.
TEST(JpegCodec, PlanarYuvOutputs)
{
    Bytes colour = Encode(Flat(32, 16, 255, 0, 0).get(), 100);
    for (eYuvFormat format : {eYuv444, eYuv420, eYuvGrey})
    {
        for (int w : {32, 16, 9})
        {
            SCOPED_TRACE(testing::Message() << "format " << format << " width " << w);
            CBytesStream in(colour);
            CJpegCodec codec;
            ASSERT_EQ(codec.Open(nullptr, 0, in.get()), 1);
            CYUV yuv(w, w / 2, format);
            ASSERT_EQ(codec.Read(&yuv), 1);
            // Red: Y 76, Cb 85, Cr 255 (JFIF).
            EXPECT_NEAR(yuv.buffer[yuv.yPitch + 1], 76, 3);
            EXPECT_NEAR(yuv.UPlane()[0], format == eYuvGrey ? 128 : 85, 3);
            EXPECT_NEAR(yuv.VPlane()[yuv.uPitch], format == eYuvGrey ? 128 : 255, 3);
        }
    }

    auto grey8 = Gradient(32, 16, 8);
    Bytes grey = Encode(grey8.get());
    {
        CBytesStream in(grey);
        CJpegCodec codec;
        ASSERT_EQ(codec.Open(nullptr, 0, in.get()), 1);
        EXPECT_EQ(codec.bpp, 8);
        EXPECT_EQ(codec.format, eYuvGrey);
        CYUV yuv(16, 8, eYuv444);
        ASSERT_EQ(codec.Read(&yuv), 1);
        EXPECT_EQ(yuv.UPlane()[5], 128);
    }
    CBytesStream in(grey);
    auto image = LoadJpegScaled(nullptr, -1, -1, 32, 1, 1, in.get());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->kind, eImageRaster);
}

// Planar pictures encode as colour 4:2:0 JPEGs with their values taken as Y, Cb, Cr; an 8-bit RGB
// picture as a grey JPEG.
TEST(JpegCodec, EncodesPlanarAndGrey)
{
    CYUV yuv(16, 16, eYuv420);
    std::memset(yuv.buffer, 150, static_cast<std::size_t>(yuv.ySize));
    std::memset(yuv.UPlane(), 100, static_cast<std::size_t>(yuv.uSize));
    std::memset(yuv.VPlane(), 200, static_cast<std::size_t>(yuv.vSize));
    Bytes jpeg = Encode(&yuv, 100);

    jpeg_decompress_struct d{};
    jpeg_error_mgr err{};
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    ASSERT_EQ(jpeg_read_header(&d, TRUE), JPEG_HEADER_OK);
    EXPECT_EQ(d.num_components, 3);
    EXPECT_EQ(d.comp_info[0].h_samp_factor, 2);
    EXPECT_EQ(d.comp_info[0].v_samp_factor, 2);
    EXPECT_EQ(d.comp_info[1].h_samp_factor, 1);
    EXPECT_TRUE(d.saw_JFIF_marker);
    jpeg_destroy_decompress(&d);

    CBytesStream in(jpeg);
    CJpegCodec codec;
    ASSERT_EQ(codec.Open(nullptr, 0, in.get()), 1);
    CYUV back(16, 16, eYuv444);
    ASSERT_EQ(codec.Read(&back), 1);
    EXPECT_NEAR(back.buffer[17], 150, 2);
    EXPECT_NEAR(back.UPlane()[17], 100, 2);
    EXPECT_NEAR(back.VPlane()[17], 200, 2);

    CBytesStream greyIn(Encode(Gradient(16, 16, 8).get()));
    CJpegCodec greyCodec;
    ASSERT_EQ(greyCodec.Open(nullptr, 0, greyIn.get()), 1);
    EXPECT_EQ(greyCodec.bpp, 8);
}

namespace {

// A YUY2 picture in plain memory, standing in for a display surface.
class CYuy2Memory : public CImageBase
{
public:
    CYuy2Memory(int w, int h) : CImageBase(eImageYuy2Surface), m_bytes(static_cast<std::size_t>(w) * h * 2)
    {
        width = w;
        height = h;
        bpp = 16;
        stride = pitch = w * 2;
        size = static_cast<std::int32_t>(m_bytes.size());
        for (std::size_t i = 0; i < m_bytes.size(); i += 4)
        {
            m_bytes[i] = 150;     // Y0
            m_bytes[i + 1] = 100; // U
            m_bytes[i + 2] = 150; // Y1
            m_bytes[i + 3] = 200; // V
        }
    }
    HRESULT Lock(std::uint8_t** bits) override
    {
        *bits = m_bytes.data();
        return S_OK;
    }
    HRESULT Unlock() override { return S_OK; }
    void Clear() override {}

private:
    std::vector<std::uint8_t> m_bytes;
};

} // namespace

// YUY2 surface pictures encode with their Y, U and V taken as the JPEG's Y, Cb and Cr.
TEST(JpegCodec, EncodesYuy2)
{
    CYuy2Memory surface(16, 8);
    Bytes jpeg = Encode(&surface, 100);
    CBytesStream in(jpeg);
    CJpegCodec codec;
    ASSERT_EQ(codec.Open(nullptr, 0, in.get()), 1);
    CYUV back(16, 8, eYuv444);
    ASSERT_EQ(codec.Read(&back), 1);
    EXPECT_NEAR(back.buffer[back.yPitch + 3], 150, 2);
    EXPECT_NEAR(back.UPlane()[back.uPitch + 3], 100, 2);
    EXPECT_NEAR(back.VPlane()[back.vPitch + 3], 200, 2);
}

// A file cut in the scan decodes (the library fills the rest); damaged files fail without throwing.
TEST(JpegCodec, DamagedFiles)
{
    Bytes good = Encode(Gradient(256, 256).get());
    ASSERT_GT(good.size(), 4000u); // the scan is most of the file
    {
        Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() * 3 / 4));
        CBytesStream in(cut);
        auto image = LoadJpegImage(nullptr, 32, in.get());
        EXPECT_TRUE(image);
    }
    Bytes garbled = good;
    for (std::size_t i = garbled.size() * 3 / 4; i < garbled.size() - 2; i += 7)
        garbled[i] = 0xFF;
    struct Case
    {
        const char* name;
        Bytes bytes;
        bool opens;
    };
    const std::vector<Case> cases = {
        {"empty", {}, false},
        {"garbage", Bytes(300, 0x5A), false},
        {"markers only", {0xFF, 0xD8, 0xFF, 0xD9}, false},
        {"header cut", Bytes(good.begin(), good.begin() + 20), false},
        {"width 0", WithJpegFrameSize(good, 0, 64), false},
        {"huge", WithJpegFrameSize(good, 65500, 65500), false},
        {"garbled scan", garbled, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CBytesStream in(c.bytes);
        CJpegCodec codec;
        EXPECT_EQ(codec.Open(nullptr, 0, in.get()), c.opens ? 1 : 0);
        if (c.opens)
        {
            CRasterImage image(codec.width, codec.height, 32);
            codec.Read(&image); // either answer; it must not crash or throw
        }
    }
}

// The frame header is read from the segments before the scan; a stream that ends before its scan
// has no frame to read, even where the frame header itself is whole.
TEST(JpegTransform, ReadsTheFrameOnlyBeforeAWholeScanHeader)
{
    const Bytes good = Encode(Gradient(200, 96).get());
    std::size_t scan = 2;
    while (scan + 4 <= good.size() && !(good[scan] == 0xFF && good[scan + 1] == 0xDA))
        scan += 2 + (std::size_t{good[scan + 2]} << 8 | good[scan + 3]);
    ASSERT_LT(scan + 4, good.size());
    const auto view = [](const Bytes& bytes, std::size_t n) {
        return std::string_view(reinterpret_cast<const char*>(bytes.data()), n);
    };
    SJpegFrame frame;
    ASSERT_TRUE(ReadJpegFrame(view(good, good.size()), frame));
    EXPECT_EQ(frame.width, 200);
    EXPECT_EQ(frame.height, 96);
    EXPECT_EQ(frame.colourSpace, eJpegColourYCbCr);
    EXPECT_NE(frame.sampling, eJpegSamplingUnknown);
    // The whole scan header and a little data: read; the file cut before the scan: none.
    EXPECT_TRUE(ReadJpegFrame(view(good, scan + 20), frame));
    for (std::size_t cut : {scan, scan - 40, std::size_t{20}, std::size_t{2}}) {
        SCOPED_TRACE(cut);
        EXPECT_FALSE(ReadJpegFrame(view(good, cut), frame));
    }
    EXPECT_FALSE(ReadJpegFrame("plain text, no picture", frame));
}

// A lossless turn passes over the blocks once: a stream cut short fails on the damage the pass
// reports, not again with a buffer that grows, and a whole one turns in a single pass too. The
// sink counts the blocks it is shown against the picture's blocks (4:2:0: six a 16 x 16 group).
TEST(JpegTransform, TurnsInOnePassWholeOrDamaged)
{
    struct SCounter final : IJpegBlockSink
    {
        long blocks = 0;
        int restarts = 0;
        void Blocks(const SJpegBlockStrip& strip) override { blocks += (strip.width / 8) * (strip.height / 8); }
        void Restart() override { ++restarts; }
    };
    const Bytes whole = Encode(Gradient(512, 512).get());
    const std::string_view stream(reinterpret_cast<const char*>(whole.data()), whole.size());
    for (const std::size_t size : {whole.size(), whole.size() / 2}) {
        SCOPED_TRACE(size);
        SCounter counter;
        std::string out;
        EXPECT_EQ(TurnJpegBlocks(stream.substr(0, size), SPictureTurn::FromExifOrientation(6), out, &counter),
                  size == whole.size());
        EXPECT_EQ(counter.restarts, 0);
        EXPECT_EQ(counter.blocks, 32 * 32 * 6);
    }
}

// A failed write (a full disk) ends the encoder with 0, without an exception; unsupported pictures
// and a codec opened for the other direction answer 0.
TEST(JpegCodec, EncoderFailures)
{
    auto source = Gradient(256, 256);
    CFullStream full(1000);
    CJpegCodec writer;
    ASSERT_EQ(writer.Open(nullptr, 1, &full), 1);
    EXPECT_EQ(writer.Encode(source.get(), 90), 0);

    CMemoryStream out(nullptr, 0);
    CJpegCodec sixteen;
    ASSERT_EQ(sixteen.Open(nullptr, 1, &out), 1);
    CRasterImage image16(8, 8, 16);
    EXPECT_EQ(sixteen.Encode(&image16, 90), 0);

    CBytesStream in(Encode(source.get()));
    CJpegCodec reader;
    ASSERT_EQ(reader.Open(nullptr, 0, in.get()), 1);
    EXPECT_EQ(reader.Encode(source.get(), 90), 0);
    EXPECT_EQ(reader.Read(&image16), 0);
}

// A file whose header claims far more pixels than its data holds is refused at Open, before any
// picture is made for it; a progressive file of very many scans decodes from its first hundred,
// with a warning, instead of passing over the whole image for each.
TEST(JpegCodec, BoundedByItsData)
{
    Bytes flat = Encode(Flat(16, 16, 10, 20, 30).get());
    {
        CBytesStream in(WithJpegFrameSize(flat, 16000, 12000));
        CJpegCodec codec;
        EXPECT_EQ(codec.Open(nullptr, 0, in.get()), 0);
        EXPECT_NE(codec.problem, nullptr);
    }
    {
        // Any file may claim a 4096 x 4096 picture; a truncated one decodes with the rest filled.
        CBytesStream in(WithJpegFrameSize(flat, 4096, 4096));
        CJpegCodec codec;
        EXPECT_EQ(codec.Open(nullptr, 0, in.get()), 1);
    }
    for (const SHostilePicture& file : MakeHostilePictures())
    {
        if (file.fileName != "many-scans.jpg")
            continue;
        CBytesStream in(file.bytes);
        CJpegCodec codec;
        ASSERT_EQ(codec.Open(nullptr, 0, in.get()), 1);
        CRasterImage image(64, 64, 24);
        EXPECT_EQ(codec.Read(&image), 1);
        ASSERT_NE(codec.problem, nullptr);
        EXPECT_NE(std::string(codec.problem).find("scans"), std::string::npos);
        return;
    }
    FAIL() << "the many-scan file is missing from the table";
}

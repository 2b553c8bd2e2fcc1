// The picture readers on any bytes: each opens or refuses, a header it accepts claims no more
// pixels than the file's data pays for, and decodes or fails without reading or writing out of
// bounds; a decoded picture does not depend on what its memory held before. Pictures are made only
// up to a modest size so the fuzzer spends its time in the decoders, not in allocations.

#include "Main/core/codecs/BmpCodec.h"
#include "Main/core/codecs/GdiplusImage.h"
#include "Main/core/codecs/ImageCodec.h"
#include "Main/core/codecs/JpegCodec.h"
#include "Main/core/codecs/PcxCodec.h"
#include "Main/core/codecs/TgaCodec.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/image/Yuv.h"
#include "Main/core/io/ByteStream.h"
#include "tests/fuzz/FuzzTargets.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr std::int64_t kMaxFuzzPixels = 1 << 20;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// A read stream over a copy of the input whose size is exactly the input's.
class CInputStream
{
public:
    CInputStream(const std::uint8_t* data, std::size_t size) : m_block(std::malloc(size ? size : 1))
    {
        if (size)
            std::memcpy(m_block, data, size);
        stream = new CMemoryStream(m_block, static_cast<int>(size));
    }
    ~CInputStream()
    {
        delete stream;
        std::free(m_block);
    }
    CInputStream(const CInputStream&) = delete;
    CInputStream& operator=(const CInputStream&) = delete;
    CMemoryStream* stream;

private:
    void* m_block;
};

// The pixel bytes of every row.
std::vector<std::uint8_t> PixelBytes(const CRasterImage& image)
{
    std::vector<std::uint8_t> bytes;
    const std::size_t row = static_cast<std::size_t>(image.width) * (image.bpp / 8);
    for (int y = 0; y < image.height; ++y)
    {
        const std::uint8_t* p = image.pixels + static_cast<std::ptrdiff_t>(y) * image.pitch;
        bytes.insert(bytes.end(), p, p + row);
    }
    return bytes;
}

template <class Codec>
int FuzzCodec(const std::uint8_t* data, std::size_t size, std::initializer_list<int> depths)
{
    if (size > INT_MAX / 2)
        return 0;
    for (int bits : depths)
    {
        // Decoded twice, into memory of zeros and of ones: every pixel byte must come out alike.
        int results[2] = {0, 0};
        std::vector<std::uint8_t> pixels[2];
        for (int pass = 0; pass < 2; ++pass)
        {
            CInputStream in(data, size);
            Codec codec;
            if (!codec.Open(nullptr, 0, in.stream))
                return 0;
            Check(codec.width > 0 && codec.height > 0);
            Check(std::int64_t{codec.width} * codec.height <=
                  MaxPixelsForData(static_cast<std::int64_t>(size)));
            if (std::int64_t{codec.width} * codec.height > kMaxFuzzPixels)
                return 0;
            CRasterImage image(codec.width, codec.height, bits);
            if (!image.pixels)
                return 0;
            std::memset(image.pixels, pass ? 0xFF : 0, static_cast<std::size_t>(image.size));
            results[pass] = codec.Read(&image);
            pixels[pass] = PixelBytes(image);
        }
        Check(results[0] == results[1]);
        if (results[0])
            Check(pixels[0] == pixels[1]);
    }
    return 0;
}

} // namespace

int FuzzBmp(const std::uint8_t* data, std::size_t size)
{
    return FuzzCodec<CBmpCodec>(data, size, {32, 24, 8});
}

int FuzzTga(const std::uint8_t* data, std::size_t size)
{
    return FuzzCodec<CTgaReader>(data, size, {32, 24});
}

int FuzzPcx(const std::uint8_t* data, std::size_t size)
{
    return FuzzCodec<CPcxReader>(data, size, {32, 24});
}

// Full size when small, a scaled RGB decode and a scaled 4:2:0 decode; a decoded picture encodes.
int FuzzJpeg(const std::uint8_t* data, std::size_t size)
{
    if (size > INT_MAX / 2)
        return 0;
    for (int road = 0; road < 3; ++road)
    {
        CInputStream in(data, size);
        CJpegCodec codec;
        if (!codec.Open(nullptr, 0, in.stream))
            return 0;
        Check(codec.width > 0 && codec.height > 0 && (codec.bpp == 8 || codec.bpp == 24 || codec.bpp == 32));
        Check(std::int64_t{codec.width} * codec.height <=
              MaxPixelsForData(static_cast<std::int64_t>(size)));
        // The library keeps whole coefficient planes for some files: bound the image itself.
        if (std::int64_t{codec.width} * codec.height > 16 * kMaxFuzzPixels)
            return 0;
        if (road == 0)
        {
            if (std::int64_t{codec.width} * codec.height > kMaxFuzzPixels)
                continue;
            CRasterImage image(codec.width, codec.height, 32);
            if (image.pixels && codec.Read(&image))
                Check(GetJpegSize(&image, 75) > 0);
        }
        else if (road == 1)
        {
            CRasterImage image(37, 23, 24);
            codec.Read(&image);
        }
        else
        {
            CYUV image(33, 17, eYuv420);
            codec.Read(&image);
        }
    }
    return 0;
}

namespace {

// PNG, GIF, TIFF, WMF and EMF share one reader that tells them apart by their first bytes; each target
// keeps to its own format so the fuzzer's time goes to that format's library.
int FuzzPictureLibrary(const std::uint8_t* data, std::size_t size)
{
    CGdiplusImage image(data, size, 32, kMaxFuzzPixels);
    std::uint8_t* bits = nullptr;
    if (image.status == CGdiplusImage::kStatusOk)
    {
        Check(image.width > 0 && image.height > 0 && SUCCEEDED(image.Lock(&bits)) && bits);
        // Every byte of the locked rows is readable.
        volatile std::uint8_t sink = 0;
        for (int y = 0; y < image.height; ++y)
            sink = sink ^ bits[static_cast<std::ptrdiff_t>(y) * image.pitch + image.width * 4 - 1];
        image.Unlock();
    }
    else
        Check(FAILED(image.Lock(&bits)) && !bits);
    return 0;
}

bool StartsWith(const std::uint8_t* data, std::size_t size, const char* magic, std::size_t n)
{
    return size >= n && std::memcmp(data, magic, n) == 0;
}

} // namespace

int FuzzPng(const std::uint8_t* data, std::size_t size)
{
    return StartsWith(data, size, "\x89PNG", 4) ? FuzzPictureLibrary(data, size) : 0;
}

int FuzzGif(const std::uint8_t* data, std::size_t size)
{
    return StartsWith(data, size, "GIF8", 4) ? FuzzPictureLibrary(data, size) : 0;
}

int FuzzTiff(const std::uint8_t* data, std::size_t size)
{
    return StartsWith(data, size, "II*", 3) || StartsWith(data, size, "MM\0", 3) ? FuzzPictureLibrary(data, size) : 0;
}

int FuzzWmf(const std::uint8_t* data, std::size_t size)
{
    const bool placeable = StartsWith(data, size, "\xD7\xCD\xC6\x9A", 4);
    const bool plain = size >= 4 && (data[0] == 1 || data[0] == 2) && data[1] == 0 && data[2] == 9 && data[3] == 0;
    return placeable || plain ? FuzzPictureLibrary(data, size) : 0;
}

int FuzzEmf(const std::uint8_t* data, std::size_t size)
{
    return size >= 44 && data[0] == 1 && data[1] == 0 && data[2] == 0 && data[3] == 0 &&
                   std::memcmp(data + 40, " EMF", 4) == 0
               ? FuzzPictureLibrary(data, size)
               : 0;
}

#ifdef TAVELOR_FUZZ_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return TAVELOR_FUZZ_ENTRY(data, size);
}
#endif

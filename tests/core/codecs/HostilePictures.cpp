/*
 * Builds small picture files in memory whose headers claim far more than their data holds, or
 * whose data costs much to decode, and measures what loading one of them costs. Byte builders for
 * the formats feed two tables of finished pictures, one of small files and one of files just under
 * 1 MB. LoadInChild writes an entry to disk, forks, decodes it in the child and receives the
 * result over a pipe, so a crash or an endless decode ends the child and not the test run. Memory
 * is measured in one of two ways, chosen when compiling: heap hooks under AddressSanitizer,
 * otherwise the kernel's figures in /proc.
 */
#include "tests/core/codecs/HostilePictures.h"

#include "Main/core/codecs/ImageFile.h"
#include "Main/core/codecs/JpegCodec.h"
#include "Main/core/codecs/PcxCodec.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/io/ByteStream.h"
#include "tests/core/codecs/CodecTestSupport.h"
#include "tests/core/codecs/PictureFileMakers.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string_view>

#include <jpeglib.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer with this macro, while Clang answers through __has_feature. The
// Clang test is nested because a preprocessor without __has_feature could not parse the call, even
// behind a defined() on the same line.
#define TAVELOR_HEAP_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVELOR_HEAP_HOOKS 1
#endif
#endif

#ifdef TAVELOR_HEAP_HOOKS
// Declared by hand with C linkage; the AddressSanitizer runtime supplies both functions, so they
// can be named only in a build that links it.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                        void (*)(const volatile void*));
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void*);
// Says what peakBytes means in this build. The two measures differ in kind, so figures from a
// sanitizer build and a plain build do not compare.
const char* const kPeakMeasure = "heap bytes held at once";
#else
const char* const kPeakMeasure = "resident set growth";
#endif

namespace {

// PNG stores its numbers with the highest byte first, unlike Put32 of the test support. For
// example 16000 = 0x3E80 becomes 0, 0, 0x3E, 0x80.
void PutBig32(Bytes& b, std::uint32_t v)
{
    PutAll(b, {v >> 24, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF});
}

// ---- BMP, TGA, PCX ----

// A grey PCX (no trailing palette) of `bitsPerPlane`.
Bytes Pcx(int width, int height, int planes, int bitsPerPlane, int bytesPerLine, const Bytes& data)
{
    // The file is built first and the depth patched in afterwards: byte 3 of a PCX header holds
    // the bits per pixel of one plane.
    Bytes b = MakePcx(width, height, planes, bytesPerLine, 2, data, false);
    b[3] = static_cast<std::uint8_t>(bitsPerPlane);
    return b;
}

// ---- JPEG ----

Bytes FlatJpeg(int width, int height)
{
    const SRgbColor colour{90, 140, 200};
    auto picture = CRasterImage::CreateFilled(width, height, 32, &colour);
    CMemoryStream out(nullptr, 0);
    SaveJpeg(picture.get(), nullptr, 90, &out);
    void* data = nullptr;
    const int n = out.GetBuffer(&data);
    const auto* p = static_cast<const std::uint8_t*>(data);
    // The pointer belongs to the stream's buffer, so the bytes are copied into the result before
    // `out` goes out of scope.
    return Bytes(p, p + n);
}

// A small progressive JPEG (grey, or colour 4:2:0), its scans counted.
Bytes ProgressiveJpeg(bool colour, int& scans)
{
    constexpr int kSide = 16;
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    // The standard error manager ends the process on a fatal error, which is why none of the calls
    // below is checked.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = kSide;
    c.image_height = kSide;
    c.input_components = colour ? 3 : 1;
    c.in_color_space = colour ? JCS_RGB : JCS_GRAYSCALE;
    // The order matters: the defaults are derived from in_color_space, so that comes first, and
    // they also clear any scan script, so the progression is set after them. For RGB input the
    // defaults choose YCbCr with halved chroma, which gives the 4:2:0 layout.
    jpeg_set_defaults(&c);
    jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    // Wide enough for three samples a pixel, 48 in all; for a grey picture the library reads only
    // the first 16.
    std::vector<JSAMPLE> row(kSide * 3);
    for (int y = 0; y < kSide; ++y)
    {
        for (std::size_t x = 0; x < row.size(); ++x)
            row[x] = static_cast<JSAMPLE>((x * 13 + y * 7) & 0xFF);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // jpeg_mem_dest allocates the buffer with malloc and leaves it to the caller. Its address and
    // size are final only after jpeg_finish_compress, hence the copy here and the free after it.
    Bytes jpeg(buffer, buffer + size);
    std::free(buffer);
    scans = 0;
    // Counts start-of-scan markers. Entropy-coded data cannot imitate one, because JPEG follows
    // each 0xFF data byte there with a zero.
    for (std::size_t i = 0; i + 1 < jpeg.size(); ++i)
        scans += jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA;
    return jpeg;
}

// The progressive JPEG with its last scan repeated until the file has `scans` scans, or until it is
// `bytes` long: each repeat is a few bytes, but the decoder passes over the whole image for every
// scan.
Bytes ManyScanJpeg(int scans, bool colour = false, std::size_t bytes = 0)
{
    int found = 0;
    const Bytes jpeg = ProgressiveJpeg(colour, found);
    // The last scan runs from its SOS marker to the end-of-image marker.
    std::size_t last = 0;
    for (std::size_t i = 0; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA)
            last = i;
    // Any tables the scan needs stand before its marker and stay in force, so the copies can do
    // without them. The 2 bytes cut off are the end-of-image marker, which is put back once at the
    // very end.
    const Bytes scan(jpeg.begin() + static_cast<std::ptrdiff_t>(last), jpeg.end() - 2);
    Bytes out(jpeg.begin(), jpeg.end() - 2);
    // A nonzero `bytes` takes precedence and `scans` is then ignored; the 2 added bytes keep room
    // for the end marker, so the repeats never push the file past the limit. Otherwise counting
    // starts from the scans already there: with 6 found and 1000 wanted, 994 copies are added.
    for (int i = found; bytes ? out.size() + scan.size() + 2 <= bytes : i < scans; ++i)
        out.insert(out.end(), scan.begin(), scan.end());
    PutAll(out, {0xFF, 0xD9});
    return out;
}

// ---- PNG ----

void PngChunk(Bytes& png, const char* type, const Bytes& data)
{
    PutBig32(png, static_cast<std::uint32_t>(data.size()));
    // The checksum covers the type and the data but not the length, so its start is noted after
    // the length is written. `type` must have at least four characters.
    const std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    PutBig32(png, static_cast<std::uint32_t>(crc32(0, png.data() + start, static_cast<uInt>(png.size() - start))));
}

// `count` zero bytes, deflated, made without holding them.
Bytes DeflatedZeros(std::size_t count)
{
    // Feeds one shared block of zeros again and again: 70000 bytes go in as 65536 without a flush,
    // then 4464 with Z_FINISH. A count of 0 skips the loop and returns no bytes at all, not an
    // empty zlib stream, so callers pass at least 1.
    z_stream z{};
    deflateInit(&z, 9);
    const Bytes zeros(65536, 0);
    Bytes out;
    std::uint8_t chunk[65536];
    while (count > 0 || z.avail_in > 0)
    {
        const std::size_t n = std::min(count, zeros.size());
        z.next_in = const_cast<Bytef*>(zeros.data());
        z.avail_in = static_cast<uInt>(n);
        count -= n;
        const int flush = count == 0 ? Z_FINISH : Z_NO_FLUSH;
        // A completely filled output chunk may mean that more is waiting, so deflate is called
        // again until it leaves room. By then the input is used up too, and next_in can be set
        // afresh for the next block.
        do
        {
            z.next_out = chunk;
            z.avail_out = sizeof chunk;
            deflate(&z, flush);
            out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
        } while (z.avail_out == 0);
        if (flush == Z_FINISH)
            break;
    }
    deflateEnd(&z);
    return out;
}

// `imageBytes` is the size of the image data before deflating and is independent of the claimed
// width and height. The default of 1 covers just the filter byte of the first row. The extra chunk
// goes between the header and the image data.
Bytes Png(std::uint32_t width, std::uint32_t height, int bitDepth, int colourType, const Bytes& extraChunkData = {},
          const char* extraChunk = nullptr, std::size_t imageBytes = 1)
{
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    PutBig32(header, width);
    PutBig32(header, height);
    // The three zeros select deflate, the standard filters and no interlacing.
    PutAll(header, {static_cast<unsigned>(bitDepth), static_cast<unsigned>(colourType), 0, 0, 0});
    PngChunk(png, "IHDR", header);
    if (extraChunk)
        PngChunk(png, extraChunk, extraChunkData);
    PngChunk(png, "IDAT", DeflatedZeros(imageBytes));
    PngChunk(png, "IEND", {});
    return png;
}

// ---- GIF ----

// A two-colour screen and one frame whose data is a single pixel.
Bytes Gif(int screenW, int screenH, int frameW, int frameH)
{
    Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
    Put16(b, static_cast<unsigned>(screenW));
    Put16(b, static_cast<unsigned>(screenH));
    // 0x80 announces a global colour table of two entries, black and white, which follow the
    // background index and the aspect byte.
    PutAll(b, {0x80, 0, 0, 0, 0, 0, 255, 255, 255});
    Put8(b, 0x2C);
    Put16(b, 0);
    Put16(b, 0);
    Put16(b, static_cast<unsigned>(frameW));
    Put16(b, static_cast<unsigned>(frameH));
    // No colour table of its own and no interlacing. The codes after it are packed from the lowest
    // bit up: clear is 4, the index 0 and the end 5, so 4 + (0 << 3) + (5 << 6) = 0x144, stored as
    // 0x44, 0x01.
    Put8(b, 0);
    // Code size 2; clear, index 0, end of information, 3 bits each.
    PutAll(b, {2, 2, 0x44, 0x01, 0, 0x3B});
    return b;
}

// ---- TIFF ----

struct STiffTag
{
    unsigned tag;
    unsigned type; // 3 short, 4 long
    // Stored inside the directory entry itself; for a short only the low 16 bits are written.
    std::uint32_t value;
};

// A little-endian TIFF of one directory; the tags hold single values. `pixels` follow the
// directory; a strip offset of 0 points at them.
Bytes Tiff(std::vector<STiffTag> tags, const Bytes& pixels)
{
    Bytes b = {'I', 'I', 42, 0};
    Put32(b, 8);
    // The file header takes 8 bytes, the entry count 2, each entry 12 and the offset of the next
    // directory 4. With the nine tags of GreyTiffTags the pixels start at 8 + 2 + 108 + 4 = 122.
    const std::uint32_t pixelStart = static_cast<std::uint32_t>(8 + 2 + tags.size() * 12 + 4);
    Put16(b, static_cast<unsigned>(tags.size()));
    for (const STiffTag& t : tags)
    {
        Put16(b, t.tag);
        Put16(b, t.type);
        Put32(b, 1);
        // Tag 273 is the strip offset, which depends on the number of tags and is therefore filled
        // in here.
        const std::uint32_t v = t.tag == 273 && t.value == 0 ? pixelStart : t.value;
        if (t.type == 3)
        {
            // A short sits at the low end of the 4-byte value field, and the rest is padded so
            // that each entry stays 12 bytes long.
            Put16(b, v);
            Put16(b, 0);
        }
        else
            Put32(b, v);
    }
    // No further directory follows.
    Put32(b, 0);
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

// The tags are in ascending order, as TIFF requires. Rows per strip (278) equals the height, so a
// single strip holds the picture, and its byte count (279) is whatever the caller claims,
// regardless of the data really supplied. Compression 1 is none and 8 is deflate.
std::vector<STiffTag> GreyTiffTags(std::uint32_t width, std::uint32_t height, std::uint32_t stripBytes,
                                   unsigned samples = 1, unsigned compression = 1)
{
    return {{256, 4, width}, {257, 4, height}, {258, 3, 8}, {259, 3, compression}, {262, 3, 1}, {273, 4, 0},
            {277, 3, samples}, {278, 4, height}, {279, 4, stripBytes}};
}

// ---- WMF ----

Bytes Wmf(unsigned frameRight, unsigned frameBottom)
{
    Bytes b = WmfPlaceableHeader(frameRight, frameBottom);
    for (unsigned w : {1u, 9u, 0x300u})
        Put16(b, w);
    // Sizes are counted in 16-bit words and leave out the placeable header: 9 for the header plus
    // 3 for the end record make 12. The largest record is the end record itself, 3 words.
    Put32(b, 12);
    Put16(b, 0);
    Put32(b, 3);
    Put16(b, 0);
    Put32(b, 3); // end record
    Put16(b, 0);
    return b;
}

} // namespace

// Builds the table afresh on each call. The lambdas make a well-formed file first and then
// overwrite single header bytes, so the claim under test is the part that disagrees with the rest.
std::vector<SHostilePicture> MakeHostilePictures()
{
    const Bytes greyPalette = {0, 0, 0, 0, 255, 255, 255, 0};
    const Bytes jpeg = FlatJpeg(16, 16);
    return {
        {"bmp", "run-length, claims 16000 x 12000", "claim-rle8.bmp",
         MakeBmp(16000, 12000, 8, 1, greyPalette, {255, 1, 255, 0, 0, 0, 0, 1}), false},
        {"bmp", "24-bit, claims 16000 x 12000 with 6 pixel bytes", "claim-rgb.bmp",
         MakeBmp(16000, 12000, 24, 0, {}, {1, 2, 3, 4, 5, 6}), false},
        {"bmp", "bit fields, claims 16000 x 12000", "claim-fields.bmp",
         MakeBmp(16000, 12000, 16, 3, {0, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0}, {1, 2}), false},
        {"bmp", "run-length 4096 x 4096 that ends at once", "ends-at-once.bmp",
         MakeBmp(4096, 4096, 4, 2, greyPalette, {0, 1}), true},
        {"bmp", "run-length jump far past the end", "jump-past-end.bmp",
         MakeBmp(64, 64, 8, 1, greyPalette, {3, 1, 0, 2, 255, 255, 0, 2, 255, 255, 4, 1}), true},
        {"bmp", "OS/2 header", "os2.bmp", MakeBmp(2, 2, 24, 0, {}, Bytes(16, 7), 12), false},

        {"tga", "run-length, claims 16000 x 12000 with one packet", "claim-rle.tga",
         MakeTga(10, 16000, 12000, 24, 0, {0xFF, 1, 2, 3}), false},
        {"tga", "uncompressed, claims 16000 x 12000", "claim-raw.tga", MakeTga(2, 16000, 12000, 32, 0, {1, 2, 3, 4}),
         false},
        {"tga", "colour map claims 65535 entries in 29 bytes", "huge-map.tga",
         [] {
             Bytes tga = MakeTga(1, 2, 2, 8, 0, {0, 1, 2, 3, 4, 5, 6, 7}, {1, 2, 3});
             tga[5] = tga[6] = 0xFF; // the map's length
             return tga;
         }(),
         false},
        {"tga", "run crosses the end of a row", "run-across-rows.tga",
         MakeTga(10, 2, 2, 24, 0, {0x82, 1, 2, 3, 0x00, 4, 5, 6}), false},

        {"pcx", "three planes, claims 16000 x 12000", "claim.pcx", Pcx(16000, 12000, 3, 8, 16000, {0xFF, 9}), false},
        {"pcx", "rows of 65535 bytes for 2 pixels", "long-rows.pcx", Pcx(2, 8, 1, 8, 65535, {0xFF, 9, 0xFF, 9}),
         false},
        {"pcx", "4 bits per pixel", "four-bit.pcx", Pcx(8, 8, 1, 4, 4, Bytes(32, 0x11)), false},

        {"jpeg", "flat 16 x 16, frame claims 16000 x 12000", "claim.jpg", WithJpegFrameSize(jpeg, 16000, 12000), false},
        {"jpeg", "flat 16 x 16, frame claims 65500 x 65500", "claim-max.jpg", WithJpegFrameSize(jpeg, 65500, 65500),
         false},
        {"jpeg", "flat 16 x 16, frame claims 4000 x 3000 (ends early)", "ends-early.jpg",
         WithJpegFrameSize(jpeg, 4000, 3000), true},
        {"jpeg", "progressive of 1000 scans, claims 2048 x 2048", "many-scans.jpg",
         WithJpegFrameSize(ManyScanJpeg(1000), 2048, 2048), true},

        {"png", "claims 16000 x 12000", "claim.png", Png(16000, 12000, 8, 2), false},
        {"png", "chunk claims 2 GB", "huge-chunk.png",
         [] {
             Bytes png = Png(1, 1, 8, 0);
             // The signature takes 8 bytes and the header chunk 4 + 4 + 13 + 4 = 25, so the next
             // chunk begins at 33. Its length is big-endian, so changing the first byte alone
             // raises it above 2 billion.
             png[33] = 0x7F; // the length of the chunk after the header
             return png;
         }(),
         false},
        {"png", "text chunk inflating to 16 MB", "text-bomb.png",
         [] {
             // A one-letter keyword, its terminating zero and compression method 0, the layout a
             // zTXt chunk needs before its deflated text.
             Bytes text = {'k', 0, 0};
             const Bytes zipped = DeflatedZeros(16 << 20);
             text.insert(text.end(), zipped.begin(), zipped.end());
             // Two bytes of image data, a filter byte and one grey sample, are all that a 1 x 1
             // picture needs, so the text is the only unusual part.
             return Png(1, 1, 8, 0, text, "zTXt", 2);
         }(),
         true},
        {"png", "claims 4096 x 4096 with one row of data", "short-data.png", Png(4096, 4096, 8, 0, {}, nullptr, 4097),
         false},

        {"gif", "screen claims 16000 x 12000", "claim-screen.gif", Gif(16000, 12000, 1, 1), false},
        {"gif", "frame claims 65535 x 65535 on a small screen", "claim-frame.gif", Gif(4, 4, 65535, 65535), false},

        {"tiff", "claims 16000 x 12000", "claim.tif", Tiff(GreyTiffTags(16000, 12000, 192000000), Bytes(16, 1)),
         false},
        {"tiff", "strip claims 4 GB for 16 x 16 pixels", "huge-strip.tif",
         Tiff(GreyTiffTags(16, 16, 0xFFFFFFF0u), Bytes(256, 9)), true},
        {"tiff", "4096 x 4096 of 200 samples a pixel in one strip", "many-samples.tif",
         Tiff(GreyTiffTags(4096, 4096, 0xFFFFFFF0u, 200), Bytes(64, 1)), false},
        {"tiff", "the same deflated", "many-samples-deflated.tif",
         Tiff(GreyTiffTags(4096, 4096, 64, 200, 8), Bytes(64, 1)), false},

        {"wmf", "frame claims 32000 x 32000 units", "claim.wmf", Wmf(32000, 32000), false},

        {"emf", "frame claims 2 x 2 metres", "claim.emf", Emf(200000, 200000), false},
        {"emf", "bitmap claims 4096 x 4096 with 12 bytes", "claim-bitmap.emf",
         Emf(2646, 2646, EmfStretchDibits(4096, 4096, 24, Bytes(12, 0x80))), false},
        {"emf", "header's description lies near the file's end", "far-description.emf",
         [] {
             // The record's size is 0x1C4 = 452, which is 12 bytes of fields plus the 440 of data
             // (0x1B8).
             Bytes comment;
             PutAll(comment, {70, 0, 0, 0, 0xC4, 1, 0, 0, 0xB8, 1, 0, 0}); // a comment of 440 bytes
             comment.insert(comment.end(), 440, 0x41);
             Bytes emf = Emf(2646, 2646, comment);
             const std::size_t at = emf.size() - 28;
             // Bytes 64 and 65 are the low half of the header's little-endian description offset,
             // which now points 28 bytes before the end of the file.
             emf[64] = static_cast<std::uint8_t>(at);
             emf[65] = static_cast<std::uint8_t>(at >> 8);
             return emf;
         }(),
         false},
        {"emf", "record runs past the end", "past-end.emf",
         [] {
             Bytes emf = Emf(2646, 2646, EmfStretchDibits(2, 2, 24, Bytes(16, 0x80)));
             emf[88 + 4] = 0xF0; // the bitmap record's size
             return emf;
         }(),
         false},
        {"emf", "1 MB of 41,600 rectangles over a 4096 x 4096 frame", "many-rectangles.emf",
         [] {
             Bytes rectangles;
             // Each record is six 32-bit values, 24 bytes, so the loop stops at 41659 records or
             // 999816 bytes. The 200 bytes held back leave room for what Emf puts around them.
             while (rectangles.size() < 1000000 - 200)
                 for (std::uint32_t v : {43u, 24u, 0u, 0u, 4095u, 4095u})
                     Put32(rectangles, v);
             // The frame is in hundredths of a millimetre: 108373 is about 42.67 inches, or 4096
             // pixels at 96 to the inch.
             return Emf(108373, 108373, rectangles);
         }(),
         true},
        {"emf", "2 x 2 bitmap stretched over 100 x 100 pixels", "small-bitmap.emf",
         Emf(2646, 2646, EmfStretchDibits(2, 2, 24, Bytes(16, 0x80))), true},
    };
}

std::vector<SHostilePicture> MakeLargeHostilePictures()
{
    // Just under 1 MB, each claiming about the most pixels such a file may: 30 a byte of data.
    constexpr std::size_t kBytes = 1000000;
    // The scan count of 0 is not used, since a byte limit is given.
    const Bytes jpeg = ManyScanJpeg(0, true, kBytes);

    // The image data of the PNG: empty stored blocks, which cost bytes but give nothing, then the
    // rows of zeros, so the whole picture decodes from data of the size it needs.
    constexpr std::uint32_t kPngW = 5400, kPngH = 5400;
    // Each row is a filter byte and 4 bytes a pixel, 21601 bytes, so the zeros amount to 116645400
    // bytes before deflating.
    const Bytes rows = DeflatedZeros(std::size_t{kPngH} * (1 + 4 * kPngW));
    Bytes idat = {0x78, 0x01};
    // Each block is five bytes: a stored, non-final block header, length 0 and its complement
    // 0xFFFF. A stored block ends on a byte boundary, so the deflated rows can be appended
    // directly. The 100 bytes held back cover the signature and the chunk framing, 57 bytes in
    // all.
    while (idat.size() + rows.size() < kBytes - 100)
        PutAll(idat, {0, 0, 0, 0xFF, 0xFF});
    // The zlib header is already at the front of `idat`. The checksum at the end of `rows` still
    // holds, because the empty blocks add nothing to the output.
    idat.insert(idat.end(), rows.begin() + 2, rows.end()); // its own header left out
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    PutBig32(header, kPngW);
    PutBig32(header, kPngH);
    PutAll(header, {8, 6, 0, 0, 0});
    PngChunk(png, "IHDR", header);
    PngChunk(png, "IDAT", idat);
    PngChunk(png, "IEND", {});

    // Runs of 255 pixels, more than enough to fill every row.
    Bytes runs;
    // Ends with 499950 runs, or 127487250 pixels, over four times the 6000 x 4980 = 29880000
    // claimed.
    while (runs.size() < kBytes - 100)
        PutAll(runs, {255, 1});
    const Bytes greyPalette = {0, 0, 0, 0, 255, 255, 255, 0};

    return {
        {"jpeg", "1 MB progressive 4:2:0 of many scans, claims 29.9 MP", "large-progressive.jpg",
         WithJpegFrameSize(jpeg, 6000, 4980), true},
        {"png", "1 MB, decodes to 29.2 MP of RGBA", "large.png", png, true},
        {"bmp", "1 MB of runs, claims 29.9 MP", "large-runs.bmp", MakeBmp(6000, 4980, 8, 1, greyPalette, runs), true},
    };
}

namespace {

#ifdef TAVELOR_HEAP_HOOKS
// Bytes allocated less bytes released since the hooks went in. It is signed because a block
// allocated earlier may be released while counting, which can take the sum below zero.
std::int64_t g_heldBytes = 0;
std::int64_t g_peakBytes = 0;

// Runs inside the allocator, so it does plain arithmetic only; an allocation made here would call
// the hook again.
void CountAllocation(const volatile void* block, std::size_t size)
{
    if (block)
        g_heldBytes += static_cast<std::int64_t>(size);
    g_peakBytes = std::max(g_peakBytes, g_heldBytes);
}

void CountRelease(const volatile void* block)
{
    // The hook receives only the address, so the size is asked of the allocator, which still knows
    // the block because the hook runs before the release.
    if (block)
        g_heldBytes -= static_cast<std::int64_t>(__sanitizer_get_allocated_size(block));
}
#else
// A field of /proc/self/status in bytes.
std::int64_t StatusBytes(std::string_view field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with(field))
            return std::atoll(line.c_str() + field.size()) * 1024;
    return 0;
}
#endif

// Processor time of this process, not time on the clock, so waiting for the disk or for other
// processes does not count.
double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// PCX files go through their own reader, which must open the file before the decoder may use it.
// For either path only whether a picture came back is reported.
bool LoadFile(const std::string& path, bool pcx)
{
    if (!pcx)
        return LoadImageFile(path.c_str(), -1, -1, 0, 32, 1) != nullptr;
    CPcxReader reader;
    return reader.Open(path.c_str(), 0, nullptr) && DecodeImageScaled(&reader, -1, -1, 32, 1) != nullptr;
}

} // namespace

// Returns a default SLoadCost when the pipe or the fork fails, or when the child ends before
// reporting. The picture file is left in `folder`.
SLoadCost LoadInChild(const SHostilePicture& file, const std::string& folder, int guardSeconds)
{
    const std::string path = folder + "/" + file.fileName;
    WriteFileBytes(path, file.bytes);
    const bool pcx = file.reader == "pcx";
    int channel[2];
    if (pipe(channel) != 0)
        return {};
    // The child inherits a copy of every unwritten stdio buffer, so without this flush the same
    // text could appear twice.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0)
    {
        close(channel[0]);
        // If the load takes longer than this on the clock, SIGALRM with its default action ends
        // the child.
        alarm(static_cast<unsigned>(guardSeconds));
        // The readers say why they refuse; the table says what they answered.
        if (FILE* quiet = std::freopen("/dev/null", "w", stderr); !quiet)
            _exit(1);
        SLoadCost cost;
#ifdef TAVELOR_HEAP_HOOKS
        // Installed in the child, after the setup and just before the load, so earlier allocations
        // are not added and the parent's allocator stays unhooked.
        __sanitizer_install_malloc_and_free_hooks(CountAllocation, CountRelease);
        const double start = CpuSeconds();
        cost.decoded = LoadFile(path, pcx);
        cost.cpuSeconds = CpuSeconds() - start;
        cost.peakBytes = g_peakBytes;
#else
        // The peak of the resident set starts again from what the child holds now.
        if (FILE* clear = std::fopen("/proc/self/clear_refs", "w"))
        {
            std::fputs("5", clear);
            std::fclose(clear);
        }
        // Read after the peak was reset, so the difference below is the growth during the load and
        // not the size inherited from the parent.
        const std::int64_t before = StatusBytes("VmRSS:");
        const double start = CpuSeconds();
        cost.decoded = LoadFile(path, pcx);
        cost.cpuSeconds = CpuSeconds() - start;
        cost.peakBytes = StatusBytes("VmHWM:") - before;
#endif
        cost.finished = true;
        // The struct travels as raw bytes, which works because both ends are the same program. It
        // is small enough for the pipe to pass in one piece.
        const bool sent = write(channel[1], &cost, sizeof cost) == static_cast<ssize_t>(sizeof cost);
        // _exit skips the exit handlers and static destructors copied from the test program, which
        // belong to the parent.
        _exit(sent ? 0 : 1);
    }
    // The parent must drop its own write end before reading; otherwise a child that died without
    // writing would leave read waiting forever instead of returning 0.
    close(channel[1]);
    SLoadCost cost;
    if (child > 0)
    {
        if (read(channel[0], &cost, sizeof cost) != static_cast<ssize_t>(sizeof cost))
            cost = {};
        int status = 0;
        // Waiting also collects the ended child, so no zombie process stays behind for each
        // picture.
        waitpid(child, &status, 0);
        // A report that arrived is not enough: a child ended by a signal or with a nonzero code
        // counts as not finished.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            cost.finished = false;
    }
    close(channel[0]);
    return cost;
}

/*
 * Decodes PNG, GIF, TIFF, WMF and EMF bytes into rows that Lock hands out, and writes 24- and
 * 32-bit pictures as PNG. The constructors pass the file's bytes to Decode, which picks a decoder
 * by the leading bytes. The decoder fills an SDecoded with 32-bit rows, a WMF going through a PNG
 * first. Decode then sets the layout and moves that buffer into m_rows, packing it to 24 bits when
 * asked. Failures end as a status, and exceptions during decoding are turned into one by the
 * constructors. EncodePng stands apart and works on a CImageBase through its Lock and Unlock.
 */
#include "Main/core/codecs/GdiplusImage.h"

#include "Main/core/codecs/ByteCursor.h"
#include "Main/core/codecs/EmfRender.h"
#include "Main/core/codecs/ImageCodec.h"
#include "Main/core/codecs/WmfRender.h"
#include "Main/core/io/ByteStream.h"
#include "Main/core/util/MyError.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include <gif_lib.h>
#include <png.h>
#include <tiffio.h>

namespace {

// Files above this size are not read into memory.
constexpr std::int64_t kMaxFileBytes = std::int64_t{1} << 30;

// A decoded file: top-down rows of blue, green, red, alpha.
struct SDecoded
{
    int width = 0;
    int height = 0;
    int fileDepth = 0;
    // Decode sets this before a decoder runs; left at 0 it would make Allocate refuse every
    // picture.
    std::int64_t maxPixels = 0;
    std::vector<std::uint8_t> bgra;
    const char* problem = nullptr; // why the file was refused, or what a partial decode left out

    // Makes the picture, all transparent black, when the file's `dataBytes` pay for its pixels.
    bool Allocate(std::int64_t w, std::int64_t h, std::int64_t dataBytes)
    {
        // Must come first: it bounds both sides, so the products below cannot overflow 64 bits.
        if (!IsImageSizeBackedByData(w, h, dataBytes))
        {
            problem = kClaimExceedsData;
            return false;
        }
        // The caller's own limit was passed, which is no fault of the file, so `problem` stays
        // null.
        if (w * h > maxPixels)
            return false;
        width = static_cast<int>(w);
        height = static_cast<int>(h);
        // The zeros matter: the GIF and TIFF decoders leave pixels they have no colour for
        // untouched, and those must read as transparent black.
        bgra.assign(static_cast<std::size_t>(w * h * 4), 0);
        return true;
    }
};

std::uint32_t BigEndian32(const std::uint8_t* p)
{
    // Each byte is widened before its shift, since a promoted int would take a high first byte
    // into its sign bit. Bytes 0, 0, 1, 2 give 258.
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// ---- PNG ----

// The bytes of image data (IDAT chunks), or -1 when a chunk does not fit in what is left of the
// file: the library allocates a chunk's declared length before it reads it.
std::int64_t PngImageDataBytes(const std::uint8_t* data, std::size_t size)
{
    std::int64_t imageData = 0;
    // Chunks start after the 8-byte signature.
    std::size_t at = 8;
    while (at < size)
    {
        // A chunk takes 12 bytes besides its data: length, type and checksum, four each. This test
        // also keeps the subtraction below from wrapping.
        if (size - at < 12)
            return -1;
        const std::uint64_t length = BigEndian32(data + at);
        if (length > size - at - 12)
            return -1;
        if (std::memcmp(data + at + 4, "IDAT", 4) == 0)
            imageData += static_cast<std::int64_t>(length);
        // Bytes after the end chunk are not looked at. A file that stops on a chunk border without
        // one still gets its sum.
        if (std::memcmp(data + at + 4, "IEND", 4) == 0)
            break;
        // A header chunk of 13 data bytes at offset 8 puts the next chunk at 8 + 13 + 12 = 33, the
        // least size DecodePng accepts.
        at += static_cast<std::size_t>(length) + 12;
    }
    return imageData;
}

bool DecodePng(const std::uint8_t* data, std::size_t size, SDecoded& out)
{
    const std::int64_t imageData = PngImageDataBytes(data, size);
    // The header chunk comes first: width, height, bit depth, colour type.
    if (imageData < 0 || size < 33 || std::memcmp(data + 12, "IHDR", 4) != 0)
        return false;
    // Checked before the library sees the file, so it never sizes its work by a header the data
    // cannot back; the library's own limits keep its text and profile chunks small.
    if (!IsImageSizeBackedByData(BigEndian32(data + 16), BigEndian32(data + 20), imageData))
    {
        out.problem = kClaimExceedsData;
        return false;
    }
    const int bitDepth = data[24];
    const int colorType = data[25];
    // Grey and palette files of 2 bits are reported as 4. Grey with alpha (type 4) is reported
    // like colour with alpha, as 32 or 64, though it stores two channels.
    switch (colorType)
    {
    case 0: out.fileDepth = bitDepth == 16 ? 16 : bitDepth <= 1 ? 1 : bitDepth <= 4 ? 4 : 8; break;
    case 2: out.fileDepth = bitDepth == 16 ? 48 : 24; break;
    case 3: out.fileDepth = bitDepth <= 1 ? 1 : bitDepth <= 4 ? 4 : 8; break;
    case 4:
    case 6: out.fileDepth = bitDepth == 16 ? 64 : 32; break;
    default: out.fileDepth = 0; break;
    }

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size))
        return false;
    // The library converts palette, grey and 16-bit files to this one layout of four bytes a
    // pixel, so no colour type needs its own path here.
    image.format = PNG_FORMAT_BGRA;
    // 16-bit files without gamma information are taken as sRGB, as other readers take them; the
    // library's default would take them as linear light and brighten them.
    image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    // Applies maxPixels, which the check above did not. The read has begun by now, so a refusal
    // has to free the library's state.
    if (!out.Allocate(image.width, image.height, imageData))
    {
        png_image_free(&image);
        return false;
    }
    // A row stride of 0 means tightly packed rows, width * 4 bytes, which is exactly what Allocate
    // made.
    bool ok = png_image_finish_read(&image, nullptr, out.bgra.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

// ---- GIF ----

struct SGifInput
{
    // The callback's read position over the caller's bytes; `pos` never passes `size`, so the
    // bytes left can be had by subtraction.
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos;
};

int GifRead(GifFileType* gif, GifByteType* bytes, int count)
{
    auto* in = static_cast<SGifInput*>(gif->UserData);
    // A negative count is taken as 0, and a request past the end gets what is left; the library
    // sees the short count as a failed read.
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(count, 0)), in->size - in->pos);
    std::memcpy(bytes, in->data + in->pos, n);
    in->pos += n;
    return static_cast<int>(n);
}

// Lets the unique_ptr close the file on every return path; the error code of closing is dropped.
struct SGifCloser
{
    void operator()(GifFileType* gif) const
    {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

// The first frame of the file on its logical screen; pixels outside the frame, and the transparent
// colour, are transparent black.
bool DecodeGif(const std::uint8_t* data, std::size_t size, SDecoded& out)
{
    // Declared before the handle so that it is destroyed after it: the library keeps a pointer to
    // it.
    SGifInput input{data, size, 0};
    int error = 0;
    std::unique_ptr<GifFileType, SGifCloser> gif(DGifOpen(&input, GifRead, &error));
    if (!gif)
        return false;
    out.fileDepth = 8;
    // The opening call has read the screen size already. The whole file's length stands for its
    // data, as the compressed bytes are not counted apart.
    if (!out.Allocate(gif->SWidth, gif->SHeight, static_cast<std::int64_t>(size)))
        return false;
    // No index matches -1, so without a graphic control extension that sets the flag, no colour is
    // transparent.
    int transparent = -1;
    for (;;)
    {
        GifRecordType type;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR)
            return false;
        if (type == TERMINATE_RECORD_TYPE)
            return false; // no picture in the file
        if (type == EXTENSION_RECORD_TYPE)
        {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR)
                return false;
            // Graphic control: flags, delay (2 bytes), transparent index.
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4 && (block[1] & 1))
                transparent = block[4];
            // The extension's remaining sub-blocks have to be read off before the next record can
            // be found.
            while (block)
                if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR)
                    return false;
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE)
            continue;
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR)
            return false;
        const GifImageDesc& desc = gif->Image;
        // A frame's own colour table takes the place of the screen's.
        const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        if (!map || desc.Width <= 0 || desc.Height <= 0)
            return false;
        // Every row of the frame is decoded, inside the screen or not.
        if (!IsImageSizeBackedByData(desc.Width, desc.Height, static_cast<std::int64_t>(size)))
        {
            // Allocate checked the screen only; a frame may be larger than the screen and is held
            // to the same rule by itself.
            out.problem = kClaimExceedsData;
            return false;
        }
        std::vector<GifPixelType> line(static_cast<std::size_t>(desc.Width));
        // Interlaced frames store rows in four passes.
        static constexpr int kStart[4] = {0, 4, 2, 1};
        // For a frame 10 rows high the passes give rows 0 and 8, then 4, then 2 and 6, then 1, 3,
        // 5, 7 and 9: each row once.
        static constexpr int kStep[4] = {8, 8, 4, 2};
        const int passes = desc.Interlace ? 4 : 1;
        for (int pass = 0; pass < passes; ++pass)
        {
            const int start = desc.Interlace ? kStart[pass] : 0;
            const int step = desc.Interlace ? kStep[pass] : 1;
            for (int r = start; r < desc.Height; r += step)
            {
                // Rows come from one compressed stream, so even a row that will be skipped must be
                // read to reach the next. A failure here refuses the whole picture, unlike a
                // damaged TIFF strip.
                if (DGifGetLine(gif.get(), line.data(), desc.Width) == GIF_ERROR)
                    return false;
                const std::int64_t y = std::int64_t{desc.Top} + r;
                if (y < 0 || y >= out.height)
                    continue;
                for (int x = 0; x < desc.Width; ++x)
                {
                    const std::int64_t sx = std::int64_t{desc.Left} + x;
                    const int index = line[static_cast<std::size_t>(x)];
                    // Skipped pixels keep the zeros from Allocate. The ColorCount test stops an
                    // index beyond a short colour table from reading outside it.
                    if (sx < 0 || sx >= out.width || index == transparent || index >= map->ColorCount)
                        continue;
                    // On a screen 10 pixels wide, x 3 in row 2 starts at byte (2 * 10 + 3) * 4 =
                    // 92.
                    std::uint8_t* p = &out.bgra[static_cast<std::size_t>((y * out.width + sx) * 4)];
                    const GifColorType& c = map->Colors[index];
                    p[0] = c.Blue;
                    p[1] = c.Green;
                    p[2] = c.Red;
                    p[3] = 255;
                }
            }
        }
        // Returning here is what limits the decode to the first frame; later records are never
        // read.
        return true;
    }
}

// ---- TIFF ----

struct STiffInput
{
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos;
    int errors; // reported by the library while reading
};

tmsize_t TiffRead(thandle_t handle, void* buffer, tmsize_t count)
{
    auto* in = static_cast<STiffInput*>(handle);
    // At the end of the data 0 is returned, which the library takes as a failed read.
    if (count <= 0 || in->pos >= in->size)
        return 0;
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), in->size - in->pos);
    std::memcpy(buffer, in->data + in->pos, n);
    in->pos += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t TiffWrite(thandle_t, void*, tmsize_t)
{
    // The file is opened for reading; the library just requires a write callback to be given.
    return 0;
}

toff_t TiffSeek(thandle_t handle, toff_t offset, int whence)
{
    auto* in = static_cast<STiffInput*>(handle);
    std::uint64_t base = whence == SEEK_CUR ? in->pos : whence == SEEK_END ? in->size : 0;
    // The offset is unsigned, so a step back relies on wrapping: from 100, an offset of -20
    // arrives as 2^64 - 20 and gives 80. A target before the start wraps to a huge value and is
    // clamped to the end.
    std::uint64_t target = base + offset;
    if (target > in->size)
        target = in->size;
    in->pos = static_cast<std::size_t>(target);
    return in->pos;
}

int TiffClose(thandle_t)
{
    // The bytes belong to the caller, so there is nothing to release.
    return 0;
}

toff_t TiffSize(thandle_t handle)
{
    return static_cast<STiffInput*>(handle)->size;
}

int TiffMap(thandle_t, void**, toff_t*)
{
    // 0 says that no mapping is available, which leaves TiffRead as the way to the bytes.
    return 0;
}

void TiffUnmap(thandle_t, void*, toff_t) {}

// Damaged files are reported by the result, not on the error stream.
int TiffCountError(TIFF*, void* user, const char*, const char*, va_list)
{
    // `user` is the STiffInput registered with the handler; DecodeTiff looks at the count once the
    // picture is made. Returning 1 ends the handling here, so the library's global handler does
    // not print the message.
    ++static_cast<STiffInput*>(user)->errors;
    return 1;
}

int TiffIgnoreWarning(TIFF*, void*, const char*, const char*, va_list)
{
    // Warnings are neither printed nor counted, so they do not mark a picture as damaged.
    return 1;
}

struct STiffCloser
{
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};

struct STiffOptionsFree
{
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

inline std::uint32_t PackRgba(unsigned r, unsigned g, unsigned b, unsigned a)
{
    // Red 1, green 2, blue 3, alpha 4 give 0x04030201, which a little-endian machine stores as the
    // bytes 1, 2, 3, 4.
    return r | (g << 8) | (b << 16) | (a << 24);
}

inline unsigned Narrow16(unsigned v)
{
    // Rounds to the nearest value: 128 gives 0, 129 gives 1 and 65535 gives 255. The largest
    // product plus the rounding term still fits 32 bits.
    return (v * 255 + 32767) / 65535;
}

// The library's own routines for unassociated alpha premultiply the colour; these keep it as it is
// stored, in the library's packing (red in the low byte).
void PutRgbaContig(TIFFRGBAImage* img, std::uint32_t* cp, std::uint32_t, std::uint32_t, std::uint32_t w,
                   std::uint32_t h, std::int32_t fromskew, std::int32_t toskew, unsigned char* pp)
{
    const int samples = img->samplesperpixel;
    // The library counts the skew in pixels, while the source pointer moves by samples: a skew of
    // 10 with 4 samples is 40. `toskew` needs no scaling, since `cp` points at whole pixels.
    fromskew *= samples;
    if (img->bitspersample == 16)
    {
        // Here the pointer steps over 16-bit samples, so the same skew in samples holds for both
        // depths. Samples beyond the fourth are stepped over.
        const auto* wp = reinterpret_cast<const std::uint16_t*>(pp);
        for (; h > 0; --h, cp += toskew, wp += fromskew)
            for (std::uint32_t x = w; x > 0; --x, wp += samples)
                *cp++ = PackRgba(Narrow16(wp[0]), Narrow16(wp[1]), Narrow16(wp[2]), Narrow16(wp[3]));
        return;
    }
    for (; h > 0; --h, cp += toskew, pp += fromskew)
        for (std::uint32_t x = w; x > 0; --x, pp += samples)
            *cp++ = PackRgba(pp[0], pp[1], pp[2], pp[3]);
}

void PutRgbaSeparate(TIFFRGBAImage* img, std::uint32_t* cp, std::uint32_t, std::uint32_t, std::uint32_t w,
                     std::uint32_t h, std::int32_t fromskew, std::int32_t toskew, unsigned char* r, unsigned char* g,
                     unsigned char* b, unsigned char* a)
{
    // Each plane holds one sample a pixel, so the skew is used unscaled, and the four pointers
    // must move together.
    if (img->bitspersample == 16)
    {
        auto* r16 = reinterpret_cast<const std::uint16_t*>(r);
        auto* g16 = reinterpret_cast<const std::uint16_t*>(g);
        auto* b16 = reinterpret_cast<const std::uint16_t*>(b);
        auto* a16 = reinterpret_cast<const std::uint16_t*>(a);
        for (; h > 0; --h, cp += toskew, r16 += fromskew, g16 += fromskew, b16 += fromskew, a16 += fromskew)
            for (std::uint32_t x = w; x > 0; --x)
                *cp++ = PackRgba(Narrow16(*r16++), Narrow16(*g16++), Narrow16(*b16++), Narrow16(*a16++));
        return;
    }
    for (; h > 0; --h, cp += toskew, r += fromskew, g += fromskew, b += fromskew, a += fromskew)
        for (std::uint32_t x = w; x > 0; --x)
            *cp++ = PackRgba(*r++, *g++, *b++, *a++);
}

// Colour divided by alpha, for files that store it premultiplied.
void Unpremultiply(std::vector<std::uint8_t>& bgra)
{
    for (std::size_t i = 0; i < bgra.size(); i += 4)
    {
        const unsigned a = bgra[i + 3];
        // Skipping alpha 0 avoids a division by zero; at 255 the division would change nothing.
        if (a == 0 || a == 255)
            continue;
        // Adding a / 2 rounds to nearest: colour 64 at alpha 128 gives (16320 + 64) / 128 = 128. A
        // colour greater than its alpha would exceed a byte, hence the cap at 255.
        for (int c = 0; c < 3; ++c)
            bgra[i + c] = static_cast<std::uint8_t>(std::min(255u, (bgra[i + c] * 255u + a / 2) / a));
    }
}

bool DecodeTiff(const std::uint8_t* data, std::size_t size, SDecoded& out)
{
    // Handlers and callbacks hold this address, so it is declared first and outlives the library's
    // handle.
    STiffInput input{data, size, 0, 0};
    std::unique_ptr<TIFFOpenOptions, STiffOptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options)
        return false;
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), TiffCountError, &input);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), TiffIgnoreWarning, &input);
    // For a small file this comes to 4 * 2^24 bytes, 64 MiB; it grows with the file's size beyond
    // that.
    const std::int64_t maxBlock = MaxLibraryBytesForData(static_cast<std::int64_t>(size));
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(maxBlock));
    std::unique_ptr<TIFF, STiffCloser> tif(TIFFClientOpenExt("memory", "rm", &input, TiffRead, TiffWrite, TiffSeek,
                                                             TiffClose, TiffSize, TiffMap, TiffUnmap, options.get()));
    if (!tif)
        return false;
    // A missing size tag leaves 0 here, which Allocate refuses later.
    std::uint32_t w = 0, h = 0;
    std::uint16_t bits = 1, samples = 1;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    // Three samples of 8 bits give 24. A product outside the list, such as 3 * 5 = 15, is reported
    // as 0, unknown, and does not stop the decode.
    const int depth = bits * samples;
    out.fileDepth = (depth == 1 || depth == 4 || depth == 8 || depth == 16 || depth == 24 || depth == 32 ||
                     depth == 48 || depth == 64)
                        ? depth
                        : 0;
    // A strip or tile beyond the library's limit fails only once the picture is made: refuse first.
    const std::uint64_t block = TIFFIsTiled(tif.get()) ? TIFFTileSize64(tif.get()) : TIFFStripSize64(tif.get());
    // The library writes its reason for a refusal here; the text is not passed on. In the test
    // below Allocate comes last, so no pixel memory is taken for a file refused by the other two.
    char message[1024] = "";
    if (block > static_cast<std::uint64_t>(maxBlock) || !TIFFRGBAImageOK(tif.get(), message) ||
        !out.Allocate(w, h, static_cast<std::int64_t>(size)))
        return false;
    TIFFRGBAImage img{};
    if (!TIFFRGBAImageBegin(&img, tif.get(), 0, message))
        return false;
    // Set before the pixels are fetched, because the library's default has the bottom row first.
    img.req_orientation = ORIENTATION_TOPLEFT;
    // Limited to the RGB files and the two depths that the replacement routines can read; other
    // files keep the library's routine.
    const bool unassociated = img.alpha == EXTRASAMPLE_UNASSALPHA && img.photometric == PHOTOMETRIC_RGB &&
                              (img.bitspersample == 8 || img.bitspersample == 16);
    // This belongs between Begin, which picks the routine, and Get, which calls it. The contiguous
    // routine reads four samples a pixel, hence the test for at least 4.
    if (unassociated && img.isContig && img.samplesperpixel >= 4 && img.put.contig)
        img.put.contig = PutRgbaContig;
    else if (unassociated && !img.isContig && img.put.separate)
        img.put.separate = PutRgbaSeparate;
    // Rows of the library's packing, each pixel's four bytes red, green, blue, alpha; with the
    // stop flag clear, strips that fail to decode stay transparent black.
    const int ok = TIFFRGBAImageGet(&img, reinterpret_cast<std::uint32_t*>(out.bgra.data()), w, h);
    const bool premultiplied = img.alpha == EXTRASAMPLE_ASSOCALPHA;
    TIFFRGBAImageEnd(&img);
    if (!ok)
        return false;
    // Red and blue trade places to reach the blue-first order of SDecoded.
    for (std::size_t i = 0; i < out.bgra.size(); i += 4)
        std::swap(out.bgra[i], out.bgra[i + 2]);
    if (premultiplied)
        Unpremultiply(out.bgra);
    // Still a success: the caller gets status 0 together with this text.
    if (input.errors)
        out.problem = "TIFF file damaged: the parts that could not be read are left transparent";
    return true;
}

bool StartsWith(const std::uint8_t* data, std::size_t size, const char* magic, std::size_t n)
{
    // The size is tested first, so short data is never read past its end. The length is passed in
    // because some marks contain zero bytes, where strlen would stop.
    return size >= n && std::memcmp(data, magic, n) == 0;
}

} // namespace


CGdiplusImage::CGdiplusImage(const char* path, int bitsPerPixel) : CRasterImage(eImageRaster)
{
    ownsPixels = 1;
    CFileStream file(path, 0);
    if (file.GetHandle() <= 0)
    {
        status = kStatusFileNotFound;
        return;
    }
    try
    {
        // Inside the try so that a failed read or allocation becomes a status and does not leave
        // the constructor.
        std::vector<std::uint8_t> bytes = ReadStreamBytes(file, 0, kMaxFileBytes);
        Decode(bytes.data(), bytes.size(), bitsPerPixel, kMaxPixels);
    }
    catch (...)
    {
        status = kStatusInvalidData;
    }
}

CGdiplusImage::CGdiplusImage(const CWidePath& path, int bitsPerPixel) : CGdiplusImage(path.Utf8(), bitsPerPixel)
{
}

CGdiplusImage::CGdiplusImage(const std::uint8_t* data, std::size_t size, int bitsPerPixel, std::int64_t maxPixels)
    : CRasterImage(eImageRaster)
{
    ownsPixels = 1;
    try
    {
        Decode(data, size, bitsPerPixel, maxPixels);
    }
    catch (...)
    {
        status = kStatusInvalidData;
    }
}

CGdiplusImage::~CGdiplusImage() = default;

void CGdiplusImage::Decode(const std::uint8_t* data, std::size_t size, int bitsPerPixel, std::int64_t maxPixels)
{
    SDecoded decoded;
    decoded.maxPixels = maxPixels;
    bool ok = false;
    // The content alone picks the decoder. The TIFF marks are those of the classic format; a
    // BigTIFF file carries 43 in place of 42 and matches neither.
    if (StartsWith(data, size, "\x89PNG\r\n\x1a\n", 8))
        ok = DecodePng(data, size, decoded);
    else if (StartsWith(data, size, "GIF87a", 6) || StartsWith(data, size, "GIF89a", 6))
        ok = DecodeGif(data, size, decoded);
    else if (StartsWith(data, size, "II*\0", 4) || StartsWith(data, size, "MM\0*", 4))
        ok = DecodeTiff(data, size, decoded);
    else if (StartsWith(data, size, "\xD7\xCD\xC6\x9A", 4) ||
             StartsWith(data, size, "\x01\x00\x09\x00", 4) || StartsWith(data, size, "\x02\x00\x09\x00", 4))
    {
        // The metafile takes the PNG path, so the header checks and maxPixels apply to the
        // rendered picture as well.
        std::vector<std::uint8_t> png;
        ok = RenderWmfToPng(data, size, png) && DecodePng(png.data(), png.size(), decoded);
        // Replaces the depth DecodePng noted, which describes the intermediate PNG.
        decoded.fileDepth = 32;
    }
    else if (IsEmfHeader(data, size))
    {
        // Fills the fields directly without Allocate, so the pixel limit has to be handed over.
        ok = RenderEmf(data, size, maxPixels, decoded.width, decoded.height, decoded.bgra);
        decoded.fileDepth = 32;
    }
    else
    {
        status = kStatusUnknownFormat;
        return;
    }
    // Copied before the result is tested, since a partial decode has a text and succeeds too.
    problem = decoded.problem;
    if (problem)
        ReportPictureProblem(problem);
    if (!ok)
    {
        status = kStatusInvalidData;
        return;
    }
    fileDepth = decoded.fileDepth;
    // An asked depth of 8 gives 24-bit rows, and 32 gives 32-bit rows.
    const int lockedDepth = bitsPerPixel <= 24 ? 24 : 32;
    // Comes before the rows are moved in, so a refused layout leaves m_rows empty and Lock fails.
    if (!SetLayout(decoded.width, decoded.height, lockedDepth, false))
    {
        status = kStatusInvalidData;
        return;
    }
    // The decoded rows become the locked rows: as they are at 32 bits (their pitch is the 32-bit
    // stride), packed to 24 bits in place otherwise, so the picture is never held twice.
    m_rows = std::move(decoded.bgra);
    if (lockedDepth == 24)
    {
        // Packing forwards in place needs this pitch to be no more than width * 4. With width 5
        // and a pitch of 16, row 1 is read from byte 20 and written from byte 16, so no unread
        // pixel is overwritten.
        const std::size_t lockedPitch = static_cast<std::size_t>(ImageRowStride(width, 24));
        for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y)
        {
            const std::uint8_t* s = &m_rows[y * width * 4];
            std::uint8_t* o = &m_rows[y * lockedPitch];
            // Source and target overlap at the start: pixel 1 of row 0 moves from byte 4 to byte
            // 3, which memcpy does not allow.
            for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x)
                std::memmove(o + 3 * x, s + 4 * x, 3);
            // Clears the row's padding, which still holds old pixel bytes; done after the row is
            // packed, as its source pixels may lie there.
            std::fill(o + 3 * static_cast<std::size_t>(width), o + lockedPitch, std::uint8_t{0});
        }
        // Shrinking a vector does not reallocate it, so no second copy of the picture is made.
        m_rows.resize(lockedPitch * height);
    }
    status = kStatusOk;
}

HRESULT CGdiplusImage::Lock(std::uint8_t** bits)
{
    if (!bits)
        return E_FAIL;
    if (m_rows.empty())
    {
        *bits = nullptr;
        // Negative, so FAILED sees it as a failure.
        return -1;
    }
    *bits = m_rows.data();
    // The rows stay owned by this object and the pointer lasts no longer than it. No lock is
    // counted, so Unlock has nothing to undo.
    return S_OK;
}

HRESULT CGdiplusImage::Unlock()
{
    return S_OK;
}

// ---- PNG files written

bool EncodePng(CImageBase* picture, std::string* bytes)
{
    if (!picture || !bytes || picture->width <= 0 || picture->height <= 0 || picture->IsYuvImage() ||
        (picture->bpp != 24 && picture->bpp != 32))
        return false;
    std::uint8_t* bits = nullptr;
    // Nothing is unlocked on this path, as no usable lock was gained.
    if (FAILED(picture->Lock(&bits)) || !bits)
        return false;
    // Packed blue-green-red rows, top row first, as the library takes them.
    const std::size_t width = static_cast<std::size_t>(picture->width), height = static_cast<std::size_t>(picture->height);
    // 3 or 4 bytes between source pixels; copying three each time drops the fourth.
    const int step = picture->bpp / 8;
    std::vector<std::uint8_t> rows(width * height * 3);
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t* from = bits + static_cast<std::ptrdiff_t>(y) * picture->pitch;
        std::uint8_t* to = rows.data() + y * width * 3;
        for (std::size_t x = 0; x < width; ++x, from += step, to += 3)
            std::memcpy(to, from, 3);
    }
    // The packed copy is complete, so the picture need not stay locked while the library
    // compresses.
    picture->Unlock();
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_BGR;
    png_alloc_size_t size = 0;
    // With a null buffer this call only works out the size. Up to here a failure leaves `*bytes`
    // as it was.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rows.data(), 0, nullptr) || size == 0) {
        png_image_free(&image);
        return false;
    }
    bytes->assign(size, '\0');
    const bool written = png_image_write_to_memory(&image, bytes->data(), &size, 0, rows.data(), 0, nullptr) != 0;
    png_image_free(&image);
    // The second call updates `size` to what it wrote; a failed write leaves the string empty.
    bytes->resize(written ? size : 0);
    return written;
}

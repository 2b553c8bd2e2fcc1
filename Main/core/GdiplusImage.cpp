#include "Main/core/GdiplusImage.h"

#include "Main/core/ByteStream.h"
#include "Main/core/CodecInput.h"
#include "Main/core/ImageCodec.h"
#include "Main/core/MyError.h"
#include "Main/core/WmfRender.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>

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
    std::int64_t maxPixels = 0;
    std::vector<std::uint8_t> bgra;

    bool Allocate(std::int64_t w, std::int64_t h)
    {
        if (!IsAcceptedImageSize(w, h) || w * h > maxPixels)
            return false;
        width = static_cast<int>(w);
        height = static_cast<int>(h);
        bgra.assign(static_cast<std::size_t>(w * h * 4), 0);
        return true;
    }
};

// ---- PNG ----

// The library allocates a chunk's declared length before it reads it: every chunk must fit in what
// is left of the file.
bool PngChunksFit(const std::uint8_t* data, std::size_t size)
{
    std::size_t at = 8;
    while (at < size)
    {
        if (size - at < 12)
            return false;
        const std::uint64_t length = (std::uint64_t{data[at]} << 24) | (data[at + 1] << 16) | (data[at + 2] << 8) | data[at + 3];
        if (length > size - at - 12)
            return false;
        if (std::memcmp(data + at + 4, "IEND", 4) == 0)
            return true;
        at += static_cast<std::size_t>(length) + 12;
    }
    return true;
}

bool DecodePng(const std::uint8_t* data, std::size_t size, SDecoded& out)
{
    if (!PngChunksFit(data, size))
        return false;
    // The file's own depth from the header chunk: width, height, bit depth, colour type.
    if (size < 26)
        return false;
    const int bitDepth = data[24];
    const int colorType = data[25];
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
    image.format = PNG_FORMAT_BGRA;
    if (!out.Allocate(image.width, image.height))
    {
        png_image_free(&image);
        return false;
    }
    bool ok = png_image_finish_read(&image, nullptr, out.bgra.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

// ---- GIF ----

struct SGifInput
{
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos;
};

int GifRead(GifFileType* gif, GifByteType* bytes, int count)
{
    auto* in = static_cast<SGifInput*>(gif->UserData);
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(count, 0)), in->size - in->pos);
    std::memcpy(bytes, in->data + in->pos, n);
    in->pos += n;
    return static_cast<int>(n);
}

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
    SGifInput input{data, size, 0};
    int error = 0;
    std::unique_ptr<GifFileType, SGifCloser> gif(DGifOpen(&input, GifRead, &error));
    if (!gif)
        return false;
    out.fileDepth = 8;
    if (!out.Allocate(gif->SWidth, gif->SHeight))
        return false;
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
        const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        if (!map || desc.Width <= 0 || desc.Height <= 0 || !IsAcceptedImageSize(desc.Width, desc.Height))
            return false;
        std::vector<GifPixelType> line(static_cast<std::size_t>(desc.Width));
        // Interlaced frames store rows in four passes.
        static constexpr int kStart[4] = {0, 4, 2, 1};
        static constexpr int kStep[4] = {8, 8, 4, 2};
        const int passes = desc.Interlace ? 4 : 1;
        for (int pass = 0; pass < passes; ++pass)
        {
            const int start = desc.Interlace ? kStart[pass] : 0;
            const int step = desc.Interlace ? kStep[pass] : 1;
            for (int r = start; r < desc.Height; r += step)
            {
                if (DGifGetLine(gif.get(), line.data(), desc.Width) == GIF_ERROR)
                    return false;
                const std::int64_t y = std::int64_t{desc.Top} + r;
                if (y < 0 || y >= out.height)
                    continue;
                for (int x = 0; x < desc.Width; ++x)
                {
                    const std::int64_t sx = std::int64_t{desc.Left} + x;
                    const int index = line[static_cast<std::size_t>(x)];
                    if (sx < 0 || sx >= out.width || index == transparent || index >= map->ColorCount)
                        continue;
                    std::uint8_t* p = &out.bgra[static_cast<std::size_t>((y * out.width + sx) * 4)];
                    const GifColorType& c = map->Colors[index];
                    p[0] = c.Blue;
                    p[1] = c.Green;
                    p[2] = c.Red;
                    p[3] = 255;
                }
            }
        }
        return true;
    }
}

// ---- TIFF ----

struct STiffInput
{
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos;
};

tmsize_t TiffRead(thandle_t handle, void* buffer, tmsize_t count)
{
    auto* in = static_cast<STiffInput*>(handle);
    if (count <= 0 || in->pos >= in->size)
        return 0;
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), in->size - in->pos);
    std::memcpy(buffer, in->data + in->pos, n);
    in->pos += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t TiffWrite(thandle_t, void*, tmsize_t)
{
    return 0;
}

toff_t TiffSeek(thandle_t handle, toff_t offset, int whence)
{
    auto* in = static_cast<STiffInput*>(handle);
    std::uint64_t base = whence == SEEK_CUR ? in->pos : whence == SEEK_END ? in->size : 0;
    std::uint64_t target = base + offset;
    if (target > in->size)
        target = in->size;
    in->pos = static_cast<std::size_t>(target);
    return in->pos;
}

int TiffClose(thandle_t)
{
    return 0;
}

toff_t TiffSize(thandle_t handle)
{
    return static_cast<STiffInput*>(handle)->size;
}

int TiffMap(thandle_t, void**, toff_t*)
{
    return 0;
}

void TiffUnmap(thandle_t, void*, toff_t) {}

void TiffQuiet(const char*, const char*, va_list) {}

struct STiffCloser
{
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};

bool DecodeTiff(const std::uint8_t* data, std::size_t size, SDecoded& out)
{
    // The library reports through process-wide handlers; damaged files are reported by our result.
    static std::once_flag quiet;
    std::call_once(quiet, [] {
        TIFFSetErrorHandler(TiffQuiet);
        TIFFSetWarningHandler(TiffQuiet);
    });
    STiffInput input{data, size, 0};
    std::unique_ptr<TIFF, STiffCloser> tif(TIFFClientOpen("memory", "rm", &input, TiffRead, TiffWrite, TiffSeek,
                                                          TiffClose, TiffSize, TiffMap, TiffUnmap));
    if (!tif)
        return false;
    std::uint32_t w = 0, h = 0;
    std::uint16_t bits = 1, samples = 1;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    const int depth = bits * samples;
    out.fileDepth = (depth == 1 || depth == 4 || depth == 8 || depth == 16 || depth == 24 || depth == 32 ||
                     depth == 48 || depth == 64)
                        ? depth
                        : 0;
    if (!out.Allocate(w, h))
        return false;
    std::vector<std::uint32_t> raster(static_cast<std::size_t>(w) * h);
    if (!TIFFReadRGBAImageOriented(tif.get(), w, h, raster.data(), ORIENTATION_TOPLEFT, 0))
        return false;
    for (std::size_t i = 0; i < raster.size(); ++i)
    {
        const std::uint32_t v = raster[i];
        std::uint8_t* p = &out.bgra[i * 4];
        p[0] = static_cast<std::uint8_t>(TIFFGetB(v));
        p[1] = static_cast<std::uint8_t>(TIFFGetG(v));
        p[2] = static_cast<std::uint8_t>(TIFFGetR(v));
        p[3] = static_cast<std::uint8_t>(TIFFGetA(v));
    }
    return true;
}

bool StartsWith(const std::uint8_t* data, std::size_t size, const char* magic, std::size_t n)
{
    return size >= n && std::memcmp(data, magic, n) == 0;
}

} // namespace


CGdiplusImage::CGdiplusImage(const wchar_t* path, int bitsPerPixel) : CRasterImage(eImageRaster)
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
        std::vector<std::uint8_t> bytes = ReadStreamBytes(file, 0, kMaxFileBytes);
        Decode(bytes.data(), bytes.size(), bitsPerPixel, kMaxPixels);
    }
    catch (...)
    {
        status = kStatusInvalidData;
    }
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
    if (StartsWith(data, size, "\x89PNG\r\n\x1a\n", 8))
        ok = DecodePng(data, size, decoded);
    else if (StartsWith(data, size, "GIF87a", 6) || StartsWith(data, size, "GIF89a", 6))
        ok = DecodeGif(data, size, decoded);
    else if (StartsWith(data, size, "II*\0", 4) || StartsWith(data, size, "MM\0*", 4))
        ok = DecodeTiff(data, size, decoded);
    else if (StartsWith(data, size, "\xD7\xCD\xC6\x9A", 4) ||
             StartsWith(data, size, "\x01\x00\x09\x00", 4) || StartsWith(data, size, "\x02\x00\x09\x00", 4))
    {
        std::vector<std::uint8_t> png;
        ok = RenderWmfToPng(data, size, png) && DecodePng(png.data(), png.size(), decoded);
        decoded.fileDepth = 32;
    }
    else
    {
        status = kStatusUnknownFormat;
        return;
    }
    if (!ok)
    {
        status = kStatusInvalidData;
        return;
    }
    fileDepth = decoded.fileDepth;
    const int lockedDepth = bitsPerPixel <= 24 ? 24 : 32;
    if (!SetLayout(decoded.width, decoded.height, lockedDepth, false))
    {
        status = kStatusInvalidData;
        return;
    }
    const std::size_t lockedPitch = static_cast<std::size_t>(ImageRowStride(width, lockedDepth));
    m_rows.assign(lockedPitch * height, 0);
    for (int y = 0; y < height; ++y)
    {
        const std::uint8_t* s = &decoded.bgra[static_cast<std::size_t>(y) * width * 4];
        std::uint8_t* o = &m_rows[y * lockedPitch];
        if (lockedDepth == 32)
            std::memcpy(o, s, static_cast<std::size_t>(width) * 4);
        else
            for (int x = 0; x < width; ++x)
                std::memcpy(o + 3 * x, s + 4 * x, 3);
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
        return -1;
    }
    *bits = m_rows.data();
    return S_OK;
}

HRESULT CGdiplusImage::Unlock()
{
    return S_OK;
}

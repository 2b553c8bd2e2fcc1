/*
 * Loads picture files into new or existing pictures and writes BMP files. The extension of the
 * path picks the route: types 16 to 47 go through CGdiplusImage, JPEG files go to the JPEG
 * functions, and other types are read by a codec from MakePictureCodec. A codec must be opened
 * before its width and height are used; its rows go into a raster picture, which ConvertImage then
 * scales or converts where needed. Failures come back as null or 0, and the wide-path forms
 * convert the path and forward.
 */
#include "Main/core/codecs/ImageFile.h"

#include "Main/core/codecs/BmpCodec.h"
#include "Main/core/codecs/GdiplusImage.h"
#include "Main/core/codecs/ImagePlacement.h"
#include "Main/core/codecs/JpegCodec.h"
#include "Main/core/codecs/MediaFormats.h"
#include "Main/core/image/ImageCopy.h"
#include "Main/core/image/ImageView.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/imageops/ConvertImage.h"
#include "Main/core/imageops/FitRect.h"
#include "Main/core/io/ByteStream.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Tests the whole range, not the named values: a new type numbered 16 to 47 takes the
// CGdiplusImage route with no change here, and a type with its own codec needs a number outside
// it.
bool IsGdiplusType(eImageFileType type)
{
    return type >= 16 && type <= 47;
}

} // namespace

eImageFileType GetImageFileType(const char* path)
{
    if (!path)
        return eImageFileUnknown;
    // An extension without a picture format gives a null entry; it becomes eImageFileUnknown,
    // which both loaders below test before they open the file.
    const SMediaFormat* format = FindPictureFormat(MediaFileExtension(path));
    return format ? format->pictureType : eImageFileUnknown;
}

std::unique_ptr<CRasterImage> DecodeImageScaled(CImageCodec* codec, int width, int height, int bitsPerPixel,
                                                int keepAspect)
{
    if (!codec)
        return nullptr;
    int targetW = width, targetH = height;
    // Only a box with both sides above 0 that differs from the file's size asks for scaling, so
    // -1, -1 keeps the file's size.
    bool scale = width > 0 && height > 0 && (width != codec->width || height != codec->height);
    if (scale && keepAspect)
    {
        // A 400 x 200 file in a 100 x 100 box becomes 100 x 50. A 50 x 50 file in the same box
        // stays as it is, and scale is then cleared below.
        RECT fitted{};
        FitRectShrink(codec->width, codec->height, width, height, &fitted);
        targetW = fitted.right - fitted.left;
        targetH = fitted.bottom - fitted.top;
        scale = targetW != codec->width || targetH != codec->height;
    }
    // The codec reads at the file's full size; scaling is a second pass over the finished picture,
    // so both pictures are in memory at once.
    auto image = std::make_unique<CRasterImage>(codec->width, codec->height, bitsPerPixel);
    if (!image->pixels || !codec->Read(image.get()))
        return nullptr;
    if (!scale)
        return image;
    auto scaled = std::make_unique<CRasterImage>(targetW, targetH, bitsPerPixel);
    if (!scaled->pixels || !ConvertImage(scaled.get(), nullptr, image.get(), nullptr))
        return nullptr;
    return scaled;
}

std::unique_ptr<CRasterImage> LoadBmpImage(const char* path, int bitsPerPixel, CByteStream* stream)
{
    CBmpCodec codec;
    if (!codec.Open(path, 0, stream))
        return nullptr;
    // A 4-bit file gives an 8-bit picture and a 16-bit file a 24-bit one, while 24 and 32 bits are
    // kept.
    if (bitsPerPixel == -1)
        bitsPerPixel = codec.bpp <= 8 ? 8 : codec.bpp == 16 ? 24 : codec.bpp;
    auto image = std::make_unique<CRasterImage>(codec.width, codec.height, bitsPerPixel);
    if (!image->pixels || !codec.Read(image.get()))
        return nullptr;
    return image;
}

std::unique_ptr<CImageBase> LoadGdiplusImage(const char* path, int* width, int* height, int* bitsPerPixel,
                                             int keepAspect, CDDrawDisplay* display)
{
    if (!width || !height || !bitsPerPixel)
        return nullptr;
    CGdiplusImage file(path, *bitsPerPixel);
    if (file.status != CGdiplusImage::kStatusOk || file.width == 0 || file.height == 0)
        return nullptr;
    int w = *width, h = *height;
    // Only the width is tested: when it is negative, the height passed in is ignored and
    // keepAspect has no effect.
    if (w < 0)
    {
        w = file.width;
        h = file.height;
    }
    else if (keepAspect)
    {
        RECT fitted{};
        FitRectShrink(file.width, file.height, w, h, &fitted);
        w = fitted.right - fitted.left;
        h = fitted.bottom - fitted.top;
    }
    // The new picture has the requested depth. The caller's three values are overwritten only
    // after the conversion succeeded, so a failed call leaves them unchanged.
    std::unique_ptr<CImageBase> image = CreateImage(w, h, *bitsPerPixel, display, false, false);
    if (!image || !ConvertImage(image.get(), nullptr, &file, nullptr))
        return nullptr;
    *width = file.width;
    *height = file.height;
    *bitsPerPixel = file.fileDepth;
    return image;
}

std::unique_ptr<CImageBase> LoadImageFile(const char* path, int width, int height, int yuvMode, int bitsPerPixel,
                                          int keepAspect)
{
    const eImageFileType type = GetImageFileType(path);
    if (type == eImageFileUnknown)
        return nullptr;
    // The addresses are those of this function's own copies, so the file size and depth written
    // back are dropped.
    if (IsGdiplusType(type))
        return LoadGdiplusImage(path, &width, &height, &bitsPerPixel, keepAspect, nullptr);

    // The stream is declared before the codec below, so it is destroyed after it.
    CFileStream stream(path, 0);
    if (stream.GetHandle() <= 0)
        return nullptr;
    if (type == eImageFileJpeg)
        return LoadJpegScaled(nullptr, width, height, bitsPerPixel, yuvMode, keepAspect, &stream);
    std::unique_ptr<CImageCodec> codec = MakePictureCodec(type);
    if (!codec || !codec->Open(nullptr, 0, &stream))
        return nullptr;
    return DecodeImageScaled(codec.get(), width, height, bitsPerPixel, keepAspect);
}

int LoadImageFileInto(const char* path, CImageBase* target, int aspectX, int aspectY, int marginColor, int enlarge)
{
    const eImageFileType type = GetImageFileType(path);
    if (type == eImageFileUnknown || !target)
        return 0;
    // JPEG has its own route because its codec can decode at a reduced size near the target's,
    // instead of at full size first.
    if (type == eImageFileJpeg)
        return LoadJpegInto(path, target, nullptr, aspectX, aspectY, marginColor, enlarge);

    // PGM joins the CGdiplusImage route here, so such a file can fill a target although
    // LoadImageFile gives null for it.
    if (IsGdiplusType(type) || type == eImageFilePgm)
    {
        CGdiplusImage file(path, target->bpp);
        if (file.status != CGdiplusImage::kStatusOk || file.width == 0 || file.height == 0)
            return 0;
        std::unique_ptr<CImageView> view =
            PlaceForAspect(target, file.width, file.height, aspectX, aspectY, marginColor, enlarge);
        ConvertImage(view ? static_cast<CImageBase*>(view.get()) : target, nullptr, &file, nullptr);
        return 1;
    }

    std::unique_ptr<CImageCodec> codec = MakePictureCodec(type);
    if (!codec || !codec->Open(path, 0, nullptr))
        return 0;
    // Margins are painted before any pixels are read, so a read that fails below answers 0 with
    // the margins already changed.
    std::unique_ptr<CImageView> view =
        PlaceForAspect(target, codec->width, codec->height, aspectX, aspectY, marginColor, enlarge);
    CRasterImage file(codec->width, codec->height, target->bpp);
    if (!file.pixels || !codec->Read(&file))
        return 0;
    return ConvertImage(view ? static_cast<CImageBase*>(view.get()) : target, nullptr, &file, nullptr);
}

int SaveBmpImage(CImageBase* image, const char* path)
{
    // Planar and YUY2 pictures are refused: the rows below are copied as packed RGB or palette
    // bytes.
    if (!image || (image->kind != eImageRaster && image->kind != eImageSurface) || image->width <= 0 ||
        image->height <= 0)
        return 0;
    const int sourceBits = image->bpp;
    if (sourceBits != 8 && sourceBits != 16 && sourceBits != 24 && sourceBits != 32)
        return 0;
    const int fileBits = sourceBits == 32 ? 24 : sourceBits;
    // A BMP row takes a multiple of 4 bytes: 5 pixels of 24 bits are 15 bytes and fill 16. The
    // sizes are 64-bit so that the product cannot wrap before the limit check.
    const std::int64_t fileStride = ImageRowStride(image->width, fileBits);
    const std::int64_t imageSize = fileStride * image->height;
    const int colorsUsed = fileBits <= 8 ? 256 : 0;
    // The file header has 14 bytes and the info header 40; a palette of 256 entries of 4 bytes
    // moves the pixels to 54 + 1024 = 1078.
    const std::int64_t pixelOffset = 54 + 4 * colorsUsed;
    if (pixelOffset + imageSize > UINT32_MAX)
        return 0;

    std::uint8_t* bits = nullptr;
    if (FAILED(image->Lock(&bits)) || !bits)
    {
        image->Unlock();
        return 0;
    }
    CFileStream file(path, 1);
    bool ok = file.GetHandle() > 0;
    // The first short write clears ok and later calls then do nothing, so the fields below need no
    // checks of their own.
    auto put = [&](const void* data, int count) {
        if (ok && file.Write(data, count) != count)
            ok = false;
    };
    auto put16 = [&](std::uint16_t v) { put(&v, 2); };
    auto put32 = [&](std::uint32_t v) { put(&v, 4); };

    // The letters BM as a little-endian word, then the file size, two reserved words and the pixel
    // offset.
    put16(0x4D42);
    put32(static_cast<std::uint32_t>(pixelOffset + imageSize));
    put16(0);
    put16(0);
    put32(static_cast<std::uint32_t>(pixelOffset));
    // The info header starts with its own size. A positive height tells readers that the rows run
    // bottom-up.
    put32(40);
    put32(static_cast<std::uint32_t>(image->width));
    put32(static_cast<std::uint32_t>(image->height));
    put16(1);
    put16(static_cast<std::uint16_t>(fileBits));
    put32(0);
    put32(static_cast<std::uint32_t>(imageSize));
    put32(0);
    put32(0);
    put32(static_cast<std::uint32_t>(colorsUsed));
    put32(0);
    if (colorsUsed)
    {
        // Without a palette of its own the picture gets a grey ramp, where entry i is i, i, i, 0.
        std::vector<std::uint8_t> palette(256 * 4, 0);
        auto* raster = dynamic_cast<CRasterImage*>(image);
        if (raster && raster->palette)
            std::memcpy(palette.data(), raster->palette, palette.size());
        else
            for (int i = 0; i < 256; ++i)
                palette[i * 4u] = palette[i * 4u + 1] = palette[i * 4u + 2] = static_cast<std::uint8_t>(i);
        put(palette.data(), static_cast<int>(palette.size()));
    }
    // The row has the file's stride and starts zeroed; only pixel bytes are overwritten, so the
    // padding stays 0.
    std::vector<std::uint8_t> row(static_cast<std::size_t>(fileStride), 0);
    const std::size_t rowBytes = static_cast<std::size_t>(image->width) * (sourceBits / 8);
    for (int y = image->height - 1; y >= 0 && ok; --y)
    {
        const std::uint8_t* src = bits + static_cast<std::ptrdiff_t>(y) * image->pitch;
        // Leaves out the fourth byte of each pixel: pixel 2 moves from bytes 8 to 10 of the source
        // to bytes 6 to 8 of the row.
        if (sourceBits == 32)
            for (int x = 0; x < image->width; ++x)
                std::memcpy(&row[3 * static_cast<std::size_t>(x)], src + 4 * x, 3);
        else
            std::memcpy(row.data(), src, rowBytes);
        put(row.data(), static_cast<int>(row.size()));
    }
    image->Unlock();
    return ok ? 1 : 0;
}

std::unique_ptr<CRasterImage> LoadBmpImage(const CWidePath& path, int bitsPerPixel, CByteStream* stream)
{
    return LoadBmpImage(path.Utf8(), bitsPerPixel, stream);
}

std::unique_ptr<CImageBase> LoadGdiplusImage(const CWidePath& path, int* width, int* height, int* bitsPerPixel,
                                             int keepAspect, CDDrawDisplay* display)
{
    return LoadGdiplusImage(path.Utf8(), width, height, bitsPerPixel, keepAspect, display);
}

int SaveBmpImage(CImageBase* image, const CWidePath& path)
{
    return SaveBmpImage(image, path.Utf8());
}

/*
 * Keeps an RGB or grey picture in memory, with a palette block beside the pixels when the
 * constructor makes an 8-bit one. Geometry comes from SetLayout, and failure shows as null pixels
 * or a null result. A picture lives either under one owner that deletes it or under AddRef and
 * Release, where the last Release deletes it; mixing the two on one object would delete it twice.
 */
#include "Main/core/image/RasterImage.h"

#include "Main/core/util/Memory.h"

constexpr std::size_t kPaletteBytes = 256 * 4;

// Up to 32 bits the channels take a byte each: 0x12, 0x34, 0x56 give 0x123456. Above that they
// take 16 bits each, giving 0x001200340056. Depths below 24 bits give 0.
std::uint64_t PackFillColor(int red, int green, int blue, int bits)
{
    if (bits < 24)
        return 0;
    if (bits <= 32)
        return (static_cast<std::uint64_t>(red) << 16) | (static_cast<std::uint64_t>(green) << 8) |
               static_cast<std::uint64_t>(blue);
    return (static_cast<std::uint64_t>(red) * 65536 + static_cast<std::uint64_t>(green)) * 65536 +
           static_cast<std::uint64_t>(blue);
}

// Allocates nothing; AttachBuffer starts from this and then sets the layout and the pixels.
CRasterImage::CRasterImage(eImageKind imageKind) : CImageBase(imageKind) {}

CRasterImage::CRasterImage(int width, int height, int bitsPerPixel, bool rows16) : CImageBase(eImageRaster)
{
    if (!SetLayout(width, height, bitsPerPixel, rows16))
        return;
    pixels = static_cast<std::uint8_t*>(AlignedAlloc(static_cast<std::size_t>(size), true));
    if (pixels && bpp <= 8)
        palette = static_cast<std::uint8_t*>(AlignedAlloc(kPaletteBytes, true));
    // An 8-bit picture needs both blocks. When one is not there the pixels are given back and the
    // geometry returns to zero, so no caller sees a size without pixels behind it.
    if (!pixels || (bpp <= 8 && !palette)) {
        AlignedFree(pixels);
        pixels = nullptr;
        SetLayout(0, 0, bitsPerPixel, false);
        return;
    }
    ownsPixels = 1;
}

CRasterImage::~CRasterImage()
{
    if (ownsPixels)
        AlignedFree(pixels);
    AlignedFree(palette);
}

bool CRasterImage::SetLayout(int newWidth, int newHeight, int bitsPerPixel, bool rows16)
{
    bpp = bitsPerPixel;
    // Zeroed before the checks, so a refused layout leaves no stale geometry; the depth is kept
    // even then.
    width = height = stride = pitch = size = 0;
    bool depthOk = bitsPerPixel == 8 || bitsPerPixel == 16 || bitsPerPixel == 24 || bitsPerPixel == 32;
    if (!depthOk || newWidth < 0 || newHeight < 0 || newWidth > kMaxImageDimension || newHeight > kMaxImageDimension)
        return false;
    std::int64_t rowStride = ImageRowStride(newWidth, bitsPerPixel);
    // For 100 pixels at 24 bits the stride is 300; 16-byte rows make the pitch (300 + 15) & ~15 =
    // 304.
    std::int64_t rowPitch = rows16 ? (rowStride + 15) & ~std::int64_t{15} : rowStride;
    // Worked out in 64 bits, since 65535 x 65535 pixels at 32 bits come to about 17 billion bytes.
    std::int64_t bytes = rowPitch * newHeight;
    if (bytes > kMaxImageBytes)
        return false;
    width = newWidth;
    height = newHeight;
    stride = static_cast<std::int32_t>(rowStride);
    pitch = static_cast<std::int32_t>(rowPitch);
    size = static_cast<std::int32_t>(bytes);
    return true;
}

// The buffer must hold height rows padded to 4 bytes and stay valid while the picture is in use.
// Ownership is not taken here, and no palette is made even at 8 bits.
std::unique_ptr<CRasterImage> CRasterImage::AttachBuffer(int width, int height, int bitsPerPixel, std::uint8_t* pixels)
{
    std::unique_ptr<CRasterImage> image(new CRasterImage(eImageRaster));
    if (!pixels || !image->SetLayout(width, height, bitsPerPixel, false))
        return nullptr;
    image->pixels = pixels;
    return image;
}

std::unique_ptr<CRasterImage> CRasterImage::CreateFilled(int width, int height, int bitsPerPixel, const SRgbColor* colour)
{
    auto image = std::make_unique<CRasterImage>(width, height, bitsPerPixel, false);
    if (!image->pixels)
        return nullptr;
    if (image->palette)
        ZeroBytes(image->palette, kPaletteBytes);
    // Zeroed first so that the bytes past the last whole pixel of a row are defined too.
    ZeroBytes(image->pixels, static_cast<std::size_t>(image->size));
    // Black needs no fill, because the block is already zero.
    if (colour && (colour->red || colour->green || colour->blue)) {
        std::uint64_t value = PackFillColor(colour->red, colour->green, colour->blue, image->bpp);
        for (int y = 0; y < image->height; ++y)
            FillPixels(image->pixels + static_cast<std::size_t>(y) * image->pitch, value,
                       static_cast<std::size_t>(image->stride), image->bpp / 8);
    }
    return image;
}

// S_OK does not promise pixels: a picture without a block hands out null, so callers must test the
// pointer too.
HRESULT CRasterImage::Lock(std::uint8_t** bits)
{
    if (!bits)
        return E_FAIL;
    *bits = pixels;
    return S_OK;
}

HRESULT CRasterImage::Unlock()
{
    return S_OK;
}

void CRasterImage::Clear()
{
    if (pixels)
        ZeroBytes(pixels, static_cast<std::size_t>(size));
}

// The source must supply the whole block in this picture's own pitch, row padding included.
void CRasterImage::SetPixels(const std::uint8_t* source)
{
    if (pixels && source)
        FastCopy(pixels, source, static_cast<std::size_t>(size));
}

HRESULT CRasterImage::QueryInterface(REFIID id, void** object)
{
    if (!object)
        return E_POINTER;
    // Both ids get the same pointer, as COM identity requires, and the caller takes over one
    // reference.
    if (id == IID_IImageBuffer || id == IID_IUnknown) {
        *object = static_cast<IImageBuffer*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

std::uint32_t CRasterImage::AddRef()
{
    return static_cast<std::uint32_t>(refCount.fetch_add(1) + 1);
}

// The count starts at 0, so one AddRef and one Release already delete the picture. The decision
// rests on the value the atomic subtraction returned, so just one thread sees 0, and no member is
// touched after the delete.
std::uint32_t CRasterImage::Release()
{
    std::int32_t count = refCount.fetch_sub(1) - 1;
    if (count == 0) {
        delete this;
        return 0;
    }
    return static_cast<std::uint32_t>(count);
}

HRESULT CRasterImage::GetSize(std::int32_t* outWidth, std::int32_t* outHeight)
{
    // Both pointers are checked before either is written, so a failed call changes nothing.
    if (!outWidth || !outHeight)
        return E_POINTER;
    *outWidth = width;
    *outHeight = height;
    return S_OK;
}

HRESULT CRasterImage::GetBpp(std::int32_t* bits)
{
    if (!bits)
        return E_POINTER;
    *bits = bpp;
    return S_OK;
}

HRESULT CRasterImage::GetStride(std::int32_t* bytes)
{
    if (!bytes)
        return E_POINTER;
    *bytes = stride;
    return S_OK;
}

HRESULT CRasterImage::GetPitch(std::int32_t* bytes)
{
    if (!bytes)
        return E_POINTER;
    *bytes = pitch;
    return S_OK;
}

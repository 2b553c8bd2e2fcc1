#include "Main/core/image/ImageCopy.h"

#include "Main/core/image/PixelLock.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/image/SurfaceOps.h"
#include "Main/core/image/Yuv.h"
#include "Main/core/util/Memory.h"

#include <cstring>

namespace {

// Planar pictures held in other kinds of storage, copied as one block of the destination's size.
int CopyPixelBlock(CImageBase* destination, CImageBase* source)
{
    CPixelLock to(destination);
    CPixelLock from(source);
    if (!to.bits || !from.bits || source->size < destination->size)
        return 0;
    FastCopy(to.bits, from.bits, static_cast<std::size_t>(destination->size));
    return 1;
}

} // namespace

int CopyRasterPixels(CImageBase* destination, CImageBase* source)
{
    if (!destination || !source)
        return 0;
    CPixelLock to(destination);
    CPixelLock from(source);
    if (!to.bits || !from.bits)
        return 0;
    if (source->bpp != destination->bpp || source->width < destination->width || source->height < destination->height)
        return 0;
    // A view's rows are rows of its parent: the bytes after its last pixel belong to other pixels
    // (writing) or may lie past the parent's block (reading the last row).
    std::size_t rowBytes = static_cast<std::size_t>(destination->stride);
    if (destination->isView || source->isView)
        rowBytes = static_cast<std::size_t>(destination->width) * static_cast<std::size_t>(destination->bpp / 8);
    for (int y = 0; y < destination->height; ++y)
        std::memcpy(to.bits + static_cast<std::ptrdiff_t>(y) * destination->pitch,
                    from.bits + static_cast<std::ptrdiff_t>(y) * source->pitch, rowBytes);
    return 1;
}

int CopyImagePixels(CImageBase* destination, CImageBase* source)
{
    if (!destination || !source)
        return 0;
    if (!destination->IsYuvImage() || destination->isView || source->isView)
        return CopyRasterPixels(destination, source);
    if (auto* yuv = dynamic_cast<CYUV*>(destination))
        return yuv->CopyFrom(source) ? 1 : 0;
    return CopyPixelBlock(destination, source);
}

std::unique_ptr<CImageBase> CloneImage(CImageBase* source)
{
    if (!source)
        return nullptr;
    if (!source->IsYuvImage()) {
        auto copy = std::make_unique<CRasterImage>(source->width, source->height, source->bpp, false);
        if (!copy->pixels || !CopyRasterPixels(copy.get(), source))
            return nullptr;
        return copy;
    }
    auto* yuv = dynamic_cast<CYUV*>(source);
    if (!yuv) {
        // YUY2 and YV12 surface pictures have no planar format: the copy is a surface picture of
        // the same kind, which only the display layer can make (and has registered, since it made
        // the source).
        ISurfaceOps* ops = GetSurfaceOps();
        return std::unique_ptr<CImageBase>(ops ? ops->CloneSurface(source) : nullptr);
    }
    auto copy = std::make_unique<CYUV>(yuv->width, yuv->height, yuv->format);
    if (!copy->buffer || !copy->CopyFrom(yuv))
        return nullptr;
    return copy;
}

std::unique_ptr<CImageBase> CreateImage(int width, int height, int bits, CDDrawDisplay* display, bool systemMemory,
                                        bool rows16)
{
    if (display) {
        // The display exists, so its layer has registered the surface operations.
        ISurfaceOps* ops = GetSurfaceOps();
        return std::unique_ptr<CImageBase>(
            ops ? ops->CreateSurfaceImage(display, width, height, bits, systemMemory ? 1 : 0, eImageSurface) : nullptr);
    }
    auto image = std::make_unique<CRasterImage>(width, height, bits, rows16);
    if (!image->pixels)
        return nullptr;
    return image;
}

/*
 * Keeps pictures in display surfaces, which are zeroed blocks of memory, and copies, fills and
 * clones them. A picture takes over its surface and deletes it; when the surface is invalid the
 * picture stays empty and its operations fail through the null surface pointer. RGB blits wrap
 * both surfaces as ordinary pictures and run the general converter, while YUV blits make a round
 * trip through 32-bit RGB. Code that knows only the base picture class gets here through the
 * operations object, which must be registered first and picks the method by the picture's dynamic
 * type.
 */
#include "Main/core/display/SurfaceImage.h"

#include "Main/core/display/DDrawDisplay.h"
#include "Main/core/display/TextPainter.h"
#include "Main/core/image/SurfaceOps.h"
#include "Main/core/imageops/ConvertImage.h"
#include "Main/core/imageops/YuvConvert.h"
#include "Main/core/util/Memory.h"
#include "Main/core/util/MyError.h"

#include "Platform/ui/drawing/Dc.h"

#include <cstring>

namespace {

// Right and bottom are exclusive, so right may equal the width. Empty rectangles pass, and null
// stands for the whole picture.
bool RectInside(const RECT* r, int width, int height)
{
    return !r || (r->left >= 0 && r->top >= 0 && r->left <= r->right && r->top <= r->bottom && r->right <= width &&
                  r->bottom <= height);
}

// An ordinary picture over a surface's pixels, for the converters.
std::unique_ptr<CRasterImage> Wrap(SDisplaySurface* s)
{
    // The result works directly on the surface's pixels, so the surface must outlive it.
    return CRasterImage::AttachBuffer(s->width, s->height, s->bitsPerPixel, s->pixels);
}

class CMemorySurfaceOps : public ISurfaceOps
{
public:
    // Both pictures must be of the same family: a blit between an RGB and a YUV surface, or with a
    // picture in ordinary memory, answers 0 and changes nothing.
    int Blit(CImageBase* d, const RECT* dr, CImageBase* s, const RECT* sr) override
    {
        if (auto* dst = dynamic_cast<CSurfaceImage*>(d))
            if (auto* src = dynamic_cast<CSurfaceImage*>(s))
                return dst->Blit(src, dr, sr);
        if (auto* dst = dynamic_cast<CYuvSurfaceImage*>(d))
            if (auto* src = dynamic_cast<CYuvSurfaceImage*>(s))
                return dst->Blit(src, dr, sr);
        return 0;
    }
    void FillRect(CImageBase* surface, const RECT& rect, std::uint32_t value) override
    {
        // Only YUV surfaces are filled; for other pictures the call does nothing.
        if (auto* yuv = dynamic_cast<CYuvSurfaceImage*>(surface))
            yuv->FillRect(&rect, value);
    }
    CImageBase* CreateSurfaceImage(CDDrawDisplay* display, int width, int height, int bits, int systemMemory,
                                   int kind) override
    {
        return display ? display->CreateSurfaceImage(width, height, bits, systemMemory, kind) : nullptr;
    }
    CImageBase* CloneSurface(CImageBase* picture) override
    {
        const SDisplaySurface* from = nullptr;
        if (auto* rgb = dynamic_cast<CSurfaceImage*>(picture))
            from = rgb->surface;
        else if (auto* yuv = dynamic_cast<CYuvSurfaceImage*>(picture))
            from = yuv->surface;
        if (!from)
            return nullptr;
        // The copy gets the same caps and fourCC, so a cloned overlay comes out with the same
        // picture kind. Text painter and lost mark are not carried over.
        auto surface = std::make_unique<SDisplaySurface>(from->width, from->height, from->bitsPerPixel, from->caps,
                                                         from->fourCC);
        // Equal pitches let the block be copied in one piece, padding included.
        if (!surface->IsValid() || surface->pitch != from->pitch)
            return nullptr;
        std::memcpy(surface->pixels, from->pixels, static_cast<std::size_t>(from->pitch) * from->height);
        if (from->fourCC)
            return new CYuvSurfaceImage(std::move(surface));
        return new CSurfaceImage(std::move(surface));
    }
};

} // namespace

// A refused size or depth, or a failed allocation, leaves pixels null, so callers must ask IsValid
// before use. Surfaces with a fourCC must have 16 bits a pixel.
SDisplaySurface::SDisplaySurface(int width, int height, int bitsPerPixel, std::uint32_t caps, std::uint32_t fourCC)
    : width(width), height(height), bitsPerPixel(bitsPerPixel), caps(caps), fourCC(fourCC)
{
    bool depthOk = fourCC ? bitsPerPixel == 16 : (bitsPerPixel == 16 || bitsPerPixel == 24 || bitsPerPixel == 32);
    if (!depthOk || width <= 0 || height <= 0 || width > kMaxImageDimension || height > kMaxImageDimension)
        return;
    pitch = SurfacePitch(width, bitsPerPixel, fourCC);
    // Multiplied in 64 bits, because a pitch of 120000 over 30000 rows gives 3600000000, more than
    // an int holds, and would slip past the limit check.
    std::int64_t bytes = static_cast<std::int64_t>(pitch) * height;
    if (bytes > kMaxImageBytes)
        return;
    pixels = static_cast<std::uint8_t*>(AlignedAllocZero(static_cast<std::size_t>(bytes), true));
}

SDisplaySurface::~SDisplaySurface() { AlignedFree(pixels); }

// ---------------------------------------------------------------------------------------------

CSurfaceImage::CSurfaceImage(std::unique_ptr<SDisplaySurface> s) : CRasterImage(eImageSurface)
{
    ownsPixels = 1; // nothing of its own to free: the surface holds the pixels
    if (!s || !s->IsValid())
        return;
    surface = s.release();
    width = surface->width;
    height = surface->height;
    bpp = surface->bitsPerPixel;
    pitch = surface->pitch;
    // The stride covers the picture's own bytes in a row, the pitch is the step from row to row;
    // the size counts whole pitches, so 100 rows of 1280 bytes make 128000.
    stride = static_cast<std::int32_t>(ImageRowStride(width, bpp));
    size = height * pitch;
}

CSurfaceImage::~CSurfaceImage()
{
    // The text painter's context draws on the surface's pixels, so it has to go before the
    // surface.
    EndText();
    delete surface;
}

// No lock count is kept: the pointer stays good until the picture is destroyed, and Unlock has
// nothing to undo.
HRESULT CSurfaceImage::Lock(std::uint8_t** bits)
{
    if (!bits || !surface)
        return E_FAIL;
    *bits = surface->pixels;
    return S_OK;
}

HRESULT CSurfaceImage::Unlock() { return surface ? S_OK : 1; }

void CSurfaceImage::Clear()
{
    std::uint8_t* bits = nullptr;
    if (Lock(&bits) != S_OK)
        return;
    // Row by row over the stride, so the padding up to the pitch is left alone.
    for (int y = 0; y < height; ++y)
        std::memset(bits + static_cast<std::size_t>(y) * pitch, 0, static_cast<std::size_t>(stride));
    Unlock();
}

int CSurfaceImage::Blit(CSurfaceImage* source, const RECT* dstRect, const RECT* srcRect)
{
    if (!surface || !source || !source->surface)
        return 0;
    if (!RectInside(dstRect, width, height) || !RectInside(srcRect, source->width, source->height))
        return 0;
    auto dst = Wrap(surface);
    auto src = Wrap(source->surface);
    if (!dst || !src)
        return 0;
    // A blit within one surface reads a copy, so that overlapping rectangles come out right.
    std::unique_ptr<CRasterImage> copy;
    if (source == this) {
        copy = std::make_unique<CRasterImage>(width, height, bpp);
        if (!copy->pixels)
            return 0;
        std::memcpy(copy->pixels, surface->pixels, static_cast<std::size_t>(size));
        src = std::move(copy);
    }
    return ConvertImage(dst.get(), dstRect, src.get(), srcRect);
}

// Each call makes a new context that the caller must hand to ReleaseDC before the picture goes.
CDC* CSurfaceImage::GetDC()
{
    if (!surface)
        return nullptr;
    auto dc = std::make_unique<CPictureDC>(surface->pixels, width, height, pitch, bpp);
    return dc->IsValid() ? dc.release() : nullptr;
}

void CSurfaceImage::ReleaseDC(CDC* dc) { delete dc; }

int CSurfaceImage::BeginText(COLORREF colour, const LOGFONT* font)
{
    // A second call without EndText keeps the painter and its context and only changes font and
    // colour. When the font cannot be set the painter still exists, and EndText or the destructor
    // frees it.
    if (!textPainter) {
        CDC* dc = GetDC();
        if (!dc)
            return 0;
        textPainter = new CTextPainter(dc);
    }
    return textPainter->SetFont(colour, font) ? 1 : 0;
}

int CSurfaceImage::DrawString(int x, int y, const char* text, const SIZE* size, UINT format)
{
    return textPainter ? textPainter->DrawString(x, y, text, size, format) : 0;
}

void CSurfaceImage::EndText()
{
    if (!textPainter)
        return;
    // The context is fetched before the painter is deleted, and freed last, after the font has
    // been released from it. Calling this without a painter does nothing, so the destructor may
    // always call it.
    CDC* dc = textPainter->dc;
    textPainter->ReleaseFont();
    delete textPainter;
    textPainter = nullptr;
    ReleaseDC(dc);
}

// ---------------------------------------------------------------------------------------------

CYuvSurfaceImage::CYuvSurfaceImage(std::unique_ptr<SDisplaySurface> s) : CImageBase(eImageYuy2Surface)
{
    if (!s)
        throw EMyNULLPointerError();
    // Set before the validity test, so even an empty overlay picture reports its overlay kind.
    if (s->caps & DDSCAPS_OVERLAY)
        kind = s->fourCC == kFourCCYv12 ? eImageYv12Overlay : eImageYuy2Overlay;
    if (!s->IsValid())
        return;
    surface = s.release();
    width = surface->width;
    height = surface->height;
    bpp = 16;
    pitch = surface->pitch;
    stride = 2 * width;
    size = height * pitch;
}

CYuvSurfaceImage::~CYuvSurfaceImage() { delete surface; }

HRESULT CYuvSurfaceImage::Lock(std::uint8_t** bits)
{
    if (!bits || !surface)
        return E_FAIL;
    *bits = surface->pixels;
    return S_OK;
}

HRESULT CYuvSurfaceImage::Unlock() { return surface ? S_OK : 1; }

void CYuvSurfaceImage::Clear() { FillRect(nullptr, 0); }

// Answers 0 after a fill as well as after a refusal, so the result does not tell them apart. On a
// little-endian machine the value 0x80108010 is stored as 10 80 10 80, which is Y 16, U 128, Y 16,
// V 128, or black.
int CYuvSurfaceImage::FillRect(const RECT* rect, std::uint32_t value)
{
    if (!surface)
        return 0;
    RECT r = rect ? *rect : RECT{0, 0, width, height};
    if (!RectInside(&r, width, height))
        return 0;
    // Whole pixel pairs: a rectangle starting or ending inside a pair takes the pair.
    int firstPair = r.left / 2, endPair = (r.right + 1) / 2;
    for (int y = r.top; y < r.bottom; ++y) {
        std::uint8_t* row = surface->pixels + static_cast<std::size_t>(y) * pitch;
        for (int p = firstPair; p < endPair; ++p)
            std::memcpy(row + 4 * p, &value, 4);
    }
    return 0;
}

int CYuvSurfaceImage::Blit(CYuvSurfaceImage* source, const RECT* dstRect, const RECT* srcRect)
{
    if (!surface || !source || !source->surface)
        return 0;
    if (!RectInside(dstRect, width, height) || !RectInside(srcRect, source->width, source->height))
        return 0;
    // Packed YUY2 pairs do not stretch as pixels: go through RGB and back.
    CRasterImage srcRgb(source->width, source->height, 32);
    // The destination is converted too, because the whole picture is written back afterwards and
    // the pixels outside dstRect must survive. Source and destination are separate copies, so a
    // blit within one surface may overlap. If a step before the last fails, this surface is
    // unchanged.
    CRasterImage dstRgb(width, height, 32);
    if (!srcRgb.pixels || !dstRgb.pixels || !ConvertYuy2ToRgb(source, &srcRgb) || !ConvertYuy2ToRgb(this, &dstRgb))
        return 0;
    if (!ConvertImage(&dstRgb, dstRect, &srcRgb, srcRect))
        return 0;
    return ConvertRgbToYuy2(&dstRgb, this);
}

void RegisterSurfaceOperations()
{
    // Static, so the registered pointer stays good after this call, and registering again passes
    // the same object.
    static CMemorySurfaceOps ops;
    SetSurfaceOps(&ops);
}

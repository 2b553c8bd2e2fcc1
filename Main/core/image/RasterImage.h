#pragma once

// An RGB or grey picture in memory (kind 0), the base of the surface and system-codec pictures.

#include "Main/core/image/ImageBase.h"
#include "Main/core/image/ImageBuffer.h"

#include <atomic>
#include <cstdint>
#include <memory>

struct SRgbColor
{
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
};

// The pixel value that fills a picture of `bits` bits with a colour: 0 below 24 bits, 0x00RRGGBB at
// 24 and 32 bits, and red, green and blue in 16-bit fields of a 64-bit value above 32 bits.
std::uint64_t PackFillColor(int red, int green, int blue, int bits);

class CRasterImage : public CImageBase, public IImageBuffer
{
public:
    // Lays out a picture of 8, 16, 24 or 32 bits (rows 16-byte aligned with `rows16`) and allocates
    // its pixels, not cleared, and a 256-entry palette at 8 bits. A refused size or depth, or a failed
    // allocation, leaves `pixels` null and the geometry zero: check `pixels` before use.
    CRasterImage(int width, int height, int bitsPerPixel, bool rows16 = false);
    ~CRasterImage() override;

    // A picture over the caller's pixels (rows `stride` apart), which it never frees; no palette.
    // Null when the size or depth is refused or `pixels` is null.
    static std::unique_ptr<CRasterImage> AttachBuffer(int width, int height, int bitsPerPixel, std::uint8_t* pixels);

    // A picture filled with the colour (PackFillColor), or zeroed when the colour is null or black;
    // at 8 bits with a cleared palette. Null when the picture could not be made.
    static std::unique_ptr<CRasterImage> CreateFilled(int width, int height, int bitsPerPixel, const SRgbColor* colour);

    HRESULT Lock(std::uint8_t** bits) override;
    HRESULT Unlock() override;
    void Clear() override;

    // Copies `size` bytes from the source into the pixels; nothing when either is null.
    void SetPixels(const std::uint8_t* source);

    HRESULT QueryInterface(REFIID id, void** object) override;
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;
    HRESULT GetSize(std::int32_t* outWidth, std::int32_t* outHeight) override;
    HRESULT GetBpp(std::int32_t* bits) override;
    HRESULT GetStride(std::int32_t* bytes) override;
    HRESULT GetPitch(std::int32_t* bytes) override;

    std::atomic<std::int32_t> refCount{0};
    std::uint8_t* pixels = nullptr;
    std::int32_t ownsPixels = 0;
    std::uint8_t* palette = nullptr;  // 256 × {blue, green, red, unused} at 8 bits, else null

protected:
    // For derived pictures that find their pixels elsewhere: no geometry, no pixels.
    explicit CRasterImage(eImageKind imageKind);
    // Fills the geometry fields; false (and a zero geometry) for a refused size or depth.
    bool SetLayout(int width, int height, int bitsPerPixel, bool rows16);
};

#pragma once

// The base of every picture: the kind, the common layout fields and the virtual pixel access.

#include "Platform/base/WinTypes.h"

#include <cstdint>

enum eImageKind : std::int32_t
{
    eImageRaster = 0,       // RGB or grey picture in memory
    eImageSurface = 1,      // RGB picture in a display surface
    eImageYuv = 2,          // planar YUV picture in memory
    eImageYuy2Surface = 3,  // YUY2 picture in an off-screen display surface
    eImageYuy2Overlay = 4,  // YUY2 picture in an overlay surface
    eImageYv12Overlay = 5,  // YV12 picture in an overlay surface
};

// Pictures larger than this in either direction, or whose pixel block would not fit the 32-bit size
// field, are refused: they get no pixels and a zero geometry.
constexpr std::int32_t kMaxImageDimension = 65535;
constexpr std::int64_t kMaxImageBytes = INT32_MAX;

// Bytes of pixel data in a row of `width` pixels at `bpp` bits, rounded up to a multiple of 4.
constexpr std::int64_t ImageRowStride(std::int64_t width, std::int64_t bpp)
{
    return (width * (bpp / 8) + 3) & ~std::int64_t{3};
}

// Pictures are heap objects deleted through the virtual destructor by their one owner. They have no
// lock: one thread at a time per picture.
class CImageBase
{
public:
    virtual ~CImageBase() = default;

    // Hands out the first byte of row 0, which is null for a picture whose pixel block could not be
    // made. Answers S_OK, or E_FAIL when `bits` is null or the pixels cannot be reached. Every
    // reader and writer of pixels brackets its access with Lock and Unlock.
    virtual HRESULT Lock(std::uint8_t** bits) = 0;
    virtual HRESULT Unlock() = 0;
    // Sets the pixels to zero (each class says which).
    virtual void Clear() = 0;

    // Kinds 2 to 5 hold YUV pixels, kinds 0 and 1 RGB or grey ones.
    bool IsYuvImage() const { return kind >= eImageYuv && kind <= eImageYv12Overlay; }

    CImageBase(const CImageBase&) = delete;
    CImageBase& operator=(const CImageBase&) = delete;

    eImageKind kind;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t bpp = 0;     // 8, 16, 24 or 32 for RGB kinds; 8, 12, 16 or 24 for planar YUV
    std::int32_t stride = 0;  // bytes of pixel data in a row (the luma row for planar YUV)
    std::int32_t pitch = 0;   // bytes from one row to the next
    std::int32_t size = 0;    // bytes of the whole pixel block
    bool isView = false;

protected:
    explicit CImageBase(eImageKind imageKind) : kind(imageKind) {}
};

#pragma once

// A GIF, PNG, TIFF, WMF or EMF file opened as a picture. The pixels are reached only through Lock, which
// gives them as 24-bit rows for an asked depth of 24 or less and as 32-bit rows (blue, green, red,
// alpha) otherwise. The type is told from the file's content, not its name.

#include "Main/core/image/RasterImage.h"
#include "Platform/base/WidePath.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CGdiplusImage : public CRasterImage
{
public:
    // Decodes the file (a UTF-8 path, or a wide one converted once). A file that cannot be read
    // leaves width and height 0 and a failing status.
    CGdiplusImage(const char* path, int bitsPerPixel);
    CGdiplusImage(const CWidePath& path, int bitsPerPixel);
    // The same from a file's bytes in memory; files of more than maxPixels pixels are refused
    // before their pixels are allocated (callers on untrusted input may lower the bound).
    CGdiplusImage(const std::uint8_t* data, std::size_t size, int bitsPerPixel, std::int64_t maxPixels = kMaxPixels);
    ~CGdiplusImage() override;

    // S_OK with the first row; -1 (and null) when the picture has no pixels.
    HRESULT Lock(std::uint8_t** bits) override;
    HRESULT Unlock() override;

    // 0 after success; otherwise the failure of the last step (kStatus...).
    std::int32_t status = 0;
    // Bits per pixel of the file's own pixel format (1, 4, 8, 16, 24, 32, 48 or 64; 0 when unknown).
    std::int32_t fileDepth = 0;
    // Why the file was refused, or what a partial decode left out (a fixed text, also written to the
    // error stream); null when there was nothing to say.
    const char* problem = nullptr;

    static constexpr std::int64_t kMaxPixels = std::int64_t{1} << 29;
    static constexpr std::int32_t kStatusOk = 0;
    static constexpr std::int32_t kStatusFileNotFound = 10;
    static constexpr std::int32_t kStatusUnknownFormat = 13;
    static constexpr std::int32_t kStatusInvalidData = 2;

private:
    void Decode(const std::uint8_t* data, std::size_t size, int bitsPerPixel, std::int64_t maxPixels);

    std::vector<std::uint8_t> m_rows;
};

// The bytes of a PNG file of an RGB picture of 24 or 32 bits (the fourth byte of a 32-bit pixel is
// not kept: the file has no transparency). False when the pixels cannot be reached or coded.
bool EncodePng(CImageBase* picture, std::string* bytes);

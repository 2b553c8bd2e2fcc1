#pragma once

// Reader of Windows bitmap files (also the program's ".ui" skin pictures): 1, 4, 8, 16, 24 and
// 32 bits, uncompressed, run-length coded (RLE4, RLE8) and 16-bit with bit fields. Reads into 24-
// and 32-bit pictures, and 1-, 4- and 8-bit files also into 8-bit pictures (palette indices).

#include "Main/core/codecs/ImageCodec.h"

#include <cstdint>

struct SBitmapInfoHeader
{
    std::uint32_t size = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t planes = 0;
    std::uint16_t bitCount = 0;
    std::uint32_t compression = 0;
    std::uint32_t imageSize = 0;
    std::int32_t xPelsPerMeter = 0;
    std::int32_t yPelsPerMeter = 0;
    std::uint32_t colorsUsed = 0;
    std::uint32_t colorsImportant = 0;
};

class CBmpCodec : public CImageCodec
{
public:
    using CImageCodec::Open;
    int Open(const char* path, int write, CByteStream* stream) override;
    int Read(CImageBase* image) override;

    SBitmapInfoHeader info;
    bool topDown = false;          // a negative height in the file: rows stored top row first
    std::uint32_t pixelOffset = 0; // from the start of the file header
    std::int64_t fileStart = 0;    // stream position of the file header that was accepted
};

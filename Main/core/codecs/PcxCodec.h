#pragma once

// Reader of ZSoft PCX files with 8 bits (one plane, palette or grey) or 24 bits (three planes) into
// 24- and 32-bit pictures.

#include "Main/core/codecs/ImageCodec.h"

#include <array>
#include <cstdint>

class CPcxReader : public CImageCodec
{
public:
    using CImageCodec::Open;
    int Open(const char* path, int write, CByteStream* stream) override;
    int Read(CImageBase* image) override;

    std::array<std::uint8_t, 128> header{};      // as stored in the file
    std::array<std::uint8_t, 256 * 4> palette{}; // red, green, blue, 0
};

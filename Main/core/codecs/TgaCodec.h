#pragma once

// Reader of Truevision TGA files: colour-mapped, true-colour and grey, uncompressed and run-length
// coded, at 8, 15, 16, 24 and 32 bits, into 24- and 32-bit pictures.

#include "Main/core/codecs/ImageCodec.h"

#include <array>
#include <cstdint>

class CTgaReader : public CImageCodec
{
public:
    using CImageCodec::Open;
    int Open(const char* path, int write, CByteStream* stream) override;
    int Read(CImageBase* image) override;

    std::array<std::uint8_t, 18> header{}; // as stored in the file
    std::array<std::uint8_t, 256 * 4> palette{}; // blue, green, red, 0
};

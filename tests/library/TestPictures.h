#pragma once

// Pictures for the media library's tests: made in code, written with the program's own encoder,
// tagged by exiftool where a test needs metadata.

#include "Main/core/codecs/JpegCodec.h"
#include "Main/core/image/RasterImage.h"
#include "tests/support/Command.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

// A 24-bit picture whose colours change across it: blue grows to the right, green downwards, red
// with both, so that any mirror or swap of channels shows.
inline std::unique_ptr<CRasterImage> MakeGradient(int width, int height, int bits = 24)
{
    auto picture = std::make_unique<CRasterImage>(width, height, bits);
    if (!picture->pixels)
        return picture;
    const int step = bits / 8;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = picture->pixels + static_cast<std::ptrdiff_t>(y) * picture->pitch + x * step;
            p[0] = static_cast<std::uint8_t>(x * 255 / (width > 1 ? width - 1 : 1));
            p[1] = static_cast<std::uint8_t>(y * 255 / (height > 1 ? height - 1 : 1));
            p[2] = static_cast<std::uint8_t>((x + y) * 255 / (width + height > 2 ? width + height - 2 : 1));
            if (step == 4)
                p[3] = 0;
        }
    return picture;
}

inline bool WriteJpegFile(const std::string& path, CImageBase* picture, int quality = 90)
{
    return SaveJpeg(picture, path.c_str(), quality) == 1;
}

// Runs exiftool with the arguments on the file, rewriting it in place; true when it succeeded.
inline bool TagWithExiftool(const std::string& path, const std::string& arguments)
{
    return std::system(("exiftool -q -q -overwrite_original " + arguments + " " + ShellQuote(path)).c_str()) == 0;
}

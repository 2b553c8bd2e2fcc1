#pragma once

#include "Components/Petravox/PlanarPicture.h"
#include "Main/core/image/Yuv.h"

#include <cstdint>
#include <functional>
#include <memory>

// A 4:4:4 picture filled by colour(x, y) -> {Y, U, V}.
struct SYuvSample {
    uint8_t y, u, v;
};

inline std::unique_ptr<CYUV> MakePicture(int width, int height, const std::function<SYuvSample(int, int)>& colour)
{
    auto picture = std::make_unique<CYUV>(width, height, eYuv444);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const SYuvSample s = colour(x, y);
            const size_t i = static_cast<size_t>(y) * picture->pitch + x;
            picture->buffer[i] = s.y;
            picture->UPlane()[i] = s.u;
            picture->VPlane()[i] = s.v;
        }
    return picture;
}

inline SPlanarPicture PlanesOf(const CYUV& picture)
{
    return {picture.width, picture.height, picture.pitch, picture.buffer, picture.UPlane(), picture.VPlane()};
}

// The colour bin of a sample: 3 bits each of Y, U and V.
constexpr int BinOf(SYuvSample s)
{
    return (s.y >> 5) + 8 * (s.u >> 5) + 64 * (s.v >> 5);
}

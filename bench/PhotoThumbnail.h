#pragma once

// Photo-like thumbnails for the benchmarks of the thumbnail store and the picture search: a 4:3
// photo fitted into the 96 x 96 thumbnail box, a smooth two-colour gradient with fine noise,
// different per index and seed.

#include "Main/core/image/RasterImage.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>

namespace photo_thumbnail {

constexpr int kWidth = 96;
constexpr int kHeight = 72;

// A 24-bit thumbnail of kWidth x kHeight.
inline std::unique_ptr<CRasterImage> Make(int index, std::uint32_t seed)
{
    std::minstd_rand random(seed ^ static_cast<std::uint32_t>(index * 2654435761u));
    auto picture = std::make_unique<CRasterImage>(kWidth, kHeight, 24);
    int a[3], b[3];
    for (int c = 0; c < 3; ++c) {
        a[c] = static_cast<int>(random() % 256);
        b[c] = static_cast<int>(random() % 256);
    }
    std::int32_t pitch = 0;
    picture->GetPitch(&pitch);
    for (int y = 0; y < kHeight; ++y) {
        std::uint8_t* row = picture->pixels + static_cast<std::ptrdiff_t>(y) * pitch;
        for (int x = 0; x < kWidth; ++x) {
            int t = (x + y) * 256 / (kWidth + kHeight);
            for (int c = 0; c < 3; ++c) {
                int v = (a[c] * (256 - t) + b[c] * t) / 256 + static_cast<int>(random() % 9) - 4;
                row[3 * x + c] = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
            }
        }
    }
    return picture;
}

} // namespace photo_thumbnail

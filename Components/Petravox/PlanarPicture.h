#pragma once

#include <cstdint>

// The three full-size planes of a 4:4:4 picture as the features read them: rows `pitch` bytes apart
// in every plane.
struct SPlanarPicture {
    int width = 0;
    int height = 0;
    int pitch = 0;
    const uint8_t* y = nullptr;
    const uint8_t* u = nullptr;
    const uint8_t* v = nullptr;
};

// The smallest picture the features accept: the second wavelet level needs rows and columns of at
// least 4 samples. (The codes read a few coefficients beyond each cell origin; on small pictures
// those reads are kept inside the array.)
constexpr int kMinPictureSide = 8;

#pragma once

#include "Components/Petravox/FeatureBuffer.h"
#include "Components/Petravox/PlanarPicture.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

constexpr int kCodesPerCell = 10;
constexpr int kWaveletCodeCount = 6561; // 3^8: eight base-3 digits

// One line of the fixed-point 9/7 lifting wavelet: the first n samples of x (taken `step` apart),
// rewritten as the low band then the high band. With an odd n the last sample is left as it is.
void Lift97Row(int16_t* x, int n, int step);

// One level of the 2-D transform on the w x h block at `array` with rows `step` apart.
void Wavelet97Level(int16_t* array, int w, int h, int step);

// The two-level transform of the Y plane, centred on 128: width x height coefficients, rows width apart.
FeatureBuffer<int16_t> ComputeWaveletFeatures(const SPlanarPicture& picture);

struct SRegion {
    int x0, y0, x1, y1;
};
SRegion GetStyleRegion(int style, int width, int height);

// The ten codes (0 to 6560) of each cell of the a x a grid over the region, cell index a x row + column.
void ComputeWaveletCodes(std::span<const int16_t> coefficients, int width, int height, SRegion region, int a,
                         std::span<std::array<int, kCodesPerCell>> codes);

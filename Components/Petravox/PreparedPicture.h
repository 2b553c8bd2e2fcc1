#pragma once

#include "Components/Petravox/DominantColors.h"
#include "Components/Petravox/PlanarPicture.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

// One picture prepared for scoring against several models: its wavelet coefficients, and its colour
// values per colour-grid size, computed on first use from a private copy of the planes (so models of
// different grids each read their own layout, and the caller's picture may go away).
class CPreparedPicture
{
public:
    explicit CPreparedPicture(const SPlanarPicture& picture);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    std::span<const int16_t> Coefficients() const { return m_coefficients; }
    // b in 1 ... 5.
    std::span<const ColorValues> ColorValuesFor(int b);

private:
    int m_width;
    int m_height;
    std::vector<int16_t> m_coefficients;
    std::vector<uint8_t> m_planes; // Y, U and V, each width x height
    std::array<std::vector<ColorValues>, 6> m_colorValues;
};

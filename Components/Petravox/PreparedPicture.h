#pragma once

#include "Components/Petravox/DominantColors.h"
#include "Components/Petravox/PlanarPicture.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

// One picture prepared for scoring against several models: its wavelet coefficients, and its colour
// values per colour-grid size, computed on first use from the colour bins of its pixels (so models of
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
    FeatureBuffer<int16_t> m_coefficients;
    FeatureBuffer<uint16_t> m_colorBins;
    std::array<std::vector<ColorValues>, 6> m_colorValues;
};

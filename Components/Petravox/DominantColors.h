#pragma once

#include "Components/Petravox/PlanarPicture.h"

#include <array>
#include <span>

constexpr int kDominantColors = 5;
constexpr int kColorBins = 512; // 8 x 8 x 8 bins of Y, U and V
constexpr int kShareBins = 64;  // shares 0 to 63
constexpr int kMaxGridCells = 25;
constexpr int kColorValuesPerCell = 2 * kDominantColors;

using ColorValues = std::array<int, kColorValuesPerCell>;

// The colour values of the b x b cells that tile the picture (cell (j, i) starts at (j x W / b,
// i x H / b) and is W / b by H / b pixels): for each cell in index order b x i + j, the bins of its five
// most frequent colours (most frequent first; equal counts rank the lower bin first), then their
// shares of the cell, count x 64 / pixels, at most 63.
void ComputeColorValues(const SPlanarPicture& picture, int b, std::span<ColorValues> values);

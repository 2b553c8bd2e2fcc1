#pragma once

#include "Components/Petravox/FeatureBuffer.h"
#include "Components/Petravox/PlanarPicture.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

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

// The same in two steps, for a picture scored on several grids: the colour bin of every pixel
// ((Y >> 5) + 8 x (U >> 5) + 64 x (V >> 5), rows `width` apart), then the values of one grid.
FeatureBuffer<uint16_t> ComputeColorBins(const SPlanarPicture& picture);
void ComputeColorValues(std::span<const uint16_t> bins, int width, int height, int b, std::span<ColorValues> values);

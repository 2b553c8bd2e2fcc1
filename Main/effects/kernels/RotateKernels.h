#pragma once

// The pixel kernel of the rotation transition, one table indexed by processor level. Every level
// evaluates the same double-precision expressions in the same order, so all write the same bytes.

#include "Main/core/kernels/KernelTable.h"

#include <cstddef>
#include <cstdint>

// One output row of the turning, shrinking old picture over the new one.
struct STurnRow
{
    double cosA, sinA;    // of the turn
    double baseX, baseY;  // the row's turned point for column `centre`
    double inverse;       // 1 / the shrink factor
    int centre;           // W / 2
    int left, top, frameWidth, frameHeight;  // the shrunk frame
    int width, height;    // of the pictures
    bool fading;
    std::uint32_t weight;  // of the new picture in the blend while fading, below 65536
    const std::uint8_t* old;  // the old picture's first row
    std::ptrdiff_t oldPitch;
    int bytes;            // per pixel, 3 or 4
};

// Columns [from, to) of the row; `out` and `fresh` are the output's and the new picture's pixel
// `from`. Column c turns to X = trunc((c - centre) cosA + baseX), Y = trunc((c - centre) sinA +
// baseY); outside the frame the pixel is the new picture's (every byte), inside it the old
// picture's pixel at row min(height - 1, trunc((Y - top) inverse)) and column min(width - 1,
// trunc((X - left) inverse)), blended towards the new one by `weight` while fading (colour bytes
// only; a fourth byte keeps its value).
using TurnRowKernel = void(std::uint8_t* out, const std::uint8_t* fresh, const STurnRow& row, int from, int to);
extern const KernelTable<TurnRowKernel> g_turnRowKernels;

void TurnRow(std::uint8_t* out, const std::uint8_t* fresh, const STurnRow& row, int from, int to);
#if TAVELOR_HAVE_SSE2_KERNELS
void TurnRowSse2(std::uint8_t* out, const std::uint8_t* fresh, const STurnRow& row, int from, int to);
#endif

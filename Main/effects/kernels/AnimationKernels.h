#pragma once

// Row kernels of the fire and the plasma, one table per role indexed by processor level; every
// level writes the same bytes as the plain one.

#include "Main/core/kernels/KernelTable.h"

#include <cstdint>

// The blend of the fire and the plasma over the source: 100/256 of the effect's colour.
inline std::uint8_t BlendOver(int colour, int source)
{
    // ((colour - source) x 100 + source x 256) >> 8, with the terms gathered.
    return static_cast<std::uint8_t>((colour * 100 + source * 156) >> 8);
}

// One row of the fire's spread, `count` cells: next[i] = (above[i] + row[i - 2] + row[i - 1] +
// old[i + 1] + old[i + 2] + row[i] + next[i]) / 7, where `row` holds the row's spread values and
// `old` its values from before the spread. The rows are readable two cells either side.
using SpreadRowKernel = void(std::uint8_t* next, const std::uint8_t* above, const std::uint8_t* row,
                             const std::uint8_t* old, int count);
extern const KernelTable<SpreadRowKernel> g_spreadRowKernels;

// A palette colour blended over `pixels` pixels of a row: with colour the palette entry of
// indices[x] (blue, green, red, 0), each colour byte of out = (colour x 100 + source x 156) >> 8,
// 100/256 of the colour. A fourth byte keeps its value.
using PaletteBlendRowKernel = void(std::uint8_t* out, const std::uint8_t* source, const std::uint8_t* indices,
                                   const std::uint8_t* palette, int pixels, int bytes);
extern const KernelTable<PaletteBlendRowKernel> g_paletteBlendRowKernels;

void SpreadRow(std::uint8_t* next, const std::uint8_t* above, const std::uint8_t* row, const std::uint8_t* old,
               int count);
void PaletteBlendRow(std::uint8_t* out, const std::uint8_t* source, const std::uint8_t* indices,
                     const std::uint8_t* palette, int pixels, int bytes);
#if TAVELOR_HAVE_SSE2_KERNELS
void SpreadRowSse2(std::uint8_t* next, const std::uint8_t* above, const std::uint8_t* row, const std::uint8_t* old,
                   int count);
void PaletteBlendRowSse2(std::uint8_t* out, const std::uint8_t* source, const std::uint8_t* indices,
                         const std::uint8_t* palette, int pixels, int bytes);
#endif

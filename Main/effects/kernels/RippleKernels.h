#pragma once

// Row kernels of the ripple effect, one table per role indexed by processor level. The water is a
// grid of 32-bit heights; its arithmetic wraps modulo 2^32 at every level (heights stay far inside
// that range), so every level writes the same cells and pixels.

#include "Main/core/kernels/KernelTable.h"

#include <cstddef>
#include <cstdint>

// One wave step over `count` cells: with `read` the cell of the other grid at the same place and
// its eight neighbours around it (rows `width` apart), n = (sum of the neighbours >> 2) - write[i]
// and write[i] = n - (n >> 6), shifts arithmetic.
using WaveRowKernel = void(std::int32_t* write, const std::int32_t* read, std::ptrdiff_t width, int count);
extern const KernelTable<WaveRowKernel> g_waveRowKernels;

// Columns [from, to) of picture row y bent by the water; `out` is the output's pixel `from`. With h
// the grid row y (h[x + 1] and h[x + width] its right and lower neighbours, the grid taken as one
// run of cells of `width` per row), dx = h[x] - h[x + 1] and dy = h[x] - h[x + width], the pixel
// shows the picture's pixel (dx >> 3) cells along the run and (dy >> 3) rows down, each colour byte
// less dx and held to 0 ... 255. Where that pixel lies outside the grid's `rows` rows the pixel
// shows its own picture pixel. A fourth byte keeps its value.
using RippleRowKernel = void(std::uint8_t* out, const std::uint8_t* picture, std::ptrdiff_t pitch, int bytes, int y,
                             const std::int32_t* h, int width, int rows, int from, int to);
extern const KernelTable<RippleRowKernel> g_rippleRowKernels;

void WaveRow(std::int32_t* write, const std::int32_t* read, std::ptrdiff_t width, int count);
void RippleRow(std::uint8_t* out, const std::uint8_t* picture, std::ptrdiff_t pitch, int bytes, int y,
               const std::int32_t* h, int width, int rows, int from, int to);
#if TAVELOR_HAVE_SSE2_KERNELS
void WaveRowSse2(std::int32_t* write, const std::int32_t* read, std::ptrdiff_t width, int count);
void RippleRowSse2(std::uint8_t* out, const std::uint8_t* picture, std::ptrdiff_t pitch, int bytes, int y,
                   const std::int32_t* h, int width, int rows, int from, int to);
#endif

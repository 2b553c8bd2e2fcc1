#pragma once

// Separable area and linear scaling of 32-bit pixels: each axis is reduced by area averaging
// (every source pixel counts with the part of it an output pixel covers) and enlarged by linear
// interpolation. Reduction weights are exact overlaps, rounded once per output pixel, so a flat
// picture stays flat; enlargement steps are 16.16 fixed point. Sums are 32-bit, so any reduction
// ratio averages correctly.

#include <cstddef>
#include <cstdint>
#include <functional>

// Gives the first byte of source row i (0 <= i < source height) of 4-byte units.
using ScaleRowFetch = std::function<const uint8_t*(int row)>;

// Scales srcWidth x srcHeight units into dstWidth x dstHeight units at dst, rows dstPitch bytes
// apart, with the row kernels of `level`. Every level writes the same bytes. Source rows are
// asked for in increasing order, each index within 0 ... srcHeight - 1. Sides of 2^23 units or more
// are refused (nothing written). Throws std::bad_alloc.
void ScaleAreaLinear32(int srcWidth, int srcHeight, const ScaleRowFetch& rowAt, uint8_t* dst, ptrdiff_t dstPitch,
                       int dstWidth, int dstHeight, int level);

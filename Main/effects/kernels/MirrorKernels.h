#pragma once

// The row kernel of the mirror effects, one table indexed by processor level. Every level writes
// the same bytes: the source row's pixels in reverse order, colour bytes only.

#include "Main/core/kernels/KernelTable.h"

#include <cstdint>

// out[x] = source[pixels - 1 - x] over `pixels` pixels of `bytesPerPixel` (3 or 4). The fourth byte
// of a 4-byte pixel keeps the value `out` had. The rows must not overlap.
using MirrorRowKernel = void(std::uint8_t* out, const std::uint8_t* source, int pixels, int bytesPerPixel);
extern const KernelTable<MirrorRowKernel> g_mirrorRowKernels;

// The plain member, which defines the result.
void MirrorRow(std::uint8_t* out, const std::uint8_t* source, int pixels, int bytesPerPixel);
#if TAVELOR_HAVE_SSE2_KERNELS
void MirrorRowSse2(std::uint8_t* out, const std::uint8_t* source, int pixels, int bytesPerPixel);
#endif

#pragma once

// The SSE2 member of the caption blend, built only where the kernel tables have SSE2 members.

#include "Main/core/kernels/KernelTable.h"

#include <cstdint>

#if TAVELOR_HAVE_SSE2_KERNELS
// Blends `pixels` 32-bit pixels (a multiple of 4) of s into d at weight/65536.
void BlendRunSse2(std::uint8_t* d, const std::uint8_t* s, int pixels, int weight);
#endif

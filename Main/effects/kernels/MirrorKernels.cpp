/*
 * Copies a row's pixels in reverse order, leaving any fourth byte alone.
 */
#include "Main/effects/kernels/MirrorKernels.h"

#include <cstddef>

void MirrorRow(std::uint8_t* out, const std::uint8_t* source, int pixels, int bytesPerPixel)
{
    for (int x = 0; x < pixels; ++x) {
        // Of 4 pixels, x = 0 reads pixel 3. The cast widens the index before the multiplication.
        const std::uint8_t* from = source + static_cast<std::ptrdiff_t>(pixels - 1 - x) * bytesPerPixel;
        std::uint8_t* to = out + static_cast<std::ptrdiff_t>(x) * bytesPerPixel;
        to[0] = from[0];
        to[1] = from[1];
        to[2] = from[2];
    }
}

const KernelTable<MirrorRowKernel> g_mirrorRowKernels =
    MakeKernelTable<MirrorRowKernel>(MirrorRow, TAVELOR_SSE2(MirrorRowSse2));

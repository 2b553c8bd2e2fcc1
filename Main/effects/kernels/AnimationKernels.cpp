/*
 * Holds the plain row loops of two animated effects and the tables that pair each with its SSE2
 * version, which in turn falls back on these loops.
 */
#include "Main/effects/kernels/AnimationKernels.h"

void SpreadRow(std::uint8_t* next, const std::uint8_t* above, const std::uint8_t* row, const std::uint8_t* old,
               int count)
{
    // next[i] is read before it is overwritten, so its former value is the seventh term. Seven
    // bytes of 255 give 1785 / 7 = 255, so the cast loses nothing.
    for (int i = 0; i < count; ++i)
        next[i] = static_cast<std::uint8_t>((above[i] + row[i - 2] + row[i - 1] + old[i + 1] + old[i + 2] + row[i] +
                                             next[i]) /
                                            7);
}

void PaletteBlendRow(std::uint8_t* out, const std::uint8_t* source, const std::uint8_t* indices,
                     const std::uint8_t* palette, int pixels, int bytes)
{
    for (int x = 0; x < pixels; ++x, out += bytes, source += bytes) {
        const std::uint8_t* colour = palette + static_cast<int>(indices[x]) * 4;
        for (int c = 0; c < 3; ++c)
            out[c] = BlendOver(colour[c], source[c]);
    }
}

const KernelTable<SpreadRowKernel> g_spreadRowKernels =
    MakeKernelTable<SpreadRowKernel>(SpreadRow, TAVELOR_SSE2(SpreadRowSse2));
const KernelTable<PaletteBlendRowKernel> g_paletteBlendRowKernels =
    MakeKernelTable<PaletteBlendRowKernel>(PaletteBlendRow, TAVELOR_SSE2(PaletteBlendRowSse2));

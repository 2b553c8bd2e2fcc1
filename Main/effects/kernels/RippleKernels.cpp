/*
 * Moves a field of heights on by one step and draws a picture displaced and shaded by the slopes
 * of such a field. Height sums and differences wrap, which keeps overflow defined.
 */
#include "Main/effects/kernels/RippleKernels.h"

#include <algorithm>

namespace {

// Heights added and subtracted modulo 2^32.
std::int32_t Add(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

std::int32_t Sub(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

} // namespace

void WaveRow(std::int32_t* write, const std::int32_t* read, std::ptrdiff_t width, int count)
{
    for (int i = 0; i < count; ++i) {
        const std::int32_t* r = read + i;
        std::int32_t around = 0;
        // The eight neighbours are read, so `read` needs a row above and below and a cell either
        // side.
        for (const std::ptrdiff_t at : {-width - 1, -width, -width + 1, std::ptrdiff_t{-1}, std::ptrdiff_t{1},
                                        width - 1, width, width + 1})
            around = Add(around, r[at]);
        // A quarter of the sum is twice the neighbours' mean, from which the cell's old value in
        // `write` is taken.
        const std::int32_t n = Sub(around >> 2, write[i]);
        // Each step loses about 1/64 of the height: neighbours of 64 and an old value of 64 give n
        // = 64, stored as 63.
        write[i] = Sub(n, n >> 6);
    }
}

void RippleRow(std::uint8_t* out, const std::uint8_t* picture, std::ptrdiff_t pitch, int bytes, int y,
               const std::int32_t* h, int width, int rows, int from, int to)
{
    // `out` points at the pixel for `from`, not at the row's start.
    for (int x = from; x < to; ++x, out += bytes) {
        const std::int32_t dx = Sub(h[x], h[x + 1]);
        const std::int32_t dy = Sub(h[x], h[x + width]);
        // The offset runs along the cells, so columns past a row's end continue on the next row.
        int sx = x + (dx >> 3);
        int sy = y + (dy >> 3);
        // With width 100, column 105 becomes column 5 one row down, and column -5 becomes column
        // 95 one row up.
        if (sx < 0 || sx >= width) {
            sy += sx >= 0 ? sx / width : -((width - 1 - sx) / width);
            sx = ((sx % width) + width) % width;
        }
        // A position above or below the picture falls back to the pixel's own place, unshaded.
        const bool inside = sy >= 0 && sy < rows;
        const std::uint8_t* s = picture + static_cast<std::ptrdiff_t>(inside ? sy : y) * pitch +
                                static_cast<std::ptrdiff_t>(inside ? sx : x) * bytes;
        const int shade = inside ? dx : 0;
        // The shade can be any 32-bit value, so the subtraction is done in 64 bits before
        // clamping.
        for (int c = 0; c < 3; ++c)
            out[c] = static_cast<std::uint8_t>(std::clamp<std::int64_t>(s[c] - std::int64_t{shade}, 0, 255));
    }
}

const KernelTable<WaveRowKernel> g_waveRowKernels = MakeKernelTable<WaveRowKernel>(WaveRow, TAVELOR_SSE2(WaveRowSse2));
const KernelTable<RippleRowKernel> g_rippleRowKernels =
    MakeKernelTable<RippleRowKernel>(RippleRow, TAVELOR_SSE2(RippleRowSse2));

/*
 * Works backwards from each output column to the old picture's pixel that lands there, so the
 * turned picture has no holes, and serves the SSE2 form too for its leftover columns and for
 * layouts it does not take.
 */
#include "Main/effects/kernels/RotateKernels.h"

#include "Main/effects/kernels/BlendKernels.h"

#include <algorithm>
#include <cstring>

void TurnRow(std::uint8_t* out, const std::uint8_t* fresh, const STurnRow& row, int from, int to)
{
    const std::size_t bytes = static_cast<std::size_t>(row.bytes);
    for (int c = from; c < to; ++c, out += bytes, fresh += bytes) {
        const int dx = c - row.centre;
        const int X = static_cast<int>(dx * row.cosA + row.baseX);
        const int Y = static_cast<int>(dx * row.sinA + row.baseY);
        if (X < row.left || X >= row.left + row.frameWidth || Y < row.top || Y >= row.top + row.frameHeight) {
            std::memcpy(out, fresh, bytes);
            continue;
        }
        // The frame may be slightly larger than the scaled picture: with height 100, inverse 1.5
        // and a frame of 68 rows, the last gives 67 x 1.5 = 100, held to 99.
        const int line = std::min(row.height - 1, static_cast<int>((Y - row.top) * row.inverse));
        const int column = std::min(row.width - 1, static_cast<int>((X - row.left) * row.inverse));
        const std::uint8_t* o = row.old + static_cast<std::ptrdiff_t>(line) * row.oldPitch +
                                static_cast<std::ptrdiff_t>(column) * row.bytes;
        for (int i = 0; i < 3; ++i)
            out[i] = row.fading ? BlendByte(o[i], fresh[i], row.weight) : o[i];
    }
}

const KernelTable<TurnRowKernel> g_turnRowKernels = MakeKernelTable<TurnRowKernel>(TurnRow, TAVELOR_SSE2(TurnRowSse2));

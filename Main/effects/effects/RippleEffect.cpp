#include "Main/effects/effects/AnimatedEffects.h"

#include "Main/core/util/CpuInfo.h"
#include "Main/effects/effects/FrameLock.h"
#include "Main/effects/kernels/RippleKernels.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int kStoneRadius = 5;
constexpr int kStepsPerStone = 20;

} // namespace

void CRippleEffect::Build(int width, int height)
{
    Release();
    const size_t cells = static_cast<size_t>(width) * height;
    gridA.assign(cells, 0);
    gridB.assign(cells, 0);
    gridWidth = width;
    gridHeight = height;
    toggle = 0;
    frameCount = 0;
    prepared = 1;
}

void CRippleEffect::Release()
{
    gridA = {};
    gridB = {};
    gridWidth = gridHeight = 0;
    prepared = 0;
}

// Drops stay inside rows and columns 1 ... size - 2, so the wave step never reads past a grid.
void CRippleEffect::DropStone()
{
    const int y = std::rand() % (gridHeight + 1);
    const int x = std::rand() % (gridWidth + 1);
    const int strength = std::max(gridWidth, gridHeight);
    std::vector<std::int32_t>& grid = toggle == 0 ? gridA : gridB;
    for (int i = std::max(-kStoneRadius, 1 - y); i < std::min(kStoneRadius, gridHeight - y - 1); ++i)
        for (int j = std::max(-kStoneRadius, 1 - x); j < std::min(kStoneRadius, gridWidth - x - 1); ++j)
            if (j * j + i * i < kStoneRadius * kStoneRadius)
                grid[static_cast<size_t>(y + i) * gridWidth + (x + j)] += strength;
}

void CRippleEffect::Advance(const CFrameLock& frame)
{
    if (frameCount % kStepsPerStone == 0)
        DropStone();
    ++frameCount;

    // Each pixel shows the source pixel the slope of the water points at, shaded by the slope. The
    // last row, and pixels whose slope points off the picture, show their own source pixel rather
    // than whatever the destination held before.
    CopyFrameRows(frame, 1, 0, frame.height - 1, frame.height);
    // Then the wave step: with toggle 0 grid B is read and grid A written, with toggle 1 the other
    // way round. It runs a row behind the drawing, which reads grid A's rows y and y + 1 only, so
    // each row of the water passes through the cache once.
    const std::vector<std::int32_t>& read = toggle == 0 ? gridB : gridA;
    std::vector<std::int32_t>& write = toggle == 0 ? gridA : gridB;
    const int level = CCpuInfo().level;
    RippleRowKernel* bend = g_rippleRowKernels[level];
    WaveRowKernel* wave = g_waveRowKernels[level];
    const int w = gridWidth;
    for (int y = 0; y < gridHeight; ++y) {
        if (y < gridHeight - 1)
            bend(frame.Row(1, y), frame.Row(0, 0), frame.Pitch(0), frame.bytes, y, &gridA[static_cast<size_t>(y) * w], w,
                 gridHeight, 0, w);
        // Interior rows 1 ... height - 2 only.
        if (const int row = y - 1; row >= 1 && row < gridHeight - 1) {
            const size_t k = static_cast<size_t>(row) * w + 1;
            wave(&write[k], &read[k], w, w - 2);
        }
    }
    toggle ^= 1;
}

#include "Main/effects/AnimatedEffects.h"

#include "Main/effects/EffectFrame.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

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

bool CRippleEffect::Prepare()
{
    if (prepared)
        return true;
    if (lastWidth <= 0 || lastHeight <= 0)
        return false;
    Build(lastWidth, lastHeight);
    return true;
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

void CRippleEffect::WaveStep()
{
    const std::vector<std::int32_t>& read = toggle == 0 ? gridB : gridA;
    std::vector<std::int32_t>& write = toggle == 0 ? gridA : gridB;
    const int w = gridWidth;
    for (int y = 1; y < gridHeight - 1; ++y)
        for (int x = 1; x < w - 1; ++x) {
            const size_t k = static_cast<size_t>(y) * w + x;
            const std::int64_t around = std::int64_t{read[k - w - 1]} + read[k - w] + read[k - w + 1] + read[k - 1] +
                                        read[k + 1] + read[k + w - 1] + read[k + w] + read[k + w + 1];
            const std::int64_t n = (around >> 2) - write[k];
            write[k] = static_cast<std::int32_t>(n - (n >> 6));
        }
}

void CRippleEffect::Draw(CImageBase* source, CImageBase* destination, int progress)
{
    CFrameLock frame(source, destination);
    if (!frame.ok)
        return;
    if (progress <= 0) {
        CopyFrame(frame, 1, 0);
        return;
    }
    lastWidth = source->width;
    lastHeight = source->height;
    if (!prepared || gridWidth != frame.width || gridHeight != frame.height)
        Build(frame.width, frame.height);
    if (frameCount % kStepsPerStone == 0)
        DropStone();
    ++frameCount;

    // Each pixel shows the source pixel the slope of the water points at, shaded by the slope. The
    // last row, and pixels whose slope points off the picture, show their own source pixel rather
    // than whatever the destination held before.
    CopyFrameRows(frame, 1, 0, frame.height - 1, frame.height);
    const int w = gridWidth;
    for (int y = 0; y < gridHeight - 1; ++y) {
        const std::int32_t* a = &gridA[static_cast<size_t>(y) * w];
        std::uint8_t* d = frame.Row(1, y);
        for (int x = 0; x < w; ++x, d += frame.bytes) {
            // a[x + 1] at the row's end is the next row's first cell, as the grid is one run of cells.
            const std::int64_t dx = std::int64_t{a[x]} - a[x + 1];
            const std::int64_t dy = std::int64_t{a[x]} - a[x + w];
            std::int64_t sx = x + (dx >> 3);
            std::int64_t sy = y + (dy >> 3);
            // The offset is taken along the run of cells, so columns past a row's end continue on
            // the next row.
            if (sx < 0 || sx >= w) {
                sy += sx >= 0 ? sx / w : -((-sx + w - 1) / w);
                sx = ((sx % w) + w) % w;
            }
            if (sy < 0 || sy >= gridHeight) {
                std::memcpy(d, frame.At(0, x, y), 3);
                continue;
            }
            const std::uint8_t* s = frame.At(0, static_cast<int>(sx), static_cast<int>(sy));
            for (int c = 0; c < 3; ++c)
                d[c] = static_cast<std::uint8_t>(std::clamp<std::int64_t>(s[c] - dx, 0, 255));
        }
    }
    WaveStep();
    toggle ^= 1;
}

#include "Main/effects/effects/AnimatedEffects.h"

#include "Main/core/util/CpuInfo.h"
#include "Main/effects/effects/FrameLock.h"
#include "Main/effects/kernels/AnimationKernels.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kSeedRow = 2;
constexpr int kSeedChance = 10;  // out of 101
constexpr int kLongestRun = 35;
constexpr std::uint8_t kSeedHeat = 254;
constexpr int kBlackEntries = 50;
// The spread reads two cells either side of a column linearly, past the ends of the buffer's
// first and last rows on a picture one pixel wide.
constexpr int kHeatPadding = 2;

struct SKey
{
    int red, green, blue;
};
constexpr SKey kBlack{0, 0, 0}, kRed{255, 0, 0}, kYellow{255, 255, 0}, kWhite{255, 255, 255};

// Spreads the gradient a -> b over `steps` palette entries from `first` on, in single precision as
// the palette was designed; entries above 254 are never shown and not written.
void Gradient(std::array<std::uint8_t, 256 * 4>& palette, int first, int steps, SKey a, SKey b)
{
    const int dr = b.red - a.red, dg = b.green - a.green, db = b.blue - a.blue;
    const int n = std::max({std::abs(dr), std::abs(dg), std::abs(db)});
    for (int j = 0; j < n; ++j) {
        const int entry = first + static_cast<int>(static_cast<float>(j) * (static_cast<float>(steps) / n));
        if (entry > 254)
            continue;
        std::uint8_t* p = &palette[static_cast<size_t>(entry) * 4];
        p[0] = static_cast<std::uint8_t>(a.blue + static_cast<int>(static_cast<float>(j) * (static_cast<float>(db) / n)));
        p[1] = static_cast<std::uint8_t>(a.green + static_cast<int>(static_cast<float>(j) * (static_cast<float>(dg) / n)));
        p[2] = static_cast<std::uint8_t>(a.red + static_cast<int>(static_cast<float>(j) * (static_cast<float>(dr) / n)));
        p[3] = 0;
    }
}

} // namespace

// The spread is defined column by column, in place: each cell of row r + 1 becomes the mean of
// seven cells around it, reading cells of columns already done with their new values and the rest
// with their old ones. Walking a column of a wide picture touches a new cache line at every step,
// so the rows are walked instead, with the old values of the cells a column walk would not yet have
// reached taken from a copy made first. The result is the same byte for byte.
void SpreadHeat(std::uint8_t* h, int width, int rows, std::uint8_t* previous)
{
    const std::ptrdiff_t w = width;
    std::memcpy(previous - kHeatPadding, h - kHeatPadding, static_cast<size_t>(w * rows + 2 * kHeatPadding));
    // Cell `index` as the column walk would see it while working on (row r, column i).
    const auto cell = [&](std::ptrdiff_t index, int r, int i) -> int {
        const std::ptrdiff_t q = index / w, j = index % w;
        const bool fresh = j < i || (j == i && q <= r);
        const bool rewritten = q >= kSeedRow + 1 && (q - 1 < r || (q - 1 == r && j < i));
        return fresh || !rewritten ? h[index] : previous[index];
    };
    // Cells whose reads reach around a row's end into the neighbouring rows, one at a time.
    const auto edge = [&](int r, int i) {
        const std::ptrdiff_t k = r * w + i;
        const int around = cell(k - 2, r, i) + cell(k - 1, r, i) + cell(k + 1, r, i) + cell(k + 2, r, i);
        h[k + w] = static_cast<std::uint8_t>((h[k - w] + around + h[k] + h[k + w]) / 7);
    };
    SpreadRowKernel* spread = g_spreadRowKernels[CCpuInfo().level];
    for (int r = kSeedRow; r <= rows - 2; ++r) {
        const std::ptrdiff_t row = r * w;
        for (int i = 0; i < std::min(2, width); ++i)
            edge(r, i);
        // Columns 2 ... width - 3: the two cells to the left are spread values, the two to the right
        // not yet.
        if (width > 4)
            spread(h + row + w + 2, h + row - w + 2, h + row + 2, previous + row + 2, width - 4);
        for (int i = std::max(2, width - 2); i < width; ++i)
            edge(r, i);
    }
}

void CFireEffect::Build(int width, int height)
{
    Release();
    const int rows = height + 3;
    heatWidth = width;
    heatRows = rows;
    heat.assign(static_cast<size_t>(width) * rows + 2 * kHeatPadding, 0);
    rowTable.resize(rows);
    for (int r = 0; r < rows; ++r)
        rowTable[r] = r * width;
    palette.fill(0);
    Gradient(palette, 0, 85, kBlack, kRed);
    Gradient(palette, 85, 85, kRed, kYellow);
    Gradient(palette, 170, 85, kYellow, kWhite);
    for (int e = 0; e < kBlackEntries; ++e)
        for (int c = 0; c < 4; ++c)
            palette[static_cast<size_t>(e) * 4 + c] = 0;
    Gradient(palette, kBlackEntries, 85 - kBlackEntries, kBlack, kRed);
    prepared = 1;
}

void CFireEffect::Release()
{
    heat = {};
    rowTable = {};
    heatWidth = heatRows = 0;
    prepared = 0;
}

void CFireEffect::Seed()
{
    std::uint8_t* row = &heat[kHeatPadding + static_cast<size_t>(rowTable[kSeedRow])];
    std::fill(row, row + heatWidth, std::uint8_t{0});
    for (int i = 0; i < heatWidth; ++i) {
        if (std::rand() % 101 >= kSeedChance)
            continue;
        const int n = std::rand() % kLongestRun;
        for (int c = 0; c <= n && i < heatWidth; ++c, ++i)
            row[i] = kSeedHeat;
    }
}

void CFireEffect::Spread()
{
    previous.resize(heat.size());
    SpreadHeat(heat.data() + kHeatPadding, heatWidth, heatRows, previous.data() + kHeatPadding);
}

void CFireEffect::Advance(const CFrameLock& frame)
{
    Seed();
    Spread();
    // Heat row 3 + k is picture row height - 1 - k: the fire rises from the bottom.
    PaletteBlendRowKernel* blend = g_paletteBlendRowKernels[CCpuInfo().level];
    for (int k = 0; k < frame.height; ++k)
        blend(frame.Row(1, frame.height - 1 - k), frame.Row(0, frame.height - 1 - k),
              &heat[kHeatPadding + static_cast<size_t>(rowTable[3 + k])], palette.data(), frame.width, frame.bytes);
}

#include "Components/Petravox/DominantColors.h"

#include "Main/library/TopNList.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// Bin of one sample: Y, U and V each cut to 3 bits.
int ColorBin(uint8_t y, uint8_t u, uint8_t v)
{
    return (y >> 5) + 8 * (u >> 5) + 64 * (v >> 5);
}

// Counts are 32-bit: a cell of a large picture holds far more than 65,535 pixels of one colour.
void CountCell(const SPlanarPicture& picture, int x0, int y0, int w, int h, std::array<uint32_t, kColorBins>& bins)
{
    bins.fill(0);
    for (int row = y0; row < y0 + h; ++row) {
        const size_t offset = static_cast<size_t>(row) * static_cast<size_t>(picture.pitch) + static_cast<size_t>(x0);
        const uint8_t* y = picture.y + offset;
        const uint8_t* u = picture.u + offset;
        const uint8_t* v = picture.v + offset;
        for (int x = 0; x < w; ++x)
            ++bins[static_cast<size_t>(ColorBin(y[x], u[x], v[x]))];
    }
}

ColorValues RankCell(const std::array<uint32_t, kColorBins>& bins)
{
    uint64_t total = 0;
    for (uint32_t count : bins)
        total += count;
    CTopNList best(1, kDominantColors);
    // A cell holds at most 2^31 - 1 pixels (width and height are ints under a 25-cell grid), so
    // every count fits the list's int scores.
    for (int bin = 0; bin < kColorBins; ++bin)
        best.Insert(static_cast<int>(bins[static_cast<size_t>(bin)]), bin);
    ColorValues values{};
    for (int k = 0; k < kDominantColors; ++k) {
        const int slot = kDominantColors - 1 - k;
        values[static_cast<size_t>(k)] = best.Value(slot);
        const uint64_t count = static_cast<uint32_t>(best.Score(slot));
        const uint64_t share = total == 0 ? 0 : count * kShareBins / total;
        values[static_cast<size_t>(kDominantColors + k)] = static_cast<int>(std::min<uint64_t>(share, kShareBins - 1));
    }
    return values;
}

} // namespace

void ComputeColorValues(const SPlanarPicture& picture, int b, std::span<ColorValues> values)
{
    const int cellWidth = picture.width / b;
    const int cellHeight = picture.height / b;
    std::array<uint32_t, kColorBins> bins{};
    for (int i = 0; i < b; ++i)
        for (int j = 0; j < b; ++j) {
            CountCell(picture, j * cellWidth, i * cellHeight, cellWidth, cellHeight, bins);
            values[static_cast<size_t>(b * i + j)] = RankCell(bins);
        }
}

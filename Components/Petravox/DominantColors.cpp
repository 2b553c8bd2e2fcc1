/*
 * Finds the most frequent colours of each grid cell and their shares. Every pixel is first reduced
 * to a 9-bit colour bin, then each cell's bins are counted and ranked. The bin plane does not
 * depend on the grid, so one plane can serve several grids.
 */
#include "Components/Petravox/DominantColors.h"

#include "Main/core/util/TopNList.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// Counts are 32-bit: a cell of a large picture holds far more than 65,535 pixels of one colour.
// Four interleaved tallies keep runs of one colour from waiting on the same counter.
void CountCell(std::span<const uint16_t> bins, int width, int x0, int y0, int w, int h,
               std::array<uint32_t, kColorBins>& counts)
{
    // The tallies start at zero on every call and counts is overwritten, so the caller can reuse
    // one array for all cells.
    std::array<std::array<uint32_t, kColorBins>, 4> tallies{};
    for (int row = y0; row < y0 + h; ++row) {
        const uint16_t* p = bins.data() + static_cast<size_t>(row) * static_cast<size_t>(width) + x0;
        int x = 0;
        for (; x + 4 <= w; x += 4) {
            ++tallies[0][p[x]];
            ++tallies[1][p[x + 1]];
            ++tallies[2][p[x + 2]];
            ++tallies[3][p[x + 3]];
        }
        // The last one to three pixels of a row whose width is no multiple of four.
        for (; x < w; ++x)
            ++tallies[0][p[x]];
    }
    for (size_t bin = 0; bin < kColorBins; ++bin)
        counts[bin] = tallies[0][bin] + tallies[1][bin] + tallies[2][bin] + tallies[3][bin];
}

ColorValues RankCell(const std::array<uint32_t, kColorBins>& bins)
{
    uint64_t total = 0;
    for (uint32_t count : bins)
        total += count;
    CTopNList best(1, kDominantColors);
    // A cell holds fewer than 2^31 pixels (the Y plane's size is a 32-bit count), so every count
    // fits the list's int scores.
    for (int bin = 0; bin < kColorBins; ++bin)
        best.Insert(static_cast<int>(bins[static_cast<size_t>(bin)]), bin);
    ColorValues values{};
    for (int k = 0; k < kDominantColors; ++k) {
        // The list is read from its last slot down, which puts the most frequent colour at k = 0.
        const int slot = kDominantColors - 1 - k;
        values[static_cast<size_t>(k)] = best.Value(slot);
        const uint64_t count = static_cast<uint32_t>(best.Score(slot));
        // 300 of 1,200 pixels give 300 * 64 / 1,200 = 16; a cell of one colour gives 64 and is cut
        // to 63. An empty cell has total 0 and gets shares of 0. The product needs 64 bits from
        // 2^26 pixels on.
        const uint64_t share = total == 0 ? 0 : count * kShareBins / total;
        values[static_cast<size_t>(kDominantColors + k)] = static_cast<int>(std::min<uint64_t>(share, kShareBins - 1));
    }
    return values;
}

} // namespace

FeatureBuffer<uint16_t> ComputeColorBins(const SPlanarPicture& picture)
{
    const size_t w = static_cast<size_t>(picture.width);
    FeatureBuffer<uint16_t> bins(w * static_cast<size_t>(picture.height));
    for (int row = 0; row < picture.height; ++row) {
        // One pitch serves all three planes, so U and V must have a sample for every pixel, as Y
        // does.
        const size_t offset = static_cast<size_t>(row) * static_cast<size_t>(picture.pitch);
        const uint8_t* y = picture.y + offset;
        const uint8_t* u = picture.u + offset;
        const uint8_t* v = picture.v + offset;
        uint16_t* out = bins.data() + static_cast<size_t>(row) * w;
        // Y = 200, U = 100, V = 130 give 6, 3 and 4, so bin 6 + 24 + 256 = 286.
        for (size_t x = 0; x < w; ++x)
            out[x] = static_cast<uint16_t>((y[x] >> 5) | (u[x] >> 5) << 3 | (v[x] >> 5) << 6);
    }
    return bins;
}

void ComputeColorValues(std::span<const uint16_t> bins, int width, int height, int b, std::span<ColorValues> values)
{
    // The division drops the remainder: at width 103 and b = 5 cells are 20 wide and the last 3
    // columns are not counted.
    const int cellWidth = width / b;
    const int cellHeight = height / b;
    std::array<uint32_t, kColorBins> counts{};
    for (int i = 0; i < b; ++i)
        for (int j = 0; j < b; ++j) {
            CountCell(bins, width, j * cellWidth, i * cellHeight, cellWidth, cellHeight, counts);
            values[static_cast<size_t>(b * i + j)] = RankCell(counts);
        }
}

void ComputeColorValues(const SPlanarPicture& picture, int b, std::span<ColorValues> values)
{
    ComputeColorValues(ComputeColorBins(picture), picture.width, picture.height, b, values);
}

#include "Main/effects/AnimatedEffects.h"

#include "Main/effects/EffectFrame.h"

#include <algorithm>
#include <cstdlib>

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

void CFireEffect::Build(int width, int rows)
{
    Release();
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

bool CFireEffect::Prepare()
{
    if (prepared)
        return true;
    if (lastWidth <= 0 || lastRows <= 3)
        return false;
    Build(lastWidth, lastRows);
    return true;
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

// In place, column by column: each cell of the next row becomes the mean of seven cells around it.
void CFireEffect::Spread()
{
    std::uint8_t* h = heat.data() + kHeatPadding;
    const int w = heatWidth;
    for (int i = 0; i < w; ++i)
        for (int r = kSeedRow; r <= heatRows - 2; ++r) {
            const std::ptrdiff_t k = static_cast<std::ptrdiff_t>(rowTable[r]) + i;
            h[k + w] = static_cast<std::uint8_t>(
                (h[k - w] + h[k - 2] + h[k + 2] + h[k - 1] + h[k + 1] + h[k] + h[k + w]) / 7);
        }
}

void CFireEffect::Draw(CImageBase* source, CImageBase* destination, int progress)
{
    CFrameLock frame(source, destination);
    if (!frame.ok)
        return;
    if (progress == 0) {
        CopyFrame(frame, 1, 0);
        return;
    }
    lastWidth = source->width;
    lastRows = source->height + 3;
    if (!prepared || heatWidth != frame.width || heatRows != frame.height + 3)
        Build(frame.width, frame.height + 3);
    Seed();
    Spread();
    // Heat row 3 + k is picture row height - 1 - k: the fire rises from the bottom.
    for (int k = 0; k < frame.height; ++k) {
        const std::uint8_t* h = &heat[kHeatPadding + static_cast<size_t>(rowTable[3 + k])];
        const std::uint8_t* s = frame.Row(0, frame.height - 1 - k);
        std::uint8_t* d = frame.Row(1, frame.height - 1 - k);
        for (int x = 0; x < frame.width; ++x, s += frame.bytes, d += frame.bytes) {
            const std::uint8_t* colour = &palette[static_cast<size_t>(h[x]) * 4];
            for (int c = 0; c < 3; ++c)
                d[c] = BlendOver(colour[c], s[c]);
        }
    }
}

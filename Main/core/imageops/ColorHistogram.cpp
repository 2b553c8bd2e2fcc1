/*
 * Counts pixels or YUV samples into a three-dimensional grid of bins kept as one flat array, and
 * compares two such grids. The constructor checks bin counts and shifts once, which lets the
 * counting loops index without bounds tests. After Free, counting does nothing and binCount is 0.
 */
#include "Main/core/imageops/ColorHistogram.h"

#include "Main/core/kernels/SadKernels.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

namespace {

constexpr std::align_val_t kBinAlignment{16};

// The shift that maps 0 ... 255 onto the largest power-of-two bin range that fits the count.
int ShiftForBinCount(int count)
{
    int shift = 0;
    // For 100 bins the loop passes 256 and 128 and stops at 64, so the shift is 2 and the
    // channel's bins 64 to 99 stay unused. The cap of 7 leaves two bins, the smallest count the
    // constructor accepts.
    while (shift < 7 && (256 >> shift) > count)
        ++shift;
    return shift;
}

int ClampSample(int16_t value)
{
    return std::clamp<int>(value, 0, 255);
}

} // namespace

CColorHistogram::CColorHistogram(const int binCounts[3], const int givenShifts[3])
{
    for (int c = 0; c < 3; ++c) {
        if (binCounts[c] < 2 || binCounts[c] > 256)
            throw std::invalid_argument("colour histogram: bin count outside 2 ... 256");
        shifts[c] = givenShifts ? givenShifts[c] : ShiftForBinCount(binCounts[c]);
        // A shift that leaves values beyond the channel's bins would count outside the array.
        if (shifts[c] < 0 || shifts[c] > 8 || (255 >> shifts[c]) >= binCounts[c])
            throw std::invalid_argument("colour histogram: shift leaves values outside the bins");
    }
    // With 8 bins a channel and shifts of 5 the strides are 8 and 64, and the pixel 255, 128, 64
    // lands in bin 7 + 4 x 8 + 2 x 64 = 167.
    stride1 = binCounts[0];
    stride2 = binCounts[0] * binCounts[1];
    binCount = stride2 * binCounts[2];
    bins = static_cast<uint32_t*>(::operator new[](sizeof(uint32_t) * binCount, kBinAlignment));
    Clear();
}

CColorHistogram::~CColorHistogram()
{
    Free();
}

void CColorHistogram::AddPixels(const uint8_t* pixels, int width, int rows, int pitch, int bytesPerPixel)
{
    if (!bins || !pixels || (bytesPerPixel != 3 && bytesPerPixel != 4))
        return;
    for (int y = 0; y < rows; ++y) {
        const uint8_t* p = pixels + static_cast<std::ptrdiff_t>(y) * pitch;
        for (int x = 0; x < width; ++x, p += bytesPerPixel)
            ++bins[Bin(p[0], p[1], p[2])];
    }
}

void CColorHistogram::AddYuvSamples(const int16_t* groups, const int16_t* u, const int16_t* v, int count)
{
    if (!bins)
        return;
    for (int i = 0; i < count; ++i) {
        int uu = ClampSample(u[i]);
        int vv = ClampSample(v[i]);
        for (int k = 0; k < 4; ++k)
            ++bins[Bin(ClampSample(groups[4 * i + k]), uu, vv)];
    }
}

uint64_t CColorHistogram::Distance(const CColorHistogram& other, int level) const
{
    if (binCount != other.binCount)
        throw std::invalid_argument("colour histogram: distance between different bin counts");
    if (level < 0 || level >= kCpuLevelCount)
        level = eCpuPlain;
    // Two freed histograms both have binCount 0, so they pass the check above and get distance 0
    // here.
    if (!bins || !other.bins)
        return 0;
    return g_sadDwordsKernels[level](bins, other.bins, binCount);
}

void CColorHistogram::Clear()
{
    if (bins)
        std::memset(bins, 0, sizeof(uint32_t) * binCount);
}

void CColorHistogram::CopyFrom(const CColorHistogram& other)
{
    if (binCount != other.binCount)
        throw std::invalid_argument("colour histogram: copy between different bin counts");
    if (bins && other.bins && bins != other.bins)
        std::memcpy(bins, other.bins, sizeof(uint32_t) * binCount);
}

void CColorHistogram::Free()
{
    // Memory from the aligned new has to go back through the aligned delete with the same
    // alignment.
    if (bins)
        ::operator delete[](bins, kBinAlignment);
    bins = nullptr;
    binCount = 0;
}

#pragma once

// A colour histogram of 32-bit counters over blue, green and red (or Y, U and V) bins, compared by
// the sum of absolute differences. Stored forms that keep 16-bit bins narrow them when written. Used by the scene detector and the picture search; Qt-free.

#include <cstdint>

class CColorHistogram
{
public:
    // binCounts: blue, green, red, each 2 ... 256. shifts: the right shift of each channel's byte
    // value, or null to derive it from the bin count; every value must land inside its channel's
    // bins ((255 >> shift) < count). Throws std::invalid_argument otherwise, std::bad_alloc when the
    // counters cannot be allocated. The counters start at zero.
    CColorHistogram(const int binCounts[3], const int shifts[3] = nullptr);
    ~CColorHistogram();
    CColorHistogram(const CColorHistogram&) = delete;
    CColorHistogram& operator=(const CColorHistogram&) = delete;

    // Counts rows x width pixels of 3 or 4 bytes (blue, green, red first) that lie pitch bytes
    // apart.
    void AddPixels(const uint8_t* pixels, int width, int rows, int pitch, int bytesPerPixel);
    // Counts `count` groups of four Y samples that share one U and one V sample; every sample is
    // clamped to 0 ... 255 first.
    void AddYuvSamples(const int16_t* groups, const int16_t* u, const int16_t* v, int count);
    // Sum over all bins of |this - other| through the sum-of-differences kernel of `level`.
    // The histograms must have the same bin count (std::invalid_argument otherwise).
    uint64_t Distance(const CColorHistogram& other, int level) const;
    void Clear();
    // Copies the counters of a histogram with the same bin count (std::invalid_argument otherwise).
    void CopyFrom(const CColorHistogram& other);
    // Releases the counters; the histogram then has no bins.
    void Free();

    int channelCount = 3;
    uint32_t* bins = nullptr; // binCount counters, 16-byte aligned
    int binCount = 0;
    int shifts[3] = {0, 0, 0};
    int owned = 1;
    int stride1 = 0; // index step of the second channel: the bin count of the first
    int stride2 = 0; // index step of the third channel: the bin counts of the first two multiplied

private:
    int Bin(int c0, int c1, int c2) const
    {
        return (c0 >> shifts[0]) + stride1 * (c1 >> shifts[1]) + stride2 * (c2 >> shifts[2]);
    }
};

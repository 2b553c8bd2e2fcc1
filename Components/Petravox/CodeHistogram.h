#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CModelReader;
class CModelWriter;

// How often each code was seen in training, for one cell, one code kind and one class.
// Bins are 16-bit as in the model file; they stop at 65,535 instead of wrapping.
class CCodeHistogram
{
public:
    explicit CCodeHistogram(int binCount) : m_bins(static_cast<size_t>(binCount), 0) {}

    uint32_t Total() const { return m_total; }
    uint16_t Bin(int code) const { return m_bins[static_cast<size_t>(code)]; }

    void Add(int code);
    // bin / total; 0 for a histogram that never saw a picture.
    double Probability(int code) const;

    // The file form: the bins as u16, then the total as u32.
    void Read(CModelReader& reader);
    void Write(CModelWriter& writer) const;
    static constexpr uint64_t FileSize(int binCount) { return 2 * static_cast<uint64_t>(binCount) + 4; }

private:
    uint32_t m_total = 0;
    std::vector<uint16_t> m_bins;
};

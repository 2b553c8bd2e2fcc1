#pragma once

#include "Components/Petravox/CodeHistogram.h"
#include "Components/Petravox/DominantColors.h"
#include "Components/Petravox/WaveletFeatures.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

class CModelReader;
class CModelWriter;

// Per cell of an a x a grid, one histogram of wavelet codes for each of the ten code kinds: the
// evidence of one class.
class CWaveletModel
{
public:
    using Codes = std::array<int, kCodesPerCell>;

    explicit CWaveletModel(int a);
    int GridSize() const { return m_gridSize; }
    int CellCount() const { return m_gridSize * m_gridSize; }

    void Train(std::span<const Codes> codes);
    const CCodeHistogram& Histogram(int cell, int kind) const
    {
        return m_histograms[static_cast<size_t>(cell * kCodesPerCell + kind)];
    }

    void Read(CModelReader& reader);
    void Write(CModelWriter& writer) const;
    static uint64_t FileSize(int a);

private:
    int m_gridSize;
    std::vector<CCodeHistogram> m_histograms;
};

// Per cell of a b x b grid, one histogram for each of the ten colour values: five of colour bins and
// five of shares.
class CColorGridModel
{
public:
    explicit CColorGridModel(int b);
    int GridSize() const { return m_gridSize; }
    int CellCount() const { return m_gridSize * m_gridSize; }

    void Train(std::span<const ColorValues> values);
    const CCodeHistogram& Histogram(int cell, int kind) const
    {
        return m_histograms[static_cast<size_t>(cell * kColorValuesPerCell + kind)];
    }

    void Read(CModelReader& reader);
    void Write(CModelWriter& writer) const;
    static uint64_t FileSize(int b);

private:
    int m_gridSize;
    std::vector<CCodeHistogram> m_histograms;
};

/*
 * Keeps the training histograms of two grid models, one for wavelet codes and one for colour
 * values. Both store them in a flat array, cell by cell and kind by kind, and training, lookup,
 * reading and writing all rely on that order.
 */
#include "Components/Petravox/FeatureModels.h"

#include "Components/Petravox/ModelFile.h"

namespace {

// The first five values of a cell are colour bins, the other five are shares.
int ColorValueBins(int kind)
{
    return kind < kDominantColors ? kColorBins : kShareBins;
}

} // namespace

CWaveletModel::CWaveletModel(int a) : m_gridSize(a)
{
    m_histograms.assign(static_cast<size_t>(CellCount() * kCodesPerCell), CCodeHistogram(kWaveletCodeCount));
}

// Adds one picture; codes must hold an entry for every cell of the grid.
void CWaveletModel::Train(std::span<const Codes> codes)
{
    for (int cell = 0; cell < CellCount(); ++cell)
        for (int kind = 0; kind < kCodesPerCell; ++kind)
            m_histograms[static_cast<size_t>(cell * kCodesPerCell + kind)].Add(
                codes[static_cast<size_t>(cell)][static_cast<size_t>(kind)]);
}

void CWaveletModel::Read(CModelReader& reader)
{
    // No counts are stored in the file, so the model must have been built with the same grid size
    // as the one written.
    for (CCodeHistogram& histogram : m_histograms)
        histogram.Read(reader);
}

void CWaveletModel::Write(CModelWriter& writer) const
{
    for (const CCodeHistogram& histogram : m_histograms)
        histogram.Write(writer);
}

uint64_t CWaveletModel::FileSize(int a)
{
    return static_cast<uint64_t>(a * a) * kCodesPerCell * CCodeHistogram::FileSize(kWaveletCodeCount);
}

CColorGridModel::CColorGridModel(int b) : m_gridSize(b)
{
    m_histograms.reserve(static_cast<size_t>(CellCount() * kColorValuesPerCell));
    for (int cell = 0; cell < CellCount(); ++cell)
        for (int kind = 0; kind < kColorValuesPerCell; ++kind)
            m_histograms.emplace_back(ColorValueBins(kind));
}

void CColorGridModel::Train(std::span<const ColorValues> values)
{
    for (int cell = 0; cell < CellCount(); ++cell)
        for (int kind = 0; kind < kColorValuesPerCell; ++kind)
            m_histograms[static_cast<size_t>(cell * kColorValuesPerCell + kind)].Add(
                values[static_cast<size_t>(cell)][static_cast<size_t>(kind)]);
}

void CColorGridModel::Read(CModelReader& reader)
{
    for (CCodeHistogram& histogram : m_histograms)
        histogram.Read(reader);
}

void CColorGridModel::Write(CModelWriter& writer) const
{
    for (const CCodeHistogram& histogram : m_histograms)
        histogram.Write(writer);
}

uint64_t CColorGridModel::FileSize(int b)
{
    uint64_t cell = 0;
    // Must match the histograms the constructor makes: 5 * (2 * 512 + 4) + 5 * (2 * 64 + 4) =
    // 5,800 bytes per cell.
    for (int kind = 0; kind < kColorValuesPerCell; ++kind)
        cell += CCodeHistogram::FileSize(ColorValueBins(kind));
    return static_cast<uint64_t>(b * b) * cell;
}

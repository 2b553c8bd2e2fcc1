/*
 * Counts training codes in saturating bins, turns them into relative frequencies and stores them
 * in a model file.
 */
#include "Components/Petravox/CodeHistogram.h"

#include "Components/Petravox/ModelFile.h"

void CCodeHistogram::Add(int code)
{
    uint16_t& bin = m_bins[static_cast<size_t>(code)];
    // The total goes on past a full bin: 70,000 hits of one code give 65,535 / 70,000 = 0.936.
    if (bin != UINT16_MAX)
        ++bin;
    if (m_total != UINT32_MAX)
        ++m_total;
}

double CCodeHistogram::Probability(int code) const
{
    if (m_total == 0)
        return 0.0;
    return static_cast<double>(m_bins[static_cast<size_t>(code)]) / static_cast<double>(m_total);
}

void CCodeHistogram::Read(CModelReader& reader)
{
    for (uint16_t& bin : m_bins)
        bin = reader.U16();
    m_total = reader.U32();
}

void CCodeHistogram::Write(CModelWriter& writer) const
{
    for (uint16_t bin : m_bins)
        writer.U16(bin);
    writer.U32(m_total);
}

#include "Main/movie/common/BitWriter.h"

#include "Main/core/io/BufferedFileWriter.h"

void BitWriter::Emit(std::uint32_t word)
{
    if (!m_output || m_output->WriteU32BE(word) != 4)
        m_lost += 4;
}

void BitWriter::AlignToByte()
{
    if (m_used & 7)
        PutBits(0, 8 - (m_used & 7));
}

void BitWriter::PutZeroBytes(int bits)
{
    AlignToByte();
    for (int i = bits / 8; i > 0; --i)
        PutBits(0, 8);
}

void BitWriter::Flush()
{
    AlignToByte();
    for (int i = 0; i < m_used / 8; ++i) {
        const std::uint8_t byte = static_cast<std::uint8_t>(m_accumulator >> (24 - 8 * i));
        if (!m_output || m_output->Write(1, &byte) != 1)
            ++m_lost;
    }
    m_accumulator = 0;
    m_used = 0;
}

void BitWriter::SkipBits(std::uint64_t n)
{
    m_total += n;
    m_accumulator = 0;
    m_used = 0;
}

void BitWriter::SetBitCount(std::uint64_t count)
{
    m_total = count;
    m_accumulator = 0;
    m_used = 0;
}

void BitWriter::Reset()
{
    m_accumulator = 0;
    m_used = 0;
    m_total = 0;
    m_lost = 0;
}

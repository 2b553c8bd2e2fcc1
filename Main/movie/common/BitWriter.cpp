#include "Main/movie/common/BitWriter.h"

#include "Main/core/io/BufferedFileWriter.h"

void BitWriter::Drain()
{
    if (m_pending == 0)
        return;
    const int written = m_output ? m_output->Write(m_pending, m_block) : 0;
    // A ring without room for the block takes none of it: the rest goes a word at a time, so as
    // much as fits still arrives and only the rest counts as lost.
    for (int at = written > 0 ? written : 0; at < m_pending;) {
        const int piece = m_pending - at < 4 ? m_pending - at : 4;
        if (!m_output || m_output->Write(piece, m_block + at) != piece)
            m_lost += static_cast<std::uint64_t>(piece);
        at += piece;
    }
    m_pending = 0;
}

void BitWriter::AlignToByte()
{
    if (m_free & 7)
        PutBits(0, m_free & 7);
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
    const int bytes = (64 - m_free) / 8;
    for (int i = 0; i < bytes; ++i) {
        if (m_pending == kBlockBytes)
            Drain();
        m_block[m_pending++] = static_cast<std::uint8_t>(m_accumulator >> (8 * (bytes - 1 - i)));
    }
    Drain();
    m_accumulator = 0;
    m_free = 64;
}

void BitWriter::SkipBits(std::uint64_t n)
{
    Drain();
    m_total += n;
    m_accumulator = 0;
    m_free = 64;
}

void BitWriter::SetBitCount(std::uint64_t count)
{
    Drain();
    m_total = count;
    m_accumulator = 0;
    m_free = 64;
}

void BitWriter::Reset()
{
    Drain();
    m_accumulator = 0;
    m_free = 64;
    m_total = 0;
    m_lost = 0;
}

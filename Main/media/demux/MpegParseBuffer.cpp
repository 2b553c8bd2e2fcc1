/*
 * Collects one unit's bytes in a fixed block until Deliver or Clear empties it. Without the block,
 * Append ignores its input.
 */
#include "Main/media/demux/MpegParseBuffer.h"

#include <cstring>
#include <new>

bool CMpegParseBuffer::Allocate()
{
    m_data.reset(new (std::nothrow) std::uint8_t[kCapacity]);
    Clear();
    return m_data != nullptr;
}

void CMpegParseBuffer::Free()
{
    m_data.reset();
    Clear();
}

void CMpegParseBuffer::Append(std::uint8_t byte)
{
    if (m_full || !m_data)
        return;
    // At most 262143 bytes fit; one more discards the whole unit.
    if (m_fill + 1 >= kCapacity) {
        m_fill = 0;
        m_full = true;
        return;
    }
    m_data[m_fill++] = byte;
}

void CMpegParseBuffer::Append(const std::uint8_t* data, std::size_t length)
{
    if (m_full || !m_data || length == 0)
        return;
    if (length >= kCapacity - m_fill) {
        m_fill = 0;
        m_full = true;
        return;
    }
    std::memcpy(m_data.get() + m_fill, data, length);
    m_fill += length;
}

std::size_t CMpegParseBuffer::Deliver(std::uint8_t* out)
{
    // An over-sized unit comes out as 0 bytes, and the buffer is ready again.
    const std::size_t n = m_full ? 0 : m_fill;
    if (n > 0)
        std::memcpy(out, m_data.get(), n);
    Clear();
    return n;
}

void CMpegParseBuffer::Clear()
{
    m_fill = 0;
    m_full = false;
}

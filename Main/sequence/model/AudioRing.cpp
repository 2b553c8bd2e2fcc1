/*
 * Keeps queued bytes packed from offset zero, so readers get one contiguous block and nothing
 * wraps.
 */
#include "Main/sequence/model/AudioRing.h"

#include <algorithm>
#include <cstring>

bool CAudioRing::Append(const void* block, int bytes)
{
    if (bytes <= 0 || !block)
        return bytes == 0;
    if (m_data.empty())
        m_data.assign(kCapacity, 0);
    if (m_fill >= kCapacity)
        m_fill = 0;
    if (bytes > kCapacity - m_fill)
        return false;
    std::memcpy(m_data.data() + m_fill, block, static_cast<std::size_t>(bytes));
    m_fill += bytes;
    return true;
}

void CAudioRing::Consume(int bytes)
{
    bytes = std::clamp(bytes, 0, m_fill);
    if (bytes == 0)
        return;
    // The regions can overlap: consuming 4 of 12 bytes moves 8 down by 4, which memcpy must not
    // do.
    std::memmove(m_data.data(), m_data.data() + bytes, static_cast<std::size_t>(m_fill - bytes));
    m_fill -= bytes;
}

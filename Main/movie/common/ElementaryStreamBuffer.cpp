#include "Main/movie/common/ElementaryStreamBuffer.h"

#include "Main/core/util/Memory.h"

#include <algorithm>
#include <cstring>
#include <new>

CElementaryStreamBuffer::CElementaryStreamBuffer(int capacity)
    : m_capacity(std::max(capacity, 2))
{
    m_ring = static_cast<std::uint8_t*>(AlignedAlloc(static_cast<std::size_t>(m_capacity), true));
    if (!m_ring)
        throw std::bad_alloc();
}

CElementaryStreamBuffer::~CElementaryStreamBuffer()
{
    AlignedFree(m_ring);
}

int CElementaryStreamBuffer::Available() const
{
    int n = m_write - m_read;
    return n < 0 ? n + m_capacity : n;
}

void CElementaryStreamBuffer::Skip(int count)
{
    count = std::clamp(count, 0, Room());
    m_write = (m_write + count) % m_capacity;
}

int CElementaryStreamBuffer::Write(int count, const void* data)
{
    if (count <= 0)
        return 0;
    if (count > Room())
        return 0;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    const int first = std::min(count, m_capacity - m_write);
    std::memcpy(m_ring + m_write, bytes, static_cast<std::size_t>(first));
    if (count > first)
        std::memcpy(m_ring, bytes + first, static_cast<std::size_t>(count - first));
    m_write = (m_write + count) % m_capacity;
    return count;
}

int CElementaryStreamBuffer::WriteU32BE(std::uint32_t value)
{
    // The bit writers' common case: four bytes with room and no wrap, stored directly.
    if (m_write + 4 <= m_capacity && Room() >= 4) {
        std::uint8_t* p = m_ring + m_write;
        p[0] = static_cast<std::uint8_t>(value >> 24);
        p[1] = static_cast<std::uint8_t>(value >> 16);
        p[2] = static_cast<std::uint8_t>(value >> 8);
        p[3] = static_cast<std::uint8_t>(value);
        m_write = (m_write + 4) % m_capacity;
        return 4;
    }
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                                   static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
    return Write(4, bytes);
}

int CElementaryStreamBuffer::GetWindow(std::uint8_t** window, int* room)
{
    *window = m_ring + m_write;
    *room = std::min(Room(), m_capacity - m_write);
    return 1;
}

void CElementaryStreamBuffer::DropNewest(int count)
{
    count = std::clamp(count, 0, Available());
    m_write = (m_write - count + m_capacity) % m_capacity;
}

std::uint8_t CElementaryStreamBuffer::ByteAt(int offset) const
{
    if (offset < 0 || offset >= Available())
        return 0;
    return m_ring[(m_read + offset) % m_capacity];
}

const std::uint8_t* CElementaryStreamBuffer::Take(int count, int* taken)
{
    count = std::clamp(count, 0, Available());
    *taken = count;
    const std::uint8_t* result = m_ring + m_read;
    if (m_read + count > m_capacity) {
        if (m_scratch.size() < static_cast<std::size_t>(count))
            m_scratch.resize(static_cast<std::size_t>(count));
        const int first = m_capacity - m_read;
        std::memcpy(m_scratch.data(), m_ring + m_read, static_cast<std::size_t>(first));
        std::memcpy(m_scratch.data() + first, m_ring, static_cast<std::size_t>(count - first));
        result = m_scratch.data();
    }
    m_read = (m_read + count) % m_capacity;
    return result;
}

void CElementaryStreamBuffer::Reset()
{
    m_write = 0;
    m_read = 0;
}

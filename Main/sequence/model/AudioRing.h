#pragma once

// A queue of PCM bytes of one sound source of a sequence, allocated once and reused.

#include <cstdint>
#include <vector>

class CAudioRing
{
public:
    static constexpr int kCapacity = 0x40000;

    int Fill() const { return m_fill; }
    const std::uint8_t* Data() const { return m_data.data(); }
    void Clear() { m_fill = 0; }
    // Appends the block; a ring already full is emptied first, a block that does not fit is
    // dropped (false).
    bool Append(const void* block, int bytes);
    // Removes bytes from the front.
    void Consume(int bytes);
    // Keeps only the first bytes.
    void Truncate(int bytes) { m_fill = bytes < 0 ? 0 : bytes < m_fill ? bytes : m_fill; }

private:
    std::vector<std::uint8_t> m_data;
    int m_fill = 0;
};

#pragma once

// Gathers one coded unit (a picture or an audio frame) for the stream parser. A unit that does
// not fit leaves the buffer full: it refuses further bytes until Clear, so an over-sized unit is
// dropped as a whole instead of being cut.

#include <cstddef>
#include <cstdint>
#include <memory>

class CMpegParseBuffer
{
public:
    static constexpr std::size_t kCapacity = 262144;

    // False when the memory cannot be had.
    bool Allocate();
    void Free();

    void Append(std::uint8_t byte);
    void Append(const std::uint8_t* data, std::size_t length);
    // Copies the gathered bytes to out (kCapacity bytes), answers their count and empties the buffer.
    std::size_t Deliver(std::uint8_t* out);
    void Clear();

    const std::uint8_t* Data() const { return m_data.get(); }
    std::size_t Fill() const { return m_fill; }
    bool IsEmpty() const { return m_fill == 0 && !m_full; }

private:
    std::unique_ptr<std::uint8_t[]> m_data;
    std::size_t m_fill = 0;
    bool m_full = false;
};

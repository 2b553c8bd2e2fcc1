#pragma once

// Input helpers of the picture readers (not for other callers): the bytes of a stream in memory and
// a bounds-checked cursor over them. Every short read raises EMyFileFormatError.

#include <cstddef>
#include <cstdint>
#include <vector>

class CByteStream;

// The stream's bytes from `offset` to its end, at most `maxBytes` of them.
std::vector<std::uint8_t> ReadStreamBytes(CByteStream& stream, std::int64_t offset, std::int64_t maxBytes);

class CByteCursor
{
public:
    CByteCursor(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    explicit CByteCursor(const std::vector<std::uint8_t>& bytes) : CByteCursor(bytes.data(), bytes.size()) {}

    std::size_t Remaining() const { return m_size - m_pos; }
    bool Has(std::size_t count) const { return count <= m_size - m_pos; }
    std::size_t Position() const { return m_pos; }

    std::uint8_t U8();
    std::uint16_t U16();
    std::uint32_t U32();
    // The next `count` bytes, which the cursor passes.
    const std::uint8_t* Take(std::size_t count);
    void Skip(std::size_t count) { Take(count); }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

// Writes blue, green and red of one pixel of a 24- or 32-bit row.
inline void PutBgr(std::uint8_t* pixel, std::uint8_t blue, std::uint8_t green, std::uint8_t red)
{
    pixel[0] = blue;
    pixel[1] = green;
    pixel[2] = red;
}

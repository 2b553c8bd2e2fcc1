/*
 * Loads stream bytes into memory and reads little-endian values from them. The integer reads all
 * go through Take, which holds the one bounds check.
 */
#include "Main/core/codecs/ByteCursor.h"

#include "Main/core/io/ByteStream.h"
#include "Main/core/util/MyError.h"

#include <algorithm>
#include <climits>

std::vector<std::uint8_t> ReadStreamBytes(CByteStream& stream, std::int64_t offset, std::int64_t maxBytes)
{
    std::int64_t size = stream.GetSize();
    if (size < 0 || offset < 0 || offset > size || stream.Seek(offset, 0) != offset)
        throw EMyFileFormatError();
    // Capped at INT_MAX because the stream's Read is given its count as an int.
    std::int64_t count = std::max<std::int64_t>(0, std::min({size - offset, maxBytes, std::int64_t{INT_MAX}}));
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
    int got = count ? stream.Read(bytes.data(), static_cast<int>(count)) : 0;
    // After a short read the vector shrinks to what arrived, so callers must go by its size.
    bytes.resize(static_cast<std::size_t>(std::max(got, 0)));
    return bytes;
}

const std::uint8_t* CByteCursor::Take(std::size_t count)
{
    // Checked before the position moves, so a failed read leaves the cursor in place.
    if (!Has(count))
        throw EMyFileFormatError();
    const std::uint8_t* at = m_data + m_pos;
    m_pos += count;
    return at;
}

std::uint8_t CByteCursor::U8()
{
    return *Take(1);
}

std::uint16_t CByteCursor::U16()
{
    const std::uint8_t* b = Take(2);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::uint32_t CByteCursor::U32()
{
    const std::uint8_t* b = Take(4);
    // The top byte is made unsigned first, as shifting 0x80 or more by 24 would not fit an int.
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

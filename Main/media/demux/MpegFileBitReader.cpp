/*
 * Serves bytes from a window of the file: m_bufferPosition is the offset of its first byte, m_next
 * the read index and m_valid the count loaded. Reads and searches go through Refill, which loads
 * the next window only once this one is used up, while SeekTo drops the window and leaves loading
 * to the next read. Taking the last byte does not raise the end flag; an empty refill, a skip past
 * the end or a failed seek does.
 */
#include "Main/media/demux/MpegFileBitReader.h"

#include "Platform/base/RuntimeFile.h"

#include <algorithm>
#include <limits>
#include <new>

CMpegFileBitReader::~CMpegFileBitReader()
{
    Close();
}

bool CMpegFileBitReader::Open(const char* path, std::size_t bufferBytes)
{
    Close();
    if (path == nullptr || bufferBytes < 16)
        return false;
    try {
        m_buffer.resize(bufferBytes);
    } catch (const std::bad_alloc&) {
        return false;
    }
    m_handle = RuntimeOpen(path, kRtReadOnly | kRtBinary, 0);
    if (m_handle <= 0) {
        Close();
        return false;
    }
    const std::int64_t length = RuntimeLength(m_handle);
    m_fileSize = length > 0 ? static_cast<std::uint64_t>(length) : 0;
    SeekTo(0);
    return true;
}

void CMpegFileBitReader::Close()
{
    if (m_handle > 0)
        RuntimeClose(m_handle);
    m_handle = -1;
    // Swapping with an empty vector releases the memory, which clear() would keep.
    std::vector<std::uint8_t>().swap(m_buffer);
    m_bufferPosition = 0;
    m_valid = m_next = 0;
    m_fileSize = 0;
    m_end = true;
}

bool CMpegFileBitReader::Refill()
{
    if (m_next < m_valid)
        return true;
    if (m_end || m_handle <= 0)
        return false;
    // The handle already stands here: after 4096 bytes loaded from offset 0, the next read starts
    // at 4096.
    m_bufferPosition += m_valid;
    m_next = m_valid = 0;
    const unsigned want = static_cast<unsigned>(std::min<std::size_t>(m_buffer.size(), std::numeric_limits<int>::max()));
    const int got = RuntimeRead(m_handle, m_buffer.data(), want);
    if (got <= 0) {
        m_end = true;
        return false;
    }
    m_valid = static_cast<std::size_t>(got);
    return true;
}

std::uint8_t CMpegFileBitReader::ReadByte()
{
    if (!Refill())
        return 0;
    return m_buffer[m_next++];
}

std::uint32_t CMpegFileBitReader::ReadBits(int n)
{
    std::uint32_t value = 0;
    // Past the end zeros come in: with only 0x12 left, 16 bits give 0x1200.
    for (int i = 0; i < n; i += 8)
        value = (value << 8) | ReadByte();
    return value;
}

void CMpegFileBitReader::Skip(std::uint64_t n)
{
    if (n <= m_valid - m_next) {
        m_next += static_cast<std::size_t>(n);
        return;
    }
    const std::uint64_t target = Position() + n;
    // The first test catches a sum that wraps round 64 bits.
    if (target < Position() || target > m_fileSize) {
        // Past the end: nothing more to read.
        m_bufferPosition = m_fileSize;
        m_next = m_valid = 0;
        m_end = true;
        return;
    }
    SeekTo(target);
}

std::size_t CMpegFileBitReader::TakeRun(std::uint64_t maxBytes, const std::uint8_t*& data)
{
    if (maxBytes == 0 || !Refill())
        return 0;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(maxBytes, m_valid - m_next));
    data = m_buffer.data() + m_next;
    m_next += n;
    return n;
}

std::uint32_t CMpegFileBitReader::NextStartCode(std::uint64_t limit)
{
    // The window carries the last bytes over refills, so a start code may straddle them.
    std::uint32_t window = 0xFFFFFFFFu;
    // The limit is tested only between buffers, so a code beyond it can still be returned;
    // WalkToGop checks the position again.
    while (Position() <= limit && Refill()) {
        const std::uint8_t* p = m_buffer.data() + m_next;
        const std::uint8_t* end = m_buffer.data() + m_valid;
        while (p < end) {
            window = (window << 8) | *p++;
            if ((window & 0xFFFFFF00u) == 0x00000100u) {
                m_next = static_cast<std::size_t>(p - m_buffer.data());
                return window;
            }
        }
        m_next = m_valid;
    }
    return 0;
}

void CMpegFileBitReader::SeekTo(std::uint64_t position)
{
    m_next = m_valid = 0;
    if (m_handle <= 0) {
        m_end = true;
        return;
    }
    position = std::min(position, m_fileSize);
    const std::int64_t at = RuntimeSeek(m_handle, static_cast<std::int64_t>(position), 0);
    m_bufferPosition = position;
    // A successful seek clears the end flag, so reading can resume after the end was met.
    m_end = at < 0 || static_cast<std::uint64_t>(at) != position;
}

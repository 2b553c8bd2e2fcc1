#pragma once

// Buffered forward reader of an MPEG file for the stream parser: byte-aligned reads, skips and
// start-code searches over a read buffer, with 64-bit file positions. Reading past the end
// sets the end flag and yields zeros; it never reads outside the buffer. One thread at a time.

#include <cstddef>
#include <cstdint>
#include <vector>

class CMpegFileBitReader
{
public:
    CMpegFileBitReader() = default;
    ~CMpegFileBitReader();
    CMpegFileBitReader(const CMpegFileBitReader&) = delete;
    CMpegFileBitReader& operator=(const CMpegFileBitReader&) = delete;

    // Opens an existing file for reading with a read buffer of bufferBytes (at least 16);
    // false when the file cannot be opened or the buffer cannot be had.
    bool Open(const char* path, std::size_t bufferBytes);
    void Close();
    bool IsOpen() const { return m_handle > 0; }

    // Big-endian value of the next n bits (n a multiple of 8, at most 32); 0-padded at the end.
    std::uint32_t ReadBits(int n);
    std::uint8_t ReadByte();
    void Skip(std::uint64_t n);
    // Up to maxBytes of the next bytes in place (fewer at a buffer boundary, 0 only at the end);
    // they count as read.
    std::size_t TakeRun(std::uint64_t maxBytes, const std::uint8_t*& data);
    // Gives back the last n bytes of the latest run, which are still in the buffer.
    void PutBack(std::size_t n) { m_next -= n < m_next ? n : m_next; }
    // The next 00 00 01 xx as 0x1xx, positioned after it; 0 at the end of the file, or when the
    // search passes the limit (a file position).
    std::uint32_t NextStartCode(std::uint64_t limit = UINT64_MAX);
    // A start code may straddle two buffers: after NextStartCode this is the file position of
    // its first byte.
    std::uint64_t StartCodePosition() const { return Position() - 4; }

    void SeekTo(std::uint64_t position);
    std::uint64_t Position() const { return m_bufferPosition + m_next; }
    std::uint64_t FileSize() const { return m_fileSize; }
    bool AtEnd() const { return m_end; }

private:
    // Makes at least one byte available unless the file ends; false at the end.
    bool Refill();

    int m_handle = -1;
    std::vector<std::uint8_t> m_buffer;
    std::uint64_t m_bufferPosition = 0; // file position of m_buffer[0]
    std::size_t m_valid = 0;
    std::size_t m_next = 0;
    std::uint64_t m_fileSize = 0;
    bool m_end = false;
};

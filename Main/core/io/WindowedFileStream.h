#pragma once

// A file read through a small window: reads inside the window cost no system call, and a read
// outside it fills the window from that position in one positioned read. Made for picking a few
// bytes out of many places of a file that nothing changes meanwhile (the header and the tail of
// every record of a page), where seek-and-read pairs would cost a system call each. Read-only:
// writes answer 0 bytes. Seeks past the end succeed, and reads there come up short, as in a file.

#include "Main/core/io/ByteStream.h"

#include <array>

class CWindowedFileStream : public CByteStream
{
public:
    // Opens the file for reading; one that cannot be opened leaves every read empty and GetHandle 0.
    explicit CWindowedFileStream(const char* path);
    ~CWindowedFileStream() override;
    CWindowedFileStream(const CWindowedFileStream&) = delete;
    CWindowedFileStream& operator=(const CWindowedFileStream&) = delete;

    int Read(void* buffer, int count) override;
    std::intptr_t GetHandle() override;
    // Typed reads as the file functions': a short read keeps the failure value's unread bytes.
    std::uint16_t ReadU16() override;
    std::int32_t ReadI32() override;
    std::uint8_t ReadU8() override;
    double ReadDouble() override;
    int Write(const void* buffer, int count) override;
    int WriteU8(std::uint8_t value) override;
    int WriteU16(std::uint16_t value) override;
    int WriteI32(std::int32_t value) override;
    int WriteDouble(double value) override;
    std::int64_t Seek(std::int64_t offset, int method) override;
    std::int64_t Tell() override;
    std::int64_t GetSize() override;

    // The window: large enough for the tail of one record and the head of the next.
    static constexpr int kWindowBytes = 512;

private:
    int m_fd = -1;
    std::int64_t m_size = 0;
    std::int64_t m_position = 0;
    std::int64_t m_windowStart = 0;
    int m_windowBytes = 0;
    std::array<unsigned char, kWindowBytes> m_window{};
};

/*
 * Serves reads from a position kept in the object, not in the descriptor: a read is copied from
 * the window, sent straight to the caller's buffer when large, or refills the window first. Seek
 * moves only the position and leaves the window filled, so going back inside it needs no new read.
 * The typed reads all pass through Read.
 */
#include "Main/core/io/WindowedFileStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// pread until `count` bytes or the end: the bytes read.
std::int64_t ReadAt(int fd, void* buffer, std::size_t count, std::int64_t offset)
{
    std::size_t done = 0;
    // One pread may return fewer bytes than asked, so it is repeated from where it stopped. An
    // interrupted call is retried; another error ends the loop like the end of the file, and the
    // bytes read so far still count.
    while (done < count) {
        const ssize_t got = ::pread(fd, static_cast<char*>(buffer) + done, count - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<std::int64_t>(done);
}

// As the file functions read typed values: the bytes start as the failure value, so a short read
// keeps its unread part.
template <class T>
T ReadTyped(CWindowedFileStream& stream, T failure)
{
    unsigned char bytes[sizeof(T)];
    // With one byte 0x12 left in the file, a 16-bit read yields the bytes 12 FF, which is 0xFF12
    // on a little-endian machine.
    std::memcpy(bytes, &failure, sizeof(T));
    stream.Read(bytes, sizeof(T));
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

} // namespace

CWindowedFileStream::CWindowedFileStream(const char* path)
{
    if (!path)
        return;
    m_fd = ::open(path, O_RDONLY | O_CLOEXEC);
    struct stat info {};
    // The size is taken once, here; Seek from the end and GetSize use this value. It stays 0 when
    // the file cannot be opened or examined.
    if (m_fd >= 0 && ::fstat(m_fd, &info) == 0)
        m_size = info.st_size;
}

CWindowedFileStream::~CWindowedFileStream()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int CWindowedFileStream::Read(void* buffer, int count)
{
    if (m_fd < 0 || !buffer || count <= 0)
        return 0;
    std::int64_t got = 0;
    const std::int64_t end = m_position + count;
    // The whole request must lie in the window. With 512 bytes held from 1000, a read of 12 at
    // 1500 ends at 1512 and is served; a read of 13 refills from 1500.
    if (m_position >= m_windowStart && end <= m_windowStart + m_windowBytes) {
        std::memcpy(buffer, m_window.data() + (m_position - m_windowStart), static_cast<std::size_t>(count));
        got = count;
    } else if (count >= kWindowBytes) {
        // A request at least as large as the window bypasses it, and the window's old content
        // stays valid for later reads.
        got = ReadAt(m_fd, buffer, static_cast<std::size_t>(count), m_position);
    } else {
        m_windowStart = m_position;
        m_windowBytes = static_cast<int>(ReadAt(m_fd, m_window.data(), m_window.size(), m_position));
        // Near the end of the file the window is filled only in part, so the request is cut to
        // what arrived.
        got = std::min<std::int64_t>(count, m_windowBytes);
        std::memcpy(buffer, m_window.data(), static_cast<std::size_t>(got));
    }
    m_position += got;
    return static_cast<int>(got);
}

std::intptr_t CWindowedFileStream::GetHandle()
{
    return m_fd >= 0 ? m_fd : 0;
}

std::uint16_t CWindowedFileStream::ReadU16()
{
    return ReadTyped<std::uint16_t>(*this, 0xFFFF);
}

std::int32_t CWindowedFileStream::ReadI32()
{
    return ReadTyped<std::int32_t>(*this, -1);
}

std::uint8_t CWindowedFileStream::ReadU8()
{
    return ReadTyped<std::uint8_t>(*this, 0xFF);
}

double CWindowedFileStream::ReadDouble()
{
    return ReadTyped<double>(*this, -1.0);
}

int CWindowedFileStream::Write(const void*, int)
{
    return 0;
}

int CWindowedFileStream::WriteU8(std::uint8_t)
{
    return 0;
}

int CWindowedFileStream::WriteU16(std::uint16_t)
{
    return 0;
}

int CWindowedFileStream::WriteI32(std::int32_t)
{
    return 0;
}

int CWindowedFileStream::WriteDouble(double)
{
    return 0;
}

std::int64_t CWindowedFileStream::Seek(std::int64_t offset, int method)
{
    if (m_fd < 0)
        return -1;
    const std::int64_t base = method == 0 ? 0 : method == 1 ? m_position : method == 2 ? m_size : -1;
    // An unknown method gives base -1 and fails here. The limit is tested before adding because
    // signed overflow is undefined; a negative offset cannot overflow, as base is not negative. A
    // failed seek leaves the position unchanged.
    if (base < 0 || (offset > 0 && base > INT64_MAX - offset) || base + offset < 0)
        return -1;
    m_position = base + offset;
    return m_position;
}

std::int64_t CWindowedFileStream::Tell()
{
    return m_fd >= 0 ? m_position : -1;
}

std::int64_t CWindowedFileStream::GetSize()
{
    return m_size;
}

#include "Main/core/ByteStream.h"

#include "Main/core/FileFunctions.h"
#include "Platform/base/RuntimeFile.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdlib>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "stream values are stored in memory order");

namespace {

// Reads through a stream's Read into bytes that start as the failure value.
template <class T, class Stream>
T ReadTyped(Stream& stream, T failure)
{
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &failure, sizeof(T));
    stream.Read(bytes, sizeof(T));
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

} // namespace

// ---- CWin32FileStream ----

CWin32FileStream::CWin32FileStream(const char* path, int mode) : m_handle(-1)
{
    if (mode == 0)
        m_handle = RuntimeOpen(path, kRtReadOnly, 0);
    else if (mode == 1)
        m_handle = RuntimeOpen(path, kRtWriteOnly | kRtCreate | kRtTruncate, 0666);
}

CWin32FileStream::~CWin32FileStream()
{
    if (m_handle >= 0)
        RuntimeClose(m_handle);
}

int CWin32FileStream::Read(void* buffer, int count)
{
    if (m_handle < 0 || count <= 0)
        return 0;
    int got = RuntimeRead(m_handle, buffer, static_cast<unsigned>(count));
    return got < 0 ? 0 : got;
}

std::intptr_t CWin32FileStream::GetHandle()
{
    return m_handle;
}

std::uint16_t CWin32FileStream::ReadU16()
{
    return ReadTyped<std::uint16_t>(*this, 0xFFFF);
}

std::int32_t CWin32FileStream::ReadI32()
{
    return ReadTyped<std::int32_t>(*this, -1);
}

std::uint8_t CWin32FileStream::ReadU8()
{
    return ReadTyped<std::uint8_t>(*this, 0xFF);
}

double CWin32FileStream::ReadDouble()
{
    return ReadTyped<double>(*this, 0.0);
}

int CWin32FileStream::Write(const void* buffer, int count)
{
    if (m_handle < 0 || count <= 0)
        return 0;
    int put = RuntimeWrite(m_handle, buffer, static_cast<unsigned>(count));
    return put < 0 ? 0 : put;
}

int CWin32FileStream::WriteU8(std::uint8_t value)
{
    return Write(&value, 1);
}

int CWin32FileStream::WriteU16(std::uint16_t value)
{
    return Write(&value, 2);
}

int CWin32FileStream::WriteI32(std::int32_t value)
{
    return Write(&value, 4);
}

int CWin32FileStream::WriteDouble(double value)
{
    return Write(&value, 8);
}

std::int64_t CWin32FileStream::Seek(std::int64_t offset, int method)
{
    return m_handle < 0 ? -1 : RuntimeSeek(m_handle, offset, method);
}

std::int64_t CWin32FileStream::Tell()
{
    return m_handle < 0 ? -1 : RuntimeSeek(m_handle, 0, 1);
}

std::int64_t CWin32FileStream::GetSize()
{
    return m_handle < 0 ? -1 : RuntimeLength(m_handle);
}

// ---- CFileStream ----

CFileStream::CFileStream(const wchar_t* path, int mode) : m_handle(FileOpenW(path, mode))
{
}

CFileStream::~CFileStream()
{
    if (m_handle > 0)
        FileClose(m_handle);
}

int CFileStream::Read(void* buffer, int count)
{
    if (count < 0)
        return -1;
    return FileRead(m_handle, buffer, static_cast<unsigned>(count));
}

std::intptr_t CFileStream::GetHandle()
{
    return m_handle;
}

std::uint16_t CFileStream::ReadU16()
{
    return FileReadU16(m_handle);
}

std::int32_t CFileStream::ReadI32()
{
    return FileReadI32(m_handle);
}

std::uint8_t CFileStream::ReadU8()
{
    return FileReadU8(m_handle);
}

double CFileStream::ReadDouble()
{
    return FileReadDouble(m_handle);
}

int CFileStream::Write(const void* buffer, int count)
{
    if (count < 0)
        return -1;
    return FileWrite(m_handle, buffer, static_cast<unsigned>(count));
}

int CFileStream::WriteU8(std::uint8_t value)
{
    return FileWrite(m_handle, &value, 1);
}

int CFileStream::WriteU16(std::uint16_t value)
{
    return FileWrite(m_handle, &value, 2);
}

int CFileStream::WriteI32(std::int32_t value)
{
    return FileWrite(m_handle, &value, 4);
}

int CFileStream::WriteDouble(double value)
{
    return FileWrite(m_handle, &value, 8);
}

std::int64_t CFileStream::Seek(std::int64_t offset, int method)
{
    return FileSeek(m_handle, offset, method);
}

std::int64_t CFileStream::Tell()
{
    return FileTell(m_handle);
}

std::int64_t CFileStream::GetSize()
{
    return FileLength(m_handle);
}

// ---- CMemoryStream ----

CMemoryStream::CMemoryStream(void* block, int capacity)
    : m_ownsData(block ? 0 : 1), m_capacity(std::max(capacity, 0)), m_position(0), m_growth(0),
      m_data(static_cast<std::uint8_t*>(block))
{
    if (!m_data) {
        m_data = static_cast<std::uint8_t*>(std::malloc(static_cast<size_t>(m_capacity)));
        if (!m_data)
            m_capacity = 0;
    }
    int step = 3 * (m_capacity / 4) + (3 * (m_capacity % 4)) / 4; // 3 * capacity / 4 without overflow
    m_growth = step < 8 ? step : 8;
}

CMemoryStream::~CMemoryStream()
{
    if (m_ownsData)
        std::free(m_data);
}

bool CMemoryStream::Reserve(std::int64_t count, int slack)
{
    // Grows when the position is at or beyond capacity - slack, as the block always did; never
    // to less than the bytes the write needs.
    if (m_position < static_cast<std::int64_t>(m_capacity) - slack)
        return true;
    std::int64_t wanted = std::max<std::int64_t>(static_cast<std::int64_t>(m_capacity) + m_growth + slack,
                                                 m_position + count);
    if (wanted > INT_MAX)
        return false;
    void* grown = std::realloc(m_data, static_cast<size_t>(wanted));
    if (!grown)
        return false;
    m_data = static_cast<std::uint8_t*>(grown);
    m_capacity = static_cast<int>(wanted);
    return true;
}

int CMemoryStream::ReadInto(void* bytes, int count)
{
    if (count <= 0 || m_position >= m_capacity)
        return 0;
    int n = static_cast<int>(std::min<std::int64_t>(count, m_capacity - m_position));
    std::memcpy(bytes, m_data + m_position, static_cast<size_t>(n));
    m_position += n;
    return n;
}

int CMemoryStream::StoreBytes(const void* bytes, int count, int slack)
{
    if (count <= 0 || !Reserve(count, slack))
        return 0;
    std::memcpy(m_data + m_position, bytes, static_cast<size_t>(count));
    m_position += count;
    return count;
}

int CMemoryStream::Read(void* buffer, int count)
{
    if (!buffer)
        return 0;
    return ReadInto(buffer, count);
}

std::intptr_t CMemoryStream::GetHandle()
{
    return 0;
}

std::uint16_t CMemoryStream::ReadU16()
{
    return ReadTyped<std::uint16_t>(*this, 0xFFFF);
}

std::int32_t CMemoryStream::ReadI32()
{
    return ReadTyped<std::int32_t>(*this, -1);
}

std::uint8_t CMemoryStream::ReadU8()
{
    return ReadTyped<std::uint8_t>(*this, 0xFF);
}

double CMemoryStream::ReadDouble()
{
    return ReadTyped<double>(*this, -1.0);
}

int CMemoryStream::Write(const void* buffer, int count)
{
    if (!buffer || count <= 0)
        return 0;
    return StoreBytes(buffer, count, count);
}

// Typed writes grow when fewer than 8 bytes remain, whatever their own size.
int CMemoryStream::WriteU8(std::uint8_t value)
{
    return StoreBytes(&value, 1, 8);
}

int CMemoryStream::WriteU16(std::uint16_t value)
{
    return StoreBytes(&value, 2, 8);
}

int CMemoryStream::WriteI32(std::int32_t value)
{
    return StoreBytes(&value, 4, 8);
}

int CMemoryStream::WriteDouble(double value)
{
    return StoreBytes(&value, 8, 8);
}

std::int64_t CMemoryStream::Seek(std::int64_t offset, int method)
{
    // Bounded first, so the sums below cannot overflow.
    if (offset > INT_MAX || offset < -static_cast<std::int64_t>(INT_MAX))
        return -1;
    std::int64_t target;
    switch (method) {
    case 0: target = offset; break;
    case 1: target = m_position + offset; break;
    case 2: target = static_cast<std::int64_t>(m_capacity) - offset; break;
    default: return m_position;
    }
    if (target < 0 || target >= INT_MAX)
        return -1;
    m_position = target;
    return m_position;
}

std::int64_t CMemoryStream::Tell()
{
    return m_position;
}

std::int64_t CMemoryStream::GetSize()
{
    return m_capacity;
}

int CMemoryStream::GetBuffer(void** data)
{
    if (data)
        *data = m_data;
    return static_cast<int>(m_position);
}

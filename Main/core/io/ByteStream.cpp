/*
 * Implements typed reading, writing and seeking over files, open handles, a growing memory block
 * and a read-only file with a read-ahead buffer. File and handle streams leave the position to the
 * system, while the memory and buffered streams keep their own. Multi-byte values are copied in
 * memory order. Where typed reads go through the shared template, running out of data yields a
 * failure value rather than an error, so callers that must tell the two apart need to compare
 * positions or use Read.
 */
#include "Main/core/io/ByteStream.h"

#include "Main/core/io/FileFunctions.h"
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
    // Bytes that are not read keep the failure value's bits: if only 0x12 arrives for a 16-bit
    // value with failure 0xFFFF, the result is 0xFF12. Copying with memcpy avoids alignment and
    // aliasing trouble.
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
    // Any other mode opens nothing. A failed open is not reported either: the handle stays
    // negative and later calls answer 0, -1 or the failure value.
    if (mode == 0)
        m_handle = RuntimeOpen(path, kRtReadOnly, 0);
    else if (mode == 1)
        m_handle = RuntimeOpen(path, kRtWriteOnly | kRtCreate | kRtTruncate, 0666);
}

CWin32FileStream::~CWin32FileStream()
{
    // Handle 0 counts as open in this class, whereas CFileStream closes only handles above 0.
    if (m_handle >= 0)
        RuntimeClose(m_handle);
}

// Errors are folded into 0, so a caller cannot tell a failed read from the end of the file.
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

// Fails with 0.0, unlike the memory and buffered streams, which answer -1.0.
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

// Moving by 0 from the current position (method 1) leaves it in place and returns it.
std::int64_t CWin32FileStream::Tell()
{
    return m_handle < 0 ? -1 : RuntimeSeek(m_handle, 0, 1);
}

std::int64_t CWin32FileStream::GetSize()
{
    return m_handle < 0 ? -1 : RuntimeLength(m_handle);
}

// ---- CFileStream ----

CFileStream::CFileStream(const char* path, int mode) : m_handle(FileOpen(path, mode))
{
}

// Delegates with the path in UTF-8, so both constructors open files the same way.
CFileStream::CFileStream(const CWidePath& path, int mode) : CFileStream(path.Utf8(), mode)
{
}

CFileStream::~CFileStream()
{
    if (m_handle > 0)
        FileClose(m_handle);
}

int CFileStream::Read(void* buffer, int count)
{
    // Refused before the cast, which would turn a negative count into a huge unsigned one. Other
    // results of the file call are passed on as they are, negative ones included.
    if (count < 0)
        return -1;
    return FileRead(m_handle, buffer, static_cast<unsigned>(count));
}

std::intptr_t CFileStream::GetHandle()
{
    return m_handle;
}

// The typed reads of this class rely on the file functions, and so on the failure values those
// choose.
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
    // Without a caller's block the stream allocates its own and frees it at the end; a block
    // passed in is left for the caller to free. If the allocation fails, the capacity becomes 0
    // and reads answer nothing.
    if (!m_data) {
        m_data = static_cast<std::uint8_t*>(std::malloc(static_cast<size_t>(m_capacity)));
        if (!m_data)
            m_capacity = 0;
    }
    // Divides first and handles the remainder apart: capacity 6 gives 3 * 1 + 6 / 4 = 4, the same
    // as 18 / 4.
    int step = 3 * (m_capacity / 4) + (3 * (m_capacity % 4)) / 4; // 3 * capacity / 4 without overflow
    // Set once from the starting capacity and at most 8 bytes, so a long run of small writes
    // reallocates often; start with a fitting capacity when the size is known.
    m_growth = step < 8 ? step : 8;
}

CMemoryStream::~CMemoryStream()
{
    if (m_ownsData)
        std::free(m_data);
}

// Makes room for count bytes at the position. The slack must be at least count, or the early
// return could promise too little room. With capacity 16, growth 8 and slack 8, position 7 passes,
// while position 8 grows the block to 32.
bool CMemoryStream::Reserve(std::int64_t count, int slack)
{
    // Grows when the position is at or beyond capacity - slack, as the block always did; never
    // to less than the bytes the write needs.
    if (m_position < static_cast<std::int64_t>(m_capacity) - slack)
        return true;
    std::int64_t wanted = std::max<std::int64_t>(static_cast<std::int64_t>(m_capacity) + m_growth + slack,
                                                 m_position + count);
    // Capacity is an int, so larger blocks are refused. As with a failed realloc, the old block
    // and its contents stay in use.
    if (wanted > INT_MAX)
        return false;
    void* grown = std::realloc(m_data, static_cast<size_t>(wanted));
    if (!grown)
        return false;
    m_data = static_cast<std::uint8_t*>(grown);
    m_capacity = static_cast<int>(wanted);
    return true;
}

// Reading ends at the capacity, not at the last byte written. A position beyond the capacity,
// which Seek allows, reads nothing.
int CMemoryStream::ReadInto(void* bytes, int count)
{
    if (count <= 0 || m_position >= m_capacity)
        return 0;
    int n = static_cast<int>(std::min<std::int64_t>(count, m_capacity - m_position));
    std::memcpy(bytes, m_data + m_position, static_cast<size_t>(n));
    m_position += n;
    return n;
}

// Stores all the bytes or none; when the block cannot grow, the position does not move.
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
    // Passing the count as slack makes even an exact fit grow: 4 bytes at position 12 of 16
    // enlarge the block.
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

// Method 2 counts backwards from the capacity: offset 4 with capacity 100 leads to 96, where
// CBufferedReadStream would need -4. An unknown method leaves the position alone and returns it.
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
    // Keeps the position within an int, which GetBuffer relies on when it narrows it. Going beyond
    // the capacity is allowed; the next write grows the block to reach.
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

// The answer is the current position, which equals the bytes written only if nothing has moved it
// back since. A later write may move the block, so fetch the pointer again after writing.
int CMemoryStream::GetBuffer(void** data)
{
    if (data)
        *data = m_data;
    return static_cast<int>(m_position);
}

// ---- CHandleStream ----

int CHandleStream::Read(void* buffer, int count)
{
    // A negative count must not reach the unsigned cast; the file functions do the rest, as in
    // CFileStream.
    return count < 0 ? -1 : FileRead(m_handle, buffer, static_cast<unsigned>(count));
}

std::uint16_t CHandleStream::ReadU16()
{
    return FileReadU16(m_handle);
}

std::int32_t CHandleStream::ReadI32()
{
    return FileReadI32(m_handle);
}

std::uint8_t CHandleStream::ReadU8()
{
    return FileReadU8(m_handle);
}

double CHandleStream::ReadDouble()
{
    return FileReadDouble(m_handle);
}

int CHandleStream::Write(const void* buffer, int count)
{
    return count < 0 ? -1 : FileWrite(m_handle, buffer, static_cast<unsigned>(count));
}

std::int64_t CHandleStream::Seek(std::int64_t offset, int method)
{
    return FileSeek(m_handle, offset, method);
}

std::int64_t CHandleStream::Tell()
{
    return FileTell(m_handle);
}

std::int64_t CHandleStream::GetSize()
{
    return FileLength(m_handle);
}

// ---- CBufferedReadStream ----

CBufferedReadStream::CBufferedReadStream(const char* path, int bufferSize)
    : m_capacity(std::max(bufferSize, 16))
{
    // A null path or a failed open leaves the handle at 0, and reads and seeks then fail quietly.
    // The minimum capacity of 16 leaves room for the largest typed value, 8 bytes.
    if (path) {
        const int handle = RuntimeOpenRegular(path);
        m_handle = handle > 0 ? handle : 0;
    }
    if (m_handle > 0) {
        // Measured once at opening; seeks from the end and GetSize use this value even if the file
        // grows later.
        m_size = FileLength(m_handle);
        m_buffer = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(m_capacity));
    }
}

CBufferedReadStream::~CBufferedReadStream()
{
    FileClose(m_handle);
}

// Replaces the whole buffer, so call it only when everything in it has been consumed. At the end
// of the file or on an error, the old indexes stay and the caller stops.
bool CBufferedReadStream::Refill()
{
    if (m_handle <= 0)
        return false;
    int got = RuntimeReadAt(m_handle, m_buffer.get(), static_cast<unsigned>(m_capacity), m_filePosition);
    if (got <= 0)
        return false;
    m_begin = 0;
    m_end = got;
    m_filePosition += got;
    return true;
}

int CBufferedReadStream::Read(void* buffer, int count)
{
    if (!buffer || count <= 0)
        return 0;
    auto* out = static_cast<std::uint8_t*>(buffer);
    int done = 0;
    // With a capacity of 16, 10 bytes unread and 30 wanted, the first pass copies 10; the
    // remaining 20 are at least a full buffer and are read directly.
    while (done < count) {
        if (m_begin == m_end) {
            // Large reads go straight to the caller's memory.
            if (count - done >= m_capacity && m_handle > 0) {
                int got = RuntimeReadAt(m_handle, out + done, static_cast<unsigned>(count - done), m_filePosition);
                if (got > 0) {
                    m_filePosition += got;
                    done += got;
                }
                // One direct read ends the call even when it falls short, so the answer can be
                // less than count before the end of the file.
                break;
            }
            // At the end of the data, the bytes gathered so far are still delivered and counted.
            if (!Refill())
                break;
        }
        int n = std::min(count - done, m_end - m_begin);
        std::memcpy(out + done, m_buffer.get() + m_begin, static_cast<std::size_t>(n));
        m_begin += n;
        done += n;
    }
    return done;
}

template <class T>
T CBufferedReadStream::ReadValue(T failure)
{
    T value;
    // Fast path for a value that lies wholly in the buffer. One that crosses the buffer's end goes
    // through Read, which refills halfway and leaves failure bits for whatever is missing.
    if (m_end - m_begin >= static_cast<int>(sizeof(T))) {
        std::memcpy(&value, m_buffer.get() + m_begin, sizeof(T));
        m_begin += static_cast<int>(sizeof(T));
        return value;
    }
    return ReadTyped<T>(*this, failure);
}

std::uint16_t CBufferedReadStream::ReadU16()
{
    return ReadValue<std::uint16_t>(0xFFFF);
}

std::int32_t CBufferedReadStream::ReadI32()
{
    return ReadValue<std::int32_t>(-1);
}

std::uint8_t CBufferedReadStream::ReadU8()
{
    return ReadValue<std::uint8_t>(0xFF);
}

double CBufferedReadStream::ReadDouble()
{
    return ReadValue<double>(-1.0);
}

// This stream only reads, so the write calls accept nothing and answer 0 bytes.
int CBufferedReadStream::Write(const void*, int)
{
    return 0;
}

int CBufferedReadStream::WriteU8(std::uint8_t)
{
    return 0;
}

int CBufferedReadStream::WriteU16(std::uint16_t)
{
    return 0;
}

int CBufferedReadStream::WriteI32(std::int32_t)
{
    return 0;
}

int CBufferedReadStream::WriteDouble(double)
{
    return 0;
}

std::int64_t CBufferedReadStream::Seek(std::int64_t offset, int method)
{
    if (m_handle <= 0)
        return -1;
    // Method 2 adds the offset to the size: -4 in a file of 100 bytes leads to 96. An unknown
    // method gives -1 and is refused.
    std::int64_t base = method == 0 ? 0 : method == 1 ? Tell() : method == 2 ? m_size : -1;
    // The base is not negative here, so only a positive offset could overflow the sum; a negative
    // one is caught by the test on the target. Targets beyond the end are accepted, and reads
    // there bring nothing.
    if (base < 0 || (offset > 0 && offset > INT64_MAX - base))
        return -1;
    std::int64_t target = base + offset;
    if (target < 0)
        return -1;
    std::int64_t bufferStart = m_filePosition - m_end;
    if (target >= bufferStart && target <= m_filePosition) {
        m_begin = static_cast<int>(target - bufferStart);
        return target;
    }
    // Reads are positioned, so a seek costs no system call: scattered small records cost one read
    // each.
    m_filePosition = target;
    // An empty buffer makes the next read load from the new position.
    m_begin = m_end = 0;
    return target;
}

std::int64_t CBufferedReadStream::Tell()
{
    // The file position is already past everything loaded, so the unread bytes are taken off: 64
    // loaded from the start with 10 consumed gives 64 - 54 = 10.
    return m_handle <= 0 ? -1 : m_filePosition - (m_end - m_begin);
}

std::int64_t CBufferedReadStream::GetSize()
{
    return m_size;
}

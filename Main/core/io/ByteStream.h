#pragma once

// Byte streams under the program's file formats: typed little-endian reads and writes, seek,
// tell and size, over a file or a growable memory block. A stream belongs to one owner and one
// thread at a time. Failures are not raised: reads answer 0 bytes (typed reads their failure
// values), writes answer fewer bytes than asked (0 or -1 when nothing was written).

#include "Platform/base/WidePath.h"

#include <cstdint>
#include <memory>

class CByteStream
{
public:
    // Bytes read, fewer than count only at the end (or on an error).
    virtual int Read(void* buffer, int count) = 0;
    // The underlying file handle; 0 (or -1 for a failed CWin32FileStream) when there is none.
    virtual std::intptr_t GetHandle() = 0;
    virtual std::uint16_t ReadU16() = 0;
    virtual std::int32_t ReadI32() = 0;
    virtual std::uint8_t ReadU8() = 0;
    virtual double ReadDouble() = 0;
    // Bytes written; fewer than count reports a failed write.
    virtual int Write(const void* buffer, int count) = 0;
    virtual int WriteU8(std::uint8_t value) = 0;
    virtual int WriteU16(std::uint16_t value) = 0;
    virtual int WriteI32(std::int32_t value) = 0;
    virtual int WriteDouble(double value) = 0;
    // method 0 from the start, 1 from the current position, 2 from the end: the new position,
    // or -1.
    virtual std::int64_t Seek(std::int64_t offset, int method) = 0;
    virtual std::int64_t Tell() = 0;
    virtual std::int64_t GetSize() = 0;
    virtual ~CByteStream() = default;
};

// A file opened directly: mode 0 reads an existing file, mode 1 creates or truncates one for
// writing; other modes fail. A failed open keeps the invalid handle -1, and every operation then
// fails quietly. Typed reads that reach the end early answer 0xFF, 0xFFFF or -1 in the bytes not
// read, and 0.0 for a double.
class CWin32FileStream : public CByteStream
{
public:
    CWin32FileStream(const char* path, int mode);
    ~CWin32FileStream() override;
    CWin32FileStream(const CWin32FileStream&) = delete;
    CWin32FileStream& operator=(const CWin32FileStream&) = delete;

    int Read(void* buffer, int count) override;
    std::intptr_t GetHandle() override;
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

private:
    int m_handle;
};

// A file opened with FileOpen: modes 0 read, 1 create or truncate, 2 read and write, 3 write.
// The handle is 0 when the open failed (a null path fails). Typed reads answer FileReadU16 and its
// kind's failure values.
class CFileStream : public CByteStream
{
public:
    CFileStream(const char* path, int mode);
    CFileStream(const CWidePath& path, int mode);
    ~CFileStream() override;
    CFileStream(const CFileStream&) = delete;
    CFileStream& operator=(const CFileStream&) = delete;

    int Read(void* buffer, int count) override;
    std::intptr_t GetHandle() override;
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

private:
    int m_handle;
};

// A growable block in memory with one position for reads and writes. Its size (GetSize) is the
// block's capacity, not the bytes written; GetBuffer answers those. A write at or near the end
// grows the block by the growth step (at most 8 bytes) plus what is written, and always to at
// least position + count. Reads stop at the capacity; typed reads there answer the failure values
// (0xFF, 0xFFFF, -1, -1.0) in the bytes not read. The block stays below 2 GiB; a write that would
// pass that answers 0.
class CMemoryStream : public CByteStream
{
public:
    // With a caller's block (from malloc) the stream uses it and never frees it, yet may realloc
    // it when it grows: such a caller takes the block back through GetBuffer. With null the
    // stream allocates capacity bytes and owns them.
    CMemoryStream(void* block, int capacity);
    ~CMemoryStream() override;
    CMemoryStream(const CMemoryStream&) = delete;
    CMemoryStream& operator=(const CMemoryStream&) = delete;

    int Read(void* buffer, int count) override;
    std::intptr_t GetHandle() override;
    std::uint16_t ReadU16() override;
    std::int32_t ReadI32() override;
    std::uint8_t ReadU8() override;
    double ReadDouble() override;
    int Write(const void* buffer, int count) override;
    int WriteU8(std::uint8_t value) override;
    int WriteU16(std::uint16_t value) override;
    int WriteI32(std::int32_t value) override;
    int WriteDouble(double value) override;
    // method 2 counts back from the capacity. A position below 0 or at 2 GiB and above is refused
    // (-1, the position unchanged); an unknown method leaves it unchanged.
    std::int64_t Seek(std::int64_t offset, int method) override;
    std::int64_t Tell() override;
    std::int64_t GetSize() override;

    // Writes the block's address when asked; answers the position (the bytes written so far when
    // the stream was only written).
    int GetBuffer(void** data);

private:
    bool Reserve(std::int64_t count, int slack);
    int ReadInto(void* bytes, int count);
    int StoreBytes(const void* bytes, int count, int slack);

    int m_ownsData;
    int m_capacity;
    std::int64_t m_position;
    int m_growth;
    std::uint8_t* m_data;
};

// An open run-time handle (FileOpen) seen as a stream, for the handle forms of the readers and
// writers; it neither opens nor closes the handle. Operations are those of the file functions.
class CHandleStream : public CByteStream
{
public:
    explicit CHandleStream(int handle) : m_handle(handle) {}

    int Read(void* buffer, int count) override;
    std::intptr_t GetHandle() override { return m_handle; }
    std::uint16_t ReadU16() override;
    std::int32_t ReadI32() override;
    std::uint8_t ReadU8() override;
    double ReadDouble() override;
    int Write(const void* buffer, int count) override;
    int WriteU8(std::uint8_t value) override { return Write(&value, 1); }
    int WriteU16(std::uint16_t value) override { return Write(&value, 2); }
    int WriteI32(std::int32_t value) override { return Write(&value, 4); }
    int WriteDouble(double value) override { return Write(&value, 8); }
    std::int64_t Seek(std::int64_t offset, int method) override;
    std::int64_t Tell() override;
    std::int64_t GetSize() override;

private:
    int m_handle;
};

// Reads an existing file through a buffer, so that readers of many small fields make few system
// calls and memory stays bounded whatever the file's size. Read-only: writes answer 0. Only a
// regular file is opened (RuntimeOpenRegular): a named pipe, device or folder in its place fails at
// once, errno telling which. A failed open leaves the handle 0 and every read at the end. Typed reads that reach the end early answer
// 0xFF, 0xFFFF, -1 or -1.0 in the bytes not read. Seeks inside the buffered bytes keep them; reads
// are positioned, so other seeks cost no system call (a small buffer makes a cheap reader of a few
// bytes at many places of a file).
class CBufferedReadStream : public CByteStream
{
public:
    explicit CBufferedReadStream(const char* path, int bufferSize = 1 << 16);
    ~CBufferedReadStream() override;
    CBufferedReadStream(const CBufferedReadStream&) = delete;
    CBufferedReadStream& operator=(const CBufferedReadStream&) = delete;

    int Read(void* buffer, int count) override;
    std::intptr_t GetHandle() override { return m_handle; }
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
    // The file's length when opened (the file is not expected to change while it is read).
    std::int64_t GetSize() override;

private:
    bool Refill();
    template <class T>
    T ReadValue(T failure);

    int m_handle = 0;
    std::int64_t m_size = -1;
    // File position of the byte after the buffered ones.
    std::int64_t m_filePosition = 0;
    std::unique_ptr<std::uint8_t[]> m_buffer;
    int m_capacity;
    int m_begin = 0;
    int m_end = 0;
};

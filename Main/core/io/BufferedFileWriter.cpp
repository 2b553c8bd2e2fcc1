/*
 * Gathers output in one memory block and hands it to a file when the block runs full or the writer
 * closes. Bytes are either copied in or placed by the caller in the free part and counted
 * afterwards; m_used marks where the next one goes. A failure is remembered across calls, so Close
 * can answer for everything written since the file was created.
 */
#include "Main/core/io/BufferedFileWriter.h"

#include "Main/core/io/FileFunctions.h"
#include "Main/core/util/MyError.h"

#include "Main/core/util/Memory.h"

#include <cerrno>
#include <cstring>

// The block comes from AlignedAlloc, so the default delete[] would not match it.
void CBufferedFileWriter::SAlignedDelete::operator()(std::uint8_t* p) const
{
    AlignedFree(p);
}

CBufferedFileWriter::CBufferedFileWriter(const char* path, int bufferSize) : m_path(path ? path : "")
{
    m_handle = FileOpen(m_path.c_str(), eFileCreate);
    // Throwing here means the destructor does not run, and there is no open file to close.
    if (m_handle <= 0)
        throw EMyOpenFileError(m_path.c_str());
    if (bufferSize > 0) {
        // Without the memory for a buffer, writes go straight to the file.
        m_buffer.reset(static_cast<std::uint8_t*>(AlignedAlloc(static_cast<size_t>(bufferSize), true)));
        m_bufferSize = m_buffer ? bufferSize : 0;
    }
}

CBufferedFileWriter::~CBufferedFileWriter()
{
    // Bytes still buffered are written rather than lost when the owner forgot Close.
    if (m_handle) {
        if (m_buffer)
            WriteOut(m_buffer.get(), m_used);
        // Without a buffer, Close leaves the file open, so it is closed here.
        FileClose(m_handle);
    }
}

// A short write may leave errno at 0; EIO then keeps GetError from reporting success.
void CBufferedFileWriter::NoteFailure()
{
    m_failed = true;
    // The first failure's reason is the one that tells the user something ("No space left").
    if (m_error == 0)
        m_error = errno != 0 ? errno : EIO;
}

// Called before writing, so that output after Close continues at the end of the existing file.
bool CBufferedFileWriter::Reopen()
{
    if (m_handle)
        return true;
    m_handle = FileOpen(m_path.c_str(), eFileWrite);
    if (!m_handle) {
        NoteFailure();
        return false;
    }
    // A failure stays noted: bytes lost before the reopening are missing from the file.
    FileSeek(m_handle, 0, 2);
    return true;
}

bool CBufferedFileWriter::WriteOut(const void* data, int count)
{
    // Flushing an empty buffer counts as success and does not touch the file.
    if (count <= 0)
        return true;
    bool ok = FileWrite(m_handle, data, static_cast<unsigned>(count)) == count;
    if (!ok)
        NoteFailure();
    return ok;
}

int CBufferedFileWriter::Write(int count, const void* data)
{
    if (count < 0 || (!data && count))
        return -1;
    if (!Reopen())
        return -1;
    if (!m_buffer) {
        int written = FileWrite(m_handle, data, static_cast<unsigned>(count));
        if (written != count)
            NoteFailure();
        return written;
    }
    // Strictly less, so a copy never fills the buffer: with 16 bytes and 10 used, 5 are copied but
    // 6 go to the file.
    if (count < m_bufferSize - m_used) {
        std::memcpy(m_buffer.get() + m_used, data, static_cast<size_t>(count));
        m_used += count;
        return m_used;
    }
    // The older bytes must go first to keep the file's order. They are dropped even when this
    // fails; only the noted failure remains.
    bool flushed = WriteOut(m_buffer.get(), m_used);
    m_used = 0;
    int written = FileWrite(m_handle, data, static_cast<unsigned>(count));
    if (written != count)
        NoteFailure();
    return flushed ? written : -1;
}

int CBufferedFileWriter::WriteU32BE(std::uint32_t value)
{
    if (!Reopen())
        return -1;
    // Shifts give the byte order on any processor: 0x01020304 becomes 01 02 03 04.
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                                   static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
    if (m_buffer && 4 < m_bufferSize - m_used) {
        std::memcpy(m_buffer.get() + m_used, bytes, 4);
        m_used += 4;
        return 4;
    }
    bool flushed = WriteOut(m_buffer.get(), m_used);
    m_used = 0;
    bool ok = WriteOut(bytes, 4);
    return (flushed && ok) ? 4 : -1;
}

// The window starts at m_used, so ask again after each Write or Skip. Its room is at least 1,
// because a full buffer is emptied at once.
int CBufferedFileWriter::GetWindow(std::uint8_t** window, int* room)
{
    if (!m_buffer)
        return 0;
    if (window)
        *window = m_buffer.get() + m_used;
    if (room)
        *room = m_bufferSize - m_used;
    return 1;
}

void CBufferedFileWriter::Skip(int count)
{
    if (!m_buffer || count <= 0)
        return;
    // A producer cannot have written more than the window's room.
    if (count > m_bufferSize - m_used)
        count = m_bufferSize - m_used;
    m_used += count;
    if (m_used >= m_bufferSize) {
        if (Reopen())
            WriteOut(m_buffer.get(), m_bufferSize);
        // The count was limited to the room, so this leaves exactly 0, whether or not the write
        // succeeded.
        m_used -= m_bufferSize;
    }
}

int CBufferedFileWriter::Close()
{
    if (!m_buffer)
        return m_failed ? 0 : 1;
    // Already closed: bytes placed through the window since then have not reached the file, so
    // they make the answer 0.
    if (!m_handle)
        return m_used == 0 && !m_failed ? 1 : 0;
    WriteOut(m_buffer.get(), m_used);
    // Closing can report a write error that the system had held back, so its result counts too.
    if (FileClose(m_handle) != 0)
        NoteFailure();
    m_handle = 0;
    m_used = 0;
    return m_failed ? 0 : 1;
}

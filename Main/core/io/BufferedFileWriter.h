#pragma once

// Output through a buffer, with big-endian 32-bit values. Producers either hand over bytes or
// write straight into the free part of the buffer (GetWindow) and then account for them (Skip).
// No lock: one thread at a time.

#include <cstdint>
#include <memory>
#include <string>

class CBinaryOutput
{
public:
    virtual void Skip(int count) = 0;
    virtual int Write(int count, const void* data) = 0;
    virtual int WriteU32BE(std::uint32_t value) = 0;
    virtual int GetWindow(std::uint8_t** window, int* room) = 0;
    virtual int Close() = 0;
    virtual ~CBinaryOutput() = default;
};

class CBufferedFileWriter : public CBinaryOutput
{
public:
    // Creates or truncates the file; raises EMyOpenFileError with the path when it cannot.
    // bufferSize 0 writes everything straight to the file.
    CBufferedFileWriter(const char* path, int bufferSize);
    // Writes what is still buffered and closes the file.
    ~CBufferedFileWriter() override;
    CBufferedFileWriter(const CBufferedFileWriter&) = delete;
    CBufferedFileWriter& operator=(const CBufferedFileWriter&) = delete;

    // After Close, the file is opened again and the bytes appended. With a buffer: answers the
    // new fill while the bytes fit below the buffer's size; otherwise the buffered bytes and then
    // the new ones go to the file and the result of writing the new ones is answered (-1 when the
    // buffered bytes could not be written). Without a buffer: the result of the file write.
    int Write(int count, const void* data) override;

    // The value most significant byte first, buffered like Write. Answers 4, or less on a failed
    // write.
    int WriteU32BE(std::uint32_t value) override;

    // 1 with the free part of the buffer, or 0 without a buffer.
    int GetWindow(std::uint8_t** window, int* room) override;

    // Accounts for count bytes written into the window (at most its room); a full buffer goes to
    // the file.
    void Skip(int count) override;

    // With a buffer: writes the buffered bytes and closes the file. Without one the file stays
    // open. Answers 1 when every byte since the file was created reached it (no write or reopening
    // failed or fell short, and every close succeeded), else 0.
    int Close() override;

    // The system's error number of the first write or close that failed; 0 while none did.
    int GetError() const { return m_error; }

private:
    bool Reopen();
    void NoteFailure();
    bool WriteOut(const void* data, int count);

    struct SAlignedDelete
    {
        void operator()(std::uint8_t* p) const;
    };

    std::string m_path;
    int m_handle = 0;
    int m_used = 0;
    std::unique_ptr<std::uint8_t[], SAlignedDelete> m_buffer;
    int m_bufferSize = 0;
    bool m_failed = false;
    int m_error = 0;
};

#pragma once

// A byte ring that an encoder's bit writer fills and the multiplexer drains. Every write checks the
// room first: bytes that would overrun the unread ones are refused, never wrapped over them, so a
// stalled reader loses no data silently. One thread at a time.

#include "Main/core/io/BufferedFileWriter.h"

#include <cstdint>
#include <vector>

class CElementaryStreamBuffer : public CBinaryOutput
{
public:
    // capacity bytes of ring; capacity - 1 of them can be unread at once.
    explicit CElementaryStreamBuffer(int capacity);
    ~CElementaryStreamBuffer() override;
    CElementaryStreamBuffer(const CElementaryStreamBuffer&) = delete;
    CElementaryStreamBuffer& operator=(const CElementaryStreamBuffer&) = delete;

    // Accounts for count bytes written into the window; more than the room is cut to the room.
    void Skip(int count) override;
    // Answers count, or 0 (nothing written) when the bytes do not fit the room.
    int Write(int count, const void* data) override;
    int WriteU32BE(std::uint32_t value) override;
    // The write pointer and the contiguous room after it (never past unread bytes).
    int GetWindow(std::uint8_t** window, int* room) override;
    int Close() override { return 1; }

    int Available() const;
    int Room() const { return m_capacity - 1 - Available(); }
    int Capacity() const { return m_capacity; }
    // Takes up to count bytes (cut to what is available) and answers them as one contiguous range,
    // copied into the scratch buffer when the bytes wrap; *taken receives the number.
    const std::uint8_t* Take(int count, int* taken);
    // The unread byte `offset` bytes after the read position (0 for an offset outside them).
    std::uint8_t ByteAt(int offset) const;
    // Takes back the count bytes written last (cut to what is unread).
    void DropNewest(int count);
    void Reset();

private:
    std::uint8_t* m_ring = nullptr;
    std::vector<std::uint8_t> m_scratch;
    int m_capacity = 0;
    int m_write = 0;
    int m_read = 0;
};

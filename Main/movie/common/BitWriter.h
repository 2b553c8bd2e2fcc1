#pragma once

// Writes bit fields most significant bit first into an elementary-stream buffer, keeping the total
// count of bits ever put for the rate arithmetic. Whole 64-bit words are gathered in a small block
// and handed to the output a block at a time: bytes reach the output at Flush (and at SkipBits,
// SetBitCount, Reset and SetOutput), which every reader of the output calls first. A copy carries
// the bytes not yet handed over; only one of the copies may be flushed.

#include <cstdint>

class CBinaryOutput;

class BitWriter
{
public:
    explicit BitWriter(CBinaryOutput* output = nullptr)
        : m_output(output)
    {
    }
    void SetOutput(CBinaryOutput* output)
    {
        Drain();
        m_output = output;
    }

    // Appends the low n bits of value (n = 1..32). Inline: the coder calls it for every code.
    void PutBits(std::uint32_t value, int n)
    {
        if (n <= 0)
            return;
        m_total += static_cast<std::uint64_t>(n);
        const std::uint64_t bits = value & ((std::uint64_t(1) << n) - 1);
        if (n < m_free) {
            m_accumulator = (m_accumulator << n) | bits;
            m_free -= n;
            return;
        }
        // The word fills up (m_free <= n <= 32): its last bits are the top of `bits`; the rest
        // start the next word, whose bits above them are shifted out before it is stored.
        const int rest = n - m_free;
        Store((m_accumulator << m_free) | (bits >> rest));
        m_accumulator = bits;
        m_free = 64 - rest;
    }
    void AlignToByte();
    // Aligns, then appends bits / 8 zero bytes.
    void PutZeroBytes(int bits);
    // Aligns and hands the bytes still held to the buffer.
    void Flush();
    double BitCount() const { return static_cast<double>(m_total); }
    std::uint64_t Bits() const { return m_total; }
    // After bytes went to the buffer directly: counts them and empties the accumulator.
    void SkipBits(std::uint64_t n);
    void SetBitCount(std::uint64_t count);
    void Reset();
    // Bytes the buffer had no room for since the last Reset (a full ring drops, it never overwrites).
    std::uint64_t LostBytes() const { return m_lost; }

private:
    static constexpr int kBlockBytes = 256;

    void Store(std::uint64_t word)
    {
        if (m_pending == kBlockBytes)
            Drain();
        for (int i = 0; i < 8; ++i)
            m_block[m_pending + i] = static_cast<std::uint8_t>(word >> (56 - 8 * i));
        m_pending += 8;
    }
    // Hands the whole words gathered so far to the output.
    void Drain();

    CBinaryOutput* m_output;
    std::uint64_t m_accumulator = 0;
    int m_free = 64; // bits still free in the accumulator, 1..64
    int m_pending = 0;
    std::uint64_t m_total = 0;
    std::uint64_t m_lost = 0;
    std::uint8_t m_block[kBlockBytes];
};

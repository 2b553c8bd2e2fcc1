#pragma once

// Writes bit fields most significant bit first into an elementary-stream buffer, keeping the total
// count of bits ever put for the rate arithmetic.

#include <cstdint>

class CBinaryOutput;

class BitWriter
{
public:
    explicit BitWriter(CBinaryOutput* output = nullptr)
        : m_output(output)
    {
    }
    void SetOutput(CBinaryOutput* output) { m_output = output; }

    // Appends the low n bits of value (n = 1..32). Inline: the coder calls it for every code.
    void PutBits(std::uint32_t value, int n)
    {
        if (n <= 0)
            return;
        m_total += static_cast<std::uint64_t>(n);
        const std::uint64_t bits = value & ((std::uint64_t(1) << n) - 1);
        if (m_used + n <= 32) {
            m_accumulator |= static_cast<std::uint32_t>(bits << (32 - m_used - n));
            m_used += n;
            return;
        }
        const int rest = m_used + n - 32;
        m_accumulator |= static_cast<std::uint32_t>(bits >> rest);
        Emit(m_accumulator);
        m_accumulator = static_cast<std::uint32_t>(bits << (32 - rest));
        m_used = rest;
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
    void Emit(std::uint32_t word);

    CBinaryOutput* m_output;
    std::uint32_t m_accumulator = 0;
    int m_used = 0;
    std::uint64_t m_total = 0;
    std::uint64_t m_lost = 0;
};

/*
 * Widens 8-bit or mono PCM blocks to 16-bit stereo, then changes their rate by repeating or
 * dropping whole stereo pairs, without interpolation. Convert goes by its arguments alone, while
 * Resample relies on the rates and the accumulator that Init sets. Its input must already be
 * 16-bit stereo, so Convert comes first for other forms. The accumulator survives between Resample
 * calls, which makes block order matter.
 */
#include "Main/media/audio/AudioConverter.h"

#include <cstring>

namespace {

// Joins the bytes low first, so neither alignment nor host byte order matters; the last cast
// restores the sign, as FF FF gives -1.
int16_t ReadSample16(const uint8_t* p)
{
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

void WriteSample16(uint8_t* p, int32_t v)
{
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

// Unsigned 8-bit PCM centres on 128; the result spans -32768..32512.
int32_t Widen8(uint8_t s)
{
    return (static_cast<int32_t>(s) - 128) * 256;
}

bool IsSampleBits(int32_t bits)
{
    return bits == 8 || bits == 16;
}

} // namespace

bool CAudioConverter::Init(int32_t sourceRate, int32_t sourceChannels, int32_t sourceBits,
                           int32_t targetRate, int32_t targetChannels, int32_t targetBits)
{
    m_sourceRate = sourceRate;
    m_sourceChannels = sourceChannels;
    m_sourceBits = sourceBits;
    m_targetRate = targetRate;
    m_targetChannels = targetChannels;
    m_targetBits = targetBits;
    m_sourceBytesPerSample = sourceBits / 8;
    m_targetBytesPerSample = targetBits / 8;
    if (!IsSampleBits(sourceBits) || !IsSampleBits(targetBits) || sourceRate <= 0 || targetRate <= 0)
    {
        m_step = 0;
        return false;
    }
    // Only reported by GetStep: Resample works from the two integer rates, so this truncation
    // causes no drift.
    m_step = static_cast<int32_t>(static_cast<double>(targetRate) / sourceRate * 1000.0);
    // Starting one unit short of a whole instant puts output 0 on input pair 0, and output j on
    // input pair floor(j x source / target) from then on.
    m_accumulator = static_cast<uint64_t>(sourceRate) - 1;
    return true;
}

bool CAudioConverter::Convert(const void* source, void* destination, int32_t bytes, int32_t channels,
                              int32_t bits, int32_t* outBytes)
{
    if (!source || !destination || !outBytes)
        return false;
    *outBytes = 0;
    if (bytes <= 0)
        return true;
    const auto* in = static_cast<const uint8_t*>(source);
    auto* out = static_cast<uint8_t*>(destination);
    if (channels == 1 && bits == 8)
    {
        // Each input byte becomes four output bytes, so writing runs ahead of reading and the two
        // buffers must not overlap.
        for (int32_t i = 0; i < bytes; ++i)
        {
            const int32_t v = Widen8(in[i]);
            WriteSample16(out + 4 * i, v);
            WriteSample16(out + 4 * i + 2, v);
        }
        *outBytes = bytes * 4;
    }
    else if (channels == 1 && bits == 16)
    {
        // An odd last byte is dropped: 5 bytes give 2 samples and 8 bytes of output.
        const int32_t samples = bytes / 2;
        for (int32_t i = 0; i < samples; ++i)
        {
            const int16_t v = ReadSample16(in + 2 * i);
            WriteSample16(out + 4 * i, v);
            WriteSample16(out + 4 * i + 2, v);
        }
        *outBytes = samples * 4;
    }
    else if (channels == 2 && bits == 8)
    {
        // A lone left sample at the end has no partner; it is left out rather than played alone.
        const int32_t samples = bytes & ~1;
        for (int32_t i = 0; i < samples; ++i)
            WriteSample16(out + 2 * i, Widen8(in[i]));
        *outBytes = samples * 2;
    }
    else
    {
        // 16-bit stereo takes this path too; memmove lets source and destination be the same
        // buffer.
        std::memmove(out, in, static_cast<size_t>(bytes));
        *outBytes = bytes;
    }
    return true;
}

int64_t CAudioConverter::MaxResampleBytes(int32_t bytes) const
{
    if (bytes <= 0 || m_sourceRate <= 0)
        return 0;
    // Held in 64 bits so that the product with the rate below cannot overflow. One pair from 22050
    // to 44100 gives a bound of 3 pairs, or 12 bytes.
    const int64_t pairs = bytes / 4;
    if (m_sourceRate == m_targetRate)
        return pairs * 4;
    // The accumulator holds less than one whole instant, so at most one extra pair comes out.
    return (pairs * m_targetRate / m_sourceRate + 1) * 4;
}

bool CAudioConverter::Resample(const void* source, void* destination, int32_t bytes, int32_t* outBytes)
{
    if (!source || !destination || !outBytes || m_sourceRate <= 0 || m_targetRate <= 0)
        return false;
    *outBytes = 0;
    const int32_t pairs = bytes > 0 ? bytes / 4 : 0;
    const auto* in = static_cast<const uint8_t*>(source);
    auto* out = static_cast<uint8_t*>(destination);
    if (m_sourceRate == m_targetRate)
    {
        std::memmove(out, in, static_cast<size_t>(pairs) * 4);
        *outBytes = pairs * 4;
        return true;
    }
    const auto sourceRate = static_cast<uint64_t>(m_sourceRate);
    const auto targetRate = static_cast<uint64_t>(m_targetRate);
    int64_t written = 0;
    for (int32_t i = 0; i < pairs; ++i)
    {
        // From 22050 to 44100 the accumulator goes 22049, 66149 and, after two writes, back to
        // 22049, so every pair is doubled. From 44100 to 22050 it reaches 66149, writes once and
        // keeps 22049; the next pair brings it to 44099, one short, and is skipped.
        m_accumulator += targetRate;
        while (m_accumulator >= sourceRate)
        {
            std::memcpy(out + 4 * written, in + 4 * i, 4);
            ++written;
            m_accumulator -= sourceRate;
        }
    }
    *outBytes = static_cast<int32_t>(written * 4);
    return true;
}

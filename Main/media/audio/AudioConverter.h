#pragma once
// Brings blocks of PCM sound to 16-bit stereo and to the sequence's sampling rate.

#include <cstdint>

// A small value object: Init once per source, then Convert and Resample block after block.
// The fractional position of the rate conversion carries over from block to block, so a long
// stream keeps its exact average ratio. Nothing allocates; the caller owns every buffer.
class CAudioConverter
{
public:
    CAudioConverter() = default;

    // False unless both sides have 8- or 16-bit samples and both rates are positive.
    bool Init(int32_t sourceRate, int32_t sourceChannels, int32_t sourceBits,
              int32_t targetRate, int32_t targetChannels, int32_t targetBits);

    // One block to 16-bit stereo: mono 8-bit needs 4 x bytes of destination, mono 16-bit and
    // stereo 8-bit 2 x bytes; any other form is copied unchanged. Out bytes counts whole
    // samples only. False for a null pointer. Uses no member state.
    static bool Convert(const void* source, void* destination, int32_t bytes, int32_t channels,
                        int32_t bits, int32_t* outBytes);

    // Rate conversion of a 16-bit stereo block (whole pairs; a trailing partial pair is ignored).
    // Equal rates copy the pairs; otherwise pair i of the stream is written as many times as
    // output instants fall on it. The destination needs room for
    // MaxResampleBytes(bytes). False for a null pointer or before Init.
    bool Resample(const void* source, void* destination, int32_t bytes, int32_t* outBytes);

    // Upper bound of Resample's output for a block of this many bytes.
    int64_t MaxResampleBytes(int32_t bytes) const;

    // The nominal ratio in thousandths, truncated: 2000 for a doubling, 918 for 48000 to 44100.
    int32_t GetStep() const { return m_step; }

private:
    int32_t m_sourceRate = 0;
    int32_t m_sourceChannels = 0;
    int32_t m_sourceBits = 0;
    int32_t m_targetRate = 0;
    int32_t m_targetChannels = 0;
    int32_t m_targetBits = 0;
    int32_t m_sourceBytesPerSample = 0;
    int32_t m_targetBytesPerSample = 0;
    int32_t m_step = 0;
    // Output instants owed, in units of 1/sourceRate; always below sourceRate between pairs.
    uint64_t m_accumulator = 0;
};

#pragma once

#include <cstdint>
#include <span>
#include <vector>

// Turns the payload of DVD LPCM packets (private stream 1, substreams 0xA0-0xA7) into 16-bit
// samples, interleaved as coded. 16-bit audio is big-endian samples; 20- and 24-bit audio comes in
// groups of two samples per channel, their top 16 bits first and then the low bits of all of them,
// and only the top 16 bits are kept. A group may continue in the next packet.
//
// The first packet after a Reset (a seek or a stream switch) may begin inside a group: ffmpeg's
// muxer cuts deep LPCM at sample frames, not groups, and writes the same frame count and first
// access unit pointer into every header. Its groups are taken to begin at the first access unit
// (at the payload when the header names none) until the samples show otherwise: the start at which
// every channel's top 16 bits run smoothly, or the only one that leaves the low bits of 16-bit
// audio stored deeper at zero. Silence and noise-like audio leave the choice open to the next
// packet. One stream per unpacker; not thread-safe.
class CMpegLpcmUnpacker
{
public:
    void Reset();

    // Appends the samples of every group completed by this payload to *out. bits is 16, 20 or 24,
    // channels 1 or 2; firstUnit is the header's first access unit pointer (counted from its own
    // last byte, so 4 names the first payload byte).
    void Unpack(std::span<const uint8_t> payload, int bits, int channels, int firstUnit, std::vector<int16_t>* out);

    // Where the groups begin in `data` (0 to one group's bytes - 1), or -1 while the samples leave
    // it open. Exposed for tests.
    static int ChooseGroupStart(std::span<const uint8_t> data, int bits, int channels);

private:
    std::vector<uint8_t> m_carry; // bytes of a group that continues in the next packet
    bool m_started = false;       // a packet has been taken since the last Reset
    bool m_confirmed = false;     // the start of the groups is settled
    int m_bits = 0, m_channels = 0;
};

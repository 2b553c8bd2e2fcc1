#pragma once
// Hand-made MPEG-1 streams for the parser tests and the fuzz seeds: the syntax the parser reads
// (start codes, packs, packet headers, GOP time codes, audio headers) with filler payloads.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

inline void Put(Bytes& out, std::initializer_list<int> bytes)
{
    for (int b : bytes)
        out.push_back(static_cast<std::uint8_t>(b));
}

inline void PutBytes(Bytes& out, const Bytes& bytes)
{
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// Sequence header of a 32x32 picture at 25 pictures per second.
inline Bytes SequenceHeader()
{
    return {0, 0, 1, 0xB3, 0x02, 0x00, 0x20, 0x13, 0xFF, 0xFF, 0xE0, 0x18};
}

inline Bytes GopHeader(int hours, int minutes, int seconds, int pictures)
{
    const std::uint32_t bits = (std::uint32_t(hours) << 26) | (std::uint32_t(minutes) << 20) | (1u << 19)
                               | (std::uint32_t(seconds) << 13) | (std::uint32_t(pictures) << 7) | (1u << 6);
    return {0, 0, 1, 0xB8, std::uint8_t(bits >> 24), std::uint8_t(bits >> 16), std::uint8_t(bits >> 8), std::uint8_t(bits)};
}

// A picture: its start code with the coding type, one slice and sliceBytes filler bytes that
// hold no start code.
inline Bytes Picture(int type, int temporalReference, std::size_t sliceBytes, std::uint8_t fill = 0x5A)
{
    Bytes p = {0, 0, 1, 0, std::uint8_t(temporalReference >> 2),
               std::uint8_t(((temporalReference & 3) << 6) | (type << 3) | 0x7), 0xFF, 0xF8};
    Put(p, {0, 0, 1, 1});
    p.insert(p.end(), sliceBytes, fill);
    return p;
}

inline Bytes PackHeader()
{
    return {0, 0, 1, 0xBA, 0x21, 0x00, 0x01, 0x00, 0x01, 0x80, 0x00, 0x01};
}

// A packet of the 11172-1 system layer with a bare header (0x0F) around the payload.
inline Bytes Packet(int streamId, const Bytes& payload)
{
    Bytes p = {0, 0, 1, std::uint8_t(streamId)};
    const std::size_t length = payload.size() + 1;
    Put(p, {int(length >> 8), int(length & 0xFF), 0x0F});
    PutBytes(p, payload);
    return p;
}

// A layer II frame of 128 kbit/s at 48 kHz: 384 bytes, header included.
inline Bytes AudioFrame(std::uint8_t fill)
{
    Bytes f = {0xFF, 0xFD, 0x84, 0x04};
    f.insert(f.end(), 384 - 4, fill);
    return f;
}

// A program stream: one pack before each packet, and the end code.
inline Bytes ProgramStream(const std::vector<std::pair<int, Bytes>>& packets)
{
    Bytes out;
    for (const auto& [id, payload] : packets) {
        PutBytes(out, PackHeader());
        PutBytes(out, Packet(id, payload));
    }
    Put(out, {0, 0, 1, 0xB9});
    return out;
}

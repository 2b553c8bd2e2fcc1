#pragma once

// Program streams made by ffmpeg, taken apart and rewritten for the audio tests: the payloads of
// one audio stream, and DVD LPCM of 24 bits turned into 20.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// One PES packet of an audio stream: where it starts in the file, where its audio bytes lie (after
// the substream header of private stream 1), their offset among all the stream's audio bytes, and
// its PTS in 90 kHz ticks (-1 without).
struct SAudioPayload
{
    size_t position = 0, begin = 0, end = 0;
    size_t streamOffset = 0;
    int64_t pts = -1;
};

// The packets of audio stream `id` (0xC0-0xDF MPEG audio; 0x80-0x87 AC-3 and 0xA0-0xA7 LPCM inside
// private stream 1) of a program stream with MPEG-2 packet headers, walked pack by pack.
inline std::vector<SAudioPayload> AudioPayloads(const std::vector<uint8_t>& bytes, int id)
{
    std::vector<SAudioPayload> packets;
    size_t offset = 0;
    for (size_t i = 0; i + 6 <= bytes.size();) {
        if (bytes[i] != 0 || bytes[i + 1] != 0 || bytes[i + 2] != 1) {
            ++i;
            continue;
        }
        const int code = bytes[i + 3];
        if (code == 0xBA) {
            if (i + 14 > bytes.size())
                break;
            i += 14 + (bytes[i + 13] & 7);
            continue;
        }
        if (code < 0xBB) {
            i += 4;
            continue;
        }
        const size_t end = i + 6 + ((bytes[i + 4] << 8) | bytes[i + 5]);
        if (end > bytes.size() || i + 9 > end)
            break;
        const bool privateStream = code == 0xBD;
        size_t begin = i + 9 + bytes[i + 8];
        const bool wanted = begin < end && (privateStream ? id < 0xC0 && bytes[begin] == id : code == id);
        if (wanted) {
            SAudioPayload p;
            p.position = i;
            if (privateStream)
                begin += id >= 0xA0 ? 7 : 4;
            p.begin = std::min(begin, end);
            p.end = end;
            p.streamOffset = offset;
            if (bytes[i + 7] & 0x80) {
                const uint8_t* t = &bytes[i + 9];
                p.pts = (int64_t(t[0] >> 1 & 7) << 30) | (int64_t(t[1]) << 22) | (int64_t(t[2] >> 1) << 15)
                        | (int64_t(t[3]) << 7) | (t[4] >> 1);
            }
            offset += p.end - p.begin;
            packets.push_back(p);
        }
        i = end;
    }
    return packets;
}

// The 24-bit DVD LPCM of a program stream rewritten as 20-bit (the low nibbles kept): the samples
// converted as one run and handed back to the packets in proportion (so sample groups cross
// packets, as they may), each packet followed by a padding packet that keeps the pack layout.
inline std::vector<uint8_t> LpcmTo20Bits(const std::vector<uint8_t>& bytes)
{
    struct SPacket
    {
        size_t start, payloadStart, end;
    };
    std::vector<SPacket> packets;
    std::vector<uint8_t> deep;
    for (size_t i = 0; i + 9 <= bytes.size(); ++i) {
        if (bytes[i] != 0 || bytes[i + 1] != 0 || bytes[i + 2] != 1 || bytes[i + 3] != 0xBD)
            continue;
        const size_t header = 9 + bytes[i + 8];
        const size_t end = i + 6 + ((bytes[i + 4] << 8) | bytes[i + 5]);
        if (bytes[i + header] != 0xA0 || end > bytes.size())
            return {};
        packets.push_back({i, i + header + 7, end});
        deep.insert(deep.end(), bytes.begin() + static_cast<ptrdiff_t>(i + header + 7),
                    bytes.begin() + static_cast<ptrdiff_t>(end));
        i = end - 1;
    }
    std::vector<uint8_t> shallow;
    for (size_t g = 0; g + 12 <= deep.size(); g += 12) {
        shallow.insert(shallow.end(), deep.begin() + static_cast<ptrdiff_t>(g),
                       deep.begin() + static_cast<ptrdiff_t>(g + 8));
        shallow.push_back(static_cast<uint8_t>((deep[g + 8] & 0xF0) | (deep[g + 9] >> 4)));
        shallow.push_back(static_cast<uint8_t>((deep[g + 10] & 0xF0) | (deep[g + 11] >> 4)));
    }
    std::vector<uint8_t> out;
    size_t copied = 0, taken = 0, before = 0;
    for (const SPacket& p : packets) {
        out.insert(out.end(), bytes.begin() + static_cast<ptrdiff_t>(copied),
                   bytes.begin() + static_cast<ptrdiff_t>(p.payloadStart));
        const size_t header = out.size() - (p.payloadStart - p.start);
        const size_t old = p.end - p.payloadStart;
        before += old;
        const size_t share = std::min(shallow.size(), before * 5 / 6) - taken;
        const size_t saved = old - share;
        if (saved < 6)
            return {};
        out.insert(out.end(), shallow.begin() + static_cast<ptrdiff_t>(taken),
                   shallow.begin() + static_cast<ptrdiff_t>(taken + share));
        taken += share;
        const size_t length = ((out[header + 4] << 8) | out[header + 5]) - saved;
        out[header + 4] = static_cast<uint8_t>(length >> 8);
        out[header + 5] = static_cast<uint8_t>(length);
        const size_t lpcmHeader = header + 9 + out[header + 8];
        out[lpcmHeader + 5] = static_cast<uint8_t>((out[lpcmHeader + 5] & 0x3F) | 0x40); // 20 bits
        out.insert(out.end(), {0x00, 0x00, 0x01, 0xBE, static_cast<uint8_t>((saved - 6) >> 8),
                               static_cast<uint8_t>(saved - 6)});
        out.insert(out.end(), saved - 6, 0xFF);
        copied = p.end;
    }
    out.insert(out.end(), bytes.begin() + static_cast<ptrdiff_t>(copied), bytes.end());
    return out;
}

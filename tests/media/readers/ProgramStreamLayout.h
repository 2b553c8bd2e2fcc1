#pragma once
// Program streams multiplexed by hand from an MPEG video and an MPEG audio elementary stream, with
// the interleave chosen: how large the packets are and how far the sound stands before or behind
// the pictures of its time in the file. The same two streams in every layout, so that a reader
// must give the same pictures and sound from each. No time stamps: the reader does not use them.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

struct SStreamLayout
{
    int videoPacket = 2028; // payload bytes of each video packet (a DVD sector's)
    int audioPacket = 2028;
    // The sound stands that much earlier in the file than the pictures of its time (negative:
    // later).
    int audioLeadMs = 0;
    int audioFrames = -1; // audio frames kept from the start (-1 all)
};

// The elementary stream's pieces: where each unit (picture or audio frame) starts, in bytes.
inline std::vector<size_t> PictureStarts(const std::vector<uint8_t>& video)
{
    std::vector<size_t> starts;
    for (size_t i = 0; i + 4 <= video.size(); ++i)
        if (video[i] == 0 && video[i + 1] == 0 && video[i + 2] == 1 && video[i + 3] == 0)
            starts.push_back(i);
    if (!starts.empty())
        starts[0] = 0; // the sequence and GOP headers go with the first picture
    return starts;
}

// MPEG-1 layer II frames at 32, 44.1 or 48 kHz, header after header.
inline std::vector<size_t> AudioFrameStarts(const std::vector<uint8_t>& audio)
{
    static constexpr int kBitRates[16] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0};
    static constexpr int kRates[4] = {44100, 48000, 32000, 0};
    std::vector<size_t> starts;
    for (size_t i = 0; i + 4 <= audio.size();) {
        const int bitRate = kBitRates[audio[i + 2] >> 4], rate = kRates[(audio[i + 2] >> 2) & 3];
        if (audio[i] != 0xFF || (audio[i + 1] & 0xFE) != 0xFC || !bitRate || !rate)
            break;
        starts.push_back(i);
        i += static_cast<size_t>(144000 * bitRate / rate + ((audio[i + 2] >> 1) & 1));
    }
    return starts;
}

inline std::vector<uint8_t> MultiplexWithLayout(const std::vector<uint8_t>& video, std::vector<uint8_t> audio,
                                                const SStreamLayout& layout, double framesPerSecond,
                                                double audioFrameMs)
{
    const std::vector<size_t> pictures = PictureStarts(video);
    const std::vector<size_t> frames = AudioFrameStarts(audio);
    if (layout.audioFrames >= 0 && static_cast<size_t>(layout.audioFrames) < frames.size())
        audio.resize(frames[static_cast<size_t>(layout.audioFrames)]);
    // A packet's time is its first byte's unit's: pictures in coded order, audio frames in turn.
    struct SPacket
    {
        double ms;
        int id;
        size_t begin, end;
    };
    std::vector<SPacket> packets;
    auto cut = [&](const std::vector<uint8_t>& bytes, const std::vector<size_t>& units, int id, int size,
                   double unitMs, double shift) {
        for (size_t at = 0; at < bytes.size(); at += static_cast<size_t>(size)) {
            const size_t unit = static_cast<size_t>(std::upper_bound(units.begin(), units.end(), at) - units.begin());
            packets.push_back({(unit ? unit - 1 : 0) * unitMs + shift, id, at,
                               std::min(bytes.size(), at + static_cast<size_t>(size))});
        }
    };
    cut(video, pictures, 0xE0, layout.videoPacket, 1000.0 / framesPerSecond, 0);
    cut(audio, frames, 0xC0, layout.audioPacket, audioFrameMs, -layout.audioLeadMs);
    // Pictures before sound of the same time; each kind keeps its order.
    std::stable_sort(packets.begin(), packets.end(), [](const SPacket& a, const SPacket& b) {
        return a.ms < b.ms || (a.ms == b.ms && a.id > b.id);
    });
    std::vector<uint8_t> out;
    for (const SPacket& p : packets) {
        // An MPEG-2 pack header (SCR 0, 10.08 Mbit/s) and a packet with an empty MPEG-2 header.
        static constexpr uint8_t kPack[14] = {0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 0x01, 0x89, 0xC3, 0xF8};
        out.insert(out.end(), kPack, kPack + sizeof kPack);
        const std::vector<uint8_t>& from = p.id == 0xE0 ? video : audio;
        const size_t length = p.end - p.begin + 3;
        const uint8_t header[9] = {0, 0, 1, static_cast<uint8_t>(p.id), static_cast<uint8_t>(length >> 8),
                                   static_cast<uint8_t>(length), 0x81, 0, 0};
        out.insert(out.end(), header, header + sizeof header);
        out.insert(out.end(), from.begin() + static_cast<std::ptrdiff_t>(p.begin),
                   from.begin() + static_cast<std::ptrdiff_t>(p.end));
    }
    static constexpr uint8_t kEnd[4] = {0, 0, 1, 0xB9};
    out.insert(out.end(), kEnd, kEnd + sizeof kEnd);
    return out;
}

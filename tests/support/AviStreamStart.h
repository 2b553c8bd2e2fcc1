#pragma once

// Sets where a stream of an AVI file begins: the start field of its stream header, in the stream's
// own units (pictures, or samples of PCM sound), as editors and capture programs write a stream
// that begins later than the file. ffmpeg's muxer writes 0 there; tests set it afterwards.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// kind: "vids" or "auds", the first stream of that kind. False when the file has no such header.
inline bool SetAviStreamStart(const std::string& path, const char* kind, std::uint32_t start)
{
    std::vector<char> bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The stream headers lie in the header list, before the first data chunk: "strh", its size
    // (56), then the stream type, ... and at 28 the start.
    constexpr std::size_t kTypeAt = 8, kStartAt = 8 + 28, kHeaderEnd = 8 + 56;
    const std::size_t end = std::min(bytes.size(), std::size_t{1} << 16);
    for (std::size_t at = 12; at + kHeaderEnd <= end; ++at) {
        if (std::memcmp(&bytes[at], "strh", 4) != 0 || std::memcmp(&bytes[at + kTypeAt], kind, 4) != 0)
            continue;
        for (int i = 0; i < 4; ++i)
            bytes[at + kStartAt + i] = static_cast<char>(start >> (8 * i) & 0xFF);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return static_cast<bool>(out);
    }
    return false;
}

#pragma once

// Reads the PCM of a WAV file with two 16-bit channels, for the encoder tools.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

inline uint32_t Le32(const uint8_t* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The rate and the samples of a PCM WAV file with two 16-bit channels; false when it is not one.
inline bool ReadWav(const char* path, int* rate, std::vector<int16_t>* samples)
{
    FILE* in = std::fopen(path, "rb");
    if (!in)
        return false;
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;)
        bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(in);
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) || std::memcmp(bytes.data() + 8, "WAVE", 4))
        return false;
    bool format = false;
    for (size_t at = 12; at + 8 <= bytes.size();)
    {
        const uint8_t* p = bytes.data() + at;
        size_t size = Le32(p + 4);
        const size_t body = at + 8;
        if (!std::memcmp(p, "fmt ", 4) && size >= 16 && body + 16 <= bytes.size())
        {
            const uint8_t* f = p + 8;
            const int tag = f[0] | (f[1] << 8), channels = f[2] | (f[3] << 8), bits = f[14] | (f[15] << 8);
            if ((tag != 1 && tag != 0xFFFE) || channels != 2 || bits != 16)
                return false;
            *rate = static_cast<int>(Le32(f + 4));
            format = true;
        }
        else if (!std::memcmp(p, "data", 4) && format)
        {
            if (size > bytes.size() - body || size == 0xFFFFFFFFu)
                size = bytes.size() - body;
            samples->resize(size / 2);
            for (size_t i = 0; i < samples->size(); ++i)
                (*samples)[i] = static_cast<int16_t>(bytes[body + 2 * i] | (bytes[body + 2 * i + 1] << 8));
            return true;
        }
        at = body + size + (size & 1);
    }
    return false;
}


#pragma once

// Reads the PCM of a WAV file with two 16-bit channels, for the encoder tools, as a stream.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

class CWavReader
{
public:
    ~CWavReader()
    {
        if (m_file)
            std::fclose(m_file);
    }
    // False when the file is not a PCM WAV file of two 16-bit channels.
    bool Open(const char* path)
    {
        m_file = std::fopen(path, "rb");
        // Large reads: the sound streams through once, and every read is a system call. (The C
        // library keeps its own small buffer unless it is handed one.)
        m_buffer.resize(1 << 18);
        if (m_file)
            std::setvbuf(m_file, m_buffer.data(), _IOFBF, m_buffer.size());
        uint8_t riff[12];
        if (!m_file || std::fread(riff, 1, 12, m_file) != 12 || std::memcmp(riff, "RIFF", 4) ||
            std::memcmp(riff + 8, "WAVE", 4))
            return false;
        bool format = false;
        for (uint8_t chunk[8]; std::fread(chunk, 1, 8, m_file) == 8;)
        {
            const uint32_t size = Le32(chunk + 4);
            if (!std::memcmp(chunk, "fmt ", 4) && size >= 16)
            {
                std::vector<uint8_t> f(size);
                if (std::fread(f.data(), 1, size, m_file) != size)
                    return false;
                const int tag = f[0] | (f[1] << 8), channels = f[2] | (f[3] << 8), bits = f[14] | (f[15] << 8);
                if ((tag != 1 && tag != 0xFFFE) || channels != 2 || bits != 16)
                    return false;
                rate = static_cast<int>(Le32(f.data() + 4));
                format = true;
                if (size & 1)
                    std::fgetc(m_file);
                continue;
            }
            if (!std::memcmp(chunk, "data", 4) && format)
            {
                m_left = size == 0xFFFFFFFFu ? ~uint64_t(0) : size / 2;
                return true;
            }
            if (std::fseek(m_file, static_cast<long>(size + (size & 1)), SEEK_CUR) != 0)
                return false;
        }
        return false;
    }
    // Up to count samples (interleaved); answers how many came.
    size_t Read(int16_t* out, size_t count)
    {
        if (count > m_left)
            count = static_cast<size_t>(m_left);
        m_bytes.resize(2 * count);
        const size_t got = std::fread(m_bytes.data(), 2, count, m_file);
        for (size_t i = 0; i < got; ++i)
            out[i] = static_cast<int16_t>(m_bytes[2 * i] | (m_bytes[2 * i + 1] << 8));
        m_left -= got;
        return got;
    }
    int rate = 0;

private:
    static uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

    FILE* m_file = nullptr;
    uint64_t m_left = 0;
    std::vector<uint8_t> m_bytes;
    std::vector<char> m_buffer;
};

// The whole sound of a file at once.
inline bool ReadWav(const char* path, int* rate, std::vector<int16_t>* samples)
{
    CWavReader reader;
    if (!reader.Open(path))
        return false;
    *rate = reader.rate;
    samples->clear();
    std::vector<int16_t> block(1 << 16);
    for (size_t n; (n = reader.Read(block.data(), block.size())) > 0;)
        samples->insert(samples->end(), block.begin(), block.begin() + static_cast<long>(n));
    return true;
}

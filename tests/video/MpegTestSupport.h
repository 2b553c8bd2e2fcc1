#pragma once

// Helpers of the MPEG video tests: an in-memory input, streams made and decoded by ffmpeg at test
// time, and PSNR.
#include "Main/media/MpegDemuxer.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

class CMemoryInput : public IMpegInput
{
public:
    explicit CMemoryInput(std::vector<uint8_t> bytes)
        : m_bytes(std::move(bytes))
    {
    }
    int64_t Read(void* buffer, int64_t count) override
    {
        int64_t n = std::max<int64_t>(0, std::min<int64_t>(count, static_cast<int64_t>(m_bytes.size()) - m_pos));
        if (n > 0)
            std::copy(m_bytes.begin() + m_pos, m_bytes.begin() + m_pos + n, static_cast<uint8_t*>(buffer));
        m_pos += n;
        return n;
    }
    int64_t Seek(int64_t position) override
    {
        if (position < 0)
            return -1;
        m_pos = position;
        return m_pos;
    }
    int64_t Tell() override { return m_pos; }
    int64_t GetSize() override { return static_cast<int64_t>(m_bytes.size()); }

private:
    std::vector<uint8_t> m_bytes;
    int64_t m_pos = 0;
};

inline std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A private folder for one test's streams.
inline std::filesystem::path TestFolder(const std::string& name)
{
    auto dir = std::filesystem::temp_directory_path() / ("tavelor-video-" + std::to_string(::getpid())) / name;
    std::filesystem::create_directories(dir);
    return dir;
}

inline bool RunTool(const std::string& command)
{
    std::string quiet = command + " >/dev/null 2>&1";
    return std::system(quiet.c_str()) == 0;
}

inline bool HaveFfmpeg()
{
    static const bool have = RunTool("ffmpeg -version");
    return have;
}

// ffmpeg's decode of a stream as yuv420p frames of width x height.
inline std::vector<std::vector<uint8_t>> FfmpegFrames(const std::filesystem::path& stream, int width, int height)
{
    auto raw = stream;
    raw += ".yuv";
    RunTool("ffmpeg -nostdin -y -i '" + stream.string() + "' -fps_mode passthrough -f rawvideo -pix_fmt yuv420p '" + raw.string() + "'");
    auto bytes = ReadFileBytes(raw);
    size_t frameBytes = static_cast<size_t>(width) * height * 3 / 2;
    std::vector<std::vector<uint8_t>> frames;
    for (size_t off = 0; off + frameBytes <= bytes.size(); off += frameBytes)
        frames.emplace_back(bytes.begin() + off, bytes.begin() + off + frameBytes);
    return frames;
}

inline double Psnr(const uint8_t* a, const uint8_t* b, size_t n)
{
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
        double d = double(a[i]) - double(b[i]);
        sum += d * d;
    }
    if (sum == 0)
        return 99.0;
    return 10 * std::log10(255.0 * 255.0 * n / sum);
}

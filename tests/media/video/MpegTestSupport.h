#pragma once

// Helpers of the MPEG video tests: an in-memory input, streams made and decoded by ffmpeg at test
// time, and PSNR.
#include "Main/media/demux/MpegDemuxer.h"
#include "Main/media/video/MpegVideoDecoder.h"

#include <algorithm>
#include <array>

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

// The folder of the streams made at test time, shared by the test processes of one user and kept
// between runs (each stream is written under a private name and renamed into place).
inline std::filesystem::path TestFolder(const std::string& name)
{
    auto dir = std::filesystem::temp_directory_path() / ("tavelor-video-tests-" + std::to_string(::getuid())) / name;
    std::filesystem::create_directories(dir);
    return dir;
}

// ffprobe's start time of the file's first stream of the kind ("v" or "a"), in seconds.
inline double StartTime(const std::filesystem::path& path, const char* kind)
{
    const std::string command = std::string("ffprobe -v error -select_streams ") + kind +
                                ":0 -show_entries stream=start_time -of csv=p=0 '" + path.string() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    char line[64] = {};
    const bool read = pipe && std::fgets(line, sizeof line, pipe);
    if (pipe)
        ::pclose(pipe);
    return read ? std::atof(line) : -1;
}

// Runs an ffmpeg command whose output (the last argument, quoted) is `path`, atomically.
inline bool MakeWithFfmpeg(const std::string& arguments, const std::filesystem::path& path)
{
    if (std::filesystem::exists(path))
        return true;
    auto partial = path;
    partial += ".part" + std::to_string(::getpid()) + path.extension().string();
    std::string command = "ffmpeg -nostdin -y " + arguments + " '" + partial.string() + "' >/dev/null 2>&1";
    bool ok = std::system(command.c_str()) == 0;
    std::error_code error;
    if (ok)
        std::filesystem::rename(partial, path, error);
    std::filesystem::remove(partial, error);
    return ok && !error;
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
    MakeWithFfmpeg("-i '" + stream.string() + "' -fps_mode passthrough -f rawvideo -pix_fmt yuv420p", raw);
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

// The index of the reference frame (luma first, w x h) that our luma matches best among frames
// [first, last), and its PSNR in *psnr; -1 when the range is empty.
inline int IdentifyFrame(const std::vector<std::vector<uint8_t>>& frames, const uint8_t* luma, int w, int h,
                         double* psnr, size_t first = 0, size_t last = SIZE_MAX)
{
    int best = -1;
    *psnr = 0;
    for (size_t i = first; i < std::min(last, frames.size()); ++i) {
        const double p = Psnr(luma, frames[i].data(), static_cast<size_t>(w) * h);
        if (p > *psnr) {
            *psnr = p;
            best = static_cast<int>(i);
        }
    }
    return best;
}

struct SDecodedFrame
{
    std::vector<uint8_t> y, u, v;
    bool interlaced = false;
};

// Decodes every frame in display order at the shift, as planar output.
inline std::vector<SDecodedFrame> DecodeAll(const std::vector<uint8_t>& bytes, int shift, int* width = nullptr,
                                     int* height = nullptr)
{
    CMemoryInput input(bytes);
    CMpegDemuxer demuxer(&input);
    CMpegVideoDecoder decoder(&demuxer);
    const int w = decoder.Width() >> shift, h = decoder.Height() >> shift;
    decoder.AllocateFrameBuffers(shift, 3, w);
    const int a = (w * h + 15) & ~15;
    const int cw = w / 2, ch = decoder.ChromaHeight();
    std::vector<uint8_t> buffer(static_cast<size_t>(a) * 2 + 64);
    std::vector<SDecodedFrame> frames;
    auto take = [&]() {
        SDecodedFrame f;
        f.y.assign(buffer.begin(), buffer.begin() + w * h);
        f.u.assign(buffer.begin() + a, buffer.begin() + a + cw * ch);
        int vOffset = a + ((a / 4 + 15) & ~15);
        f.v.assign(buffer.begin() + vOffset, buffer.begin() + vOffset + cw * ch);
        f.interlaced = decoder.ProgressiveSequence() == 0;
        frames.push_back(std::move(f));
    };
    while (decoder.NextPicture(0, false)) {
        if (decoder.DecodeDisplayFrame(buffer.data(), true))
            take();
    }
    if (decoder.FlushDisplayFrame(buffer.data()))
        take();
    if (width)
        *width = decoder.HorizontalSize();
    if (height)
        *height = decoder.VerticalSize();
    return frames;
}

// The decoder's display deinterlacing, applied to a reference plane.
inline std::vector<uint8_t> Deinterlace(const uint8_t* p, int w, int h)
{
    std::vector<uint8_t> out(static_cast<size_t>(w) * h);
    for (int k = 0; k < h; ++k) {
        int a = k == 0 ? 0 : k - 1, b = k == 0 ? std::min(1, h - 1) : k;
        for (int i = 0; i < w; ++i)
            out[static_cast<size_t>(k) * w + i] = static_cast<uint8_t>((p[a * w + i] + p[b * w + i] + 1) >> 1);
    }
    return out;
}

// The reference plane (w x h, tightly packed) reduced by area means of 2^s x 2^s cells, padded to
// the decoder's plane size.
inline std::vector<uint8_t> Reduce(const uint8_t* p, int w, int h, int s, int outW, int outH)
{
    std::vector<uint8_t> out(static_cast<size_t>(outW) * outH, 0);
    int cell = 1 << s;
    for (int y = 0; y < outH; ++y)
        for (int x = 0; x < outW; ++x) {
            int sum = 0, n = 0;
            for (int j = 0; j < cell; ++j)
                for (int i = 0; i < cell; ++i) {
                    int sy = y * cell + j, sx = x * cell + i;
                    if (sy < h && sx < w) {
                        sum += p[static_cast<size_t>(sy) * w + sx];
                        ++n;
                    }
                }
            out[static_cast<size_t>(y) * outW + x] = static_cast<uint8_t>(n ? (sum + n / 2) / n : 0);
        }
    return out;
}

// PSNR of our plane (pitch ourW) against the reference over the region both cover.
inline double PlanePsnr(const std::vector<uint8_t>& ours, int ourW, const std::vector<uint8_t>& ref, int refW, int w, int h)
{
    std::vector<uint8_t> a, b;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            a.push_back(ours[static_cast<size_t>(y) * ourW + x]);
            b.push_back(ref[static_cast<size_t>(y) * refW + x]);
        }
    return Psnr(a.data(), b.data(), a.size());
}


// PSNR of each plane (Y, U, V) of our full-size frame against ffmpeg's 4:2:0 frame of the same
// picture; an interlaced frame is compared field-separated, as our decoder keeps it.
inline std::array<double, 3> FramePsnr(const SDecodedFrame& ours, const std::vector<uint8_t>& reference, int width,
                                       int height)
{
    const int codedW = (width + 15) & ~15;
    const auto at = [&](int offset) { return reference.begin() + offset; };
    std::vector<uint8_t> ry(at(0), at(width * height));
    std::vector<uint8_t> ru(at(width * height), at(width * height * 5 / 4));
    std::vector<uint8_t> rv(at(width * height * 5 / 4), reference.end());
    if (ours.interlaced) {
        ry = Deinterlace(ry.data(), width, height);
        ru = Deinterlace(ru.data(), width / 2, height / 2);
        rv = Deinterlace(rv.data(), width / 2, height / 2);
    }
    return {PlanePsnr(ours.y, codedW, ry, width, width, height),
            PlanePsnr(ours.u, codedW / 2, ru, width / 2, width / 2, height / 2),
            PlanePsnr(ours.v, codedW / 2, rv, width / 2, width / 2, height / 2)};
}

// The worst PSNR of any plane of any frame of our full-size decode against ffmpeg's; 0 when the
// frame counts differ or nothing was decoded.
inline double WorstPsnrAgainstFfmpeg(const std::filesystem::path& path)
{
    int width = 0, height = 0;
    auto ours = DecodeAll(ReadFileBytes(path), 0, &width, &height);
    auto reference = FfmpegFrames(path, width, height);
    if (ours.empty() || ours.size() != reference.size())
        return 0;
    double worst = 99;
    for (size_t f = 0; f < ours.size(); ++f)
        for (double psnr : FramePsnr(ours[f], reference[f], width, height))
            worst = std::min(worst, psnr);
    return worst;
}

// Decoding speed of the MPEG video decoder at full size and at 1/2, 1/4 and 1/8 size. The stream is
// TAVELOR_BENCH_MPEG, or a 720x576 MPEG-2 stream made with ffmpeg on first use.
// Peers: bench/mpeg-video-peers.sh runs libmpeg2's mpeg2dec and ffmpeg -threads 1 on the same file.
#include "Main/media/MpegDemuxer.h"
#include "Main/media/MpegVideoDecoder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

class CMemoryInput : public IMpegInput
{
public:
    explicit CMemoryInput(const std::vector<uint8_t>& bytes)
        : m_bytes(bytes)
    {
    }
    int64_t Read(void* buffer, int64_t count) override
    {
        int64_t n = std::clamp<int64_t>(static_cast<int64_t>(m_bytes.size()) - m_pos, 0, count);
        std::memcpy(buffer, m_bytes.data() + m_pos, static_cast<size_t>(n));
        m_pos += n;
        return n;
    }
    int64_t Seek(int64_t position) override { return m_pos = position; }
    int64_t Tell() override { return m_pos; }
    int64_t GetSize() override { return static_cast<int64_t>(m_bytes.size()); }

private:
    const std::vector<uint8_t>& m_bytes;
    int64_t m_pos = 0;
};

const std::vector<uint8_t>& Stream()
{
    static const std::vector<uint8_t> bytes = [] {
        std::string path;
        if (const char* given = std::getenv("TAVELOR_BENCH_MPEG")) {
            path = given;
        } else {
            path = (std::filesystem::temp_directory_path() / "tavelor-bench-720x576.m2v").string();
            if (!std::filesystem::exists(path)) {
                std::string command = "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=720x576:rate=25 "
                                      "-frames:v 250 -c:v mpeg2video -b:v 6M -maxrate 9M -bufsize 1835k -g 12 -bf 2 "
                                      "-flags +ildct+ilme '" + path + "'";
                if (std::system(command.c_str()) != 0)
                    return std::vector<uint8_t>();
            }
        }
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    return bytes;
}

void DecodeAll(benchmark::State& state)
{
    const int shift = static_cast<int>(state.range(0));
    const auto& bytes = Stream();
    if (bytes.empty()) {
        state.SkipWithError("no stream (set TAVELOR_BENCH_MPEG or install ffmpeg)");
        return;
    }
    int64_t pictures = 0;
    for (auto _ : state) {
        CMemoryInput input(bytes);
        CMpegDemuxer demuxer(&input);
        CMpegVideoDecoder decoder(&demuxer);
        decoder.AllocateFrameBuffers(shift, 3, 0);
        while (decoder.NextPicture(0, false)) {
            decoder.DecodePicture();
            ++pictures;
        }
    }
    state.counters["pictures/s"] = benchmark::Counter(static_cast<double>(pictures), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(DecodeAll)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();

// MPEG video decoding, loop against loop, one thread, from memory: our decoder at full size and at
// 1/2, 1/4 and 1/8 size against libmpeg2's and libavcodec's decode loops on the same elementary
// streams. "yuv" loops decode every picture into the decoder's own planes; "bgrx" loops also
// convert every decoded picture to 32-bit pixels (ours: DecodePictureTo through the colour kernels,
// in coding order; libmpeg2: its rgb32 converter, display order; libavcodec: libswscale, display
// order). The streams are named by TAVELOR_BENCH_MPEG (paths separated by ':');
// bench/mpeg-video-peers.sh makes photo-like ones at three sizes and also times whole processes.
//   bench_mpeg_video [benchmark flags]       the loops
//   bench_mpeg_video --decode FILE [--bgrx | --shift N]  one decode of the file, for profiling
//                                         (N: down-scale shift 1-3)
// The same file without the peers (TAVELOR_MPEG_PEERS unset) is bench_mpeg_decode, which has the
// --decode mode alone: a process that loads our decoder only, timed against mpeg2dec and ffmpeg.
#include "Main/media/demux/MpegDemuxer.h"
#include "Main/media/video/MpegVideoDecoder.h"

#if TAVELOR_MPEG_PEERS
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
#include <mpeg2.h>
#include <mpeg2convert.h>
}
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The file read in the demultiplexer's blocks as it asks for them, as the program reads its files
// (and mpeg2dec its input): the --decode process does not first copy the whole stream into memory.
class CFileInput : public IMpegInput
{
public:
    explicit CFileInput(const char* path)
        : m_file(std::fopen(path, "rb"))
    {
    }
    ~CFileInput() override
    {
        if (m_file)
            std::fclose(m_file);
    }
    CFileInput(const CFileInput&) = delete;
    CFileInput& operator=(const CFileInput&) = delete;
    bool IsOpen() const { return m_file != nullptr; }
    int64_t Read(void* buffer, int64_t count) override
    {
        return static_cast<int64_t>(std::fread(buffer, 1, static_cast<size_t>(count), m_file));
    }
    int64_t Seek(int64_t position) override { return fseeko(m_file, position, SEEK_SET) == 0 ? position : -1; }
    int64_t Tell() override { return ftello(m_file); }
    int64_t GetSize() override
    {
        const off_t at = ftello(m_file);
        fseeko(m_file, 0, SEEK_END);
        const off_t size = ftello(m_file);
        fseeko(m_file, at, SEEK_SET);
        return size;
    }

private:
    std::FILE* m_file;
};

// Our decoder: every picture in coding order; with bgrx each one converted to 32-bit pixels.
int64_t DecodeOurs(IMpegInput& input, int shift, bool bgrx, std::vector<uint8_t>& out)
{
    CMpegDemuxer demuxer(&input);
    CMpegVideoDecoder decoder(&demuxer);
    decoder.AllocateFrameBuffers(shift, 0, 0);
    out.resize(static_cast<size_t>(decoder.ScaledWidth()) * decoder.ScaledHeight() * 4);
    int64_t pictures = 0;
    while (decoder.NextPicture(0, false)) {
        if (bgrx)
            decoder.DecodePictureTo(out.data());
        else
            decoder.DecodePicture();
        ++pictures;
    }
    return pictures;
}

#if TAVELOR_MPEG_PEERS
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

std::vector<uint8_t> ReadFile(const std::string& path)
{
    // One read of the whole file for the loops (a byte-wise iterator would put tens of
    // milliseconds of reading into them).
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::vector<uint8_t> bytes(in ? static_cast<size_t>(in.tellg()) : 0);
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

int64_t DecodeOurs(const std::vector<uint8_t>& bytes, int shift, bool bgrx, std::vector<uint8_t>& out)
{
    CMemoryInput input(bytes);
    return DecodeOurs(input, shift, bgrx, out);
}

int64_t DecodeLibmpeg2(const std::vector<uint8_t>& bytes, bool bgrx)
{
    mpeg2dec_t* decoder = mpeg2_init();
    const mpeg2_info_t* info = mpeg2_info(decoder);
    const uint8_t* data = bytes.data();
    const uint8_t* end = data + bytes.size();
    int64_t pictures = 0;
    bool fed = false;
    for (;;) {
        mpeg2_state_t state = mpeg2_parse(decoder);
        if (state == STATE_BUFFER) {
            if (fed)
                break;
            // The whole stream at once; an end code makes it hand out the last picture.
            mpeg2_buffer(decoder, const_cast<uint8_t*>(data), const_cast<uint8_t*>(end));
            fed = true;
        } else if (state == STATE_SEQUENCE && bgrx) {
            mpeg2_convert(decoder, mpeg2convert_rgb32, nullptr);
        } else if (state == STATE_SLICE || state == STATE_END || state == STATE_INVALID_END) {
            if (info->display_fbuf)
                ++pictures;
        }
    }
    mpeg2_close(decoder);
    return pictures;
}

int64_t DecodeLibavcodec(const std::vector<uint8_t>& bytes, bool bgrx, std::vector<uint8_t>& out)
{
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG2VIDEO);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->thread_count = 1;
    avcodec_open2(context, codec, nullptr);
    AVCodecParserContext* parser = av_parser_init(codec->id);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* scaler = nullptr;
    int64_t pictures = 0;
    auto receive = [&]() {
        while (avcodec_receive_frame(context, frame) == 0) {
            ++pictures;
            if (!bgrx)
                continue;
            scaler = sws_getCachedContext(scaler, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                          frame->width, frame->height, AV_PIX_FMT_BGR0, SWS_POINT, nullptr, nullptr,
                                          nullptr);
            out.resize(static_cast<size_t>(frame->width) * frame->height * 4);
            uint8_t* planes[1] = {out.data()};
            int pitches[1] = {4 * frame->width};
            sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, pitches);
        }
    };
    const uint8_t* data = bytes.data();
    int left = static_cast<int>(bytes.size());
    while (left > 0) {
        int used = av_parser_parse2(parser, context, &packet->data, &packet->size, data, left, AV_NOPTS_VALUE,
                                    AV_NOPTS_VALUE, 0);
        data += used;
        left -= used;
        if (packet->size) {
            avcodec_send_packet(context, packet);
            receive();
        }
    }
    av_parser_parse2(parser, context, &packet->data, &packet->size, nullptr, 0, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    if (packet->size) {
        avcodec_send_packet(context, packet);
        receive();
    }
    avcodec_send_packet(context, nullptr);
    receive();
    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    av_parser_close(parser);
    avcodec_free_context(&context);
    return pictures;
}

struct SStream
{
    std::string name;
    std::vector<uint8_t> bytes;
};

std::vector<SStream>& Streams()
{
    static std::vector<SStream> streams;
    return streams;
}

void Report(benchmark::State& state, int64_t pictures)
{
    state.counters["pictures/s"] = benchmark::Counter(static_cast<double>(pictures), benchmark::Counter::kIsRate);
}

void RegisterStream(const SStream& stream)
{
    const std::vector<uint8_t>* bytes = &stream.bytes;
    for (int shift = 0; shift <= 3; ++shift)
        benchmark::RegisterBenchmark(("ours_yuv/" + stream.name + "/" + std::to_string(shift)).c_str(),
                                     [bytes, shift](benchmark::State& state) {
                                         std::vector<uint8_t> out;
                                         int64_t pictures = 0;
                                         for (auto _ : state)
                                             pictures += DecodeOurs(*bytes, shift, false, out);
                                         Report(state, pictures);
                                     });
    benchmark::RegisterBenchmark(("libmpeg2_yuv/" + stream.name).c_str(), [bytes](benchmark::State& state) {
        int64_t pictures = 0;
        for (auto _ : state)
            pictures += DecodeLibmpeg2(*bytes, false);
        Report(state, pictures);
    });
    benchmark::RegisterBenchmark(("libavcodec_yuv/" + stream.name).c_str(), [bytes](benchmark::State& state) {
        std::vector<uint8_t> out;
        int64_t pictures = 0;
        for (auto _ : state)
            pictures += DecodeLibavcodec(*bytes, false, out);
        Report(state, pictures);
    });
    benchmark::RegisterBenchmark(("ours_bgrx/" + stream.name).c_str(), [bytes](benchmark::State& state) {
        std::vector<uint8_t> out;
        int64_t pictures = 0;
        for (auto _ : state)
            pictures += DecodeOurs(*bytes, 0, true, out);
        Report(state, pictures);
    });
    benchmark::RegisterBenchmark(("libmpeg2_bgrx/" + stream.name).c_str(), [bytes](benchmark::State& state) {
        int64_t pictures = 0;
        for (auto _ : state)
            pictures += DecodeLibmpeg2(*bytes, true);
        Report(state, pictures);
    });
    benchmark::RegisterBenchmark(("libavcodec_bgrx/" + stream.name).c_str(), [bytes](benchmark::State& state) {
        std::vector<uint8_t> out;
        int64_t pictures = 0;
        for (auto _ : state)
            pictures += DecodeLibavcodec(*bytes, true, out);
        Report(state, pictures);
    });
}

#endif

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--decode") == 0) {
        CFileInput input(argv[2]);
        if (!input.IsOpen())
            return 2;
        const bool bgrx = argc >= 4 && std::strcmp(argv[3], "--bgrx") == 0;
        const int shift = argc >= 5 && std::strcmp(argv[3], "--shift") == 0 ? std::atoi(argv[4]) : 0;
        std::vector<uint8_t> out;
        const int64_t pictures = DecodeOurs(input, shift, bgrx, out);
        return pictures > 0 ? 0 : 1;
    }
#if TAVELOR_MPEG_PEERS
    const char* list = std::getenv("TAVELOR_BENCH_MPEG");
    if (!list) {
        std::fprintf(stderr, "set TAVELOR_BENCH_MPEG to the streams (paths separated by ':'), "
                             "or run bench/mpeg-video-peers.sh\n");
        return 2;
    }
    std::string paths = list;
    for (size_t start = 0; start <= paths.size();) {
        size_t end = paths.find(':', start);
        if (end == std::string::npos)
            end = paths.size();
        const std::string path = paths.substr(start, end - start);
        if (!path.empty()) {
            SStream stream;
            stream.name = path.substr(path.find_last_of('/') + 1);
            stream.bytes = ReadFile(path);
            if (stream.bytes.empty()) {
                std::fprintf(stderr, "cannot read %s\n", path.c_str());
                return 2;
            }
            Streams().push_back(std::move(stream));
        }
        start = end + 1;
    }
    for (const SStream& stream : Streams())
        RegisterStream(stream);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
#else
    std::fprintf(stderr, "usage: %s --decode FILE [--bgrx | --shift N]\n", argv[0]);
    return 2;
#endif
}

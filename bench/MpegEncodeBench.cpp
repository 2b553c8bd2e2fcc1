// MPEG video encoding, loop against loop, one thread, from memory: our encoder engine against
// libavcodec's mpeg2video / mpeg1video encoders on the same frames, with the same GOP (15, two B
// pictures) and the same rate: VCD at 1150 kbit/s in its 40 KiB buffer, DVD at fixed quantiser 4.
// Each iteration codes the whole clip into memory; the coded bytes are reported as a counter.
// The clips are Y4M files named by TAVELOR_BENCH_ENCODE_VCD and TAVELOR_BENCH_ENCODE_DVD;
// bench/mpeg_encode.sh makes them (a pan over a photo with grain) and runs the rounds.
#include "Main/core/image/Yuv.h"
#include "Main/movie/mux/ElementaryStreamBuffer.h"
#include "Main/movie/video/MpegEncoderEngine.h"
#include "Tools/mpegencode/PictureRing.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct SClip
{
    int width = 0, height = 0;
    std::vector<std::vector<uint8_t>> frames; // planar 4:2:0
};

SClip LoadY4m(const char* path)
{
    SClip clip;
    FILE* in = path ? std::fopen(path, "rb") : nullptr;
    if (!in)
        return clip;
    char line[256];
    if (!std::fgets(line, sizeof line, in) || std::strncmp(line, "YUV4MPEG2", 9) != 0) {
        std::fclose(in);
        return clip;
    }
    for (char* p = std::strtok(line, " \n"); p; p = std::strtok(nullptr, " \n")) {
        if (*p == 'W')
            clip.width = std::atoi(p + 1);
        else if (*p == 'H')
            clip.height = std::atoi(p + 1);
    }
    const size_t bytes = static_cast<size_t>(clip.width) * clip.height * 3 / 2;
    while (std::fgets(line, sizeof line, in) && std::strncmp(line, "FRAME", 5) == 0) {
        std::vector<uint8_t> frame(bytes);
        if (std::fread(frame.data(), 1, bytes, in) != bytes)
            break;
        clip.frames.push_back(std::move(frame));
    }
    std::fclose(in);
    return clip;
}

const SClip& Clip(bool dvd)
{
    static const SClip vcd = LoadY4m(std::getenv("TAVELOR_BENCH_ENCODE_VCD"));
    static const SClip dvdClip = LoadY4m(std::getenv("TAVELOR_BENCH_ENCODE_DVD"));
    return dvd ? dvdClip : vcd;
}

// Drains the elementary stream as the multiplexer would, counting its bytes.
class CCountingSink : public IVideoUnitSink
{
public:
    CElementaryStreamBuffer* buffer = nullptr;
    long long bytes = 0;
    int QueueVideoUnit(int, int, double, double) override { return 1; }
    int Run() override
    {
        while (buffer && buffer->Available() > 0) {
            int taken = 0;
            buffer->Take(1 << 20, &taken);
            bytes += taken;
        }
        return 1;
    }
};

long long EncodeOurs(const SClip& clip, int kind)
{
    SMpegEncoderParams params;
    params.kind = kind;
    params.width = clip.width;
    params.height = clip.height;
    CPictureRing source(clip.width, clip.height);
    CCountingSink sink;
    CMpegEncoderEngine engine(params, &source, &sink);
    engine.Start(0);
    sink.buffer = engine.VideoBuffer();
    const size_t luma = static_cast<size_t>(clip.width) * clip.height;
    for (size_t f = 0; f < clip.frames.size(); ++f) {
        CYUV* picture = source.Slot(static_cast<int>(f));
        const uint8_t* frame = clip.frames[f].data();
        std::memcpy(picture->buffer, frame, luma);
        std::memcpy(picture->UPlane(), frame + luma, luma / 4);
        std::memcpy(picture->VPlane(), frame + luma + luma / 4, luma / 4);
        if (!engine.EncodeStep(1, 0))
            break;
    }
    engine.Close();
    sink.Run();
    return sink.bytes;
}

struct SCodecFree
{
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
    void operator()(AVFrame* f) const { av_frame_free(&f); }
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

long long EncodeLibavcodec(const SClip& clip, bool dvd)
{
    const AVCodec* codec = avcodec_find_encoder(dvd ? AV_CODEC_ID_MPEG2VIDEO : AV_CODEC_ID_MPEG1VIDEO);
    std::unique_ptr<AVCodecContext, SCodecFree> c(avcodec_alloc_context3(codec));
    c->width = clip.width;
    c->height = clip.height;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = AVRational{1, 25};
    c->framerate = AVRational{25, 1};
    c->gop_size = 15;
    c->max_b_frames = 2;
    c->thread_count = 1;
    if (dvd) {
        c->flags |= AV_CODEC_FLAG_QSCALE;
        c->global_quality = FF_QP2LAMBDA * 4;
    } else {
        c->bit_rate = c->rc_min_rate = c->rc_max_rate = 1150000;
        c->rc_buffer_size = 20 * 16384;
    }
    if (avcodec_open2(c.get(), codec, nullptr) < 0)
        return -1;
    std::unique_ptr<AVFrame, SCodecFree> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, SCodecFree> packet(av_packet_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = clip.width;
    frame->height = clip.height;
    long long bytes = 0;
    auto drain = [&] {
        while (avcodec_receive_packet(c.get(), packet.get()) == 0) {
            bytes += packet->size;
            av_packet_unref(packet.get());
        }
    };
    const size_t luma = static_cast<size_t>(clip.width) * clip.height;
    for (size_t f = 0; f < clip.frames.size(); ++f) {
        // The frames point into the clip: libavcodec reads them, the way ours copies them in.
        uint8_t* data = const_cast<uint8_t*>(clip.frames[f].data());
        frame->data[0] = data;
        frame->data[1] = data + luma;
        frame->data[2] = data + luma + luma / 4;
        frame->linesize[0] = clip.width;
        frame->linesize[1] = frame->linesize[2] = clip.width / 2;
        frame->pts = static_cast<int64_t>(f);
        frame->quality = c->global_quality;
        if (avcodec_send_frame(c.get(), frame.get()) < 0)
            return -1;
        drain();
    }
    avcodec_send_frame(c.get(), nullptr);
    drain();
    return bytes;
}

void Run(benchmark::State& state, bool dvd, bool ours)
{
    const SClip& clip = Clip(dvd);
    if (clip.frames.empty()) {
        state.SkipWithError("set TAVELOR_BENCH_ENCODE_VCD and TAVELOR_BENCH_ENCODE_DVD");
        return;
    }
    long long bytes = 0;
    for (auto _ : state) {
        bytes = ours ? EncodeOurs(clip, dvd ? eMpegPresetDvd : eMpegPresetVcd) : EncodeLibavcodec(clip, dvd);
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["fps"] = benchmark::Counter(static_cast<double>(clip.frames.size()) * state.iterations(),
                                               benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(Run, ours_vcd, false, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Run, libavcodec_vcd, false, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Run, ours_dvd, true, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Run, libavcodec_dvd, true, false)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

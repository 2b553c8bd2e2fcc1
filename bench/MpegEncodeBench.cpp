// MPEG video encoding, loop against loop, one thread, from memory: our encoder engine against
// libavcodec's mpeg2video / mpeg1video encoders on the same frames, with the same GOP (15, two B
// pictures) and the same rate: VCD at 1150 kbit/s in its 40 KiB buffer, DVD at fixed quantiser 4.
// Each iteration codes the whole clip into memory; the coded bytes are reported as a counter. Both
// sides read the same frames in place (libavcodec through its frame's plane pointers, ours through
// a picture source that hands out the loaded pictures): neither loop copies its input first.
// The clips are Y4M files named by TAVELOR_BENCH_ENCODE_VCD and TAVELOR_BENCH_ENCODE_DVD (a pan
// over a photo with grain) and TAVELOR_BENCH_ENCODE_ZOOM (the hard input, a zoom into a fractal,
// coded as DVD); bench/mpeg_encode.sh makes them and runs the rounds.
#include "Main/core/image/Yuv.h"
#include "Main/movie/common/ElementaryStreamBuffer.h"
#include "Main/movie/video/MpegEncoderEngine.h"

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
    std::vector<std::unique_ptr<CYUV>> frames; // planar 4:2:0
};

// The clip's pictures as the coder's picture source, read where they were loaded.
class CClipPictures : public IEncoderPictureSource
{
public:
    explicit CClipPictures(const SClip& clip)
        : m_clip(clip)
    {
    }
    const CYUV* PictureOfFrame(int frameIndex) override
    {
        return frameIndex >= 0 && static_cast<size_t>(frameIndex) < m_clip.frames.size()
                   ? m_clip.frames[static_cast<size_t>(frameIndex)].get()
                   : nullptr;
    }

private:
    const SClip& m_clip;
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
    const size_t luma = static_cast<size_t>(clip.width) * clip.height;
    while (std::fgets(line, sizeof line, in) && std::strncmp(line, "FRAME", 5) == 0) {
        auto frame = std::make_unique<CYUV>(clip.width, clip.height, eYuv420);
        if (!frame->buffer || std::fread(frame->buffer, 1, luma, in) != luma ||
            std::fread(frame->UPlane(), 1, luma / 4, in) != luma / 4 ||
            std::fread(frame->VPlane(), 1, luma / 4, in) != luma / 4)
            break;
        clip.frames.push_back(std::move(frame));
    }
    std::fclose(in);
    return clip;
}

enum EClip
{
    eClipVcd,
    eClipDvd,
    eClipZoom
};

const SClip& Clip(EClip which)
{
    static const SClip vcd = LoadY4m(std::getenv("TAVELOR_BENCH_ENCODE_VCD"));
    static const SClip dvd = LoadY4m(std::getenv("TAVELOR_BENCH_ENCODE_DVD"));
    static const SClip zoom = LoadY4m(std::getenv("TAVELOR_BENCH_ENCODE_ZOOM"));
    return which == eClipVcd ? vcd : which == eClipDvd ? dvd : zoom;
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

long long EncodeOurs(const SClip& clip, eMpegPreset kind)
{
    SMpegEncoderParams params;
    params.kind = kind;
    params.width = clip.width;
    params.height = clip.height;
    CClipPictures source(clip);
    CCountingSink sink;
    CMpegEncoderEngine engine(params, &source, &sink);
    engine.Start(0);
    sink.buffer = engine.VideoBuffer();
    for (size_t f = 0; f < clip.frames.size(); ++f)
        if (!engine.EncodeStep(1, 0))
            break;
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
    for (size_t f = 0; f < clip.frames.size(); ++f) {
        // The frames point into the clip, as ours reads it.
        const CYUV& picture = *clip.frames[f];
        frame->data[0] = picture.buffer;
        frame->data[1] = picture.UPlane();
        frame->data[2] = picture.VPlane();
        frame->linesize[0] = picture.yPitch;
        frame->linesize[1] = frame->linesize[2] = picture.uPitch;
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

void Run(benchmark::State& state, EClip which, bool ours)
{
    const SClip& clip = Clip(which);
    const bool dvd = which != eClipVcd;
    if (clip.frames.empty()) {
        state.SkipWithError("set TAVELOR_BENCH_ENCODE_VCD, TAVELOR_BENCH_ENCODE_DVD and TAVELOR_BENCH_ENCODE_ZOOM");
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

BENCHMARK_CAPTURE(Run, ours_vcd, eClipVcd, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Run, libavcodec_vcd, eClipVcd, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Run, ours_dvd, eClipDvd, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Run, libavcodec_dvd, eClipDvd, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Run, ours_zoom, eClipZoom, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Run, libavcodec_zoom, eClipZoom, false)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

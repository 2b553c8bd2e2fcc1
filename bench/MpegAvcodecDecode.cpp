// The peer of our MPEG-2 decoder as a process: libavcodec (one thread) decoding an elementary
// stream file read in the blocks our demultiplexer reads (40 KB), every picture converted to 32-bit
// pixels by libswscale, the work of `bench_mpeg_decode --decode FILE --bgrx` without the ffmpeg
// command line's start-up. bench/mpeg-video-peers.sh times the two against each other.
//   bench_mpeg_avcodec FILE [--planes]     --planes: decode only, no conversion
extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include <cstdio>
#include <cstring>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_mpeg_avcodec FILE [--planes]\n");
        return 2;
    }
    const bool bgrx = !(argc > 2 && std::strcmp(argv[2], "--planes") == 0);
    std::FILE* file = std::fopen(argv[1], "rb");
    if (!file)
        return 2;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG2VIDEO);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->thread_count = 1;
    if (avcodec_open2(context, codec, nullptr) < 0)
        return 2;
    AVCodecParserContext* parser = av_parser_init(codec->id);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* scaler = nullptr;
    std::vector<uint8_t> out;
    long pictures = 0;
    auto receive = [&] {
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
    std::vector<uint8_t> block(40960 + AV_INPUT_BUFFER_PADDING_SIZE);
    for (bool flushed = false; !flushed;) {
        const size_t got = std::fread(block.data(), 1, 40960, file);
        flushed = got == 0;
        const uint8_t* data = block.data();
        int left = static_cast<int>(got);
        do {
            const int used = av_parser_parse2(parser, context, &packet->data, &packet->size, flushed ? nullptr : data,
                                              left, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
            data += used;
            left -= used;
            if (packet->size) {
                avcodec_send_packet(context, packet);
                receive();
            }
        } while (left > 0);
    }
    avcodec_send_packet(context, nullptr);
    receive();
    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    av_parser_close(parser);
    avcodec_free_context(&context);
    std::fclose(file);
    return pictures > 0 ? 0 : 1;
}

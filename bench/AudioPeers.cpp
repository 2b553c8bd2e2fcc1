#include "bench/AudioPeers.h"

#include "Main/media/audio/Ac3AudioEngine.h"
#include "Main/media/audio/MpegAudioDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

extern "C" {
#include <a52dec/a52.h>
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace {

std::int16_t ToPcm(double v)
{
    return static_cast<std::int16_t>(std::lrint(std::clamp(v, -32768.0, 32767.0)));
}

// Our fold-down of one frame of decoded channels (1.0 full scale), written out from the decoder's
// matrix for the layouts the benchmark streams use: stereo, and 3/2 with or without LFE (the
// surround low-passed by the same second-order filter).
class CFoldDown
{
public:
    void Frame(const AVFrame* frame, std::vector<std::int16_t>& out)
    {
        const AVChannelLayout* layout = &frame->ch_layout;
        auto plane = [&](AVChannel channel) -> const float* {
            const int index = av_channel_layout_index_from_channel(layout, channel);
            return index < 0 ? nullptr : reinterpret_cast<const float*>(frame->extended_data[index]);
        };
        const float* fl = plane(AV_CHAN_FRONT_LEFT);
        const float* fr = plane(AV_CHAN_FRONT_RIGHT);
        const float* fc = plane(AV_CHAN_FRONT_CENTER);
        const float* lfe = plane(AV_CHAN_LOW_FREQUENCY);
        const float* sl = plane(AV_CHAN_SIDE_LEFT);
        const float* sr = plane(AV_CHAN_SIDE_RIGHT);
        const std::size_t n = static_cast<std::size_t>(frame->nb_samples);
        const bool stereo = layout->nb_channels == 2 && fl && fr;
        if (!stereo && (!fl || !fr || !fc || !sl || !sr)) {
            std::fprintf(stderr, "bench: no fold-down for a layout of %d channels\n", layout->nb_channels);
            std::exit(1);
        }
        // Written into the room made for the frame, as ours hands its samples over a block at a time.
        const std::size_t at = out.size();
        out.resize(at + 2 * n);
        std::int16_t* to = out.data() + at;
        if (stereo) {
            const double g = CAc3AudioEngine::OutputGain(2, 0);
            for (std::size_t i = 0; i < n; ++i) {
                to[2 * i] = ToPcm(g * fl[i]);
                to[2 * i + 1] = ToPcm(g * fr[i]);
            }
            return;
        }
        const double g = CAc3AudioEngine::OutputGain(7, lfe ? 1 : 0);
        for (std::size_t i = 0; i < n; ++i) {
            const double s = static_cast<double>(sl[i]) + sr[i];
            const double f = 0.12531781 * (s + 2 * m_in1 + m_in2) + 0.77997062 * m_out1 - 0.28124186 * m_out2;
            m_in2 = m_in1;
            m_in1 = s;
            m_out2 = m_out1;
            m_out1 = f;
            const double centre = fc[i] + (lfe ? lfe[i] : 0.0f);
            to[2 * i] = ToPcm(g * (0.3204 * fl[i] + 0.2265 * (centre - f)));
            to[2 * i + 1] = ToPcm(g * (0.3204 * fr[i] + 0.2265 * (centre + f)));
        }
    }

private:
    double m_in1 = 0, m_in2 = 0, m_out1 = 0, m_out2 = 0;
};

// A frame as ffmpeg's own stereo output, converted to interleaved 16 bits as a program using the
// library would: one loop a frame into the room made for it.
void Interleave(const AVFrame* frame, std::vector<std::int16_t>& out)
{
    const std::size_t n = static_cast<std::size_t>(frame->nb_samples);
    const int channels = frame->ch_layout.nb_channels;
    const int right = std::min(1, channels - 1);
    const std::size_t at = out.size();
    out.resize(at + 2 * n);
    std::int16_t* to = out.data() + at;
    switch (frame->format) {
    case AV_SAMPLE_FMT_S16: {
        const auto* from = reinterpret_cast<const std::int16_t*>(frame->data[0]);
        for (std::size_t i = 0; i < n; ++i) {
            to[2 * i] = from[i * static_cast<std::size_t>(channels)];
            to[2 * i + 1] = from[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(right)];
        }
        break;
    }
    case AV_SAMPLE_FMT_S16P: {
        const auto* l = reinterpret_cast<const std::int16_t*>(frame->extended_data[0]);
        const auto* r = reinterpret_cast<const std::int16_t*>(frame->extended_data[right]);
        for (std::size_t i = 0; i < n; ++i) {
            to[2 * i] = l[i];
            to[2 * i + 1] = r[i];
        }
        break;
    }
    case AV_SAMPLE_FMT_FLTP: {
        const auto* l = reinterpret_cast<const float*>(frame->extended_data[0]);
        const auto* r = reinterpret_cast<const float*>(frame->extended_data[right]);
        auto pcm = [](float v) { return ToPcm(32767.0 * v); };
        for (std::size_t i = 0; i < n; ++i) {
            to[2 * i] = pcm(l[i]);
            to[2 * i + 1] = pcm(r[i]);
        }
        break;
    }
    default: std::fprintf(stderr, "bench: unexpected sample format %d\n", frame->format); std::exit(1);
    }
}

std::vector<std::int16_t> DecodeOurs(bool ac3, const std::vector<std::uint8_t>& stream)
{
    // Fed in 4 KB pieces, as the demultiplexer hands them over.
    CMpegAudioDecoder decoder(ac3 ? CMpegAudioDecoder::kAc3 : CMpegAudioDecoder::kMpegAudio);
    std::vector<std::uint8_t> out(4096 * 64);
    std::vector<std::int16_t> pcm;
    pcm.reserve(stream.size() * 8);
    for (std::size_t pos = 0; pos < stream.size(); pos += 4096) {
        const std::size_t n = std::min<std::size_t>(4096, stream.size() - pos);
        const int bytes = decoder.Decode(stream.data() + pos, static_cast<std::int32_t>(n), out.data(),
                                         static_cast<std::int32_t>(out.size()));
        const auto* samples = reinterpret_cast<const std::int16_t*>(out.data());
        pcm.insert(pcm.end(), samples, samples + bytes / 2);
    }
    return pcm;
}

// libavcodec with its parser, one thread, dynamic range compression off as in ours.
std::vector<std::int16_t> DecodeFfmpeg(bool ac3, bool ownDownmix, const std::vector<std::uint8_t>& stream)
{
    const AVCodecID id = ac3 ? AV_CODEC_ID_AC3 : AV_CODEC_ID_MP2;
    const AVCodec* codec = avcodec_find_decoder(id);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->thread_count = 1;
    AVDictionary* options = nullptr;
    if (ac3) {
        av_dict_set(&options, "drc_scale", "0", 0);
        if (ownDownmix)
            av_dict_set(&options, "downmix", "stereo", 0);
    }
    if (avcodec_open2(ctx, codec, &options) < 0) {
        std::fprintf(stderr, "bench: ffmpeg's decoder does not open\n");
        std::exit(1);
    }
    av_dict_free(&options);
    AVCodecParserContext* parser = av_parser_init(id);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    CFoldDown fold;
    std::vector<std::int16_t> pcm;
    pcm.reserve(stream.size() * 8);
    auto drain = [&] {
        while (avcodec_receive_frame(ctx, frame) == 0) {
            if (ac3 && !ownDownmix)
                fold.Frame(frame, pcm);
            else
                Interleave(frame, pcm);
        }
    };
    const std::uint8_t* data = stream.data();
    std::size_t left = stream.size();
    // The parser holds the last frame until it is called without data.
    for (bool flushed = false; !flushed;) {
        flushed = left == 0;
        const int used = av_parser_parse2(parser, ctx, &packet->data, &packet->size, flushed ? nullptr : data,
                                          static_cast<int>(left), AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        data += used;
        left -= static_cast<std::size_t>(used);
        if (packet->size > 0) {
            avcodec_send_packet(ctx, packet);
            drain();
        }
    }
    avcodec_send_packet(ctx, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&packet);
    av_parser_close(parser);
    avcodec_free_context(&ctx);
    return pcm;
}

// liba52 folding to Dolby-surround stereo itself, dynamic range compression off.
std::vector<std::int16_t> DecodeLiba52(const std::vector<std::uint8_t>& stream)
{
    a52_state_t* state = a52_init(0);
    const sample_t* samples = a52_samples(state);
    std::vector<std::int16_t> pcm;
    pcm.reserve(stream.size() * 8);
    std::size_t pos = 0;
    while (pos + 7 <= stream.size()) {
        int flags, rate, bitRate;
        const int length = a52_syncinfo(const_cast<std::uint8_t*>(stream.data() + pos), &flags, &rate, &bitRate);
        if (length == 0) {
            ++pos;
            continue;
        }
        if (pos + static_cast<std::size_t>(length) > stream.size())
            break;
        flags = (flags & A52_CHANNEL_MASK) == A52_STEREO ? A52_STEREO : A52_DOLBY;
        sample_t level = 32767;
        if (a52_frame(state, const_cast<std::uint8_t*>(stream.data() + pos), &flags, &level, 0) == 0) {
            a52_dynrng(state, nullptr, nullptr);
            for (int b = 0; b < 6; ++b) {
                if (a52_block(state) != 0)
                    break;
                const std::size_t at = pcm.size();
                pcm.resize(at + 512);
                std::int16_t* to = pcm.data() + at;
                for (std::size_t i = 0; i < 256; ++i) {
                    to[2 * i] = ToPcm(samples[i]);
                    to[2 * i + 1] = ToPcm(samples[256 + i]);
                }
            }
        }
        pos += static_cast<std::size_t>(length);
    }
    a52_free(state);
    return pcm;
}

bool Run(const std::string& command)
{
    return std::system(command.c_str()) == 0;
}

} // namespace

bool AudioDecoderByName(const std::string& name, eAudioDecoder* decoder)
{
    const std::pair<const char*, eAudioDecoder> names[] = {{"ours", eAudioDecoder::Ours},
                                                           {"ffmpeg", eAudioDecoder::Ffmpeg},
                                                           {"ffmpeg-downmix", eAudioDecoder::FfmpegDownmix},
                                                           {"liba52", eAudioDecoder::Liba52}};
    for (const auto& [text, value] : names)
        if (name == text) {
            *decoder = value;
            return true;
        }
    return false;
}

std::vector<std::int16_t> DecodeAudio(eAudioDecoder decoder, bool ac3, const std::vector<std::uint8_t>& stream)
{
    switch (decoder) {
    case eAudioDecoder::Ours: return DecodeOurs(ac3, stream);
    case eAudioDecoder::Ffmpeg: return DecodeFfmpeg(ac3, false, stream);
    case eAudioDecoder::FfmpegDownmix: return DecodeFfmpeg(ac3, true, stream);
    case eAudioDecoder::Liba52: return DecodeLiba52(stream);
    }
    return {};
}

SAudioAgreement CompareAudio(const std::vector<std::int16_t>& a, const std::vector<std::int16_t>& b)
{
    SAudioAgreement result;
    result.samplesA = a.size();
    result.samplesB = b.size();
    result.samples = std::min(a.size(), b.size());
    double signal = 0, noise = 0;
    for (std::size_t i = 0; i < result.samples; ++i) {
        const int d = b[i] - a[i];
        result.maxDifference = std::max(result.maxDifference, std::abs(d));
        signal += static_cast<double>(a[i]) * a[i];
        noise += static_cast<double>(d) * d;
    }
    result.snrDb = noise > 0 ? 10 * std::log10(signal / noise) : INFINITY;
    return result;
}

bool MakeAudioStreams(const std::string& folder, int seconds)
{
    const std::string d = std::to_string(seconds);
    const std::string ff = "ffmpeg -nostdin -hide_banner -loglevel error -y ";
    // A minor chord with vibrato and a slow tremolo on each side, over quiet pink noise.
    const std::string music =
        "-f lavfi -i \"aevalsrc=0.22*sin(2*PI*220*t+0.4*sin(2*PI*5*t))*(0.7+0.3*sin(2*PI*0.5*t))"
        "+0.15*sin(2*PI*261.6*t)+0.12*sin(2*PI*329.6*t+0.2*sin(2*PI*3*t))+0.05*sin(2*PI*880*t)*(0.5+0.5*sin(2*PI*2*t))|"
        "0.2*sin(2*PI*220*t)+0.16*sin(2*PI*261.6*t+0.4*sin(2*PI*4*t))*(0.7+0.3*sin(2*PI*0.7*t))"
        "+0.12*sin(2*PI*329.6*t)+0.05*sin(2*PI*1320*t)*(0.5+0.5*sin(2*PI*1.5*t)):s=48000:d=" + d + "\" "
        "-f lavfi -i anoisesrc=c=pink:r=48000:a=0.08:seed=9:d=" + d + " ";
    const std::string stereo = music + "-filter_complex \"[1]aformat=channel_layouts=stereo[n];[0][n]amix=inputs=2:normalize=0\" ";
    // Front: the music; centre: a voice-like buzz gated in syllables; surrounds: ambience; LFE: 45 Hz.
    const std::string surround =
        music + "-f lavfi -i \"aevalsrc=0.3*(sin(2*PI*140*t)+0.5*sin(2*PI*280*t)+0.3*sin(2*PI*560*t))"
                "*gt(sin(2*PI*3*t)\\,0.2):s=48000:d=" + d + "\" "
                "-f lavfi -i anoisesrc=c=pink:r=48000:a=0.15:seed=10:d=" + d + " "
                "-f lavfi -i anoisesrc=c=brown:r=48000:a=0.15:seed=11:d=" + d + " "
                "-f lavfi -i \"sine=f=45:r=48000:d=" + d + "\" "
                "-filter_complex \"[0][1]amix=inputs=2:normalize=0,channelsplit=channel_layout=stereo[l][r];"
                "[l][r][2][5][3][4]join=inputs=6:channel_layout=5.1(side)\" ";
    const std::string out = " '" + folder + "/";
    return Run(ff + stereo + "-c:a mp2 -b:a 192k" + out + "stereo.mp2'") &&
           Run(ff + stereo + "-c:a ac3 -b:a 192k" + out + "stereo.ac3'") &&
           Run(ff + surround + "-c:a ac3 -b:a 448k" + out + "surround.ac3'");
}

std::vector<std::uint8_t> ReadAudioFile(const std::string& path)
{
    // One read of the whole file: a byte-wise read costs the process comparison more than some
    // decodes do.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return {};
    const std::streamoff size = in.tellg();
    std::vector<std::uint8_t> bytes(size > 0 ? static_cast<std::size_t>(size) : 0);
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

#include "Platform/media/AvDecoders.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

namespace avmedia {

namespace {
// No single block the libraries ask for may be larger: a header of a few bytes claiming a chunk
// of gigabytes (a RIFF LIST, a tag) is refused with the library's error rather than allocated.
// The largest real blocks, planes of an 8K picture or cover art, stay well below it.
constexpr size_t kMaxLibraryBlock = 128u << 20;
} // namespace

void LimitLibraries()
{
    static const bool limited = [] {
        // The libraries' chatter about odd files goes to standard error; only real errors are
        // worth it (a refused block among them).
        av_log_set_level(AV_LOG_ERROR);
        av_max_alloc(kMaxLibraryBlock);
        return true;
    }();
    (void)limited;
}

namespace {

constexpr AVRational kStreamTimeBase = {1, 10000000};
// A frame this far ahead is reached by decoding on rather than by seeking.
constexpr STREAM_TIME kForwardDecodeLimit = 3 * 10000000LL;
// A sound seek enters the stream this much before the time (a few compressed frames).
constexpr STREAM_TIME kSoundSeekPreroll = 1000000;
// Frames and rates beyond these are not media we can show or play.
constexpr int kMaxFrameSide = 16384;
constexpr int kMaxSampleRate = 768000;

struct SFormatCloser
{
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};

// What the demuxer may read and how many streams it may make while it looks at a file.
constexpr const char* kProbeBytes = "5000000";
constexpr const char* kProbeMicroseconds = "5000000";
constexpr const char* kMaxStreams = "100";

HRESULT OpenInput(const std::string& path, AVFormatContext** out)
{
    LimitLibraries();
    *out = nullptr;
    AVFormatContext* format = nullptr;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "probesize", kProbeBytes, 0);
    av_dict_set(&options, "analyzeduration", kProbeMicroseconds, 0);
    av_dict_set(&options, "max_streams", kMaxStreams, 0);
    const int opened = avformat_open_input(&format, path.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0)
        return E_FAIL;
    if (avformat_find_stream_info(format, nullptr) < 0)
    {
        avformat_close_input(&format);
        return E_FAIL;
    }
    *out = format;
    return S_OK;
}

bool IsCoverArt(const AVStream* s)
{
    return (s->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
}

int FindBest(AVFormatContext* format, bool video)
{
    const AVMediaType type = video ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO;
    int best = av_find_best_stream(format, type, -1, -1, nullptr, 0);
    if (best >= 0 && !(video && IsCoverArt(format->streams[best])))
        return best;
    for (unsigned i = 0; i < format->nb_streams; ++i)
        if (format->streams[i]->codecpar->codec_type == type && !(video && IsCoverArt(format->streams[i])))
            return static_cast<int>(i);
    return -1;
}

STREAM_TIME FileDuration(const AVFormatContext* format)
{
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
        return av_rescale_q(format->duration, AV_TIME_BASE_Q, kStreamTimeBase);
    STREAM_TIME longest = 0;
    for (unsigned i = 0; i < format->nb_streams; ++i)
    {
        const AVStream* s = format->streams[i];
        if (s->duration != AV_NOPTS_VALUE && s->duration > 0)
            longest = std::max(longest, av_rescale_q(s->duration, s->time_base, kStreamTimeBase));
    }
    return longest;
}

// Frames of decoders that do not name their channels match the default layout of their count.
bool SameLayout(const AVChannelLayout& frame, const AVChannelLayout& converter)
{
    if (frame.order == AV_CHANNEL_ORDER_UNSPEC)
        return frame.nb_channels == converter.nb_channels;
    return av_channel_layout_compare(&frame, &converter) == 0;
}

bool IsSoundOrPictures(const AVStream* s)
{
    const AVMediaType type = s->codecpar->codec_type;
    return (type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO) && !IsCoverArt(s);
}

// Sound that starts this much or more before or after the first picture, or pictures that many
// seconds after the one before, are not lined up with it (by silence, by a picture held): their
// stamps are on a clock of their own.
constexpr int kMostLeadingSilenceSeconds = 10;
// The packets read from an AVI file's start to find where each of its streams begins; a stream not
// met among them, nor within the seconds above, is taken to begin with the file.
constexpr int kMostStartPackets = 500;

// Where each stream of an AVI file begins, in microseconds (AV_NOPTS_VALUE where not found): the
// stream header's start, which the demuxer gives the stream's first packet as its stamp but not the
// stream as its start time (always 0). The header's start is read from the first packets of a
// context of its own, so that the caller's stays where it is.
std::vector<int64_t> AviStreamStartsUs(const std::string& path, unsigned streamCount)
{
    std::vector<int64_t> starts(streamCount, AV_NOPTS_VALUE);
    AVFormatContext* raw = nullptr;
    const AVInputFormat* avi = av_find_input_format("avi");
    AVDictionary* options = nullptr;
    av_dict_set(&options, "max_streams", kMaxStreams, 0);
    const int opened = avi ? avformat_open_input(&raw, path.c_str(), avi, &options) : -1;
    av_dict_free(&options);
    if (opened < 0)
        return starts;
    std::unique_ptr<AVFormatContext, SFormatCloser> format(raw);
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
    if (!packet || raw->nb_streams != streamCount)
        return starts;
    unsigned wanted = 0;
    for (unsigned i = 0; i < streamCount; ++i)
    {
        const AVStream* s = raw->streams[i];
        if (!IsSoundOrPictures(s))
            continue;
        // The index stamps a picture stream's first chunk, however far into the file it lies
        // (after sound recorded long before the first picture); sound streams, whose index counts
        // bytes, and files without one are read for it.
        const bool pictures = s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
        const AVIndexEntry* first = pictures && avformat_index_get_entries_count(s) > 0
                                        ? avformat_index_get_entry(raw->streams[i], 0)
                                        : nullptr;
        if (first && first->timestamp != AV_NOPTS_VALUE)
            starts[i] = av_rescale_q(first->timestamp, s->time_base, AV_TIME_BASE_Q);
        else
            ++wanted;
    }
    int64_t firstUs = AV_NOPTS_VALUE;
    for (int n = 0; wanted > 0 && n < kMostStartPackets && av_read_frame(raw, packet.get()) >= 0; ++n)
    {
        const auto i = static_cast<unsigned>(packet->stream_index);
        const int64_t stamp = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (i < streamCount && stamp != AV_NOPTS_VALUE)
        {
            const int64_t us = av_rescale_q(stamp, raw->streams[i]->time_base, AV_TIME_BASE_Q);
            if (starts[i] == AV_NOPTS_VALUE && IsSoundOrPictures(raw->streams[i]))
            {
                starts[i] = us;
                --wanted;
            }
            if (firstUs == AV_NOPTS_VALUE)
                firstUs = us;
            // A stream that has not begun this long after the first has a clock of its own.
            if (us - firstUs > int64_t{kMostLeadingSilenceSeconds} * 1000000)
                wanted = 0;
        }
        av_packet_unref(packet.get());
    }
    return starts;
}

// Where each stream begins, in microseconds on the file's stamps (AV_NOPTS_VALUE when unknown).
std::vector<int64_t> StreamStartsUs(const AVFormatContext* format, const std::string& path)
{
    std::vector<int64_t> starts(format->nb_streams, AV_NOPTS_VALUE);
    if (std::strcmp(format->iformat->name, "avi") == 0)
        starts = AviStreamStartsUs(path, format->nb_streams);
    for (unsigned i = 0; i < format->nb_streams; ++i)
    {
        const AVStream* s = format->streams[i];
        if (starts[i] == AV_NOPTS_VALUE && s->start_time != AV_NOPTS_VALUE)
            starts[i] = av_rescale_q(s->start_time, s->time_base, AV_TIME_BASE_Q);
    }
    return starts;
}

// Where the clip's time 0 lies on the file's stamps: its first picture, or in a file of sound
// alone its first sound (cover art and data streams do not count). Sound that starts before the
// first picture lies before the clip, as the movie readers take it; sound that starts after it is
// led in by silence.
int64_t OriginUs(const AVFormatContext* format, const std::vector<int64_t>& startsUs)
{
    for (const AVMediaType kind : {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO})
    {
        int64_t earliest = AV_NOPTS_VALUE;
        for (unsigned i = 0; i < format->nb_streams; ++i)
        {
            const AVStream* s = format->streams[i];
            if (s->codecpar->codec_type != kind || !IsSoundOrPictures(s) || startsUs[i] == AV_NOPTS_VALUE)
                continue;
            if (earliest == AV_NOPTS_VALUE || startsUs[i] < earliest)
                earliest = startsUs[i];
        }
        if (earliest != AV_NOPTS_VALUE)
            return earliest;
    }
    return format->start_time != AV_NOPTS_VALUE ? format->start_time : 0;
}

// From the origin to the end of the stream that ends last. The demuxer's duration counts from the
// file's start time, and in an AVI file from 0 however late a stream begins: there the streams'
// own ends count too.
STREAM_TIME DurationFromOrigin(const AVFormatContext* format, const std::vector<int64_t>& startsUs, int64_t originUs)
{
    const int64_t fileStartUs = format->start_time != AV_NOPTS_VALUE ? format->start_time : 0;
    STREAM_TIME end = FileDuration(format) + av_rescale_q(fileStartUs, AV_TIME_BASE_Q, kStreamTimeBase);
    for (unsigned i = 0; i < format->nb_streams && std::strcmp(format->iformat->name, "avi") == 0; ++i)
    {
        const AVStream* s = format->streams[i];
        if (!IsSoundOrPictures(s) || startsUs[i] == AV_NOPTS_VALUE || s->duration == AV_NOPTS_VALUE || s->duration <= 0)
            continue;
        end = std::max(end, av_rescale_q(startsUs[i], AV_TIME_BASE_Q, kStreamTimeBase)
                                + av_rescale_q(s->duration, s->time_base, kStreamTimeBase));
    }
    return std::max<STREAM_TIME>(end - av_rescale_q(originUs, AV_TIME_BASE_Q, kStreamTimeBase), 0);
}

} // namespace

HRESULT CAvProbe::Open(const std::string& path)
{
    AVFormatContext* raw = nullptr;
    if (FAILED(OpenInput(path, &raw)))
        return E_FAIL;
    std::unique_ptr<AVFormatContext, SFormatCloser> format(raw);
    const std::vector<int64_t> starts = StreamStartsUs(raw, path);
    m_duration = DurationFromOrigin(raw, starts, OriginUs(raw, starts));
    m_isAvi = std::strcmp(raw->iformat->name, "avi") == 0;
    m_bestVideo = FindBest(raw, true);
    m_bestAudio = FindBest(raw, false);
    m_streams.clear();
    bool anyDefault = false;
    for (unsigned i = 0; i < raw->nb_streams; ++i)
        anyDefault |= (raw->streams[i]->disposition & AV_DISPOSITION_DEFAULT) != 0;
    for (unsigned i = 0; i < raw->nb_streams; ++i)
    {
        const AVStream* s = raw->streams[i];
        const AVMediaType type = s->codecpar->codec_type;
        if ((type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO) || IsCoverArt(s))
            continue;
        SStreamInfo info;
        info.index = static_cast<int>(i);
        info.isVideo = type == AVMEDIA_TYPE_VIDEO;
        // Containers without the notion mark no track; then every track counts as enabled.
        info.enabled = !anyDefault || (s->disposition & AV_DISPOSITION_DEFAULT) != 0;
        info.sampleCount = std::max<int64_t>(s->nb_frames, 0);
        if (s->duration != AV_NOPTS_VALUE && s->duration > 0)
            info.duration = av_rescale_q(s->duration, s->time_base, kStreamTimeBase);
        if (info.sampleCount == 0 && info.isVideo && s->avg_frame_rate.num > 0 && s->avg_frame_rate.den > 0)
        {
            const STREAM_TIME d = info.duration > 0 ? info.duration : m_duration;
            info.sampleCount = av_rescale_q(d, kStreamTimeBase, av_inv_q(s->avg_frame_rate));
        }
        m_streams.push_back(info);
    }
    return S_OK;
}

CAvStreamDecoder::~CAvStreamDecoder()
{
    CloseStream();
}

void CAvStreamDecoder::CloseStream()
{
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    avcodec_free_context(&m_codec);
    if (m_format)
        avformat_close_input(&m_format);
    m_stream = -1;
    m_demuxEnded = false;
}

HRESULT CAvStreamDecoder::OpenStream(const std::string& path, bool video, int streamIndex)
{
    CloseStream();
    m_path = path;
    if (FAILED(OpenInput(path, &m_format)))
        return E_FAIL;
    const AVMediaType type = video ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO;
    if (streamIndex < 0)
        streamIndex = FindBest(m_format, video);
    if (streamIndex < 0 || streamIndex >= static_cast<int>(m_format->nb_streams)
        || m_format->streams[streamIndex]->codecpar->codec_type != type)
    {
        CloseStream();
        return E_FAIL;
    }
    AVStream* stream = m_format->streams[streamIndex];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    m_codec = codec ? avcodec_alloc_context3(codec) : nullptr;
    m_packet = av_packet_alloc();
    m_frame = av_frame_alloc();
    if (!m_codec || !m_packet || !m_frame || avcodec_parameters_to_context(m_codec, stream->codecpar) < 0)
    {
        CloseStream();
        return E_FAIL;
    }
    m_codec->pkt_timebase = stream->time_base;
    m_codec->thread_count = 0;
    if (avcodec_open2(m_codec, codec, nullptr) < 0)
    {
        CloseStream();
        return E_FAIL;
    }
    // The demuxer hands out only this stream's packets.
    for (unsigned i = 0; i < m_format->nb_streams; ++i)
        m_format->streams[i]->discard = static_cast<int>(i) == streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    m_stream = streamIndex;
    // Decoders open the same file again on some seeks: its streams' starts are found once.
    if (m_startsPath != path || m_startsUs.size() != m_format->nb_streams)
    {
        m_startsUs = StreamStartsUs(m_format, path);
        m_startsPath = path;
    }
    m_originUs = OriginUs(m_format, m_startsUs);
    m_duration = DurationFromOrigin(m_format, m_startsUs, m_originUs);
    return S_OK;
}

bool CAvStreamDecoder::CanSeek() const
{
    return m_format && m_format->pb && (m_format->pb->seekable & AVIO_SEEKABLE_NORMAL) != 0 && m_duration > 0;
}

bool CAvStreamDecoder::DecodeNext()
{
    if (!m_codec)
        return false;
    // A damaged stream may fail frame after frame; past this many in a row it has ended.
    int failures = 0;
    for (;;)
    {
        const int received = avcodec_receive_frame(m_codec, m_frame);
        if (received == 0)
            return true;
        if (received == AVERROR_EOF)
            return false;
        if (received != AVERROR(EAGAIN))
        {
            if (++failures > 100)
                return false;
            continue;
        }
        if (m_demuxEnded)
            return false;
        const int read = av_read_frame(m_format, m_packet);
        if (read < 0)
        {
            m_demuxEnded = true;
            avcodec_send_packet(m_codec, nullptr);
            continue;
        }
        // A damaged packet is skipped; the decoder resynchronises on the next.
        if (m_packet->stream_index == m_stream)
            avcodec_send_packet(m_codec, m_packet);
        av_packet_unref(m_packet);
    }
}

bool CAvStreamDecoder::SeekDemuxer(STREAM_TIME t)
{
    const AVStream* stream = m_format->streams[m_stream];
    const int64_t us = av_rescale_q(std::max<STREAM_TIME>(t, 0), kStreamTimeBase, AV_TIME_BASE_Q) + m_originUs;
    const int64_t ts = av_rescale_q(us, AV_TIME_BASE_Q, stream->time_base);
    if (av_seek_frame(m_format, m_stream, ts, AVSEEK_FLAG_BACKWARD) < 0)
        return false;
    avcodec_flush_buffers(m_codec);
    m_demuxEnded = false;
    return true;
}

STREAM_TIME CAvStreamDecoder::FrameTime(const AVFrame* frame) const
{
    const int64_t ts = frame->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE)
        return kNoFrameTime;
    const AVStream* stream = m_format->streams[m_stream];
    return av_rescale_q(ts, stream->time_base, kStreamTimeBase) - av_rescale_q(m_originUs, AV_TIME_BASE_Q, kStreamTimeBase);
}

int64_t CAvStreamDecoder::StreamStartUs() const
{
    return m_stream >= 0 && static_cast<size_t>(m_stream) < m_startsUs.size() ? m_startsUs[static_cast<size_t>(m_stream)]
                                                                                : AV_NOPTS_VALUE;
}

// ---- sound ----

CAvAudioDecoder::CAvAudioDecoder() = default;

CAvAudioDecoder::~CAvAudioDecoder()
{
    swr_free(&m_swr);
    av_channel_layout_uninit(&m_inLayout);
}

HRESULT CAvAudioDecoder::Open(const std::string& path, bool stereo16, int streamIndex)
{
    swr_free(&m_swr);
    m_stereo16 = stereo16;
    m_streamIndexAsked = streamIndex;
    m_pending.clear();
    m_pendingOffset = 0;
    m_position = 0;
    m_alignTo = -1;
    m_leadIn = 0;
    m_ended = false;
    m_audioFresh = true;
    HRESULT hr = OpenStream(path, false, streamIndex);
    if (FAILED(hr))
        return hr;
    const int rate = m_codec->sample_rate;
    const int channels = m_codec->ch_layout.nb_channels;
    if (rate <= 0 || rate > kMaxSampleRate || channels <= 0)
    {
        CloseStream();
        return E_FAIL;
    }
    const bool eightBit = !stereo16 && av_get_packed_sample_fmt(m_codec->sample_fmt) == AV_SAMPLE_FMT_U8;
    const uint16_t outChannels = stereo16 || channels > 1 ? 2 : 1;
    m_pcm = MakePcmFormat(outChannels, static_cast<uint32_t>(rate), eightBit ? 8 : 16);
    // The sound is read on the clip's clock: a stream that starts after the first picture is led
    // in by silence. Its start is its first packet's stamp, which some decoders (WMA) stamp their
    // frames later than.
    m_startSample = 0;
    const int64_t startUs = StreamStartUs();
    if (startUs != AV_NOPTS_VALUE)
    {
        const int64_t lateUs = startUs - m_originUs;
        if (lateUs > 0 && lateUs <= int64_t{kMostLeadingSilenceSeconds} * 1000000)
            m_startSample = av_rescale(lateUs, rate, 1000000);
        // Sound before the first picture is left out, however long it runs before it (a camera
        // that records sound first, an edit): reading begins at the picture's time.
        else if (lateUs < 0)
            m_alignTo = 0;
    }
    m_leadIn = m_startSample;
    hr = MakeResampler(nullptr);
    if (FAILED(hr))
        CloseStream();
    return hr;
}

HRESULT CAvAudioDecoder::MakeResampler(const AVFrame* frame)
{
    swr_free(&m_swr);
    av_channel_layout_uninit(&m_inLayout);
    const AVChannelLayout& layout = frame ? frame->ch_layout : m_codec->ch_layout;
    m_inRate = frame ? frame->sample_rate : m_codec->sample_rate;
    m_inFormat = frame ? frame->format : m_codec->sample_fmt;
    if (layout.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_check(&layout) == 0)
        av_channel_layout_default(&m_inLayout, layout.nb_channels);
    else if (av_channel_layout_copy(&m_inLayout, &layout) < 0)
        return E_OUTOFMEMORY;
    AVChannelLayout outLayout;
    av_channel_layout_default(&outLayout, m_pcm.nChannels);
    const int made = swr_alloc_set_opts2(&m_swr, &outLayout, m_pcm.wBitsPerSample == 8 ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_S16,
                                         static_cast<int>(m_pcm.nSamplesPerSec), &m_inLayout,
                                         static_cast<AVSampleFormat>(m_inFormat), m_inRate, 0, nullptr);
    av_channel_layout_uninit(&outLayout);
    if (made < 0 || m_inLayout.nb_channels <= 0 || swr_init(m_swr) < 0)
    {
        swr_free(&m_swr);
        return E_FAIL;
    }
    return S_OK;
}

STREAM_TIME CAvAudioDecoder::Time() const
{
    if (m_pcm.nSamplesPerSec == 0)
        return 0;
    return av_rescale(m_position, 10000000, m_pcm.nSamplesPerSec);
}

bool CAvAudioDecoder::FillPending()
{
    const size_t blockAlign = m_pcm.nBlockAlign;
    m_audioFresh = false;
    while (!m_ended)
    {
        if (!DecodeNext())
        {
            m_ended = true;
            return false;
        }
        // A frame whose layout changed mid-stream (some broadcasts do) gets a new converter to
        // the same output format.
        if (m_frame->sample_rate != m_inRate || m_frame->format != m_inFormat || !SameLayout(m_frame->ch_layout, m_inLayout))
        {
            if (m_frame->sample_rate <= 0 || m_frame->sample_rate > kMaxSampleRate || FAILED(MakeResampler(m_frame)))
            {
                av_frame_unref(m_frame);
                continue;
            }
        }
        const int samples = m_frame->nb_samples;
        if (samples <= 0)
            continue;
        const int room = std::max(swr_get_out_samples(m_swr, samples), samples);
        std::vector<uint8_t> converted(static_cast<size_t>(room) * blockAlign);
        uint8_t* out = converted.data();
        const int got = swr_convert(m_swr, &out, room, const_cast<const uint8_t**>(m_frame->extended_data), samples);
        const STREAM_TIME frameTime = FrameTime(m_frame);
        av_frame_unref(m_frame);
        if (got <= 0)
            continue;
        converted.resize(static_cast<size_t>(got) * blockAlign);
        size_t skip = 0;
        if (m_alignTo >= 0)
        {
            const int64_t frameStart =
                frameTime != kNoFrameTime ? av_rescale(frameTime, m_pcm.nSamplesPerSec, 10000000) : m_alignTo;
            if (frameStart + got <= m_alignTo)
                continue;
            skip = static_cast<size_t>(std::max<int64_t>(m_alignTo - frameStart, 0));
            // A frame that starts after the time (sound resuming after a gap, or a decoder that
            // stamps its frames after their packets, as WMA's do) is led in by silence.
            const int64_t gap = frameStart - m_alignTo;
            const bool ledIn = gap > 0 && gap <= int64_t{kMostLeadingSilenceSeconds} * m_pcm.nSamplesPerSec;
            if (ledIn)
                m_leadIn += gap;
            m_position = gap > 0 && !ledIn ? frameStart : m_alignTo;
            m_alignTo = -1;
        }
        const int64_t silence = m_leadIn;
        m_leadIn = 0;
        m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(m_pendingOffset));
        m_pendingOffset = 0;
        // 8-bit samples are unsigned: their silence is the middle value.
        m_pending.insert(m_pending.end(), static_cast<size_t>(silence) * blockAlign,
                         m_pcm.wBitsPerSample == 8 ? uint8_t{0x80} : uint8_t{0});
        m_pending.insert(m_pending.end(), converted.begin() + static_cast<std::ptrdiff_t>(skip * blockAlign), converted.end());
        return true;
    }
    return false;
}

HRESULT CAvAudioDecoder::Read(uint8_t* destination, uint32_t bytes, uint32_t* got)
{
    if (!destination || !got)
        return E_POINTER;
    *got = 0;
    if (!m_codec)
        return E_FAIL;
    const uint32_t blockAlign = m_pcm.nBlockAlign;
    bytes -= bytes % blockAlign;
    uint32_t done = 0;
    while (done < bytes)
    {
        if (m_pendingOffset == m_pending.size() && !FillPending())
            break;
        const auto n = static_cast<uint32_t>(std::min<size_t>(bytes - done, m_pending.size() - m_pendingOffset));
        std::memcpy(destination + done, m_pending.data() + m_pendingOffset, n);
        m_pendingOffset += n;
        done += n;
    }
    m_position += done / blockAlign;
    *got = done;
    return S_OK;
}

HRESULT CAvAudioDecoder::Seek(STREAM_TIME t)
{
    if (!m_codec)
        return E_FAIL;
    t = std::max<STREAM_TIME>(t, 0);
    if (t == 0 && m_audioFresh)
        return S_OK;
    const int64_t sample = av_rescale(t, m_pcm.nSamplesPerSec, 10000000);
    if (sample > 0 && sample < m_startSample)
    {
        // Before the sound starts: from its first sample, after the silence left before it.
        const HRESULT hr = Open(m_path, m_stereo16, m_streamIndexAsked);
        if (FAILED(hr))
            return hr;
        m_audioFresh = false;
        m_leadIn = m_startSample - sample;
        m_position = sample;
        return S_OK;
    }
    // The decoder is entered a little before the time, so that the first samples handed out have
    // the history of the frames before them (overlapped transforms, a bit reservoir) and are the
    // ones a decode from the start gives.
    if (t == 0 || !SeekDemuxer(std::max<STREAM_TIME>(t - kSoundSeekPreroll, 0)))
    {
        // From the start, a fresh open gives exactly the samples of a plain decode (encoder delay
        // trimmed as the file says); files that cannot seek are decoded on from the start.
        const HRESULT hr = Open(m_path, m_stereo16, m_streamIndexAsked);
        if (FAILED(hr) || t == 0)
            return hr;
    }
    else
    {
        swr_close(m_swr);
        if (swr_init(m_swr) < 0)
            return E_FAIL;
    }
    m_pending.clear();
    m_pendingOffset = 0;
    m_ended = false;
    m_audioFresh = false;
    m_leadIn = 0;
    m_alignTo = av_rescale(t, m_pcm.nSamplesPerSec, 10000000);
    m_position = m_alignTo;
    return S_OK;
}

// ---- pictures ----

CAvVideoDecoder::~CAvVideoDecoder()
{
    for (AVFrame* f : m_queue)
        av_frame_free(&f);
    av_frame_free(&m_last);
    av_frame_free(&m_scaled);
    sws_freeContext(m_sws);
}

HRESULT CAvVideoDecoder::Open(const std::string& path, int streamIndex)
{
    for (AVFrame* f : m_queue)
        av_frame_free(&f);
    m_queue.clear();
    m_times.clear();
    m_lastTime = -1;
    m_lastDecodedTime = -1;
    m_fresh = true;
    av_frame_free(&m_last);
    HRESULT hr = OpenStream(path, true, streamIndex);
    if (FAILED(hr))
        return hr;
    const AVStream* stream = m_format->streams[m_stream];
    m_width = m_codec->width;
    m_height = m_codec->height;
    if (m_width <= 0 || m_height <= 0 || m_width > kMaxFrameSide || m_height > kMaxFrameSide)
    {
        CloseStream();
        return E_FAIL;
    }
    const AVRational rate = stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0 ? stream->avg_frame_rate
                                                                                                : stream->r_frame_rate;
    const bool known = rate.num > 0 && rate.den > 0;
    m_timePerFrame = known ? av_rescale(10000000, rate.den, rate.num) : 0;
    m_rateNumerator = known ? rate.num : 0;
    m_rateDenominator = known ? rate.den : 0;
    // The container's or the stream's own (a DV frame's header, an AVI's vprp), reduced; shapes
    // no picture has are not trusted.
    AVRational sample = av_guess_sample_aspect_ratio(m_format, m_format->streams[m_stream], nullptr);
    if (sample.num > 0 && sample.den > 0 && sample.num <= 16LL * sample.den && sample.den <= 16LL * sample.num)
        av_reduce(&sample.num, &sample.den, sample.num, sample.den, 1 << 16);
    else
        sample = AVRational{1, 1};
    m_sampleAspectNumerator = sample.num;
    m_sampleAspectDenominator = sample.den;
    return S_OK;
}

bool CAvVideoDecoder::Fill(size_t count)
{
    while (m_queue.size() < count)
    {
        m_fresh = false;
        if (!DecodeNext())
            return false;
        STREAM_TIME t = FrameTime(m_frame);
        // Frames without a time follow the one before.
        if (t == kNoFrameTime)
            t = m_lastDecodedTime < 0 ? 0 : m_lastDecodedTime + std::max<STREAM_TIME>(m_timePerFrame, 1);
        m_lastDecodedTime = t;
        AVFrame* copy = av_frame_alloc();
        if (!copy)
            return false;
        av_frame_move_ref(copy, m_frame);
        m_queue.push_back(copy);
        m_times.push_back(t);
    }
    return true;
}

void CAvVideoDecoder::ClearQueue()
{
    for (AVFrame* f : m_queue)
        av_frame_free(&f);
    m_queue.clear();
    m_times.clear();
    m_lastDecodedTime = -1;
}

void CAvVideoDecoder::PopFront()
{
    av_frame_free(&m_queue.front());
    m_queue.pop_front();
    m_times.pop_front();
}

HRESULT CAvVideoDecoder::Seek(STREAM_TIME t)
{
    if (!m_codec)
        return E_FAIL;
    t = std::max<STREAM_TIME>(t, 0);
    av_frame_free(&m_last);
    const STREAM_TIME from = !m_times.empty() ? m_times.front() : m_lastDecodedTime;
    // A decoder that has read nothing yet stands at the start already.
    const bool onward = (from >= 0 && from <= t && t - from < kForwardDecodeLimit) || (m_fresh && t == 0);
    if (!onward)
    {
        ClearQueue();
        // Some indexes put the key frame before t too late; aim further back until the first
        // frame decoded starts at or before t, and in the end decode from the start.
        for (STREAM_TIME back : {STREAM_TIME{0}, STREAM_TIME{10000000}, STREAM_TIME{50000000}, t})
        {
            if (back == t || !SeekDemuxer(t - std::min(back, t)))
            {
                const HRESULT hr = Open(m_path, m_stream);
                if (FAILED(hr))
                    return hr;
                break;
            }
            if (!Fill(1) || m_times.front() <= t)
                break;
            ClearQueue();
        }
    }
    for (;;)
    {
        Fill(2);
        if (m_queue.size() >= 2 && m_times[1] <= t)
        {
            PopFront();
            continue;
        }
        break;
    }
    return m_queue.empty() ? S_FALSE : S_OK;
}

HRESULT CAvVideoDecoder::NextFrameTime(STREAM_TIME t, bool edgeOk, STREAM_TIME* next)
{
    if (!next)
        return E_POINTER;
    if (!m_codec)
        return E_FAIL;
    // Stepping on from the frame last handed out needs no seek: the next start is ahead.
    if (m_lastTime >= 0 && m_lastTime <= t && t - m_lastTime < kForwardDecodeLimit)
    {
        if (edgeOk && m_lastTime == t)
        {
            *next = t;
            return S_OK;
        }
        for (;;)
        {
            if (m_queue.empty() && !Fill(1))
                return S_FALSE;
            if (m_times.front() > t || (edgeOk && m_times.front() == t))
            {
                *next = m_times.front();
                return S_OK;
            }
            PopFront();
        }
    }
    HRESULT hr = Seek(t);
    if (FAILED(hr))
        return hr;
    if (edgeOk && !m_times.empty() && m_times.front() >= t)
    {
        *next = m_times.front();
        return S_OK;
    }
    Fill(2);
    for (size_t i = 0; i < m_times.size(); ++i)
        if (m_times[i] > t)
        {
            *next = m_times[i];
            return S_OK;
        }
    return S_FALSE;
}

HRESULT CAvVideoDecoder::ReadFrame(const SVideoFrameBuffer& to, STREAM_TIME* time)
{
    if (!m_codec)
        return E_FAIL;
    if (m_queue.empty() && !Fill(1))
        return S_FALSE;
    const HRESULT hr = Convert(m_queue.front(), to);
    m_lastTime = m_times.front();
    if (time)
        *time = m_lastTime;
    // Kept for ReadFrameDue to give again (a reference, not a copy).
    if (!m_last)
        m_last = av_frame_alloc();
    if (m_last)
    {
        av_frame_unref(m_last);
        av_frame_move_ref(m_last, m_queue.front());
    }
    PopFront();
    return hr;
}

HRESULT CAvVideoDecoder::ReadFrameDue(const SVideoFrameBuffer& to, STREAM_TIME clock, STREAM_TIME* time)
{
    if (!m_codec)
        return E_FAIL;
    if (m_queue.empty() && !Fill(1))
        return S_FALSE;
    const STREAM_TIME early = m_times.front() - clock;
    if (m_timePerFrame > 0 && early > m_timePerFrame / 2 && early <= STREAM_TIME{kMostLeadingSilenceSeconds} * 10000000)
    {
        const HRESULT hr = Convert(m_last ? m_last : m_queue.front(), to);
        if (time)
            *time = clock;
        return hr;
    }
    return ReadFrame(to, time);
}

HRESULT CAvVideoDecoder::Convert(const AVFrame* frame, const SVideoFrameBuffer& to)
{
    if (to.width <= 0 || to.height <= 0 || !to.planes[0])
        return E_INVALIDARG;
    const bool yuv = to.format == SVideoFrameBuffer::eFormat::Yuv422Planar;
    if (yuv && (!to.planes[1] || !to.planes[2]))
        return E_INVALIDARG;
    const AVPixelFormat target = yuv ? AV_PIX_FMT_YUV422P : AV_PIX_FMT_BGR0;
    // The full-range ("J") formats are the plain ones with the range set apart; naming them
    // plainly lets the scaler keep its context from frame to frame.
    bool jpegRange = frame->color_range == AVCOL_RANGE_JPEG;
    auto source = static_cast<AVPixelFormat>(frame->format);
    switch (source)
    {
    case AV_PIX_FMT_YUVJ420P: source = AV_PIX_FMT_YUV420P; jpegRange = true; break;
    case AV_PIX_FMT_YUVJ422P: source = AV_PIX_FMT_YUV422P; jpegRange = true; break;
    case AV_PIX_FMT_YUVJ444P: source = AV_PIX_FMT_YUV444P; jpegRange = true; break;
    case AV_PIX_FMT_YUVJ440P: source = AV_PIX_FMT_YUV440P; jpegRange = true; break;
    case AV_PIX_FMT_YUVJ411P: source = AV_PIX_FMT_YUV411P; jpegRange = true; break;
    default: break;
    }
    m_sws = sws_getCachedContext(m_sws, frame->width, frame->height, source, to.width, to.height, target,
                                 SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!m_sws)
        return E_FAIL;
    // The frame's own matrix and range, as the command-line tools use them.
    const int space = frame->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709
                      : frame->colorspace == AVCOL_SPC_SMPTE240M ? SWS_CS_SMPTE240M
                      : frame->colorspace == AVCOL_SPC_BT2020_NCL || frame->colorspace == AVCOL_SPC_BT2020_CL ? SWS_CS_BT2020
                      : SWS_CS_DEFAULT;
    int* inverse = nullptr;
    int* table = nullptr;
    int srcRange = 0;
    int dstRange = 0;
    int brightness = 0;
    int contrast = 0;
    int saturation = 0;
    if (sws_getColorspaceDetails(m_sws, &inverse, &srcRange, &table, &dstRange, &brightness, &contrast, &saturation) >= 0)
    {
        const int fullRange = jpegRange ? 1 : srcRange;
        sws_setColorspaceDetails(m_sws, sws_getCoefficients(space), fullRange, sws_getCoefficients(SWS_CS_DEFAULT),
                                 dstRange, brightness, contrast, saturation);
    }
    // The scaler stores whole blocks of up to 16 pixels: a row whose width is not a multiple of
    // them runs up to 60 bytes past its end, and on the last row past the end of the caller's
    // picture. It writes into a frame of rows padded to 64 bytes, whose pixels are copied out.
    if (!m_scaled || m_scaled->width != to.width || m_scaled->height != to.height || m_scaled->format != target)
    {
        av_frame_free(&m_scaled);
        m_scaled = av_frame_alloc();
        if (!m_scaled)
            return E_OUTOFMEMORY;
        m_scaled->width = to.width;
        m_scaled->height = to.height;
        m_scaled->format = target;
        if (av_frame_get_buffer(m_scaled, 64) < 0)
        {
            av_frame_free(&m_scaled);
            return E_OUTOFMEMORY;
        }
    }
    const int rows = sws_scale(m_sws, frame->data, frame->linesize, 0, frame->height, m_scaled->data, m_scaled->linesize);
    if (rows <= 0)
        return E_FAIL;
    const int planeCount = yuv ? 3 : 1;
    for (int plane = 0; plane < planeCount; ++plane)
    {
        const int rowBytes = !yuv ? to.width * 4 : plane == 0 ? to.width : (to.width + 1) / 2;
        const int pitch = to.pitches[plane];
        if (pitch < rowBytes)
            return E_INVALIDARG;
        for (int y = 0; y < to.height; ++y)
            std::memcpy(to.planes[plane] + static_cast<ptrdiff_t>(y) * pitch,
                        m_scaled->data[plane] + static_cast<ptrdiff_t>(y) * m_scaled->linesize[plane],
                        static_cast<size_t>(rowBytes));
    }
    return S_OK;
}

} // namespace avmedia

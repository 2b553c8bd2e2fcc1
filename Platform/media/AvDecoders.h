#pragma once
// FFmpeg decoders behind the stream and movie stand-ins; only Platform/media includes this.
// Each decoder opens the file on its own, so sound and pictures of one file move independently.
// Times are 100-ns units from the clip's start: the file's first picture, or in a file of sound
// alone its first sound.

#include "Platform/media/MediaTypes.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;
struct SwsContext;

namespace avmedia {

// Once per process, before any file is opened: the libraries log errors only and allocate no
// block beyond a bound, so that a tiny file cannot make them ask for gigabytes.
void LimitLibraries();

// Which FFmpeg stream a decoder reads, with what it knows before decoding.
struct SStreamInfo
{
    int index = -1;
    bool isVideo = false;
    bool enabled = true;        // the container marks the track as enabled (default)
    int64_t sampleCount = 0;    // packets (frames) the container declares, 0 when unknown
    STREAM_TIME duration = 0;   // the stream's own duration, 0 when unknown
};

// The file's streams and duration, read without decoding.
class CAvProbe
{
public:
    HRESULT Open(const std::string& path);
    STREAM_TIME Duration() const { return m_duration; }
    const std::vector<SStreamInfo>& Streams() const { return m_streams; }
    bool IsAvi() const { return m_isAvi; }
    // The video stream a reader picks by default (not cover art), -1 when none.
    int BestVideo() const { return m_bestVideo; }
    int BestAudio() const { return m_bestAudio; }

private:
    STREAM_TIME m_duration = 0;
    std::vector<SStreamInfo> m_streams;
    bool m_isAvi = false;
    int m_bestVideo = -1;
    int m_bestAudio = -1;
};

// Common to both decoders: the demuxer and codec of one stream.
class CAvStreamDecoder
{
public:
    CAvStreamDecoder() = default;
    CAvStreamDecoder(const CAvStreamDecoder&) = delete;
    CAvStreamDecoder& operator=(const CAvStreamDecoder&) = delete;
    virtual ~CAvStreamDecoder();

    STREAM_TIME Duration() const { return m_duration; }
    bool CanSeek() const;

protected:
    // streamIndex -1 takes the best stream of the kind.
    HRESULT OpenStream(const std::string& path, bool video, int streamIndex);
    void CloseStream();
    // The next decoded frame of the stream into m_frame; false at the end or on a decoder failure.
    bool DecodeNext();
    // Backward seek of the demuxer to a key frame at or before t, decoder flushed.
    bool SeekDemuxer(STREAM_TIME t);
    // The frame's start on the clip's clock (before the clip: negative); kNoFrameTime when the
    // frame has no stamp.
    STREAM_TIME FrameTime(const AVFrame* frame) const;
    static constexpr STREAM_TIME kNoFrameTime = INT64_MIN;
    // Where the decoded stream begins on the file's stamps (µs), AV_NOPTS_VALUE when unknown.
    int64_t StreamStartUs() const;

    std::string m_path;
    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_codec = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    int m_stream = -1;
    bool m_demuxEnded = false;
    STREAM_TIME m_duration = 0;
    int64_t m_originUs = 0; // the clip's start on the file's stamps, in microseconds
    std::vector<int64_t> m_startsUs; // where each stream of the file begins (µs)
    std::string m_startsPath;        // the file m_startsUs were found in
};

// PCM out of the stream's audio: the source's rate, 16 bits (8 for 8-bit sources unless
// stereo16 is asked), mono stays mono, more channels are mixed down to stereo. The sound is read
// on the clip's clock: a stream that starts after the first picture is led in by silence, and one
// that starts before it is read from the picture's time, so that sample n is always the one at
// n / rate from the clip's start.
class CAvAudioDecoder final : public CAvStreamDecoder
{
public:
    CAvAudioDecoder();
    ~CAvAudioDecoder() override;
    HRESULT Open(const std::string& path, bool stereo16, int streamIndex = -1);
    const WAVEFORMATEX& Format() const { return m_pcm; }
    // Up to bytes of whole sample frames; fewer only at the end of the sound (0 once it is over).
    HRESULT Read(uint8_t* destination, uint32_t bytes, uint32_t* got);
    // The next Read starts at the sample at t (clamped to 0).
    HRESULT Seek(STREAM_TIME t);
    // The time of the next sample Read hands out.
    STREAM_TIME Time() const;

private:
    bool FillPending();
    // From the frame's layout, or the decoder's when frame is null, to the output format.
    HRESULT MakeResampler(const AVFrame* frame);

    WAVEFORMATEX m_pcm;
    bool m_stereo16 = false;
    int m_streamIndexAsked = -1;
    SwrContext* m_swr = nullptr;
    AVChannelLayout m_inLayout{};
    int m_inRate = 0;
    int m_inFormat = -1;
    std::vector<uint8_t> m_pending;
    size_t m_pendingOffset = 0;
    int64_t m_position = 0;     // sample frames before the next one handed out
    int64_t m_alignTo = -1;     // after a seek or before the clip: drop samples before this one
    int64_t m_startSample = 0;  // where the stream's first sample lies on the clip's clock
    int64_t m_leadIn = 0;       // silence still to hand out before the stream's first sample
    bool m_ended = false;
    bool m_audioFresh = false; // nothing read since the stream opened
};

// Frames of the stream's video, converted into the caller's memory.
class CAvVideoDecoder final : public CAvStreamDecoder
{
public:
    ~CAvVideoDecoder() override;
    HRESULT Open(const std::string& path, int streamIndex = -1);
    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    // From the container's average frame rate; 0 when unknown.
    STREAM_TIME TimePerFrame() const { return m_timePerFrame; }
    // That rate as pictures per second, numerator over denominator; 0/0 when unknown.
    int64_t RateNumerator() const { return m_rateNumerator; }
    int64_t RateDenominator() const { return m_rateDenominator; }
    // The shape of a sample, width over height (a DV frame's 16:15 or 64:45); 1:1 when unknown.
    int32_t SampleAspectNumerator() const { return m_sampleAspectNumerator; }
    int32_t SampleAspectDenominator() const { return m_sampleAspectDenominator; }
    // The next ReadFrame gives the frame shown at t: the last one starting at or before t (the
    // first frame when t lies before it, the last when t lies past the end).
    HRESULT Seek(STREAM_TIME t);
    // The next frame into the buffer, scaled to the buffer's size. S_FALSE at the end.
    HRESULT ReadFrame(const SVideoFrameBuffer& to, STREAM_TIME* time);
    // Reading on in order on a clock that steps a frame at a time: the frame due at `clock`. That
    // is the next frame, unless it starts more than half a frame after the clock (a gap in the
    // stamps, a stream that begins after the clip); then the frame handed out last is given again,
    // or before any since the last Open or Seek, the next one, which stays next. *time is the
    // frame's start, or the clock for a frame given again. S_FALSE at the end.
    HRESULT ReadFrameDue(const SVideoFrameBuffer& to, STREAM_TIME clock, STREAM_TIME* time);
    // The start of the first frame later than t, or of the first frame at all (edgeOk and t <= it).
    HRESULT NextFrameTime(STREAM_TIME t, bool edgeOk, STREAM_TIME* next);
    // The time of the last frame ReadFrame gave, -1 before any.
    STREAM_TIME LastTime() const { return m_lastTime; }

private:
    bool Fill(size_t count);
    void PopFront();
    void ClearQueue();
    HRESULT Convert(const AVFrame* frame, const SVideoFrameBuffer& to);

    int32_t m_width = 0;
    int32_t m_height = 0;
    STREAM_TIME m_timePerFrame = 0;
    int64_t m_rateNumerator = 0;
    int64_t m_rateDenominator = 0;
    int32_t m_sampleAspectNumerator = 1;
    int32_t m_sampleAspectDenominator = 1;
    std::deque<AVFrame*> m_queue;   // decoded, not yet handed out
    std::deque<STREAM_TIME> m_times;
    STREAM_TIME m_lastTime = -1;
    STREAM_TIME m_lastDecodedTime = -1;
    AVFrame* m_last = nullptr;   // the frame ReadFrame handed out last, none after Open or Seek
    SwsContext* m_sws = nullptr;
    AVFrame* m_scaled = nullptr; // the scaler's output, rows padded for its block stores
    bool m_fresh = false;
};

} // namespace avmedia

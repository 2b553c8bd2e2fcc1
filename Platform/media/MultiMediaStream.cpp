/*
 * Plays a file's sound and picture as samples the caller pulls: ask for streams, open the file,
 * get a stream interface, create a sample over a buffer, set the run state, then call Update for
 * each block or frame. One object acts as the whole and as both of its streams; samples pass their
 * buffer back to it, and it decodes into that buffer before Update returns. Sound and picture have
 * separate decoders but share the run state and the last reported time. A separate function reads
 * a frame count from an AVI header.
 */
#include "Platform/media/MultiMediaStream.h"

#include "Platform/media/AutoResetEvent.h"
#include "Platform/media/AvDecoders.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cstring>
#include <optional>

// Keeps the pointer without copying, so the memory must stay valid while samples are updated into
// it. A refused call leaves the previous buffer in place.
HRESULT CAudioData::SetBuffer(uint32_t size, uint8_t* data, uint32_t /*flags*/)
{
    if (size == 0 || !data)
        return E_INVALIDARG;
    m_data = data;
    m_size = size;
    // Nothing has been decoded into the new buffer yet; UpdateAudio sets the count after each
    // read.
    m_actual = 0;
    return S_OK;
}

HRESULT CAudioData::SetFormat(const WAVEFORMATEX* format)
{
    if (!format)
        return E_POINTER;
    m_format = *format;
    return S_OK;
}

HRESULT CAudioData::GetInfo(uint32_t* length, uint8_t** data, uint32_t* actual) const
{
    if (length)
        *length = m_size;
    if (data)
        *data = m_data;
    if (actual)
        *actual = m_actual;
    return S_OK;
}

namespace {

class CMultiMediaStream;

// Holds references to the stream object and the caller's audio data, so both must outlive the
// sample.
class CAudioSample final : public IStreamSample
{
public:
    CAudioSample(CMultiMediaStream& owner, CAudioData& data) : m_owner(owner), m_data(data) {}
    HRESULT Update(uint32_t flags, CAutoResetEvent* event) override;

private:
    CMultiMediaStream& m_owner;
    CAudioData& m_data;
};

// Copies the surface description, but its plane pointers still lead to the caller's pixels, which
// must stay valid as long as frames are read. The stream object must outlive the sample too.
class CVideoSample final : public IDirectDrawStreamSample
{
public:
    CVideoSample(CMultiMediaStream& owner, const SVideoFrameBuffer& surface) : m_owner(owner), m_surface(surface) {}
    HRESULT Update(uint32_t flags, CAutoResetEvent* event) override;
    HRESULT GetSurface(SVideoFrameBuffer* surface, RECT* rect) override
    {
        if (surface)
            *surface = m_surface;
        if (rect)
            *rect = {0, 0, m_surface.width, m_surface.height};
        return S_OK;
    }

private:
    CMultiMediaStream& m_owner;
    SVideoFrameBuffer m_surface;
};

class CMultiMediaStream final : public IAMMultiMediaStream, public IAudioMediaStream, public IDirectDrawMediaStream
{
public:
    HRESULT Initialize(STREAM_TYPE type, uint32_t /*flags*/) override
    {
        return type == STREAMTYPE_READ ? S_OK : E_INVALIDARG;
    }

    // Only marks what OpenFile should look for, so it has to come before it. Any purpose other
    // than MSPID_PrimaryAudio counts as video.
    HRESULT AddMediaStream(MSPID purpose, uint32_t /*flags*/) override
    {
        (purpose == MSPID_PrimaryAudio ? m_wantAudio : m_wantVideo) = true;
        return S_OK;
    }

    HRESULT OpenFile(const char* path, uint32_t flags) override
    {
        if (!path)
            return E_POINTER;
        if (!m_wantAudio && !m_wantVideo)
            return MS_E_NOSTREAM;
        // One usable stream is enough: a file with picture but no sound opens even when both were
        // asked for. A decoder that fails to open is reset, since its presence is what the other
        // methods test.
        bool any = false;
        if (m_wantAudio)
        {
            m_audio.emplace();
            if (FAILED(m_audio->Open(path, false)))
                m_audio.reset();
            any |= m_audio.has_value();
        }
        if (m_wantVideo)
        {
            m_video.emplace();
            if (FAILED(m_video->Open(path)))
                m_video.reset();
            any |= m_video.has_value();
        }
        if (!any)
            return E_FAIL;
        m_videoClock = 0;
        m_state = (flags & AMMSF_RUN) ? STREAMSTATE_RUN : STREAMSTATE_STOP;
        return S_OK;
    }

    // Null tells the caller that the file has no such stream. The per-stream methods use their
    // decoder without testing it, so they rely on being reached through a pointer from here, after
    // OpenFile.
    IAudioMediaStream* GetAudioMediaStream() override { return m_audio ? this : nullptr; }
    IDirectDrawMediaStream* GetDirectDrawMediaStream() override { return m_video ? this : nullptr; }

    HRESULT SetState(STREAM_STATE state) override
    {
        if (!m_audio && !m_video)
            return E_FAIL;
        m_state = state;
        return S_OK;
    }

    HRESULT GetState(STREAM_STATE* state) override
    {
        if (!state)
            return E_POINTER;
        *state = m_state;
        return S_OK;
    }

    HRESULT Seek(STREAM_TIME t) override
    {
        if (!m_audio && !m_video)
            return E_FAIL;
        if (m_audio && FAILED(m_audio->Seek(t)))
            return E_FAIL;
        if (m_video && FAILED(m_video->Seek(t)))
            return E_FAIL;
        m_time = t;
        // The picture clock starts again at the target so that the next frame is due there; a
        // negative target counts as 0 for it.
        m_videoClock = std::max<STREAM_TIME>(t, 0);
        return S_OK;
    }

    HRESULT GetDuration(STREAM_TIME* duration) override
    {
        if (!duration)
            return E_POINTER;
        // With both streams present, the sound's length is the one reported.
        if (!m_audio && !m_video)
            return E_FAIL;
        *duration = m_audio ? m_audio->Duration() : m_video->Duration();
        return S_OK;
    }

    HRESULT GetTime(STREAM_TIME* time) override
    {
        if (!time)
            return E_POINTER;
        *time = m_time;
        return S_OK;
    }

    bool CanSeekAbsolute() override
    {
        return (m_video && m_video->CanSeek()) || (m_audio && m_audio->CanSeek());
    }

    // IAudioMediaStream
    HRESULT GetFormat(WAVEFORMATEX* format) override
    {
        if (!format)
            return E_POINTER;
        *format = m_audio->Format();
        return S_OK;
    }

    HRESULT CreateSample(CAudioData* data, uint32_t /*flags*/, std::unique_ptr<IStreamSample>* sample) override
    {
        if (!data || !sample)
            return E_POINTER;
        uint32_t size = 0;
        uint8_t* buffer = nullptr;
        data->GetInfo(&size, &buffer, nullptr);
        const WAVEFORMATEX& want = data->Format();
        const WAVEFORMATEX& have = m_audio->Format();
        // Samples are decoded straight into the buffer with no conversion, so the formats must
        // agree. The buffer must also hold at least one block, 4 bytes for 16-bit stereo, as a
        // read that yields 0 bytes is reported as the end of the stream.
        if (!buffer || want.nChannels != have.nChannels || want.wBitsPerSample != have.wBitsPerSample
            || want.nSamplesPerSec != have.nSamplesPerSec || size < have.nBlockAlign)
            return E_INVALIDARG;
        *sample = std::make_unique<CAudioSample>(*this, *data);
        return S_OK;
    }

    // IDirectDrawMediaStream
    HRESULT GetFormat(int32_t* width, int32_t* height) override
    {
        if (!width || !height)
            return E_POINTER;
        *width = m_video->Width();
        *height = m_video->Height();
        return S_OK;
    }

    // The value is written even when it is not positive; E_FAIL then says that the file gives no
    // usable frame time.
    HRESULT GetTimePerFrame(STREAM_TIME* time) override
    {
        if (!time)
            return E_POINTER;
        *time = m_video->TimePerFrame();
        return *time > 0 ? S_OK : E_FAIL;
    }

    HRESULT GetFrameRate(int64_t* numerator, int64_t* denominator) override
    {
        if (!numerator || !denominator)
            return E_POINTER;
        *numerator = m_video->RateNumerator();
        *denominator = m_video->RateDenominator();
        return *numerator > 0 && *denominator > 0 ? S_OK : E_FAIL;
    }

    HRESULT GetSampleAspect(int32_t* numerator, int32_t* denominator) override
    {
        if (!numerator || !denominator)
            return E_POINTER;
        *numerator = m_video->SampleAspectNumerator();
        *denominator = m_video->SampleAspectDenominator();
        return S_OK;
    }

    HRESULT CreateSample(const SVideoFrameBuffer& surface, uint32_t /*flags*/,
                         std::unique_ptr<IDirectDrawStreamSample>* sample) override
    {
        if (!sample)
            return E_POINTER;
        // Only the first plane is checked, as a Bgrx32 surface has no others.
        if (surface.width <= 0 || surface.height <= 0 || !surface.planes[0])
            return E_INVALIDARG;
        *sample = std::make_unique<CVideoSample>(*this, surface);
        return S_OK;
    }

    HRESULT UpdateAudio(CAudioData& data, CAutoResetEvent* event)
    {
        if (m_state != STREAMSTATE_RUN)
            return MS_E_NOTRUNNING;
        uint32_t size = 0;
        uint8_t* buffer = nullptr;
        // Fetched anew on each update, so a buffer set between two updates is used from the next
        // one on.
        data.GetInfo(&size, &buffer, nullptr);
        // Taken before the read, which moves the decoder on, so GetTime gives the start of the
        // block just delivered and not its end.
        m_time = m_audio->Time();
        uint32_t got = 0;
        const HRESULT hr = m_audio->Read(buffer, size, &got);
        data.SetActual(got);
        if (FAILED(hr))
            return hr;
        // The end shows as a successful read of 0 bytes. The event is not set then or on failure,
        // so a caller must check the result before waiting on it.
        if (got == 0)
            return MS_S_ENDOFSTREAM;
        if (event)
            event->Set();
        return S_OK;
    }

    HRESULT UpdateVideo(const SVideoFrameBuffer& surface, CAutoResetEvent* event)
    {
        if (m_state != STREAMSTATE_RUN)
            return MS_E_NOTRUNNING;
        // Each update is a frame later on the clip's clock, so that pictures after a gap in the
        // stamps (frames the file left out) come at their time and not at once.
        STREAM_TIME t = 0;
        const HRESULT hr = m_video->ReadFrameDue(surface, m_videoClock, &t);
        // S_FALSE passes as success in FAILED, so the end has to be tested by itself before the
        // surface is taken as filled.
        if (hr == S_FALSE)
            return MS_S_ENDOFSTREAM;
        if (FAILED(hr))
            return hr;
        m_time = t;
        // The larger of clock and stamp keeps the clock from running back. At 400000 units per
        // frame and a clock of 400000, a frame stamped 350000 moves it to 800000, and one stamped
        // 1200000 moves it to 1600000.
        m_videoClock = std::max(m_videoClock, t) + m_video->TimePerFrame();
        if (event)
            event->Set();
        return S_OK;
    }

private:
    bool m_wantAudio = false;
    bool m_wantVideo = false;
    std::optional<avmedia::CAvAudioDecoder> m_audio;
    std::optional<avmedia::CAvVideoDecoder> m_video;
    STREAM_STATE m_state = STREAMSTATE_STOP;
    // Start of the last block or frame delivered, or the last seek target. Sound and picture
    // updates both write it, so the latest one wins.
    STREAM_TIME m_time = 0;
    STREAM_TIME m_videoClock = 0; // where the next video update lies on the clip's clock
};

HRESULT CAudioSample::Update(uint32_t /*flags*/, CAutoResetEvent* event)
{
    return m_owner.UpdateAudio(m_data, event);
}

HRESULT CVideoSample::Update(uint32_t /*flags*/, CAutoResetEvent* event)
{
    return m_owner.UpdateVideo(m_surface, event);
}

} // namespace

std::unique_ptr<IAMMultiMediaStream> CreateMultiMediaStream()
{
    return std::make_unique<CMultiMediaStream>();
}

// Gives 0 for a null path, a file that does not open as AVI, or one without a video stream, so 0
// does not tell these cases apart.
int64_t GetAviVideoFrameCount(const char* path)
{
    if (!path)
        return 0;
    avmedia::LimitLibraries();
    AVFormatContext* format = nullptr;
    // Naming the demuxer makes FFmpeg open the file as AVI instead of detecting its format.
    const AVInputFormat* avi = av_find_input_format("avi");
    if (!avi || avformat_open_input(&format, path, avi, nullptr) < 0)
        return 0;
    int64_t count = 0;
    // The header's frame count of the first video stream; no stream information is probed.
    for (unsigned i = 0; i < format->nb_streams; ++i)
        if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
        {
            // FFmpeg leaves this at 0 when the count is unknown; the maximum also turns a negative
            // value into 0.
            count = std::max<int64_t>(format->streams[i]->nb_frames, 0);
            break;
        }
    // The loop leaves by break and not by return, so the opened context is closed whether or not a
    // video stream was found.
    avformat_close_input(&format);
    return count;
}

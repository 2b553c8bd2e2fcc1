#pragma once
// Stand-in for the multimedia-stream interfaces of the platform's media framework: a file read
// as one primary audio or video stream, with samples updated into the caller's memory.
// Backed by FFmpeg. Objects are owned through unique_ptr; a sample must not outlive its stream,
// nor a stream its multimedia stream. One thread at a time.

#include "Platform/media/MediaTypes.h"

#include <cstdint>
#include <memory>

class CAutoResetEvent;

enum STREAM_TYPE
{
    STREAMTYPE_READ = 0,
};

enum STREAM_STATE
{
    STREAMSTATE_STOP = 0,
    STREAMSTATE_RUN = 1,
};

enum class MSPID
{
    PrimaryVideo,
    PrimaryAudio,
};
inline constexpr MSPID MSPID_PrimaryVideo = MSPID::PrimaryVideo;
inline constexpr MSPID MSPID_PrimaryAudio = MSPID::PrimaryAudio;

inline constexpr uint32_t AMMSF_NOGRAPHTHREAD = 0x1;
inline constexpr uint32_t AMMSF_NOCLOCK = 0x4;
inline constexpr uint32_t AMMSF_RUN = 0x8;

inline constexpr HRESULT MS_S_PENDING = 0x00040001;
inline constexpr HRESULT MS_S_ENDOFSTREAM = 0x00040003;
inline constexpr HRESULT MS_E_NOTRUNNING = static_cast<HRESULT>(0x80040411u);
inline constexpr HRESULT MS_E_NOSTREAM = static_cast<HRESULT>(0x80040404u);

// The caller's sample buffer and the format wanted in it.
class CAudioData
{
public:
    HRESULT SetBuffer(uint32_t size, uint8_t* data, uint32_t flags);
    HRESULT SetFormat(const WAVEFORMATEX* format);
    // The buffer, its size and the bytes the last update put there.
    HRESULT GetInfo(uint32_t* length, uint8_t** data, uint32_t* actual) const;

    const WAVEFORMATEX& Format() const { return m_format; }
    void SetActual(uint32_t actual) { m_actual = actual; }

private:
    uint8_t* m_data = nullptr;
    uint32_t m_size = 0;
    uint32_t m_actual = 0;
    WAVEFORMATEX m_format;
};

class IStreamSample
{
public:
    virtual ~IStreamSample() = default;
    // Fills the sample with the stream's next data. Completion is synchronous: on success the
    // event (when given) is set before the call returns. MS_S_ENDOFSTREAM when nothing is left,
    // MS_E_NOTRUNNING while the multimedia stream is stopped.
    virtual HRESULT Update(uint32_t flags, CAutoResetEvent* event) = 0;
};

class IAudioMediaStream
{
public:
    virtual ~IAudioMediaStream() = default;
    // The PCM the stream delivers: the source's rate and channels (at most two), 16 bits, or 8
    // for 8-bit sources.
    virtual HRESULT GetFormat(WAVEFORMATEX* format) = 0;
    // The sample fills data's buffer; data must outlive it. Its format must be the stream's.
    virtual HRESULT CreateSample(CAudioData* data, uint32_t flags, std::unique_ptr<IStreamSample>* sample) = 0;
};

class IDirectDrawStreamSample : public IStreamSample
{
public:
    // The memory the sample decodes into.
    virtual HRESULT GetSurface(SVideoFrameBuffer* surface, RECT* rect) = 0;
};

class IDirectDrawMediaStream
{
public:
    virtual ~IDirectDrawMediaStream() = default;
    // The frame size of the stream.
    virtual HRESULT GetFormat(int32_t* width, int32_t* height) = 0;
    // Fails when the file does not tell its frame rate.
    virtual HRESULT GetTimePerFrame(STREAM_TIME* time) = 0;
    // The same rate as pictures per second, numerator over denominator (30000/1001), which a time
    // per frame in 100-ns units can only round. Fails when the file does not tell it.
    virtual HRESULT GetFrameRate(int64_t* numerator, int64_t* denominator)
    {
        (void)numerator, (void)denominator;
        return E_NOTIMPL;
    }
    // The shape of one sample, width over height (16:15 for a PAL 4:3 DV frame); 1:1 when the file
    // says nothing.
    virtual HRESULT GetSampleAspect(int32_t* numerator, int32_t* denominator)
    {
        if (!numerator || !denominator)
            return E_POINTER;
        *numerator = *denominator = 1;
        return S_OK;
    }
    // Frames are converted (and scaled) into surface, whose memory must outlive the sample.
    virtual HRESULT CreateSample(const SVideoFrameBuffer& surface, uint32_t flags,
                                 std::unique_ptr<IDirectDrawStreamSample>* sample) = 0;
};

class IAMMultiMediaStream
{
public:
    virtual ~IAMMultiMediaStream() = default;
    virtual HRESULT Initialize(STREAM_TYPE type, uint32_t flags) = 0;
    // One primary stream of each purpose.
    virtual HRESULT AddMediaStream(MSPID purpose, uint32_t flags) = 0;
    // Opens the file (UTF-8 path) for the streams added; AMMSF_RUN also starts them.
    virtual HRESULT OpenFile(const char* path, uint32_t flags) = 0;
    // Null (MS_E_NOSTREAM) when the file has no stream of that purpose.
    virtual IAudioMediaStream* GetAudioMediaStream() = 0;
    virtual IDirectDrawMediaStream* GetDirectDrawMediaStream() = 0;
    virtual HRESULT SetState(STREAM_STATE state) = 0;
    virtual HRESULT GetState(STREAM_STATE* state) = 0;
    // The next update of every stream starts at t.
    virtual HRESULT Seek(STREAM_TIME t) = 0;
    virtual HRESULT GetDuration(STREAM_TIME* duration) = 0;
    // The time of the data the last update delivered (after a seek: the seek time).
    virtual HRESULT GetTime(STREAM_TIME* time) = 0;
    // Whether absolute seeking is possible (the seeking capabilities of the graph).
    virtual bool CanSeekAbsolute() = 0;
};

// The stand-in for creating the multimedia stream object.
std::unique_ptr<IAMMultiMediaStream> CreateMultiMediaStream();

// The frame count of the first video stream of an AVI file, as the AVI file functions give it
// from the file's header; 0 when the file does not open or says nothing.
int64_t GetAviVideoFrameCount(const char* path);

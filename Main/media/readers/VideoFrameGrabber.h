#pragma once
// Steps through the frames of a video file (AVI, WMV, MP4, MKV and whatever else the media
// stand-in decodes) and hands them out as pictures.

#include "Platform/media/MultiMediaStream.h"

#include <cstdint>
#include <memory>
#include <string>

class CImageBase;

// Constructed -> Open -> Seek / NextFrame / GetFrame / GrabNextFrame ... -> Close. One thread at
// a time; NextFrame blocks its caller while the frame decodes.
class CVideoFrameGrabber
{
public:
    CVideoFrameGrabber();
    ~CVideoFrameGrabber();
    CVideoFrameGrabber(const CVideoFrameGrabber&) = delete;
    CVideoFrameGrabber& operator=(const CVideoFrameGrabber&) = delete;

    // Opens the file and rewinds. *yuy2Request 1 asks for frames as YUV 4:2:2 (what YUY2
    // carries); on return it holds 1 when that mode is on. E_INVALIDARG for a null path.
    HRESULT Open(const char* path, int32_t* yuy2Request);
    // The next frame is the one shown at ms; *frameIndex (when wanted) is the index of the picture
    // whose time holds ms (PictureAt at the file's rate; 25 a second when the file does not tell it).
    HRESULT Seek(int64_t ms, int64_t* frameIndex);
    // Decodes the next frame into the sample picture. MS_S_ENDOFSTREAM after the last frame;
    // E_FAIL before Open.
    HRESULT NextFrame();
    // The sample picture (owned by the grabber, valid until Close): 32-bit blue-green-red-X, or
    // planar YUV 4:2:2 in YUY2 mode. E_FAIL without one or for a null pointer.
    HRESULT GetFrame(CImageBase** frame, bool raw);
    // NextFrame, then the frame converted and scaled into the caller's picture (the picture is
    // left alone unless NextFrame gave S_OK).
    HRESULT GrabNextFrame(CImageBase* picture);
    int64_t GetDuration();
    int64_t GetCurrentTime();
    // In 100-ns units; 0 when unknown.
    int64_t GetFrameDuration();
    HRESULT GetFrameSize(int32_t* width, int32_t* height) const;
    // The sample picture's bits per pixel; 32 without one.
    int32_t GetFrameBitCount() const;
    int32_t FitFrameSize(int32_t* width, int32_t* height, bool exact) const;
    bool CanSeek();
    void Close();

    // The pictures per second as a fraction (numerator over denominator): the file's own, else one
    // picture per frame duration, else 25. Exact where the frame duration is rounded (30000/1001).
    void GetFrameRate(int64_t* numerator, int64_t* denominator);
    // The shape of one sample, width over height; 1:1 when the file does not say.
    void GetSampleAspect(int32_t* numerator, int32_t* denominator);

    // The picture shown at ms at a rate of numerator / denominator pictures a second: picture n
    // from n * denominator / numerator seconds on (its start included). Counted with the fraction,
    // not a rounded duration, so that it stays exact however far into the file.
    static int64_t PictureAt(int64_t ms, int64_t numerator, int64_t denominator);

    // This platform's readers offer everything the newest framework did.
    static bool IsDirectX9Available();

    // Tests give a multimedia stream of their own; null restores the platform's.
    using Factory = std::unique_ptr<IAMMultiMediaStream> (*)();
    static void SetStreamFactoryForTesting(Factory factory);

private:
    HRESULT CreateSample();

    std::unique_ptr<IAMMultiMediaStream> m_stream;
    IDirectDrawMediaStream* m_videoStream = nullptr;
    std::unique_ptr<CImageBase> m_sampleImage;
    std::unique_ptr<IDirectDrawStreamSample> m_sample;
    std::string m_path;
    int64_t m_durationMs = 0;
    int64_t m_currentTime = 0;  // 100-ns units
    int64_t m_frameDuration = 0; // 100-ns units
    bool m_yuy2 = false;
    int32_t m_width = 0;
    int32_t m_height = 0;
    bool m_smallAvi = true;
    bool m_running = false;
};

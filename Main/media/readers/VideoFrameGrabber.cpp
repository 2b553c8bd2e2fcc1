/*
 * Decodes a video one frame at a time into a single picture in memory that the stream and the
 * grabber share. Open builds the chain in order: stream, video stream, then a sample bound to the
 * picture, after which the stream runs and is rewound. NextFrame has the sample decode into that
 * picture, GetFrame lends the picture out, and GrabNextFrame copies it into the caller's. Times
 * are kept in 100-ns units and cross the interface in milliseconds, while picture indexes come
 * from the rate as a fraction. Close takes the chain down again and restores the defaults that
 * Open relies on.
 */
#include "Main/media/readers/VideoFrameGrabber.h"

#include "Main/core/image/RasterImage.h"
#include "Main/core/image/Yuv.h"
#include "Main/core/io/PathFunctions.h"
#include "Main/media/readers/FrameCopy.h"
#include "Main/media/readers/FrameFit.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace {

// What the index of a frame is counted in when the file does not tell its frame rate.
constexpr int64_t kDefaultFrameDuration = 400000;

// Shared by all grabbers and read in Open, so a change affects only files opened afterwards.
CVideoFrameGrabber::Factory g_factory = nullptr;

// Extensions compare without regard to case; extension is given in lower case.
bool HasExtension(const std::string& path, std::string_view extension)
{
    const std::string_view found = FindExtension(path.c_str());
    // The four-iterator form also compares lengths, so a mere prefix does not match. The cast is
    // needed because tolower is undefined for negative char values, which bytes of non-ASCII names
    // can be.
    return std::equal(found.begin(), found.end(), extension.begin(), extension.end(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

} // namespace

CVideoFrameGrabber::CVideoFrameGrabber() = default;

CVideoFrameGrabber::~CVideoFrameGrabber()
{
    Close();
}

void CVideoFrameGrabber::SetStreamFactoryForTesting(Factory factory)
{
    g_factory = factory;
}

bool CVideoFrameGrabber::IsDirectX9Available()
{
    return true;
}

HRESULT CVideoFrameGrabber::Open(const char* path, int32_t* yuy2Request)
{
    // Rejected before Close, so a bad path leaves a file that is already open untouched.
    if (!path || !*path)
        return E_INVALIDARG;
    // Besides freeing the earlier file, this sets m_smallAvi to true; the checks below can only
    // clear it, so it must run before them.
    Close();
    try
    {
        // Paths are kept whole: file names are not limited to 260 characters here.
        m_path = path;
        if (!HasExtension(m_path, ".avi"))
            m_smallAvi = false;
        // Frames land in pictures in memory, not display surfaces: the grabber runs without a
        // display (on workers, in the tools), and the window layer copies a frame where it shows.
        m_yuy2 = yuy2Request && *yuy2Request == 1;
        m_stream = g_factory ? g_factory() : CreateMultiMediaStream();
        if (!m_stream)
            return E_FAIL;
        HRESULT hr = m_stream->Initialize(STREAMTYPE_READ, AMMSF_NOGRAPHTHREAD);
        if (SUCCEEDED(hr))
            hr = m_stream->AddMediaStream(MSPID_PrimaryVideo, 0);
        if (SUCCEEDED(hr))
            hr = m_stream->OpenFile(m_path.c_str(), AMMSF_NOCLOCK);
        if (FAILED(hr))
            return hr;
        m_videoStream = m_stream->GetDirectDrawMediaStream();
        if (!m_videoStream)
            return MS_E_NOSTREAM;
        hr = CreateSample();
        if (FAILED(hr))
            return hr;
        // Known only now, because CreateSample reads the frame size. A picture of exactly 320 x
        // 240 still counts as small.
        if (m_width > 320 || m_height > 240)
            m_smallAvi = false;
        if (m_smallAvi)
            m_stream->Seek(0);
        hr = m_stream->SetState(STREAMSTATE_RUN);
        if (FAILED(hr))
            return hr;
        // Set before the Seek below, which then stops the stream around the move and starts it
        // again.
        m_running = true;
        hr = Seek(0, nullptr);
        // Written after CreateSample has had its chance to fall back to RGB, so the caller learns
        // the mode in force and not the one asked for. The earlier error returns leave the
        // caller's value as it was.
        if (yuy2Request)
            *yuy2Request = m_yuy2 ? 1 : 0;
        return hr;
    }
    catch (...)
    {
        // Allocation failures from the path string or the pictures end here as a result code
        // instead of leaving through the HRESULT interface.
        return E_FAIL;
    }
}

// Reads the frame size, then creates a picture and a sample that decodes straight into its memory.
// YUV is tried first when asked for; if its buffer or its sample cannot be made, the RGB path
// takes over and m_yuy2 is cleared to match.
HRESULT CVideoFrameGrabber::CreateSample()
{
    HRESULT hr = m_videoStream->GetFormat(&m_width, &m_height);
    if (FAILED(hr))
        return hr;
    SVideoFrameBuffer surface;
    surface.width = m_width;
    surface.height = m_height;
    if (m_yuy2)
    {
        auto yuv = std::make_unique<CYUV>(m_width, m_height, eYuv422);
        yuv->videoRange = true; // the decoders hand out video frames in BT.601 range
        if (yuv->buffer)
        {
            surface.format = SVideoFrameBuffer::eFormat::Yuv422Planar;
            surface.planes[0] = yuv->buffer;
            surface.planes[1] = yuv->UPlane();
            surface.planes[2] = yuv->VPlane();
            surface.pitches[0] = yuv->yPitch;
            surface.pitches[1] = yuv->uPitch;
            surface.pitches[2] = yuv->vPitch;
            hr = m_videoStream->CreateSample(surface, 0, &m_sample);
            if (SUCCEEDED(hr))
            {
                // Moving the pointer does not move the pixels, so the plane addresses given to the
                // sample stay good. The picture has to live as long as the sample does.
                m_sampleImage = std::move(yuv);
                return hr;
            }
        }
        // Without a YUV picture the frames come as RGB and the mode is off.
        m_yuy2 = false;
    }
    auto rgb = std::make_unique<CRasterImage>(m_width, m_height, 32);
    if (!rgb->pixels)
        return E_OUTOFMEMORY;
    surface.format = SVideoFrameBuffer::eFormat::Bgrx32;
    surface.planes[0] = rgb->pixels;
    surface.pitches[0] = rgb->pitch;
    hr = m_videoStream->CreateSample(surface, 0, &m_sample);
    if (SUCCEEDED(hr))
        m_sampleImage = std::move(rgb);
    return hr;
}

HRESULT CVideoFrameGrabber::Seek(int64_t ms, int64_t* frameIndex)
{
    if (!m_stream)
        return E_FAIL;
    // Times before the start count as 0. For example, 40 ms becomes 400000 units.
    m_currentTime = std::max<int64_t>(ms, 0) * kStreamTimePerMs;
    HRESULT hr;
    if (m_running)
    {
        // A running stream is stopped for the move and set running again even if the seek fails;
        // the result handed back is that of the seek alone.
        m_stream->SetState(STREAMSTATE_STOP);
        hr = m_stream->Seek(m_currentTime);
        m_stream->SetState(STREAMSTATE_RUN);
    }
    else
    {
        hr = m_stream->Seek(m_currentTime);
    }
    if (frameIndex)
    {
        int64_t numerator = 0, denominator = 0;
        GetFrameRate(&numerator, &denominator);
        *frameIndex = PictureAt(std::max<int64_t>(ms, 0), numerator, denominator);
    }
    return hr;
}

void CVideoFrameGrabber::GetSampleAspect(int32_t* numerator, int32_t* denominator)
{
    int32_t n = 1, d = 1;
    // Both numbers fall back together, so a valid half is never paired with a default one.
    if (!m_videoStream || FAILED(m_videoStream->GetSampleAspect(&n, &d)) || n <= 0 || d <= 0)
        n = d = 1;
    *numerator = n;
    *denominator = d;
}

void CVideoFrameGrabber::GetFrameRate(int64_t* numerator, int64_t* denominator)
{
    int64_t n = 0, d = 0;
    if (!m_videoStream || FAILED(m_videoStream->GetFrameRate(&n, &d)) || n <= 0 || d <= 0)
    {
        // A duration rounded to 100 ns, or one from an AVI header's frame count; the rest of the
        // file counts 40 ms pictures.
        d = GetFrameDuration();
        if (d <= 0)
            d = kDefaultFrameDuration;
        // One second in 100-ns units over the frame duration gives the rate: 10000000 / 400000 is
        // 25 pictures a second.
        n = kStreamTimePerMs * 1000;
    }
    if (numerator)
        *numerator = n;
    if (denominator)
        *denominator = d;
}

int64_t CVideoFrameGrabber::PictureAt(int64_t ms, int64_t numerator, int64_t denominator)
{
    // Multiplying before the one division keeps the fraction exact, and with positive values the
    // division rounds down to the picture already showing. At 30000/1001, 33 ms gives 990000 /
    // 1001000 = 0 and 34 ms gives 1020000 / 1001000 = 1, as picture 1 starts at about 33.37 ms.
    if (ms <= 0 || numerator <= 0 || denominator <= 0)
        return 0;
    // Wide enough for any rate a file may give over any time.
    return static_cast<int64_t>(static_cast<__int128>(ms) * numerator / (static_cast<__int128>(denominator) * 1000));
}

HRESULT CVideoFrameGrabber::NextFrame()
{
    if (!m_sample)
        return E_FAIL;
    const HRESULT hr = m_sample->Update(0, nullptr);
    // An estimate that GetCurrentTime replaces with the stream's own time when it can get it; an
    // unknown duration adds nothing.
    m_currentTime += GetFrameDuration();
    return hr;
}

HRESULT CVideoFrameGrabber::GetFrame(CImageBase** frame, bool /*raw*/)
{
    if (!frame || !m_sample || !m_sampleImage)
        return E_FAIL;
    // Pictures in memory are never lost, so there is nothing to re-create or decode again.
    *frame = m_sampleImage.get();
    return S_OK;
}

HRESULT CVideoFrameGrabber::GrabNextFrame(CImageBase* picture)
{
    const HRESULT hr = NextFrame();
    // Not FAILED: the end of the stream is a success code, and passing it on would copy the last
    // picture again.
    if (hr != S_OK)
        return hr;
    CImageBase* frame = nullptr;
    if (FAILED(GetFrame(&frame, false)) || !picture)
        return E_FAIL;
    return CopyFrameInto(picture, frame) ? hr : E_FAIL;
}

int64_t CVideoFrameGrabber::GetDuration()
{
    STREAM_TIME duration = 0;
    // If the stream cannot tell, the last known duration is returned, which is 0 after Close.
    if (m_stream && SUCCEEDED(m_stream->GetDuration(&duration)))
        m_durationMs = duration / kStreamTimePerMs;
    return m_durationMs;
}

int64_t CVideoFrameGrabber::GetCurrentTime()
{
    STREAM_TIME time = 0;
    if (m_stream && SUCCEEDED(m_stream->GetTime(&time)))
        m_currentTime = time;
    return m_currentTime / kStreamTimePerMs;
}

int64_t CVideoFrameGrabber::GetFrameDuration()
{
    // Only a positive duration counts as cached; while it is unknown, each call asks again.
    if (m_frameDuration > 0)
        return m_frameDuration;
    STREAM_TIME perFrame = 0;
    if (!m_videoStream || FAILED(m_videoStream->GetTimePerFrame(&perFrame)))
        perFrame = 0;
    // An AVI whose stream gives no time per frame gets the average from its frame count: 10
    // seconds with 250 frames is 100000000 / 250 = 400000. The check on count also guards the
    // division.
    if (perFrame <= 0 && HasExtension(m_path, ".avi"))
    {
        const int64_t count = GetAviVideoFrameCount(m_path.c_str());
        STREAM_TIME duration = 0;
        if (count > 0 && m_stream && SUCCEEDED(m_stream->GetDuration(&duration)))
            perFrame = duration / count;
    }
    m_frameDuration = std::max<int64_t>(perFrame, 0);
    return m_frameDuration;
}

HRESULT CVideoFrameGrabber::GetFrameSize(int32_t* width, int32_t* height) const
{
    if (!width || !height)
        return E_FAIL;
    *width = m_width;
    *height = m_height;
    return S_OK;
}

int32_t CVideoFrameGrabber::GetFrameBitCount() const
{
    return m_sampleImage ? m_sampleImage->bpp : 32;
}

int32_t CVideoFrameGrabber::FitFrameSize(int32_t* width, int32_t* height, bool exact) const
{
    return FitFrameShrink(m_width, m_height, width, height, exact);
}

bool CVideoFrameGrabber::CanSeek()
{
    return m_stream && m_stream->CanSeekAbsolute();
}

void CVideoFrameGrabber::Close()
{
    // The sample goes first because it decodes into the picture's memory. m_videoStream is only
    // borrowed from m_stream, so it is cleared before its owner is released.
    m_sample.reset();
    m_sampleImage.reset();
    m_videoStream = nullptr;
    m_stream.reset();
    m_running = false;
    m_frameDuration = 0;
    m_durationMs = 0;
    m_currentTime = 0;
    m_width = 0;
    m_height = 0;
    m_yuy2 = false;
    m_smallAvi = true;
}

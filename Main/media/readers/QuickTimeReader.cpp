#include "Main/media/readers/QuickTimeReader.h"

#include "Main/core/image/RasterImage.h"
#include "Main/core/io/PathFunctions.h"
#include "Main/media/readers/FrameCopy.h"
#include "Main/media/readers/FrameFit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

namespace {

// The movie's stamps are the file's rounded to its units: a stamp this close to a time counts as
// at it, so a picture meant to start at a time is shown from it.
constexpr TimeValue kStampSlack = 2;

std::mutex g_quickTimeMutex;
bool g_quickTimeStarted = false;

} // namespace

bool InitQuickTime()
{
    std::lock_guard lock(g_quickTimeMutex);
    if (g_quickTimeStarted)
        return true;
    if (EnterMovies() != noErr)
        return false;
    g_quickTimeStarted = true;
    return true;
}

void TerminateQuickTime()
{
    std::lock_guard lock(g_quickTimeMutex);
    if (!g_quickTimeStarted)
        return;
    ExitMovies();
    g_quickTimeStarted = false;
}

CQuickTimeReader::CQuickTimeReader() = default;

CQuickTimeReader::~CQuickTimeReader()
{
    Close();
}

HRESULT CQuickTimeReader::Open(const char* path, int32_t mode)
{
    if (m_opened)
        return S_OK;
    if (!path || !InitQuickTime())
        return E_FAIL;
    try
    {
        // The path is kept whole: file names are not limited to 255 characters here.
        m_path = path;
        if (!FileExists(m_path.c_str()))
            return E_FAIL;
        const HRESULT hr = OpenMovie(mode);
        if (FAILED(hr))
        {
            Close();
            return hr;
        }
        m_opened = true;
        return S_OK;
    }
    catch (...)
    {
        Close();
        return E_FAIL;
    }
}

HRESULT CQuickTimeReader::OpenMovie(int32_t mode)
{
    if (CMovie::OpenMovieFile(m_path.c_str(), &m_movie) != noErr)
        return E_FAIL;
    // The enabled video track with the most samples, the first of equal ones.
    const int32_t tracks = m_movie->GetMovieTrackCount();
    int64_t mostSamples = -1;
    for (int32_t t = 1; t <= tracks; ++t)
        if (m_movie->GetTrackMediaType(t) == VideoMediaType && m_movie->IsTrackEnabled(t)
            && m_movie->GetMediaSampleCount(t) > mostSamples)
        {
            mostSamples = m_movie->GetMediaSampleCount(t);
            m_videoTrack = t;
        }
    if (m_videoTrack == 0 || m_movie->SetVideoTrack(m_videoTrack) != noErr)
        return E_FAIL;
    m_frameCount = std::max<int64_t>(mostSamples, 1);
    m_timeScale = m_movie->GetMovieTimeScale();
    m_movieDuration = m_movie->GetMovieDuration();
    if (m_timeScale <= 0 || m_movieDuration < 0)
        return E_FAIL;
    // The movie is read from its first picture on: sound that an edit list or a track offset puts
    // before it lies before the clip, sound that starts after it is led in by silence.
    m_videoStart = std::clamp<TimeValue>(m_movie->GetMovieNextInterestingTime(nextTimeMediaSample | nextTimeEdgeOK, 0, 1.0),
                                         0, m_movieDuration);
    const TimeValue length = m_movieDuration - m_videoStart;
    m_durationMs = static_cast<int64_t>(static_cast<double>(length) / static_cast<double>(m_timeScale) * 1000.0);
    // The pictures keep their own rate: the video track's samples over its own duration, not over
    // the movie's, which a sound running on past the pictures lengthens.
    const TimeValue trackDuration = m_movie->GetMediaDuration(m_videoTrack);
    m_pictureDuration = trackDuration > 0 ? std::min(trackDuration, length) : length;
    // A movie shorter than a millisecond counts as one, so the rate stays finite.
    const double pictureMs = static_cast<double>(m_pictureDuration) / static_cast<double>(m_timeScale) * 1000.0;
    m_frameRate = static_cast<double>(m_frameCount) * 1000.0 / std::max(pictureMs, 1.0);

    m_movie->GetMovieBox(&m_width, &m_height);
    // The frame lands in a picture in memory, which plays the part of the off-screen world: the
    // readers run without a display (on workers, in the tools), and the window layer's surfaces
    // take the picture where a frame is shown.
    m_framePicture = std::make_unique<CRasterImage>(m_width, m_height, 32);
    if (!m_framePicture->pixels)
        return E_FAIL;

    if (mode == 0 || mode == 2)
        for (int32_t t = 1; t <= tracks; ++t)
            if (m_movie->GetTrackMediaType(t) == SoundMediaType)
            {
                m_soundAvailable = OpenSound(t);
                break;
            }
    return S_OK;
}

bool CQuickTimeReader::OpenSound(int32_t track)
{
    if (m_movie->OpenSoundConverter(track, &m_converter) != noErr || !m_converter)
        return false;
    const WAVEFORMATEX& out = m_converter->OutputFormat();
    if (out.nChannels != 2 || out.wBitsPerSample != 16 || out.nSamplesPerSec == 0)
    {
        CloseSound();
        return false;
    }
    m_pcm = MakePcmFormat(2, out.nSamplesPerSec, 16);
    if (m_videoStart > 0 && m_converter->SetMediaTime(m_videoStart) != noErr)
    {
        CloseSound();
        return false;
    }
    for (std::vector<uint8_t>& buffer : m_outBuffers)
        buffer.assign(kMaxAudioReadSize, 0);
    m_readSize = kMaxAudioReadSize;
    m_soundEnded = false;
    return true;
}

void CQuickTimeReader::CloseSound()
{
    m_converter.reset();
    for (std::vector<uint8_t>& buffer : m_outBuffers)
        buffer = {};
    m_soundAvailable = false;
}

void CQuickTimeReader::Close()
{
    CloseSound();
    m_movie.reset();
    m_framePicture.reset();
    m_frameDrawn = false;
    m_shownUntil = -1;
    m_seekTime = -1;
    m_opened = false;
    m_videoTrack = 0;
    m_frameIndex = 0;
    m_currentTime = 0;
    m_videoStart = 0;
}

HRESULT CQuickTimeReader::Seek(int64_t ms)
{
    if (!m_movie || ms >= m_durationMs || ms < 0)
        return E_FAIL;
    // The index counts pictures at the movie's average rate, for the sound and the end; the picture
    // drawn next is the one the movie's own stamps show at the time.
    m_seekTime = m_videoStart + ms * m_timeScale / 1000;
    const auto b = std::min(static_cast<int64_t>(m_frameRate * static_cast<double>(ms) * 0.001), m_frameCount);
    if (b <= 0)
    {
        m_frameIndex = 0;
        m_currentTime = 0;
    }
    else
    {
        m_frameIndex = b;
        m_currentTime = SearchTime(b);
    }
    if (m_converter)
    {
        // The sound from the start of the picture at the time counted at the average rate, on the
        // movie's own clock (the item leaves out what lies before the time).
        m_converter->SetMediaTime(FrameTime(std::max<int64_t>(b, 0)));
        m_soundEnded = false;
    }
    return S_OK;
}

TimeValue CQuickTimeReader::FrameTime(int64_t index) const
{
    return m_videoStart + index * m_pictureDuration / m_frameCount;
}

TimeValue CQuickTimeReader::SearchTime(int64_t index) const
{
    // Half a picture into the one before: its start counted from the rate, rounded down, may lie
    // just before that picture's own stamp, and the draw would show it again (at 12, 29.97 or 30 a
    // second a piece entered after its start would show the picture before, every third seek).
    return m_videoStart + (2 * index - 1) * m_pictureDuration / (2 * m_frameCount);
}

SVideoFrameBuffer CQuickTimeReader::World() const
{
    SVideoFrameBuffer world;
    world.width = m_framePicture->width;
    world.height = m_framePicture->height;
    world.planes[0] = m_framePicture->pixels;
    world.pitches[0] = m_framePicture->pitch;
    return world;
}

HRESULT CQuickTimeReader::DrawAt(TimeValue searchFrom, bool first, CImageBase* picture)
{
    const TimeValue time = first ? m_movie->GetMovieNextInterestingTime(nextTimeMediaSample | nextTimeEdgeOK, 0, 1.0)
                                 : m_movie->GetMovieNextInterestingTime(nextTimeMediaSample, searchFrom, 0.0);
    if (time < 0)
        return E_FAIL;
    m_currentTime = time;
    m_shownUntil = -1;
    if (m_movie->DrawFrameAt(time, World()) != noErr)
        return E_FAIL;
    m_frameDrawn = true;
    return !picture || CopyFrameInto(picture, m_framePicture.get()) ? S_OK : E_FAIL;
}

HRESULT CQuickTimeReader::DrawShownFrame(TimeValue time)
{
    // Pictures asked for more often than the movie changes them are drawn once.
    if (m_frameDrawn && m_shownUntil >= 0 && m_shownFrom <= time && time < m_shownUntil)
        return S_OK;
    m_shownUntil = -1;
    const TimeValue at = time + kStampSlack;
    // A movie that has handed out its last picture draws it again once it is taken back to its start.
    if (m_movie->DrawFrameAt(at, World()) != noErr
        && (m_movie->GetMovieNextInterestingTime(nextTimeMediaSample | nextTimeEdgeOK, 0, 1.0) < 0
            || m_movie->DrawFrameAt(at, World()) != noErr))
        return E_FAIL;
    m_frameDrawn = true;
    const TimeValue next = m_movie->GetMovieNextInterestingTime(nextTimeMediaSample, at, 0.0);
    m_shownFrom = time;
    m_shownUntil = next < 0 ? std::numeric_limits<TimeValue>::max() : next - kStampSlack;
    return S_OK;
}

HRESULT CQuickTimeReader::DrawShownAt(TimeValue time, CImageBase* picture)
{
    if (!m_movie || !m_framePicture || time < 0 || time >= m_videoStart + m_pictureDuration)
        return E_FAIL;
    try
    {
        if (FAILED(DrawShownFrame(time)))
            return E_FAIL;
        return !picture || CopyFrameInto(picture, m_framePicture.get()) ? S_OK : E_FAIL;
    }
    catch (...)
    {
        return E_FAIL;
    }
}

TimeValue CQuickTimeReader::MovieTime(int64_t ms, int64_t pictures, double rate) const
{
    const double after = rate > 0 ? static_cast<double>(pictures) * static_cast<double>(m_timeScale) / rate : 0;
    return m_videoStart + ms * m_timeScale / 1000 + std::llround(after);
}

HRESULT CQuickTimeReader::ReadNextFrame(CImageBase* picture)
{
    if (!m_movie || !m_framePicture || (m_frameIndex >= m_frameCount && m_seekTime < 0))
        return E_FAIL;
    try
    {
        if (m_seekTime >= 0)
        {
            // The picture shown at the time sought; the next one read is the picture after it.
            const HRESULT hr = DrawShownAt(m_seekTime, picture);
            if (SUCCEEDED(hr))
            {
                m_currentTime = m_seekTime + kStampSlack;
                m_seekTime = -1;
                ++m_frameIndex;
            }
            return hr;
        }
        const HRESULT hr = DrawAt(m_currentTime, m_frameIndex == 0, picture);
        if (SUCCEEDED(hr))
            ++m_frameIndex;
        return hr;
    }
    catch (...)
    {
        return E_FAIL;
    }
}

HRESULT CQuickTimeReader::RenderCurrentFrame(CImageBase* picture)
{
    if (!m_movie || !m_framePicture || m_frameIndex >= m_frameCount)
        return E_FAIL;
    try
    {
        // The picture the next ReadNextFrame draws, which still draws it: the time stays.
        if (m_seekTime >= 0)
            return DrawShownAt(m_seekTime, picture);
        const TimeValue current = m_currentTime;
        const HRESULT hr = DrawAt(m_frameIndex > 0 ? SearchTime(m_frameIndex) : 0, m_frameIndex == 0, picture);
        m_currentTime = current;
        return hr;
    }
    catch (...)
    {
        return E_FAIL;
    }
}

HRESULT CQuickTimeReader::CopyLastFrame(CImageBase* picture)
{
    if (!m_frameDrawn || !picture)
        return E_FAIL;
    return CopyFrameInto(picture, m_framePicture.get()) ? S_OK : E_FAIL;
}

HRESULT CQuickTimeReader::ReadAudio(void* buffer, int32_t* bytes)
{
    if (!m_converter || !buffer || !bytes)
        return E_FAIL;
    try
    {
        m_currentBuffer ^= 1;
        std::vector<uint8_t>& out = m_outBuffers[static_cast<size_t>(m_currentBuffer)];
        uint32_t written = 0;
        uint32_t flags = 0;
        if (m_converter->FillBuffer(out.data(), static_cast<uint32_t>(m_readSize), &written, &flags) != noErr)
            return E_FAIL;
        if (!(flags & kSoundConverterHasLeftOverData))
            m_soundEnded = true;
        written = std::min<uint32_t>(written, static_cast<uint32_t>(m_readSize));
        std::memcpy(buffer, out.data(), written);
        *bytes = static_cast<int32_t>(written);
        return S_OK;
    }
    catch (...)
    {
        return E_FAIL;
    }
}

HRESULT CQuickTimeReader::SetAudioReadSize(int32_t bytes)
{
    if (!m_converter)
        return E_FAIL;
    const int32_t size = std::min(bytes, kMaxAudioReadSize) & ~3;
    if (size <= 0)
        return E_INVALIDARG;
    m_readSize = size;
    return S_OK;
}

HRESULT CQuickTimeReader::GetFrameSize(int32_t* width, int32_t* height) const
{
    if (!width || !height)
        return E_FAIL;
    *width = m_width;
    *height = m_height;
    return S_OK;
}

HRESULT CQuickTimeReader::GetAudioFormat(WAVEFORMATEX* format) const
{
    if (!format)
        return E_FAIL;
    *format = m_pcm;
    return S_OK;
}

int32_t CQuickTimeReader::FitFrameSize(int32_t* width, int32_t* height, bool exact) const
{
    return FitFrameShrink(m_width, m_height, width, height, exact);
}

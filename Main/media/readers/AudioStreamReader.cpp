/*
 * Pulls PCM blocks out of a sound file through a multimedia stream, refilling one sample object
 * for each block. The constructor opens the stream and takes its format; PrepareRead then ties a
 * block buffer, the audio data and the sample together, and Read starts an update on that sample,
 * waits for m_completion and copies the bytes out. Until PrepareRead has succeeded, Read answers
 * E_FAIL. Seek and SetRunState act on the same stream, and m_runMode remembers the mode it was
 * last put in.
 */
#include "Main/media/readers/AudioStreamReader.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>

namespace {

constexpr uint32_t kCompletionWaitMs = 1000;
// The stream clock may run this far past the read's start before the read gives up.
constexpr int64_t kStreamTimeLimitMs = 30000;
// A clock that stops never reaches the limit above: the read also ends after this much waiting.
constexpr auto kWallTimeLimit = std::chrono::seconds(5);
// No sound block is anywhere near this; a larger request is a caller's mistake.
constexpr int32_t kMaxBlockBytes = 64 << 20;

CAudioStreamReader::Factory g_factory = nullptr;

} // namespace

void CAudioStreamReader::SetStreamFactoryForTesting(Factory factory)
{
    g_factory = factory;
}

CAudioStreamReader::CAudioStreamReader(const char* path)
{
    if (path)
        m_path = path;
    // A failed Open may leave the stream or audio stream set, so Close drops them. m_state keeps
    // its value after a later Close, which is why PrepareRead also checks m_audioStream.
    m_state = SUCCEEDED(Open()) ? 1 : -1;
    if (m_state != 1)
        Close();
}

CAudioStreamReader::~CAudioStreamReader()
{
    Close();
}

HRESULT CAudioStreamReader::Open()
{
    // The path is kept whole: file names are not limited to 260 characters here.
    if (m_path.empty())
        return E_INVALIDARG;
    std::error_code error;
    const auto size = std::filesystem::file_size(m_path, error);
    if (error || size == 0 || !std::filesystem::is_regular_file(m_path, error))
        return E_INVALIDARG;
    m_completion.Reset();
    m_stream = g_factory ? g_factory() : CreateMultiMediaStream();
    if (!m_stream)
        return E_FAIL;
    HRESULT hr = m_stream->Initialize(STREAMTYPE_READ, AMMSF_NOGRAPHTHREAD);
    if (SUCCEEDED(hr))
        hr = m_stream->AddMediaStream(MSPID_PrimaryAudio, 0);
    // MP3 files need no splitter of their own: the demuxer recognises MPEG audio by itself.
    if (SUCCEEDED(hr))
        hr = m_stream->OpenFile(m_path.c_str(), AMMSF_RUN);
    if (FAILED(hr))
        return hr;
    m_audioStream = m_stream->GetAudioMediaStream();
    if (!m_audioStream)
        return MS_E_NOSTREAM;
    m_audioData = std::make_unique<CAudioData>();
    return m_audioStream->GetFormat(&m_format);
}

void CAudioStreamReader::ReleaseSample()
{
    // The sample was created from the audio data, and the audio data points into the buffer, so
    // they go in that order.
    m_sample.reset();
    m_audioData.reset();
    m_buffer = {};
}

HRESULT CAudioStreamReader::PrepareRead(int32_t bytes)
{
    if (m_state != 1 || !m_audioStream || bytes <= 0)
        return E_FAIL;
    if (bytes > kMaxBlockBytes)
        return E_OUTOFMEMORY;
    // The assign below may move the buffer's memory, so the sample made over the old block goes
    // first; SetBuffer then hands over the new address.
    m_sample.reset();
    if (!m_audioData)
        m_audioData = std::make_unique<CAudioData>();
    try
    {
        m_buffer.assign(static_cast<size_t>(bytes), 0);
    }
    catch (const std::bad_alloc&)
    {
        ReleaseSample();
        return E_OUTOFMEMORY;
    }
    HRESULT hr = m_audioData->SetBuffer(static_cast<uint32_t>(bytes), m_buffer.data(), 0);
    if (SUCCEEDED(hr))
        hr = m_audioData->SetFormat(&m_format);
    if (SUCCEEDED(hr))
        hr = m_audioStream->CreateSample(m_audioData.get(), 0, &m_sample);
    STREAM_TIME duration = 0;
    if (SUCCEEDED(hr))
        hr = m_stream->GetDuration(&duration);
    if (SUCCEEDED(hr))
    {
        m_durationMs = duration / kStreamTimePerMs;
        hr = m_stream->Seek(0);
    }
    if (FAILED(hr))
        ReleaseSample();
    return hr;
}

HRESULT CAudioStreamReader::Read(void* buffer, int32_t* bytes)
{
    if (!buffer || !bytes || m_buffer.empty() || !m_stream || !m_sample || !m_audioData)
        return E_FAIL;
    try
    {
        const HRESULT hr = m_sample->Update(0, &m_completion);
        // The end of the stream is a success code, so FAILED alone would miss it; callers get
        // E_FAIL for it.
        if (hr == MS_S_ENDOFSTREAM || FAILED(hr))
        {
            m_currentMs = m_durationMs;
            return hr == MS_S_ENDOFSTREAM ? E_FAIL : hr;
        }
        STREAM_TIME time = 0;
        m_stream->GetTime(&time);
        const int64_t t0 = time / kStreamTimePerMs;
        m_currentMs = t0;
        const auto waitStart = std::chrono::steady_clock::now();
        for (;;)
        {
            // The limits are looked at only after a wait times out, so a stopped clock ends the
            // read after about five waits of 1000 ms; with t0 at 2000, a clock showing 32000 or
            // more ends it sooner.
            if (m_completion.Wait(kCompletionWaitMs))
            {
                uint32_t actual = 0;
                // With a block of 4096 bytes, 1000 of them filled and room for 800, n is 800; a
                // negative *bytes counts as 0.
                m_audioData->GetInfo(nullptr, nullptr, &actual);
                // Never more than the block holds, nor more than the caller's buffer takes.
                const auto n = std::min({static_cast<int64_t>(actual), static_cast<int64_t>(m_buffer.size()), static_cast<int64_t>(std::max(*bytes, 0))});
                std::memcpy(buffer, m_buffer.data(), static_cast<size_t>(n));
                *bytes = static_cast<int32_t>(n);
                return S_OK;
            }
            m_stream->GetTime(&time);
            if (time / kStreamTimePerMs - t0 >= kStreamTimeLimitMs
                || std::chrono::steady_clock::now() - waitStart >= kWallTimeLimit)
            {
                m_currentMs = m_durationMs;
                return E_FAIL;
            }
        }
    }
    catch (...)
    {
        m_currentMs = m_durationMs;
        return E_FAIL;
    }
}

HRESULT CAudioStreamReader::Seek(int64_t ms)
{
    if (!m_stream)
        return E_FAIL;
    if (ms < 0)
        return E_INVALIDARG;
    m_currentMs = ms;
    if (m_runMode != 1)
        m_stream->SetState(STREAMSTATE_STOP);
    const HRESULT hr = m_stream->Seek(ms * kStreamTimePerMs);
    if (FAILED(hr))
        return hr;
    // The stream is set running below, so the mode must say so, or the next Seek would skip the
    // stop.
    m_runMode = 0;
    return m_stream->SetState(STREAMSTATE_RUN);
}

HRESULT CAudioStreamReader::SetRunState(int32_t mode)
{
    if (!m_stream)
        return E_FAIL;
    m_runMode = mode;
    m_stream->SetState(mode == 1 ? STREAMSTATE_STOP : STREAMSTATE_RUN);
    return S_OK;
}

HRESULT CAudioStreamReader::GetFormat(WAVEFORMATEX* format) const
{
    if (!format)
        return E_FAIL;
    *format = m_format;
    return S_OK;
}

void CAudioStreamReader::Close()
{
    ReleaseSample();
    // The audio stream is a plain pointer obtained from m_stream, so it is cleared before its
    // source goes; a second Close finds nothing left to release.
    m_audioStream = nullptr;
    m_stream.reset();
}

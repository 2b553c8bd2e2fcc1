/*
 * Joins one sound device and its looping buffer into a player with play, pause and stop. Open must
 * succeed first; without a buffer, calls answer CO_E_NOTINITIALIZED or a neutral value. m_stopped
 * is what tells a stop from a pause.
 */
#include "Main/media/sound/SoundOutput.h"

CSoundOutput::CSoundOutput(const void* window) : m_window(window)
{
}

CSoundOutput::~CSoundOutput()
{
    Close();
}

HRESULT CSoundOutput::Open(CAutoResetEvent* event, int32_t channels, int32_t rate, int32_t bits, double segmentsPerSecond)
{
    // The old buffer goes before Create releases the device it came from.
    m_buffer.reset();
    HRESULT hr = m_device.Create(m_window, channels, rate, bits, segmentsPerSecond);
    if (FAILED(hr))
        return hr;
    return m_device.CreateBuffer(&m_buffer, event);
}

HRESULT CSoundOutput::Play()
{
    if (!m_buffer)
        return CO_E_NOTINITIALIZED;
    // After Stop the sound starts again from the first segment; after Pause it goes on where it
    // was.
    if (m_stopped)
    {
        m_stopped = false;
        m_buffer->Buffer()->SetCurrentPosition(0);
    }
    return m_buffer->Buffer()->Play(0, 0, DSBPLAY_LOOPING);
}

HRESULT CSoundOutput::Pause()
{
    if (!m_buffer)
        return CO_E_NOTINITIALIZED;
    return m_buffer->Buffer()->Stop();
}

HRESULT CSoundOutput::Stop()
{
    // A repeated Stop succeeds without touching the device again.
    if (m_stopped)
        return S_OK;
    if (!m_buffer)
        return CO_E_NOTINITIALIZED;
    m_stopped = true;
    return m_buffer->Buffer()->Stop();
}

bool CSoundOutput::IsPlaying()
{
    if (!m_buffer)
        return false;
    uint32_t status = 0;
    return SUCCEEDED(m_buffer->Buffer()->GetStatus(&status)) && (status & DSBSTATUS_PLAYING) != 0;
}

int32_t CSoundOutput::GetPlaySegment()
{
    if (!m_buffer || m_buffer->SegmentBytes() == 0)
        return 0;
    uint32_t play = 0;
    // Segment 0 also stands for a failed query, so callers cannot tell the two apart.
    if (FAILED(m_buffer->Buffer()->GetCurrentPosition(&play, nullptr)))
        return 0;
    // With segments of 7056 bytes, position 15000 lies in segment 2. The limit below keeps the
    // index valid for WriteSegment.
    const auto segment = static_cast<int32_t>(play / m_buffer->SegmentBytes());
    return segment < CSoundDevice::kSegmentCount ? segment : CSoundDevice::kSegmentCount - 1;
}

HRESULT CSoundOutput::WriteSegment(const void* data, int32_t index)
{
    if (!m_buffer)
        return CO_E_NOTINITIALIZED;
    return m_buffer->WriteSegment(data, index);
}

HRESULT CSoundOutput::FillSilence(int32_t bits)
{
    if (!m_buffer)
        return CO_E_NOTINITIALIZED;
    return m_buffer->FillSilence(bits);
}

HRESULT CSoundOutput::SetVolume(int32_t percent)
{
    if (!m_buffer)
        return CO_E_NOTINITIALIZED;
    return m_buffer->SetVolume(percent);
}

void CSoundOutput::Close()
{
    m_buffer.reset();
    m_device.Release();
    // The next Open then starts without a pending rewind.
    m_stopped = false;
}

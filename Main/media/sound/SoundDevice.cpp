/*
 * Feeds sound to the device through one looping buffer cut into six equal segments, so that a
 * caller can refill a segment while another plays. CSoundDevice checks the format, opens the
 * device and derives the segment size from the segment rate; Create must succeed before
 * CreateBuffer. CreateBuffer wraps the platform's buffer in a CSoundBuffer, which the caller owns
 * and which writes or silences whole segments. Both classes share the segment count, and the
 * buffer is exactly that many segments long, so no segment wraps around its end.
 */
#include "Main/media/sound/SoundDevice.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace {

// Another program holding the device can keep the buffer lost; after this many tries (half a
// second) the write is skipped and the render thread carries on.
constexpr int kRestoreAttempts = 50;
constexpr auto kRestorePause = std::chrono::milliseconds(10);

// SetVolume needs the volume flag and CreateBuffer's notifications need the position one. Global
// focus keeps the sound audible when the window loses the focus.
constexpr uint32_t kBufferFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_GLOBALFOCUS
                                  | DSBCAPS_GETCURRENTPOSITION2;
static_assert(kBufferFlags == 0x18180);

CSoundDevice::Factory g_factory = nullptr;

HRESULT CreatePlatformDevice(std::unique_ptr<IDirectSound>* out)
{
    return DirectSoundCreate(nullptr, out);
}

} // namespace

CSoundBuffer::CSoundBuffer(std::unique_ptr<IDirectSoundBuffer> buffer, uint32_t segmentBytes)
    : m_buffer(std::move(buffer)), m_segmentBytes(segmentBytes)
{
    // A null buffer is accepted here; the writing and volume methods then answer
    // CO_E_NOTINITIALIZED.
    if (m_buffer)
        m_buffer->SetCurrentPosition(0);
}

CSoundBuffer::~CSoundBuffer() = default;

// Callers check m_buffer first. Only DSERR_BUFFERLOST is worth another try; any other answer,
// success included, ends the loop at once. The wait blocks the calling thread.
HRESULT CSoundBuffer::RestoreIfLost()
{
    uint32_t status = 0;
    HRESULT hr = m_buffer->GetStatus(&status);
    if (FAILED(hr))
        return hr;
    if (!(status & DSBSTATUS_BUFFERLOST))
        return S_OK;
    for (int attempt = 0; attempt < kRestoreAttempts; ++attempt)
    {
        hr = m_buffer->Restore();
        if (hr != DSERR_BUFFERLOST)
            return hr;
        std::this_thread::sleep_for(kRestorePause);
    }
    return DSERR_BUFFERLOST;
}

// The data must hold at least one full segment, since its length is not passed and cannot be
// checked.
HRESULT CSoundBuffer::WriteSegment(const void* data, int32_t index)
{
    if (!m_buffer)
        return CO_E_NOTINITIALIZED;
    if (!data)
        return E_POINTER;
    if (index < 0 || index >= CSoundDevice::kSegmentCount)
        return E_INVALIDARG;
    HRESULT hr = RestoreIfLost();
    if (FAILED(hr))
        return hr;
    void* region = nullptr;
    uint32_t bytes = 0;
    // With segments of 7056 bytes, index 2 starts at byte 14112. A segment lies in one piece, so
    // the second region that a wrapping lock would need is not asked for.
    hr = m_buffer->Lock(static_cast<uint32_t>(index) * m_segmentBytes, m_segmentBytes, &region, &bytes,
                        nullptr, nullptr, 0);
    if (FAILED(hr))
        return hr;
    std::memcpy(region, data, std::min(bytes, m_segmentBytes));
    return m_buffer->Unlock(region, bytes, nullptr, 0);
}

HRESULT CSoundBuffer::FillSilence(int32_t bits)
{
    if (!m_buffer)
        return CO_E_NOTINITIALIZED;
    HRESULT hr = RestoreIfLost();
    if (FAILED(hr))
        return hr;
    // Segments are locked one by one, so a failure leaves the earlier ones silent and the rest as
    // they were.
    for (int32_t i = 0; i < CSoundDevice::kSegmentCount; ++i)
    {
        void* region = nullptr;
        uint32_t bytes = 0;
        hr = m_buffer->Lock(static_cast<uint32_t>(i) * m_segmentBytes, m_segmentBytes, &region, &bytes,
                            nullptr, nullptr, 0);
        if (FAILED(hr))
            return hr;
        // 8-bit PCM is unsigned and rests at the middle of its range, while 16-bit PCM is signed
        // and rests at 0.
        std::memset(region, bits == 8 ? 0x80 : 0, bytes);
        hr = m_buffer->Unlock(region, bytes, nullptr, 0);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

int32_t CSoundBuffer::VolumeToAttenuation(int32_t percent)
{
    // DirectSound counts volume in hundredths of a decibel below full. The cube keeps the upper
    // part of the scale gentle: 100 gives 0, 50 gives 0.125 x -10000 = -1250 (12.5 dB down) and 0
    // gives -10000.
    const double share = (100 - std::clamp(percent, 0, 100)) * 0.01;
    return static_cast<int32_t>(std::nearbyint(share * share * share * -10000.0));
}

HRESULT CSoundBuffer::SetVolume(int32_t percent)
{
    if (!m_buffer)
        return CO_E_NOTINITIALIZED;
    return m_buffer->SetVolume(VolumeToAttenuation(percent));
}

uint32_t CSoundDevice::ComputeSegmentBytes(int32_t channels, int32_t rate, int32_t bits, double segmentsPerSecond)
{
    // Written as !(x > 0) so that NaN is refused too.
    if ((channels != 1 && channels != 2) || (bits != 8 && bits != 16) || rate <= 0
        || !(segmentsPerSecond > 0) || !std::isfinite(segmentsPerSecond))
        return 0;
    // nearbyint rounds ties to even in the default rounding mode.
    const double frames = std::nearbyint(rate / segmentsPerSecond);
    // The upper limit keeps the sizes within 32 bits: 1048576 frames of 4 bytes, six times over,
    // is 25165824. At 44100 Hz and 25 segments a second, 16-bit stereo gives 2 x 1764 x 2 = 7056
    // bytes; at 8 a second, 5512.5 frames round to 5512.
    if (!(frames >= 1) || frames > 1 << 20)
        return 0;
    return static_cast<uint32_t>(bits / 8) * static_cast<uint32_t>(frames) * static_cast<uint32_t>(channels);
}

void CSoundDevice::SetFactoryForTesting(Factory factory)
{
    g_factory = factory;
}

HRESULT CSoundDevice::Create(const void* window, int32_t channels, int32_t rate, int32_t bits, double segmentsPerSecond)
{
    // Comes before the format check, so a refused format also leaves no device behind.
    Release();
    if (ComputeSegmentBytes(channels, rate, bits, segmentsPerSecond) == 0)
        return E_INVALIDARG;
    HRESULT hr = (g_factory ? g_factory : &CreatePlatformDevice)(&m_directSound);
    if (FAILED(hr))
    {
        m_directSound.reset();
        return hr;
    }
    hr = m_directSound->SetCooperativeLevel(window, DSSCL_PRIORITY);
    if (FAILED(hr))
    {
        Release();
        return hr;
    }
    // Must be stored before SetFormat, which computes the segment size from it.
    m_segmentsPerSecond = segmentsPerSecond;
    return SetFormat(channels, rate, bits);
}

HRESULT CSoundDevice::SetFormat(int32_t channels, int32_t rate, int32_t bits)
{
    m_format = MakePcmFormat(static_cast<uint16_t>(channels), static_cast<uint32_t>(rate), static_cast<uint16_t>(bits));
    m_segmentBytes = ComputeSegmentBytes(channels, rate, bits, m_segmentsPerSecond);
    return S_OK;
}

HRESULT CSoundDevice::CreateBuffer(std::unique_ptr<CSoundBuffer>* out, CAutoResetEvent* event)
{
    if (!out)
        return E_POINTER;
    if (!m_directSound || m_segmentBytes == 0)
        return CO_E_NOTINITIALIZED;
    DSBUFFERDESC description;
    description.dwFlags = kBufferFlags;
    description.dwBufferBytes = m_segmentBytes * static_cast<uint32_t>(m_segmentCount);
    description.lpwfxFormat = &m_format;
    std::unique_ptr<IDirectSoundBuffer> buffer;
    const HRESULT created = m_directSound->CreateSoundBuffer(&description, &buffer);
    // A success code without a buffer is turned into E_FAIL, so callers can rely on having a
    // buffer whenever the result is a success.
    if (FAILED(created) || !buffer)
        return FAILED(created) ? created : E_FAIL;
    if (event)
    {
        IDirectSoundNotify* notify = buffer->GetNotify();
        if (!notify)
            return E_FAIL;
        DSBPOSITIONNOTIFY positions[kSegmentCount];
        // With segments of 7056 bytes the marks are 7055, 14111 and so on up to 42335, the
        // buffer's last byte. All six signal the same event, so a waiter learns that a segment
        // ended but has to ask for the play position to know which.
        for (int32_t i = 0; i < kSegmentCount; ++i)
            positions[i] = {m_segmentBytes * static_cast<uint32_t>(i + 1) - 1, event};
        const HRESULT hr = notify->SetNotificationPositions(kSegmentCount, positions);
        if (FAILED(hr))
            return hr;
    }
    *out = std::make_unique<CSoundBuffer>(std::move(buffer), m_segmentBytes);
    // DS_NO_VIRTUALIZATION is a success that Open passes on.
    return created;
}

void CSoundDevice::Release()
{
    // The format and segment size stay behind, which is why CreateBuffer checks the device as well
    // as the size.
    m_directSound.reset();
}

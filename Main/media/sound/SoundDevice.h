#pragma once
// The sound device and its looping buffer of six segments, one segment per displayed frame.

#include "Platform/media/DirectSound.h"

#include <cstdint>
#include <memory>

class CAutoResetEvent;

class CSoundBuffer
{
public:
    // Takes the buffer and rewinds it.
    CSoundBuffer(std::unique_ptr<IDirectSoundBuffer> buffer, uint32_t segmentBytes);
    virtual ~CSoundBuffer();

    // Copies one segment's bytes from data into segment index (0-5).
    HRESULT WriteSegment(const void* data, int32_t index);
    // Every segment to silence: 0x80 bytes for 8-bit sound, else 0.
    HRESULT FillSilence(int32_t bits);
    // percent 0-100 (clamped) to the attenuation round(((100 - p) / 100)^3 x -10000).
    HRESULT SetVolume(int32_t percent);

    IDirectSoundBuffer* Buffer() const { return m_buffer.get(); }
    uint32_t SegmentBytes() const { return m_segmentBytes; }

    static int32_t VolumeToAttenuation(int32_t percent);

private:
    HRESULT RestoreIfLost();

    std::unique_ptr<IDirectSoundBuffer> m_buffer;
    uint32_t m_segmentBytes;
};

class CSoundDevice
{
public:
    static constexpr int32_t kSegmentCount = 6;

    // Releases an earlier device, creates the default one and keeps the PCM format.
    // E_INVALIDARG for a format the segments cannot be cut from.
    HRESULT Create(const void* window, int32_t channels, int32_t rate, int32_t bits, double segmentsPerSecond);
    // A looping buffer of six segments; with an event, a notification at the last byte of each.
    // Returns DS_NO_VIRTUALIZATION when the device says so; out is set on success only.
    HRESULT CreateBuffer(std::unique_ptr<CSoundBuffer>* out, CAutoResetEvent* event);
    void Release();

    const WAVEFORMATEX& Format() const { return m_format; }
    uint32_t SegmentBytes() const { return m_segmentBytes; }

    // (bits / 8) x round(rate / segmentsPerSecond) x channels, ties to even; 0 when not sensible.
    static uint32_t ComputeSegmentBytes(int32_t channels, int32_t rate, int32_t bits, double segmentsPerSecond);

    // Tests put a device of their own here; null restores the platform's.
    using Factory = HRESULT (*)(std::unique_ptr<IDirectSound>* out);
    static void SetFactoryForTesting(Factory factory);

private:
    HRESULT SetFormat(int32_t channels, int32_t rate, int32_t bits);

    std::unique_ptr<IDirectSound> m_directSound;
    WAVEFORMATEX m_format;
    uint32_t m_segmentBytes = 0;
    double m_segmentsPerSecond = 0;
    int32_t m_segmentCount = kSegmentCount;
};

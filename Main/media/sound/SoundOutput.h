#pragma once
// Plays the sound of a slideshow or storyboard while its pictures are shown, paced by one
// notification per segment of a six-segment looping buffer.

#include "Main/media/sound/SoundDevice.h"

#include <cstdint>
#include <memory>

class CAutoResetEvent;

// Owned and called by one render thread. Every call without its device or buffer answers
// CO_E_NOTINITIALIZED (IsPlaying answers false). The event, when given, must outlive Close.
class CSoundOutput
{
public:
    explicit CSoundOutput(const void* window);
    ~CSoundOutput();

    // Device, format and buffer; a failure leaves the output without a buffer.
    HRESULT Open(CAutoResetEvent* event, int32_t channels, int32_t rate, int32_t bits, double segmentsPerSecond);
    // Starts looping; after Stop it starts again from the buffer's beginning.
    HRESULT Play();
    // Stops where it is; Play continues from there.
    HRESULT Pause();
    // Stops; S_OK at once when already stopped.
    HRESULT Stop();
    bool IsPlaying();
    // The segment (0-5) under the play cursor.
    int32_t GetPlaySegment();
    // data holds exactly one segment of bytes.
    HRESULT WriteSegment(const void* data, int32_t index);
    HRESULT FillSilence(int32_t bits);
    HRESULT SetVolume(int32_t percent);
    void Close();

    uint32_t GetSegmentBytes() const { return m_device.SegmentBytes(); }

private:
    CSoundDevice m_device;
    std::unique_ptr<CSoundBuffer> m_buffer;
    const void* m_window;
    bool m_stopped = false;
};

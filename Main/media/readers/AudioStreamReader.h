#pragma once
// Reads PCM blocks of a sound file (WAV, MP3, WMA, OGG and whatever else the media stand-in
// decodes) for the music items, sound clips and sound albums.

#include "Platform/media/AutoResetEvent.h"
#include "Platform/media/MultiMediaStream.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Constructed (opened, stopped) -> PrepareRead(block bytes) -> SetRunState(run) -> Read / Seek
// ... -> Close or destruction. One thread at a time; Read blocks its caller until the block is
// there, never longer than a fixed bound.
class CAudioStreamReader
{
public:
    // Opens the file: GetState() is 1 when it opened, -1 when it did not.
    explicit CAudioStreamReader(const char* path);
    ~CAudioStreamReader();
    CAudioStreamReader(const CAudioStreamReader&) = delete;
    CAudioStreamReader& operator=(const CAudioStreamReader&) = delete;

    // Allocates the block buffer of bytes (whole sample frames of the format) and rewinds.
    // E_FAIL unless opened and bytes > 0; E_OUTOFMEMORY when the buffer cannot be had.
    HRESULT PrepareRead(int32_t bytes);
    // Fills buffer with the next block; *bytes is the buffer's size in and the bytes given out
    // (fewer than the block only at the end of the sound). E_FAIL at the end of the stream; a
    // failed Read puts the current time at the duration.
    HRESULT Read(void* buffer, int32_t* bytes);
    // The next Read starts at ms; the stream runs afterwards, also when it was stopped.
    HRESULT Seek(int64_t ms);
    // Mode 1 stops the stream, anything else runs it. E_FAIL without a stream.
    HRESULT SetRunState(int32_t mode);
    // In ms; 0 before PrepareRead.
    int64_t GetDuration() const { return m_durationMs; }
    // In ms: the time of the block last read, the seek time, or the duration once the end is met.
    int64_t GetCurrentTime() const { return m_currentMs; }
    // The PCM format of the blocks (20 bytes); E_FAIL for a null pointer.
    HRESULT GetFormat(WAVEFORMATEX* format) const;
    int32_t GetState() const { return m_state; }
    void Close();

    // Tests give a multimedia stream of their own; null restores the platform's.
    using Factory = std::unique_ptr<IAMMultiMediaStream> (*)();
    static void SetStreamFactoryForTesting(Factory factory);

private:
    HRESULT Open();
    void ReleaseSample();

    std::unique_ptr<IAMMultiMediaStream> m_stream;
    IAudioMediaStream* m_audioStream = nullptr;
    std::unique_ptr<CAudioData> m_audioData;
    std::unique_ptr<IStreamSample> m_sample;
    std::vector<uint8_t> m_buffer;
    std::string m_path;
    int32_t m_runMode = 1;
    WAVEFORMATEX m_format;
    int64_t m_durationMs = 0;
    int64_t m_currentMs = 0;
    CAutoResetEvent m_completion;
    int32_t m_state = -1;
};

#pragma once
// Reads the frames and the sound of QuickTime movies (.mov, .qt) for video items and scene
// detection.

#include "Platform/media/Movie.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CImageBase;
class CRasterImage;

// Starts the movie toolbox once per process (true when it runs); any thread.
bool InitQuickTime();
// Stops it at application exit.
void TerminateQuickTime();

// Constructed -> Open (once) -> Seek / ReadNextFrame / RenderCurrentFrame / CopyLastFrame /
// ReadAudio ... -> Close -> destroyed. Frames and sound move independently except at Seek.
// One thread at a time. Every call answers S_OK or E_FAIL.
class CQuickTimeReader
{
public:
    static constexpr int32_t kMaxAudioReadSize = 65536;

    CQuickTimeReader();
    ~CQuickTimeReader();
    CQuickTimeReader(const CQuickTimeReader&) = delete;
    CQuickTimeReader& operator=(const CQuickTimeReader&) = delete;

    // Mode 0 or 2 also opens the sound; other modes read pictures only. A second Open answers
    // S_OK and does nothing.
    HRESULT Open(const char* path, int32_t mode);
    void Close();
    // The next frame is the one at ms; E_FAIL when ms lies outside the movie.
    HRESULT Seek(int64_t ms);
    // Draws the next frame into the caller's picture; E_FAIL after the last.
    HRESULT ReadNextFrame(CImageBase* picture);
    // Draws the frame at the current index (the one ReadNextFrame draws next, as after a Seek),
    // without moving on.
    HRESULT RenderCurrentFrame(CImageBase* picture);
    // Draws the frame the movie shows at the time, on its own stamps (see MovieTime); E_FAIL at or
    // past the end of the pictures. The next ReadNextFrame is not moved.
    HRESULT DrawShownAt(TimeValue time, CImageBase* picture);
    // The movie's time `pictures` pictures of `rate` a second after ms from the first picture.
    TimeValue MovieTime(int64_t ms, int64_t pictures, double rate) const;
    // The frame last drawn; E_FAIL before the first.
    HRESULT CopyLastFrame(CImageBase* picture);
    // The next sound as 16-bit stereo into buffer (room for the read size); *bytes is what was
    // written, 0 once the sound is over. E_FAIL without sound.
    HRESULT ReadAudio(void* buffer, int32_t* bytes);
    // Bytes per ReadAudio, rounded down to whole sample frames and at most 65536; E_FAIL
    // without sound, E_INVALIDARG for fewer than one sample frame.
    HRESULT SetAudioReadSize(int32_t bytes);
    // From the first picture to the end of the movie (of its sound, where that runs on).
    int64_t GetDuration() const { return m_durationMs; }
    HRESULT GetFrameSize(int32_t* width, int32_t* height) const;
    HRESULT GetAudioFormat(WAVEFORMATEX* format) const;
    int32_t FitFrameSize(int32_t* width, int32_t* height, bool exact) const;

    int64_t GetFrameCount() const { return m_frameCount; }
    double GetFrameRate() const { return m_frameRate; }
    int64_t GetFrameIndex() const { return m_frameIndex; }
    bool HasSound() const { return m_soundAvailable; }

private:
    HRESULT OpenMovie(int32_t mode);
    bool OpenSound(int32_t track);
    void CloseSound();
    HRESULT DrawAt(TimeValue searchFrom, bool first, CImageBase* picture);
    // The frame picture as the movie's buffer to draw into.
    SVideoFrameBuffer World() const;
    // DrawShownAt into the frame picture alone.
    HRESULT DrawShownFrame(TimeValue time);
    // Where the picture of the index starts on the movie's clock (at the pictures' own rate).
    TimeValue FrameTime(int64_t index) const;
    // The time a draw searches the next sample from to reach the picture of the index (> 0).
    TimeValue SearchTime(int64_t index) const;

    std::unique_ptr<CMovie> m_movie;
    bool m_opened = false;
    int64_t m_durationMs = 0;
    int64_t m_frameCount = 0;
    std::string m_path;
    int32_t m_videoTrack = 0;
    std::unique_ptr<CSoundConverter> m_converter;
    WAVEFORMATEX m_pcm;
    int32_t m_readSize = kMaxAudioReadSize;
    TimeValue m_currentTime = 0;
    TimeValue m_movieDuration = 0;
    TimeValue m_timeScale = 0;
    TimeValue m_videoStart = 0;      // the first picture's start: the clip's time 0
    TimeValue m_pictureDuration = 0; // from the first picture to the end of the last
    int64_t m_frameIndex = 0;
    double m_frameRate = 0;
    std::array<std::vector<uint8_t>, 2> m_outBuffers;
    int m_currentBuffer = 0;
    bool m_soundEnded = false;
    std::unique_ptr<CRasterImage> m_framePicture;
    bool m_frameDrawn = false;
    // The frame picture is the movie's from m_shownFrom until before m_shownUntil (none when
    // m_shownUntil < 0).
    TimeValue m_shownFrom = 0;
    TimeValue m_shownUntil = -1;
    // A Seek's time, which the next ReadNextFrame draws the frame shown at (-1 when none).
    TimeValue m_seekTime = -1;
    int32_t m_width = 0;
    int32_t m_height = 0;
    bool m_soundAvailable = false;
};

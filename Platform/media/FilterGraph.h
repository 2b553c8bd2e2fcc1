#pragma once

// Stand-in for the platform's media graph as the background music and the preview players use
// it: one file rendered, run, paused, stopped and sought (absolute, in 100-ns units), its
// completion reported as an event, its sound played through SDL2 at a volume given in hundredths
// of a decibel. Backed by FFmpeg. Controlled from one thread; the sound device pulls on its own.

#include "Platform/media/MediaTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

inline constexpr long EC_COMPLETE = 0x01;
inline constexpr int AM_SEEKING_CanSeekAbsolute = 0x1;

class CFilterGraph
{
public:
    // A graph with nothing rendered; null when the sound system cannot start.
    static std::unique_ptr<CFilterGraph> Create();
    virtual ~CFilterGraph() = default;

    // Opens the file's sound for playing (UTF-8 path): E_POINTER for null, E_FAIL when it has
    // none that decodes or the sound device cannot be opened. The graph is stopped at 0.
    virtual HRESULT RenderFile(const char* path) = 0;
    virtual HRESULT Run() = 0;
    virtual HRESULT Pause() = 0;
    // Playing stops; the position stays where it was.
    virtual HRESULT Stop() = 0;
    // 100-ns units.
    virtual HRESULT GetDuration(STREAM_TIME* duration) = 0;
    virtual HRESULT GetCurrentPosition(STREAM_TIME* position) = 0;
    virtual int GetCapabilities() = 0;
    // The current position and the stop position (below 0: unchanged), absolute.
    virtual HRESULT SetPositions(STREAM_TIME current, STREAM_TIME stop) = 0;
    // Hundredths of a decibel, -10000 (silent) to 0.
    virtual HRESULT PutVolume(long volume) = 0;
    virtual long GetVolume() const = 0;
    // Takes one event without waiting: S_OK with its code, S_FALSE when there is none.
    virtual HRESULT GetEvent(long* code) = 0;

    // The native size of the file's video; E_NOINTERFACE for a file without video.
    virtual HRESULT GetVideoSize(int* width, int* height) = 0;
    // Receives every video frame shown (blue, green, red, x rows; its time in 100-ns units):
    // while running, and the cued frame whenever the graph pauses at a new position. Called on the
    // graph's own thread or the caller's; the window layer draws it into its video rectangle.
    using VideoSink = std::function<void(const std::uint8_t* pixels, int width, int height, int pitch,
                                         STREAM_TIME time)>;
    virtual void SetVideoSink(VideoSink sink) = 0;
};

#pragma once

// One sound file played through the platform's media graph: opened cued at its start, played and
// paused in turn, stopped back to the start, sought, its volume set as a percentage.

#include "Platform/media/MediaTypes.h"

#include <cstdint>
#include <memory>
#include <string>

class CFilterGraph;

class CDShowAudioSession
{
public:
    CDShowAudioSession();
    ~CDShowAudioSession();
    CDShowAudioSession(const CDShowAudioSession&) = delete;
    CDShowAudioSession& operator=(const CDShowAudioSession&) = delete;

    // Makes the graph: S_OK, or E_FAIL when the sound system cannot start.
    HRESULT Create();
    // E_POINTER for null, E_INVALIDARG for a path without extension, else the first failing
    // step; on success paused at the start of the play range.
    HRESULT Open(const char* path);
    // Runs from stopped or paused, pauses while running.
    HRESULT PlayPause();
    // Back to the start, paused there.
    HRESULT Stop();
    bool IsRunning() const { return state == 2; }
    // 1 when not running or the file played to its end; 0 while it plays.
    int CheckCompleted();
    // To start + t (100-ns units), paused; E_FAIL for t > 0 on a graph that cannot seek.
    HRESULT Seek(STREAM_TIME t);
    // Percent, clamped to 0 ... 100 before it becomes hundredths of a decibel.
    HRESULT SetVolume(int volume);
    void Release();

    const std::string& GetPath() const { return m_path; }

    std::int32_t state = 0; // 0 stopped, 1 paused, 2 running
    STREAM_TIME start = 0;  // play range inside the file (100-ns units)
    STREAM_TIME length = 0; // 0 or less: to the end

private:
    std::unique_ptr<CFilterGraph> m_graph;
    std::string m_path;
};

// ((100 - v) / 100)^3 x -10000, truncated, for v clamped to 0 ... 100.
long VolumeToAttenuation(int volume);

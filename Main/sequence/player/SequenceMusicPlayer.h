#pragma once

// The music of a sequence while its preview plays: the sound files of the music track one after
// another on a thread of their own, started, paused, sought and stopped with the pictures. The
// owner changes only the state word; the thread is stopped cooperatively and joined.

#include "Platform/media/MediaTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

class CClipList;

// What the music thread tells its watcher: every file it opens and where in it it starts (100-ns
// units). Told on the music thread.
class IMusicWatcher
{
public:
    virtual void FileOpened(const std::string& path, STREAM_TIME offset) = 0;

protected:
    ~IMusicWatcher() = default;
};

class CSequenceMusicPlayer
{
public:
    // How long Stop waits for the thread before it reports it as hung.
    static constexpr int kStopWaitMs = 19999;

    // The music track is not owned; loop starts again from the first clip after the last.
    CSequenceMusicPlayer(CClipList* track, int loop);
    ~CSequenceMusicPlayer();
    CSequenceMusicPlayer(const CSequenceMusicPlayer&) = delete;
    CSequenceMusicPlayer& operator=(const CSequenceMusicPlayer&) = delete;

    // 0 without clips; else starts the thread playing (or paused) at the position: 1.
    int Start(int play);
    // From t: starts the thread when there is none, else lets it play on.
    void Play(std::uint32_t t);
    // Pauses a running thread.
    void Pause();
    // Stops and joins the thread: false when it did not end within kStopWaitMs (it is then left
    // to end on its own and reported). The position goes back to 0.
    bool Stop();
    // Stops, then takes t as the position: false for an empty track or t at or past its end.
    bool Seek(std::uint32_t t);
    void SetVolume(int volume);
    bool IsThreadRunning() const;

    // Null for none; set while no thread runs.
    void SetWatcher(IMusicWatcher* watcher);

    // What the owner and the thread share; the thread keeps it alive while it runs.
    struct SShared;

private:
    std::shared_ptr<SShared> m_shared;
    std::thread m_thread;
    CClipList* m_track;
    int m_loop;
};

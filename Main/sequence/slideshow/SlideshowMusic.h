#pragma once

// The slideshow's background music: the playlist's files played one after another in a loop on a
// thread of its own, through the platform's media graph. The show window owns it; the thread owns
// its audio session from start to end. The UI thread steers it only through its state word: run,
// pause, stop. A pause or a stop is taken within one check of the word (at most 100 ms), and
// Stop joins the thread; nothing is ever killed.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CSlideshowMusic
{
public:
    enum eState
    {
        eRun = 0,
        ePause = 1,
        eStop = 2,
    };

    CSlideshowMusic() = default;
    ~CSlideshowMusic();
    CSlideshowMusic(const CSlideshowMusic&) = delete;
    CSlideshowMusic& operator=(const CSlideshowMusic&) = delete;

    // Stops any running thread, then starts one on a copy of the playlist, playing (play 1) or
    // paused. Nothing for an empty playlist. UI thread.
    void Start(const std::vector<std::string>& playlist, int play);
    void Pause() { SetState(ePause); }
    void Resume() { SetState(eRun); }
    // Asks the thread to end and joins it. UI thread.
    void Stop();

    bool IsRunning() const { return m_thread.joinable(); }
    int GetState() const { return m_state.load(); }
    // For the tests: files opened so far (one more at each new track), the index playing, and
    // whether the sound plays now (not paused, not between files).
    int GetOpenCount() const { return m_opened.load(); }
    int GetTrack() const { return m_track.load(); }
    bool IsSounding() const { return m_sounding.load(); }
    // The playlist index of every file opened since the start, in order.
    std::vector<int> GetPlayed();

private:
    void SetState(int state);
    void Loop(std::vector<std::string> playlist);
    // Waits up to ms, or until the state word changes.
    void Wait(int ms, int seen);

    std::thread m_thread;
    std::atomic<int> m_state{eStop};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::atomic<int> m_opened{0};
    std::atomic<int> m_track{-1};
    std::atomic<bool> m_sounding{false};
    std::vector<int> m_played; // under m_mutex
};

#pragma once

// The slideshow's background music: the playlist's files played one after another in a loop on a
// thread of its own, through the platform's media graph. The show window owns it; the thread owns
// its audio session from start to end. The UI thread steers it only through its state word: run,
// pause, stop. A pause or a stop is taken within one check of the word (at most 100 ms). Stop
// waits for the thread at most stopLimitMs: a thread stuck in its media graph is left to end by
// itself (it owns what it uses), never killed.

#include <functional>
#include <memory>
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
    // Pause and Resume steer a running thread only; after Stop they do nothing.
    void Pause() { SetState(ePause); }
    void Resume() { SetState(eRun); }
    // Asks the thread to end and joins it; a thread that has not ended within stopLimitMs is left
    // to end by itself. UI thread.
    void Stop();
    static constexpr int kStopLimitMs = 20000;
    int stopLimitMs = kStopLimitMs;
    // Called on the music thread before each file is opened (the tests hold the thread there).
    std::function<void(const std::string& path)> beforeOpen;

    bool IsRunning() const { return m_thread.joinable(); }
    int GetState() const;
    // For the tests: files opened so far (one more at each new track), the index playing, and
    // whether the sound plays now (not paused, not between files).
    int GetOpenCount() const;
    int GetTrack() const;
    bool IsSounding() const;
    // The playlist index of every file opened since the start, in order.
    std::vector<int> GetPlayed();

private:
    // What the thread uses, shared with it: a thread left behind keeps its own.
    struct SShared;
    void SetState(int state);
    static void Loop(std::shared_ptr<SShared> shared, std::vector<std::string> playlist);

    std::thread m_thread;
    std::shared_ptr<SShared> m_shared;
};

#pragma once

// When each frame of a playback came on screen and which position it showed, kept by the render
// thread, so that afterwards one can tell whether the show held its frame rate: a frame counts as
// dropped when the screen fell a whole frame interval behind the schedule the show kept so far,
// or when the position jumped over a frame.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

class CFrameIntervalRecord
{
public:
    // Milliseconds of a steady clock; the tests give their own.
    using Clock = std::function<double()>;

    struct SFrame
    {
        double at = 0; // ms
        std::uint32_t position = 0;
        std::uint32_t interval = 0;
    };
    struct SSummary
    {
        int frames = 0;
        int dropped = 0;
        double longestGap = 0; // ms between two frames on screen
        double meanGap = 0;
    };

    // Keeps the first `capacity` frames; no clock: steady_clock.
    explicit CFrameIntervalRecord(std::size_t capacity = 1 << 16, Clock clock = {});

    // Forgets what was kept.
    void Clear();
    // A frame at `position` (ms) came on screen now. Render thread.
    void Presented(std::uint32_t position, std::uint32_t interval);
    std::vector<SFrame> Frames() const;
    SSummary Summarize() const;
    // The same reading over frames given.
    static SSummary Summarize(const std::vector<SFrame>& frames);

private:
    std::size_t m_capacity;
    Clock m_clock;
    mutable std::mutex m_mutex;
    std::vector<SFrame> m_frames;
};

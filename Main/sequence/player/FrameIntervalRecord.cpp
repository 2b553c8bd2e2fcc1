/*
 * Logs when each presented frame reached the screen and sums the log up into gaps and dropped
 * frames. Presented appends under a mutex, and Summarize works on a copy taken by Frames, so the
 * summing does not hold up the presenting thread. Drops come from two tests on each frame after
 * the first: a jump in position, and lateness against a schedule that is corrected on the way.
 */
#include "Main/sequence/player/FrameIntervalRecord.h"

#include <algorithm>
#include <chrono>
#include <cmath>

CFrameIntervalRecord::CFrameIntervalRecord(std::size_t capacity, Clock clock)
    : m_capacity(capacity), m_clock(std::move(clock))
{
    if (!m_clock)
        m_clock = [] {
            return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
                .count();
        };
    // Limits the memory taken up front to 65536 frames; a larger capacity is reached by growing.
    m_frames.reserve(std::min<std::size_t>(m_capacity, 1 << 16));
}

void CFrameIntervalRecord::Clear()
{
    std::lock_guard lock(m_mutex);
    m_frames.clear();
}

void CFrameIntervalRecord::Presented(std::uint32_t position, std::uint32_t interval)
{
    // The clock is read before locking, so a wait for the mutex does not make the frame look late.
    const double now = m_clock();
    std::lock_guard lock(m_mutex);
    if (m_frames.size() < m_capacity)
        m_frames.push_back(SFrame{now, position, interval});
}

std::vector<CFrameIntervalRecord::SFrame> CFrameIntervalRecord::Frames() const
{
    std::lock_guard lock(m_mutex);
    return m_frames;
}

CFrameIntervalRecord::SSummary CFrameIntervalRecord::Summarize() const { return Summarize(Frames()); }

CFrameIntervalRecord::SSummary CFrameIntervalRecord::Summarize(const std::vector<SFrame>& frames)
{
    SSummary s;
    s.frames = static_cast<int>(frames.size());
    if (frames.empty())
        return s;
    // The schedule: the earliest (screen time - position) seen; a frame shown later than that by a
    // whole interval or more missed its slot, and the schedule moves on by the slots missed, so one
    // hold-up is counted once.
    double anchor = frames[0].at - frames[0].position;
    for (std::size_t i = 1; i < frames.size(); ++i) {
        const SFrame& f = frames[i];
        const SFrame& previous = frames[i - 1];
        const double interval = std::max<std::uint32_t>(f.interval, 1);
        const double gap = f.at - previous.at;
        s.longestGap = std::max(s.longestGap, gap);
        // With interval 40, a step from 0 to 120 gives (120 - 1) / 40 = 2 skipped frames; the -1
        // leaves out the frame shown now.
        if (f.position > previous.position + f.interval)
            s.dropped += static_cast<int>((f.position - previous.position - 1) / std::max<std::uint32_t>(f.interval, 1));
        const double late = f.at - f.position - anchor;
        if (late < 0) {
            anchor += late;
        } else if (late >= interval) {
            // 95 ms late at interval 40 makes 2 missed slots: the schedule moves by 80 ms, and the
            // 15 ms left over count as no drop.
            const int missed = static_cast<int>(std::floor(late / interval));
            s.dropped += missed;
            anchor += missed * interval;
        }
    }
    if (frames.size() > 1)
        s.meanGap = (frames.back().at - frames.front().at) / static_cast<double>(frames.size() - 1);
    return s;
}

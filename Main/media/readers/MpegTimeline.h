#pragma once

#include <cstdint>
#include <vector>

class CMpegDemuxer;
class CMpegVideoDecoder;

// The display clock of an MPEG video file. GOP time codes count frames at the nominal rate (30 for
// 29.97 frames per second), less the frame numbers that drop-frame time codes skip; frames last
// exactly den / num seconds. Lengths inside a GOP count half frames, so that a repeated field
// (3:2 pulldown) and the two fields of a field-coded frame are counted as shown. Some encoders of
// pulled-down film count coded pictures instead (24 a second where 30 frames are shown): their
// seconds are the display's, the pictures within a second follow the pulldown cadence.
class CMpegClock
{
public:
    CMpegClock() = default;
    // frame_rate_code of the sequence header; reserved codes count as 25 frames per second.
    explicit CMpegClock(int frameRateCode);

    int Numerator() const { return m_num; }
    int Denominator() const { return m_den; }
    int NominalRate() const { return m_nominal; }
    // Time codes counting `rate` coded pictures a second; roundUp when the cadence starts with the
    // longer picture (three fields of a 3:2 pulldown).
    void SetTimeCodeRate(int rate, bool roundUp);
    int TimeCodeRate() const { return m_timeCodeRate; }

    // Time code in the GOP-word layout (hours, minutes, seconds, pictures; CMpegDemuxer::SplitTimeCode).
    int64_t FrameOfTimeCode(uint32_t timeCode, bool dropFrame) const;
    uint32_t TimeCodeOfFrame(int64_t frame, bool dropFrame) const;
    // The first millisecond inside the frame (rounded up), and the frame shown at a millisecond.
    int64_t MsOfFrame(int64_t frame) const;
    int64_t FrameOfMs(int64_t ms) const;
    int64_t MsOfHalves(int64_t halves) const;
    // Where the frame (of FrameOfTimeCode) starts on the display clock, and the frame shown at a
    // half frame (the last one starting at or before it).
    int64_t HalvesOfFrame(int64_t frame) const;
    int64_t FrameAtHalf(int64_t half) const;

private:
    int m_num = 25, m_den = 1, m_nominal = 25;
    int m_timeCodeRate = 25;
    bool m_roundUp = false;
};

// The file as segments: each a run of GOPs whose time codes go forward (a file made by joining
// streams starts over at each join), with its display length in half frames.
struct SMpegSegment
{
    int64_t position = 0;   // file position of its first GOP header
    int64_t firstFrame = 0; // frame number of that GOP's time code
    int64_t startHalf = 0;  // where it starts on the file's display clock
    int64_t halves = 0;     // its display length
};

struct SMpegTimeline
{
    CMpegClock clock;
    bool dropFrame = false;
    std::vector<SMpegSegment> segments;

    int64_t TotalHalves() const;
    int64_t DurationMs() const { return clock.MsOfHalves(TotalHalves()); }
    // The segment that holds a file position (the first one for positions before it).
    const SMpegSegment* SegmentAt(int64_t position) const;
    // The display position (half frames) of a GOP: its segment's start plus its time code's frames.
    int64_t HalfOfGop(int64_t position, uint32_t timeCode) const;
};

// Reads the time codes of the file: the first GOP, samples across the file to find joins, and the
// last GOP with the pictures after it. No segment when the file has no GOP. Raises what the
// demultiplexer raises; leaves the demultiplexer positioned anywhere (the caller repositions).
SMpegTimeline MeasureMpegTimeline(CMpegDemuxer& demuxer, const CMpegVideoDecoder& decoder);

/*
 * Turns the GOP time codes of an MPEG file into positions and lengths on one display clock counted
 * in half frames. MeasureMpegTimeline builds the timeline: it sets the clock from the frame rate,
 * corrects it through ReadTimeCodeRate, then samples GOPs and cuts a segment wherever the time
 * codes step back. Afterwards the timeline's methods only read those segments and convert through
 * the clock. The demultiplexer's position is shared state that each search or count moves, so code
 * that counts pictures first stands at the right GOP again.
 */
#include "Main/media/readers/MpegTimeline.h"

#include "Main/media/demux/MpegDemuxer.h"
#include "Main/media/video/MpegVideoDecoder.h"

#include <algorithm>

namespace {

// frame_rate_code 1-8 of ISO/IEC 13818-2 table 6-4 as an exact ratio.
constexpr int kRates[9][2] = {{25, 1},    {24000, 1001}, {24, 1},       {25, 1}, {30000, 1001},
                              {30, 1},    {50, 1},       {60000, 1001}, {60, 1}};

// Frames that a drop-frame time code leaves out at each minute not divisible by ten (SMPTE 12M).
int DroppedPerMinute(int nominal, bool dropFrame)
{
    // A nominal rate of 30 gives 2 and 60 gives 4; at other rates the flag has no effect, so a
    // picture-counting rate of 24 is never treated as drop-frame.
    return dropFrame && (nominal == 30 || nominal == 60) ? nominal / 15 : 0;
}

// Where to look for a GOP found at `gop` so that it is found again: in a program stream the search
// starts at a video packet, so from the one the GOP was found in.
int64_t SearchStartOf(const CMpegDemuxer& demuxer, int64_t gop)
{
    return demuxer.IsPacketMode() ? std::min(gop, demuxer.VideoPacketPosition()) : gop;
}

// Positions the demultiplexer just after the header of the GOP at `gop`, searching from `from`.
bool StandAtGop(CMpegDemuxer& demuxer, int64_t gop, int64_t from)
{
    int64_t at = 0;
    uint32_t timeCode = 0;
    bool drop = false;
    // Each retry starts four bytes on, past the start code just found, or the same GOP would be
    // returned forever. Going beyond the wanted GOP counts as failure.
    for (int64_t position = from;; position = at + 4) {
        if (!demuxer.FindGopFrom(position, &at, &timeCode, &drop) || at > gop)
            return false;
        if (at == gop)
            return true;
    }
}

// Whether the time codes count coded pictures rather than frames shown: the first GOPs' pictures
// show for more than two fields each (pulldown), and the time code after them is as many pictures
// on at the rate of the coded pictures (the display's half frames a second over their length).
void ReadTimeCodeRate(CMpegDemuxer& demuxer, int64_t firstPosition, uint32_t firstTimeCode, int progressive,
                      SMpegTimeline* timeline)
{
    constexpr int kPictures = 12; // enough for the cadence to average out
    CMpegDemuxer::SPictureCount count;
    int64_t halves = 0, end = firstPosition, endFrom = 0;
    uint32_t endTimeCode = firstTimeCode;
    for (int gops = 0; gops < 16 && count.pictures < kPictures; ++gops) {
        int64_t next = 0;
        uint32_t timeCode = 0;
        bool drop = false;
        if (!demuxer.FindGopFrom(end + 4, &next, &timeCode, &drop))
            break;
        // Has to be taken before StandAtGop moves the demultiplexer, because it depends on the
        // video packet in which this GOP was just found.
        const int64_t nextFrom = SearchStartOf(demuxer, next);
        if (!StandAtGop(demuxer, end, endFrom))
            break;
        CMpegDemuxer::SPictureCount gop;
        halves += demuxer.CountDisplayHalves(next, progressive, &gop);
        count.pictures += gop.pictures;
        if (end == firstPosition)
            count.firstShownHalves = gop.firstShownHalves;
        end = next;
        endFrom = nextFrom;
        endTimeCode = timeCode;
    }
    // At two half frames a picture or less there is no pulldown to account for, and the nominal
    // clock stays.
    if (count.pictures <= 0 || halves <= 2 * count.pictures)
        return;
    CMpegClock& clock = timeline->clock;
    // If the time codes advanced by exactly the displayed length, they already number frames
    // shown.
    if (2 * (clock.FrameOfTimeCode(endTimeCode, timeline->dropFrame) -
             clock.FrameOfTimeCode(firstTimeCode, timeline->dropFrame)) == halves)
        return; // frames shown
    // Rounded to the nearest whole rate: 12 pictures lasting 30 half frames at nominal 30 give
    // (720 + 15) / 30 = 24.
    const int64_t rate = (2LL * clock.NominalRate() * count.pictures + halves / 2) / halves;
    if (rate <= 0 || rate >= clock.NominalRate())
        return;
    CMpegClock pictures = clock;
    // The cadence starts long when the first picture outlasts the average: at 24 in 30, three half
    // frames give 72 > 60, two give only 48.
    pictures.SetTimeCodeRate(static_cast<int>(rate), count.firstShownHalves * rate > 2LL * clock.NominalRate());
    // The new rate is tried on a copy and adopted only if the time codes then advance by exactly
    // the pictures counted; otherwise the timeline is left as it was.
    if (pictures.FrameOfTimeCode(endTimeCode, false) - pictures.FrameOfTimeCode(firstTimeCode, false) ==
        count.pictures) {
        clock = pictures;
        timeline->dropFrame = false;
    }
}

} // namespace

CMpegClock::CMpegClock(int frameRateCode)
{
    const int code = frameRateCode >= 1 && frameRateCode <= 8 ? frameRateCode : 0;
    m_num = kRates[code][0];
    m_den = kRates[code][1];
    // Rounds to the nearest integer, so 30000/1001 becomes 30 and 24000/1001 becomes 24.
    m_nominal = (m_num + m_den / 2) / m_den;
    m_timeCodeRate = m_nominal;
}

void CMpegClock::SetTimeCodeRate(int rate, bool roundUp)
{
    m_timeCodeRate = rate > 0 ? rate : m_nominal;
    m_roundUp = roundUp;
}

int64_t CMpegClock::HalvesOfFrame(int64_t frame) const
{
    if (m_timeCodeRate == m_nominal)
        return 2 * frame;
    const int64_t perSecond = 2LL * m_nominal;
    // Rounds down for negative frames too, so that the remainder stays within 0 to rate - 1: frame
    // -1 at 24 is second -1, picture 23.
    const int64_t seconds = frame >= 0 ? frame / m_timeCodeRate : -((-frame + m_timeCodeRate - 1) / m_timeCodeRate);
    const int64_t within = frame - seconds * m_timeCodeRate;
    // At 24 pictures in 60 half frames a picture lasts 2.5, so the starts run 0, 2, 5, 7, 10
    // rounded down, or 0, 3, 5, 8, 10 rounded up. Each second starts the cadence afresh.
    return seconds * perSecond + (within * perSecond + (m_roundUp ? m_timeCodeRate - 1 : 0)) / m_timeCodeRate;
}

int64_t CMpegClock::FrameAtHalf(int64_t half) const
{
    if (m_timeCodeRate == m_nominal)
        return half >= 0 ? half / 2 : -((-half + 1) / 2);
    const int64_t perSecond = 2LL * m_nominal;
    const int64_t seconds = half >= 0 ? half / perSecond : -((-half + perSecond - 1) / perSecond);
    // A proportional estimate, which the loops below settle against the rounded starts. With
    // starts 0, 2, 5, half 2 estimates 2 * 24 / 60 = 0 and is moved on to picture 1.
    int64_t frame = seconds * m_timeCodeRate + (half - seconds * perSecond) * m_timeCodeRate / perSecond;
    while (HalvesOfFrame(frame + 1) <= half)
        ++frame;
    while (HalvesOfFrame(frame) > half)
        --frame;
    return frame;
}

int64_t CMpegClock::FrameOfTimeCode(uint32_t timeCode, bool dropFrame) const
{
    int h, m, s, p;
    CMpegDemuxer::SplitTimeCode(timeCode, &h, &m, &s, &p);
    const int64_t minutes = static_cast<int64_t>(h) * 60 + m;
    // Labels are skipped in every minute except each tenth, hence minutes - minutes / 10. At 30
    // drop-frame, 00:01:00 picture 2 is 1800 + 2 - 2 = 1800, directly after 1799 for 00:00:59
    // picture 29.
    return (minutes * 60 + s) * m_timeCodeRate + p -
           DroppedPerMinute(m_timeCodeRate, dropFrame) * (minutes - minutes / 10);
}

uint32_t CMpegClock::TimeCodeOfFrame(int64_t frame, bool dropFrame) const
{
    // Negative frames have no time code and become zero.
    frame = std::max<int64_t>(0, frame);
    const int d = DroppedPerMinute(m_timeCodeRate, dropFrame);
    if (d) {
        // Back to the numbering with the skipped labels put in.
        const int64_t perTenMinutes = 600LL * m_timeCodeRate - 9 * d;
        const int64_t perMinute = 60LL * m_timeCodeRate - d;
        const int64_t tens = frame / perTenMinutes, rest = frame % perTenMinutes;
        // The first minute of each ten is d frames longer than the others, which is why d is taken
        // off before dividing. At 30, frame 1800 gives 2 * (1798 / 1798) = 2, so label 1802, or
        // 00:01:00 picture 2.
        frame += 9 * d * tens + (rest > d ? d * ((rest - d) / perMinute) : 0);
    }
    const int64_t seconds = frame / m_timeCodeRate;
    const uint32_t p = static_cast<uint32_t>(frame % m_timeCodeRate);
    const uint32_t s = static_cast<uint32_t>(seconds % 60);
    const uint32_t m = static_cast<uint32_t>(seconds / 60 % 60);
    const uint32_t h = static_cast<uint32_t>(seconds / 3600 % 32);
    // One clear bit separates minutes from seconds and the two lowest bits stay clear. The
    // drop-frame flag is not part of the result, so the caller has to keep it alongside; hours
    // wrap at 32.
    return ((((h << 6 | m) << 7 | s) << 6 | p) << 2);
}

int64_t CMpegClock::MsOfFrame(int64_t frame) const
{
    const int64_t scaled = frame * 1000 * m_den;
    // Rounding up makes FrameOfMs return the same frame: at 30000/1001 frame 1 starts at 33.37 ms
    // and gives 34, while 33 would still belong to frame 0.
    return scaled >= 0 ? (scaled + m_num - 1) / m_num : scaled / m_num;
}

int64_t CMpegClock::FrameOfMs(int64_t ms) const
{
    const int64_t scaled = ms * m_num;
    const int64_t unit = 1000LL * m_den;
    return scaled >= 0 ? scaled / unit : -((-scaled + unit - 1) / unit);
}

int64_t CMpegClock::MsOfHalves(int64_t halves) const
{
    return halves * 1000 * m_den / (2LL * m_num);
}

int64_t SMpegTimeline::TotalHalves() const
{
    int64_t total = 0;
    for (const SMpegSegment& s : segments)
        total += s.halves;
    return total;
}

const SMpegSegment* SMpegTimeline::SegmentAt(int64_t position) const
{
    if (segments.empty())
        return nullptr;
    const SMpegSegment* found = &segments.front();
    // Relies on the segments being in ascending file order, since the last match wins.
    for (const SMpegSegment& s : segments)
        if (s.position <= position)
            found = &s;
    return found;
}

int64_t SMpegTimeline::HalfOfGop(int64_t position, uint32_t timeCode) const
{
    const SMpegSegment* s = SegmentAt(position);
    const int64_t half = clock.HalvesOfFrame(clock.FrameOfTimeCode(timeCode, dropFrame));
    if (!s)
        return half;
    // The starts are subtracted as half frames, not the frame numbers first, because pulldown
    // makes picture lengths uneven: with starts 0, 2, 5, going from picture 1 to 2 takes 3 half
    // frames, not 2.
    return s->startHalf + half - clock.HalvesOfFrame(s->firstFrame);
}

SMpegTimeline MeasureMpegTimeline(CMpegDemuxer& demuxer, const CMpegVideoDecoder& decoder)
{
    SMpegTimeline timeline;
    timeline.clock = CMpegClock(decoder.FrameRateCode());
    demuxer.SetVideoOnlyRawReading(decoder.IsProgramStream());
    struct SGop
    {
        int64_t position = 0;
        int64_t frame = 0;
        int64_t from = 0; // where a search finds it again
    };
    auto gopAt = [&](int64_t position, SGop* gop) {
        uint32_t timeCode = 0;
        bool drop = false;
        if (!demuxer.FindGopFrom(position, &gop->position, &timeCode, &drop))
            return false;
        gop->frame = timeline.clock.FrameOfTimeCode(timeCode, timeline.dropFrame);
        gop->from = SearchStartOf(demuxer, gop->position);
        return true;
    };
    SGop first;
    uint32_t firstTimeCode = 0;
    if (!demuxer.FindGopFrom(0, &first.position, &firstTimeCode, &timeline.dropFrame))
        return timeline;
    const int progressive = decoder.CodedProgressiveSequence();
    // May change both the clock and the drop-frame flag, so it has to run before any frame number
    // is computed.
    ReadTimeCodeRate(demuxer, first.position, firstTimeCode, progressive, &timeline);
    first.frame = timeline.clock.FrameOfTimeCode(firstTimeCode, timeline.dropFrame);
    int halvesAfterLast = 0;
    SGop last;
    const uint32_t lastTimeCode = demuxer.GetLastTimeCode(&halvesAfterLast, &last.position, progressive);
    last.frame = timeline.clock.FrameOfTimeCode(lastTimeCode, timeline.dropFrame);
    if (last.position < first.position)
        last = first;

    // Joined streams start their time codes over: GOPs sampled across the file find where.
    constexpr int kSamples = 32;
    const int64_t size = demuxer.FileSize();
    std::vector<SGop> samples{first};
    for (int i = 1; i < kSamples; ++i) {
        SGop g;
        // Keeps the samples strictly ascending and short of the last GOP; in a small file several
        // searches land on the same GOP, which is taken once.
        if (gopAt(size * i / kSamples, &g) && g.position > samples.back().position && g.position < last.position)
            samples.push_back(g);
    }
    if (last.position > samples.back().position)
        samples.push_back(last);

    auto span = [&](int64_t from, int64_t to) {
        return timeline.clock.HalvesOfFrame(to) - timeline.clock.HalvesOfFrame(from);
    };
    SMpegSegment segment{first.position, first.frame, 0, 0};
    for (size_t k = 1; k < samples.size(); ++k) {
        // An equal or higher time code continues the run; only a step back marks a join.
        if (samples[k].frame >= samples[k - 1].frame)
            continue;
        // A join between these two samples: narrow it down, then walk GOP by GOP to it.
        SGop before = samples[k - 1];
        int64_t afterBound = samples[k].position;
        // Bisection keeps `before` on a GOP that has not stepped back and lowers the upper bound
        // otherwise. A middle with no GOP between it and the bound also lowers the bound, so the
        // interval keeps shrinking.
        while (afterBound - before.position > 2 * CMpegDemuxer::kBlockSize) {
            const int64_t middle = before.position + (afterBound - before.position) / 2;
            SGop g;
            if (!gopAt(middle, &g) || g.position >= afterBound)
                afterBound = middle;
            else if (g.frame >= before.frame)
                before = g;
            else
                afterBound = g.position;
        }
        SGop after = samples[k];
        for (int steps = 0; steps < 4096; ++steps) {
            SGop next;
            // Reaching the later sample without a step back means that sample itself starts the
            // new run. It also stands in if the step limit runs out.
            if (!gopAt(before.position + 4, &next) || next.position >= samples[k].position) {
                after = samples[k];
                break;
            }
            if (next.frame < before.frame) {
                after = next;
                break;
            }
            before = next;
        }
        // Time codes reach only to the start of the last GOP before the join; its own pictures are
        // counted separately, and add nothing if it cannot be found again.
        int64_t tail = 0;
        if (StandAtGop(demuxer, before.position, before.from))
            tail = demuxer.CountDisplayHalves(after.position, progressive);
        // With first frame 0, last GOP at frame 250 and 24 half frames counted after it, an
        // ordinary clock gives 500 + 24 = 524.
        segment.halves = std::max<int64_t>(0, span(segment.firstFrame, before.frame) + tail);
        timeline.segments.push_back(segment);
        // The next segment starts where this one ends, which keeps the display clock continuous
        // although the time codes restart.
        segment = SMpegSegment{after.position, after.frame, segment.startHalf + segment.halves, 0};
    }
    // The final run has no join behind it, so the half frames reported after the last GOP take the
    // place of the counted tail.
    segment.halves = std::max<int64_t>(0, span(segment.firstFrame, last.frame) + halvesAfterLast);
    timeline.segments.push_back(segment);
    return timeline;
}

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
    return dropFrame && (nominal == 30 || nominal == 60) ? nominal / 15 : 0;
}

} // namespace

CMpegClock::CMpegClock(int frameRateCode)
{
    const int code = frameRateCode >= 1 && frameRateCode <= 8 ? frameRateCode : 0;
    m_num = kRates[code][0];
    m_den = kRates[code][1];
    m_nominal = (m_num + m_den / 2) / m_den;
}

int64_t CMpegClock::FrameOfTimeCode(uint32_t timeCode, bool dropFrame) const
{
    int h, m, s, p;
    CMpegDemuxer::SplitTimeCode(timeCode, &h, &m, &s, &p);
    const int64_t minutes = static_cast<int64_t>(h) * 60 + m;
    return (minutes * 60 + s) * m_nominal + p - DroppedPerMinute(m_nominal, dropFrame) * (minutes - minutes / 10);
}

uint32_t CMpegClock::TimeCodeOfFrame(int64_t frame, bool dropFrame) const
{
    frame = std::max<int64_t>(0, frame);
    const int d = DroppedPerMinute(m_nominal, dropFrame);
    if (d) {
        // Back to the numbering with the skipped labels put in.
        const int64_t perTenMinutes = 600LL * m_nominal - 9 * d;
        const int64_t perMinute = 60LL * m_nominal - d;
        const int64_t tens = frame / perTenMinutes, rest = frame % perTenMinutes;
        frame += 9 * d * tens + (rest > d ? d * ((rest - d) / perMinute) : 0);
    }
    const int64_t seconds = frame / m_nominal;
    const uint32_t p = static_cast<uint32_t>(frame % m_nominal);
    const uint32_t s = static_cast<uint32_t>(seconds % 60);
    const uint32_t m = static_cast<uint32_t>(seconds / 60 % 60);
    const uint32_t h = static_cast<uint32_t>(seconds / 3600 % 32);
    return ((((h << 6 | m) << 7 | s) << 6 | p) << 2);
}

int64_t CMpegClock::MsOfFrame(int64_t frame) const
{
    const int64_t scaled = frame * 1000 * m_den;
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
    for (const SMpegSegment& s : segments)
        if (s.position <= position)
            found = &s;
    return found;
}

int64_t SMpegTimeline::HalfOfGop(int64_t position, uint32_t timeCode) const
{
    const SMpegSegment* s = SegmentAt(position);
    if (!s)
        return 2 * clock.FrameOfTimeCode(timeCode, dropFrame);
    return s->startHalf + 2 * (clock.FrameOfTimeCode(timeCode, dropFrame) - s->firstFrame);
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
    };
    auto gopAt = [&](int64_t position, SGop* gop) {
        uint32_t timeCode = 0;
        bool drop = false;
        if (!demuxer.FindGopFrom(position, &gop->position, &timeCode, &drop))
            return false;
        gop->frame = timeline.clock.FrameOfTimeCode(timeCode, timeline.dropFrame);
        return true;
    };
    SGop first;
    {
        uint32_t timeCode = 0;
        if (!demuxer.FindGopFrom(0, &first.position, &timeCode, &timeline.dropFrame))
            return timeline;
        first.frame = timeline.clock.FrameOfTimeCode(timeCode, timeline.dropFrame);
    }
    int halvesAfterLast = 0;
    SGop last;
    const uint32_t lastTimeCode = demuxer.GetLastTimeCode(&halvesAfterLast, &last.position);
    last.frame = timeline.clock.FrameOfTimeCode(lastTimeCode, timeline.dropFrame);
    if (last.position < first.position)
        last = first;

    // Joined streams start their time codes over: GOPs sampled across the file find where.
    constexpr int kSamples = 32;
    const int64_t size = demuxer.FileSize();
    std::vector<SGop> samples{first};
    for (int i = 1; i < kSamples; ++i) {
        SGop g;
        if (gopAt(size * i / kSamples, &g) && g.position > samples.back().position && g.position < last.position)
            samples.push_back(g);
    }
    if (last.position > samples.back().position)
        samples.push_back(last);

    const int progressive = decoder.CodedProgressiveSequence();
    SMpegSegment segment{first.position, first.frame, 0, 0};
    for (size_t k = 1; k < samples.size(); ++k) {
        if (samples[k].frame >= samples[k - 1].frame)
            continue;
        // A join between these two samples: narrow it down, then walk GOP by GOP to it.
        SGop before = samples[k - 1];
        int64_t afterBound = samples[k].position;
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
        SGop at;
        int64_t tail = 0;
        if (gopAt(before.position, &at))
            tail = demuxer.CountDisplayHalves(after.position, progressive);
        segment.halves = std::max<int64_t>(0, 2 * (before.frame - segment.firstFrame) + tail);
        timeline.segments.push_back(segment);
        segment = SMpegSegment{after.position, after.frame, segment.startHalf + segment.halves, 0};
    }
    segment.halves = std::max<int64_t>(0, 2 * (last.frame - segment.firstFrame) + halvesAfterLast);
    timeline.segments.push_back(segment);
    return timeline;
}

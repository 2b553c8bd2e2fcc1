#include "Main/library/scenes/MpegSceneDetector.h"

#include "Main/core/image/Yuv.h"
#include "Main/library/scenes/VideoScene.h"
#include "Main/media/readers/MpegReader.h"
#include "Main/media/video/MpegVideoDecoder.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr std::array<CSceneDetector::SThresholds, 2> kThresholds = {{{1300, 2600}, {1600, 4200}}};
constexpr int kHistogramShift = 12;
constexpr int kPictureRetries = 30;
constexpr int kAdvanceAttempts = 4;
constexpr int kMaxStalls = 7;
// The end of the data this close to the reader's length is the end of the file, not a fault.
constexpr int kEndSlackMs = 3000;
constexpr int kShortestSceneMs = 40;
// A picture whose DC image still cannot be decoded after this many tries is skipped.
constexpr int kDcRetries = 8;
// Key frames of earlier GOPs passed over to reach the examined picture's own.
constexpr int kEarlierKeyFrames = 64;

std::int64_t Sum(const std::vector<std::int16_t>& values)
{
    std::int64_t sum = 0;
    for (std::int16_t v : values)
        sum += v;
    return sum;
}

std::int64_t L1(const std::vector<std::int16_t>& a, const std::vector<std::int16_t>& b)
{
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        sum += std::abs(a[i] - b[i]);
    return sum;
}

} // namespace

CMpegSceneDetector::CMpegSceneDetector(const char* path, IProgressReport* progress, int, int, int rangeStart,
                                       int rangeLength, int splitStep)
    : CSceneDetector(progress, rangeStart, rangeLength, splitStep, kThresholds, kHistogramShift)
{
    auto reader = std::make_unique<CMpegReader>();
    if (!path || reader->Open(path) != 0)
        return;
    int width = 0, height = 0;
    reader->GetFrameSize(&width, &height);
    if (width < 16 || height < 16)
        return;
    SetPictureSize(width, height);
    const int shift = width >= 640 ? 2 : 1;
    m_blocks = (width / 8) * (height / 8);
    m_chromaBlocks = m_blocks / 4;
    m_y.assign(static_cast<std::size_t>(m_blocks), 0);
    m_u.assign(static_cast<std::size_t>(m_chromaBlocks), 0);
    m_v.assign(static_cast<std::size_t>(m_chromaBlocks), 0);
    m_previousY.assign(m_y.size(), 0);
    m_firstY.assign(m_y.size(), 0);
    reader->SetOutputFormat(shift, 3, width >> shift);
    reader->EnableAudio(false);
    reader->SeekToFrame(m_rangeStart);
    m_reader = std::move(reader);
}

CMpegSceneDetector::~CMpegSceneDetector() = default;

CMpegSceneDetector::EAdvance CMpegSceneDetector::Advance(int* t)
{
    for (int attempt = 1;; ++attempt) {
        HRESULT hr = E_FAIL;
        for (int i = 0; i < kPictureRetries && hr == E_FAIL; ++i)
            hr = m_reader->NextPicture(1);
        m_reader->GetCurrentTime(t);
        if (*t == m_lastTime)
            ++m_stalls;
        m_lastTime = *t;
        if (hr == 0)
            return EAdvance::Picture;
        m_failedAdvances = attempt;
        if (attempt >= kAdvanceAttempts || *t >= m_reader->GetDuration() - kEndSlackMs)
            return EAdvance::End;
    }
}

bool CMpegSceneDetector::DecodeDcImage()
{
    for (int i = 0; i < kDcRetries; ++i) {
        const HRESULT hr = m_reader->DecodeIntraFrame(m_y.data(), m_u.data(), m_v.data());
        if (hr == 0)
            return true;
        if (hr == 1)
            return false;
    }
    return false;
}

std::unique_ptr<CYUV> CMpegSceneDetector::DecodeScenePicture()
{
    auto picture = std::make_unique<CYUV>(m_pictureWidth, m_pictureHeight, eYuv420);
    if (!picture->buffer)
        return nullptr;
    picture->Clear();
    m_reader->DecodeNextKeyFrame(picture->buffer);
    return picture;
}

std::unique_ptr<CVideoScene> CMpegSceneDetector::Finish(int t)
{
    m_finished = true;
    // The last group of pictures may run past the range; the scene stops at its end.
    t = std::min(t, m_rangeEnd);
    std::unique_ptr<CVideoScene> last;
    if (m_reader && m_pending) {
        last = std::make_unique<CVideoScene>(m_sceneStart, t - m_sceneStart, std::move(m_pending));
    } else if (m_reader && m_examined == 0 && !m_cancelled) {
        // Nothing could be examined: the whole range is one scene with the file's first picture.
        m_reader->SetStreamPosition(0);
        last = std::make_unique<CVideoScene>(m_rangeStart, m_rangeEnd - m_rangeStart, DecodeScenePicture());
    }
    m_pending.reset();
    return last;
}

std::unique_ptr<CVideoScene> CMpegSceneDetector::NextScene()
{
    if (!m_reader || m_finished)
        return nullptr;
    for (;;) {
        int t = 0;
        const bool ended = Advance(&t) == EAdvance::End;
        if (!ReportProgress(t))
            t = m_rangeEnd;
        if (ended)
            t = std::min(t, m_rangeEnd);
        if ((ended || t >= m_rangeEnd) &&
            (m_failedAdvances >= kAdvanceAttempts || m_stalls > kMaxStalls || t >= m_rangeEnd - kEndSlackMs ||
             m_cancelled))
            return Finish(t);
        if (ended)
            continue;
        if (!DecodeDcImage())
            continue;
        m_current.AddYuvSamples(m_y.data(), m_u.data(), m_v.data(), m_chromaBlocks);

        const std::int64_t brightness = Sum(m_y);
        const std::int64_t toPrevious =
            HistogramDistance(m_current, m_previous, m_blocks) *
            (L1(m_y, m_previousY) / (((brightness + m_previousBrightness) >> 7) + 1));
        const std::int64_t toFirst = HistogramDistance(m_current, m_first, m_blocks) *
                                     (L1(m_y, m_firstY) / (((brightness + m_firstBrightness) >> 7) + 1));

        std::unique_ptr<CVideoScene> finished;
        if (m_splitStep > 0 ? m_examined == 0 || IsSplitDue(t) : IsCut(toPrevious, toFirst)) {
            m_first.CopyFrom(m_current);
            m_firstY = m_y;
            m_firstBrightness = brightness;
            // Back to the picture just examined, to decode it as the new scene's picture.
            std::int64_t gop = -1;
            if (m_examined == 0) {
                if (m_rangeStart == 0)
                    m_reader->SetStreamPosition(0);
                else
                    m_reader->SeekToFrame(m_rangeStart);
            } else {
                std::int64_t position = 0;
                m_reader->GetPictureFilePosition(&position);
                gop = m_reader->Decoder()->GopStreamPosition();
                m_reader->SetStreamPosition(position);
            }
            std::unique_ptr<CYUV> picture = DecodeScenePicture();
            // The video packet that holds the GOP may begin with the end of earlier GOPs, whose key
            // frames come first: the scene's picture is its own GOP's, and the walk goes on after
            // it (else the earlier pictures would be examined again and cut again, without end).
            for (int i = 0; i < kEarlierKeyFrames && m_reader->Decoder()->GopStreamPosition() < gop; ++i)
                picture = DecodeScenePicture();
            if (m_pending) {
                finished = std::make_unique<CVideoScene>(m_sceneStart, std::max(t - m_sceneStart, kShortestSceneMs),
                                                         std::move(m_pending));
                m_sceneStart = std::min(t, m_reader->GetDuration());
            } else if (m_splitStep) {
                // The reader lands on a key frame well past the time asked: half a step leaves the
                // frames up to the step's end to be looked at.
                m_reader->SeekToFrame(t + m_splitStep / 2);
            }
            m_pending = std::move(picture);
        }
        m_previous.CopyFrom(m_current);
        m_previousBrightness = brightness;
        CountFrame(toPrevious);
        m_previousY.swap(m_y);
        m_current.Clear();
        if (finished) {
            if (m_splitStep)
                m_reader->SeekToFrame(t + m_splitStep / 2);
            return finished;
        }
    }
}

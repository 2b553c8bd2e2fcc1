/*
 * Holds the scoring and cut rules the detectors share, and picks a detector by file extension. For
 * each sample a detector builds a histogram, measures distances, asks IsCut or IsSplitDue, and
 * only then calls CountFrame, whose running mean and spread weigh the next sample. ReportProgress
 * passes on the position and records a cancel in m_cancelled.
 */
#include "Main/library/scenes/SceneDetector.h"

#include "Main/core/util/CpuInfo.h"
#include "Main/library/ProgressReport.h"
#include "Main/library/items/VideoItemSupport.h"
#include "Main/library/scenes/FrameSceneDetector.h"
#include "Main/library/scenes/MpegSceneDetector.h"
#include "Main/library/scenes/VideoScene.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int kBinsPerChannel[3] = {4, 4, 4};
// A frame's difference to the previous one counts for at most this many times its plain one.
constexpr std::int64_t kMaxWeight = 6;
constexpr std::int64_t kWeightBase = 100;
constexpr int kPictureQuarterWidth = 640;

} // namespace

// A negative start is moved to 0 with the length kept: -500 and 2000 cover 0 to 2000. The values
// as given are kept for ReportProgress.
CSceneDetector::CSceneDetector(IProgressReport* progress, int rangeStart, int rangeLength, int splitStep,
                               const std::array<SThresholds, 2>& thresholds, int histogramShift)
    : m_current(kBinsPerChannel),
      m_previous(kBinsPerChannel),
      m_first(kBinsPerChannel),
      m_level(CCpuInfo().level),
      m_rangeStart(std::max(rangeStart, 0)),
      m_rangeEnd(std::max(rangeStart, 0) + std::max(rangeLength, 0)),
      m_splitStep(std::max(splitStep, 0)),
      m_sceneStart(std::max(rangeStart, 0)),
      m_thresholdSet(splitStep > 0 ? 1 : 0),
      m_givenStart(rangeStart),
      m_givenLength(rangeLength),
      m_thresholds(thresholds),
      m_histogramShift(histogramShift),
      m_progress(progress)
{
}

CSceneDetector::~CSceneDetector() = default;

void CSceneDetector::SetPictureSize(int frameWidth, int frameHeight)
{
    // A 720 x 576 frame gives 180 x 144 and a 352 x 288 frame 176 x 144.
    const int divisor = frameWidth >= kPictureQuarterWidth ? 4 : 2;
    m_pictureWidth = std::max(frameWidth / divisor, 1);
    m_pictureHeight = std::max(frameHeight / divisor, 1);
}

std::int64_t CSceneDetector::HistogramDistance(const CColorHistogram& x, const CColorHistogram& y,
                                               std::int64_t samples) const
{
    if (samples <= 0)
        return 0;
    const auto l1 = static_cast<std::int64_t>(x.Distance(y, m_level));
    // With shift 8, a difference of 50688 over 101376 samples gives 2. Whole division drops
    // anything below 1, so small differences count as 0.
    return (l1 << m_histogramShift) / (samples * 64);
}

bool CSceneDetector::IsCut(std::int64_t toPrevious, std::int64_t toFirst) const
{
    if (m_examined == 0)
        return true;
    // The change is measured against recent ones: 3000 with mean 400 and spread 100 gives 3000 /
    // 600 = 5, and 9000 is held at 6. A change below the divisor gives 0, leaving only the plain
    // test; the base keeps the divisor above zero in still video.
    const std::int64_t weight = std::min(toPrevious / (m_spread + m_mean + kWeightBase), kMaxWeight);
    const SThresholds& t = m_thresholds[m_thresholdSet];
    return toFirst * weight > t.weighted || toFirst > t.plain;
}

bool CSceneDetector::IsSplitDue(int t) const
{
    return m_splitStep > 0 && m_examined > 0 && t - m_sceneStart >= m_splitStep;
}

// Keeps the last four distances, newest at the back. Until four are in, only the filled slots
// count: after 100 and 300 the mean is 200 and the spread, the largest deviation from it, 100.
void CSceneDetector::CountFrame(std::int64_t toPrevious)
{
    ++m_examined;
    std::rotate(m_window.begin(), m_window.begin() + 1, m_window.end());
    m_window.back() = toPrevious;
    const int n = std::min(m_examined, 4);
    std::int64_t sum = 0;
    for (int i = 4 - n; i < 4; ++i)
        sum += m_window[i];
    m_mean = sum / n;
    m_spread = 0;
    for (int i = 4 - n; i < 4; ++i)
        m_spread = std::max(m_spread, std::abs(m_window[i] - m_mean));
}

bool CSceneDetector::ReportProgress(int t)
{
    if (!m_progress)
        return true;
    // A time before the given start reports 0, as a negative value would wrap to a huge unsigned
    // one.
    const auto done = static_cast<std::uint32_t>(std::max(t - m_givenStart, 0));
    if (m_progress->SetPos(done, static_cast<std::uint32_t>(std::max(m_givenLength, 0))))
        return true;
    // Stays set, so that Finish makes no whole-range scene for a cancelled run.
    m_cancelled = true;
    return false;
}

// Null means the extension has no detector. A file that fails to open still gets a detector, whose
// NextScene returns null.
std::unique_ptr<CSceneDetector> CreateSceneDetector(const char* path, IProgressReport* progress, int rangeStart,
                                                    int rangeLength, int splitStep)
{
    // The picture size asked for is the program's 96 x 96; the detectors take their own.
    constexpr int kAskedSide = 96;
    if (HasExtensionOf(path, {".mpg", ".mpeg", ".vob", ".dat"}))
        return std::make_unique<CMpegSceneDetector>(path, progress, kAskedSide, kAskedSide, rangeStart, rangeLength,
                                                    splitStep);
    if (HasExtensionOf(path, {".avi", ".wmv", ".asf"}))
        return std::make_unique<CDShowSceneDetector>(path, progress, kAskedSide, kAskedSide, rangeStart, rangeLength,
                                                     splitStep);
    if (HasExtensionOf(path, {".mov", ".qt"}))
        return std::make_unique<CQuickTimeSceneDetector>(path, progress, kAskedSide, kAskedSide, rangeStart,
                                                         rangeLength, splitStep);
    return nullptr;
}

/*
 * Samples a range of video and cuts it into scenes, handing out one scene per NextScene call. A
 * reader's constructor opens the file and must get through SetUpFrames, or no scene is given. Each
 * sample is compared with the one before it and with the frame that opened the current scene. The
 * open scene lives in m_sceneStart and m_pending until the next cut, or Finish at the end of the
 * range, turns it into a CVideoScene.
 */
#include "Main/library/scenes/FrameSceneDetector.h"

#include "Main/core/imageops/ConvertImage.h"
#include "Main/core/image/ImageCopy.h"
#include "Main/core/image/PixelLock.h"
#include "Main/core/image/RasterImage.h"
#include "Main/library/items/VideoItemSupport.h"
#include "Main/library/scenes/VideoScene.h"
#include "Main/media/readers/QuickTimeReader.h"
#include "Main/media/readers/VideoFrameGrabber.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The base class picks the pair by m_thresholdSet: the first without a split step, the second with
// one.
constexpr std::array<CSceneDetector::SThresholds, 2> kThresholds = {{{20800, 41600}, {25600, 67200}}};
// The shifts scale HistogramDistance: 8 gives 256 / 64, four times the difference per pixel, and 7
// gives twice.
constexpr int kGrabberShift = 8;
constexpr int kQuickTimeShift = 7;
// 100-ns units of a frame when the file does not tell: 40 ms.
constexpr std::int64_t kDefaultFrameDuration = 400000;
// Keeps samples apart at low rates: 25 frames a second gives 12 frames between samples, but 8 a
// second would give 4 and is raised to 5.
constexpr int kMinFramesBetweenSamples = 5;

} // namespace

CFrameSceneDetector::CFrameSceneDetector(IProgressReport* progress, int rangeStart, int rangeLength, int splitStep,
                                         int histogramShift)
    : CSceneDetector(progress, rangeStart, rangeLength, splitStep, kThresholds, histogramShift)
{
}

CFrameSceneDetector::~CFrameSceneDetector() = default;

bool CFrameSceneDetector::SetUpFrames(int width, int height, int frameIntervalMs, int bitsPerPixel)
{
    // The interval is a divisor below, so zero must not get past here.
    if (width <= 0 || height <= 0 || frameIntervalMs <= 0)
        return false;
    m_width = width;
    m_height = height;
    m_pixels = static_cast<std::int64_t>(width) * height;
    m_frameInterval = frameIntervalMs;
    // 40 ms gives 25 frames a second; an interval above 1000 ms would give 0 and counts as 1.
    m_frameRate = std::max(1000 / frameIntervalMs, 1);
    SetPictureSize(width, height);
    m_previousFrame = std::make_unique<CRasterImage>(width, height, bitsPerPixel);
    m_firstFrame = std::make_unique<CRasterImage>(width, height, bitsPerPixel);
    if (!m_previousFrame->pixels || !m_firstFrame->pixels)
        return false;
    m_previousFrame->Clear();
    m_firstFrame->Clear();
    // Set only once both frame copies exist, because NextScene relies on them without checking
    // again.
    m_opened = true;
    return true;
}

// Answers 0 when the frame cannot be locked or differs from the stored copy in depth or size. The
// product in NextScene is then 0 too, so such a sample looks unchanged.
std::int64_t CFrameSceneDetector::PixelDistance(CRasterImage* stored)
{
    CImageBase* frame = CurrentFrame();
    CPixelLock lock(frame);
    if (!lock.bits || !stored || frame->bpp != stored->bpp || frame->width != stored->width ||
        frame->height != stored->height)
        return 0;
    const int bytes = frame->bpp / 8;
    // Needs 64 bits: a 3840 x 2160 frame can reach 8294400 x 765, over six thousand million.
    std::int64_t sum = 0;
    for (int y = 0; y < frame->height; ++y) {
        const std::uint8_t* a = lock.Row(y);
        const std::uint8_t* b = stored->pixels + static_cast<std::ptrdiff_t>(y) * stored->pitch;
        for (int x = 0; x < frame->width; ++x, a += bytes, b += bytes)
            sum += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
    }
    return sum;
}

std::unique_ptr<CRasterImage> CFrameSceneDetector::ScaledPicture()
{
    auto picture = std::make_unique<CRasterImage>(m_pictureWidth, m_pictureHeight, 24);
    if (!picture->pixels || !ConvertImage(picture.get(), nullptr, CurrentFrame(), nullptr))
        return nullptr;
    return picture;
}

std::unique_ptr<CVideoScene> CFrameSceneDetector::Finish(int t)
{
    m_finished = true;
    std::unique_ptr<CVideoScene> last;
    // An open scene ends at t. Without one, a run that examined nothing and was not cancelled
    // still gives one scene up to the range end, with the current frame as its picture; this is
    // how a file that cannot seek gets its single scene.
    if (m_pending)
        last = std::make_unique<CVideoScene>(m_sceneStart, t - m_sceneStart, std::move(m_pending));
    else if (m_examined == 0 && !m_cancelled)
        last = std::make_unique<CVideoScene>(m_sceneStart, m_rangeEnd - m_sceneStart, ScaledPicture());
    m_pending.reset();
    return last;
}

std::unique_ptr<CVideoScene> CFrameSceneDetector::NextScene()
{
    if (m_finished)
        return nullptr;
    if (!m_opened) {
        m_finished = true;
        return nullptr;
    }
    for (;;) {
        int t = m_rangeEnd;
        bool read = false;
        if (!m_seekable) {
            // A file that cannot seek cannot be sampled: its first frame stands for the range.
            read = ReadFrame();
            if (!read)
                return Finish(m_rangeEnd);
        } else {
            // The first sample needs no seek, since the constructor has already placed the reader
            // at the range start.
            if (m_examined > 0) {
                // At 25 frames a second this is 12 x 40 = 480 ms, counted from the reader's
                // current time. If the seek fails, the grabber simply reads its next frame, while
                // QuickTime ends the range.
                const int step = std::max(m_frameRate / 2, kMinFramesBetweenSamples) * m_frameInterval;
                if (!SeekTo(CurrentTime() + step) && SeekFailureEnds())
                    return Finish(m_rangeEnd);
            }
            read = ReadFrame();
            t = read ? CurrentTime() : m_rangeEnd;
        }
        // Cancelling moves t to the range end, so the check below finishes the run; an open scene
        // is still returned, reaching to the range end.
        if (!ReportProgress(t))
            t = m_rangeEnd;
        if (!read || t >= m_rangeEnd)
            return Finish(std::min(t, m_rangeEnd));

        CImageBase* frame = CurrentFrame();
        {
            // The inner block releases this lock before PixelDistance locks the same frame again.
            CPixelLock lock(frame);
            if (!lock.bits)
                return Finish(t);
            m_current.AddPixels(lock.bits, frame->width, frame->height, frame->pitch, frame->bpp / 8);
        }
        // As a product, a distance is large only when pixels and colours both changed. The
        // distance to the scene's first frame also catches slow changes that are small from one
        // sample to the next.
        const std::int64_t toPrevious = PixelDistance(m_previousFrame.get()) * HistogramDistance(m_current, m_previous, m_pixels);
        const std::int64_t toFirst = PixelDistance(m_firstFrame.get()) * HistogramDistance(m_current, m_first, m_pixels);

        std::unique_ptr<CVideoScene> finished;
        // With a split step the content plays no part: the first sample opens a scene and later
        // ones cut when the step has passed.
        if (m_splitStep > 0 ? m_examined == 0 || IsSplitDue(t) : IsCut(toPrevious, toFirst)) {
            m_first.CopyFrom(m_current);
            // The first cut has no open scene to end, so nothing is returned for it and
            // m_sceneStart stays at its initial value.
            if (m_pending) {
                finished = std::make_unique<CVideoScene>(m_sceneStart, t - m_sceneStart, std::move(m_pending));
                m_sceneStart = std::min(t, m_rangeEnd);
            }
            CopyImagePixels(m_firstFrame.get(), frame);
            m_pending = ScaledPicture();
            // No scene was ended, so nothing can be due for a whole step. The usual sampling step
            // comes on top: QuickTime at 25 frames a second with a step of 5000 goes from 0 to
            // 5480.
            if (!finished && m_splitStep)
                SeekTo(t + m_splitStep);
        }
        // The sample becomes the previous one only after the cut test, so that it is judged
        // against earlier frames alone. This must be done before a finished scene is returned,
        // because the next call carries on from this state.
        m_previous.CopyFrom(m_current);
        CountFrame(toPrevious);
        CopyImagePixels(m_previousFrame.get(), frame);
        m_current.Clear();
        if (finished)
            return finished;
    }
}

// ---- Frame grabber --------------------------------------------------------------------------------

CDShowSceneDetector::CDShowSceneDetector(const char* path, IProgressReport* progress, int, int, int rangeStart,
                                         int rangeLength, int splitStep)
    : CFrameSceneDetector(progress, rangeStart, rangeLength, splitStep, kGrabberShift),
      m_grabber(std::make_unique<CVideoFrameGrabber>())
{
    if (!path || FAILED(m_grabber->Open(path, nullptr)))
        return;
    std::int32_t width = 0, height = 0;
    m_grabber->GetFrameSize(&width, &height);
    std::int64_t frameDuration = m_grabber->GetFrameDuration();
    if (frameDuration <= 0)
        frameDuration = kDefaultFrameDuration;
    m_seekable = m_grabber->CanSeek();
    if (!m_seekable) {
        // Reading can only begin at the start of the file, so the scene does too.
        m_sceneStart = 0;
    } else {
        m_grabber->Seek(m_rangeStart, nullptr);
    }
    // Fetched only for its depth, which the stored copies must share for PixelDistance to compare
    // them.
    CImageBase* sample = nullptr;
    m_grabber->GetFrame(&sample, false);
    // From 100-ns units to milliseconds: 400000 becomes 40. A duration under 10000 becomes 0,
    // which SetUpFrames refuses.
    SetUpFrames(width, height, static_cast<int>(frameDuration / 10000), sample ? sample->bpp : 32);
}

CDShowSceneDetector::~CDShowSceneDetector() = default;

bool CDShowSceneDetector::SeekTo(int ms)
{
    return SUCCEEDED(m_grabber->Seek(ms, nullptr));
}

bool CDShowSceneDetector::ReadFrame()
{
    // Success codes other than S_OK also count as no frame.
    return m_grabber->NextFrame() == S_OK;
}

int CDShowSceneDetector::CurrentTime()
{
    return static_cast<int>(std::clamp<std::int64_t>(m_grabber->GetCurrentTime(), 0, INT32_MAX));
}

CImageBase* CDShowSceneDetector::CurrentFrame()
{
    CImageBase* frame = nullptr;
    return SUCCEEDED(m_grabber->GetFrame(&frame, false)) ? frame : nullptr;
}

// ---- QuickTime ------------------------------------------------------------------------------------

CQuickTimeSceneDetector::CQuickTimeSceneDetector(const char* path, IProgressReport* progress, int, int,
                                                 int rangeStart, int rangeLength, int splitStep)
    : CFrameSceneDetector(progress, rangeStart, rangeLength, splitStep, kQuickTimeShift),
      m_movie(std::make_unique<CQuickTimeReader>())
{
    if (!path || FAILED(m_movie->Open(path, 1)))
        return;
    const std::int64_t duration = m_movie->GetDuration();
    const std::int64_t frames = m_movie->GetFrameCount();
    // The frame count divides the duration below, and neither may be zero.
    if (duration <= 0 || frames <= 0)
        return;
    std::int32_t width = 0, height = 0;
    m_movie->GetFrameSize(&width, &height);
    const int bits = ScreenPictureBits();
    m_frame = std::make_unique<CRasterImage>(width, height, bits);
    if (!m_frame->pixels)
        return;
    m_time = m_rangeStart;
    if (m_rangeStart > 0)
        m_movie->Seek(m_rangeStart);
    // The average interval: a duration of 10000 with 250 frames gives 40.
    SetUpFrames(width, height, static_cast<int>(std::max<std::int64_t>(duration / frames, 1)), bits);
}

CQuickTimeSceneDetector::~CQuickTimeSceneDetector() = default;

bool CQuickTimeSceneDetector::SeekTo(int ms)
{
    if (FAILED(m_movie->Seek(ms)))
        return false;
    // Moved only after a successful seek, so that m_time keeps matching the reader's position.
    m_time = ms;
    return true;
}

// Leaves m_time alone: NextScene seeks before each read but the first, so the time sought stands
// as the frame's time.
bool CQuickTimeSceneDetector::ReadFrame()
{
    return SUCCEEDED(m_movie->ReadNextFrame(m_frame.get()));
}

CImageBase* CQuickTimeSceneDetector::CurrentFrame()
{
    return m_frame.get();
}

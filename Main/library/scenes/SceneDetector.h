#pragma once

// Cutting a range of a video into scenes. A detector walks through the range and hands out one
// finished scene (start, length, a small picture) per call until the range is used up. A cut is
// declared when the current frame differs enough from the first frame of the running scene,
// weighted by how unusual its difference to the previous frame is against the last four such
// differences. One detector per reader: CMpegSceneDetector (MPEG files), CDShowSceneDetector
// (".avi", ".wmv", ".asf") and CQuickTimeSceneDetector (".mov", ".qt"). A detector serves one
// range and one pass, on one thread (the UI thread, when it reports to a progress window).

#include "Main/core/imageops/ColorHistogram.h"

#include <array>
#include <cstdint>
#include <memory>

class IProgressReport;
class CVideoScene;

class CSceneDetector
{
public:
    virtual ~CSceneDetector();
    CSceneDetector(const CSceneDetector&) = delete;
    CSceneDetector& operator=(const CSceneDetector&) = delete;

    // The next finished scene (the caller owns it), or null when the range is done, the user
    // cancelled before the first frame, or the file did not open.
    virtual std::unique_ptr<CVideoScene> NextScene() = 0;

    // The scene picture's size, from the frame's: half of it, a quarter from a width of 640.
    int GetPictureWidth() const { return m_pictureWidth; }
    int GetPictureHeight() const { return m_pictureHeight; }

    // The two thresholds of a detector: T1 for the weighted difference, T2 for the plain one.
    struct SThresholds
    {
        std::int64_t weighted;
        std::int64_t plain;
    };

protected:
    // Thresholds: [0] for automatic splitting, [1] with a split step (a step raises them).
    CSceneDetector(IProgressReport* progress, int rangeStart, int rangeLength, int splitStep,
                   const std::array<SThresholds, 2>& thresholds, int histogramShift);

    // (L1(X, Y) << shift) / (samples x 64): the histogram distance over `samples` counted values.
    std::int64_t HistogramDistance(const CColorHistogram& x, const CColorHistogram& y, std::int64_t samples) const;
    // Whether the frame with these differences to the previous frame and to the scene's first
    // frame starts a scene; the first frame examined always does.
    bool IsCut(std::int64_t toPrevious, std::int64_t toFirst) const;
    // With a split step the scenes are cut by time alone: the frame at t (ms) a whole step after the
    // scene's start starts the next one whatever it shows, a still video's too.
    bool IsSplitDue(int t) const;
    // After each examined frame: counts it and moves its difference into the window of four.
    void CountFrame(std::int64_t toPrevious);
    // Tells the progress report how far t (ms) is into the range: false once the user cancelled.
    bool ReportProgress(int t);
    // Picture size from the frame size.
    void SetPictureSize(int frameWidth, int frameHeight);

    CColorHistogram m_current;
    CColorHistogram m_previous;
    CColorHistogram m_first;
    int m_level;
    int m_pictureWidth = 0;
    int m_pictureHeight = 0;
    int m_rangeStart;
    int m_rangeEnd;
    int m_splitStep;
    int m_sceneStart;
    std::array<std::int64_t, 4> m_window{}; // oldest first
    std::int64_t m_mean = 0;
    std::int64_t m_spread = 0;
    int m_examined = 0;
    int m_thresholdSet;
    int m_givenStart;
    int m_givenLength;
    std::array<SThresholds, 2> m_thresholds;
    int m_histogramShift;
    IProgressReport* m_progress;
    bool m_cancelled = false;
    bool m_finished = false;
};

// The detector for the file by its extension, or null for a file no detector reads. The picture
// width and height asked for are replaced by the detector's own. A split step of 0 splits
// automatically.
std::unique_ptr<CSceneDetector> CreateSceneDetector(const char* path, IProgressReport* progress, int rangeStart,
                                                    int rangeLength, int splitStep);

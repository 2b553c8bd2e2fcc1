#pragma once

// Scene detection on decoded RGB frames, for the files read through the frame grabber (".avi",
// ".wmv", ".asf") and the QuickTime reader (".mov", ".qt"): about two frames a second are compared
// by colour histogram and by pixel difference. Scene pictures are the frames scaled to half or a
// quarter of their size.

#include "Main/library/scenes/SceneDetector.h"

#include <cstdint>
#include <memory>

class CImageBase;
class CQuickTimeReader;
class CRasterImage;
class CVideoFrameGrabber;

// The common flow; the two readers fill in how to seek, read and tell the time.
class CFrameSceneDetector : public CSceneDetector
{
public:
    ~CFrameSceneDetector() override;
    std::unique_ptr<CVideoScene> NextScene() override;

protected:
    CFrameSceneDetector(IProgressReport* progress, int rangeStart, int rangeLength, int splitStep,
                        int histogramShift);

    // Sets up the frame copies once the reader opened and the frame size, interval and current
    // frame picture are known.
    bool SetUpFrames(int width, int height, int frameIntervalMs, int bitsPerPixel);
    // The next frame at or after ms: false when the reader cannot go there.
    virtual bool SeekTo(int ms) = 0;
    // Reads the next frame into the current frame picture: false after the last or on failure.
    virtual bool ReadFrame() = 0;
    // The time (ms) of the frame last read.
    virtual int CurrentTime() = 0;
    virtual CImageBase* CurrentFrame() = 0;
    // Whether a failed seek ends the range.
    virtual bool SeekFailureEnds() const = 0;

    bool m_opened = false;
    bool m_seekable = true;
    int m_width = 0;
    int m_height = 0;
    std::int64_t m_pixels = 0;
    int m_frameRate = 0;
    int m_frameInterval = 0;

private:
    std::unique_ptr<CVideoScene> Finish(int t);
    std::unique_ptr<CRasterImage> ScaledPicture();
    // Sum over all pixels of |blue| + |green| + |red| differences to the stored picture.
    std::int64_t PixelDistance(CRasterImage* stored);

    std::unique_ptr<CRasterImage> m_previousFrame;
    std::unique_ptr<CRasterImage> m_firstFrame;
    std::unique_ptr<CRasterImage> m_pending;
};

class CDShowSceneDetector : public CFrameSceneDetector
{
public:
    // A file that cannot seek is one scene of the whole range.
    CDShowSceneDetector(const char* path, IProgressReport* progress, int width, int height, int rangeStart,
                        int rangeLength, int splitStep);
    ~CDShowSceneDetector() override;

protected:
    bool SeekTo(int ms) override;
    bool ReadFrame() override;
    int CurrentTime() override;
    CImageBase* CurrentFrame() override;
    bool SeekFailureEnds() const override { return false; }

private:
    std::unique_ptr<CVideoFrameGrabber> m_grabber;
};

class CQuickTimeSceneDetector : public CFrameSceneDetector
{
public:
    CQuickTimeSceneDetector(const char* path, IProgressReport* progress, int width, int height, int rangeStart,
                            int rangeLength, int splitStep);
    ~CQuickTimeSceneDetector() override;

protected:
    bool SeekTo(int ms) override;
    bool ReadFrame() override;
    int CurrentTime() override { return m_time; }
    CImageBase* CurrentFrame() override;
    bool SeekFailureEnds() const override { return true; }

private:
    std::unique_ptr<CQuickTimeReader> m_movie;
    std::unique_ptr<CRasterImage> m_frame;
    int m_time = 0; // where the reader stands: the frame the next read gives, then the one it gave
};

#pragma once

// What the video items whose readers decode the frames themselves (the frame grabber's AVI, WMV
// and ASF files, and QuickTime movies) share beside the MPEG item's rules: no pass-through,
// frame intervals in whole milliseconds, and frames shown at their own aspect. One thread at a
// time per item.

#include "Main/library/items/MpegVideoItem.h"

struct WAVEFORMATEX;

class CFrameVideoItem : public CMpegVideoItem
{
public:
    // Decoding only, from the position (ms from the range's start).
    int Prepare(int segmentMode, std::uint32_t position, int timing, int flags) override;
    // 1000 divided by the whole frames per second.
    std::uint32_t GetFrameInterval() override;
    // 0:0; -2 for a null output.
    int GetAspectRatio(int* x, int* y) override;
    // The shape of one sample of the file's frames, width over height (a DV frame's 16:15); 1:1
    // until a reader that knows better opened the file.
    void GetSampleAspect(int* x, int* y) const
    {
        *x = m_sampleAspectX;
        *y = m_sampleAspectY;
    }

protected:
    CFrameVideoItem(const char* path, int rangeStart, int rangeLength);
    void GetDisplayAspect(int* a, int* b) const override;
    // The source format of a file the reader opened: pictures in memory, the kind, no MPEG system
    // or TV standard, sound-file sound of the wave format.
    void SetFileFormat(int width, int height, double frameRate, int sourceKind, const WAVEFORMATEX& wave);
    void SetSampleAspect(int x, int y);

private:
    int m_sampleAspectX = 1;
    int m_sampleAspectY = 1;
};

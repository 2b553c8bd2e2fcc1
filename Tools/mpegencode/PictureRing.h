#pragma once

// The pictures the coder may still read, in a ring of eight slots the caller fills frame by frame
// (the command-line coder and the encoding benchmark share it).

#include "Main/core/image/Yuv.h"
#include "Main/movie/video/MpegEncoderEngine.h"

#include <memory>

class CPictureRing : public IEncoderPictureSource
{
public:
    CPictureRing(int width, int height)
    {
        for (auto& slot : m_slots)
            slot = std::make_unique<CYUV>(width, height, eYuv420);
    }
    const CYUV* PictureOfFrame(int frameIndex) override { return m_slots[frameIndex % kSlots].get(); }
    CYUV* Slot(int frameIndex) { return m_slots[frameIndex % kSlots].get(); }

private:
    static constexpr int kSlots = 8;
    std::unique_ptr<CYUV> m_slots[kSlots];
};

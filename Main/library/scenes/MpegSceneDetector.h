#pragma once

// Scene detection in MPEG files on the DC images of their key pictures: colour histograms of the
// blocks' mean values, weighted by how far the blocks' brightness moved. Scene pictures are planar
// YUV pictures decoded from the scene's first key frame at half or a quarter of the frame size.

#include "Main/library/scenes/SceneDetector.h"

#include <cstdint>
#include <memory>
#include <vector>

class CMpegReader;
class CYUV;

class CMpegSceneDetector : public CSceneDetector
{
public:
    // Opens the file (a file that does not open gives no scenes) and positions it at the range
    // start. The picture size asked for is replaced by the detector's own.
    CMpegSceneDetector(const char* path, IProgressReport* progress, int width, int height, int rangeStart,
                       int rangeLength, int splitStep);
    ~CMpegSceneDetector() override;

    // Every scene is at least 40 ms long; with a split step no two cuts lie closer than the step.
    std::unique_ptr<CVideoScene> NextScene() override;

private:
    enum class EAdvance { Picture, End };
    EAdvance Advance(int* t);
    // DC values of the current picture, retried a bounded number of times: false to skip it.
    bool DecodeDcImage();
    std::unique_ptr<CYUV> DecodeScenePicture();
    std::unique_ptr<CVideoScene> Finish(int t);

    std::int64_t m_previousBrightness = 0;
    std::int64_t m_firstBrightness = 0;
    std::unique_ptr<CYUV> m_pending;
    int m_blocks = 0;       // luminance 8 x 8 blocks of a frame
    int m_chromaBlocks = 0; // a quarter of them
    std::vector<std::int16_t> m_y, m_u, m_v;
    std::vector<std::int16_t> m_previousY, m_firstY;
    std::unique_ptr<CMpegReader> m_reader;
    int m_lastTime = -1;
    int m_stalls = 0;
    int m_failedAdvances = 0;
};

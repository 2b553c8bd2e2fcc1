#pragma once

// One scene of a video as the scene detectors find it, and the base of the scene manager's stored
// scene: where it starts, how long it runs, when its still picture is taken, and that picture.

#include <cstdint>
#include <memory>

class CImageBase;

class CVideoScene
{
public:
    // Start, length and picture offset 0, no picture.
    CVideoScene();
    // Takes over the picture (which may be null); picture offset 0.
    CVideoScene(std::int32_t startMs, std::int32_t lengthMs, std::unique_ptr<CImageBase> scenePicture);
    // Deletes the picture.
    virtual ~CVideoScene();
    CVideoScene(const CVideoScene&) = delete;
    CVideoScene& operator=(const CVideoScene&) = delete;

    std::int32_t start = 0;         // ms from the start of the video file
    std::int32_t length = 0;        // ms
    std::int32_t pictureOffset = 0; // ms after the start for the still picture
    std::unique_ptr<CImageBase> picture;
};

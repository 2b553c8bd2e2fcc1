#pragma once

#include "Components/Kallidor/FaceDetector.h"
#include "Components/Kallidor/FaceSettings.h"
#include "Components/Kallidor/IntegralImage.h"
#include "Platform/base/WinTypes.h"

#include <array>
#include <cstdint>
#include <memory>

// The planes of a picture as the detector reads them. Rows of every plane hold width samples at
// least; the chroma planes may be subsampled as bpp says (24: full, 16: half columns, 12 and 8:
// half columns and rows).
struct SFacePicture
{
    int width = 0;
    int height = 0;
    int bpp = 0;
    const uint8_t* y = nullptr;
    const uint8_t* u = nullptr;
    const uint8_t* v = nullptr;
    int yPitch = 0;
    int uPitch = 0;
    int vPitch = 0;
};

// The face-search engine: the cascade, loaded once and rescaled for the picture width, and the
// integral images of the planes, sized for one picture. Not thread-safe; the library keeps one and
// callers serialise.
class CFaceSearch
{
public:
    explicit CFaceSearch(CFaceSettings settings);

    // Builds the cascade with the first levels of the settings' level list, unless it is built
    // already, and selects it for the picture width: a width met lately costs nothing (see
    // CFaceLevel). When fewer levels load than asked the engine is kept but finds nothing until it
    // is rebuilt.
    void Init(int width, int height, int levels);

    // Frees the cascade and the integral images; harmless when there is none.
    void End();

    // Finds faces, largest windows first, then rows from the top and columns from the left, and
    // writes at most max of them to rects (x, y, x + S, y + S). Answers how many were written.
    int Search(const SFacePicture& picture, RECT* rects, int max);

    // Uses a cascade built by the caller (tests, the data tool) for pictures of this width.
    void UseDetector(std::unique_ptr<CFaceDetector> detector, int width, int height);

    const CFaceSettings& Settings() const { return m_settings; }
    const CFaceDetector* Detector() const { return m_detector.get(); }
    bool Complete() const { return m_complete; }
    // How often the cascade was loaded, rescaled for a width it did not keep, and the integral
    // images made for a new size, for tests of the lifecycle.
    int DetectorBuilds() const { return m_detectorBuilds; }
    int DetectorRescales() const { return m_detectorRescales; }
    int IntegralBuilds() const { return m_integralBuilds; }

private:
    void MakeIntegralImages(int width, int height);
    bool CascadeAccepts(int x, int y, int sizeIndex) const;
    // What the luma levels multiply a window's feature values by (see FaceSearch.cpp).
    double ContrastScale(int x, int y, int side) const;

    CFaceSettings m_settings;
    std::unique_ptr<CFaceDetector> m_detector;
    bool m_complete = false;
    std::array<std::unique_ptr<CIntegralImage>, 3> m_planes;
    std::unique_ptr<CIntegralImage> m_skin;   // the colour test's, refilled by every colour search
    std::unique_ptr<CIntegralImage> m_squares; // of the luma, for each window's contrast
    bool m_lumaFilled = false;                  // the luma and its squares hold this picture's
    int m_levelCount = 0;   // the levels asked for when the cascade was loaded
    int m_detectorBuilds = 0;
    int m_detectorRescales = 0;
    int m_integralBuilds = 0;
};

// Whether the picture's planes hold every sample the detector reads; ySize and uSize are the byte
// counts of the Y and U planes (the V plane has the size of the U plane).
bool PlanesFit(const SFacePicture& picture, int64_t ySize, int64_t uSize);

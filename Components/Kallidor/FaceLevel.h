#pragma once

#include "Components/Kallidor/LevelFile.h"

#include <cstdint>
#include <vector>

// One level of the cascade: boosted rectangle features on one plane, with their point offsets and
// thresholds rescaled for every window size that fits a picture of a given row width.
class CFaceLevel
{
public:
    // plane: 0 Y, 1 U, 2 V. The features must have passed ParseLevelFile's checks.
    CFaceLevel(std::vector<SFaceFeature> features, int plane);

    int Plane() const { return m_plane; }
    int FeatureCount() const { return static_cast<int>(m_features.size()); }

    // Computes the offsets and thresholds of every window size smaller than rowWidth (the picture
    // width + 1), for integral images of that row width.
    void Rescale(int rowWidth);
    int RowWidth() const { return m_rowWidth; }

    // window: the integral entry of point (x, y), the window's top-left sample.
    bool Accepts(const uint32_t* window, int sizeIndex) const;

    // For tests and the data tool: one feature's value and its rescaled threshold and points.
    int32_t FeatureValue(int feature, const uint32_t* window, int sizeIndex) const;
    int32_t Threshold(int feature, int sizeIndex) const { return Scaled(feature, sizeIndex).threshold; }
    const int32_t* Offsets(int feature, int sizeIndex) const { return Scaled(feature, sizeIndex).offsets; }

private:
    struct SScaledFeature
    {
        int32_t offsets[9];
        int32_t threshold;
        int32_t type;
        bool passBelow;
        double passWeight;
        double failWeight;
    };

    const SScaledFeature& Scaled(int feature, int sizeIndex) const
    {
        return m_scaled[static_cast<size_t>(sizeIndex) * m_features.size() + static_cast<size_t>(feature)];
    }
    static int32_t Value(const SScaledFeature& f, const uint32_t* window);

    std::vector<SFaceFeature> m_features;
    std::vector<SScaledFeature> m_scaled;   // window-size index major, then feature
    int m_plane;
    int m_rowWidth = 0;
};

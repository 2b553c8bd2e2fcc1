#pragma once

#include "Components/Kallidor/LevelFile.h"

#include <cstdint>
#include <vector>

// One level of the cascade: boosted rectangle features on one plane. Their points and thresholds
// are scaled to every window size once; the point offsets, which depend on the picture width, are
// made for each width on first use and kept for the last few widths, so that pictures of
// alternating sizes cost nothing extra.
class CFaceLevel
{
public:
    // Widths whose offsets a level keeps.
    static constexpr int kKeptWidths = 4;

    // plane: 0 Y, 1 U, 2 V. The features must have passed ParseLevelFile's checks.
    CFaceLevel(std::vector<SFaceFeature> features, int plane);

    int Plane() const { return m_plane; }
    int FeatureCount() const { return static_cast<int>(m_weights.size()); }

    // Selects the offsets for integral images of pictures of this width (every window size that
    // fits it), making them when this width is not among those kept. Answers whether it made them.
    bool Rescale(int width);
    int Width() const { return m_current >= 0 ? Current().width : 0; }

    // window: the integral entry of point (x, y), the window's top-left sample. Every feature value
    // is multiplied by contrastScale before it meets its threshold (see CFaceSearch).
    bool Accepts(const uint32_t* window, int sizeIndex, double contrastScale = 1.0) const;

    // For tests and the data tool: one feature's value, its threshold, its points (x, y on the
    // window, count PointCount) and their offsets for the selected width.
    int32_t FeatureValue(int feature, const uint32_t* window, int sizeIndex) const;
    int32_t Threshold(int feature, int sizeIndex) const { return Sized(feature, sizeIndex).threshold; }
    int PointCount(int feature) const;
    int PointX(int feature, int sizeIndex, int point) const { return Sized(feature, sizeIndex).x[point]; }
    int PointY(int feature, int sizeIndex, int point) const { return Sized(feature, sizeIndex).y[point]; }
    const int32_t* Offsets(int feature, int sizeIndex) const { return Row(feature, sizeIndex).offsets; }

private:
    struct SWeights
    {
        int32_t type;
        bool passBelow;
        double sumIf[2];        // what the feature adds to the level sum: [0] when it fails, [1] when it passes
        int32_t coefficient[9]; // the feature value as a sum of its points' entries times these
    };
    // Points and threshold of one feature at one window size: the same for every picture width.
    struct SSized
    {
        int16_t x[9];
        int16_t y[9];
        int32_t threshold;
    };
    // What the window test reads of one feature at one window size, for one picture width.
    struct SRow
    {
        int32_t offsets[9];
        int32_t threshold;
    };
    struct SWidth
    {
        int width = 0;
        int sizes = 0;              // window sizes that fit the width
        std::vector<SRow> rows;     // window-size index major, then feature
        unsigned lastUse = 0;
    };

    const SSized& Sized(int feature, int sizeIndex) const
    {
        return m_sized[static_cast<size_t>(sizeIndex) * m_weights.size() + static_cast<size_t>(feature)];
    }
    const SRow& Row(int feature, int sizeIndex) const
    {
        return Current().rows[static_cast<size_t>(sizeIndex) * m_weights.size() + static_cast<size_t>(feature)];
    }
    const SWidth& Current() const { return m_widths[static_cast<size_t>(m_current)]; }
    static int32_t Value(const int32_t* coefficients, const int32_t* offsets, const uint32_t* window);

    std::vector<SWeights> m_weights;
    std::vector<SSized> m_sized;     // window-size index major, then feature
    std::vector<SWidth> m_widths;    // at most kKeptWidths
    int m_current = -1;              // the selected one
    unsigned m_uses = 0;
    int m_plane;
};

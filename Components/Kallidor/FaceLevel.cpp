#include "Components/Kallidor/FaceLevel.h"

#include <algorithm>
#include <limits>

namespace
{
struct SPoints
{
    int count = 0;
    int x[9]{};
    int y[9]{};
    int64_t scaledArea = 0;
    int64_t baseArea = 0;

    void Add(int px, int py, int m)
    {
        // Every point stays on the window: -1 (the border before it) to S - 1.
        x[count] = std::clamp(px, -1, m);
        y[count] = std::clamp(py, -1, m);
        ++count;
    }
};

// Coordinates were trained on a 24-pixel window; (v * S + 12) / 24 rounds to the nearest point of
// a window of S pixels. Zero and the -1 border stay where they are.
int Sc(int v, int s) { return v <= 0 ? v : (v * s + 12) / kTrainWindow; }
int Ln(int p, int q, int s) { return ((p - q) * s + 12) / kTrainWindow; }

SPoints ScalePoints(const SFaceFeature& f, int s)
{
    const int m = s - 1;
    SPoints p;
    switch (f.type)
    {
    case eFeatureTwoBoxes:
        if (f.y[0] == f.y[1])
        {
            const int X = std::min(Sc(f.x[1], s), m);
            const int g = Ln(f.x[2], f.x[1], s);
            const int L = std::max(X - g, -1);
            const int Xr = std::min(X + g, m);
            const int Y = std::min(Sc(f.y[1], s), m);
            const int Yb = std::min((f.y[3] * s + 12) / kTrainWindow, m);
            for (int row : {Y, Yb})
                for (int col : {L, X, Xr})
                    p.Add(col, row, m);
            p.scaledArea = static_cast<int64_t>(Yb - Y) * g;
            p.baseArea = static_cast<int64_t>(f.y[3] - f.y[0]) * (f.x[1] - f.x[0]);
        }
        else
        {
            const int X = std::min(Sc(f.x[1], s), m);
            const int Xr = std::min((f.x[3] * s + 12) / kTrainWindow, m);
            const int Y = std::min(Sc(f.y[1], s), m);
            const int g = Ln(f.y[2], f.y[1], s);
            const int T = std::max(Y - g, -1);
            const int Yb = std::min(Y + g, m);
            for (int col : {X, Xr})
                for (int row : {T, Y, Yb})
                    p.Add(col, row, m);
            p.scaledArea = static_cast<int64_t>(Xr - X) * g;
            p.baseArea = static_cast<int64_t>(f.y[1] - f.y[0]) * (f.x[3] - f.x[0]);
        }
        break;
    case eFeatureStripes:
    {
        const int X = std::min(Sc(f.x[1], s), m);
        const int g = Ln(f.x[1], f.x[0], s);
        const int Y = std::min(Sc(f.y[0], s), m);
        const int Yb = std::min(Sc(f.y[4], s), m);
        for (int row : {Y, Yb})
            for (int col : {X - g, X, X + 2 * g, std::min(X + 3 * g, m)})
                p.Add(col, row, m);
        p.scaledArea = static_cast<int64_t>(Yb - Y) * g;
        p.baseArea = static_cast<int64_t>(f.y[4] - f.y[0]) * (f.x[1] - f.x[0]);
        break;
    }
    default:
    {
        const int X = std::min((f.x[4] * s + 12) / kTrainWindow, m);
        const int Yc = std::min((f.y[4] * s + 12) / kTrainWindow, m);
        const int gx = Ln(f.x[1], f.x[0], s);
        const int gy = Ln(f.y[3], f.y[0], s);
        const int L = std::max(X - gx, -1);
        const int T = std::max(Yc - gy, -1);
        for (int row : {T, Yc, std::min(Yc + gy, m)})
            for (int col : {L, X, std::min(X + gx, m)})
                p.Add(col, row, m);
        p.scaledArea = static_cast<int64_t>(Yc - T) * gx;
        p.baseArea = static_cast<int64_t>(f.y[4] - f.y[0]) * (f.x[1] - f.x[0]);
        break;
    }
    }
    return p;
}

// threshold x A / B in 64 bits: a threshold near the 32-bit limits times an area ratio above 1
// would wrap in 32-bit arithmetic. The result saturates at the limits instead.
int32_t ScaleThreshold(int32_t threshold, int64_t scaledArea, int64_t baseArea)
{
    if (baseArea <= 0)
        return threshold;
    const int64_t scaled = static_cast<int64_t>(threshold) * scaledArea / baseArea;
    return static_cast<int32_t>(std::clamp<int64_t>(scaled, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}
} // namespace

CFaceLevel::CFaceLevel(std::vector<SFaceFeature> features, int plane) : m_features(std::move(features)), m_plane(plane)
{
}

void CFaceLevel::Rescale(int rowWidth)
{
    m_rowWidth = rowWidth;
    m_scaled.assign(static_cast<size_t>(kWindowSizeCount) * m_features.size(), SScaledFeature{});
    for (int i = 0; i < kWindowSizeCount && kWindowSizes[i] < rowWidth; ++i)
    {
        const int s = kWindowSizes[i];
        for (size_t k = 0; k < m_features.size(); ++k)
        {
            const SFaceFeature& f = m_features[k];
            const SPoints p = ScalePoints(f, s);
            SScaledFeature& out = m_scaled[static_cast<size_t>(i) * m_features.size() + k];
            for (int j = 0; j < p.count; ++j)
                out.offsets[j] = p.y[j] * rowWidth + p.x[j];
            out.threshold = i == 0 ? f.thresholds[0] : ScaleThreshold(f.thresholds[0], p.scaledArea, p.baseArea);
            out.type = f.type;
            out.passBelow = f.polarity == 0;
            out.passWeight = f.passWeight;
            out.failWeight = f.failWeight;
        }
    }
}

// The values are formed in wrapping unsigned arithmetic like the box sums they are made of; the
// result of a window of at most 306 x 306 samples fits a signed 32-bit value.
int32_t CFaceLevel::Value(const SScaledFeature& f, const uint32_t* w)
{
    const int32_t* o = f.offsets;
    uint32_t v;
    switch (f.type)
    {
    case eFeatureTwoBoxes:   // second box minus first
        v = 2 * (w[o[1]] - w[o[4]]) + w[o[5]] + w[o[3]] - w[o[2]] - w[o[0]];
        break;
    case eFeatureStripes:    // outer stripes minus the middle one
        v = 2 * (w[o[2]] + w[o[5]]) - 2 * (w[o[6]] + w[o[1]]) - w[o[4]] - w[o[3]] + w[o[7]] + w[o[0]];
        break;
    default:                 // top-left and bottom-right minus top-right and bottom-left
        v = 4 * w[o[4]] - 2 * (w[o[7]] + w[o[5]] + w[o[3]] + w[o[1]]) + w[o[8]] + w[o[6]] + w[o[2]] + w[o[0]];
        break;
    }
    return static_cast<int32_t>(v);
}

int32_t CFaceLevel::FeatureValue(int feature, const uint32_t* window, int sizeIndex) const
{
    return Value(Scaled(feature, sizeIndex), window);
}

bool CFaceLevel::Accepts(const uint32_t* window, int sizeIndex) const
{
    const size_t n = m_features.size();
    const SScaledFeature* f = m_scaled.data() + static_cast<size_t>(sizeIndex) * n;
    double sum = 0.0;
    for (size_t k = 0; k < n; ++k, ++f)
    {
        const int32_t value = Value(*f, window);
        const bool pass = f->passBelow ? value < f->threshold : value >= f->threshold;
        if (pass)
            sum += f->passWeight;
        else
            sum -= f->failWeight;
    }
    return sum >= 0.0;
}

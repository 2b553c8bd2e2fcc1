#include "Components/Kallidor/FaceLevel.h"

#include "Components/Kallidor/IntegralImage.h"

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
        AddReaching(px, py, m, -1);
    }

    // The same, but a column may lie up to `left` points before the window (see IntegralImage.h).
    void AddReaching(int px, int py, int m, int left)
    {
        x[count] = std::clamp(px, left, m);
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
        // The left column is not moved to the border: the first stripe keeps its width g even
        // where it starts before the window (a feature on the left edge, at the larger sizes).
        for (int row : {Y, Yb})
            for (int col : {X - g, X, X + 2 * g, std::min(X + 3 * g, m)})
                p.AddReaching(col, row, m, -1 - kIntegralLeftMargin);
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

CFaceLevel::CFaceLevel(std::vector<SFaceFeature> features, int plane) : m_plane(plane)
{
    const size_t n = features.size();
    m_weights.reserve(n);
    for (const SFaceFeature& f : features)
    {
        SWeights w{f.type, f.polarity == 0, {-f.failWeight, f.passWeight}, {}};
        // The point order of ScalePoints: two boxes 2 (p1 - p4) + p5 + p3 - p2 - p0; stripes
        // 2 (p2 + p5) - 2 (p6 + p1) - p4 - p3 + p7 + p0; checkerboard
        // 4 p4 - 2 (p7 + p5 + p3 + p1) + p8 + p6 + p2 + p0.
        static constexpr int32_t kTwoBoxes[9] = {-1, 2, -1, 1, -2, 1, 0, 0, 0};
        static constexpr int32_t kStripes[9] = {1, -2, 2, -1, -1, 2, -2, 1, 0};
        static constexpr int32_t kChecker[9] = {1, -2, 1, -2, 4, -2, 1, -2, 1};
        const int32_t* c = f.type == eFeatureTwoBoxes ? kTwoBoxes : f.type == eFeatureStripes ? kStripes : kChecker;
        std::copy(c, c + 9, w.coefficient);
        m_weights.push_back(w);
    }
    m_sized.resize(static_cast<size_t>(kWindowSizeCount) * n);
    for (int i = 0; i < kWindowSizeCount; ++i)
    {
        const int s = kWindowSizes[static_cast<size_t>(i)];
        for (size_t k = 0; k < n; ++k)
        {
            const SFaceFeature& f = features[k];
            const SPoints p = ScalePoints(f, s);
            SSized& out = m_sized[static_cast<size_t>(i) * n + k];
            for (int j = 0; j < 9; ++j)
            {
                out.x[j] = static_cast<int16_t>(j < p.count ? p.x[j] : 0);
                out.y[j] = static_cast<int16_t>(j < p.count ? p.y[j] : 0);
            }
            out.threshold = i == 0 ? f.thresholds[0] : ScaleThreshold(f.thresholds[0], p.scaledArea, p.baseArea);
        }
    }
    m_widths.reserve(kKeptWidths);
}

int CFaceLevel::PointCount(int feature) const
{
    const int32_t type = m_weights[static_cast<size_t>(feature)].type;
    return type == eFeatureTwoBoxes ? 6 : type == eFeatureStripes ? 8 : 9;
}

bool CFaceLevel::Rescale(int width)
{
    ++m_uses;
    for (size_t w = 0; w < m_widths.size(); ++w)
        if (m_widths[w].width == width)
        {
            m_widths[w].lastUse = m_uses;
            m_current = static_cast<int>(w);
            return false;
        }
    size_t slot = m_widths.size();
    if (slot == kKeptWidths)
    {
        slot = 0;
        for (size_t w = 1; w < m_widths.size(); ++w)
            if (m_widths[w].lastUse < m_widths[slot].lastUse)
                slot = w;
    }
    else
    {
        m_widths.emplace_back();
    }
    SWidth& out = m_widths[slot];
    out.width = width;
    out.lastUse = m_uses;
    out.sizes = 0;
    while (out.sizes < kWindowSizeCount && kWindowSizes[static_cast<size_t>(out.sizes)] <= width)
        ++out.sizes;
    const int rowWidth = IntegralRowWidth(width);
    const size_t n = m_weights.size();
    // Sizes that do not fit are never scanned; their rows stay zero and in bounds.
    out.rows.assign(static_cast<size_t>(kWindowSizeCount) * n, SRow{});
    for (size_t r = 0; r < static_cast<size_t>(out.sizes) * n; ++r)
    {
        const SSized& sized = m_sized[r];
        SRow& row = out.rows[r];
        for (int j = 0; j < 9; ++j)
            row.offsets[j] = sized.y[j] * rowWidth + sized.x[j];
        row.threshold = sized.threshold;
    }
    m_current = static_cast<int>(slot);
    return true;
}

// The values are formed in wrapping unsigned arithmetic like the box sums they are made of; the
// result of a window of at most 306 x 306 samples fits a signed 32-bit value. Every feature reads
// nine entries, the unused ones with a coefficient of 0 at offset 0: a fixed sum of products costs
// less than choosing the formula by type, whose branch the window test mispredicts feature after
// feature.
int32_t CFaceLevel::Value(const int32_t* c, const int32_t* o, const uint32_t* w)
{
    uint32_t v = 0;
    for (int j = 0; j < 9; ++j)
        v += static_cast<uint32_t>(c[j]) * w[o[j]];
    return static_cast<int32_t>(v);
}

int32_t CFaceLevel::FeatureValue(int feature, const uint32_t* window, int sizeIndex) const
{
    return Value(m_weights[static_cast<size_t>(feature)].coefficient, Offsets(feature, sizeIndex), window);
}

bool CFaceLevel::Accepts(const uint32_t* window, int sizeIndex, double contrastScale) const
{
    const size_t n = m_weights.size();
    const SRow* row = Current().rows.data() + static_cast<size_t>(sizeIndex) * n;
    const SWeights* f = m_weights.data();
    double sum = 0.0;
    for (size_t k = 0; k < n; ++k, ++row, ++f)
    {
        const double value = Value(f->coefficient, row->offsets, window) * contrastScale;
        const bool pass = (value < row->threshold) == f->passBelow;
        sum += f->sumIf[pass ? 1 : 0];
    }
    return sum >= 0.0;
}

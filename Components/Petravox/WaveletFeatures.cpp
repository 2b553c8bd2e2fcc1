#include "Components/Petravox/WaveletFeatures.h"

#include <algorithm>

namespace {

// Q15 lifting factors: 1.586134342, 0.05298011854, 0.8829110762 and 0.4435068522 times 32768; the
// doubled ones serve the mirrored edge, where both neighbours are the same sample.
constexpr int32_t kAlpha = 51974;
constexpr int32_t kBeta = 1736;
constexpr int32_t kGamma = 28931;
constexpr int32_t kDelta = 14533;

// Rounded Q15 product r(f x v) = (f x v + 16383) >> 15 of a factor below 2^15 and a sum of at most two
// 16-bit values: the product stays inside 32 bits.
inline int32_t Q15(int32_t factor, int32_t sum)
{
    return (factor * sum + 16383) >> 15;
}

// The same for alpha and 2 x alpha, which do not fit: f = q x 2^15 + f' gives r(f x v) = q x v + r(f' x v)
// exactly, since q x v x 2^15 is a whole multiple of the divisor.
inline int32_t Q15Alpha(int32_t sum)
{
    return sum + Q15(kAlpha - 32768, sum);
}
inline int32_t Q15TwoAlpha(int32_t value)
{
    return 3 * value + Q15(2 * kAlpha - 3 * 32768, value);
}

inline int16_t Wrap16(int32_t value)
{
    return static_cast<int16_t>(value);
}

// Lifts `lanes` parallel lines of n samples: sample i of lane l is x[i x step + l]. Columns of the
// array go through this a strip at a time, so every step runs along rows of memory. scratch holds
// n x lanes values. FixedLanes, when not 0, is the lane count known at compile time (1 for rows).
template <int FixedLanes>
void Lift97Lanes(int16_t* x, int n, ptrdiff_t step, int runtimeLanes, int16_t* scratch)
{
    const int lanes = FixedLanes ? FixedLanes : runtimeLanes;
    const int m = n / 2;
    if (m < 1)
        return;
    int16_t* s = scratch;
    int16_t* d = scratch + static_cast<ptrdiff_t>(m) * lanes;
    auto line = [&](int i) { return x + i * step; };
    auto sRow = [&](int k) { return s + static_cast<ptrdiff_t>(k) * lanes; };
    auto dRow = [&](int k) { return d + static_cast<ptrdiff_t>(k) * lanes; };

    for (int k = 0; k < m - 1; ++k) {
        const int16_t *even = line(2 * k), *odd = line(2 * k + 1), *next = line(2 * k + 2);
        int16_t* out = dRow(k);
        for (int l = 0; l < lanes; ++l)
            out[l] = Wrap16(odd[l] - Q15Alpha(even[l] + next[l]));
    }
    {
        const int16_t *even = line(2 * m - 2), *odd = line(2 * m - 1);
        int16_t* out = dRow(m - 1);
        for (int l = 0; l < lanes; ++l)
            out[l] = Wrap16(odd[l] - Q15TwoAlpha(even[l]));
    }
    {
        const int16_t *even = line(0), *d0 = dRow(0);
        int16_t* out = sRow(0);
        for (int l = 0; l < lanes; ++l)
            out[l] = Wrap16(even[l] - Q15(2 * kBeta, d0[l]));
    }
    for (int k = 1; k < m; ++k) {
        const int16_t *even = line(2 * k), *before = dRow(k - 1), *after = dRow(k);
        int16_t* out = sRow(k);
        for (int l = 0; l < lanes; ++l)
            out[l] = Wrap16(even[l] - Q15(kBeta, before[l] + after[l]));
    }
    for (int k = 0; k < m - 1; ++k) {
        const int16_t *left = sRow(k), *right = sRow(k + 1);
        int16_t* out = dRow(k);
        for (int l = 0; l < lanes; ++l)
            out[l] = Wrap16(out[l] + Q15(kGamma, left[l] + right[l]));
    }
    {
        const int16_t* last = sRow(m - 1);
        int16_t* out = dRow(m - 1);
        for (int l = 0; l < lanes; ++l)
            out[l] = Wrap16(out[l] + Q15(2 * kGamma, last[l]));
    }
    {
        const int16_t* d0 = dRow(0);
        int16_t* out = sRow(0);
        for (int l = 0; l < lanes; ++l)
            out[l] = Wrap16(out[l] + Q15(2 * kDelta, d0[l]));
    }
    for (int k = 1; k < m; ++k) {
        const int16_t *before = dRow(k - 1), *after = dRow(k);
        int16_t* out = sRow(k);
        for (int l = 0; l < lanes; ++l)
            out[l] = Wrap16(out[l] + Q15(kDelta, before[l] + after[l]));
    }
    // Low band first, then the high band, over the first 2m samples.
    for (int i = 0; i < 2 * m; ++i)
        std::copy_n(scratch + static_cast<ptrdiff_t>(i) * lanes, lanes, line(i));
}

// Columns are lifted this many at a time: a strip of a tall picture still fits the cache.
constexpr int kStripLanes = 64;

} // namespace

void Lift97Row(int16_t* x, int n, int step)
{
    std::vector<int16_t> scratch(static_cast<size_t>(std::max(n, 0)));
    Lift97Lanes<1>(x, n, step, 1, scratch.data());
}

void Wavelet97Level(int16_t* array, int w, int h, int step)
{
    std::vector<int16_t> scratch(static_cast<size_t>(std::max(w, h)) * kStripLanes);
    for (int row = 0; row < h; ++row)
        Lift97Lanes<1>(array + static_cast<ptrdiff_t>(row) * step, w, 1, 1, scratch.data());
    for (int column = 0; column < w; column += kStripLanes)
        Lift97Lanes<0>(array + column, h, step, std::min(kStripLanes, w - column), scratch.data());
}

FeatureBuffer<int16_t> ComputeWaveletFeatures(const SPlanarPicture& picture)
{
    const int w = picture.width;
    const int h = picture.height;
    FeatureBuffer<int16_t> coefficients(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int row = 0; row < h; ++row) {
        const uint8_t* source = picture.y + static_cast<ptrdiff_t>(row) * picture.pitch;
        int16_t* target = coefficients.data() + static_cast<ptrdiff_t>(row) * w;
        for (int column = 0; column < w; ++column)
            target[column] = static_cast<int16_t>(source[column] - 128);
    }
    Wavelet97Level(coefficients.data(), w, h, w);
    Wavelet97Level(coefficients.data(), w >> 1, h >> 1, w);
    return coefficients;
}

SRegion GetStyleRegion(int style, int width, int height)
{
    switch (style) {
    case 1:
        return {0, 0, width, height >> 1};
    case 2:
        return {0, 0, width, (2 * height) / 5};
    case 3:
        return {width / 6, height / 6, width - width / 6, height - height / 6};
    default:
        return {0, 0, width, height};
    }
}

namespace {

int Q2(int v) { return v < 0 ? 0 : (v <= 1 ? 1 : 2); }
int Q6(int v) { return v <= -5 ? 0 : (v < 6 ? 1 : 2); }
int Q16(int v) { return v <= -15 ? 0 : (v < 16 ? 1 : 2); }
int Q30(int v) { return v <= -30 ? 0 : (v <= 30 ? 1 : 2); }

// Eight digits, weight 1 first.
int Code(const std::array<int, 8>& digits)
{
    int code = 0;
    for (int i = 7; i >= 0; --i)
        code = code * 3 + digits[static_cast<size_t>(i)];
    return code;
}

// Reads coefficients around one named position. Offsets past the array's last column or row are
// clamped: on the smallest pictures a sample beside a cell origin can fall off the edge.
class CSampler
{
public:
    CSampler(std::span<const int16_t> c, int w, int h) : m_c(c), m_w(w), m_h(h) {}
    int At(int column, int row) const
    {
        column = std::clamp(column, 0, m_w - 1);
        row = std::clamp(row, 0, m_h - 1);
        return m_c[static_cast<size_t>(row) * static_cast<size_t>(m_w) + static_cast<size_t>(column)];
    }

private:
    std::span<const int16_t> m_c;
    int m_w, m_h;
};

struct SPos {
    int column, row;
};

std::array<int, kCodesPerCell> CellCodes(const CSampler& s, int w, int h, int ox, int oy)
{
    const SPos l2{ox >> 2, oy >> 2};
    const SPos b2{ox >> 2, (h >> 2) + (oy >> 2)};
    const SPos r2{(w >> 2) + (ox >> 2), oy >> 2};
    const SPos b1{ox >> 1, (h >> 1) + (oy >> 1)};
    const SPos r1{(w >> 1) + (ox >> 1), oy >> 1};
    auto p = [&](SPos at, int dx, int dy) { return s.At(at.column + dx, at.row + dy); };

    auto band = [&](SPos at) {
        return Code({Q16(p(at, 0, 0)), Q6(p(at, 1, 0)), Q16(p(at, 2, 0)), Q6(p(at, 0, 1)), Q6(p(at, 1, 1)),
                     Q6(p(at, 2, 1)), Q2(p(at, 0, 2)), Q2(p(at, 2, 2))});
    };
    auto across = [&](SPos q, SPos r) {
        return Code({Q6(p(q, 0, 0)), Q16(p(q, 1, 0)), Q16(p(q, 0, 1)), Q6(p(q, 1, 1)), Q6(p(r, 0, 0)),
                     Q16(p(r, 1, 0)), Q16(p(r, 0, 1)), Q6(p(r, 1, 1))});
    };
    auto levels = [&](SPos q, SPos r) {
        return Code({Q16(p(q, 0, 0)), Q6(p(q, 1, 0)), Q6(p(q, 0, 1)), Q16(p(q, 1, 1)), Q16(p(r, 0, 0)),
                     Q6(p(r, 1, 0)), Q6(p(r, 0, 1)), Q16(p(r, 1, 1))});
    };
    const int vb2 = p(b2, 0, 0), vr2 = p(r2, 0, 0), vb1 = p(b1, 0, 0), vr1 = p(r1, 0, 0);
    return {
        band(b2),
        band(r2),
        band(b1),
        band(r1),
        across(b2, r2),
        across(b1, r1),
        levels(b2, b1),
        levels(r2, r1),
        Code({Q6(vb2), Q16(vr2), Q16(vb1), Q6(vr1), Q2(vb2), Q30(vr2), Q2(vb1), Q30(vr1)}),
        Code({Q6(p(l2, 0, 0)), Q16(p(l2, 1, 0)), Q16(p(l2, 0, 1)), Q6(p(l2, 1, 1)), Q30(p(l2, 0, 0)),
              Q30(p(l2, 1, 0)), Q30(p(l2, 0, 1)), Q30(p(l2, 1, 1))}),
    };
}

} // namespace

void ComputeWaveletCodes(std::span<const int16_t> coefficients, int width, int height, SRegion region, int a,
                         std::span<std::array<int, kCodesPerCell>> codes)
{
    const CSampler sampler(coefficients, width, height);
    const int cellWidth = (region.x1 - region.x0) / a;
    const int cellHeight = (region.y1 - region.y0) / a;
    for (int row = 0; row < a; ++row)
        for (int column = 0; column < a; ++column)
            codes[static_cast<size_t>(a * row + column)] =
                CellCodes(sampler, width, height, region.x0 + cellWidth * column, region.y0 + cellHeight * row);
}

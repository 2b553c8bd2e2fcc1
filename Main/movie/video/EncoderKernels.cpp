#include "Main/movie/video/EncoderKernels.h"

#include "Main/core/kernels/KernelTable.h"
#include "Main/media/video/MpegKernels.h"
#include "Main/movie/video/Quantiser.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// The cosine basis of Annex A: kBasis[u][x] = C(u) / 2 x cos((2x + 1) u pi / 16).
struct SDctBasis
{
    float m[8][8]; // [u][x]
    float t[8][8]; // [x][u]
    float halves[8][4]; // [k][even u / 2], then [4 + k][odd u / 2], for k = 0..3
    SDctBasis()
    {
        for (int u = 0; u < 8; ++u)
            for (int x = 0; x < 8; ++x) {
                m[u][x] = static_cast<float>((u ? 0.5 : 0.5 / std::sqrt(2.0)) *
                                             std::cos((2 * x + 1) * u * 3.14159265358979323846 / 16));
                t[x][u] = m[u][x];
            }
        for (int k = 0; k < 4; ++k)
            for (int j = 0; j < 4; ++j) {
                halves[k][j] = m[2 * j][k];
                halves[4 + k][j] = m[2 * j + 1][k];
            }
    }
};
const SDctBasis kBasis;

} // namespace

const float (*ForwardDctBasisByRow())[8]
{
    return kBasis.m;
}

const float (*ForwardDctBasisByColumn())[8]
{
    return kBasis.t;
}

const float (*ForwardDctHalfBasis())[4]
{
    return kBasis.halves;
}

namespace {

// Half-sample interpolation of one sample; identical in every distance kernel.
inline int Interpolated(const uint8_t* p, int lx, int hx, int hy)
{
    if (hx && hy)
        return (p[0] + p[1] + p[lx] + p[lx + 1] + 2) >> 2;
    if (hx)
        return (p[0] + p[1] + 1) >> 1;
    if (hy)
        return (p[0] + p[lx] + 1) >> 1;
    return p[0];
}

// Whole-sample SAD that stops at whole rows once it reaches the limit.
int SadLimited(const uint8_t* reference, const uint8_t* current, int lx, int h, int limit)
{
    int sum = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < 16; ++x)
            sum += std::abs(reference[x] - current[x]);
        if (sum >= limit)
            break;
        reference += lx;
        current += lx;
    }
    return sum;
}

int SadHalf(const uint8_t* reference, const uint8_t* current, int lx, int hx, int hy, int h)
{
    int sum = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < 16; ++x)
            sum += std::abs(Interpolated(reference + x, lx, hx, hy) - current[x]);
        reference += lx;
        current += lx;
    }
    return sum;
}

} // namespace

void ForwardDct8x8(int16_t* block)
{
    // Each pass folds the 8 inputs into 4 sums and 4 differences (basis row u is symmetric for
    // even u, antisymmetric for odd u), then takes 4 products for each output. Rows hold their
    // outputs as even u then odd u; the SSE2 form does the same arithmetic in the same order.
    const float(*half)[4] = kBasis.halves;
    float rows[8][8];
    for (int y = 0; y < 8; ++y) {
        const int16_t* in = block + 8 * y;
        float sum[4], difference[4];
        for (int k = 0; k < 4; ++k) {
            sum[k] = static_cast<float>(in[k] + in[7 - k]);
            difference[k] = static_cast<float>(in[k] - in[7 - k]);
        }
        for (int j = 0; j < 4; ++j) {
            float even = half[0][j] * sum[0];
            float odd = half[4][j] * difference[0];
            for (int k = 1; k < 4; ++k) {
                even = even + half[k][j] * sum[k];
                odd = odd + half[4 + k][j] * difference[k];
            }
            rows[y][j] = even;
            rows[y][4 + j] = odd;
        }
    }
    for (int i = 0; i < 8; ++i) {
        float sum[4], difference[4];
        for (int k = 0; k < 4; ++k) {
            sum[k] = rows[k][i] + rows[7 - k][i];
            difference[k] = rows[k][i] - rows[7 - k][i];
        }
        const int u = i < 4 ? 2 * i : 2 * (i - 4) + 1;
        for (int v = 0; v < 8; ++v) {
            const float* folded = v & 1 ? difference : sum;
            const float* c = kBasis.m[v];
            float s = c[0] * folded[0];
            for (int k = 1; k < 4; ++k)
                s = s + c[k] * folded[k];
            block[v * 8 + u] = static_cast<int16_t>(static_cast<int>(s + (s < 0 ? -0.5f : 0.5f)));
        }
    }
}

void SubtractPrediction8x8(const uint8_t* prediction, const uint8_t* current, int lx, int16_t* block)
{
    for (int y = 0; y < 8; ++y, prediction += lx, current += lx)
        for (int x = 0; x < 8; ++x)
            block[y * 8 + x] = static_cast<int16_t>(current[x] - prediction[x]);
}

void AddPrediction8x8(const uint8_t* prediction, uint8_t* current, int lx, const int16_t* block)
{
    for (int y = 0; y < 8; ++y, prediction += lx, current += lx)
        for (int x = 0; x < 8; ++x)
            current[x] = static_cast<uint8_t>(std::clamp(prediction[x] + block[y * 8 + x], 0, 255));
}

void IntraSubtract8x8(const uint8_t* current, int lx, int16_t* block)
{
    for (int y = 0; y < 8; ++y, current += lx)
        for (int x = 0; x < 8; ++x)
            block[y * 8 + x] = static_cast<int16_t>(current[x] - 128);
}

void IntraStore8x8(uint8_t* current, int lx, const int16_t* block)
{
    for (int y = 0; y < 8; ++y, current += lx)
        for (int x = 0; x < 8; ++x)
            current[x] = static_cast<uint8_t>(std::clamp(block[y * 8 + x] + 128, 0, 255));
}

int FullSearch(const uint8_t* search, const uint8_t* reference, const uint8_t* macroblock, int lx, int x0, int y0,
               int sx, int sy, int h, int width, int height, int* outX, int* outY)
{
    const int xmin = std::max(0, x0 - sx);
    const int xmax = std::min(width - 16, x0 + sx);
    const int ymin = std::max(0, y0 - sy);
    const int ymax = std::min(height - h, y0 + sy);
    int bestX = x0;
    int bestY = y0;
    int dmin = SadLimited(search + y0 * lx + x0, macroblock, lx, h, 65536);
    const int rings = std::max(sx, sy);
    for (int l = 1; l <= rings; ++l) {
        int x = x0 - l;
        int y = y0 - l;
        for (int k = 0; k < 8 * l; ++k) {
            if (k < 2 * l)
                ++x;
            else if (k < 4 * l)
                ++y;
            else if (k < 6 * l)
                --x;
            else
                --y;
            if (x < xmin || x > xmax || y < ymin || y > ymax)
                continue;
            const int d = SadLimited(search + y * lx + x, macroblock, lx, h, dmin);
            if (d < dmin) {
                dmin = d;
                bestX = x;
                bestY = y;
            }
        }
    }
    // Half-sample step around the winner on the reconstruction.
    const int x2 = 2 * bestX;
    const int y2 = 2 * bestY;
    int best2X = x2;
    int best2Y = y2;
    dmin = 65536;
    for (int y = y2 - 1; y <= y2 + 1; ++y) {
        if ((y < y2 && y2 <= 0) || (y > y2 && y2 >= 2 * (height - h)))
            continue;
        for (int x = x2 - 1; x <= x2 + 1; ++x) {
            if ((x < x2 && x2 <= 0) || (x > x2 && x2 >= 2 * (width - 16)))
                continue;
            const int d = SadHalf(reference + (y >> 1) * lx + (x >> 1), macroblock, lx, x & 1, y & 1, h);
            if (d < dmin) {
                dmin = d;
                best2X = x;
                best2Y = y;
            }
        }
    }
    *outX = best2X;
    *outY = best2Y;
    return dmin;
}

int PredictiveSearch(const uint8_t* search, const uint8_t* reference, const uint8_t* macroblock, int lx, int x0,
                     int y0, int sx, int sy, int h, int width, int height, const int*, int, int* outX, int* outY)
{
    return FullSearch(search, reference, macroblock, lx, x0, y0, sx, sy, h, width, height, outX, outY);
}

int BlockSse16(const uint8_t* reference, const uint8_t* current, int lx, int hx, int hy, int h)
{
    int sum = 0;
    for (int y = 0; y < h; ++y, reference += lx, current += lx)
        for (int x = 0; x < 16; ++x) {
            const int d = Interpolated(reference + x, lx, hx, hy) - current[x];
            sum += d * d;
        }
    return sum;
}

namespace {

template <bool Squared>
int Bidir(const uint8_t* forward, const uint8_t* backward, const uint8_t* current, int lx, int hxf, int hyf, int hxb,
          int hyb, int h)
{
    int sum = 0;
    for (int y = 0; y < h; ++y, forward += lx, backward += lx, current += lx)
        for (int x = 0; x < 16; ++x) {
            const int pf = Interpolated(forward + x, lx, hxf, hyf);
            const int pb = Interpolated(backward + x, lx, hxb, hyb);
            const int d = ((pf + pb + 1) >> 1) - current[x];
            sum += Squared ? d * d : std::abs(d);
        }
    return sum;
}

} // namespace

int BidirSad16(const uint8_t* f, const uint8_t* b, const uint8_t* c, int lx, int hxf, int hyf, int hxb, int hyb, int h)
{
    return Bidir<false>(f, b, c, lx, hxf, hyf, hxb, hyb, h);
}

int BidirSse16(const uint8_t* f, const uint8_t* b, const uint8_t* c, int lx, int hxf, int hyf, int hxb, int hyb, int h)
{
    return Bidir<true>(f, b, c, lx, hxf, hyf, hxb, hyb, h);
}

int MacroblockVariance(const uint8_t* block, int lx)
{
    uint32_t s1 = 0;
    uint32_t s2 = 0;
    for (int y = 0; y < 16; ++y, block += lx)
        for (int x = 0; x < 16; ++x) {
            s1 += block[x];
            s2 += static_cast<uint32_t>(block[x]) * block[x];
        }
    return static_cast<int>(s2 - ((s1 * s1) >> 8));
}

const SEncoderKernels& GetEncoderKernels(int level)
{
    // The inverse transforms are the decoder's own, so both ends reconstruct alike.
    static const SEncoderKernels plain = {ForwardDct8x8,      SubtractPrediction8x8, GetMpegKernels(eCpuPlain).idct8x8,
                                          AddPrediction8x8,   FullSearch,            PredictiveSearch,     BlockSse16,
                                          BidirSad16,         BidirSse16,            MacroblockVariance,
                                          IntraSubtract8x8,   IntraStore8x8,         QuantiseNonIntra, QuantiseIntra, InverseQuantiseNonIntra};
#if TAVELOR_HAVE_SSE2_KERNELS
    static const SEncoderKernels sse2 = {ForwardDct8x8Sse2,        SubtractPrediction8x8Sse2, GetMpegKernels(eCpuSse2).idct8x8,
                                         AddPrediction8x8Sse2, FullSearchSse2,            PredictiveSearchSse2,  BlockSse16Sse2,
                                         BidirSad16Sse2,       BidirSse16Sse2,            MacroblockVarianceSse2,
                                         IntraSubtract8x8Sse2, IntraStore8x8Sse2,         QuantiseNonIntraSse2, QuantiseIntraSse2, InverseQuantiseNonIntraSse2};
    // The MMX-class level answers as the plain one, so it runs the plain row.
    return level == eCpuSse2 ? sse2 : plain;
#else
    (void)level;
    return plain;
#endif
}

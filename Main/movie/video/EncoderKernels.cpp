/*
 * Plain C++ forms of the sample arithmetic an MPEG encoder repeats per block, and the table that
 * picks them or their SSE2 and AVX2 forms by processor level. Blocks are turned into differences,
 * from a prediction or from mid grey, and transformed; the add and store kernels undo that
 * subtraction after the inverse transform. The motion search ranks positions by absolute
 * difference, first in whole samples and then in half samples, while the squared-error and
 * variance kernels give measures on one scale. The kernels keep no state between calls, except for
 * the quantiser tables, which each thread caches for itself.
 */
#include "Main/movie/video/EncoderKernels.h"

#include "Main/core/kernels/KernelTable.h"
#include "Main/media/video/MpegKernels.h"
#include "Main/movie/video/Quantiser.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

// Half-sample interpolation of one sample; identical in every distance kernel.
inline int Interpolated(const uint8_t* p, int lx, int hx, int hy)
{
    // Neighbours to the right and below are read only when their flag is set, so a whole-sample
    // block may touch the picture's edge. The four samples are rounded once, together: 10, 11, 12
    // and 14 give (47 + 2) >> 2 = 12.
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
        // A sum cut short here is already at or above the limit, so the caller's strict comparison
        // rejects it just as it would the full sum. Only a result below the limit is a true
        // distance.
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

// Transforms the 64 values in place. Scaled so that the first coefficient is eight times the
// block's mean: a flat block of 100 gives 800 there and 0 elsewhere.
void ForwardDct8x8(int16_t* block)
{
    // The integer butterfly of Loeffler, Ligtenberg and Moschytz: rows, then columns, with
    // kFdctPassBits extra bits kept between the passes and one rounding at the end. Every
    // intermediate fits the SSE2 form's 16-bit lanes, which compute the same sums.
    using namespace FdctConstants;
    int rows[64];
    // The input type is left open because the first pass reads 16-bit samples and the second reads
    // the int rows. The stride makes the same code run along a row (1) or down a column (8).
    auto pass = [](const auto* in, int stride, int* out, int outStride, bool first) {
        // The second pass removes the extra bits of the first and, with the 3 more, divides by 8.
        // Flat input shows it: the two passes sum 64 samples, and 64 / 8 leaves the factor of 8.
        const int evenShift = first ? 0 : kPassBits + 3;
        const int oddShift = first ? kConstBits - kPassBits : kConstBits + kPassBits + 3;
        // Adding half the divisor rounds to nearest, with halves going up: for n = 1, 3 becomes 2
        // and -3 becomes -1. A shift of 0 is answered apart, as it would otherwise shift 1 by -1.
        auto descale = [](int v, int n) { return n ? (v + (1 << (n - 1))) >> n : v; };
        const int tmp0 = in[0] + in[7 * stride], tmp7 = in[0] - in[7 * stride];
        const int tmp1 = in[stride] + in[6 * stride], tmp6 = in[stride] - in[6 * stride];
        const int tmp2 = in[2 * stride] + in[5 * stride], tmp5 = in[2 * stride] - in[5 * stride];
        const int tmp3 = in[3 * stride] + in[4 * stride], tmp4 = in[3 * stride] - in[4 * stride];
        const int tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3;
        const int tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;
        // Multiplied rather than shifted left because the sum may be negative.
        out[0] = first ? (tmp10 + tmp11) * (1 << kPassBits) : descale(tmp10 + tmp11, evenShift);
        out[4 * outStride] = first ? (tmp10 - tmp11) * (1 << kPassBits) : descale(tmp10 - tmp11, evenShift);
        // Outputs 2 and 6 are a rotation of tmp12 and tmp13; sharing this product makes it three
        // multiplications instead of four.
        const int z1 = (tmp12 + tmp13) * k0541;
        out[2 * outStride] = descale(z1 + tmp13 * k0765, oddShift);
        out[6 * outStride] = descale(z1 - tmp12 * k1847, oddShift);
        const int z5 = (tmp4 + tmp6 + tmp5 + tmp7) * k1175;
        const int a = -(tmp4 + tmp7) * k0899;
        const int b = -(tmp5 + tmp6) * k2562;
        const int c = -(tmp4 + tmp6) * k1961 + z5;
        const int d = -(tmp5 + tmp7) * k0390 + z5;
        out[7 * outStride] = descale(tmp4 * k0298 + a + c, oddShift);
        out[5 * outStride] = descale(tmp5 * k2053 + b + d, oddShift);
        out[3 * outStride] = descale(tmp6 * k3072 + b + c, oddShift);
        out[1 * outStride] = descale(tmp7 * k1501 + a + d, oddShift);
    };
    for (int y = 0; y < 8; ++y)
        pass(block + 8 * y, 1, rows + 8 * y, 1, true);
    int out[64];
    for (int x = 0; x < 8; ++x)
        pass(rows + x, 8, out + x, 8, false);
    for (int i = 0; i < 64; ++i)
        block[i] = static_cast<int16_t>(out[i]);
}

void ForwardDctBlocks(int16_t* blocks, int count)
{
    for (int b = 0; b < count; ++b)
        ForwardDct8x8(blocks + 64 * b);
}

// Prediction and current picture share one line stride. The differences run from -255 to 255, so
// they need the signed 16-bit block.
void SubtractPrediction8x8(const uint8_t* prediction, const uint8_t* current, int lx, int16_t* block)
{
    for (int y = 0; y < 8; ++y, prediction += lx, current += lx)
        for (int x = 0; x < 8; ++x)
            block[y * 8 + x] = static_cast<int16_t>(current[x] - prediction[x]);
}

void SubtractMacroblock(const uint8_t* prediction, const uint8_t* current, int lx, int16_t* blocks)
{
    for (int b = 0; b < 4; ++b) {
        // Blocks go left to right, then down: 0 and 1 are the upper pair, 2 and 3 the lower. With
        // lx = 720, block 3 starts at 8 * (720 + 1) = 5768.
        const int offset = 8 * ((b >> 1) * lx + (b & 1));
        SubtractPrediction8x8(prediction + offset, current + offset, lx, blocks + 64 * b);
    }
}

// The sum may leave the sample range after lossy coding, so it is clamped and not wrapped: 250 +
// 20 stores 255.
void AddPrediction8x8(const uint8_t* prediction, uint8_t* current, int lx, const int16_t* block)
{
    for (int y = 0; y < 8; ++y, prediction += lx, current += lx)
        for (int x = 0; x < 8; ++x)
            current[x] = static_cast<uint8_t>(std::clamp(prediction[x] + block[y * 8 + x], 0, 255));
}

// Centres the samples on zero, from -128 to 127; IntraStore8x8 adds the same 128 back, so the two
// constants must stay equal.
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

// Searches outwards from (x0, y0) on `search`, then refines on `reference`. The start must lie
// inside the picture, since it is measured without a bounds test. The position answered is in half
// samples from the picture's origin, not a vector relative to the macroblock.
int FullSearch(const uint8_t* search, const uint8_t* reference, const uint8_t* macroblock, int lx, int x0, int y0,
               int sx, int sy, int h, int width, int height, int* outX, int* outY)
{
    const int xmin = std::max(0, x0 - sx);
    const int xmax = std::min(width - 16, x0 + sx);
    const int ymin = std::max(0, y0 - sy);
    const int ymax = std::min(height - h, y0 + sy);
    int bestX = x0;
    int bestY = y0;
    // A 16 by 16 block differs by at most 256 * 255 = 65280, so this limit never cuts the first
    // measurement short.
    int dmin = SadLimited(search + y0 * lx + x0, macroblock, lx, h, 65536);
    const int rings = std::max(sx, sy);
    for (int l = 1; l <= rings; ++l) {
        int x = x0 - l;
        int y = y0 - l;
        // Walks the ring's 8 * l positions clockwise from its upper left corner, which is stepped
        // off first and reached last. The step comes before the bounds test so that skipped
        // positions still advance the walk.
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
            // Strictly less: among equal distances the first met wins, which favours the rings
            // nearer the start.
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
    // The whole-sample distance was taken on the other picture, so the minimum starts afresh and
    // the centre itself is measured again among the nine candidates.
    dmin = 65536;
    for (int y = y2 - 1; y <= y2 + 1; ++y) {
        // At the picture's edge a half step outwards would read rows outside it; the column test
        // below does the same sideways.
        if ((y < y2 && y2 <= 0) || (y > y2 && y2 >= 2 * (height - h)))
            continue;
        for (int x = x2 - 1; x <= x2 + 1; ++x) {
            if ((x < x2 && x2 <= 0) || (x > x2 && x2 >= 2 * (width - 16)))
                continue;
            // The halved coordinate is the whole sample and the low bit the half step: with bestX
            // = 5, x = 9 lies between samples 4 and 5, x = 11 between 5 and 6.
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

// The plain form ignores the two unnamed arguments and searches the full window; they are there so
// that it fits the same table entry as the SIMD forms.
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
            // Each prediction is interpolated and rounded on its own before the average, which
            // rounds up again: 100 and 101 give 101. Merging the roundings would change the
            // result.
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

// Answers the sum of squared deviations from the mean, which is 256 times the variance. Half the
// samples 0 and half 2 give s1 = 256 and s2 = 512, so 512 - 256 = 256.
int MacroblockVariance(const uint8_t* block, int lx)
{
    uint32_t s1 = 0;
    uint32_t s2 = 0;
    for (int y = 0; y < 16; ++y, block += lx)
        for (int x = 0; x < 16; ++x) {
            s1 += block[x];
            s2 += static_cast<uint32_t>(block[x]) * block[x];
        }
    // The square needs unsigned arithmetic: s1 reaches 65280, whose square 4261478400 fits 32
    // unsigned bits but not signed ones.
    return static_cast<int>(s2 - ((s1 * s1) >> 8));
}

const SEncoderKernels& GetEncoderKernels(int level)
{
    // The inverse transforms are the decoder's own, so both ends reconstruct alike.
    static const SEncoderKernels plain = {ForwardDct8x8,      SubtractPrediction8x8, GetMpegKernels(eCpuPlain).idct8x8,
                                          AddPrediction8x8,   FullSearch,            PredictiveSearch,     BlockSse16,
                                          BidirSad16,         BidirSse16,            MacroblockVariance,
                                          IntraSubtract8x8,   IntraStore8x8,         QuantiseNonIntra, QuantiseIntra, InverseQuantiseNonIntra,
                                          SubtractMacroblock, InverseQuantiseIntra, ForwardDctBlocks};
#if TAVELOR_HAVE_SSE2_KERNELS
    // The SSE2 row takes the AVX2 forms of some kernels where the processor runs them.
    static const bool avx2 = HasAvx2();
    // Entries are matched to the table's fields by position, so both rows must keep the same
    // order. The AVX2 answer has to be initialised before this row, which reads it.
    static const SEncoderKernels sse2 = {ForwardDct8x8Sse2,
                                         SubtractPrediction8x8Sse2,
                                         GetMpegKernels(eCpuSse2).idct8x8,
                                         AddPrediction8x8Sse2,
                                         FullSearchSse2,
                                         avx2 ? PredictiveSearchAvx2 : PredictiveSearchSse2,
                                         avx2 ? BlockSse16Avx2 : BlockSse16Sse2,
                                         BidirSad16Sse2,
                                         avx2 ? BidirSse16Avx2 : BidirSse16Sse2,
                                         MacroblockVarianceSse2,
                                         IntraSubtract8x8Sse2,
                                         IntraStore8x8Sse2,
                                         avx2 ? QuantiseNonIntraAvx2 : QuantiseNonIntraSse2,
                                         QuantiseIntraSse2,
                                         InverseQuantiseNonIntraSse2,
                                         SubtractMacroblockSse2,
                                         InverseQuantiseIntraSse2,
                                         ForwardDctBlocksSse2};
    // The MMX-class level answers as the plain one, so it runs the plain row.
    return level == eCpuSse2 ? sse2 : plain;
#else
    (void)level;
    return plain;
#endif
}

// Answers this thread's one cached set, refilled when the matrix differs. The reference therefore
// shows other values once the same thread asks with another matrix. A q outside 1 to
// kTabledQuantisers - 1 gets the weights but no thresholds.
const SNonIntraQuantTables& NonIntraQuantTables(const std::uint8_t* matrix, int q)
{
    static thread_local SNonIntraQuantTables tables{};
    // Asked for every block: the values are compared eight bytes at a time, inline.
    std::uint64_t differ = 0;
    for (int i = 0; i < 64; i += 8) {
        std::uint64_t kept, given;
        std::memcpy(&kept, tables.matrix + i, 8);
        std::memcpy(&given, matrix + i, 8);
        differ |= kept ^ given;
    }
    // The made flag covers the first call, when the cache is still all zero and a matrix of zeros
    // would compare as equal.
    if (!tables.made || differ != 0) {
        std::memcpy(tables.matrix, matrix, sizeof tables.matrix);
        for (int i = 0; i < 64; ++i) {
            tables.twiceWeight[i] = static_cast<float>(2 * matrix[i]);
            tables.halfWeight[i] = matrix[i] / 2;
        }
        // Thresholds depend on the matrix, so a new one voids those of every q; each is then made
        // again when first asked for.
        std::fill(std::begin(tables.zeroBelowMade), std::end(tables.zeroBelowMade), false);
        tables.made = true;
    }
    if (q > 0 && q < kTabledQuantisers && !tables.zeroBelowMade[q]) {
        for (int i = 0; i < 64; ++i) {
            const int room = 2 * matrix[i] * q - matrix[i] / 2 - 1; // 32|x| at most this gives 0
            // The largest magnitude that still quantises to 0: weight 16 and q = 4 give room 128 -
            // 8 - 1 = 119, and 119 / 32 = 3. A negative room must become -1 explicitly, as the
            // division would truncate it to 0 and let a zero pass the threshold.
            tables.zeroBelow[q][i] = static_cast<std::int16_t>(room < 0 ? -1 : room / 32);
        }
        tables.zeroBelowMade[q] = true;
    }
    return tables;
}

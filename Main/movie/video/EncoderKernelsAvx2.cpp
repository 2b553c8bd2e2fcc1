// The forward transform on two blocks at once, one in each 128-bit half of the AVX2 registers:
// every operation of the SSE2 form works within its half, so each block gets the SSE2 form's
// (and the plain transform's) results exactly.
#include "Main/movie/video/EncoderKernels.h"
#include "Main/movie/video/EncoderKernelsSearch.h"

#include <immintrin.h>

namespace {

// Gives the encoder its AVX2 kernels: a forward DCT on a pair of blocks, non-intra quantisation,
// squared-error measures and a motion search. The DCT alternates this transpose with FdctPass,
// each 128-bit half keeping to its own block. The quantiser takes its weights and zero bounds from
// the per-thread tables that NonIntraQuantTables keeps. The squared-error kernels build a
// prediction row with Interpolated16 and sum its differences from the current row. The search's
// order of positions comes from search_steps::Predictive, which CAvx2Distances supplies with
// absolute differences two rows at a time.
inline void Transpose8x8(__m256i* r)
{
    const __m256i a0 = _mm256_unpacklo_epi16(r[0], r[1]), a1 = _mm256_unpackhi_epi16(r[0], r[1]);
    const __m256i a2 = _mm256_unpacklo_epi16(r[2], r[3]), a3 = _mm256_unpackhi_epi16(r[2], r[3]);
    const __m256i a4 = _mm256_unpacklo_epi16(r[4], r[5]), a5 = _mm256_unpackhi_epi16(r[4], r[5]);
    const __m256i a6 = _mm256_unpacklo_epi16(r[6], r[7]), a7 = _mm256_unpackhi_epi16(r[6], r[7]);
    const __m256i b0 = _mm256_unpacklo_epi32(a0, a2), b1 = _mm256_unpackhi_epi32(a0, a2);
    const __m256i b2 = _mm256_unpacklo_epi32(a1, a3), b3 = _mm256_unpackhi_epi32(a1, a3);
    const __m256i b4 = _mm256_unpacklo_epi32(a4, a6), b5 = _mm256_unpackhi_epi32(a4, a6);
    const __m256i b6 = _mm256_unpacklo_epi32(a5, a7), b7 = _mm256_unpackhi_epi32(a5, a7);
    r[0] = _mm256_unpacklo_epi64(b0, b4);
    r[1] = _mm256_unpackhi_epi64(b0, b4);
    r[2] = _mm256_unpacklo_epi64(b1, b5);
    r[3] = _mm256_unpackhi_epi64(b1, b5);
    r[4] = _mm256_unpacklo_epi64(b2, b6);
    r[5] = _mm256_unpackhi_epi64(b2, b6);
    r[6] = _mm256_unpacklo_epi64(b3, b7);
    r[7] = _mm256_unpackhi_epi64(b3, b7);
}

// Packs two 16-bit factors for _mm256_madd_epi16, first in the low word and second in the high
// one, the order in which Rotate interleaves a and b. The mask on first keeps a negative value's
// sign bits out of second: Pair(1, -1) is 0xFFFF0001. Both factors must fit int16, as the sums of
// constants used here do.
inline __m256i Pair(int first, int second)
{
    return _mm256_set1_epi32(static_cast<int>((static_cast<uint32_t>(second) << 16) | (static_cast<uint32_t>(first) & 0xFFFF)));
}

// 32-bit intermediates of eight 16-bit lanes per block: lo has lanes 0 to 3 of each half and hi
// lanes 4 to 7, the split the unpacks make and Descale's pack undoes.
struct SWide
{
    __m256i lo, hi;
};
// Computes a * first + b * second per lane in full 32 bits, so products of 16-bit samples and
// 13-bit fractions lose nothing before Descale rounds them.
inline SWide Rotate(__m256i a, __m256i b, __m256i constants)
{
    return {_mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), constants),
            _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), constants)};
}
inline SWide Add(SWide x, SWide y)
{
    return {_mm256_add_epi32(x.lo, y.lo), _mm256_add_epi32(x.hi, y.hi)};
}
// Divides by 2^N to the nearest, halves going up, and narrows to int16 with saturation. For N = 5,
// 100 gives (100 + 16) >> 5 = 3 and -100 gives -84 >> 5 = -3.
template <int N>
inline __m256i Descale(SWide v)
{
    const __m256i round = _mm256_set1_epi32(1 << (N - 1));
    return _mm256_packs_epi32(_mm256_srai_epi32(_mm256_add_epi32(v.lo, round), N),
                              _mm256_srai_epi32(_mm256_add_epi32(v.hi, round), N));
}

// One 8-point transform along the register index, on all lanes at once. The first pass leaves its
// results 4 times too large (kPassBits) to keep precision; the second removes that and the factor
// 8 the two unnormalised passes build up. A block of all 100 gives 800 << 2 = 3200 per row, then
// (8 * 3200 + 16) >> 5 = 800 as its DC term.
template <bool First>
inline void FdctPass(__m256i* d)
{
    using namespace FdctConstants;
    // The odd shift is 11 in the first pass and 18 in the second: the constants' 13 bits, less the
    // 2 kept, or plus those 2 and the 3 of the factor 8.
    constexpr int kOddShift = First ? kConstBits - kPassBits : kConstBits + kPassBits + 3;
    const __m256i tmp0 = _mm256_add_epi16(d[0], d[7]), tmp7 = _mm256_sub_epi16(d[0], d[7]);
    const __m256i tmp1 = _mm256_add_epi16(d[1], d[6]), tmp6 = _mm256_sub_epi16(d[1], d[6]);
    const __m256i tmp2 = _mm256_add_epi16(d[2], d[5]), tmp5 = _mm256_sub_epi16(d[2], d[5]);
    const __m256i tmp3 = _mm256_add_epi16(d[3], d[4]), tmp4 = _mm256_sub_epi16(d[3], d[4]);
    // 16 bits still suffice here in the second pass: inputs within 255 give first-pass values up
    // to 8 * 255 * 4 = 8160, and four of them make 32640. Eight would not fit.
    const __m256i tmp10 = _mm256_add_epi16(tmp0, tmp3), tmp13 = _mm256_sub_epi16(tmp0, tmp3);
    const __m256i tmp11 = _mm256_add_epi16(tmp1, tmp2), tmp12 = _mm256_sub_epi16(tmp1, tmp2);
    if constexpr (First) {
        d[0] = _mm256_slli_epi16(_mm256_add_epi16(tmp10, tmp11), kPassBits);
        d[4] = _mm256_slli_epi16(_mm256_sub_epi16(tmp10, tmp11), kPassBits);
    } else {
        // The sums of eight first-pass values may pass 16 bits: taken in 32.
        d[0] = Descale<kPassBits + 3>(Rotate(tmp10, tmp11, Pair(1, 1)));
        d[4] = Descale<kPassBits + 3>(Rotate(tmp10, tmp11, Pair(1, -1)));
    }
    // The shared product (tmp12 + tmp13) * k0541 is folded into each output's own pair of factors,
    // so one multiply-add per output does the whole rotation.
    d[2] = Descale<kOddShift>(Rotate(tmp13, tmp12, Pair(k0541 + k0765, k0541)));
    d[6] = Descale<kOddShift>(Rotate(tmp13, tmp12, Pair(k0541, k0541 - k1847)));
    const __m256i z3 = _mm256_add_epi16(tmp4, tmp6), z4 = _mm256_add_epi16(tmp5, tmp7);
    // c and e are the parts of the odd half that depend on z3 and z4; c goes into d[7] and d[3], e
    // into d[1] and d[5]. They stay in 32 bits until the final sum, so each output is rounded
    // once.
    const SWide c = Rotate(z3, z4, Pair(k1175 - k1961, k1175));
    const SWide e = Rotate(z3, z4, Pair(k1175, k1175 - k0390));
    d[7] = Descale<kOddShift>(Add(Rotate(tmp4, tmp7, Pair(k0298 - k0899, -k0899)), c));
    d[1] = Descale<kOddShift>(Add(Rotate(tmp4, tmp7, Pair(-k0899, k1501 - k0899)), e));
    d[5] = Descale<kOddShift>(Add(Rotate(tmp5, tmp6, Pair(k2053 - k2562, -k2562)), e));
    d[3] = Descale<kOddShift>(Add(Rotate(tmp5, tmp6, Pair(-k2562, k3072 - k2562)), c));
}

} // namespace

void ForwardDctPairAvx2(int16_t* blocks)
{
    __m256i r[8];
    // Row y of the first block goes to the low half and row y of the second, 64 coefficients on,
    // to the high half.
    for (int y = 0; y < 8; ++y)
        r[y] = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(blocks + 64 + 8 * y),
                                   reinterpret_cast<const __m128i*>(blocks + 8 * y));
    // FdctPass works across registers, so rows must be turned into columns first. The transpose
    // between the passes turns the result back, and the second pass leaves register v holding row
    // v of the coefficients, so no third transpose is needed.
    Transpose8x8(r);
    FdctPass<true>(r);
    Transpose8x8(r);
    FdctPass<false>(r);
    for (int v = 0; v < 8; ++v)
        _mm256_storeu2_m128i(reinterpret_cast<__m128i*>(blocks + 64 + 8 * v), reinterpret_cast<__m128i*>(blocks + 8 * v),
                             r[v]);
}

// The SSE2 form's quotients (see there why single-precision division is exact), a row of eight
// coefficients a register.
bool QuantiseNonIntraAvx2(int16_t* block, const uint8_t* matrix, int q, bool mpeg1)
{
    const SNonIntraQuantTables& tables = NonIntraQuantTables(matrix, q);
    const float* twiceWeight = tables.twiceWeight;
    const int32_t* halfWeight = tables.halfWeight;
    const bool tabled = q > 0 && q < kTabledQuantisers;
    const __m256 scale = _mm256_set1_ps(static_cast<float>(q));
    auto* rows = reinterpret_cast<__m128i*>(block);
    // An untabled q points at row 0 only so that the load below has valid memory; the tabled test
    // keeps those bounds from being used.
    const auto* bounds = reinterpret_cast<const __m128i*>(tables.zeroBelow[tabled ? q : 0]);
    const __m128i limit = _mm_set1_epi16(static_cast<int16_t>(mpeg1 ? 255 : 2047));
    __m128i any = _mm_setzero_si128();
    for (int r = 0; r < 8; ++r) {
        const __m128i v = _mm_loadu_si128(rows + r);
        const __m128i high = _mm_load_si128(bounds + r);
        // A row whose values all lie within plus or minus their bounds quantises to zero, so the
        // division is skipped. With w = 16 and q = 8 the bound is 7: 32 * 7 + 8 = 232 is below
        // 256, while 8 gives 264 and level 1.
        if (tabled && _mm_movemask_epi8(_mm_or_si128(_mm_cmpgt_epi16(v, high),
                                                     _mm_cmplt_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), high)))) == 0) {
            _mm_storeu_si128(rows + r, _mm_setzero_si128());
            continue;
        }
        // Widened before the absolute value, so that -32768 becomes 32768 instead of wrapping.
        const __m256i x = _mm256_abs_epi32(_mm256_cvtepi16_epi32(v));
        const __m256i n = _mm256_add_epi32(_mm256_slli_epi32(x, 5),
                                           _mm256_load_si256(reinterpret_cast<const __m256i*>(halfWeight + 8 * r)));
        const __m256 divisor = _mm256_mul_ps(_mm256_load_ps(twiceWeight + 8 * r), scale);
        // Truncation gives the integer quotient: x = -100 with w = 16 and q = 8 is 3208 / 256,
        // level 12, and gets its minus sign back at the store.
        const __m256i levels = _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(n), divisor));
        // Packing the two 128-bit halves keeps the coefficients in order, which a 256-bit pack
        // would not. Its saturation at 32767 comes before the limit, so large quotients still clip
        // to 255 or 2047.
        __m128i y = _mm_min_epi16(
            _mm_packs_epi32(_mm256_castsi256_si128(levels), _mm256_extracti128_si256(levels, 1)), limit);
        any = _mm_or_si128(any, y);
        _mm_storeu_si128(rows + r, _mm_sign_epi16(y, v));
    }
    return _mm_movemask_epi8(_mm_cmpeq_epi16(any, _mm_setzero_si128())) != 0xFFFF;
}

namespace {

inline __m128i Load16(const uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// As the SSE2 kernels interpolate.
inline __m128i Interpolated16(const uint8_t* p, int lx, int hx, int hy)
{
    if (!hx && !hy)
        return Load16(p);
    if (!hy)
        return _mm_avg_epu8(Load16(p), Load16(p + 1));
    if (!hx)
        return _mm_avg_epu8(Load16(p), Load16(p + lx));
    const __m128i a = Load16(p), b = Load16(p + 1), c = Load16(p + lx), d = Load16(p + lx + 1);
    const __m128i ab = _mm_avg_epu8(a, b);
    const __m128i cd = _mm_avg_epu8(c, d);
    // Averaging two rounded-up averages can come out one above (a + b + c + d + 2) >> 2. The low
    // bit of carry marks those samples: 0, 1, 0, 0 averages to 1 and 0, then 1, and the correction
    // brings it to the exact 0.
    const __m128i carry = _mm_and_si128(_mm_or_si128(_mm_xor_si128(a, b), _mm_xor_si128(c, d)), _mm_xor_si128(ab, cd));
    return _mm_sub_epi8(_mm_avg_epu8(ab, cd), _mm_and_si128(carry, _mm_set1_epi8(1)));
}

// The squares of 16 byte differences, summed in pairs into eight 32-bit lanes.
inline __m256i SquaredDifferences(__m128i a, __m128i b)
{
    // Differences stay within 255 in 16 bits, so a lane gains at most 2 * 65025 = 130050 per row
    // and 16 rows are far from overflowing 32 bits.
    const __m256i d = _mm256_sub_epi16(_mm256_cvtepu8_epi16(a), _mm256_cvtepu8_epi16(b));
    return _mm256_madd_epi16(d, d);
}

inline int HorizontalSum32(__m256i s)
{
    __m128i v = _mm_add_epi32(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1));
    // 0x4E swaps the 64-bit halves and 0xB1 the neighbouring 32-bit lanes, so after both additions
    // the lowest lane holds the total.
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0x4E));
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0xB1));
    return _mm_cvtsi128_si32(v);
}

} // namespace

int BlockSse16Avx2(const uint8_t* reference, const uint8_t* current, int lx, int hx, int hy, int h)
{
    __m256i sum = _mm256_setzero_si256();
    for (int y = 0; y < h; ++y, reference += lx, current += lx)
        sum = _mm256_add_epi32(sum, SquaredDifferences(Interpolated16(reference, lx, hx, hy), Load16(current)));
    return HorizontalSum32(sum);
}

int BidirSse16Avx2(const uint8_t* forward, const uint8_t* backward, const uint8_t* current, int lx, int hxf, int hyf,
                   int hxb, int hyb, int h)
{
    __m256i sum = _mm256_setzero_si256();
    for (int y = 0; y < h; ++y, forward += lx, backward += lx, current += lx) {
        // The mean of the two predictions rounds up: 10 and 11 give 11.
        const __m128i p = _mm_avg_epu8(Interpolated16(forward, lx, hxf, hyf), Interpolated16(backward, lx, hxb, hyb));
        sum = _mm256_add_epi32(sum, SquaredDifferences(p, Load16(current)));
    }
    return HorizontalSum32(sum);
}

namespace {

// Rows p and p + lx in the two halves of one register.
inline __m256i LoadRows(const uint8_t* p, int lx)
{
    return _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(p + lx), reinterpret_cast<const __m128i*>(p));
}

inline int HorizontalSad(__m256i s)
{
    const __m128i v = _mm_add_epi64(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1));
    // The sums sit in two 64-bit lanes. Reading only 16 bits of the upper one is enough, as 8
    // columns of 16 rows reach at most 8 * 16 * 255 = 32640.
    return _mm_cvtsi128_si32(v) + _mm_extract_epi16(v, 4);
}

// 32 half-sample interpolated samples of two rows, rounded as the SSE2 form rounds (see there).
inline __m256i InterpolatedRows(const uint8_t* p, int lx, int hx, int hy)
{
    if (!hx && !hy)
        return LoadRows(p, lx);
    if (!hy)
        return _mm256_avg_epu8(LoadRows(p, lx), LoadRows(p + 1, lx));
    if (!hx)
        return _mm256_avg_epu8(LoadRows(p, lx), LoadRows(p + lx, lx));
    // The rows below are p + lx and p + 2 * lx, so the last pair of a block reads one row past it,
    // and a half-sample hx one column past it. The position must leave that room in the picture.
    const __m256i a = LoadRows(p, lx), b = LoadRows(p + 1, lx), c = LoadRows(p + lx, lx), d = LoadRows(p + lx + 1, lx);
    const __m256i ab = _mm256_avg_epu8(a, b);
    const __m256i cd = _mm256_avg_epu8(c, d);
    const __m256i carry =
        _mm256_and_si256(_mm256_or_si256(_mm256_xor_si256(a, b), _mm256_xor_si256(c, d)), _mm256_xor_si256(ab, cd));
    return _mm256_sub_epi8(_mm256_avg_epu8(ab, cd), _mm256_and_si256(carry, _mm256_set1_epi8(1)));
}

// The search's distances two rows a register: the SSE2 form's sums, so the same answers.
class CAvx2Distances
{
public:
    // Keeps the macroblock's rows loaded for every candidate. h must be a multiple of 4, since
    // Limited and Half take two pairs a step, and at most 16, the eight pairs m_current can hold.
    CAvx2Distances(const uint8_t* macroblock, int lx, int h)
        : m_lx(lx)
        , m_pairs(h / 2)
    {
        for (int r = 0; r < m_pairs; ++r)
            m_current[r] = LoadRows(macroblock + 2 * r * lx, lx);
    }
    // Checked every four rows, as the SSE2 form: a stopped candidate answers above the limit.
    int Limited(const uint8_t* p, int limit) const
    {
        __m256i sum = _mm256_setzero_si256();
        for (int r = 0; r < m_pairs; r += 2) {
            sum = _mm256_add_epi64(sum, _mm256_sad_epu8(LoadRows(p, m_lx), m_current[r]));
            sum = _mm256_add_epi64(sum, _mm256_sad_epu8(LoadRows(p + 2 * m_lx, m_lx), m_current[r + 1]));
            p += 4 * m_lx;
            const int partial = HorizontalSad(sum);
            // A sum equal to the limit goes on, which does no harm: the search accepts only a
            // strictly smaller distance.
            if (partial > limit)
                return partial;
        }
        return HorizontalSad(sum);
    }
    // The limit is above the largest possible sum, 256 * 255 = 65280, so this measurement is
    // complete.
    int Whole(const uint8_t* p) const { return Half(p, 0, 0, 65536); }
    int Half(const uint8_t* p, int hx, int hy, int limit) const
    {
        __m256i sum = _mm256_setzero_si256();
        for (int r = 0; r < m_pairs; r += 2) {
            sum = _mm256_add_epi64(sum, _mm256_sad_epu8(InterpolatedRows(p, m_lx, hx, hy), m_current[r]));
            sum = _mm256_add_epi64(sum, _mm256_sad_epu8(InterpolatedRows(p + 2 * m_lx, m_lx, hx, hy), m_current[r + 1]));
            p += 4 * m_lx;
            const int partial = HorizontalSad(sum);
            if (partial > limit)
                return partial;
        }
        return HorizontalSad(sum);
    }
    // Each pair of rows is loaded once for the left and right neighbours; the rows a line down
    // serve this pair's lower neighbour and the next pair's upper one.
    void Cross(const uint8_t* p, int* d) const
    {
        __m256i left = _mm256_setzero_si256(), right = left, up = left, down = left;
        __m256i above = LoadRows(p - m_lx, m_lx);
        for (int r = 0; r < m_pairs; ++r, p += 2 * m_lx) {
            const __m256i centre = LoadRows(p, m_lx);
            const __m256i below = LoadRows(p + m_lx, m_lx);
            const __m256i c = m_current[r];
            left = _mm256_add_epi64(left, _mm256_sad_epu8(_mm256_avg_epu8(LoadRows(p - 1, m_lx), centre), c));
            right = _mm256_add_epi64(right, _mm256_sad_epu8(_mm256_avg_epu8(centre, LoadRows(p + 1, m_lx)), c));
            up = _mm256_add_epi64(up, _mm256_sad_epu8(_mm256_avg_epu8(above, centre), c));
            down = _mm256_add_epi64(down, _mm256_sad_epu8(_mm256_avg_epu8(centre, below), c));
            // This pair's rows 1 and 2 are the rows directly above the next pair's rows 2 and 3.
            above = below;
        }
        d[0] = HorizontalSad(left);
        d[1] = HorizontalSad(right);
        d[2] = HorizontalSad(up);
        d[3] = HorizontalSad(down);
    }

private:
    int m_lx, m_pairs;
    __m256i m_current[8];
};

} // namespace

int PredictiveSearchAvx2(const uint8_t* search, const uint8_t* reference, const uint8_t* macroblock, int lx, int x0,
                         int y0, int sx, int sy, int h, int width, int height, const int* candidates, int count,
                         int* outX, int* outY)
{
    // Only the distance class is chosen here; window clamping, candidate order and tie-breaking
    // come from the shared template, which keeps the vectors equal to the SSE2 search's.
    return search_steps::Predictive<CAvx2Distances>(search, reference, macroblock, lx, x0, y0, sx, sy, h, width, height,
                                                    candidates, count, outX, outY);
}

// SSE2 form of the reference 8x8 IDCT, bit-exact with IdctReference: the same 32-bit integer
// arithmetic, four rows (or columns) per register. Every first-stage product pair of the reference
// is one pmaddwd of interleaved 16-bit inputs, and 181 * v is built from shifts and adds, so the
// 32-bit results wrap exactly where the plain code's do.
#include "Main/media/video/MpegKernels.h"

#include "Main/media/video/MpegIdctWeights.h"

#include <cstring>

#include <emmintrin.h>

namespace {

using namespace MpegIdctWeights;

inline __m128i Pair(int a, int b)
{
    return _mm_set_epi16(static_cast<short>(b), static_cast<short>(a), static_cast<short>(b),
                         static_cast<short>(a), static_cast<short>(b), static_cast<short>(a),
                         static_cast<short>(b), static_cast<short>(a));
}

// 181 * v modulo 2^32 from 16-bit products: with v = h 2^16 + l (l unsigned), the low half of the
// product is the low half of 181 l, its high half the high half of 181 l plus the low half of
// 181 h (a 16-bit add, so nothing carries out of the lane).
inline __m128i Mul181(__m128i v)
{
    const __m128i k = _mm_set1_epi16(181);
    return _mm_add_epi16(_mm_mullo_epi16(v, k), _mm_slli_epi32(_mm_mulhi_epu16(v, k), 16));
}

// The reference's butterflies after its products (x0, x8 the even sums with the DC, x2, x3 the
// even products, x4-x7 the odd ones), giving the eight outputs shifted down by outShift.
[[gnu::always_inline]] inline void Butterflies(__m128i x0, __m128i x2, __m128i x3, __m128i x4, __m128i x5, __m128i x6,
                                               __m128i x7, __m128i x8, int outShift, __m128i out[8])
{
    __m128i x1 = _mm_add_epi32(x4, x6);
    x4 = _mm_sub_epi32(x4, x6);
    x6 = _mm_add_epi32(x5, x7);
    x5 = _mm_sub_epi32(x5, x7);
    x7 = _mm_add_epi32(x8, x3);
    x8 = _mm_sub_epi32(x8, x3);
    x3 = _mm_add_epi32(x0, x2);
    x0 = _mm_sub_epi32(x0, x2);
    const __m128i r128 = _mm_set1_epi32(128);
    x2 = _mm_srai_epi32(_mm_add_epi32(Mul181(_mm_add_epi32(x4, x5)), r128), 8);
    x4 = _mm_srai_epi32(_mm_add_epi32(Mul181(_mm_sub_epi32(x4, x5)), r128), 8);
    out[0] = _mm_srai_epi32(_mm_add_epi32(x7, x1), outShift);
    out[1] = _mm_srai_epi32(_mm_add_epi32(x3, x2), outShift);
    out[2] = _mm_srai_epi32(_mm_add_epi32(x0, x4), outShift);
    out[3] = _mm_srai_epi32(_mm_add_epi32(x8, x6), outShift);
    out[4] = _mm_srai_epi32(_mm_sub_epi32(x8, x6), outShift);
    out[5] = _mm_srai_epi32(_mm_sub_epi32(x0, x4), outShift);
    out[6] = _mm_srai_epi32(_mm_sub_epi32(x3, x2), outShift);
    out[7] = _mm_srai_epi32(_mm_sub_epi32(x7, x1), outShift);
}

struct SPassConstants
{
    int dcScale;     // 2048 in the row pass, 256 in the column pass
    int dcRound;     // 128, 8192
    int productRound; // 0, 4
    int productShift; // 0, 3
    int outShift;    // 8, 14
};

// One pass over four lines at once, from the coefficient pairs of each line as 16-bit values
// (p17: coefficients 1 and 7 of line 0, then of lines 1, 2, 3; likewise p53, p26, p04); the eight
// outputs come back as 32-bit lanes.
inline void PassPairs(__m128i p17, __m128i p53, __m128i p26, __m128i p04, const SPassConstants& k, __m128i out[8])
{
    const __m128i round = _mm_set1_epi32(k.productRound);

    // First stage: x4 = W1 in1 + W7 in7, x5 = W7 in1 - W1 in7, x6 = W5 in5 + W3 in3,
    // x7 = W3 in5 - W5 in3 (the reference's x8 sharing, multiplied out).
    __m128i x4 = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(p17, Pair(W1, W7)), round), k.productShift);
    __m128i x5 = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(p17, Pair(W7, -W1)), round), k.productShift);
    __m128i x6 = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(p53, Pair(W5, W3)), round), k.productShift);
    __m128i x7 = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(p53, Pair(W3, -W5)), round), k.productShift);

    // Second stage: x8 = x0 + x1, x0 = x0 - x1; x2 = W6 in2 - W2 in6, x3 = W2 in2 + W6 in6.
    const __m128i dcRound = _mm_set1_epi32(k.dcRound);
    __m128i x8 = _mm_add_epi32(_mm_madd_epi16(p04, Pair(k.dcScale, k.dcScale)), dcRound);
    __m128i x0 = _mm_add_epi32(_mm_madd_epi16(p04, Pair(k.dcScale, -k.dcScale)), dcRound);
    __m128i x2 = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(p26, Pair(W6, -W2)), round), k.productShift);
    __m128i x3 = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(p26, Pair(W2, W6)), round), k.productShift);
    Butterflies(x0, x2, x3, x4, x5, x6, x7, x8, k.outShift, out);
}

constexpr SPassConstants kRowPass{2048, 128, 0, 0, 8};
constexpr SPassConstants kColumnPass{256, 8192, 4, 3, 14};

// The row pass of four rows a, b, c, d (16-bit coefficients): the rows are interleaved into the
// coefficient pairs directly; out[k] receives output k of the four rows as 32-bit lanes.
inline void RowPass(__m128i a, __m128i b, __m128i c, __m128i d, __m128i out[8])
{
    const __m128i a0 = _mm_unpacklo_epi16(a, b);
    const __m128i a1 = _mm_unpackhi_epi16(a, b);
    const __m128i a2 = _mm_unpacklo_epi16(c, d);
    const __m128i a3 = _mm_unpackhi_epi16(c, d);
    const __m128i c01 = _mm_unpacklo_epi32(a0, a2); // column 0 of the four rows, then column 1
    const __m128i c23 = _mm_unpackhi_epi32(a0, a2);
    const __m128i c45 = _mm_unpacklo_epi32(a1, a3);
    const __m128i c67 = _mm_unpackhi_epi32(a1, a3);
    PassPairs(_mm_unpackhi_epi16(c01, c67), _mm_unpackhi_epi16(c45, c23), _mm_unpacklo_epi16(c23, c67),
              _mm_unpacklo_epi16(c01, c45), kRowPass, out);
}

// The row pass's outputs (out[k]: column k of rows a, b, c, d), saturated to 16 bits, as the
// pairs the column pass multiplies: ab[h] holds (row a, row b) of columns 0-3 (h = 0) or 4-7 as
// 16-bit pairs in 32-bit lanes, cd[h] (row c, row d).
inline void ColumnPairs(const __m128i out[8], __m128i ab[2], __m128i cd[2])
{
    for (int h = 0; h < 2; ++h) {
        // Columns 4h, 4h + 1 and 4h + 2, 4h + 3: lanes (a, b) and (c, d) of each column in turn.
        const __m128 first = _mm_castsi128_ps(_mm_packs_epi32(out[4 * h], out[4 * h + 1]));
        const __m128 second = _mm_castsi128_ps(_mm_packs_epi32(out[4 * h + 2], out[4 * h + 3]));
        ab[h] = _mm_castps_si128(_mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0)));
        cd[h] = _mm_castps_si128(_mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1)));
    }
}

// The column pass of the four columns whose row pairs are given, when rows 4, 5 and 6 are zero:
// q13 holds rows (1, 3), q20 rows (2, 0), and row 7 enters through the constants k4 = W7 in7 + 4
// and k5 = 4 - W1 in7 of each column (the reference's x4 and x5 sums with their rounding). With
// rows01, rows 2 and 3 are zero too, and so are the reference's x2, x3, x6 and x7.
template <bool rows01>
[[gnu::always_inline]] inline void SparseColumnPass(__m128i q13, __m128i q20, __m128i k4, __m128i k5, __m128i out[8])
{
    const __m128i four = _mm_set1_epi32(4);
    const __m128i r128 = _mm_set1_epi32(128);
    __m128i x4 = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(q13, Pair(W1, 0)), k4), 3);
    __m128i x5 = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(q13, Pair(W7, 0)), k5), 3);
    __m128i x8 = _mm_add_epi32(_mm_madd_epi16(q20, Pair(0, 256)), _mm_set1_epi32(8192));
    if (rows01) {
        const __m128i f1 = _mm_srai_epi32(_mm_add_epi32(Mul181(_mm_add_epi32(x4, x5)), r128), 8);
        const __m128i f2 = _mm_srai_epi32(_mm_add_epi32(Mul181(_mm_sub_epi32(x4, x5)), r128), 8);
        out[0] = _mm_srai_epi32(_mm_add_epi32(x8, x4), 14);
        out[1] = _mm_srai_epi32(_mm_add_epi32(x8, f1), 14);
        out[2] = _mm_srai_epi32(_mm_add_epi32(x8, f2), 14);
        out[3] = _mm_srai_epi32(_mm_add_epi32(x8, x5), 14);
        out[4] = _mm_srai_epi32(_mm_sub_epi32(x8, x5), 14);
        out[5] = _mm_srai_epi32(_mm_sub_epi32(x8, f2), 14);
        out[6] = _mm_srai_epi32(_mm_sub_epi32(x8, f1), 14);
        out[7] = _mm_srai_epi32(_mm_sub_epi32(x8, x4), 14);
        return;
    }
    __m128i x6 = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(q13, Pair(0, W3)), four), 3);
    __m128i x7 = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(q13, Pair(0, -W5)), four), 3);
    __m128i x2 = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(q20, Pair(W6, 0)), four), 3);
    __m128i x3 = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(q20, Pair(W2, 0)), four), 3);
    Butterflies(x8, x2, x3, x4, x5, x6, x7, x8, 14, out);
}

// Clears a block with eight stores written out (as a loop the compiler turns them into a string
// instruction that costs more than the transform's loads).
inline void ClearBlock(int16_t* block)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i* p = reinterpret_cast<__m128i*>(block);
    _mm_store_si128(p, zero);
    _mm_store_si128(p + 1, zero);
    _mm_store_si128(p + 2, zero);
    _mm_store_si128(p + 3, zero);
    _mm_store_si128(p + 4, zero);
    _mm_store_si128(p + 5, zero);
    _mm_store_si128(p + 6, zero);
    _mm_store_si128(p + 7, zero);
}

inline bool AllZero(__m128i v)
{
    return _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) == 0xFFFF;
}

inline bool Equal(__m128i a, __m128i b)
{
    return _mm_movemask_epi8(_mm_cmpeq_epi8(a, b)) == 0xFFFF;
}

// Both passes, leaving the rows of the transform (saturated to 16 bits, not yet clipped) in r[].
// The row pass takes rows 1, 7, 5, 3 and rows 2, 6, 0, 4 four at a time, so that its outputs pack
// straight into the row pairs the column pass multiplies, with no transposition between the passes.
// Residual blocks mostly carry their coefficients in the first four rows, apart from the last
// coefficient that MPEG-2 mismatch control sets to +-1 in about half of them: the row pass of such
// a row is a constant (the reference row pass of 0, ..., 0, +-1), so those blocks need the row
// pass of four rows only, and row 7 enters the column pass as a constant per column.
[[gnu::always_inline]] inline void Transform(__m128i r[8])
{
    __m128i lo[8], hi[8];
    if (AllZero(_mm_or_si128(_mm_or_si128(r[4], r[5]), r[6]))) {
        // 4 + W7 in7 and 4 - W1 in7 for the row-7 outputs 2, -6, 9, -11, 11, -9, 6, -2 of +1.
        alignas(16) static const int32_t kRow7[2][2][2][4] = {
            {{{4 + W7 * 2, 4 - W7 * 6, 4 + W7 * 9, 4 - W7 * 11}, {4 + W7 * 11, 4 - W7 * 9, 4 + W7 * 6, 4 - W7 * 2}},
             {{4 - W1 * 2, 4 + W1 * 6, 4 - W1 * 9, 4 + W1 * 11}, {4 - W1 * 11, 4 + W1 * 9, 4 - W1 * 6, 4 + W1 * 2}}},
            {{{4 - W7 * 2, 4 + W7 * 6, 4 - W7 * 9, 4 + W7 * 11}, {4 - W7 * 11, 4 + W7 * 9, 4 - W7 * 6, 4 + W7 * 2}},
             {{4 + W1 * 2, 4 - W1 * 6, 4 + W1 * 9, 4 - W1 * 11}, {4 + W1 * 11, 4 - W1 * 9, 4 + W1 * 6, 4 - W1 * 2}}},
        };
        int sign = -1;
        if (AllZero(r[7]))
            sign = 2;
        else if (Equal(r[7], _mm_set_epi16(1, 0, 0, 0, 0, 0, 0, 0)))
            sign = 0;
        else if (Equal(r[7], _mm_set_epi16(-1, 0, 0, 0, 0, 0, 0, 0)))
            sign = 1;
        if (sign >= 0) {
            __m128i out[8], q13[2], q20[2];
            RowPass(r[1], r[3], r[2], r[0], out);
            ColumnPairs(out, q13, q20);
            const __m128i four = _mm_set1_epi32(4);
            auto constant = [&](int which, int h) {
                return sign == 2 ? four : _mm_load_si128(reinterpret_cast<const __m128i*>(kRow7[sign][which][h]));
            };
            if (AllZero(_mm_or_si128(r[2], r[3]))) {
                SparseColumnPass<true>(q13[0], q20[0], constant(0, 0), constant(1, 0), lo);
                SparseColumnPass<true>(q13[1], q20[1], constant(0, 1), constant(1, 1), hi);
            } else {
                SparseColumnPass<false>(q13[0], q20[0], constant(0, 0), constant(1, 0), lo);
                SparseColumnPass<false>(q13[1], q20[1], constant(0, 1), constant(1, 1), hi);
            }
            for (int i = 0; i < 8; ++i)
                r[i] = _mm_packs_epi32(lo[i], hi[i]);
            return;
        }
    }
    __m128i out[8], p17[2], p53[2], p26[2], p04[2];
    RowPass(r[1], r[7], r[5], r[3], out);
    ColumnPairs(out, p17, p53);
    RowPass(r[2], r[6], r[0], r[4], out);
    ColumnPairs(out, p26, p04);
    PassPairs(p17[0], p53[0], p26[0], p04[0], kColumnPass, lo);
    PassPairs(p17[1], p53[1], p26[1], p04[1], kColumnPass, hi);
    for (int i = 0; i < 8; ++i)
        r[i] = _mm_packs_epi32(lo[i], hi[i]);
}

} // namespace

void IdctSse2(int16_t* block)
{
    __m128i r[8];
    for (int i = 0; i < 8; ++i)
        r[i] = _mm_load_si128(reinterpret_cast<const __m128i*>(block + 8 * i));
    Transform(r);
    const __m128i lo = _mm_set1_epi16(-256);
    const __m128i hi = _mm_set1_epi16(255);
    for (int i = 0; i < 8; ++i)
        _mm_store_si128(reinterpret_cast<__m128i*>(block + 8 * i), _mm_min_epi16(_mm_max_epi16(r[i], lo), hi));
}

void IdctStoreSse2(uint8_t* dst, int step, int16_t* block, int add)
{
    __m128i r[8];
    const __m128i zero = _mm_setzero_si128();
    for (int i = 0; i < 8; ++i)
        r[i] = _mm_load_si128(reinterpret_cast<const __m128i*>(block + 8 * i));
    ClearBlock(block);
    Transform(r);
    // The transform's clip to -256..255 cannot change a sum that is clamped to 0..255 afterwards.
    const __m128i offset = _mm_set1_epi16(128);
    for (int i = 0; i < 8; ++i, dst += step) {
        __m128i base = add ? _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst)), zero) : offset;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(_mm_adds_epi16(base, r[i]), zero));
    }
}

namespace {

// One pass of the 4x4 reduced IDCT over the lanes of half `high` of eight coefficient vectors
// (lane = one column in pass 1, one row in pass 2); out[k] receives output k, descaled by `shift`
// with rounding.
// The pass from its input pairs as 16-bit pairs in 32-bit lanes: (in0, in2), (in6, 0), (in7, in5)
// and (in3, in1).
inline void Reduce4PassPairs(__m128i p02, __m128i p60, __m128i p75, __m128i p31, int shift, __m128i out[4])
{
    // tmp10 = 16384 in0 + 15137 in2 - 6270 in6, tmp12 = 16384 in0 - 15137 in2 + 6270 in6
    const __m128i tmp10 = _mm_add_epi32(_mm_madd_epi16(p02, Pair(16384, 15137)), _mm_madd_epi16(p60, Pair(-6270, 0)));
    const __m128i tmp12 = _mm_add_epi32(_mm_madd_epi16(p02, Pair(16384, -15137)), _mm_madd_epi16(p60, Pair(6270, 0)));
    const __m128i t0 = _mm_add_epi32(_mm_madd_epi16(p75, Pair(-1730, 11893)), _mm_madd_epi16(p31, Pair(-17799, 8697)));
    const __m128i t2 = _mm_add_epi32(_mm_madd_epi16(p75, Pair(-4176, -4926)), _mm_madd_epi16(p31, Pair(7373, 20995)));
    const __m128i round = _mm_set1_epi32(1 << (shift - 1));
    auto descale = [&](__m128i v) { return _mm_sra_epi32(_mm_add_epi32(v, round), _mm_cvtsi32_si128(shift)); };
    out[0] = descale(_mm_add_epi32(tmp10, t2));
    out[1] = descale(_mm_add_epi32(tmp12, t0));
    out[2] = descale(_mm_sub_epi32(tmp12, t0));
    out[3] = descale(_mm_sub_epi32(tmp10, t2));
}

// One pass of the 4x4 reduced IDCT over the lanes of half `high` of eight coefficient vectors
// (lane = one column in pass 1, one row in pass 2); out[k] receives output k, descaled by `shift`
// with rounding.
template <bool high>
inline void Reduce4Pass(const __m128i in[8], int shift, __m128i out[4])
{
    auto inter = [](__m128i a, __m128i b) {
        return high ? _mm_unpackhi_epi16(a, b) : _mm_unpacklo_epi16(a, b);
    };
    Reduce4PassPairs(inter(in[0], in[2]), inter(in[6], _mm_setzero_si128()), inter(in[7], in[5]), inter(in[3], in[1]),
                     shift, out);
}

} // namespace

namespace {

// Both passes of the 4x4 reduced IDCT; the result comes back as rows 0 and 1 in `top` and rows 2
// and 3 in `bottom`, four 16-bit samples each.
inline void Transform4x4(const int16_t* block, __m128i& top, __m128i& bottom)
{
    // Pass 1: the eight columns at once (column 4 is computed and not used).
    __m128i rows[8];
    for (int i = 0; i < 8; ++i)
        rows[i] = _mm_load_si128(reinterpret_cast<const __m128i*>(block + 8 * i));
    __m128i lo[4], hi[4];
    Reduce4Pass<false>(rows, 12, lo);
    Reduce4Pass<true>(rows, 12, hi);
    __m128i work[4];
    for (int r = 0; r < 4; ++r)
        work[r] = _mm_packs_epi32(lo[r], hi[r]);
    // Pass 2 along the four work rows: their columns two to a register (c01 holds column 0 of rows
    // 0-3, then column 1), paired as pass 1 pairs its rows; columns[k] holds output column k.
    const __m128i a0 = _mm_unpacklo_epi16(work[0], work[1]), a1 = _mm_unpackhi_epi16(work[0], work[1]);
    const __m128i a2 = _mm_unpacklo_epi16(work[2], work[3]), a3 = _mm_unpackhi_epi16(work[2], work[3]);
    const __m128i c01 = _mm_unpacklo_epi32(a0, a2), c23 = _mm_unpackhi_epi32(a0, a2);
    const __m128i c45 = _mm_unpacklo_epi32(a1, a3), c67 = _mm_unpackhi_epi32(a1, a3);
    __m128i columns[4];
    Reduce4PassPairs(_mm_unpacklo_epi16(c01, c23), _mm_unpacklo_epi16(c67, _mm_setzero_si128()),
                     _mm_unpackhi_epi16(c67, c45), _mm_unpackhi_epi16(c23, c01), 19, columns);
    const __m128i o01 = _mm_packs_epi32(columns[0], columns[1]);
    const __m128i o23 = _mm_packs_epi32(columns[2], columns[3]);
    const __m128i u0 = _mm_unpacklo_epi16(o01, o23); // columns 0 and 2 of rows 0-3
    const __m128i u1 = _mm_unpackhi_epi16(o01, o23); // columns 1 and 3
    top = _mm_unpacklo_epi16(u0, u1);
    bottom = _mm_unpackhi_epi16(u0, u1);
}

inline __m128i LoadRows4(const uint8_t* first, const uint8_t* second)
{
    int32_t a, b;
    std::memcpy(&a, first, 4);
    std::memcpy(&b, second, 4);
    return _mm_unpacklo_epi32(_mm_cvtsi32_si128(a), _mm_cvtsi32_si128(b));
}

inline void StoreRows4(uint8_t* first, uint8_t* second, __m128i v)
{
    const int32_t a = _mm_cvtsi128_si32(v), b = _mm_cvtsi128_si32(_mm_srli_si128(v, 4));
    std::memcpy(first, &a, 4);
    std::memcpy(second, &b, 4);
}

} // namespace

void Idct4x4Sse2(int16_t* block)
{
    __m128i top, bottom;
    Transform4x4(block, top, bottom);
    _mm_store_si128(reinterpret_cast<__m128i*>(block), top);
    _mm_store_si128(reinterpret_cast<__m128i*>(block + 8), bottom);
}

void Idct4x4StoreSse2(uint8_t* dst, int step, int16_t* block, int add)
{
    __m128i rows[2];
    Transform4x4(block, rows[0], rows[1]);
    const __m128i zero = _mm_setzero_si128();
    ClearBlock(block);
    const __m128i offset = _mm_set1_epi16(128);
    for (int pair = 0; pair < 2; ++pair, dst += 2 * step) {
        const __m128i base = add ? _mm_unpacklo_epi8(LoadRows4(dst, dst + step), zero) : offset;
        StoreRows4(dst, dst + step, _mm_packus_epi16(_mm_adds_epi16(base, rows[pair]), zero));
    }
}

namespace {

// Both passes of the 2x2 reduced IDCT with 16-bit first-pass results, exact while every
// coefficient the transform reads lies in -2048..2047 (the range dequantisation leaves): the
// first pass then stays below 21441 in magnitude and the second below 2^31. The four samples
// come back in the low lanes of `out` (rows one after the other). Answers false, having done
// nothing, for blocks outside that range, which take the plain transform.
inline bool Transform2x2(const int16_t* block, __m128i& out)
{
    auto row = [&](int i) { return _mm_load_si128(reinterpret_cast<const __m128i*>(block + 8 * i)); };
    const __m128i r0 = row(0), r1 = row(1), r3 = row(3), r5 = row(5), r7 = row(7);
    const __m128i largest = _mm_max_epi16(_mm_max_epi16(_mm_max_epi16(r0, r1), _mm_max_epi16(r3, r5)), r7);
    const __m128i smallest = _mm_min_epi16(_mm_min_epi16(_mm_min_epi16(r0, r1), _mm_min_epi16(r3, r5)), r7);
    if (_mm_movemask_epi8(_mm_or_si128(_mm_cmpgt_epi16(largest, _mm_set1_epi16(2047)),
                                       _mm_cmplt_epi16(smallest, _mm_set1_epi16(-2048)))))
        return false;
    // Pass 1 over the eight columns: tmp10 = in0 << 15, tmp0 = -5906 in7 + 6967 in5 - 10426 in3
    // + 29692 in1; outputs (tmp10 +- tmp0) >> 13, rounded.
    const __m128i zero = _mm_setzero_si128();
    const __m128i round1 = _mm_set1_epi32(1 << 12);
    __m128i work[2][2];
    for (int half = 0; half < 2; ++half) {
        auto inter = [&](__m128i a, __m128i b) { return half ? _mm_unpackhi_epi16(a, b) : _mm_unpacklo_epi16(a, b); };
        const __m128i tmp10 = _mm_srai_epi32(inter(zero, r0), 1);
        const __m128i tmp0 = _mm_add_epi32(_mm_madd_epi16(inter(r7, r5), Pair(-5906, 6967)),
                                           _mm_madd_epi16(inter(r3, r1), Pair(-10426, 29692)));
        work[0][half] = _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(tmp10, tmp0), round1), 13);
        work[1][half] = _mm_srai_epi32(_mm_add_epi32(_mm_sub_epi32(tmp10, tmp0), round1), 13);
    }
    const __m128i w0 = _mm_packs_epi32(work[0][0], work[0][1]);
    const __m128i w1 = _mm_packs_epi32(work[1][0], work[1][1]);
    // Pass 2 along each work row: tmp0 from its odd columns, summed across the lanes.
    const __m128i odd = _mm_set_epi16(-5906, 0, 6967, 0, -10426, 0, 29692, 0);
    const __m128i a = _mm_madd_epi16(w0, odd), b = _mm_madd_epi16(w1, odd);
    __m128i tmp0 = _mm_add_epi32(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b));
    tmp0 = _mm_add_epi32(tmp0, _mm_shuffle_epi32(tmp0, _MM_SHUFFLE(2, 3, 0, 1))); // lanes 0 and 2
    const __m128i tmp10 = _mm_srai_epi32(_mm_slli_epi32(_mm_unpacklo_epi64(w0, w1), 16), 1);
    const __m128i round2 = _mm_set1_epi32(1 << 19);
    const __m128i left = _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(tmp10, tmp0), round2), 20);
    const __m128i right = _mm_srai_epi32(_mm_add_epi32(_mm_sub_epi32(tmp10, tmp0), round2), 20);
    const __m128i rows = _mm_unpacklo_epi64(_mm_unpacklo_epi32(left, right), _mm_unpackhi_epi32(left, right));
    out = _mm_packs_epi32(rows, rows);
    return true;
}

} // namespace

void Idct2x2Sse2(int16_t* block)
{
    __m128i out;
    if (!Transform2x2(block, out)) {
        Idct2x2(block);
        return;
    }
    _mm_storel_epi64(reinterpret_cast<__m128i*>(block), out);
}

void Idct2x2StoreSse2(uint8_t* dst, int step, int16_t* block, int add)
{
    __m128i out;
    if (!Transform2x2(block, out)) {
        Idct2x2StorePlain(dst, step, block, add);
        return;
    }
    ClearBlock(block);
    // Both rows' two samples in one register: added (or put with +128) and clamped together.
    uint16_t upper, lower;
    std::memcpy(&upper, dst, 2);
    std::memcpy(&lower, dst + step, 2);
    const __m128i zero = _mm_setzero_si128();
    const uint32_t both = static_cast<uint32_t>(upper) | static_cast<uint32_t>(lower) << 16;
    const __m128i base = add ? _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(both)), zero) : _mm_set1_epi16(128);
    const uint32_t samples = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_adds_epi16(base, out), zero)));
    upper = static_cast<uint16_t>(samples);
    lower = static_cast<uint16_t>(samples >> 16);
    std::memcpy(dst, &upper, 2);
    std::memcpy(dst + step, &lower, 2);
}

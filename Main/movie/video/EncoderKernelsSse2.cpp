#include "Main/movie/video/EncoderKernels.h"
#include "Main/movie/video/EncoderKernelsSearch.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstdlib>

namespace {

inline __m128i Load16(const uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// 16 half-sample interpolated samples, rounded as the plain kernels round.
inline __m128i Interpolated16(const uint8_t* p, int lx, int hx, int hy)
{
    if (!hx && !hy)
        return Load16(p);
    if (!hy)
        return _mm_avg_epu8(Load16(p), Load16(p + 1));
    if (!hx)
        return _mm_avg_epu8(Load16(p), Load16(p + lx));
    // (a + b + c + d + 2) >> 2 from byte averages: the mean of the two pair means rounds up
    // once too often exactly when both rounding bits meet an odd difference of the pair means.
    const __m128i a = Load16(p), b = Load16(p + 1), c = Load16(p + lx), d = Load16(p + lx + 1);
    const __m128i ab = _mm_avg_epu8(a, b);
    const __m128i cd = _mm_avg_epu8(c, d);
    const __m128i carry = _mm_and_si128(_mm_or_si128(_mm_xor_si128(a, b), _mm_xor_si128(c, d)), _mm_xor_si128(ab, cd));
    return _mm_sub_epi8(_mm_avg_epu8(ab, cd), _mm_and_si128(carry, _mm_set1_epi8(1)));
}

inline int HorizontalSad(__m128i s)
{
    return _mm_cvtsi128_si32(s) + _mm_extract_epi16(s, 4);
}

// Sum of squared byte differences, as 32-bit lanes.
inline __m128i SquaredDifferences(__m128i a, __m128i b)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = _mm_sub_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
    const __m128i hi = _mm_sub_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
    return _mm_add_epi32(_mm_madd_epi16(lo, lo), _mm_madd_epi16(hi, hi));
}

inline int HorizontalSum32(__m128i s)
{
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4E));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0xB1));
    return _mm_cvtsi128_si32(s);
}

int Sad16(const uint8_t* reference, const uint8_t* current, int lx, int hx, int hy, int h)
{
    __m128i sum = _mm_setzero_si128();
    for (int y = 0; y < h; ++y, reference += lx, current += lx)
        sum = _mm_add_epi64(sum, _mm_sad_epu8(Interpolated16(reference, lx, hx, hy), Load16(current)));
    return HorizontalSad(sum);
}

// Sad16 that gives up once past the limit (checked every four rows), answering a value above it.
int Sad16Half(const uint8_t* reference, const uint8_t* current, int lx, int hx, int hy, int h, int limit)
{
    __m128i sum = _mm_setzero_si128();
    for (int y = 0; y < h; y += 4) {
        for (int r = 0; r < 4; ++r, reference += lx, current += lx)
            sum = _mm_add_epi64(sum, _mm_sad_epu8(Interpolated16(reference, lx, hx, hy), Load16(current)));
        const int partial = HorizontalSad(sum);
        if (partial > limit)
            return partial;
    }
    return HorizontalSad(sum);
}

// Whole-sample SAD that gives up once it exceeds the limit (checked every four rows): a stopped
// candidate is worse than the best and could not have won, even on a tie.
int Sad16Limited(const uint8_t* reference, const __m128i* current, int lx, int h, int limit)
{
    __m128i sum = _mm_setzero_si128();
    for (int y = 0; y < h; y += 4) {
        for (int r = y; r < y + 4; ++r, reference += lx)
            sum = _mm_add_epi64(sum, _mm_sad_epu8(Load16(reference), current[r]));
        const int partial = HorizontalSad(sum);
        if (partial > limit)
            return partial;
    }
    return HorizontalSad(sum);
}

// The distances of the 16 x h block to the four half-sample positions next to the whole-sample
// position p: left, right, above, below (p's row above and the one below h are read).
void CrossSads16(const uint8_t* p, const uint8_t* current, int lx, int h, int* d)
{
    __m128i left = _mm_setzero_si128(), right = left, up = left, down = left;
    __m128i above = Load16(p - lx);
    for (int y = 0; y < h; ++y, p += lx, current += lx) {
        const __m128i centre = Load16(p);
        const __m128i c = Load16(current);
        left = _mm_add_epi64(left, _mm_sad_epu8(_mm_avg_epu8(Load16(p - 1), centre), c));
        right = _mm_add_epi64(right, _mm_sad_epu8(_mm_avg_epu8(centre, Load16(p + 1)), c));
        up = _mm_add_epi64(up, _mm_sad_epu8(_mm_avg_epu8(above, centre), c));
        const __m128i below = Load16(p + lx);
        down = _mm_add_epi64(down, _mm_sad_epu8(_mm_avg_epu8(centre, below), c));
        above = centre;
    }
    d[0] = HorizontalSad(left);
    d[1] = HorizontalSad(right);
    d[2] = HorizontalSad(up);
    d[3] = HorizontalSad(down);
}

// The search's distances on SSE2, the macroblock's rows kept in registers.
class CSse2Distances
{
public:
    CSse2Distances(const uint8_t* macroblock, int lx, int h)
        : m_macroblock(macroblock)
        , m_lx(lx)
        , m_h(h)
    {
        for (int r = 0; r < h; ++r)
            m_current[r] = Load16(macroblock + r * lx);
    }
    int Limited(const uint8_t* p, int limit) const { return Sad16Limited(p, m_current, m_lx, m_h, limit); }
    int Whole(const uint8_t* p) const { return Sad16(p, m_macroblock, m_lx, 0, 0, m_h); }
    int Half(const uint8_t* p, int hx, int hy, int limit) const
    {
        return Sad16Half(p, m_macroblock, m_lx, hx, hy, m_h, limit);
    }
    void Cross(const uint8_t* p, int* d) const { CrossSads16(p, m_macroblock, m_lx, m_h, d); }

private:
    const uint8_t* m_macroblock;
    int m_lx, m_h;
    __m128i m_current[16];
};

} // namespace

namespace {

// Rows r[0..7] of 8 x 16 bits become its columns.
inline void Transpose8x8(__m128i* r)
{
    const __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]), a1 = _mm_unpackhi_epi16(r[0], r[1]);
    const __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]), a3 = _mm_unpackhi_epi16(r[2], r[3]);
    const __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]), a5 = _mm_unpackhi_epi16(r[4], r[5]);
    const __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]), a7 = _mm_unpackhi_epi16(r[6], r[7]);
    const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
    const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
    const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
    const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
    r[0] = _mm_unpacklo_epi64(b0, b4);
    r[1] = _mm_unpackhi_epi64(b0, b4);
    r[2] = _mm_unpacklo_epi64(b1, b5);
    r[3] = _mm_unpackhi_epi64(b1, b5);
    r[4] = _mm_unpacklo_epi64(b2, b6);
    r[5] = _mm_unpackhi_epi64(b2, b6);
    r[6] = _mm_unpacklo_epi64(b3, b7);
    r[7] = _mm_unpackhi_epi64(b3, b7);
}

// Two 16-bit constants for _mm_madd_epi16 over interleaved (a, b) lanes: a * first + b * second.
inline __m128i Pair(int first, int second)
{
    return _mm_set1_epi32(static_cast<int>((static_cast<uint32_t>(second) << 16) | (static_cast<uint32_t>(first) & 0xFFFF)));
}

// a * ca + b * cb over eight 16-bit lanes, as two halves of four 32-bit sums.
struct SWide
{
    __m128i lo, hi;
};
inline SWide Rotate(__m128i a, __m128i b, __m128i constants)
{
    return {_mm_madd_epi16(_mm_unpacklo_epi16(a, b), constants), _mm_madd_epi16(_mm_unpackhi_epi16(a, b), constants)};
}
inline SWide Add(SWide x, SWide y)
{
    return {_mm_add_epi32(x.lo, y.lo), _mm_add_epi32(x.hi, y.hi)};
}
// (v + 2^(n-1)) >> n, packed back to 16 bits (the values fit).
inline __m128i Descale(SWide v, int n)
{
    const __m128i round = _mm_set1_epi32(1 << (n - 1));
    const __m128i count = _mm_cvtsi32_si128(n);
    return _mm_packs_epi32(_mm_sra_epi32(_mm_add_epi32(v.lo, round), count),
                           _mm_sra_epi32(_mm_add_epi32(v.hi, round), count));
}

// One pass of the plain transform over eight rows at once: d[i] holds sample i of each row.
inline void FdctPass(__m128i* d, bool first)
{
    using namespace FdctConstants;
    const int oddShift = first ? kConstBits - kPassBits : kConstBits + kPassBits + 3;
    const __m128i tmp0 = _mm_add_epi16(d[0], d[7]), tmp7 = _mm_sub_epi16(d[0], d[7]);
    const __m128i tmp1 = _mm_add_epi16(d[1], d[6]), tmp6 = _mm_sub_epi16(d[1], d[6]);
    const __m128i tmp2 = _mm_add_epi16(d[2], d[5]), tmp5 = _mm_sub_epi16(d[2], d[5]);
    const __m128i tmp3 = _mm_add_epi16(d[3], d[4]), tmp4 = _mm_sub_epi16(d[3], d[4]);
    const __m128i tmp10 = _mm_add_epi16(tmp0, tmp3), tmp13 = _mm_sub_epi16(tmp0, tmp3);
    const __m128i tmp11 = _mm_add_epi16(tmp1, tmp2), tmp12 = _mm_sub_epi16(tmp1, tmp2);
    if (first) {
        d[0] = _mm_slli_epi16(_mm_add_epi16(tmp10, tmp11), kPassBits);
        d[4] = _mm_slli_epi16(_mm_sub_epi16(tmp10, tmp11), kPassBits);
    } else {
        // The sums of eight first-pass values may pass 16 bits: taken in 32.
        d[0] = Descale(Rotate(tmp10, tmp11, Pair(1, 1)), kPassBits + 3);
        d[4] = Descale(Rotate(tmp10, tmp11, Pair(1, -1)), kPassBits + 3);
    }
    d[2] = Descale(Rotate(tmp13, tmp12, Pair(k0541 + k0765, k0541)), oddShift);
    d[6] = Descale(Rotate(tmp13, tmp12, Pair(k0541, k0541 - k1847)), oddShift);
    const __m128i z3 = _mm_add_epi16(tmp4, tmp6), z4 = _mm_add_epi16(tmp5, tmp7);
    const SWide c = Rotate(z3, z4, Pair(k1175 - k1961, k1175));
    const SWide e = Rotate(z3, z4, Pair(k1175, k1175 - k0390));
    d[7] = Descale(Add(Rotate(tmp4, tmp7, Pair(k0298 - k0899, -k0899)), c), oddShift);
    d[1] = Descale(Add(Rotate(tmp4, tmp7, Pair(-k0899, k1501 - k0899)), e), oddShift);
    d[5] = Descale(Add(Rotate(tmp5, tmp6, Pair(k2053 - k2562, -k2562)), e), oddShift);
    d[3] = Descale(Add(Rotate(tmp5, tmp6, Pair(-k2562, k3072 - k2562)), c), oddShift);
}

} // namespace

// The plain transform on eight rows at once: the rows turned into columns so each lane carries
// one row through the first pass, turned back for the second.
void ForwardDct8x8Sse2(int16_t* block)
{
    __m128i r[8];
    for (int y = 0; y < 8; ++y)
        r[y] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * y));
    Transpose8x8(r);
    FdctPass(r, true);
    Transpose8x8(r);
    FdctPass(r, false);
    for (int v = 0; v < 8; ++v)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(block + 8 * v), r[v]);
}

bool HasAvx2()
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}

void ForwardDctBlocksSse2(int16_t* blocks, int count)
{
    int b = 0;
    if (HasAvx2())
        for (; b + 1 < count; b += 2)
            ForwardDctPairAvx2(blocks + 64 * b);
    for (; b < count; ++b)
        ForwardDct8x8Sse2(blocks + 64 * b);
}

void SubtractPrediction8x8Sse2(const uint8_t* prediction, const uint8_t* current, int lx, int16_t* block)
{
    const __m128i zero = _mm_setzero_si128();
    for (int y = 0; y < 8; ++y, prediction += lx, current += lx) {
        const __m128i p = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(prediction)), zero);
        const __m128i c = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(current)), zero);
        _mm_store_si128(reinterpret_cast<__m128i*>(block + 8 * y), _mm_sub_epi16(c, p));
    }
}

void SubtractMacroblockSse2(const uint8_t* prediction, const uint8_t* current, int lx, int16_t* blocks)
{
    // Whole 16-sample rows: the prediction was just stored that wide, and a load of its right
    // half alone would wait for the store to retire.
    const __m128i zero = _mm_setzero_si128();
    for (int y = 0; y < 16; ++y, prediction += lx, current += lx) {
        const __m128i p = Load16(prediction);
        const __m128i c = Load16(current);
        int16_t* row = blocks + (y < 8 ? 0 : 128) + 8 * (y & 7);
        _mm_store_si128(reinterpret_cast<__m128i*>(row),
                        _mm_sub_epi16(_mm_unpacklo_epi8(c, zero), _mm_unpacklo_epi8(p, zero)));
        _mm_store_si128(reinterpret_cast<__m128i*>(row + 64),
                        _mm_sub_epi16(_mm_unpackhi_epi8(c, zero), _mm_unpackhi_epi8(p, zero)));
    }
}

void AddPrediction8x8Sse2(const uint8_t* prediction, uint8_t* current, int lx, const int16_t* block)
{
    const __m128i zero = _mm_setzero_si128();
    for (int y = 0; y < 8; ++y, prediction += lx, current += lx) {
        const __m128i p = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(prediction)), zero);
        const __m128i e = _mm_load_si128(reinterpret_cast<const __m128i*>(block + 8 * y));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(current), _mm_packus_epi16(_mm_adds_epi16(p, e), zero));
    }
}

void IntraSubtract8x8Sse2(const uint8_t* current, int lx, int16_t* block)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i bias = _mm_set1_epi16(128);
    for (int y = 0; y < 8; ++y, current += lx) {
        const __m128i c = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(current)), zero);
        _mm_store_si128(reinterpret_cast<__m128i*>(block + 8 * y), _mm_sub_epi16(c, bias));
    }
}

void IntraStore8x8Sse2(uint8_t* current, int lx, const int16_t* block)
{
    const __m128i bias = _mm_set1_epi16(128);
    for (int y = 0; y < 8; ++y, current += lx) {
        const __m128i e = _mm_load_si128(reinterpret_cast<const __m128i*>(block + 8 * y));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(current),
                         _mm_packus_epi16(_mm_adds_epi16(e, bias), _mm_setzero_si128()));
    }
}

// Whole samples on a coarse grid of every second position, then the 3 x 3 around the coarse
// winner, where the window lies inside the picture; a raster pass over the clipped window
// otherwise. Both passes stay inside the window of +-sx, +-sy, so no vector leaves its f_code
// range. Ties go to the position nearer (x0, y0).
int FullSearchSse2(const uint8_t* search, const uint8_t* reference, const uint8_t* macroblock, int lx, int x0,
                   int y0, int sx, int sy, int h, int width, int height, int* outX, int* outY)
{
    const int xmin = std::max(0, x0 - sx);
    const int xmax = std::min(width - 16, x0 + sx);
    const int ymin = std::max(0, y0 - sy);
    const int ymax = std::min(height - h, y0 + sy);
    int bestX = x0;
    int bestY = y0;
    int dmin = Sad16(search + y0 * lx + x0, macroblock, lx, 0, 0, h);
    __m128i current[16];
    for (int r = 0; r < h; ++r)
        current[r] = Load16(macroblock + r * lx);
    auto consider = [&](int x, int y) {
        const int d = Sad16Limited(search + y * lx + x, current, lx, h, dmin);
        if (d < dmin || (d == dmin && (x - x0) * (x - x0) + (y - y0) * (y - y0) <
                                          (bestX - x0) * (bestX - x0) + (bestY - y0) * (bestY - y0))) {
            dmin = d;
            bestX = x;
            bestY = y;
        }
        return dmin == 0;
    };
    if (dmin != 0) {
        const bool inside = x0 - sx > 0 && x0 + sx < width - 16 && y0 - sy > 0 && y0 + sy < height - h;
        bool done = false;
        if (inside) {
            for (int y = ymin; y <= ymax && !done; y += 2)
                for (int x = xmin; x <= xmax && !done; x += 2)
                    done = consider(x, y);
            const int cx = bestX;
            const int cy = bestY;
            for (int y = std::max(ymin, cy - 1); y <= std::min(ymax, cy + 1) && !done; ++y)
                for (int x = std::max(xmin, cx - 1); x <= std::min(xmax, cx + 1) && !done; ++x)
                    if (x != cx || y != cy)
                        done = consider(x, y);
        } else {
            for (int y = ymin; y <= ymax && !done; ++y)
                for (int x = xmin; x <= xmax && !done; ++x)
                    done = consider(x, y);
        }
    }
    return search_steps::HalfSampleStep(CSse2Distances(macroblock, lx, h), reference, lx, bestX, bestY, h, width, height,
                                        outX, outY);
}

int PredictiveSearchSse2(const uint8_t* search, const uint8_t* reference, const uint8_t* macroblock, int lx, int x0,
                         int y0, int sx, int sy, int h, int width, int height, const int* candidates, int count,
                         int* outX, int* outY)
{
    return search_steps::Predictive<CSse2Distances>(search, reference, macroblock, lx, x0, y0, sx, sy, h, width, height,
                                                    candidates, count, outX, outY);
}

int BlockSse16Sse2(const uint8_t* reference, const uint8_t* current, int lx, int hx, int hy, int h)
{
    __m128i sum = _mm_setzero_si128();
    for (int y = 0; y < h; ++y, reference += lx, current += lx)
        sum = _mm_add_epi32(sum, SquaredDifferences(Interpolated16(reference, lx, hx, hy), Load16(current)));
    return HorizontalSum32(sum);
}

int BidirSad16Sse2(const uint8_t* forward, const uint8_t* backward, const uint8_t* current, int lx, int hxf, int hyf,
                   int hxb, int hyb, int h)
{
    __m128i sum = _mm_setzero_si128();
    for (int y = 0; y < h; ++y, forward += lx, backward += lx, current += lx) {
        const __m128i p = _mm_avg_epu8(Interpolated16(forward, lx, hxf, hyf), Interpolated16(backward, lx, hxb, hyb));
        sum = _mm_add_epi64(sum, _mm_sad_epu8(p, Load16(current)));
    }
    return HorizontalSad(sum);
}

int BidirSse16Sse2(const uint8_t* forward, const uint8_t* backward, const uint8_t* current, int lx, int hxf, int hyf,
                   int hxb, int hyb, int h)
{
    __m128i sum = _mm_setzero_si128();
    for (int y = 0; y < h; ++y, forward += lx, backward += lx, current += lx) {
        const __m128i p = _mm_avg_epu8(Interpolated16(forward, lx, hxf, hyf), Interpolated16(backward, lx, hxb, hyb));
        sum = _mm_add_epi32(sum, SquaredDifferences(p, Load16(current)));
    }
    return HorizontalSum32(sum);
}

int MacroblockVarianceSse2(const uint8_t* block, int lx)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i s1 = _mm_setzero_si128();
    __m128i s2 = _mm_setzero_si128();
    for (int y = 0; y < 16; ++y, block += lx) {
        const __m128i v = Load16(block);
        s1 = _mm_add_epi64(s1, _mm_sad_epu8(v, zero));
        const __m128i lo = _mm_unpacklo_epi8(v, zero);
        const __m128i hi = _mm_unpackhi_epi8(v, zero);
        s2 = _mm_add_epi32(s2, _mm_add_epi32(_mm_madd_epi16(lo, lo), _mm_madd_epi16(hi, hi)));
    }
    const uint32_t sum = static_cast<uint32_t>(HorizontalSad(s1));
    const uint32_t squares = static_cast<uint32_t>(HorizontalSum32(s2));
    return static_cast<int>(squares - ((sum * sum) >> 8));
}

// The quotients come from single-precision division: n = 32|x| + w/2 < 2^21 and the divisor
// d = 2wq are exact in a float, and a correctly rounded n / d lies within (n / d) 2^-24 < 1 / d of
// the true quotient, never across the next integer, so truncation gives the exact floor.
bool QuantiseNonIntraSse2(int16_t* block, const uint8_t* matrix, int q, bool mpeg1)
{
    // Rate control changes the quantiser from one macroblock to the next: only the matrix's own
    // values are kept, and each divisor 2wq (below 2^24, exact in a float) is made as it is used.
    const SNonIntraQuantTables& tables = NonIntraQuantTables(matrix, q);
    const float* twiceWeight = tables.twiceWeight;
    const int32_t* halfWeight = tables.halfWeight;
    const bool tabled = q > 0 && q < kTabledQuantisers;
    const __m128 scale = _mm_set1_ps(static_cast<float>(q));
    auto* rows = reinterpret_cast<__m128i*>(block);
    // A row whose every |x| is within its position's bound has no level (most of a predicted
    // block, often all of it): cleared without dividing.
    const auto* bounds = reinterpret_cast<const __m128i*>(tables.zeroBelow[tabled ? q : 0]);
    const __m128i limit = _mm_set1_epi16(static_cast<int16_t>(mpeg1 ? 255 : 2047));
    __m128i any = _mm_setzero_si128();
    for (int r = 0; r < 8; ++r) {
        const __m128i v = _mm_loadu_si128(rows + r);
        const __m128i high = _mm_load_si128(bounds + r);
        if (tabled && _mm_movemask_epi8(_mm_or_si128(_mm_cmpgt_epi16(v, high),
                                                     _mm_cmplt_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), high)))) == 0) {
            _mm_storeu_si128(rows + r, _mm_setzero_si128());
            continue;
        }
        const __m128i sign = _mm_srai_epi16(v, 15);
        __m128i levels[2];
        for (int half = 0; half < 2; ++half) {
            // Sign-extended to 32 bits, then the magnitude.
            __m128i x = half ? _mm_unpackhi_epi16(v, v) : _mm_unpacklo_epi16(v, v);
            x = _mm_srai_epi32(x, 16);
            const __m128i s = _mm_srai_epi32(x, 31);
            x = _mm_sub_epi32(_mm_xor_si128(x, s), s);
            const int i = 8 * r + 4 * half;
            const __m128i n = _mm_add_epi32(_mm_slli_epi32(x, 5), _mm_load_si128(reinterpret_cast<const __m128i*>(halfWeight + i)));
            const __m128 divisor = _mm_mul_ps(_mm_load_ps(twiceWeight + i), scale);
            levels[half] = _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(n), divisor));
        }
        __m128i y = _mm_min_epi16(_mm_packs_epi32(levels[0], levels[1]), limit);
        any = _mm_or_si128(any, y);
        y = _mm_sub_epi16(_mm_xor_si128(y, sign), sign);
        _mm_storeu_si128(rows + r, y);
    }
    return _mm_movemask_epi8(_mm_cmpeq_epi16(any, _mm_setzero_si128())) != 0xFFFF;
}

// Both quotients by single-precision division, exact for the reason given above (each numerator
// is below 2^22 and each divisor at least 1).
bool QuantiseIntraSse2(int16_t* block, const uint8_t* matrix, int q, int intraDcPrecision, bool mpeg1)
{
    static thread_local const uint8_t* cachedMatrix = nullptr;
    static thread_local int cachedQ = 0;
    alignas(16) static thread_local float weight[64];
    alignas(16) static thread_local int32_t halfWeight[64];
    if (matrix != cachedMatrix || q != cachedQ) {
        for (int i = 0; i < 64; ++i) {
            weight[i] = static_cast<float>(matrix[i]);
            halfWeight[i] = matrix[i] / 2;
        }
        cachedMatrix = matrix;
        cachedQ = q;
    }
    const int divisor = 8 >> intraDcPrecision;
    const int dc = block[0];
    const int16_t dcLevel =
        static_cast<int16_t>(dc >= 0 ? (dc + divisor / 2) / divisor : -((-dc + divisor / 2) / divisor));
    const __m128i bias = _mm_set1_epi32((3 * q + 2) / 4);
    const __m128 twoQ = _mm_set1_ps(static_cast<float>(2 * q));
    const __m128i limit = _mm_set1_epi16(static_cast<int16_t>(mpeg1 ? 255 : 2047));
    __m128i clipped = _mm_setzero_si128();
    auto* rows = reinterpret_cast<__m128i*>(block);
    for (int r = 0; r < 8; ++r) {
        const __m128i v = _mm_loadu_si128(rows + r);
        const __m128i sign = _mm_srai_epi16(v, 15);
        __m128i levels[2];
        for (int half = 0; half < 2; ++half) {
            __m128i x = half ? _mm_unpackhi_epi16(v, v) : _mm_unpacklo_epi16(v, v);
            x = _mm_srai_epi32(x, 16);
            const __m128i s = _mm_srai_epi32(x, 31);
            x = _mm_sub_epi32(_mm_xor_si128(x, s), s);
            const int i = 8 * r + 4 * half;
            const __m128i n =
                _mm_add_epi32(_mm_slli_epi32(x, 5), _mm_load_si128(reinterpret_cast<const __m128i*>(halfWeight + i)));
            const __m128i scaled = _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(n), _mm_load_ps(weight + i)));
            levels[half] = _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(_mm_add_epi32(scaled, bias)), twoQ));
        }
        const __m128i y = _mm_packs_epi32(levels[0], levels[1]);
        __m128i over = _mm_cmpgt_epi16(y, limit);
        if (r == 0) // the DC term is not an AC level
            over = _mm_and_si128(over, _mm_setr_epi16(0, -1, -1, -1, -1, -1, -1, -1));
        clipped = _mm_or_si128(clipped, over);
        const __m128i level = _mm_min_epi16(y, limit);
        _mm_storeu_si128(rows + r, _mm_sub_epi16(_mm_xor_si128(level, sign), sign));
    }
    block[0] = dcLevel;
    return _mm_movemask_epi8(clipped) == 0;
}

namespace {

// The matrix's weights times q (at most 255 x 62, within 16 bits), made from a kept copy of the
// weights: the quantiser changes from one macroblock to the next.
inline __m128i ScaledWeights(const uint8_t* matrix, int r, int q)
{
    const __m128i weights = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(matrix + 8 * r)),
                                              _mm_setzero_si128());
    return _mm_mullo_epi16(weights, _mm_set1_epi16(static_cast<int16_t>(q)));
}

// 32-bit products a w of eight 16-bit lanes, divided by 2^shift rounding toward zero, made odd
// toward zero for MPEG-1, packed and clamped to -2048..2047.
inline __m128i ScaleBack(__m128i a, __m128i w, int shift, bool mpeg1)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi32(1);
    const __m128i low = _mm_mullo_epi16(a, w);
    const __m128i high = _mm_mulhi_epi16(a, w);
    __m128i v[2] = {_mm_unpacklo_epi16(low, high), _mm_unpackhi_epi16(low, high)};
    const __m128i bias = _mm_set1_epi32((1 << shift) - 1);
    const __m128i count = _mm_cvtsi32_si128(shift);
    for (__m128i& p : v) {
        p = _mm_sra_epi32(_mm_add_epi32(p, _mm_and_si128(_mm_srai_epi32(p, 31), bias)), count);
        if (mpeg1) {
            // An even nonzero value moves one step toward zero.
            const __m128i even = _mm_andnot_si128(_mm_cmpeq_epi32(p, zero), _mm_cmpeq_epi32(_mm_and_si128(p, one), zero));
            const __m128i toward = _mm_or_si128(_mm_srai_epi32(p, 31), one); // -1 or +1
            p = _mm_sub_epi32(p, _mm_and_si128(even, toward));
        }
    }
    const __m128i y = _mm_packs_epi32(v[0], v[1]);
    return _mm_max_epi16(_mm_min_epi16(y, _mm_set1_epi16(2047)), _mm_set1_epi16(-2048));
}

} // namespace

void InverseQuantiseNonIntraSse2(int16_t* block, const uint8_t* matrix, int q, bool mpeg1)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i sum = zero;
    auto* rows = reinterpret_cast<__m128i*>(block);
    for (int r = 0; r < 8; ++r) {
        const __m128i x = _mm_loadu_si128(rows + r);
        // A coded block's levels are few: a row of zeros reconstructs to zeros as it stands.
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(x, zero)) == 0xFFFF)
            continue;
        // 2x + sign(x), zero for zero.
        const __m128i a = _mm_sub_epi16(_mm_add_epi16(x, x), _mm_sub_epi16(_mm_cmpgt_epi16(x, zero), _mm_cmpgt_epi16(zero, x)));
        const __m128i y = ScaleBack(a, ScaledWeights(matrix, r, q), 5, mpeg1);
        sum = _mm_add_epi32(sum, _mm_madd_epi16(y, _mm_set1_epi16(1)));
        _mm_storeu_si128(rows + r, y);
    }
    if (!mpeg1 && (HorizontalSum32(sum) & 1) == 0)
        block[63] = static_cast<int16_t>(block[63] ^ 1);
}

void InverseQuantiseIntraSse2(int16_t* block, const uint8_t* matrix, int q, int intraDcPrecision, bool mpeg1)
{
    const int dc = block[0] * (1 << (3 - intraDcPrecision));
    __m128i sum = _mm_setzero_si128();
    auto* rows = reinterpret_cast<__m128i*>(block);
    for (int r = 0; r < 8; ++r) {
        const __m128i x = _mm_loadu_si128(rows + r);
        if (r > 0 && _mm_movemask_epi8(_mm_cmpeq_epi16(x, _mm_setzero_si128())) == 0xFFFF)
            continue; // zeros stay zeros
        __m128i y = ScaleBack(x, ScaledWeights(matrix, r, q), 4, mpeg1);
        if (r == 0) // the DC term is scaled by its precision alone
            y = _mm_insert_epi16(y, dc, 0);
        sum = _mm_add_epi32(sum, _mm_madd_epi16(y, _mm_set1_epi16(1)));
        _mm_storeu_si128(rows + r, y);
    }
    if (!mpeg1 && (HorizontalSum32(sum) & 1) == 0)
        block[63] = static_cast<int16_t>(block[63] ^ 1);
}

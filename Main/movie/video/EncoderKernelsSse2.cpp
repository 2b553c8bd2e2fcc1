#include "Main/movie/video/EncoderKernels.h"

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
    const __m128i zero = _mm_setzero_si128();
    const __m128i a = Load16(p), b = Load16(p + 1), c = Load16(p + lx), d = Load16(p + lx + 1);
    const __m128i two = _mm_set1_epi16(2);
    __m128i lo = _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero)),
                               _mm_add_epi16(_mm_unpacklo_epi8(c, zero), _mm_unpacklo_epi8(d, zero)));
    __m128i hi = _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero)),
                               _mm_add_epi16(_mm_unpackhi_epi8(c, zero), _mm_unpackhi_epi8(d, zero)));
    lo = _mm_srli_epi16(_mm_add_epi16(lo, two), 2);
    hi = _mm_srli_epi16(_mm_add_epi16(hi, two), 2);
    return _mm_packus_epi16(lo, hi);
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

} // namespace

// The plain transform's arithmetic, four lanes at a time in the same order, so the results are
// the same bit for bit.
void ForwardDct8x8Sse2(int16_t* block)
{
    const float(*t)[8] = ForwardDctBasisByColumn();
    const float(*m)[8] = ForwardDctBasisByRow();
    __m128 rows[8][2];
    for (int y = 0; y < 8; ++y) {
        __m128 lo = _mm_setzero_ps(), hi = _mm_setzero_ps();
        for (int x = 0; x < 8; ++x) {
            const __m128 sample = _mm_set1_ps(static_cast<float>(block[y * 8 + x]));
            lo = _mm_add_ps(lo, _mm_mul_ps(_mm_loadu_ps(t[x]), sample));
            hi = _mm_add_ps(hi, _mm_mul_ps(_mm_loadu_ps(t[x] + 4), sample));
        }
        rows[y][0] = lo;
        rows[y][1] = hi;
    }
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 sign = _mm_set1_ps(-0.0f);
    for (int v = 0; v < 8; ++v) {
        __m128 lo = _mm_setzero_ps(), hi = _mm_setzero_ps();
        for (int y = 0; y < 8; ++y) {
            const __m128 c = _mm_set1_ps(m[v][y]);
            lo = _mm_add_ps(lo, _mm_mul_ps(c, rows[y][0]));
            hi = _mm_add_ps(hi, _mm_mul_ps(c, rows[y][1]));
        }
        // Half away from zero, then truncation: the plain rounding.
        lo = _mm_add_ps(lo, _mm_or_ps(half, _mm_and_ps(lo, sign)));
        hi = _mm_add_ps(hi, _mm_or_ps(half, _mm_and_ps(hi, sign)));
        const __m128i packed = _mm_packs_epi32(_mm_cvttps_epi32(lo), _mm_cvttps_epi32(hi));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(block + v * 8), packed);
    }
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
    const int x2 = 2 * bestX;
    const int y2 = 2 * bestY;
    int best2X = x2;
    int best2Y = y2;
    dmin = 65536;
    for (int y = y2 - 1; y <= y2 + 1 && dmin; ++y) {
        if ((y < y2 && y2 <= 0) || (y > y2 && y2 >= 2 * (height - h)))
            continue;
        for (int x = x2 - 1; x <= x2 + 1 && dmin; ++x) {
            if ((x < x2 && x2 <= 0) || (x > x2 && x2 >= 2 * (width - 16)))
                continue;
            const int d = Sad16(reference + (y >> 1) * lx + (x >> 1), macroblock, lx, x & 1, y & 1, h);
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

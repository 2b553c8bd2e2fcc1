// SSE2 members of the prediction, block store, clear and deinterlace kernels. All are bit-exact
// with the plain members: pavgb is the exact rounded mean of two samples, and the four-sample mean
// is a mean of means with its bias taken back.
#include "Main/media/video/MpegKernels.h"

#include <cstddef>
#include <cstring>

#include <emmintrin.h>

namespace {

inline __m128i Load8(const uint8_t* p)
{
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

inline void Store8(uint8_t* p, __m128i v)
{
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
}

inline __m128i Load4(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(v);
}

inline void Store4(uint8_t* p, __m128i v)
{
    const int32_t word = _mm_cvtsi128_si32(v);
    std::memcpy(p, &word, 4);
}

inline __m128i Load16(const uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline void Store16(uint8_t* p, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// Two rows of eight samples in one register: the first in the low half.
inline __m128i LoadPair8(const uint8_t* first, const uint8_t* second)
{
    return _mm_castpd_si128(
        _mm_loadh_pd(_mm_castsi128_pd(Load8(first)), reinterpret_cast<const double*>(second)));
}

inline void StorePair8(uint8_t* first, uint8_t* second, __m128i v)
{
    Store8(first, v);
    _mm_storeh_pd(reinterpret_cast<double*>(second), _mm_castsi128_pd(v));
}

// The exact four-sample mean (a + b + c + d + 2) >> 2 from the two pair means t = avg(a, b) and
// u = avg(c, d) and the pairs' differences ab = a ^ b, cd = c ^ d: avg(t, u) rounds up once too
// often exactly when a pair sum was odd and t + u is odd, so that one is taken back.
inline __m128i Mean4(__m128i t, __m128i u, __m128i ab, __m128i cd)
{
    const __m128i one = _mm_set1_epi8(1);
    const __m128i excess = _mm_and_si128(_mm_and_si128(_mm_or_si128(ab, cd), _mm_xor_si128(t, u)), one);
    return _mm_sub_epi8(_mm_avg_epu8(t, u), excess);
}

// One prediction shape, `width` 16 (one row per register) or 8 (two rows per register, h even).
// With lx == lx2 (every full-size prediction) a row's lower neighbour is the next row, so each
// source row is loaded and averaged across once.
template <int width, bool xh, bool yh, bool average>
inline void PredictShape(uint8_t* dst, const uint8_t* src, int lx, int lx2, int h)
{
    constexpr int rowsPerStep = width == 16 ? 1 : 2;
    auto load = [&](const uint8_t* p) { return width == 16 ? Load16(p) : LoadPair8(p, p + lx2); };
    auto store = [&](uint8_t* p, __m128i v) {
        if (width == 16)
            Store16(p, v);
        else
            StorePair8(p, p + lx2, v);
    };
    // A source "line" at p: its samples, averaged with their right neighbours for xh, and the
    // differences of those pairs (for the exact four-sample mean).
    auto line = [&](const uint8_t* p, __m128i& diff) {
        __m128i a = load(p);
        if (!xh)
            return a;
        __m128i b = load(p + 1);
        diff = _mm_xor_si128(a, b);
        return _mm_avg_epu8(a, b);
    };
    const ptrdiff_t step = static_cast<ptrdiff_t>(lx2) * rowsPerStep;
    if (yh && lx == lx2 && width == 16) {
        __m128i topDiff = _mm_setzero_si128();
        __m128i top = line(src, topDiff);
#pragma GCC unroll 2
        for (int r = 0; r < h; ++r, dst += lx2) {
            src += lx2;
            __m128i bottomDiff = _mm_setzero_si128();
            __m128i bottom = line(src, bottomDiff);
            __m128i p = xh ? Mean4(top, bottom, topDiff, bottomDiff) : _mm_avg_epu8(top, bottom);
            if (average)
                p = _mm_avg_epu8(p, load(dst));
            store(dst, p);
            top = bottom;
            topDiff = bottomDiff;
        }
        return;
    }
#pragma GCC unroll 2
    for (int r = 0; r < h; r += rowsPerStep, src += step, dst += step) {
        __m128i topDiff = _mm_setzero_si128();
        __m128i p = line(src, topDiff);
        if (yh) {
            __m128i bottomDiff = _mm_setzero_si128();
            __m128i bottom = line(src + lx, bottomDiff);
            p = xh ? Mean4(p, bottom, topDiff, bottomDiff) : _mm_avg_epu8(p, bottom);
        }
        if (average)
            p = _mm_avg_epu8(p, load(dst));
        store(dst, p);
    }
}

template <int width>
inline void PredictWidth(uint8_t* dst, const uint8_t* src, int lx, int lx2, int h, int xh, int yh, int average)
{
    switch ((xh ? 1 : 0) | (yh ? 2 : 0) | (average ? 4 : 0)) {
    case 0: PredictShape<width, false, false, false>(dst, src, lx, lx2, h); break;
    case 1: PredictShape<width, true, false, false>(dst, src, lx, lx2, h); break;
    case 2: PredictShape<width, false, true, false>(dst, src, lx, lx2, h); break;
    case 3: PredictShape<width, true, true, false>(dst, src, lx, lx2, h); break;
    case 4: PredictShape<width, false, false, true>(dst, src, lx, lx2, h); break;
    case 5: PredictShape<width, true, false, true>(dst, src, lx, lx2, h); break;
    case 6: PredictShape<width, false, true, true>(dst, src, lx, lx2, h); break;
    default: PredictShape<width, true, true, true>(dst, src, lx, lx2, h); break;
    }
}

} // namespace

void PredictSse2(uint8_t* dst, const uint8_t* src, int lx, int lx2, int w, int h, int xh, int yh, int average)
{
    // Loads never go past the w (+1 with a horizontal half sample) bytes the plain kernel reads.
    if (w == 16)
        PredictWidth<16>(dst, src, lx, lx2, h, xh, yh, average);
    else if (w == 8 && h % 2 == 0)
        PredictWidth<8>(dst, src, lx, lx2, h, xh, yh, average);
    else
        PredictPlain(dst, src, lx, lx2, w, h, xh, yh, average);
}

namespace {

// A macroblock's prediction of height h, or of the height `rows` when it is not 0: the row loops
// of each height then run a fixed number of times, which the branch predictor follows, instead of
// 16 or 8 times at random in one loop.
template <int rows16>
[[gnu::always_inline]] inline void PredictMacroblockRows(uint8_t* const dst[3], const uint8_t* const src[3],
                                                         int lumaStride, int variableH, int lumaHalf, int chromaHalf,
                                                         int average)
{
    const int h = rows16 ? rows16 : variableH;
    PredictWidth<16>(dst[0], src[0], lumaStride, lumaStride, h, lumaHalf & 1, lumaHalf >> 1, average);
    // Both chroma planes under one choice of shape.
    const int stride = lumaStride / 2;
    const int rows = h / 2;
    const int xh = chromaHalf & 1, yh = chromaHalf >> 1;
    auto both = [&](auto shape) {
        shape(dst[1], src[1]);
        shape(dst[2], src[2]);
    };
    switch (xh | (yh << 1) | (average ? 4 : 0)) {
    case 0: both([&](uint8_t* d, const uint8_t* s) { PredictShape<8, false, false, false>(d, s, stride, stride, rows); }); break;
    case 1: both([&](uint8_t* d, const uint8_t* s) { PredictShape<8, true, false, false>(d, s, stride, stride, rows); }); break;
    case 2: both([&](uint8_t* d, const uint8_t* s) { PredictShape<8, false, true, false>(d, s, stride, stride, rows); }); break;
    case 3: both([&](uint8_t* d, const uint8_t* s) { PredictShape<8, true, true, false>(d, s, stride, stride, rows); }); break;
    case 4: both([&](uint8_t* d, const uint8_t* s) { PredictShape<8, false, false, true>(d, s, stride, stride, rows); }); break;
    case 5: both([&](uint8_t* d, const uint8_t* s) { PredictShape<8, true, false, true>(d, s, stride, stride, rows); }); break;
    case 6: both([&](uint8_t* d, const uint8_t* s) { PredictShape<8, false, true, true>(d, s, stride, stride, rows); }); break;
    default: both([&](uint8_t* d, const uint8_t* s) { PredictShape<8, true, true, true>(d, s, stride, stride, rows); }); break;
    }
}

} // namespace

void PredictMacroblockSse2(uint8_t* const dst[3], const uint8_t* const src[3], int lumaStride, int h, int lumaHalf,
                           int chromaHalf, int average)
{
    if (h == 16)
        PredictMacroblockRows<16>(dst, src, lumaStride, h, lumaHalf, chromaHalf, average);
    else if (h == 8)
        PredictMacroblockRows<8>(dst, src, lumaStride, h, lumaHalf, chromaHalf, average);
    else
        PredictMacroblockRows<0>(dst, src, lumaStride, h, lumaHalf, chromaHalf, average);
}

void StoreBlockSse2(uint8_t* dst, int step, const int16_t* coefficients, int n, int add)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i offset = _mm_set1_epi16(128);
    if (n == 4) {
        // Two rows of four per register.
        for (int pair = 0; pair < 2; ++pair, dst += 2 * step, coefficients += 8) {
            __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coefficients));
            __m128i base = add ? _mm_unpacklo_epi8(_mm_unpacklo_epi32(Load4(dst), Load4(dst + step)), zero) : offset;
            __m128i v = _mm_packus_epi16(_mm_adds_epi16(base, c), zero);
            Store4(dst, v);
            Store4(dst + step, _mm_srli_si128(v, 4));
        }
        return;
    }
    if (n != 8) {
        StoreBlockPlain(dst, step, coefficients, n, add);
        return;
    }
    for (int r = 0; r < 8; ++r, dst += step) {
        __m128i c = _mm_load_si128(reinterpret_cast<const __m128i*>(coefficients + 8 * r));
        __m128i base = add ? _mm_unpacklo_epi8(Load8(dst), zero) : offset;
        // Saturation at 16 bits cannot change the result of the clamp to 0..255 that follows.
        Store8(dst, _mm_packus_epi16(_mm_adds_epi16(base, c), zero));
    }
}

void ClearBlocksSse2(int16_t* const* blocks, int count)
{
    const __m128i zero = _mm_setzero_si128();
    for (int i = count - 1; i >= 0; --i) {
        __m128i* p = reinterpret_cast<__m128i*>(blocks[i]);
        for (int k = 0; k < 8; ++k)
            _mm_store_si128(p + k, zero);
    }
}

void DeinterlaceSse2(uint8_t* dst, const uint8_t* src, int width, int rows, int stride)
{
    for (int k = 0; k < rows; ++k) {
        const uint8_t* a = src + static_cast<ptrdiff_t>(k == 0 ? 0 : k - 1) * stride;
        const uint8_t* b = src + static_cast<ptrdiff_t>(k == 0 && rows > 1 ? 1 : k) * stride;
        uint8_t* d = dst + static_cast<ptrdiff_t>(k) * stride;
        int i = 0;
        for (; i + 16 <= width; i += 16)
            Store16(d + i, _mm_avg_epu8(Load16(a + i), Load16(b + i)));
        for (; i < width; ++i)
            d[i] = static_cast<uint8_t>((a[i] + b[i] + 1) >> 1);
    }
}

namespace {

// Eight (or four) samples of the bilinear prediction per row in 16-bit lanes, separably: each
// source row interpolated across once, H = (one - fx) a + fx b, then the rows down,
// ((one - fy) H0 + fy H1 + round) >> 2 precision, which is the plain kernel's sum of four weighted
// taps regrouped. Every sum stays below 2^16 (weights add up to at most 256, samples to 255), so the
// unsigned lanes cannot wrap. Taps of zero weight are not read.
template <int width, bool across, bool down>
inline void BilinearShape(uint8_t* dst, const uint8_t* src, int lx, int lx2, int h, int fx, int fy, int precision,
                          int average)
{
    if (h <= 0)
        return;
    const int one = 1 << precision;
    const __m128i left = _mm_set1_epi16(static_cast<short>(one - fx)), right = _mm_set1_epi16(static_cast<short>(fx));
    const __m128i upper = _mm_set1_epi16(static_cast<short>(one - fy)), lower = _mm_set1_epi16(static_cast<short>(fy));
    const __m128i scale = _mm_set1_epi16(static_cast<short>(one));
    const __m128i round = _mm_set1_epi16(static_cast<short>(1 << (2 * precision - 1)));
    const __m128i shift = _mm_cvtsi32_si128(2 * precision);
    const __m128i zero = _mm_setzero_si128();
    auto load = [&](const uint8_t* p) { return _mm_unpacklo_epi8(width == 8 ? Load8(p) : Load4(p), zero); };
    // A source row interpolated across (times one where nothing is interpolated).
    auto row = [&](const uint8_t* p) {
        if (!across)
            return _mm_mullo_epi16(load(p), scale);
        return _mm_add_epi16(_mm_mullo_epi16(load(p), left), _mm_mullo_epi16(load(p + 1), right));
    };
    auto put = [&](uint8_t* d, __m128i sum) {
        __m128i p = _mm_packus_epi16(_mm_srl_epi16(_mm_add_epi16(sum, round), shift), zero);
        if (width == 8) {
            if (average)
                p = _mm_avg_epu8(p, Load8(d));
            Store8(d, p);
        } else {
            if (average)
                p = _mm_avg_epu8(p, Load4(d));
            Store4(d, p);
        }
    };
    if (!down) {
        for (int r = 0; r < h; ++r, src += lx2, dst += lx2)
            put(dst, _mm_mullo_epi16(row(src), scale));
        return;
    }
    // With rows lx apart a row's lower neighbour is the next row, interpolated across once. No
    // row past the prediction's last lower neighbour is read.
    __m128i top = row(src);
    for (int r = 0;;) {
        const __m128i bottom = row(src + lx);
        put(dst, _mm_add_epi16(_mm_mullo_epi16(top, upper), _mm_mullo_epi16(bottom, lower)));
        if (++r == h)
            break;
        src += lx2;
        dst += lx2;
        top = lx == lx2 ? bottom : row(src);
    }
}

// `rows` not 0: the prediction's height, fixed, so that the row loop of each height runs a fixed
// number of times (the branch predictor follows that, not a loop run 8 or 4 times at random).
template <int width, int rows = 0>
void BilinearRows(uint8_t* dst, const uint8_t* src, int lx, int lx2, int variableH, int fx, int fy, int precision,
                  int average)
{
    const int h = rows ? rows : variableH;
    switch ((fx ? 1 : 0) | (fy ? 2 : 0)) {
    case 0: BilinearShape<width, false, false>(dst, src, lx, lx2, h, fx, fy, precision, average); break;
    case 1: BilinearShape<width, true, false>(dst, src, lx, lx2, h, fx, fy, precision, average); break;
    case 2: BilinearShape<width, false, true>(dst, src, lx, lx2, h, fx, fy, precision, average); break;
    default: BilinearShape<width, true, true>(dst, src, lx, lx2, h, fx, fy, precision, average); break;
    }
}

// The heights of frame and field predictions (the width and half of it) have loops of their own.
template <int width>
void BilinearWidth(uint8_t* dst, const uint8_t* src, int lx, int lx2, int h, int fx, int fy, int precision,
                   int average)
{
    if (h == width)
        BilinearRows<width, width>(dst, src, lx, lx2, h, fx, fy, precision, average);
    else if (h == width / 2)
        BilinearRows<width, width / 2>(dst, src, lx, lx2, h, fx, fy, precision, average);
    else
        BilinearRows<width>(dst, src, lx, lx2, h, fx, fy, precision, average);
}

} // namespace

void PredictBilinearSse2(uint8_t* dst, const uint8_t* src, int lx, int lx2, int w, int h, int fx, int fy,
                         int precision, int average)
{
    if (w == 8 && precision <= 4)
        BilinearWidth<8>(dst, src, lx, lx2, h, fx, fy, precision, average);
    else if (w == 4 && precision <= 4)
        BilinearWidth<4>(dst, src, lx, lx2, h, fx, fy, precision, average);
    else
        PredictBilinear(dst, src, lx, lx2, w, h, fx, fy, precision, average);
}

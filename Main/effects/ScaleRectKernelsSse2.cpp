#include "Main/effects/ScaleRectKernels.h"

#include <emmintrin.h>

#include <cstring>

namespace {

// Two source pixels, bytes interleaved (a0, b0, a1, b1, ...) as 16-bit lanes, times (wa, wb)
// pairwise and summed: four channel sums in 32-bit lanes. A pixel of weight 0 is not read.
inline __m128i PairTaps(const std::uint8_t* a, const std::uint8_t* b, int wa, int wb)
{
    std::int32_t x = 0, y = 0;
    if (wa)
        std::memcpy(&x, a, 4);
    if (wb)
        std::memcpy(&y, b, 4);
    const __m128i pair = _mm_unpacklo_epi8(_mm_unpacklo_epi8(_mm_cvtsi32_si128(x), _mm_cvtsi32_si128(y)),
                                           _mm_setzero_si128());
    return _mm_madd_epi16(pair, _mm_set1_epi32(static_cast<int>((static_cast<unsigned>(wb) << 16) | static_cast<unsigned>(wa))));
}

// One output pixel's two source pixels, bytes interleaved (s0c0, s1c0, s0c1, ...) as 16-bit lanes,
// multiplied pairwise by (w0, w1) and summed: the four channel sums in 32-bit lanes.
inline __m128i TwoTaps(const std::uint8_t* s0, int w0, int w1)
{
    std::int32_t a, b;
    std::memcpy(&a, s0, 4);
    std::memcpy(&b, w1 ? s0 + 4 : s0, 4);
    const __m128i pair = _mm_unpacklo_epi8(_mm_unpacklo_epi8(_mm_cvtsi32_si128(a), _mm_cvtsi32_si128(b)),
                                           _mm_setzero_si128());
    const __m128i weights = _mm_set1_epi32(static_cast<int>((static_cast<unsigned>(w1) << 16) | static_cast<unsigned>(w0)));
    return _mm_madd_epi16(pair, weights);
}

} // namespace

void ScaleRowLinearSse2(std::int16_t* work, const std::uint8_t* source, const int* first, const std::int16_t* weights,
                        int outputs)
{
    const __m128i round = _mm_set1_epi32(64);
    int i = 0;
    for (; i + 2 <= outputs; i += 2, work += 8) {
        const __m128i p = TwoTaps(source + static_cast<std::ptrdiff_t>(first[i]) * 4, weights[2 * i], weights[2 * i + 1]);
        const __m128i q =
            TwoTaps(source + static_cast<std::ptrdiff_t>(first[i + 1]) * 4, weights[2 * i + 2], weights[2 * i + 3]);
        const __m128i packed = _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(p, round), 7),
                                               _mm_srai_epi32(_mm_add_epi32(q, round), 7));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(work), packed);
    }
    if (i < outputs)
        ScaleRowLinear(work, source, first + i, weights + 2 * i, outputs - i);
}

void BlendWorkRowsSse2(std::uint8_t* out, const std::int16_t* a, const std::int16_t* b, int wa, int wb,
                       std::size_t values)
{
    const __m128i weights = _mm_set1_epi32(static_cast<int>((static_cast<unsigned>(wb) << 16) | static_cast<unsigned>(wa)));
    const __m128i round = _mm_set1_epi32(1 << 20);
    auto eight = [&](std::size_t i) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        const __m128i lo = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(x, y), weights), round), 21);
        const __m128i hi = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(x, y), weights), round), 21);
        return _mm_packs_epi32(lo, hi);
    };
    std::size_t i = 0;
    for (; i + 16 <= values; i += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(eight(i), eight(i + 8)));
    if (i < values)
        BlendWorkRows(out + i, a + i, b + i, wa, wb, values - i);
}

void ScaleRowTapsSse2(std::int16_t* work, const std::uint8_t* source, const int* first, const std::int16_t* weights,
                      int taps, int outputs)
{
    const __m128i round = _mm_set1_epi32(64);
    auto pixel = [&](int i) {
        const std::uint8_t* s = source + static_cast<std::ptrdiff_t>(first[i]) * 4;
        const std::int16_t* w = weights + static_cast<std::ptrdiff_t>(i) * taps;
        __m128i sum = _mm_setzero_si128();
        int k = 0;
        for (; k + 2 <= taps; k += 2)
            sum = _mm_add_epi32(sum, PairTaps(s + 4 * k, s + 4 * k + 4, w[k], w[k + 1]));
        if (k < taps)
            sum = _mm_add_epi32(sum, PairTaps(s + 4 * k, s, w[k], 0));
        return _mm_srai_epi32(_mm_add_epi32(sum, round), 7);
    };
    int i = 0;
    for (; i + 2 <= outputs; i += 2, work += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(work), _mm_packs_epi32(pixel(i), pixel(i + 1)));
    if (i < outputs)
        ScaleRowTaps(work, source, first + i, weights + static_cast<std::ptrdiff_t>(i) * taps, taps, outputs - i);
}

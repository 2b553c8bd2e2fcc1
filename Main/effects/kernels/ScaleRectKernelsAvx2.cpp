// AVX2 forms of the scaler's row kernels for the enlarging steps (two taps a pixel along the row,
// two rows blended down it): the same integer arithmetic as the plain kernels, twice as many values
// a step. Compiled for AVX2 function by function (the rest of the program stays SSE2) and chosen at
// run time by the SSE2 row of the kernel tables on processors that have it.
#include "Main/effects/kernels/ScaleRectKernels.h"

#include <immintrin.h>

namespace {

TAVELOR_AVX2_INLINE __m128i Load128(const void* p)
{
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

TAVELOR_AVX2_INLINE __m256i Load256(const void* p)
{
    return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}

TAVELOR_AVX2_INLINE void Store256(void* p, __m256i v)
{
    _mm256_storeu_si256(static_cast<__m256i*>(p), v);
}

// The four channel sums of outputs i (low half) and i + 1 (high half), rounded to work values in
// 32-bit lanes: each output's pair times its weight pair.
TAVELOR_AVX2_INLINE __m256i TwoOutputs(const std::int16_t* pairs, const int* first, __m256i weights, int i)
{
    const __m256i both = _mm256_inserti128_si256(
        _mm256_castsi128_si256(Load128(pairs + static_cast<std::ptrdiff_t>(first[i]) * 8)),
        Load128(pairs + static_cast<std::ptrdiff_t>(first[i + 1]) * 8), 1);
    return _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(both, weights), _mm256_set1_epi32(64)), 7);
}

// The two pixels of outputs i and i + 1 (low and high half), channel by channel as pairs (p0 q0 p1
// q1 ...) in 16-bit lanes.
TAVELOR_AVX2_INLINE __m256i TwoOutputsBytes(const std::uint8_t* source, const int* first, int i)
{
    // The second half through a double load: a 64-bit insert does not exist in 32-bit code.
    const __m128i low = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(source + static_cast<std::ptrdiff_t>(first[i]) * 4));
    const __m128i both = _mm_castpd_si128(_mm_loadh_pd(
        _mm_castsi128_pd(low), reinterpret_cast<const double*>(source + static_cast<std::ptrdiff_t>(first[i + 1]) * 4)));
    const __m128i interleave = _mm_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
    return _mm256_cvtepu8_epi16(_mm_shuffle_epi8(both, interleave));
}

// Values 0 ... 15 of rows a and b blended as 16-bit lanes; unpacking and packing both work within
// halves, so their order comes back.
TAVELOR_AVX2_INLINE __m256i Blend16(const std::int16_t* a, const std::int16_t* b, __m256i weights, __m256i round)
{
    const __m256i x = Load256(a);
    const __m256i y = Load256(b);
    const __m256i lo =
        _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(x, y), weights), round), 21);
    const __m256i hi =
        _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(x, y), weights), round), 21);
    return _mm256_packs_epi32(lo, hi);
}

} // namespace

TAVELOR_AVX2 void PairPixelsAvx2(std::int16_t* pairs, const std::uint8_t* source, int count)
{
    int j = 0;
    // Pixels j ... j + 3 beside j + 1 ... j + 4 give four pairs as bytes; widening two at a time
    // puts them in order.
    for (; j + 4 <= count; j += 4, pairs += 32, source += 16) {
        const __m128i here = Load128(source);
        const __m128i next = Load128(source + 4);
        Store256(pairs, _mm256_cvtepu8_epi16(_mm_unpacklo_epi8(here, next)));
        Store256(pairs + 16, _mm256_cvtepu8_epi16(_mm_unpackhi_epi8(here, next)));
    }
    PairPixels(pairs, source, count - j);
}

TAVELOR_AVX2 void ScaleRowPairsAvx2(std::int16_t* work, const std::int16_t* pairs, const int* first,
                                    const std::int16_t* weights, int taps, int outputs)
{
    if (taps != 2) {
        ScaleRowPairsSse2(work, pairs, first, weights, taps, outputs);
        return;
    }
    // The weight pairs of outputs i ... i + 3 are 32-bit words 0 ... 3 of their 16 bytes.
    const __m256i firstTwo = _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1);
    const __m256i lastTwo = _mm256_setr_epi32(2, 2, 2, 2, 3, 3, 3, 3);
    int i = 0;
    for (; i + 4 <= outputs; i += 4, work += 16) {
        const __m256i w = _mm256_castsi128_si256(Load128(weights + 2 * static_cast<std::ptrdiff_t>(i)));
        const __m256i a = TwoOutputs(pairs, first, _mm256_permutevar8x32_epi32(w, firstTwo), i);
        const __m256i b = TwoOutputs(pairs, first, _mm256_permutevar8x32_epi32(w, lastTwo), i + 2);
        // The pack works within halves (i, i + 2 | i + 1, i + 3); the permute puts them in order.
        Store256(work, _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), _MM_SHUFFLE(3, 1, 2, 0)));
    }
    if (i < outputs)
        ScaleRowPairs(work, pairs, first + i, weights + static_cast<std::ptrdiff_t>(i) * taps, taps, outputs - i);
}

TAVELOR_AVX2 void ScaleRowTwoTapsAvx2(std::int16_t* work, const std::uint8_t* source, const int* first,
                                      const std::int16_t* weights, int outputs)
{
    const __m256i firstTwo = _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1);
    const __m256i lastTwo = _mm256_setr_epi32(2, 2, 2, 2, 3, 3, 3, 3);
    const __m256i round = _mm256_set1_epi32(64);
    int i = 0;
    for (; i + 4 <= outputs; i += 4, work += 16) {
        const __m256i w = _mm256_castsi128_si256(Load128(weights + 2 * static_cast<std::ptrdiff_t>(i)));
        const __m256i a = _mm256_madd_epi16(TwoOutputsBytes(source, first, i), _mm256_permutevar8x32_epi32(w, firstTwo));
        const __m256i b = _mm256_madd_epi16(TwoOutputsBytes(source, first, i + 2), _mm256_permutevar8x32_epi32(w, lastTwo));
        const __m256i packed = _mm256_packs_epi32(_mm256_srai_epi32(_mm256_add_epi32(a, round), 7),
                                                  _mm256_srai_epi32(_mm256_add_epi32(b, round), 7));
        Store256(work, _mm256_permute4x64_epi64(packed, _MM_SHUFFLE(3, 1, 2, 0)));
    }
    if (i < outputs)
        ScaleRowTwoTaps(work, source, first + i, weights + 2 * static_cast<std::ptrdiff_t>(i), outputs - i);
}

TAVELOR_AVX2 void BlendWorkRowsAvx2(std::uint8_t* out, const std::int16_t* a, const std::int16_t* b, int wa, int wb,
                                    std::size_t values)
{
    const __m256i weights =
        _mm256_set1_epi32(static_cast<int>((static_cast<unsigned>(wb) << 16) | static_cast<unsigned>(wa)));
    const __m256i round = _mm256_set1_epi32(1 << 20);
    std::size_t i = 0;
    if (wa == kScaleUnity && wb == 0) {
        // One row whole: (16384 a + 2^20) >> 21 is (a + 64) >> 7.
        const __m256i half = _mm256_set1_epi16(64);
        for (; i + 32 <= values; i += 32) {
            const __m256i x = _mm256_srai_epi16(_mm256_add_epi16(Load256(a + i), half), 7);
            const __m256i y = _mm256_srai_epi16(_mm256_add_epi16(Load256(a + i + 16), half), 7);
            Store256(out + i, _mm256_permute4x64_epi64(_mm256_packus_epi16(x, y), _MM_SHUFFLE(3, 1, 2, 0)));
        }
    }
    for (; i + 32 <= values; i += 32)
    {
        const __m256i x = Blend16(a + i, b + i, weights, round);
        const __m256i y = Blend16(a + i + 16, b + i + 16, weights, round);
        Store256(out + i, _mm256_permute4x64_epi64(_mm256_packus_epi16(x, y), _MM_SHUFFLE(3, 1, 2, 0)));
    }
    if (i < values)
        BlendWorkRowsSse2(out + i, a + i, b + i, wa, wb, values - i);
}
